// TVDBDiskDatabaseData: one database file opened by this process. It owns
// the disk page manager, the system directory, the session slots, the table
// list and the table lock manager, and makes the table data objects of the
// tables its cursors open.
//
// How a caller creates a file, a table and works on it (every session and
// cursor kind will do; the storage tests use TTestSession and TTestCursor):
//
//   auto* Database = new TVDBDiskDatabaseData;     // freed by FreeIfUnused
//   Database->DatabaseFileName = "/data/sample.vdb";
//   Database->PageSize = 4096;                     // before CreateDatabase
//   Database->MaxConnections = 10;
//   Database->CreateDatabase();                    // a new, empty file; closed
//
//   Session.MultiUser = true;                      // or false: single user
//   Database->ConnectSession(&Session);            // opens the file, SessionID
//
//   Cursor.Session = &Session;                     // a TVDBCursor
//   Cursor.TableName = "Measurements";             // with TableFieldDefs,
//   TVDBTableData* Table = Database->GetTableData(&Cursor);  // IndexDefs and
//   Table->CreateTable(&Cursor);                   // ConstraintDefs filled in
//   Table->ConnectCursor(&Cursor);                 // opens the table
//   ... Table->InsertRecord(&Cursor), GetRecord, UpdateRecord ...
//   Table->DisconnectCursor(&Cursor);
//   static_cast<TVDBDiskTableData*>(Table)->FreeIfUnused();
//
//   Database->DisconnectSession(&Session);         // closes after the last
//   Database->FreeIfUnused();
//
// An existing file is opened the same way without CreateDatabase and
// CreateTable. Outside a transaction every change is committed at once; a
// session's StartTransaction defers that to Database->Commit(SessionID).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/pages/database_format.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/table/database_data.h"

class TVDBActiveSessionsFile;
class TVDBDatabaseTableLockManager;
class TVDBDiskTableData;
class TVDBSystemDirectory;
class TVDBTableListFile;

class TVDBDiskDatabaseData : public TVDBDatabaseData {
public:
    // FileLayer is the file layer under the database file (empty: the real
    // one); crash tests plug in one that fails chosen operations.
    explicit TVDBDiskDatabaseData(TFileHandleFactory FileLayer = {});
    ~TVDBDiskDatabaseData() override;

    // Opens the file on the first connect; the session gets a free slot
    // (multi-user) or ID 0 with every slot held by the process (single
    // user; read-only when another process holds a slot).
    void ConnectSession(TVDBBaseSession* Session) override;
    // A session still in a transaction is rolled back first, so its pages
    // never reach the next session given the slot; closes after the last.
    void DisconnectSession(TVDBBaseSession* Session) override;
    bool FreeIfUnused() override;
    void GetTableNames(std::vector<std::string>& List) override;
    // By the file's table list, as GetTableNames.
    bool TableExists(const std::string& TableName) override;
    // A new file with its system files; the object stays closed.
    void CreateDatabase() override;
    TVDBTableData* CreateTableData(TVDBCursor* Cursor) override;
    int32_t GetNextObjectID() override;
    // Multi-user: the commit locks of the session's modified tables first
    // (20233, nothing written, when they cannot be had).
    void Commit(int32_t SessionID, bool Flush) override;
    void Rollback(int32_t SessionID) override;
    void FlushBuffers() override;

    void OpenDatabase(TVDBBaseSession* Session, bool Exclusive, bool& RepairNeeded);
    void CloseDatabase();
    bool IsOpen() const { return DiskPageManager != nullptr; }

    const TVDBPassword& GetPassword() const { return Password; }
    bool IsEncrypted() const;
    void AddTableEntry(int32_t TableID, const std::string& TableName, int32_t LocksFirstPage,
                       int32_t HeaderFirstPage, int32_t MetadataFirstPage);
    void GetTableEntry(const std::string& TableName, int32_t& TableID, int32_t& LocksFirstPage,
                       int32_t& HeaderFirstPage, int32_t& MetadataFirstPage);
    void DeleteTableEntry(const std::string& TableName);
    void RenameTableEntry(const std::string& OldName, const std::string& NewName);
    void TruncateFile();
    // The database tables lock around structural changes and first opens:
    // 20210 when it cannot be had, 20211 when it cannot be released.
    void LockTables();
    void UnlockTables();
    // While set (copying the tables of a damaged file), a record walk
    // passes over a listed page it cannot read; every page keeps its
    // checks.
    bool GetRepairMode() const;
    void SetRepairMode(bool Value);

    // Closed tables that keep their definitions for the next open
    // (TVDBDiskTableData::KeepsDefinitions), least recently closed first.
    // Past MaxKeptTables the oldest one frees them and leaves the database's
    // tables: a process that opens many tables in turn keeps only the last.
    void NoteKeptTable(TVDBDiskTableData* Table);
    void ForgetKeptTable(TVDBDiskTableData* Table);
    size_t GetKeptTableCount() const { return KeptTables.size(); }
    size_t MaxKeptTables = 16;

    TVDBDiskPageManager* GetDiskPageManager() const { return DiskPageManager.get(); }
    TVDBDatabaseTableLockManager* GetTableLockManager() const { return TableLockManager.get(); }
    TVDBActiveSessionsFile* GetActiveSessions() const { return ActiveSessions.get(); }

    TVDBPassword Password;
    int32_t MaxConnections = 10;
    int32_t PageSize = 4096;
    int32_t PagesPerExtent = 8;
    bool ReadOnly = false;
    bool SingleUserSlotsHeld = false;
    // The database tables lock wait (tests shorten it).
    int32_t TablesLockTries = 4500;
    int32_t TablesLockDelayMs = 20;
    // Copied into the page manager at every open (tests shorten them).
    int32_t HeaderLockTries = LockWaitTries;
    int32_t HeaderLockDelayMs = LockWaitDelayMs;

private:
    // The session's transaction goes: table locks, pages, table state.
    void RollbackSession(TVDBBaseSession* Session);
    // The unused pages at the file's end go back to the file system when the
    // sole writer's last session leaves.
    void GiveBackUnusedPages(int32_t SessionID);
    TVDBTableListFile& LoadedTableList(int32_t ErrorCode) const;
    // The table list's entries as the file holds them: read again unless a
    // sole writer read them with nothing of the system session pending and
    // saved none since (nobody else can change the file then).
    void LoadTableListEntries(TVDBTableListFile& List);

    TFileHandleFactory FileLayer;
    std::unique_ptr<TVDBDiskPageManager> DiskPageManager;
    std::unique_ptr<TVDBSystemDirectory> SystemDirectory;
    std::unique_ptr<TVDBActiveSessionsFile> ActiveSessions;
    std::unique_ptr<TVDBTableListFile> TableList;
    std::unique_ptr<TVDBDatabaseTableLockManager> TableLockManager;
    bool TableListCurrent = false;
    std::vector<TVDBDiskTableData*> KeptTables;
};
