// The database component: settings, open with password retry and the
// repair question, close, creation, table names and transactions.
#include "db/components/database/database_component.h"

#include <algorithm>
#include <cstdio>

#include "db/components/local/disk_database_access.h"
#include "db/components/local/local_engine.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/table/database_data.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field_defs.h"
#include "platform/files/file_handle.h"
#include "platform/scope/scope_exit.h"

// Connects one database file to a session: settings are copied into a new local session held in
// Handle, and a non-null Handle is the whole meaning of connected. Open validates the name and
// session, then either borrows a shared handle or connects its own under the session lock,
// retrying on a wrong password and repairing or converting on request. Close lets the datasets go
// before the handle, since they still work through it. Changing the alias or session needs a
// closed component, and the component stays listed in whichever session it currently belongs to.
TVDBDatabase::TVDBDatabase(TComponent* Owner) : TComponent(Owner) {
    auto* OwnerSession = dynamic_cast<TVDBSession*>(Owner);
    Session = OwnerSession != nullptr ? OwnerSession : DefaultSession();
    SessionName = Session->GetSessionName();
    if (Session != DefaultSession()) FreeNotification(Session);
    Session->AddDatabase(this);
}

// Close runs before RemoveDatabase because it still notifies the session. Its failure is logged,
// as an exception leaving a destructor would end the program.
TVDBDatabase::~TVDBDatabase() {
    BeginDestroy();
    LogIfRaises([this] { Close(); });
    if (Session != nullptr) Session->RemoveDatabase(this);
}

// Reacts when the component's own session goes away. The default session is ignored here, and it
// is never subscribed to either. Closing comes first because SetSessionName refuses an open
// component; the two steps are guarded separately, so a failing close does not stop the move.
void TVDBDatabase::Notification(TComponent* Component, TOperation Operation) {
    TComponent::Notification(Component, Operation);
    if (Operation != TOperation::opRemove || Component != Session) return;
    if (Session == DefaultSession()) return;
    LogIfRaises([this] { Close(); });
    LogIfRaises([this] { SetSessionName(""); });
}

std::string TVDBDatabase::GetCurrentVersion() const {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.2f ", DatabaseFormatVersion);
    return Text;
}

// --- settings

void TVDBDatabase::SetConnected(bool Value) {
    if (Value == GetConnected()) return;
    if (Value) {
        Open();
    } else {
        Close();
    }
}

void TVDBDatabase::SetDatabaseName(const std::string& Value) {
    if (Value == DatabaseName) return;
    CheckInactiveOrClose();
    ValidateName(Value);
    DatabaseName = Value;
}

// Unlike the alias, a new file name closes an open component instead of raising.
void TVDBDatabase::SetDatabaseFileName(const std::string& Value) {
    if (Value == DatabaseFileName) return;
    SetConnected(false);
    DatabaseFileName = Value;
}

void TVDBDatabase::SetSessionName(const std::string& Value) {
    // Checked before the comparison, so an open component raises even when given the name it
    // already has.
    CheckInactiveOrClose();
    if (Value == SessionName) return;
    SessionName = Value;
    // During destruction only the name changes; the component must not be listed in another
    // session while it is going away.
    if (!Destroying()) ValidateSession(false);
}

void TVDBDatabase::SetKeepConnection(bool Value) {
    if (Value == KeepConnection) return;
    KeepConnection = Value;
    // RefCount covers references taken through the session, so a component opened directly with
    // Open has 0 and closes here too.
    if (!Value && RefCount == 0) Close();
}

// --- checks

void TVDBDatabase::CheckDatabaseName() {
    if (DatabaseName.empty() && !SessionCreated) DatabaseError("Database name missing", this);
}

void TVDBDatabase::CheckActive() {
    if (!GetConnected()) {
        DatabaseError("Cannot perform this operation on a closed database", this);
    }
}

void TVDBDatabase::CheckInactive() {
    if (GetConnected()) DatabaseError("Cannot perform this operation on an open database", this);
}

