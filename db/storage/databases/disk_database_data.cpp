// A database file opened by this process: open and close, session slots,
// commit and rollback with table locks, the table list.
#include "db/storage/databases/disk_database_data.h"

#include <algorithm>
#include <exception>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/databases/database_errors.h"
#include "db/storage/databases/disk_table_data.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/storage_errors.h"
#include "db/storage/system/active_sessions_file.h"
#include "db/storage/system/system_directory.h"
#include "db/storage/system/table_lock_manager.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_data.h"
#include "platform/scope/scope_exit.h"

TVDBDiskDatabaseData::TVDBDiskDatabaseData(TFileHandleFactory FileLayer)
    : FileLayer(std::move(FileLayer)) {}

TVDBDiskDatabaseData::~TVDBDiskDatabaseData() {
    // The table data objects hold pages of the page manager: they go first.
    while (!TableDatas.empty()) delete TableDatas.back();
    try {
        CloseDatabase();
    } catch (...) {
        // Closing frees memory and a handle; nothing to report from here.
    }
}

void TVDBDiskDatabaseData::OpenDatabase(TVDBBaseSession* Session, bool Exclusive,
                                        bool& RepairNeeded) {
    TDatabaseLock Guard(*this);
    DiskPageManager = std::make_unique<TVDBDiskPageManager>(FileLayer);
    PageManager = DiskPageManager.get();
    DiskPageManager->LockTries = HeaderLockTries;
    DiskPageManager->LockDelayMs = HeaderLockDelayMs;
    bool MultiUserMode = Session->MultiUser;
    {
        // A close that fails as well is logged: the caller learns why the
        // open failed.
        TScopeFail Close([&] { LogIfRaises([&] { CloseDatabase(); }); });
        DiskPageManager->OpenDatabase(DatabaseFileName, Password, MultiUserMode, Exclusive,
                                      RepairNeeded, ReadOnly);
        // The page manager turns an exclusive open into single-user work.
        MultiUser = DiskPageManager->MultiUser ? 1 : 0;
        Password = DiskPageManager->GetPassword();
        PageSize = DiskPageManager->PageSize;
        PagesPerExtent = DiskPageManager->HeaderPagesPerExtent();
        SystemDirectory = std::make_unique<TVDBSystemDirectory>(DiskPageManager.get());
        SystemDirectory->OpenFile();
        ActiveSessions = std::make_unique<TVDBActiveSessionsFile>(DiskPageManager.get());
        ActiveSessions->OpenFile(SystemDirectory->FindEntry(SystemFileActiveSessions));
        // A session's slot says while its transaction has pages on the file
        // that a process dying with it would leave behind.
        DiskPageManager->PendingPagesNote = [this](int32_t SessionID, bool Pending) {
            if (ActiveSessions && ActiveSessions->IsOpen()) {
                ActiveSessions->NotePendingPages(SessionID, Pending);
            }
        };
        MaxConnections = ActiveSessions->MaxSessions;
        TableList = std::make_unique<TVDBTableListFile>(DiskPageManager.get());
        TableList->OpenFile(SystemDirectory->FindEntry(SystemFileTableList));
        TableList->LoadEntries();
        TableLockManager =
            std::make_unique<TVDBDatabaseTableLockManager>(MaxConnections, DiskPageManager.get());
    }
}

void TVDBDiskDatabaseData::NoteKeptTable(TVDBDiskTableData* Table) {
    TDatabaseLock Guard(*this);
    std::erase(KeptTables, Table);
    KeptTables.push_back(Table);
    while (KeptTables.size() > MaxKeptTables) {
        TVDBDiskTableData* Oldest = KeptTables.front();
        KeptTables.erase(KeptTables.begin());
        // One opened again since keeps what it has.
        if (Oldest == Table || !Oldest->KeepsDefinitions() || !Oldest->Cursors.empty()) continue;
        LogIfRaises([&] {
            Oldest->DropKeptDefinitions();
            Oldest->FreeIfUnused();
        });
    }
}

void TVDBDiskDatabaseData::ForgetKeptTable(TVDBDiskTableData* Table) {
    TDatabaseLock Guard(*this);
    std::erase(KeptTables, Table);
}

