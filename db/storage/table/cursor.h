// TVDBCursor: the engine's abstract cursor over one table.
//
// The storage engine only knows this class; the dataset components' local
// cursor implements the virtual operations and fills the members below
// before it calls the table data. The members are the state the engine
// reads and writes directly: field lists, buffers, position, range,
// filters and the record bitmap. The non-virtual operations move field
// values in and out of record buffers and keep positions and ranges.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/system/table_locks.h"
#include "db/storage/table/constraint_defs.h"
#include "db/storage/table/cursor_field_errors.h"
#include "db/storage/table/field_defs.h"
#include "db/storage/table/index_defs.h"
#include "db/storage/table/record_image.h"

class TVDBBaseSession;
class TVDBExpression;
class TVDBRecordBitmap;
struct TVDBScanContinuation;
class TVDBStream;
class TVDBVariant;
class TVDBKeyPath;  // a position in a B-tree
template <class TKeyPath>
class TVDBIndexPositionCacheOf;
using TVDBIndexPositionCache = TVDBIndexPositionCacheOf<TVDBKeyPath>;

// Get modes and results of record navigation.
inline constexpr uint8_t GetModeCurrent = 0;
inline constexpr uint8_t GetModeNext = 1;
inline constexpr uint8_t GetModePrior = 2;
inline constexpr uint8_t GetResultOK = 0;
inline constexpr uint8_t GetResultBOF = 1;
inline constexpr uint8_t GetResultEOF = 2;
inline constexpr uint8_t GetResultError = 3;

// A saved cursor position: BOF, EOF and the record ID.
struct TVDBCursorPosition {
    bool AtBOF = false;
    bool AtEOF = false;
    TVDBRecordID RecordID{};
};

class TVDBCursor {
public:
    TVDBCursor();
    virtual ~TVDBCursor();
    TVDBCursor(const TVDBCursor&) = delete;
    TVDBCursor& operator=(const TVDBCursor&) = delete;

    // Table level.
    virtual void CreateTable() = 0;
    virtual void DeleteTable() = 0;
    virtual void EmptyTable() = 0;
    virtual void RenameTable(const std::string& NewName) = 0;
    virtual void InitFieldDefs() = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual bool LockTable(uint8_t LockType) = 0;
    virtual bool UnlockTable(uint8_t LockType) = 0;
    // Renames a field of TableFieldDefs: 30345 when OldName is missing,
    // 30346 when NewName exists; the name is cut to 255 characters.
    virtual void RenameField(const std::string& OldName, const std::string& NewName);
    virtual TVDBIndexDefs& GetIndexDefs() { return IndexDefs; }
    virtual void AddIndex(const TVDBIndexDef& IndexDef) = 0;
    virtual void DeleteIndex(const std::string& IndexName) = 0;
    virtual void DeleteAllIndexes() = 0;
    virtual void FindOrCreateIndexForFields(const TVDBFieldOrder& Order, std::string& IndexName,
                                            bool& Created) = 0;
    virtual bool IndexExistsForFields(const TVDBFieldOrder& Order) = 0;
    // Field FieldNo (of the table's fields with UseTableFields, else of the
    // visible ones) into Dest's visible field DestFieldNo.
    virtual void CopyFieldValueTo(int32_t FieldNo, bool UseTableFields, int32_t DestFieldNo,
                                  TVDBCursor& Dest) = 0;
    // Every null bit set, the data zeroed and, when asked and the table is
    // not temporary, the defaults applied.
    virtual void InitRecordBuffer(void* Buffer, bool ApplyDefaults) = 0;
    virtual void FreeRecordBuffer(void*& Buffer);
    // Records.
    virtual int64_t GetRecordCount() = 0;
    // The table data's result: 0 ok, 1 BOF, 2 EOF, 3 no such record.
    virtual uint8_t GetRecord(uint8_t GetMode) = 0;
    virtual void SetRecNo(int64_t RecNo) = 0;
    virtual int64_t GetRecNo() = 0;
    virtual void SetToBegin() = 0;
    virtual void SetToEnd() = 0;
    virtual void BeginInsert() = 0;
    virtual void BeginEdit() = 0;
    virtual void CancelEdit() = 0;
    virtual void PostRecord() = 0;
    virtual void DeleteRecord() = 0;
    virtual void SetIndexFieldNames(const TVDBFieldOrder& Order) = 0;
    virtual void SetFilter(const std::string& FilterText) = 0;
    virtual void ClearFilter() = 0;
    virtual bool Locate(TVDBExpression& Expression) = 0;
    virtual bool FindKey(uint8_t ConditionType) = 0;
    virtual bool LocateFieldValue(int32_t FieldNo, const TVDBVariant& Value) = 0;
    virtual TVDBStream* OpenBlob(int32_t FieldNo, uint8_t Mode) = 0;
    // The BLOB of a table field, shown by the visible fields or not (an
    // expression may name any field of the table). The default suits a
    // cursor whose visible fields are its table fields.
    virtual TVDBStream* OpenTableFieldBlob(int32_t TableFieldNo, uint8_t Mode) {
        return OpenBlob(TableFieldNo, Mode);
    }
    virtual void CloseBlob(TVDBStream* Stream) = 0;
    virtual void FreeBlobStreams() = 0;
    virtual int64_t GetLastAutoincValue(int32_t FieldNo) = 0;
    virtual void StartAutoTransaction() = 0;
    virtual void CommitAutoTransaction() = 0;
    virtual void RollbackAutoTransaction() = 0;
    virtual bool CheckConstraints(bool RaiseOnViolation) = 0;

