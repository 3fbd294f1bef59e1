// TVDBDatabaseData: the shared state of one open database in the process:
// its re-entrant lock, the connected sessions, the table data objects of
// its open tables, its page manager and its object-ID counter.
//
// The disk, temporary and in-memory databases derive from it. Every table
// data, cursor and session operation runs under Lock / Unlock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/foundation/threads/reentrant_lock.h"

class TVDBBaseSession;
class TVDBCursor;
class TVDBMetaObjectDefs;
class TVDBPageManager;
class TVDBTableData;

class TVDBDatabaseData {
public:
    TVDBDatabaseData();
    // Frees the table data objects and leaves the process-wide list.
    virtual ~TVDBDatabaseData();
    TVDBDatabaseData(const TVDBDatabaseData&) = delete;
    TVDBDatabaseData& operator=(const TVDBDatabaseData&) = delete;

    // Appends the session and gives it session ID 0.
    virtual void ConnectSession(TVDBBaseSession* Session);
    virtual void DisconnectSession(TVDBBaseSession* Session);
    // Deletes this object (made with new) when no session is connected;
    // true when it did, after which the caller must forget the pointer.
    virtual bool FreeIfUnused();
    virtual void GetTableNames(std::vector<std::string>& List);
    virtual void CreateDatabase() {}
    // A table data object of the subclass's kind for the cursor's table,
    // appended to TableDatas (see AddTableData).
    virtual TVDBTableData* CreateTableData(TVDBCursor* Cursor) = 0;
    // The open table of the cursor's name (letter case ignored), or nil.
    virtual TVDBTableData* FindTableData(TVDBCursor* Cursor);
    virtual TVDBTableData* GetTableData(TVDBCursor* Cursor);
    virtual int32_t GetNextObjectID() = 0;
    // Gives each definition of the list the next object ID, in list order,
    // as GetNextObjectID one at a time would.
    virtual void AssignObjectIDs(TVDBMetaObjectDefs& Defs);
    virtual void Commit(int32_t SessionID, bool Flush);
    // Rolls back the session's pages, then tells every open table, also
    // tables the session never touched. A table that fails does not stop
    // the others; the first failure is raised afterwards.
    virtual void Rollback(int32_t SessionID);
    virtual void FlushBuffers() {}

    void Lock() { DatabaseLock.lock(); }
    void Unlock() { DatabaseLock.unlock(); }
    // Whether a table of this name (letter case ignored) is among
    // GetTableNames. Both read TableDatas here; a database that lists its
    // tables elsewhere overrides the two together.
    virtual bool TableExists(const std::string& TableName);

    // Takes ownership of a new table data object; its destructor calls
    // RemoveTableData.
    void AddTableData(TVDBTableData* TableData);
    void RemoveTableData(TVDBTableData* TableData);

    std::vector<TVDBBaseSession*> Sessions;
    std::vector<TVDBTableData*> TableDatas;  // owned
    std::string DatabaseFileName;
    TVDBPageManager* PageManager = nullptr;  // the subclass's
    uint8_t Opened = 0;
    int32_t ReservedA = 20;
    int32_t ReservedB = 50;
    uint8_t MultiUser = 0;

protected:
    // AssignObjectIDs for a database that counts its IDs in LastObjectID:
    // the whole list under one hold of the lock.
    void AssignCountedObjectIDs(TVDBMetaObjectDefs& Defs, int32_t& LastObjectID);

private:
    TVDBReentrantLock DatabaseLock;
};

// Holds a database lock for a scope.
class TDatabaseLock {
public:
    explicit TDatabaseLock(TVDBDatabaseData& Data) : Data(Data) { Data.Lock(); }
    ~TDatabaseLock() { Data.Unlock(); }
    TDatabaseLock(const TDatabaseLock&) = delete;
    TDatabaseLock& operator=(const TDatabaseLock&) = delete;

private:
    TVDBDatabaseData& Data;
};

// The process-wide list of database data objects, kept by the session
// layer; a database data object leaves it when it is destroyed.
class TVDBDatabaseDataList {
public:
    void Add(TVDBDatabaseData* Data);
    void Remove(TVDBDatabaseData* Data);
    // The first object Match accepts, under the list's lock.
    TVDBDatabaseData* Find(const std::function<bool(TVDBDatabaseData&)>& Match);

private:
    std::mutex ListLock;
    std::vector<TVDBDatabaseData*> Items;
};

TVDBDatabaseDataList& DatabaseDataList();