void TVDBDiskDatabaseData::CloseDatabase() {
    TDatabaseLock Guard(*this);
    // Definitions kept by closed tables belong to this page manager.
    for (TVDBTableData* Table : TableDatas) {
        static_cast<TVDBDiskTableData*>(Table)->DropKeptDefinitions();
    }
    SystemDirectory.reset();
    TableList.reset();
    TableListCurrent = false;
    ActiveSessions.reset();
    TableLockManager.reset();
    SingleUserSlotsHeld = false;
    if (DiskPageManager) {
        // Whatever happens to the handle, the object is closed afterwards.
        std::unique_ptr<TVDBDiskPageManager> Closing = std::move(DiskPageManager);
        PageManager = nullptr;
        Closing->CloseDatabase();
    }
}

void TVDBDiskDatabaseData::ConnectSession(TVDBBaseSession* Session) {
    TDatabaseLock Guard(*this);
    if (!DiskPageManager) {
        bool RepairNeeded = false;
        OpenDatabase(Session, Session->Exclusive, RepairNeeded);
        Session->RepairNeeded = RepairNeeded;
        Session->MultiUser = MultiUser != 0;
    }
    {
        // A first connect that fails leaves no open file behind.
        TScopeFail Close([&] {
            if (Sessions.empty()) LogIfRaises([&] { CloseDatabase(); });
        });
        if (Session->MultiUser != (MultiUser != 0)) {
            throw EVDBException(
                VDBError::DiskMixedUserModes,
                "Cannot open database in multi-user and signle-user mode at the same time");
        }
        if (MultiUser != 0) {
            Session->SessionID = ActiveSessions->ConnectSession();
            // Pages that sessions gone with their transaction open left on
            // the file, the one that had this slot before included.
            // Pages left behind are no reason to refuse the connect.
            if (!ReadOnly) {
                LogIfRaises([&] {
                    ActiveSessions->GiveBackPagesOfGoneSessions(
                        Session->SessionID,
                        [this](int32_t Slot) { DiskPageManager->GiveBackPendingPages(Slot); });
                });
            }
        } else {
            Session->SessionID = 0;
            if (!SingleUserSlotsHeld) {
                SingleUserSlotsHeld = ActiveSessions->TryLockAllSessions();
                // Another process works on the file: this one only reads.
                if (!SingleUserSlotsHeld) ReadOnly = true;
                // Holding every slot keeps every other writer out.
                if (SingleUserSlotsHeld && !ReadOnly) DiskPageManager->SetSoleWriter(true);
                TableListCurrent = false;
            }
        }
    }
    if (ReadOnly) Session->ReadOnly = true;
    Sessions.push_back(Session);
}

void TVDBDiskDatabaseData::RollbackSession(TVDBBaseSession* Session) {
    if (Session->InTransaction) {
        Session->Rollback();
        Session->InTransaction = false;
    }
    // Whatever the session's own rollback did, nothing of its transaction
    // may stay behind under its session ID.
    if (DiskPageManager && DiskPageManager->HasPendingChanges(Session->SessionID)) {
        Rollback(Session->SessionID);
    } else if (MultiUser != 0 && TableLockManager) {
        TableLockManager->ReleaseTransactionLocks(Session->SessionID);
    }
}

void TVDBDiskDatabaseData::DisconnectSession(TVDBBaseSession* Session) {
    TDatabaseLock Guard(*this);
    if (std::find(Sessions.begin(), Sessions.end(), Session) == Sessions.end()) return;
    std::exception_ptr Failure;
    if (DiskPageManager && Session->SessionID >= 0) {
        try {
            RollbackSession(Session);
        } catch (...) {
            Failure = std::current_exception();
        }
        try {
            if (MultiUser != 0) {
                ActiveSessions->DisconnectSession(Session->SessionID);
            } else if (SingleUserSlotsHeld && Sessions.size() == 1) {
                GiveBackUnusedPages(Session->SessionID);
                // Once the slots go, another process may write, unless the
                // file itself is open exclusively.
                if (!DiskPageManager->GetExclusive() || ReadOnly) {
                    DiskPageManager->SetSoleWriter(false);
                    TableListCurrent = false;
                }
                ActiveSessions->UnlockAllSessions();
                SingleUserSlotsHeld = false;
            }
        } catch (...) {
            if (!Failure) Failure = std::current_exception();
        }
    }
    std::erase(Sessions, Session);
    Session->SessionID = NoSessionID;
    if (Sessions.empty()) CloseDatabase();
    if (Failure) std::rethrow_exception(Failure);
}