    // Index by name; a name no index has gives physical order (-1).
    void SetIndexName(const std::string& NewIndexName);
    // Visible field FieldNo in the dataset's field buffer form: 10005 /
    // 10006 for a bad number.
    bool GetFieldData(int32_t FieldNo, void* Dest, const void* Buffer) const;
    void SetFieldData(int32_t FieldNo, const void* Source, void* Buffer) const;
    // A field of RecordBuffer as a value (Null when its bit is set); with
    // UseTableFields FieldNo counts table fields (20191), else visible
    // fields (10317).
    void GetFieldValue(TVDBVariant& Value, int32_t FieldNo, bool UseTableFields) const;
    // The table field FieldNo names, for a caller that checks the number
    // once and reads with ReadFieldValue: BadNumberCode for a bad FieldNo,
    // GetFieldValue's code for a visible field that shows no table field.
    // Inline, as ReadFieldValue: a result's reader asks both for every field
    // of every row.
    const TVDBFieldDef& FieldToRead(int32_t FieldNo, bool UseTableFields, int32_t BadNumberCode,
                                    int32_t& TableFieldNo) const {
        return CheckedField(FieldNo, UseTableFields,
                            UseTableFields ? BadNumberCode : VDBError::CursorGetTableFieldValue,
                            BadNumberCode, TableFieldNo);
    }
    // GetFieldValue of a field FieldToRead gave.
    void ReadFieldValue(TVDBVariant& Value, const TVDBFieldDef& Def, int32_t TableFieldNo) const {
        if (IsFieldNull(RecordBuffer, TableFieldNo)) {
            Value.Clear(Def.BaseType);
            return;
        }
        Value.SetData(RecordBuffer + Def.BufferOffset, Def.BufferSize, Def.BaseType, true);
    }
    // The same field where it lies in RecordBuffer, for a comparison that
    // needs no copy: the bytes GetFieldValue would copy (nullptr when the
    // field is Null), their count and base type. Valid until the buffer
    // changes.
    // Inline: a row's reader asks it once for every field.
    const void* PeekFieldValue(int32_t FieldNo, bool UseTableFields, int32_t& Size,
                               uint8_t& BaseType) const {
        int32_t TableFieldNo = FieldNo;
        const TVDBFieldDef& Def =
            UseTableFields && FieldNo >= 0 && FieldNo < TableFieldDefs.GetCount()
                ? TableFieldDefs.GetFieldDef(FieldNo)
                : FieldToPeek(FieldNo, UseTableFields, TableFieldNo);
        BaseType = Def.BaseType;
        Size = Def.BufferSize;
        if (IsFieldNull(RecordBuffer, TableFieldNo) || Def.BufferSize <= 0) return nullptr;
        return RecordBuffer + Def.BufferOffset;
    }
    // Buffer nil means RecordBuffer. A Null Value only sets the bit; any
    // other is cast to the field's type and must fit it (20056).
    void SetFieldValue(const TVDBVariant& Value, int32_t FieldNo, void* Buffer,
                       bool UseTableFields);
    // Zeroes Null text fields and the bytes behind every terminator, so
    // equal records are equal byte for byte.
    void ClearStringTails(void* Buffer) const;
    // Blocks of the memory manager; the caller frees them.
    void* AllocRecordBuffer() const;
    void* AllocKeyBuffer() const;
    void InitKeyBuffer(void* Buffer);
    TVDBCursorPosition SavePosition() const;
    void RestorePosition(const TVDBCursorPosition& Position);
    // Also drops the kept search (DropScanContinuation): whatever changes
    // the set of records a walk sees resets both.
    void ResetRecordBitmap();
    void DropScanContinuation();
    void SetProjection(const std::vector<std::string>& FieldNames,
                       const std::vector<std::string>& DisplayNames);
    // Range keys are borrowed, never freed here.
    void SetRange(void* StartKey, void* EndKey, bool StartExclusive, bool EndExclusive,
                  int32_t StartFieldCount, int32_t EndFieldCount);
    void CancelRange();
    // Borrowed; bound to this cursor (AO and OuterCursor passed through).
    void SetFilterExpression(TVDBExpression* Expression, class TVDBAO* AO, TVDBCursor* OuterCursor);

