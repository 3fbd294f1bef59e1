// TVDBDatabase: the component that stands for one database file.
//
// DatabaseName is the alias under which datasets find it, DatabaseFileName
// the file. Opening creates a local session (the "handle") and connects it;
// a wrong password is asked for again, a file that was not closed correctly
// is repaired on request and a file of the old format converted, both by
// copying every table into DatabaseFileName + ".tmp", which then replaces
// the file. Questions, boxes and the wait window reach the user only through
// user_interface.h.
//
// Components with the same alias and HandleShared set share one handle:
// the first to open lends it, the others borrow it. The handle lives until
// the last of them closes, so the lender's close never pulls it from under
// a borrower.
//
//   TVDBDatabase Db(Form);
//   Db.SetDatabaseName("QLVDB");
//   Db.SetDatabaseFileName("/data/Vostral23.vdb");
//   Db.OnPassword = [](TVDBDatabase& D, bool& Continue) { ... };
//   Db.Open();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/components/database/session_component.h"
#include "db/components/local/local_session.h"
#include "db/components/ui/user_interface.h"
#include "platform/dataset/component.h"
#include "platform/files/file_handle.h"

class TDataSet;

namespace VDBError {
inline constexpr int32_t IncorrectPassword = 30445;
inline constexpr int32_t DatabaseConvertFailed = 20238;
// The copied file could not take the database file's place.
inline constexpr int32_t ReplaceDatabaseFailed = 30621;
// The copy could not be synced before it took the file's place: renamed,
// a power cut could leave it without its pages under the name.
inline constexpr int32_t ReplaceDatabaseNotDurable = 30623;
// The copy took the file's place but its folder could not be synced: a
// power cut may bring the damaged file back.
inline constexpr int32_t ReplaceDatabaseFolderNotSynced = 30624;
}  // namespace VDBError

class TVDBDatabase : public TComponent, public TVDBSessionNamed {
public:
    using TPasswordEvent = std::function<void(TVDBDatabase& Sender, bool& Continue)>;
    using TNeedRepairEvent = std::function<void(TVDBDatabase& Sender, bool& DoRepair)>;
    using TRepairNotifyEvent = std::function<void(TVDBDatabase& Sender)>;
    // Sender is the table being copied, or the database for the final 100.
    using TRepairProgressEvent =
        std::function<void(TComponent& Sender, int PercentDone, bool& Continue)>;

    explicit TVDBDatabase(TComponent* Owner = nullptr);
    ~TVDBDatabase() override;

    void Open();
    void Close();
    bool GetConnected() const { return Handle != nullptr; }
    void SetConnected(bool Value);
    // The engine version: 5.11 with two decimals, then one blank.
    std::string GetCurrentVersion() const;

    const std::string& GetDatabaseName() const { return DatabaseName; }
    void SetDatabaseName(const std::string& Value);
    const std::string& GetDatabaseFileName() const { return DatabaseFileName; }
    void SetDatabaseFileName(const std::string& Value);
    std::string GetSessionName() const override { return SessionName; }
    void SetSessionName(const std::string& Value) override;
    bool GetKeepConnection() const { return KeepConnection; }
    void SetKeepConnection(bool Value);
    bool GetReadOnly() const { return ReadOnly; }
    void SetReadOnly(bool Value) { ReadOnly = Value; }

    // Writes a new database file; the component stays closed.
    void CreateDatabase();
    // Deletes the file; a failure to delete is not reported.
    void DeleteDatabase();
    void TruncateDatabase();
    // Never raises; a closed component stays closed.
    void GetTableNames(std::vector<std::string>& List);
    // A closed component is opened and stays open.
    bool TableExists(const std::string& TableName);

    void StartTransaction();
    void Commit(bool Flush = true);
    void Rollback();
    bool GetInTransaction() const;

    // The datasets using the database add and remove themselves.
    void AddDataSet(TDataSet* DataSet);
    void RemoveDataSet(TDataSet* DataSet);
    int GetDataSetCount() const { return static_cast<int>(Datasets.size()); }
    TDataSet* GetDataSet(int Index) const { return Datasets.at(Index); }

    // Copies every table into DatabaseFileName + ".tmp" and puts the copy in
    // the file's place. False (with Log) when any table could not be copied:
    // the file then stays as it was.
    bool RepairDatabase(std::string& Log);
    bool CopyDatabase(const std::string& TargetFileName, std::string& Log);
    bool CopyDatabaseTables(const std::string& TargetFileName, std::string& Log, bool Repair,
                            const std::string& TargetPassword, uint8_t TargetCipherSelector,
                            int32_t TargetPageSize, int32_t TargetPagesPerExtent,
                            int32_t TargetMaxConnections);