void TVDBDiskDatabaseData::GiveBackUnusedPages(int32_t SessionID) {
    // The file grows a tenth at a time, so that growth is rare while rows
    // come in; the pages of the last step that nothing took would stay in
    // the file for good. The sole writer's last session gives them back as
    // it leaves: nobody else can have taken a page there, and with no
    // change pending every page past the last used one is unused. Failing
    // to is no failure of the disconnect: the file keeps its spare pages,
    // or, cut short after the header, spare bytes past its last page that
    // nothing reads.
    if (ReadOnly || !DiskPageManager->IsSoleWriter() ||
        DiskPageManager->HasPendingChanges(SessionID) ||
        DiskPageManager->HasPendingChanges(SystemSessionID)) {
        return;
    }
    try {
        DiskPageManager->TruncateUnusedPages();
    } catch (...) {
        // Spare pages are no loss (see above): the disconnect goes on.
    }
}

bool TVDBDiskDatabaseData::FreeIfUnused() {
    {
        TDatabaseLock Guard(*this);
        if (!Sessions.empty()) return false;
    }
    delete this;
    return true;
}

void TVDBDiskDatabaseData::GetTableNames(std::vector<std::string>& List) {
    TDatabaseLock Guard(*this);
    TVDBTableListFile& Tables = LoadedTableList(VDBError::DiskGetTableEntryNoList);
    LoadTableListEntries(Tables);
    List.clear();
    for (const TVDBTableListEntry& Entry : Tables.Entries) List.push_back(Entry.Name);
}

bool TVDBDiskDatabaseData::TableExists(const std::string& TableName) {
    TDatabaseLock Guard(*this);
    std::vector<std::string> Names;
    GetTableNames(Names);
    return std::any_of(Names.begin(), Names.end(),
                       [&](const std::string& Name) { return SameObjectName(Name, TableName); });
}

void TVDBDiskDatabaseData::CreateDatabase() {
    TDatabaseLock Guard(*this);
    if (DiskPageManager) {
        throw EVDBException::CreateFmt(VDBError::DatabaseInUseCreate, VDBMsg::DatabaseFileInUse,
                                       DatabaseFileName);
    }
    if (PageSize <= 0 || PageSize > UINT16_MAX || PagesPerExtent <= 0 ||
        PagesPerExtent > UINT16_MAX || MaxConnections <= 0) {
        throw EVDBException(VDBError::InvalidDatabaseFormat, "Invalid database format");
    }
    TVDBDiskPageManager Creating(FileLayer);
    Creating.LockTries = HeaderLockTries;
    Creating.LockDelayMs = HeaderLockDelayMs;
    {
        TScopeFail Close([&] { LogIfRaises([&] { Creating.CloseDatabase(); }); });
        Creating.CreateDatabase(DatabaseFileName, Password, static_cast<uint16_t>(PagesPerExtent),
                                static_cast<uint16_t>(PageSize));
        CreateDatabaseSystemFiles(Creating, MaxConnections);
    }
    Creating.CloseDatabase();
}

TVDBTableData* TVDBDiskDatabaseData::CreateTableData(TVDBCursor* Cursor) {
    TDatabaseLock Guard(*this);
    return new TVDBDiskTableData(this, Cursor->TableName);
}

int32_t TVDBDiskDatabaseData::GetNextObjectID() {
    TDatabaseLock Guard(*this);
    if (!DiskPageManager) {
        throw EVDBException::CreateFmt(VDBError::DiskGetTableEntryNoList, VDBMsg::PointerIsNil);
    }
    return DiskPageManager->GetNextObjectID();
}

void TVDBDiskDatabaseData::Commit(int32_t SessionID, bool Flush) {
    TDatabaseLock Guard(*this);
    // Structural work (session -2) takes no table locks.
    const bool Locking = MultiUser != 0 && TableLockManager && SessionID >= 0;
    if (Locking && !TableLockManager->LockModifiedTablesForCommit(SessionID)) {
        throw EVDBException(VDBError::DiskCommitLocksFailed,
                            "Cannot commit changes. Locks of modified tables failed");
    }
    // When the commit raises, the locks stay until the session's rollback.
    TVDBDatabaseData::Commit(SessionID, Flush);
    if (Locking) TableLockManager->ReleaseTransactionLocks(SessionID);
}

void TVDBDiskDatabaseData::Rollback(int32_t SessionID) {
    TDatabaseLock Guard(*this);
    if (MultiUser != 0 && TableLockManager && SessionID >= 0) {
        TableLockManager->ReleaseTransactionLocks(SessionID);
    }
    TVDBDatabaseData::Rollback(SessionID);
}