void TVDBDatabase::CheckClosedFile() {
    CheckDatabaseName();
    ValidateSession(true);
    CheckInactive();
}

// Components are never in a design state here, so an open one refuses.
void TVDBDatabase::CheckInactiveOrClose() {
    CheckInactive();
}

// Makes sure the alias is free in the session before the caller relies on it. Two components may
// carry the same alias only when both have HandleShared set; one sharing and one not is a
// duplicate. An empty name is not checked.
void TVDBDatabase::ValidateName(const std::string& Name) {
    if (Name.empty() || Session == nullptr) return;
    TVDBSessionLockScope Lock(*Session);
    TVDBDatabase* Other = Session->FindDatabase(Name);
    if (Other == nullptr || Other == this || (Other->HandleShared && HandleShared)) return;
    if (!Other->SessionCreated || Other->RefCount > 0) {
        DatabaseError(FormatMessage("Duplicate database name '%s'", {Name}), this);
    }
    delete Other;  // a session-made namesake that nothing uses
}

void TVDBDatabase::ValidateSession(bool Activate) {
    // A lookup that finds nothing, or finds the current session, leaves the component where it is.
    TVDBSession* Found =
        Activate ? Sessions().GetSession(SessionName) : Sessions().FindSession(SessionName);
    if (Found != nullptr && Found != Session) {
        if (Session != nullptr) {
            Session->RemoveDatabase(this);
            RemoveFreeNotification(Session);
        }
        Session = Found;
        if (Session != DefaultSession()) FreeNotification(Session);
        Session->AddDatabase(this);
        // The move is not undone when the alias is already taken in the new session. The component
        // stays there with its alias cleared, so the session does not hold two clashing names.
        TScopeFail Forget([this] { DatabaseName.clear(); });
        ValidateName(DatabaseName);
    }
    if (Activate && Session != nullptr) Session->SetActive(true);
}

// --- the handle

void TVDBDatabase::CreateHandle() {
    // The handle gets a copy of the settings, so later changes to the component do not reach it.
    // Nothing is opened yet: the caller connects it or creates the file with it.
    auto New = std::make_shared<TVDBLocalSession>();
    New->DatabaseName = DatabaseName;
    New->DatabaseFileName = DatabaseFileName;
    New->Password.Password = Password;
    New->Password.CipherType = CipherSelector;
    New->PageSize = PageSize;
    New->PagesPerExtent = PagesPerExtent;
    New->MaxConnections = MaxConnections;
    New->ReadOnly = ReadOnly;
    New->Exclusive = Exclusive;
    New->MultiUser = MultiUser;
    Handle = std::move(New);
    HandleBorrowed = false;
}

// A handle others still borrow stays connected with them; the last one to
// let go disconnects it.
void TVDBDatabase::FreeHandle() {
    std::shared_ptr<TVDBLocalSession> Released = std::move(Handle);
    Handle.reset();
    HandleBorrowed = false;
    // Handle was moved into Released, so a count of 1 means nobody else holds it. With two
    // components on one handle, the first to close sees 2 and leaves it connected; the second sees
    // 1 and disconnects.
    if (Released && Released.use_count() == 1) Released->SetConnected(false);
}

// --- open

void TVDBDatabase::Open() {
    if (Handle) return;
    CheckDatabaseName();
    ValidateSession(true);
    if (HandleShared) {
        // A borrower takes over a handle that already exists, so the file check, the password
        // question and the repair question are all skipped.
        if (std::shared_ptr<TVDBLocalSession> Shared = Session->FindSharedHandle(DatabaseName)) {
            Handle = std::move(Shared);
            HandleBorrowed = true;
            return;
        }
    }
    TVDBSessionLockScope Lock(*Session);
    OpenUnderLock();
}