    bool HasIndex() const { return IndexObjectID != -1; }
    bool HasIndexFieldNames() const { return IndexFieldCount > 0; }
    bool HasFilter() const {
        return FilterExpression != nullptr || SecondFilterExpression != nullptr ||
               static_cast<bool>(FilterCallback);
    }
    bool HasRange() const { return RangeStartKey != nullptr || RangeEndKey != nullptr; }
    bool IsFiltered() const { return HasFilter() || HasRange() || HasIndexFieldNames(); }

    // The record ID of a record buffer (at RecordIDOffset).
    // Inline: every record read and step writes or reads it.
    TVDBRecordID GetBufferRecordID(const void* Buffer) const {
        TVDBRecordID ID{};
        std::memcpy(ID.data(), static_cast<const unsigned char*>(Buffer) + RecordIDOffset,
                    ID.size());
        return ID;
    }
    void SetBufferRecordID(void* Buffer, const TVDBRecordID& ID) const {
        std::memcpy(static_cast<unsigned char*>(Buffer) + RecordIDOffset, ID.data(), ID.size());
    }

    // The record as this cursor last read or posted it, kept for a walk in
    // the order of an index: its next step goes on past that record's key
    // (the kept key). Once the table changed, the record ID may name another
    // record (the walk's deleted, a new one put into its place), and the
    // cursor's buffer may hold an edit not posted yet or, lent by a dataset,
    // another record altogether; neither tells where the walk stood.
    // Inline: every step of an index walk keeps its record.
    void KeepRecordImage() {
        if (RecordBuffer == nullptr || RecordBufferSize <= 0) return;
        KeptImage.assign(RecordBuffer, RecordBuffer + RecordBufferSize);
        KeptImageID = RecordID;
        HasKeptImage = true;
    }
    void ForgetRecordImage() { HasKeptImage = false; }
    // The kept image when it is the record ID's, else nullptr (the cursor
    // was put on the record without reading it).
    const unsigned char* KeptImageOf(const TVDBRecordID& ID) const {
        return HasKeptImage && KeptImageID == ID ? KeptImage.data() : nullptr;
    }
    int32_t KeptImageSize() const { return static_cast<int32_t>(KeptImage.size()); }

