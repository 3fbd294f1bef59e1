// TVDBTableData: the shared state of one open table inside one open
// database. All cursors on the table share it.
//
// It owns the field, index, constraint and record managers and the list of
// connected cursors, and does everything that does not depend on where the
// records live: structure changes, index and constraint bookkeeping and
// positioning by record number. The disk, temporary and memory tables
// derive from it. It takes no lock of its own: every entry point runs under
// the owning database data's lock.
//
// The BLOB slots (saving a stream, opening, raw data) take the arguments
// their table implementations fix; they are declared there.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/system/table_locks.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/database_data.h"
#include "db/storage/table/field_manager.h"
#include "db/storage/table/index_defs.h"
#include "db/storage/table/record_manager.h"
#include "db/storage/table/record_writer.h"

// The constraint and index managers hold a pointer back to their table;
// their headers do not include this one, nor this one theirs.
class TVDBBaseConstraintManager;
class TVDBBaseIndexManager;
class TVDBCursor;
class TVDBExpression;
class TVDBPageManager;
class TVDBBaseSession;
class TVDBRecordBitmap;
class TVDBScanSearchCondition;
class TVDBScanSearchConditionArray;
struct TVDBRecordNavigation;
struct TVDBFoundImage;
struct TVDBScanContinuation;
struct TVDBScanRequest;

// Where a table's records live. Cursors ask it on every record they post
// (disk tables take locks and reread their metadata, temporary results skip
// the constraints), so it is a field of the table, not a type check.
enum class TVDBTableKind : uint8_t { Other, Disk, Memory, Temporary };

class TVDBTableData {
public:
    // Joins DatabaseData's list of table data objects, which owns it.
    TVDBTableData(TVDBDatabaseData* DatabaseData, const std::string& TableName);
    // Frees the managers and leaves the database data's list.
    virtual ~TVDBTableData();
    TVDBTableData(const TVDBTableData&) = delete;
    TVDBTableData& operator=(const TVDBTableData&) = delete;

    virtual void CreateRecordManager() = 0;
    // New object IDs, assigned to the field manager, offsets, counters reset.
    virtual void SetFieldDefs(TVDBFieldDefs& Defs);
    virtual void SetIndexDefs(TVDBIndexDefs& Defs);
    // New object IDs, kinds checked (30058, nothing changes), table name
    // set, resolved and named.
    virtual void SetConstraintDefs(TVDBConstraintDefs& Defs);
    virtual void PrepareCursor(TVDBCursor* Cursor);
    virtual void AutoCommit(int32_t SessionID, bool InTransaction);
    virtual void AutoRollback(int32_t SessionID, bool InTransaction);
    virtual void CreateTable(TVDBCursor* Cursor) = 0;
    // Unless Force, 20017 while cursors are connected.
    virtual void DeleteTable(TVDBCursor* Cursor, bool Force);
    // AUTOINC counters reset, every index emptied.
    virtual void EmptyTable(TVDBCursor* Cursor);
    // 10150 while cursors are connected.
    virtual void RenameTable(const std::string& NewName, TVDBCursor* Cursor);
    virtual void ConnectCursor(TVDBCursor* Cursor);
    virtual void DisconnectCursor(TVDBCursor* Cursor);
    virtual void RenameField(const std::string& OldName, const std::string& NewName);
    virtual void AddIndex(TVDBIndexDef& IndexDef, TVDBCursor* Cursor);
    virtual void DeleteIndex(int32_t IndexObjectID, TVDBCursor* Cursor);
    virtual int64_t GetRecordCountUpToPage(int32_t SessionID) = 0;
    virtual int64_t RecordIDToRecNo(const TVDBRecordID& RecordID) = 0;
    virtual void RecNoToRecordID(TVDBRecordID& RecordID, int64_t RecNo) = 0;
    virtual void ReleaseRecordBuffer(void*) {}
    // Navigation and search (the record search engine, record_search.cpp):
    // the cursor's next, prior or current record honouring its range and
    // filters (0 ok, 1 BOF, 2 EOF, 3 no such record).
    virtual uint8_t GetRecord(TVDBCursor* Cursor, uint8_t GetMode);
    // The first record the expression accepts; the cursor stays where it
    // was when there is none.
    virtual bool Locate(TVDBCursor* Cursor, TVDBExpression* Expression);
    // The first record whose key stands to the cursor's key buffer as
    // ConditionType says (1 equal, 3 after, 5 at or after).
    virtual bool FindKey(TVDBCursor* Cursor, uint8_t ConditionType);
    virtual void FreeBlob(void*, int32_t) {}
    // FreeBlob for every BLOB field, when the table has any.
    virtual void FreeRecordBlobs(void* RecordBuffer);
    virtual bool InsertRecord(TVDBCursor* Cursor) = 0;
    // An insert that is the record store's append and nothing else, where
    // the table keeps nothing beside its records that the row would change:
    // NotPlain leaves everything to InsertRecord (what other tables always
    // answer); Appended and Refused are InsertRecord's true and false.
    enum class TPlainAppend : uint8_t { NotPlain, Appended, Refused };
    virtual TPlainAppend AppendPlainly(TVDBCursor*) { return TPlainAppend::NotPlain; }
    // The plain append with the record made where it is kept: Write fills
    // the RecordSize bytes of the store's next record (every byte of them;
    // it must not raise), under the table's lock, and the store counts it.
    // Appended, the cursor standing on the new record; NotPlain, with
    // nothing written or counted, where the append is not plain, the size
    // is not the store's, or the record would not go into room the store
    // already has (growing the store or spilling it may fail, which the
    // insert reports): such a record goes in through InsertRecord.
    virtual TPlainAppend AppendInPlace(TVDBCursor*, int32_t /*RecordSize*/, TVDBRecordWriter,
                                       void* /*Context*/) {
        return TPlainAppend::NotPlain;
    }
    virtual bool DeleteRecord(TVDBCursor* Cursor) = 0;
    virtual bool UpdateRecord(TVDBCursor* Cursor) = 0;
    virtual void SetRecNo(TVDBCursor* Cursor, int64_t RecNo);
    virtual int64_t GetRecNo(TVDBCursor* Cursor);
    virtual void InternalSetRecNo(TVDBCursor* Cursor, int64_t RecNo) = 0;
    virtual int64_t InternalGetRecNo(TVDBCursor* Cursor) = 0;
    virtual int64_t InternalGetRecordCount(TVDBCursor* Cursor) = 0;
    virtual int64_t GetLastAutoincValue(int32_t, TVDBBaseSession*) { return 0; }
    // Temporary indexes of the session's cursors are rebuilt when stale.
    virtual void RollbackTransaction(int32_t SessionID);