void TVDBDatabase::OpenUnderLock() {
    if (!SessionCreated && RealFileLayer().Look(DatabaseFileName) != 0) {
        DatabaseError(FormatMessage("Database file '%s' does not exist", {DatabaseFileName}), this);
    }
    // Each pass builds a new handle from the current Password, so an answer takes effect only if
    // the handler or dialog changed it. Any other error, or a declined question, leaves the loop
    // with the original exception.
    for (;;) {
        try {
            ConnectNewHandle();
            break;
        } catch (const EVDBException& Error) {
            if (Error.NativeError != VDBError::IncorrectPassword || !AskPassword()) throw;
        }
    }
    // The handle's values replace the component's, so a page size set before opening gives way to
    // the one the handle reports.
    ReadOnly = Handle->ReadOnly;
    CipherSelector = Handle->Password.CipherType;
    PageSize = Handle->PageSize;
    PagesPerExtent = Handle->PagesPerExtent;
    MaxConnections = Handle->MaxConnections;
    Session->DatabaseNotify(0, this);
}

void TVDBDatabase::ConnectNewHandle() {
    CreateHandle();
    // Covers everything below, including a failed repair. Without it a half-connected handle would
    // make GetConnected answer true. A failure while freeing is logged, so the first error is the
    // one that reaches the caller.
    TScopeFail Free([this] {
        LogIfRaises([this] { FreeHandle(); });
        Handle.reset();
    });
    Handle->SetConnected(true);
    // Declining the repair is not an error: the database stays open on the handle just connected.
    // SilentMode skips the question with the same result.
    if (Handle->RepairNeeded && !SilentMode && !GetDesignTimeMode()) {
        TVDBDatabaseData* Data = Handle->DatabaseData;
        const double Version = Data != nullptr && DiskDatabaseAccess().IsDiskDatabase(*Data)
                                   ? DiskDatabaseAccess().GetFormatVersion(*Data)
                                   : DatabaseFormatVersion;
        // Written as a negated comparison, so a version that is not a number also counts as old.
        const bool Convert = !(Version >= OldestCurrentFormatVersion);
        if (Convert ? AskConvert() : AskRepair()) RepairOnOpen(Convert);
    }
}

void TVDBDatabase::RepairOnOpen(bool) {
    // The file must be let go before a repaired copy can replace it.
    FreeHandle();
    const bool WasConverting = Converting;
    // While set, AskConvert declines, and so does AskRepair unless OnNeedRepair is assigned, so
    // opens of this component during the copy do not start another conversion.
    Converting = true;
    std::string Log;
    try {
        RepairDatabase(Log);
    } catch (const std::exception&) {
        Converting = WasConverting;
        throw EVDBException(VDBError::DatabaseConvertFailed,
                            "Cannot convert database to the new format. Please contact "
                            "the Vostral support with this issue");
    }
    Converting = WasConverting;
    if (!Log.empty()) CurrentUserInterface().ShowWarning(Log);
    // Connects directly rather than through ConnectNewHandle, so RepairNeeded is not looked at
    // again and the questions cannot repeat endlessly. An exception here is cleaned up by the
    // caller's scope guard.
    CreateHandle();
    Handle->SetConnected(true);
}

// --- questions

bool TVDBDatabase::AskPassword() {
    if (OnPassword) {
        // Starts as false: a handler that leaves Continue alone ends the retries.
        bool Continue = false;
        OnPassword(*this, Continue);
        return Continue;
    }
    if (SilentMode) return false;
    return CurrentUserInterface().ExecutePasswordDialog("", Password);
}

bool TVDBDatabase::AskRepair() {
    bool DoRepair = false;
    // The handler is asked before Converting is looked at, so it also hears of opens made during a
    // repair.
    if (OnNeedRepair) {
        OnNeedRepair(*this, DoRepair);
        return DoRepair;
    }
    if (Converting) return false;
    return CurrentUserInterface().Confirm(
        "Database file was not correctly closed last time. Do you want to repair it?");
}

bool TVDBDatabase::AskConvert() {
    if (Converting) return false;
    CurrentUserInterface().ShowInformation(
        "Database file you are opening is of old format. It will be converted to the current "
        "database format now. It is recommended to make a backup of the database before "
        "continuing.");
    return true;
}

