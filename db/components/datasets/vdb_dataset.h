// TVDBDataSet: the engine's dataset, which keeps its records in an engine
// cursor instead of in memory.
//
// The table and query components derive from it and make the cursor in
// CreateHandle. While any use flag is set the dataset holds its database,
// which its session opens by alias and reference-counts; the cursor runs on
// that database's handle.
//
// A record buffer is the cursor's record image, then the 6-byte record ID
// (the bookmark), one bookmark flag byte, then the calculated area:
//   [image: RecordDataSize][record ID: 6][flag: 1][calculated fields]
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/components/datasets/field_read_plan.h"
#include "db/components/datasets/vdb_dataset_provider.h"
#include "db/components/local/adv_defs.h"
#include "db/components/local/kept_opening.h"
#include "db/storage/table/constraint_defs.h"
#include "db/storage/table/field_defs.h"
#include "db/storage/table/index_defs.h"
#include "platform/dataset/dataset.h"

class TParams;
class TVDBFieldDef;
class TVDBLocalBLOBStream;

class TVDBAO;
class TVDBBaseSession;
class TVDBCursor;
class TVDBDatabase;
class TVDBExpression;
class TVDBVariant;
struct TVDBFieldOrder;

namespace VDBError {
inline constexpr int32_t ErrorCreatingTableHandle = 20001;
inline constexpr int32_t CannotRetrieveRecord = 10026;
inline constexpr int32_t FieldNotInCurrentIndex = 20019;
inline constexpr int32_t DatasetNotInEditMode = 10007;
inline constexpr int32_t IndexNotFound = 10325;
// A BLOB value could not be read or written whole.
inline constexpr int32_t BlobNeedsStream = 30622;
// A number stored into a whole-number field whose range it leaves.
inline constexpr int32_t DataSetIntegerOverflow = 30645;
}  // namespace VDBError

// Use flags: why the dataset holds its database.
namespace VDBUseFlag {
inline constexpr int Open = 0;
inline constexpr int Query = 2;
inline constexpr int TableOperation = 3;
inline constexpr int FieldDefs = 4;
inline constexpr int IndexDefs = 5;
inline constexpr int Provider = 10;
inline constexpr int RepairOpen = 11;
}  // namespace VDBUseFlag

// Key buffers by KeyIndex.
enum TVDBKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };

class TVDBDataSet : public TDataSet {
public:
    explicit TVDBDataSet(TComponent* Owner = nullptr);
    ~TVDBDataSet() override;

    // "5.11 "; the property cannot be written.
    std::string GetCurrentVersion() const;
    const std::string& GetDatabaseName() const { return DatabaseName; }
    void SetDatabaseName(const std::string& Value);
    const std::string& GetSessionName() const { return SessionName; }
    void SetSessionName(const std::string& Value);
    bool GetInMemory() const { return InMemory; }
    void SetInMemory(bool Value);

    // Closes the dataset (a query also unprepares).
    virtual void Disconnect();
    // Sets or clears use flag Flag (0-15); the first flag set takes the
    // database, the last one cleared gives it back.
    virtual void SetDBFlag(int Flag, bool Value);
    bool GetDBFlag(int Flag) const { return (UseFlags >> Flag) & 1u; }
    TVDBDatabase* GetDatabase() const { return Database; }
    TVDBCursor* GetCursor() const { return Cursor; }

    // The session named SessionName opens the database named DatabaseName
    // on behalf of the owner and counts the reference.
    TVDBDatabase* OpenDatabase();
    void CloseDatabase(TVDBDatabase* Db);