    // The record search engine's counting and bitmap upkeep.
    virtual int64_t GetRecordCount(TVDBCursor* Cursor);
    // Brings the cursor's record bitmap up to date (RefreshRecordBitmap).
    virtual void PrepareRecordBitmap(TVDBCursor* Cursor);
    // Position of a key path in index order, for bitmaps numbered by key
    // paths, and back: the index's numbering.
    virtual int64_t KeyPathToPosition(int32_t IndexObjectID, const TVDBKeyPath& KeyPath);
    virtual void PositionToKeyPath(int32_t IndexObjectID, TVDBKeyPath& KeyPath, int64_t Position);
    // Damage found in the table's stored structures (an index whose walk
    // would not move on): RepairNeeded is set, and a table of a database
    // file marks the file, so that its next open asks for the repair.
    // Never raises: the caller raises the damage itself.
    virtual void MarkForRepair();

    // The record search engine's steps (record_search.cpp, scan_plan.cpp,
    // scan_execute.cpp).
    void NavigateRecord(int32_t SessionID, TVDBRecordNavigation& Navigation, int32_t ChangeStamp,
                        TVDBIndexPositionCache* PositionCache);
    bool RecordInRange(TVDBCursor* Cursor);
    bool RecordPassesFilters(TVDBCursor* Cursor);
    uint8_t GetFilteredRecord(TVDBCursor* Cursor, uint8_t GetMode);
    // A filtered walk's step from where the cursor stands (GetMode next or
    // prior): the kept search's step where it serves, else the search.
    // Inline in the two readers that take it (defined and used in
    // record_search.cpp only), as is the kept step inside it: every row of
    // a key range walk takes both.
    [[gnu::always_inline]] inline uint8_t FilteredStep(TVDBCursor* Cursor, uint8_t GetMode);
    // Counts a step in index order (Step, taken from the record From) of a
    // walk of the whole index: one that reaches the other end after another
    // number of records than the table holds raises the index's damage.
    void CountIndexWalk(TVDBCursor* Cursor, const TVDBRecordNavigation& Step,
                        const TVDBRecordID& From);
    // An unfiltered step in index order through the index's short step
    // (TVDBIndex::StepOnCachedLeaf); false, with nothing done, where the
    // step needs NavigateRecord.
    bool StepOnCachedLeaf(int32_t SessionID, TVDBRecordNavigation& Request,
                          TVDBIndexPositionCache* PositionCache);
    // The step of a filtered walk through the search (FindMatchingRecord),
    // the found record read into the cursor.
    uint8_t SearchFilteredRecord(TVDBCursor* Cursor, bool Forward, bool FromEnd);
    // The caller holds the table's lock.
    bool FindMatchingRecord(TVDBCursor* Cursor, TVDBExpression* Expression, bool Rebuild,
                            TVDBRecordBitmap* Bitmap, TVDBRecordID& RecordID, bool Forward,
                            bool FromEnd, const TVDBScanSearchCondition* KeyCondition,
                            TVDBFoundImage* Image = nullptr);
    // A key search with nothing but its key to honour (no filter, range or
    // ordering by field names): every plan would take the key's range on
    // the cursor's index and stop at its first entry, so FindFirstByKey
    // asks the index for that entry directly.
    bool IsPlainKeySearch(const TVDBCursor* Cursor, const TVDBScanSearchCondition& Key) const;
    bool FindFirstByKey(TVDBCursor* Cursor, TVDBScanSearchCondition& Key, TVDBRecordID& RecordID);
    void BuildScanConditions(TVDBCursor* Cursor, TVDBScanSearchConditionArray& Array, bool Forward,
                             bool FromEnd, TVDBExpression* Expression,
                             const TVDBScanSearchCondition* KeyCondition);
    // Empties the bitmap, marks it not built and stamps it; bits numbered by
    // key paths of IndexObjectID, or physically for -1.
    void PrepareRecordBitmap(TVDBRecordBitmap& Bitmap, int32_t IndexObjectID);
    void RefreshRecordBitmap(TVDBCursor* Cursor);
    void BuildRecordBitmap(TVDBCursor* Cursor);
    bool GetKeyPathOfRecordID(int32_t SessionID, int32_t IndexObjectID, TVDBKeyPath& KeyPath,
                              const TVDBRecordID& RecordID);
    void GetRecordIDOfKeyPath(int32_t SessionID, int32_t IndexObjectID, const TVDBKeyPath& KeyPath,
                              TVDBRecordID& RecordID);
    bool NavigateRecordBitmap(int32_t SessionID, bool FromEnd, int32_t IndexObjectID,
                              TVDBRecordBitmap& Bitmap, TVDBRecordID& RecordID,
                              const TVDBRecordID& CurrentRecordID, bool Forward);
    // Plan choice: Primary (the condition the scan starts from) and Second
    // (the other bound on its index), -1 for none.
    void ChooseScanConditions(TVDBScanRequest& Request);
    // Puts the two bounds of the chosen range in the order the walk meets them.
    void OrderBounds(TVDBScanRequest& Request);
    // A chosen bound whose nodes hold only without Null keys (a raw F < v)
    // gets them answered by the index when a chosen one-column bound on the
    // same index passes no record with a Null first key column.
    void SettleNullBounds(TVDBScanRequest& Request);
    bool IsUniqueLookupIndex(int32_t IndexObjectID);
    bool NeedsRecordCheck(const TVDBScanRequest& Request);
    bool KeyConditionHolds(const TVDBScanSearchCondition& Condition, const void* RecordBuffer);
    bool RecordMatchesConditions(TVDBScanRequest& Request, const TVDBRecordID& RecordID,
                                 const void* RecordBuffer);
    bool ExecuteScan(TVDBScanRequest& Request, TVDBRecordID& RecordID);
    // The cursor's kept search when it serves the next step in that
    // direction; drops it otherwise, handing the image of the record its
    // walk stood on to ResumeImage when the cursor still stands there.
    TVDBScanContinuation* ScanContinuationFor(TVDBCursor* Cursor, bool Forward,
                                              std::vector<unsigned char>* ResumeImage = nullptr);
    // After a filtered search found Result: a kept key range walk keeps the
    // image of the record it now stands on (its kept steps copy theirs over
    // it).
    void KeepFoundImage(TVDBCursor* Cursor, uint8_t Result) const;
    bool ContinueScan(TVDBCursor* Cursor, TVDBScanContinuation& Kept, TVDBRecordID& RecordID,
                      TVDBFoundImage* Image);
    // The next record of a kept key range walk on the cursor's index that
    // checks no record, read into the cursor: the walk's step and one record
    // read, without the search's general layers. False, with nothing done,
    // where the step is not such a one; Result is then unset.
    [[gnu::always_inline]] inline bool StepKeptRange(TVDBCursor* Cursor, bool Forward,
                                                     uint8_t& Result);
    // Copies the found record's image from the request's scratch buffer
    // into Image when the scratch still holds that record as read.
    void HandOverImage(const TVDBScanRequest& Request, const TVDBRecordID& RecordID,
                       TVDBFoundImage* Image) const;
    // Keeps a walk's search that found RecordID on the cursor, when its plan
    // can go on from there.
    void KeepScan(TVDBCursor* Cursor, TVDBScanRequest& Request, const TVDBRecordID& RecordID);