    bool Projected = false;
    std::string TableName;
    std::string IndexName;
    int32_t IndexObjectID = -1;
    bool ReadOnly = false;
    bool Exclusive = false;
    bool InMemory = false;
    bool Temporary = false;
    TVDBBaseSession* Session = nullptr;
    bool Opened = false;
    // Set by StartAutoTransaction outside a transaction: the record changes
    // of this cursor are not committed one by one but together by
    // CommitAutoTransaction (or taken back by RollbackAutoTransaction).
    bool AutoTransactionPending = false;
    // Buffers belong to the dataset; the cursor only points at them.
    unsigned char* RecordBuffer = nullptr;
    unsigned char* CurrentKeyBuffer = nullptr;
    unsigned char* OldRecordBuffer = nullptr;
    TVDBConstraintDefs ConstraintDefs;
    TVDBFieldDefs TableFieldDefs;
    TVDBFieldDefs FieldDefs;
    TVDBIndexDefs IndexDefs;
    std::vector<std::unique_ptr<TVDBStream>> BlobStreams;
    std::unique_ptr<TVDBRecordBitmap> RecordBitmap;
    // The search of a filtered walk kept between its steps (table data).
    std::unique_ptr<TVDBScanContinuation> ScanContinuation;
    // Made and freed by the implementation (the B-tree's key path type).
    TVDBIndexPositionCache* PositionCache = nullptr;
    // A walk of the whole index from one end, step by step in one direction
    // from the record it handed out last, with nothing changed since: it
    // must reach the other end after as many records as the table holds
    // (table data's CountIndexWalk). Steps -1: no such walk.
    struct TIndexWalkCount {
        int64_t Steps = -1;
        int32_t IndexObjectID = -1;
        int32_t ChangeStamp = 0;
        uint8_t GetMode = 0;
        TVDBRecordID Last{};
    } IndexWalk;
    int32_t LastErrorCode = 0;
    std::string LastErrorText;
    int32_t RecordBufferSize = 0;
    int32_t KeyBufferSize = 0;
    int32_t RecordDataSize = 0;
    int32_t FirstFieldOffset = 0;
    int32_t RecordIDOffset = 0;
    // The dataset's key field count and key buffer (FindKey).
    int32_t* KeyFieldCount = nullptr;
    unsigned char** KeyBuffer = nullptr;
    TVDBExpression* FilterExpression = nullptr;
    TVDBExpression* SecondFilterExpression = nullptr;
    void* RangeStartKey = nullptr;
    void* RangeEndKey = nullptr;
    bool RangeStartExclusive = false;
    bool RangeEndExclusive = false;
    int32_t RangeStartFieldCount = 0;
    int32_t RangeEndFieldCount = 0;
    int32_t IndexFieldCount = 0;
    TVDBRecordID RecordID{};
    bool AtBOF = true;
    bool AtEOF = false;
    std::function<bool(const void* RecordBuffer)> FilterCallback;

private:
    std::vector<unsigned char> KeptImage;
    TVDBRecordID KeptImageID{};
    bool HasKeptImage = false;

    // Every field read and write comes here. A table field number is its
    // own table field number: one bound check, inline, is all it needs.
    const TVDBFieldDef& CheckedField(int32_t FieldNo, bool UseTableFields, int32_t TableCode,
                                     int32_t VisibleCode, int32_t& TableFieldNo) const {
        if (UseTableFields && FieldNo >= 0 && FieldNo < TableFieldDefs.GetCount()) {
            TableFieldNo = FieldNo;
            return TableFieldDefs.GetFieldDef(FieldNo);
        }
        // A visible field that shows a table field, as a result's reader
        // asks for every field of every row; the rest raise out of line.
        if (!UseTableFields && FieldNo >= 0 && FieldNo < FieldDefs.GetCount()) {
            const int32_t Shown = FieldDefs.GetFieldDef(FieldNo).FieldNo;
            if (Shown >= 0 && Shown < TableFieldDefs.GetCount()) {
                TableFieldNo = Shown;
                return TableFieldDefs.GetFieldDef(Shown);
            }
        }
        return CheckedFieldOther(FieldNo, UseTableFields, TableCode, VisibleCode, TableFieldNo);
    }
    // PeekFieldValue's visible fields and its errors (GetFieldValue's).
    const TVDBFieldDef& FieldToPeek(int32_t FieldNo, bool UseTableFields,
                                    int32_t& TableFieldNo) const;
    // CheckedField's visible fields and its errors.
    const TVDBFieldDef& CheckedFieldOther(int32_t FieldNo, bool UseTableFields, int32_t TableCode,
                                          int32_t VisibleCode, int32_t& TableFieldNo) const;
};