    void CheckDatabaseName();
    void CheckActive();
    void CheckInactive();
    void ValidateSession(bool Activate);

    TVDBLocalSession* GetHandle() const { return Handle.get(); }
    const std::shared_ptr<TVDBLocalSession>& GetSharedHandle() const { return Handle; }
    bool GetHandleBorrowed() const { return HandleBorrowed; }
    TVDBSession* GetSession() const { return Session; }
    bool GetSessionCreated() const { return SessionCreated; }
    bool GetConverting() const { return Converting; }

    // Plain settings, read when the component opens or creates a file.
    std::string Password;
    bool HandleShared = false;
    bool Exclusive = false;
    bool MultiUser = false;
    bool SilentMode = false;
    bool DisableTempFiles = false;
    int32_t MaxConnections = 500;
    // Handed to a database this component creates or copies into; read
    // back from the file after every open.
    uint8_t CipherSelector = 0;
    int32_t PageSize = 4096;
    int32_t PagesPerExtent = 8;
    // References taken through TVDBSession::OpenDatabase.
    int32_t RefCount = 0;
    // The file layer the repair's copy takes the file's place through
    // (synced, renamed, its folder synced); empty: the real one. Tests put
    // one there that models a power cut.
    TFileHandleFactory RepairFileLayer;

    TPasswordEvent OnPassword;
    TNeedRepairEvent OnNeedRepair;
    TRepairNotifyEvent BeforeRepair;
    TRepairNotifyEvent AfterRepair;
    TRepairProgressEvent OnRepairProgress;

protected:
    void Notification(TComponent* Component, TOperation Operation) override;

private:
    friend class TVDBSession;

    void OpenUnderLock();
    void ConnectNewHandle();
    void RepairOnOpen(bool Convert);
    void CreateHandle();
    void FreeHandle();
    void CloseDatasets();
    // The checks before the file is created, deleted or copied: a name,
    // a valid session, closed.
    void CheckClosedFile();
    void CheckInactiveOrClose();
    void ValidateName(const std::string& Name);
    bool AskPassword();
    bool AskRepair();
    bool AskConvert();
    void DoBeforeRepair();
    void DoRepairProgress(TComponent& Sender, int PercentDone, bool& Continue);
    void DoAfterRepair();

    std::vector<TDataSet*> Datasets;
    bool KeepConnection = true;
    bool SessionCreated = false;
    bool HandleBorrowed = false;
    bool ReadOnly = false;
    std::shared_ptr<TVDBLocalSession> Handle;
    TVDBSession* Session = nullptr;
    std::string SessionName;
    std::string DatabaseName;
    std::string DatabaseFileName;
    bool Converting = false;
    // Set while Close lets the datasets go: their references come back
    // then, and the session must not close or free the database again.
    bool Closing = false;
    std::unique_ptr<TVDBWaitWindow> WaitForm;
};

// One table to copy into another database file (a repair or a copy).
struct TVDBTableCopy {
    TVDBDatabase* Source = nullptr;
    std::string TableName;
    std::string DestinationFileName;
    std::string DestinationPassword;
    // A repair: repair the table first and copy past damaged records.
    bool Repair = false;
    int FromPercent = 0;
    int ToPercent = 100;
    TVDBDatabase::TRepairProgressEvent OnProgress;
};

// Copies one table; appends record-level problems to Log and clears
// Continue when the user cancels. Raises when the table cannot be copied.
using TVDBTableCopier =
    std::function<void(const TVDBTableCopy& Copy, std::string& Log, bool& Continue)>;

// Replaces the table copy (tests inject faults through it); an empty
// function puts back the default, the table component's own copy
// (table_copier.h). Returns the one installed before.
TVDBTableCopier InstallTableCopier(TVDBTableCopier Copier);

// Holds a session's LockSession for a scope.
class TVDBSessionLockScope {
public:
    explicit TVDBSessionLockScope(TVDBSession& Session) : Session(Session) {
        Session.LockSession();
    }
    ~TVDBSessionLockScope() { Session.UnlockSession(); }
    TVDBSessionLockScope(const TVDBSessionLockScope&) = delete;
    TVDBSessionLockScope& operator=(const TVDBSessionLockScope&) = delete;

private:
    TVDBSession& Session;
};