    // Services of the SQL layer and the table component; each raises
    // "Nil pointer occured" with its own code without a cursor.
    // The parsed condition becomes the cursor's second row condition.
    void SetFilterExpression(TVDBExpression* Expression, TVDBAO* AO, TVDBCursor* OuterCursor);
    // Rebuilds the visible fields from the listed table fields under the
    // display names and reopens the dataset over the same cursor; true.
    // Lists that show the fields as they are shown already change nothing:
    // no reopen (the current record stays), false.
    bool SetProjection(const std::vector<std::string>& DisplayNames,
                       const std::vector<std::string>& FieldNames);
    // One field of the active record buffer; UseTableFields counts table
    // fields instead of visible ones. Inline for a browsed dataset whose
    // read plan holds the field (a result read back field by field on every
    // row): the plan's place and the copy. Everything else, with every
    // error, takes the general read.
    void GetFieldAsVariant(TVDBVariant& Value, int32_t FieldNo, bool UseTableFields) {
        const TVDBFieldReadPlace* Place =
            Cursor != nullptr ? ReadPlan.Find(*Cursor, FieldNo, UseTableFields) : nullptr;
        if (Place != nullptr && State() == dsBrowse && !IsEmpty()) {
            TRecordBuffer Buffer = ActiveBuffer();
            if (Buffer != nullptr) {
                Cursor->RecordBuffer = Buffer;
                Place->Read(Buffer, Value);
                return;
            }
        }
        ReadFieldOffPlan(Value, FieldNo, UseTableFields);
    }
    // Whether the read plan holds the field as the cursor's lists stand
    // (for tests: the reads it serves must be the general read's).
    bool FieldReadPlanned(int32_t FieldNo, bool UseTableFields) const {
        return Cursor != nullptr && ReadPlan.Find(*Cursor, FieldNo, UseTableFields) != nullptr;
    }
    void SetFieldAsVariant(const TVDBVariant& Value, int32_t FieldNo, bool UseTableFields);
    // The same field where it lies in the active record buffer, for a
    // comparison without a copy (TVDBCursor::PeekFieldValue); false for a
    // BLOB field, whose record bytes are only a reference to the value.
    bool PeekFieldValue(int32_t FieldNo, bool UseTableFields, const void*& Data, int32_t& Size,
                        uint8_t& BaseType);
    void CopyFieldValueTo(int32_t FieldNo, bool UseTableFields, int32_t TargetFieldNo,
                          TVDBDataSet* Target);
    // The same into the record buffer Target holds now.
    void CopyFieldValueTo(int32_t FieldNo, bool UseTableFields, int32_t TargetFieldNo,
                          TVDBCursor& Target);

    // Rows appended through the cursor alone, past the edit states, events
    // and record ring: for a table component nobody shows or edits while it
    // is filled (an operator's result table). Only where CanAppendDirectly
    // says so: open and browsing, writable, a local cursor, no field that
    // must have a value. BeginDirectAppend gives the cursor a fresh record
    // (defaults applied) to write the fields into, through the cursor;
    // PostDirectAppend inserts it and raises what Post would raise;
    // CancelDirectAppend drops it. EndDirectAppend, also after a failure,
    // brings the ring back from the table, on its first row.
    bool CanAppendDirectly();
    // A direct append whose record Write(Record) makes where the table
    // keeps it, with no record buffer between; false, with nothing done,
    // where the row must take BeginDirectAppend and PostDirectAppend (the
    // table's store has no room ready, or the table keeps more than its
    // records). Defined, inline over the writer, in
    // direct_append_in_place.h.
    template <class TWrite>
    bool AppendDirectlyInPlace(const TWrite& Write);
    void BeginDirectAppend();
    void PostDirectAppend();
    void CancelDirectAppend();
    void EndDirectAppend();
    void FindOrCreateIndexForFields(const TVDBFieldOrder& Order, std::string& IndexName,
                                    bool& Created);
    bool IndexExistsForFields(const TVDBFieldOrder& Order);
    bool IsSortedByFields() const;

    void SetActive(bool Value) override;
    bool Locate(const std::string& KeyFields, const TVariant& KeyValues,
                TLocateOptions Options) override;
    TVariant Lookup(const std::string& KeyFields, const TVariant& KeyValues,
                    const std::string& ResultFields) override;
    bool GetCanModify() override;

