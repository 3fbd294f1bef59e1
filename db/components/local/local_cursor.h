// TVDBLocalCursor: the in-process cursor over one table.
//
// It implements the storage engine's abstract cursor by forwarding to the
// table data object that every cursor of the process shares for the
// table, under the lock of the database data object that owns it. The
// dataset components, the SQL result tables and the storage engine's own
// scans create local cursors.
//
//   TVDBLocalCursor Cursor;
//   Cursor.Session = &Session;              // a connected local session
//   Cursor.TableName = "Customers";
//   Cursor.Open();
//   Cursor.InitFieldDefs();                 // layout sizes, visible fields
//   Cursor.RecordBuffer = ...;              // RecordBufferSize bytes
//   while (Cursor.GetRecord(GetModeNext) == GetResultOK) ...
//
// Record operations (begin edit, post, delete) never raise on a conflict:
// they leave 0 or a code from -1 to -13 in LastErrorCode (engine_error.h)
// and, for -8, the failed check's message in LastErrorText. In multi-user
// mode on a database file they take table and record locks with the retry
// counts below, sleeping between tries (lock_waits.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/containers/lookaside_blocks.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/system/lock_wait.h"
#include "db/storage/table/cursor.h"

class TVDBBlobValueSink;
class TVDBDatabaseData;
class TVDBTableData;
class TVDBLocalBLOBStream;
class TVariant;

namespace VDBError {
inline constexpr int32_t CursorLockNoTable = 10260;
inline constexpr int32_t CursorUnlockNoTable = 10261;
inline constexpr int32_t CursorLockTableNoTable = 20221;
inline constexpr int32_t CursorUnlockTableNoTable = 20222;
inline constexpr int32_t CursorCreateTableNoData = 20151;
inline constexpr int32_t CursorDeleteTableMissing = 20132;
inline constexpr int32_t CursorEmptyTableMissing = 20133;
inline constexpr int32_t CursorRenameTableMissing = 20134;
inline constexpr int32_t CursorDeleteTableNoData = 10027;
inline constexpr int32_t CursorEmptyTableNoData = 10073;
inline constexpr int32_t CursorRenameTableNoData = 10151;
inline constexpr int32_t CursorOpenTableMissing = 10028;
inline constexpr int32_t CursorRenameTableExists = 30451;
inline constexpr int32_t CursorRenameTableItself = 30452;
inline constexpr int32_t CursorAddIndexExists = 20022;
inline constexpr int32_t CursorDeleteIndexMissing = 20021;
inline constexpr int32_t CursorCopySourceField = 10501;
inline constexpr int32_t CursorCopyTargetField = 10502;
inline constexpr int32_t CursorOpenBlobField = 10110;
inline constexpr int32_t CursorOpenBlobNoList = 10113;
inline constexpr int32_t CursorOpenBlobNilStream = 10114;
inline constexpr int32_t CursorBlobAlreadyOpen = 10115;
inline constexpr int32_t CursorCloseBlobField = 10118;
inline constexpr int32_t CursorCloseBlobNoList = 10119;
inline constexpr int32_t CursorCloseBlobNilStream = 10120;
inline constexpr int32_t CursorFreeBlobNilStream = 10121;
// An update was posted without the record as it was when the edit began.
inline constexpr int32_t CursorPostNoBeforeEditBuffer = 10262;
}  // namespace VDBError

// Lock waits of the record operations.
struct TVDBCursorLockWaits {
    static constexpr TVDBLockWait EditTable{.Tries = 900, .DelayMs = 100};
    static constexpr TVDBLockWait EditRecord{.Tries = 15, .DelayMs = 100};
    static constexpr TVDBLockWait PostTable{.Tries = 2250, .DelayMs = 40};
    static constexpr TVDBLockWait DeleteTable{.Tries = 900, .DelayMs = 100};
    static constexpr TVDBLockWait DeleteRecord{.Tries = 15, .DelayMs = 100};
    static constexpr TVDBLockWait BlobTable{.Tries = 2250, .DelayMs = 40};
};

struct TVDBKeptOpening;

class TVDBLocalCursor : public TVDBCursor, public TLookasideAllocated<TVDBLocalCursor, 8> {
public:
    TVDBLocalCursor();
    // Closes; a failure there is logged, never raised.
    ~TVDBLocalCursor() override;

    // Binds the cursor to a table data object the caller already holds.
    void AttachTableData(TVDBTableData* Table);

