// Connect, disconnect, create and transactions of the local session.
#include "db/components/local/local_session.h"

#include <algorithm>

#include "db/components/local/disk_database_access.h"
#include "db/components/local/local_engine.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/database_data.h"
#include "db/storage/table/table_data.h"
#include "platform/files/plain_file.h"
#include "platform/scope/scope_exit.h"

std::string CanonicalDatabasePath(const std::string& FileName) {
    return CanonicalFilePath(FileName);
}

// The two steps fail apart: a cursor that cannot be closed is logged, and the disconnect is still
// tried after it.
TVDBLocalSession::~TVDBLocalSession() {
    // A cursor left open would keep its table inside a freed database
    // object; closed here, it is only a closed cursor.
    LogIfRaises([this] {
        // OpenCursors returns its own vector, so a Close that changes a table's cursor list does
        // not disturb this loop.
        for (TVDBCursor* Cursor : OpenCursors()) Cursor->Close();
    });
    LogIfRaises([this] { SetConnected(false); });
}

// The tables belong to a database object shared by sessions, so their cursor lists mix the cursors
// of several sessions and are filtered by owner. The object's lock is held only for the scan; the
// result is a snapshot.
std::vector<TVDBCursor*> TVDBLocalSession::OpenCursors() const {
    std::vector<TVDBCursor*> Open;
    if (DatabaseData == nullptr) return Open;
    TDatabaseLock Guard(*DatabaseData);
    for (TVDBTableData* Table : DatabaseData->TableDatas) {
        for (TVDBCursor* Cursor : Table->Cursors) {
            if (Cursor->Session == this) Open.push_back(Cursor);
        }
    }
    return Open;
}

// The session's DatabaseName picks the kind; its DatabaseFileName counts only for a database file.
// The disk test keeps a file object that happens to be named "MEMORY" or "TEMP" apart from the
// process-wide ones.
bool TVDBLocalSession::MatchesDatabaseData(TVDBDatabaseData& Data) const {
    const bool Disk = DiskDatabaseAccess().IsDiskDatabase(Data);
    if (IsMemoryDatabase()) return !Disk && Data.DatabaseFileName == "MEMORY";
    if (IsTemporaryDatabase()) return !Disk && Data.DatabaseFileName == "TEMP";
    // Both paths are brought to canonical form at each comparison, so a link and its target match.
    // Disk is tested first, so "MEMORY" and "TEMP" are never resolved as paths.
    return Disk &&
           CanonicalDatabasePath(Data.DatabaseFileName) == CanonicalDatabasePath(DatabaseFileName);
}

TVDBDatabaseData* TVDBLocalSession::FindDatabaseData() const {
    TDatabaseDataListGuard Guard;
    // Starting the engine is what lists "MEMORY" and "TEMP". Without it, a session for either
    // would find nothing and FindOrNewDatabaseData would make a disk object for it.
    if (!LocalEngineStarted()) StartLocalEngine();
    return FindListedDatabaseData(
        [this](TVDBDatabaseData& Data) { return MatchesDatabaseData(Data); });
}

// The object is listed but not yet opened; Connect or CreateDatabase goes on with it. The settings
// are those of the session that makes the object, and a later session of the same file joins it as
// it is.
TVDBDatabaseData* TVDBLocalSession::NewDiskDatabaseData() {
    TVDBDiskDatabaseSettings Settings;
    Settings.FileName = DatabaseFileName;
    Settings.ReadOnly = ReadOnly;
    Settings.MaxConnections = MaxConnections;
    Settings.Password = Password;
    Settings.PageSize = PageSize;
    Settings.PagesPerExtent = PagesPerExtent;
    TDatabaseDataListGuard Guard;
    return ListDatabaseData(DiskDatabaseAccess().NewDatabaseData(Settings));
}

TVDBDatabaseData* TVDBLocalSession::FindOrNewDatabaseData() {
    // Held over both the search and the listing, so that two sessions of one file cannot both find
    // nothing and list an object each.
    TDatabaseDataListGuard Guard;
    if (TVDBDatabaseData* Found = FindDatabaseData()) return Found;
    return NewDiskDatabaseData();
}

void TVDBLocalSession::SetConnected(bool Value) {
    // Asking for the present state does nothing, so Connect runs only without a database object
    // and Disconnect only with one.
    if (Value == GetConnected()) return;
    if (Value) {
        Connect();
    } else {
        Disconnect();
    }
}

void TVDBLocalSession::Connect() {
    TDatabaseDataListGuard Guard;
    // Set before the object takes the session in. If ConnectSession raises, GetConnected already
    // answers true, and the caller must call SetConnected(false) to have the unused object freed.
    DatabaseData = FindOrNewDatabaseData();
    TVDBDiskDatabaseAccess& Disk = DiskDatabaseAccess();
    const bool IsDisk = Disk.IsDiskDatabase(*DatabaseData);
    if (!IsDisk) {
        RepairNeeded = false;
        MultiUser = false;
    }
    DatabaseData->ConnectSession(this);
    // What the session asked for gives way to what the object reports; "MEMORY" and "TEMP" always
    // come out writable.
    ReadOnly = IsDisk && Disk.IsReadOnly(*DatabaseData);
    if (!IsDisk) return;
    // The first session's password was checked while the file was opened;
    // a later one of this process is held to the same password here.
    const TVDBPassword Stored = Disk.GetPassword(*DatabaseData);
    // The refusal comes after ConnectSession, so the session stays joined to the object until the
    // caller disconnects it.
    if (Disk.IsEncrypted(*DatabaseData) && !Stored.Password.empty() &&
        Stored.Password != Password.Password) {
        throw EVDBException(VDBError::DatabasePasswordInvalid, "Database password is invalid.");
    }
    // From here the session shows the object's values, not its own: one that left PageSize at 0
    // reads 4096 when that is the object's page size.
    Password = Stored;
    PageSize = Disk.GetPageSize(*DatabaseData);
    PagesPerExtent = Disk.GetPagesPerExtent(*DatabaseData);
    MaxConnections = Disk.GetMaxConnections(*DatabaseData);
}