    // BLOB values of the current record. The stream is a TVDBBLOBStream;
    // writing modes need a dataset that is not ReadOnly.
    std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
    // Closes every stream of the field the cursor has open (a changed value
    // goes into the state's record buffer).
    void CloseBlob(TField* Field) override;
    // The cursor's stream of the field for the state's record buffer; nil
    // when the cursor has none for it. Writing modes need dsEdit or dsInsert.
    TVDBLocalBLOBStream* OpenBlob(TField* Field, TBlobStreamMode Mode);
    // Closes one stream OpenBlob gave, leaving the field's other streams open.
    void CloseBlobStream(TField* Field, TVDBLocalBLOBStream* Stream);

    // Provider support.
    bool PSIsSQLSupported() const { return true; }
    bool PSIsSQLBased() const { return true; }
    char PSGetQuoteChar() const;
    bool PSInTransaction() const;
    // Closes and reopens an active dataset.
    void PSReset();
    // True when OnUpdateRecord applied the change; false without a handler.
    bool PSUpdateRecord(TUpdateKind UpdateKind, TDataSet& Delta);
    // The database stays held by the provider flag until the end.
    void PSStartTransaction();
    void PSEndTransaction(bool Commit);
    // Runs SQL text that returns no rows on this dataset's database, with
    // the parameters given (null for none); the rows it changed.
    int PSExecuteStatement(const std::string& ASQL, const TParams* AParams);
    // The update error a provider reports for the failure Error of one
    // record: database and engine errors become one, carrying the code of
    // Previous; nil for any other failure, which the provider passes on.
    std::shared_ptr<EUpdateError> PSGetUpdateException(std::exception_ptr Error,
                                                       const EUpdateError* Previous) const;
    // The dataset adds no attributes of its own.
    void PSGetAttributes(TPacketAttributes& List) const;
    TUpdateRecordEvent OnUpdateRecord;

    int RecordCount() override;
    int RecNo() override;
    void SetRecNo(int Value) override;
    bool BookmarkValid(const TBookmark& Bookmark) override;
    int CompareBookmarks(const TBookmark& A, const TBookmark& B) override;
    bool GetCurrentRecord(TRecordBuffer Buffer) override;
    bool GetIsIndexField(TField* Field) override;
    bool GetFieldData(TField* Field, void* Buffer) override;
    void SetFieldData(TField* Field, const void* Buffer) override;
    TRecordBuffer GetActiveRecordBuffer() override;
    // GetActiveRecordBuffer without its two virtual layers where the dataset
    // is browsed, as a walk is on every row whose values are read in place.
    TRecordBuffer CurrentRecordBuffer() {
        if (State() == dsBrowse) return IsEmpty() ? nullptr : ActiveBuffer();
        return GetActiveRecordBuffer();
    }

    // The bookmark flag of a buffer and its record ID, for tests and the
    // editing layer.
    int32_t RecordDataSize() const;

    // The table's structure in the engine's and the extended forms. Opening
    // loads the engine fields and the extended fields (and a copy of those
    // as the structure a restructure aims at); closing clears all but the
    // restructure targets and the constraints. Table creation and the SQL
    // statements fill them before they create or change a table.
    TVDBConstraintDefs ConstraintDefs;
    TVDBFieldDefs EngineFieldDefs;
    TVDBIndexDefs EngineIndexDefs;
    TVDBAdvIndexDefs AdvIndexDefs{this};
    TVDBAdvFieldDefs AdvFieldDefs;
    TVDBAdvIndexDefs RestructureIndexDefs{this};
    TVDBAdvFieldDefs RestructureFieldDefs;

    // A dataset whose table is never restructured nor copied through it (a
    // statement's result) takes no restructure targets at its openings.
    void SetRestructureTargets(bool Value) { RestructureTargets = Value; }
    // A dataset that is only read through its fields and its cursor (a
    // statement's result) needs no engine copy of its visible fields:
    // EngineFieldDefs stays empty at its openings. Creating the table and a
    // design-time opening fill the list themselves, as for any dataset.
    void SetEngineFieldsCopy(bool Value) { EngineFieldsCopy = Value; }

