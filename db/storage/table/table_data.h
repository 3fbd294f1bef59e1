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

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/system/table_locks.h"
#include "db/storage/table/constraint_manager.h"
#include "db/storage/table/field_manager.h"
#include "db/storage/table/index_defs.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_manager.h"

class TVDBCursor;
class TVDBDatabaseData;
class TVDBExpression;
class TVDBPageManager;
class TVDBBaseSession;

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
    // Navigation and search (the record search engine).
    virtual uint8_t GetRecord(TVDBCursor* Cursor, uint8_t GetMode) = 0;
    virtual bool Locate(TVDBCursor* Cursor, TVDBExpression* Expression) = 0;
    virtual bool FindKey(TVDBCursor* Cursor, uint8_t ConditionType) = 0;
    virtual void FreeBlob(void*, int32_t) {}
    // FreeBlob for every BLOB field, when the table has any.
    virtual void FreeRecordBlobs(void* RecordBuffer);
    virtual bool InsertRecord(TVDBCursor* Cursor) = 0;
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
    virtual int64_t GetRecordCount(TVDBCursor* Cursor) = 0;
    // Brings the cursor's record bitmap up to date.
    virtual void PrepareRecordBitmap(TVDBCursor* Cursor) = 0;
    // Position of a key path in index order, for bitmaps numbered by key
    // paths, and back.
    virtual int64_t KeyPathToPosition(int32_t IndexObjectID, const TVDBKeyPath& KeyPath) = 0;
    virtual void PositionToKeyPath(int32_t IndexObjectID, TVDBKeyPath& KeyPath,
                                   int64_t Position) = 0;

    void Lock();
    void Unlock();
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
    uint8_t Flag2 = 0;
};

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