// --- close

void TVDBDatabase::Close() {
    if (!Handle) return;
    if (Session != nullptr) Session->DatabaseNotify(1, this);
    Closing = true;
    // Runs only when closing a dataset raises: the handle is still freed and the dataset's error
    // goes on to the caller, while a second failure is just logged.
    TScopeExit Free([this] {
        Closing = false;
        LogIfRaises([this] { FreeHandle(); });
        RefCount = 0;
    });
    CloseDatasets();
    // Closed: a failure of the handle's release from here reaches the caller.
    Free.Release();
    Closing = false;
    // Datasets give back their references as they close, so the count is cleared only after they
    // are gone.
    RefCount = 0;
    FreeHandle();
}

void TVDBDatabase::CloseDatasets() {
    // A closing dataset removes itself; one that did not is dropped here so
    // the loop always ends.
    while (!Datasets.empty()) {
        TDataSet* Last = Datasets.back();
        Last->Close();
        if (!Datasets.empty() && Datasets.back() == Last) Datasets.pop_back();
    }
}

void TVDBDatabase::AddDataSet(TDataSet* DataSet) {
    // A dataset is listed at most once, so adding it twice still needs only one removal.
    if (std::find(Datasets.begin(), Datasets.end(), DataSet) == Datasets.end()) {
        Datasets.push_back(DataSet);
    }
}

void TVDBDatabase::RemoveDataSet(TDataSet* DataSet) {
    Datasets.erase(std::remove(Datasets.begin(), Datasets.end(), DataSet), Datasets.end());
}

// --- files and tables

void TVDBDatabase::CreateDatabase() {
    CheckClosedFile();
    TVDBSessionLockScope Lock(*Session);
    CreateHandle();
    // Frees the handle if creation raises. On success it is released first, so that an error from
    // the final FreeHandle is reported instead of logged.
    TScopeExit Free([this] { LogIfRaises([this] { FreeHandle(); }); });
    Handle->CreateDatabase();
    Free.Release();
    FreeHandle();
}

void TVDBDatabase::DeleteDatabase() {
    CheckClosedFile();
    // A file that cannot be removed stays as it was; the caller finds it
    // there.
    RealFileLayer().Remove(DatabaseFileName);
}

void TVDBDatabase::TruncateDatabase() {
    CheckClosedFile();
    Open();
    // Same pattern as in CreateDatabase: a failed truncation still closes the file, and a failure
    // of the regular close reaches the caller.
    TScopeExit Shut([this] { LogIfRaises([this] { Close(); }); });
    Handle->TruncateDatabaseFile();
    Shut.Release();
    Close();
}

void TVDBDatabase::GetTableNames(std::vector<std::string>& List) {
    const bool WasConnected = GetConnected();
    // A file that cannot be opened has no tables to list: the caller gets
    // the names read so far, and the failure goes to the engine's log.
    LogIfRaises([&] {
        if (!WasConnected) SetConnected(true);
        Handle->GetTableNames(List);
    });
    // Restores the closed state even when listing failed halfway.
    if (!WasConnected) LogIfRaises([this] { SetConnected(false); });
}

bool TVDBDatabase::TableExists(const std::string& TableName) {
    if (!GetConnected()) SetConnected(true);
    return Handle && Handle->TableExists(TableName);
}

// --- transactions

void TVDBDatabase::StartTransaction() {
    CheckActive();
    // Transactions do not nest at this level: a second start raises and leaves the running one
    // untouched.
    if (GetInTransaction()) DatabaseError("Database already in transaction");
    Handle->StartTransaction();
}

void TVDBDatabase::Commit(bool Flush) {
    CheckActive();
    Handle->Commit(Flush);
}

void TVDBDatabase::Rollback() {
    CheckActive();
    Handle->Rollback();
}

bool TVDBDatabase::GetInTransaction() const {
    // A closed component answers false instead of raising, unlike the calls that start or end a
    // transaction.
    return Handle && Handle->InTransaction;
}