    // Every read, step and insert takes it, a result row's write and read
    // too: the database's re-entrant lock taken inline, not through a call.
    void Lock() { DatabaseData->Lock(); }
    void Unlock() { DatabaseData->Unlock(); }
    void AssignObjectIDs(TVDBMetaObjectDefs& Defs);
    // 10131 for a table without fields.
    int32_t GetRecordDataSize() const;
    void EmptyAllIndexes(int32_t SessionID);
    void DeleteAllIndexes(TVDBCursor* Cursor);
    void FindOrCreateIndexForFields(TVDBCursor* Cursor, const TVDBFieldOrder& Order,
                                    std::string& IndexName, bool& Created);
    bool IndexExistsForFields(TVDBCursor* Cursor, const TVDBFieldOrder& Order);
    bool IsDuplicateKey(int32_t SessionID, int32_t IndexObjectID, const void* RecordBuffer,
                        const void* OldRecordBuffer, bool IsInsert);
    void RefreshCursorIndexes(int32_t SessionID);

    uint8_t Flag = 0;
    TVDBPageManager* PageManager = nullptr;  // set by the subclass
    TVDBDatabaseData* DatabaseData;
    std::string TableName;
    int32_t Reserved = 0;
    std::unique_ptr<TVDBBaseFieldManager> FieldManager;
    std::unique_ptr<TVDBBaseConstraintManager> ConstraintManager;
    std::unique_ptr<TVDBBaseIndexManager> IndexManager;
    std::unique_ptr<TVDBBaseRecordManager> RecordManager;
    std::vector<TVDBCursor*> Cursors;
    // Keeps BLOB work streams, temporary records and pages in memory.
    bool DisableTempFiles = false;
    // Set by MarkForRepair; cleared only with the object.
    bool RepairNeeded = false;