    // Table level; each leaves the cursor closed.
    void CreateTable() override;
    void DeleteTable() override;
    void EmptyTable() override;
    void RenameTable(const std::string& NewName) override;
    void InitFieldDefs() override;
    // The table, visible and constraint lists of an opening kept for the
    // table's present definitions count, in place of InitFieldDefs.
    void TakeFieldDefs(TVDBKeptOpening& Kept);
    // With CreateTableAtOpen set, the table is made from the cursor's
    // table, index and constraint lists (as CreateTable makes it) and stays
    // open on this cursor.
    void Open() override;
    // With KeepListsAt set, the table, visible and constraint lists go
    // there instead of being cleared. With DeleteTableAtClose set, a
    // temporary table that no other cursor has open is deleted as the
    // cursor leaves it (TableDeletedAtClose tells whether it went).
    void Close() override;

    void Lock() override;
    void Unlock() override;
    bool LockTable(uint8_t LockType) override { return LockTable(LockType, LockWaitOnce); }
    bool LockTable(uint8_t LockType, TVDBLockWait Wait,
                   TVDBEditLocks EditLocks = TVDBEditLocks::Ignore);
    bool UnlockTable(uint8_t LockType) override {
        return UnlockTable(LockType, TVDBNotHeld::Raise);
    }
    bool UnlockTable(uint8_t LockType, TVDBNotHeld NotHeld);

    void RenameField(const std::string& OldName, const std::string& NewName) override;
    TVDBIndexDefs& GetIndexDefs() override;
    void AddIndex(const TVDBIndexDef& IndexDef) override;
    void DeleteIndex(const std::string& IndexName) override;
    void DeleteAllIndexes() override;
    void FindOrCreateIndexForFields(const TVDBFieldOrder& Order, std::string& IndexName,
                                    bool& Created) override;
    bool IndexExistsForFields(const TVDBFieldOrder& Order) override;

    void CopyFieldValueTo(int32_t FieldNo, bool UseTableFields, int32_t TargetFieldNo,
                          TVDBCursor& Target) override;
    void InitRecordBuffer(void* Buffer, bool ApplyDefaults) override;
    void FreeRecordBuffer(void*& Buffer) override;

    int64_t GetRecordCount() override;
    uint8_t GetRecord(uint8_t GetMode) override;
    void SetRecNo(int64_t RecNo) override;
    int64_t GetRecNo() override;
    void SetToBegin() override;
    void SetToEnd() override;

    // The record protocol. BeginInsert and BeginEdit also tell the
    // argument-less PostRecord and CancelEdit what is being posted.
    void BeginInsert() override { Inserting = true; }
    void BeginEdit() override;
    void CancelEdit() override { CancelEdit(Inserting); }
    void CancelEdit(bool IsInsert);
    void PostRecord() override { PostRecord(Inserting); }
    void PostRecord(bool IsInsert);
    void DeleteRecord() override;

    void SetIndexFieldNames(const TVDBFieldOrder& Order) override;
    void SetFilter(const std::string& FilterText) override { SetFilter(FilterText, false, true); }
    void SetFilter(const std::string& FilterText, bool CaseInsensitive, bool PartialCompare);
    void ClearFilter() override;
    bool Locate(TVDBExpression& Expression) override;
    // The first record whose fields (";"-separated) equal the key values (an
    // array for several fields); the cursor stays where it was when none.
    bool Locate(const std::string& FieldNames, const TVariant& KeyValues, bool CaseInsensitive,
                bool PartialKey);
    bool FindKey(uint8_t ConditionType) override;
    // Visible field FieldNo equal to Value.
    bool LocateFieldValue(int32_t FieldNo, const TVDBVariant& Value) override;
    bool LocateFieldValue(const std::string& FieldName, uint8_t CompareOperator,
                          const TVDBVariant& Value);

    // A browsing open (neither insert nor edit).
    TVDBStream* OpenBlob(int32_t FieldNo, uint8_t Mode) override;
    // The stream belongs to the cursor; nil when a multi-user lock or the
    // re-read of the record failed.
    TVDBLocalBLOBStream* OpenBlob(bool IsInsert, bool IsEdit, bool IsBrowse, uint8_t Mode,
                                  int32_t FieldNo);
    // A browsing open by table field number.
    TVDBStream* OpenTableFieldBlob(int32_t TableFieldNo, uint8_t Mode) override;
    // The visible field's whole BLOB value into Into, read while browsing
    // with no stream where the table can (a table of a database file);
    // false leaves it to OpenBlob. Not for a file other processes share:
    // a browsing open re-reads the record under the table's lock first,
    // which the stream's way does.
    bool ReadWholeBlob(int32_t FieldNo, TVDBBlobValueSink& Into);
    // Size plain bytes as the visible field's new value in the record
    // buffer, as a stream opened to write (OpenBlob), given them and closed,
    // leaves it, with no stream where the table can (a table of a database
    // file); false leaves it to that stream: also where the stream's open
    // refuses (a writable stream already open on the field, a bad number)
    // or, in a file other processes share, takes the table's lock.
    bool WriteWholeBlob(int32_t FieldNo, const void* Data, int64_t Size);
    // Closes exactly this stream (saved into the record when writable).
    void CloseBlob(TVDBStream* Stream) override;
    // Closes every stream on the visible field.
    void CloseBlob(int32_t FieldNo);
    void FreeBlobStreams() override { FreeBlobStreams(false); }
    void FreeBlobStreams(bool OnlyWritable);