    // Openings shared through the session (kept_opening.h): with it set,
    // opening takes the definition lists an earlier dataset of the session
    // built for the table's present definitions, and a close after
    // HandOverOpeningAtClose leaves what this one built for the next.
    void SetShareOpenings(bool Value) { ShareOpenings = Value; }
    // The next close hands the opening over (the dataset is done with it).
    void HandOverOpeningAtClose() { HandOverAtClose = true; }

    // Opens as Open does but reads no record: the ring stays empty (Bof and
    // Eof) with the cursor before the first record. For an owner that sets
    // a filter or a range before its first read, and then reads from First
    // or Last: the record an opening reads would be thrown away unread. In
    // a session that shares the file with other processes the opening
    // reads as Open does (see there).
    void OpenWithoutFirstRead();
    // Whether the dataset still stands as OpenWithoutFirstRead left it, no
    // record read since; the owner calls First to have the opening's ring.
    bool FirstReadPending() const { return FirstReadSkipped; }

protected:
    // Makes the cursor for opening; nil here.
    virtual TVDBCursor* CreateHandle() { return nullptr; }
    // Frees the cursor unless it is borrowed.
    virtual void DestroyHandle();
    // Runs at the end of opening.
    virtual void PrepareCursor() {}

    void OpenCursor() override;
    void CloseCursor() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return Cursor != nullptr; }
    void InternalInitFieldDefs() override;
    void InternalHandleException() override;

    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer Buffer) override;
    // Final: a walk's every step reads through GetRecord, which writes the
    // flag, so neither is a virtual call within this class.
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) final;
    int GetRecordSize() override;
    void InitRecord(TRecordBuffer Buffer) override;
    void InternalInitRecord(TRecordBuffer Buffer) override;
    void GetBookmarkData(TRecordBuffer Buffer, std::uint8_t* Data) override;
    void SetBookmarkData(TRecordBuffer Buffer, const std::uint8_t* Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) final;
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) final;
    void ClearCalcFields(TRecordBuffer Buffer) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalSetToRecord(TRecordBuffer Buffer) override;
    void InternalGotoBookmark(const std::uint8_t* Bookmark) override;
    void InternalInsert() override;
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalPost() override;
    void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
    void InternalDelete() override;
    void InternalRefresh() override;
    void ActivateFilters() override;
    void DeactivateFilters() override;
    bool FindRecord(bool Restart, bool GoForward) override;

    void UpdateIndexFieldMap();
    // Cancels the cursor's range; true when a current range was set.
    bool ResetCursorRange();
    void SwitchToIndex(const std::string& IndexName);

    TVDBCursor* Cursor = nullptr;
    // Handed in to be reused by CreateHandle; never freed here.
    TVDBCursor* BorrowedCursor = nullptr;
    // The field definitions were just read from the cursor being opened
    // (by a CreateHandle), so opening need not read them again; opening
    // and closing clear it.
    bool FieldDefsReadFromCursor = false;
    // Takes a kept opening for the open cursor's table; true when one fit.
    bool TakeKeptOpening();
    // The table data's definitions count when the field lists (by
    // InternalInitFieldDefs, from an unprojected local cursor) and the index
    // lists (from a local cursor) were read; 0 when not so read.
    static uint64_t DefinitionsCountOf(const TVDBCursor* From, bool Unprojected);
    uint64_t FieldDefsReadAt = 0;
    uint64_t IndexDefsReadAt = 0;
    bool RestructureTargets = true;
    bool EngineFieldsCopy = true;
    TRecordBuffer OldRecordBuffer = nullptr;
    // The key buffer of one use, made and cleared on its first use.
    TRecordBuffer KeyBufferOf(TVDBKeyIndex Index);
    // True when the buffer holds a key someone set (its Modified byte).
    bool KeySet(TVDBKeyIndex Index) const;
    TRecordBuffer KeyBuffer = nullptr;
    int32_t IndexFieldCount = 0;
    // Table field numbers, 1-based, of the current index's key fields.
    std::vector<uint16_t> IndexFieldMap;