    TVDBTableKind GetKind() const { return Kind; }

    // A number no other state of any table's definitions in this process
    // was given: it moves with every change of the managers' definitions
    // (fields, indexes, temporary ones included, constraints, the name,
    // emptying, managers made or definitions loaded anew). Copies of the
    // definitions taken while it held still describe the table while it
    // holds.
    // A change moves it as it starts and again as it ends, so a copy taken
    // during one never passes for the state before or after it.
    uint64_t GetDefinitionsCount() const {
        return DefinitionsCount.load(std::memory_order_acquire);
    }
    void MoveDefinitionsCount();

protected:
    // Set once by the constructor of the implementation.
    TVDBTableKind Kind = TVDBTableKind::Other;

    // GetRecord and FindKey for a caller that holds the table's lock
    // already (a table whose own GetRecord or FindKey takes it, and its read
    // locks, first): the lock is not taken a second time for every read.
    uint8_t GetRecordUnderLock(TVDBCursor* Cursor, uint8_t GetMode);
    // GetRecordUnderLock's step, before the record read is kept.
    uint8_t StepUnderLock(TVDBCursor* Cursor, uint8_t GetMode);
    // A step of a walk ordered by field names, past the current record's key.
    uint8_t GetRecordPastKey(TVDBCursor* Cursor, uint8_t GetMode);
    bool FindKeyUnderLock(TVDBCursor* Cursor, uint8_t ConditionType);

private:
    std::atomic<uint64_t> DefinitionsCount;
};

// Moves the table's definitions count around a change of its definitions.
class TDefinitionsChange {
public:
    explicit TDefinitionsChange(TVDBTableData& Table) : Table(Table) {
        Table.MoveDefinitionsCount();
    }
    ~TDefinitionsChange() { Table.MoveDefinitionsCount(); }
    TDefinitionsChange(const TDefinitionsChange&) = delete;
    TDefinitionsChange& operator=(const TDefinitionsChange&) = delete;

private:
    TVDBTableData& Table;
};

// The cursor's session ID; the engine's own session without one.
int32_t SessionIDOf(const TVDBCursor* Cursor);

// Holds a table's (its database's) lock for a scope.
class TTableLock {
public:
    explicit TTableLock(TVDBTableData& Table) : Table(Table) { Table.Lock(); }
    ~TTableLock() { Table.Unlock(); }
    TTableLock(const TTableLock&) = delete;
    TTableLock& operator=(const TTableLock&) = delete;

private:
    TVDBTableData& Table;
};