    int64_t GetLastAutoincValue(int32_t FieldNo) override;
    void StartAutoTransaction() override;
    void CommitAutoTransaction() override;
    void RollbackAutoTransaction() override;
    // The record against every constraint, as an insert or update after
    // BeginInsert / BeginEdit.
    bool CheckConstraints(bool RaiseOnViolation) override;
    // An insert the table takes as a plain append with the record made in
    // its own room (TVDBTableData::AppendInPlace), the post of a record
    // Write(Record) fills: true with the cursor on the new record, as after
    // BeginInsert and PostRecord; false, with nothing done, where the row
    // must go in through a record buffer. Defined, inline over the writer,
    // in direct_append_in_place.h.
    template <class TWrite>
    bool AppendInPlace(const TWrite& Write);
    bool CheckConstraintsFor(bool IsInsert, bool RaiseOnViolation);

    TVDBTableData* TableData = nullptr;        // the open table, not owned
    TVDBDatabaseData* DatabaseData = nullptr;  // the session's, not owned
    bool DisableTempFiles = false;
    bool RepairOnOpen = false;
    bool DesignMode = false;
    // A statement's result table: made by the opening, deleted by the close
    // that ends the statement. Each is cleared by the step it asks for.
    bool CreateTableAtOpen = false;
    bool DeleteTableAtClose = false;
    bool TableDeletedAtClose = false;
    int32_t NullBitmapSize = 0;

private:
    // The open table; a closed cursor raises the error Lock raises, so that
    // an operation that reaches the table outside the cursor's lock fails
    // cleanly instead of following a null pointer.
    TVDBTableData& OpenTable() const {
        if (TableData == nullptr) {
            throw EVDBException(VDBError::CursorLockNoTable, VDBMsg::NilPointer);
        }
        return *TableData;
    }
    TVDBDatabaseData& SessionDatabase();
    bool TableExistsInDatabase();
    void RefreshDefinitions();
    bool MultiUserDiskTable() const;
    int32_t SessionIDValue() const;
    bool InTransaction() const;
    // A try of the table lock, left and retaken around each sleep.
    bool LockTableReleasingBetweenTries(uint8_t LockType, TVDBLockWait Wait);
    void PostProper(bool IsInsert);
    // The insert of a temporary table that takes it as a plain append;
    // false, with nothing done, for any other.
    bool PostPlainAppend();
    void DeleteProper();
    // Re-reads the current record into RecordBuffer; the result of the read
    // and a copy of what the buffer held before.
    uint8_t RereadCurrent(std::vector<unsigned char>& Saved);
    // FieldNo counts the visible fields, or the table fields when TableField.
    TVDBLocalBLOBStream* OpenBlobOf(bool IsInsert, bool IsEdit, bool IsBrowse, uint8_t Mode,
                                    int32_t FieldNo, bool TableField);
    TVDBLocalBLOBStream* OpenStream(bool IsInsert, uint8_t Mode, int32_t FieldNo, bool TableField);
    // Whether a stream open for writing is on the table field (one field has
    // one writer).
    bool HasWritableStream(int32_t TableFieldNo) const;
    // Saves a writable stream into the record and removes it from the list.
    void CloseStreamAt(size_t Index);
    void DropStreamAt(size_t Index);
    // Every stream leaves the list unsaved and its owner is told (a cursor
    // that closes keeps no edit of a record it no longer has).
    void DropAllBlobStreams();

    // The record layout from TableFieldDefs.
    void LayOutRecord();
    // CreateTable's work, leaving the new table in TableData unconnected.
    void MakeTable(TVDBDatabaseData& Database);
    // The found or made TableData connected: the end of Open.
    void ConnectTable();
    void DeleteClosedTable(TVDBTableData& Table) noexcept;

    // The first InitFieldDefs keeps the table list whose copy this cursor's
    // opening made the table from (see InitFieldDefs); cleared by it and by
    // the close.
    bool TableListMadeTable = false;
    bool Inserting = false;
    std::unique_ptr<TVDBExpression> OwnedFilter;
    // The index position cache PositionCache points at, for the cursor's life.
    std::unique_ptr<TVDBIndexPositionCache> OwnedPositionCache;

public:
    TVDBKeptOpening* KeepListsAt = nullptr;
};