private:
    void MarkEditModified();
    // A close with HandOverAtClose: the dataset's lists go into
    // HandingOver, the cursor's follow as it closes (DestroyHandle).
    void StartHandOver();
    void FinishHandOver(TVDBBaseSession* Session);
    bool ShareOpenings = false;
    bool HandOverAtClose = false;
    // Set by OpenWithoutFirstRead for its opening only: the opening's read
    // answers the end of the data without asking the cursor.
    bool SkipOpeningRead = false;
    bool FirstReadSkipped = false;
    std::unique_ptr<TVDBKeptOpening> HandingOver;
    void BindDatabaseSession();
    void FreeKeyBuffers();
    // Asked several times on every record read: inline, with the raise out
    // of line.
    void CheckCursor(int32_t Code) const {
        if (Cursor == nullptr) RaiseNilPointer(Code);
    }
    void CheckBuffer(const void* Buffer, int32_t Code) const {
        if (Buffer == nullptr) RaiseNilPointer(Code);
    }
    [[noreturn]] static void RaiseNilPointer(int32_t Code);
    // What the cursor's read into Buffer leaves there and answers: GetRecord's
    // and the walk's stepped below the ring (vdb_dataset_read.h).
    inline TGetResult TakeRead(TRecordBuffer Buffer, uint8_t Result, bool DoCheck);
    [[noreturn]] static void RaiseCannotRetrieve();
    friend class TVDBWalkBelowRing;
    // The cursor's last record-level result raised as an engine error.
    void CheckCursorResult() const;
    void FreeOldRecordBuffer();
    // Leaves the cursor on the record the keys find; the ring is not moved.
    bool LocateRecord(const std::string& KeyFields, const TVariant& KeyValues,
                      TLocateOptions Options);
    // Ends filters switched on for one find operation only.
    void EndSearch();
    uint8_t* CalcArea(TRecordBuffer Buffer) const;
    // The active record buffer made the cursor's current one.
    void UseActiveBuffer(int32_t Code);
    // A field of the cursor's current record into Target's.
    void CopyActiveFieldTo(int32_t FieldNo, bool UseTableFields, int32_t TargetFieldNo,
                           TVDBCursor& Target);
    const TVDBFieldDef& FieldDefOf(int32_t FieldNo, bool UseTableFields) const;
    int32_t VisibleFieldOf(int32_t FieldNo, bool UseTableFields) const;
    // The visible BLOB field's whole value through a stream of the cursor,
    // where the cursor reads none without.
    void ReadBlobThroughStream(int32_t VisibleFieldNo, std::vector<uint8_t>& Data);
    // GetFieldAsVariant past the read plan: the checks of the cursor, the
    // buffer and the field number, each raising its own error; BLOB values
    // read whole. A plan that no longer fits the cursor's field lists is
    // made again once reads past it outnumber the visible fields (a second
    // row): a result of one row is read without one.
    [[gnu::noinline]] void ReadFieldOffPlan(TVDBVariant& Value, int32_t FieldNo,
                                            bool UseTableFields);
    TVDBFieldReadPlan ReadPlan;
    int32_t ReadsOffPlan = 0;
    // GetFieldAsVariant of a BLOB field (of base type BaseType).
    [[gnu::noinline]] void GetBlobFieldAsVariant(TVDBVariant& Value, int32_t FieldNo,
                                                 bool UseTableFields, uint8_t BaseType);
    int64_t PositionOfBookmark(const TBookmark& Bookmark, TRecordBuffer Scratch);

    // Made by KeyBufferOf: most openings (a statement's tables, its result)
    // never set a key or a range. One not made yet reads as a fresh one,
    // with nothing set.
    std::array<TRecordBuffer, 6> KeyBuffers{};
    TRecordBuffer DirectRow = nullptr;
    std::string SessionName;
    std::string DatabaseName;
    bool InMemory = false;
    uint16_t UseFlags = 0;
    // A find operation runs with the filters of an unfiltered dataset.
    bool Searching = false;
    // CreateBlobStream refreshes the dataset at most once at a time.
    bool RefreshingForBlob = false;
    TVDBDatabase* Database = nullptr;
};