void TVDBDiskDatabaseData::FlushBuffers() {
    if (DiskPageManager) DiskPageManager->GetDatabaseFile().FlushFileBuffers();
}

bool TVDBDiskDatabaseData::IsEncrypted() const {
    return DiskPageManager && DiskPageManager->IsEncrypted();
}

TVDBTableListFile& TVDBDiskDatabaseData::LoadedTableList(int32_t ErrorCode) const {
    if (!TableList) throw EVDBException(ErrorCode, VDBMsg::PointerIsNil);
    return *TableList;
}

void TVDBDiskDatabaseData::LoadTableListEntries(TVDBTableListFile& List) {
    const bool Sole = DiskPageManager && DiskPageManager->IsSoleWriter();
    if (Sole && TableListCurrent) return;
    TableListCurrent = false;
    List.LoadEntries();
    // Entries read with the system session's changes pending would be gone
    // again with a rollback of that session.
    TableListCurrent = Sole && !DiskPageManager->HasPendingChanges(SystemSessionID);
}

void TVDBDiskDatabaseData::AddTableEntry(int32_t TableID, const std::string& TableName,
                                         int32_t LocksFirstPage, int32_t HeaderFirstPage,
                                         int32_t MetadataFirstPage) {
    TDatabaseLock Guard(*this);
    TVDBTableListFile& List = LoadedTableList(VDBError::DiskGetTableEntryNoList);
    // The list is rewritten whole: start from what other processes saved.
    LoadTableListEntries(List);
    TableListCurrent = false;
    List.AddTable(TableID, TableName, LocksFirstPage, HeaderFirstPage, MetadataFirstPage);
    List.SaveEntries();
}

void TVDBDiskDatabaseData::GetTableEntry(const std::string& TableName, int32_t& TableID,
                                         int32_t& LocksFirstPage, int32_t& HeaderFirstPage,
                                         int32_t& MetadataFirstPage) {
    TDatabaseLock Guard(*this);
    TVDBTableListFile& List = LoadedTableList(VDBError::DiskGetTableEntryNoList);
    // Another process may have created, renamed or deleted tables.
    LoadTableListEntries(List);
    List.GetTableInfo(TableName, TableID, LocksFirstPage, HeaderFirstPage, MetadataFirstPage);
}

void TVDBDiskDatabaseData::DeleteTableEntry(const std::string& TableName) {
    TDatabaseLock Guard(*this);
    TVDBTableListFile& List = LoadedTableList(VDBError::DiskDeleteTableEntryNoList);
    LoadTableListEntries(List);
    TableListCurrent = false;
    List.DeleteTable(TableName);
    List.SaveEntries();
}

void TVDBDiskDatabaseData::RenameTableEntry(const std::string& OldName,
                                            const std::string& NewName) {
    TDatabaseLock Guard(*this);
    TVDBTableListFile& List = LoadedTableList(VDBError::DiskRenameTableEntryNoList);
    LoadTableListEntries(List);
    TableListCurrent = false;
    List.RenameTable(OldName, NewName);
    List.SaveEntries();
}

void TVDBDiskDatabaseData::TruncateFile() {
    if (DiskPageManager) DiskPageManager->TruncateUnusedPages();
}

void TVDBDiskDatabaseData::LockTables() {
    TVDBDiskPageManager* Pages = DiskPageManager.get();
    if (Pages == nullptr ||
        !TVDBDiskPageManager::RetryUntil(TablesLockTries, TablesLockDelayMs,
                                         [Pages] { return Pages->LockTables(); })) {
        throw EVDBException(VDBError::DiskTablesLocked, "Database tables are locked");
    }
}

void TVDBDiskDatabaseData::UnlockTables() {
    if (!DiskPageManager || !DiskPageManager->UnlockTables()) {
        throw EVDBException(VDBError::DiskCannotUnlockTables, "Cannot unlock database tables");
    }
}

bool TVDBDiskDatabaseData::GetRepairMode() const {
    return DiskPageManager && DiskPageManager->GetFreeSpaceManager() != nullptr &&
           DiskPageManager->GetFreeSpaceManager()->RepairMode;
}

void TVDBDiskDatabaseData::SetRepairMode(bool Value) {
    if (DiskPageManager && DiskPageManager->GetFreeSpaceManager() != nullptr) {
        DiskPageManager->GetFreeSpaceManager()->RepairMode = Value;
    }
}