void TVDBLocalSession::Disconnect() {
    TDatabaseDataListGuard Guard;
    // Checked before anything is changed, so a refused disconnect leaves the session fully
    // connected.
    if (!OpenCursors().empty()) {
        throw EVDBException(VDBError::SessionHasOpenCursors,
                            "Cannot disconnect the session while tables are open on it");
    }
    TVDBDatabaseData* Data = DatabaseData;
    // The session is disconnected whatever the database data does below,
    // yet names its database until then: the data rolls an open transaction
    // back through the session's own Rollback, which needs it.
    TScopeExit Forget([this] { DatabaseData = nullptr; });
    // Dropped while the database object still exists, since it may be freed further down.
    KeptOpenings.Clear();
    const bool Listed =
        CountListedDatabaseData([Data](TVDBDatabaseData& D) { return &D == Data; }) > 0;
    if (!Listed) return;  // freed meanwhile (the engine was stopped)
    // A connect that raised can leave the session out of this list; the object it made still has
    // to be removed below.
    const bool Connected =
        std::find(Data->Sessions.begin(), Data->Sessions.end(), this) != Data->Sessions.end();
    if (Connected) Data->DisconnectSession(this);
    // Only a database file's object goes with its last session; "MEMORY" and "TEMP" stay listed
    // until StopLocalEngine. It leaves the list before it is freed, so no lookup can find a freed
    // object.
    if (Data->Sessions.empty() && DiskDatabaseAccess().IsDiskDatabase(*Data)) {
        DatabaseDataList().Remove(Data);
        Data->FreeIfUnused();
    }
}

void TVDBLocalSession::CreateDatabase() {
    TDatabaseDataListGuard Guard;
    // For "MEMORY" and "TEMP" this lookup succeeds whenever they are listed, so creating them ends
    // here with 20092.
    if (FindDatabaseData() != nullptr) {
        throw EVDBException(VDBError::DatabaseAlreadyOpen,
                            "Cannot create database. Database is already open");
    }
    TVDBDatabaseData* Data = NewDiskDatabaseData();
    DatabaseData = Data;
    // Runs on success and on failure alike: the object serves this one creation, and a later
    // connect makes a new one.
    TScopeExit Forget([this, Data] {
        DatabaseData = nullptr;
        Data->FreeIfUnused();
    });
    Data->CreateDatabase();
}

bool TVDBLocalSession::GetRepairMode() {
    if (DatabaseData == nullptr || !DiskDatabaseAccess().IsDiskDatabase(*DatabaseData)) {
        return false;
    }
    return DiskDatabaseAccess().GetRepairMode(*DatabaseData);
}

void TVDBLocalSession::SetRepairMode(bool Value) {
    if (DatabaseData == nullptr || !DiskDatabaseAccess().IsDiskDatabase(*DatabaseData)) return;
    DiskDatabaseAccess().SetRepairMode(*DatabaseData, Value);
}

// A lookup on a session that is not connected answers from an object that
// is already open and never lists a new, unopened one that nobody frees.
void TVDBLocalSession::GetTableNames(std::vector<std::string>& List) {
    // Held through the read as well, because an object found here may belong to other sessions,
    // whose last disconnect would free it.
    TDatabaseDataListGuard Guard;
    TVDBDatabaseData* Data = DatabaseData != nullptr ? DatabaseData : FindDatabaseData();
    if (Data != nullptr) Data->GetTableNames(List);
}

bool TVDBLocalSession::TableExists(const std::string& TableName) {
    TDatabaseDataListGuard Guard;
    TVDBDatabaseData* Data = DatabaseData != nullptr ? DatabaseData : FindDatabaseData();
    return Data != nullptr && Data->TableExists(TableName);
}

void TVDBLocalSession::CheckInTransaction() const {
    if (!InTransaction || DatabaseData == nullptr) {
        throw EVDBException(VDBError::NotInTransaction,
                            "Database is not in transaction. Cannot perform operation");
    }
}

void TVDBLocalSession::StartTransaction() {
    if (IsMemoryDatabase()) {
        throw EVDBException(VDBError::MemoryDatabaseNoTransactions,
                            "The MEMORY database keeps no transactions: its changes cannot be "
                            "rolled back");
    }
    // Only the flag is set; the database object is told at Commit or Rollback, by SessionID.
    InTransaction = true;
}

void TVDBLocalSession::Commit(bool Flush) {
    CheckInTransaction();
    DatabaseData->Commit(SessionID, Flush);
    // Cleared only once the commit has returned, so after one that raised the session can still
    // roll back.
    InTransaction = false;
}

void TVDBLocalSession::Rollback() {
    CheckInTransaction();
    DatabaseData->Rollback(SessionID);
    InTransaction = false;
}

void TVDBLocalSession::FlushBuffers() {
    if (DatabaseData != nullptr) DatabaseData->FlushBuffers();
}

void TVDBLocalSession::TruncateDatabaseFile() {
    if (DatabaseData != nullptr && DiskDatabaseAccess().IsDiskDatabase(*DatabaseData)) {
        DiskDatabaseAccess().TruncateFile(*DatabaseData);
    }
}
