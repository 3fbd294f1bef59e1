// Repair and copy of a database file: every table is copied into a fresh
// file, which then takes the damaged file's place by a rename. The damaged
// file is replaced only by a complete copy.
#include <random>

#include "db/components/database/database_component.h"
#include "db/components/database/table_copier.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "platform/dataset/database_error.h"
#include "platform/files/file_handle.h"
#include "platform/scope/scope_exit.h"

namespace {

TVDBTableCopier& InstalledCopier() {
    static TVDBTableCopier Copier;
    return Copier;
}

std::string RandomDatabaseName() {
    static std::mt19937 Random{std::random_device{}()};
    return "TempDatabase" + std::to_string(Random() % 1000000);
}

// A copy that cannot be removed is only a file left beside the database:
// the next repair drops it before it copies.
void RemoveFile(const std::string& FileName) {
    RealFileLayer().Remove(FileName);
}

// The file's data on the disk (fdatasync through a handle of its own).
int SyncFile(TFileLayer& Files, const std::string& FileName) {
    std::unique_ptr<TFileHandle> Handle = Files.NewHandle();
    if (const int Error = Handle->Open(FileName, TFileAccess::ReadWrite, TFileShare::Exclusive)) {
        return Error;
    }
    const int Error = Handle->Sync();
    Handle->Close();
    return Error;
}

// Whether some session of the process still has the file open; the file
// must not be replaced under it.
bool FileOpenInProcess(const std::string& FileName) {
    TVDBLocalSession Probe;
    Probe.DatabaseFileName = FileName;
    return Probe.FindDatabaseData() != nullptr;
}

}  // namespace

TVDBTableCopier InstallTableCopier(TVDBTableCopier Copier) {
    TVDBTableCopier Previous = std::move(InstalledCopier());
    InstalledCopier() = std::move(Copier);
    return Previous;
}

bool TVDBDatabase::RepairDatabase(std::string& Log) {
    Log.clear();
    const std::string TempFileName = DatabaseFileName + ".tmp";
    // A copy left by a repair that was cut off is ours to drop.
    RemoveFile(TempFileName);
    bool Copied = false;
    {
        TScopeFail Drop([&TempFileName] { RemoveFile(TempFileName); });
        Copied = CopyDatabase(TempFileName, Log);
    }
    if (Copied && FileOpenInProcess(DatabaseFileName)) {
        Log += "Database file is still open and cannot be replaced";
        Copied = false;
    }
    if (!Copied) {
        if (Log.empty()) Log = "Unknown error";
        RemoveFile(TempFileName);
        return false;
    }
    TFileLayer& Files = FileLayerOf(RepairFileLayer);
    // The copy's pages reach the disk before it takes the file's place: a
    // power cut after the rename would otherwise leave a copy without them
    // under the database's name, and the damaged file gone.
    if (const int Error = SyncFile(Files, TempFileName)) {
        RemoveFile(TempFileName);
        throw EVDBException::CreateFmt(VDBError::ReplaceDatabaseNotDurable,
                                       "Cannot replace database file '%s': the copy could not be "
                                       "synced. Error code: %d. ErrorMessage: %s",
                                       DatabaseFileName, Error, SystemErrorMessage(Error));
    }
    // rename replaces the file in one step: at every moment either the old
    // or the new file stands under the database's name.
    if (Files.Rename(TempFileName, DatabaseFileName) != 0) {
        RemoveFile(TempFileName);
        throw EVDBException::CreateFmt(VDBError::ReplaceDatabaseFailed,
                                       "Cannot replace database file '%s'", DatabaseFileName);
    }
    // Until the folder is on the disk a power cut brings the damaged file
    // back under the name. A failed folder sync is reported, never retried.
    if (const int Error = Files.SyncFolderOf(DatabaseFileName)) {
        throw EVDBException::CreateFmt(
            VDBError::ReplaceDatabaseFolderNotSynced,
            "The repaired copy took the place of database file '%s', but its folder could not be "
            "synced: a power cut may bring the damaged file back. Error code: %d. ErrorMessage: %s",
            DatabaseFileName, Error, SystemErrorMessage(Error));
    }
    return true;
}

bool TVDBDatabase::CopyDatabase(const std::string& TargetFileName, std::string& Log) {
    CheckClosedFile();
    return CopyDatabaseTables(TargetFileName, Log, true, Password, CipherSelector, PageSize,
                              PagesPerExtent, MaxConnections);
}

bool TVDBDatabase::CopyDatabaseTables(const std::string& TargetFileName, std::string& Log,
                                      bool Repair, const std::string& TargetPassword,
                                      uint8_t TargetCipherSelector, int32_t TargetPageSize,
                                      int32_t TargetPagesPerExtent, int32_t TargetMaxConnections) {
    CheckClosedFile();
    DoBeforeRepair();
    Log.clear();
    const bool WasExclusive = Exclusive;
    const bool WasSilent = SilentMode;
    auto Target = std::make_unique<TVDBDatabase>();
    bool Continue = true;
    bool TableFailed = false;
    try {
        Target->SetDatabaseFileName(TargetFileName);
        Target->SetDatabaseName(RandomDatabaseName());
        Target->SetSessionName(SessionName);
        Target->Password = TargetPassword;
        Target->CipherSelector = TargetCipherSelector;
        Target->PageSize = TargetPageSize;
        Target->PagesPerExtent = TargetPagesPerExtent;
        Target->MaxConnections = TargetMaxConnections;
        try {
            Target->CreateDatabase();
            Target->Open();
        } catch (const std::exception& Error) {
            Log += "Create database error: '" + std::string(Error.what()) + "'";
            Target.reset();
            DoAfterRepair();
            return false;
        }

        std::vector<std::string> Names;
        TScopeExit Leave([this] {
            if (Handle) LogIfRaises([this] { Handle->SetRepairMode(false); });
            LogIfRaises([this] { Close(); });
        });
        Exclusive = true;
        SilentMode = true;
        Open();
        SilentMode = WasSilent;
        Handle->SetRepairMode(true);
        GetTableNames(Names);
        const TVDBTableCopier& Copier = InstalledCopier();
        const int Count = static_cast<int>(Names.size());
        for (int I = 0; I < Count && Continue; ++I) {
            TVDBTableCopy Copy;
            Copy.Source = this;
            Copy.TableName = Names[I];
            Copy.DestinationFileName = TargetFileName;
            Copy.DestinationPassword = Target->Password;
            Copy.Repair = Repair;
            Copy.FromPercent = I * 100 / Count;
            Copy.ToPercent = (I + 1) * 100 / Count;
            Copy.OnProgress = [this](TComponent& Sender, int Percent, bool& Go) {
                DoRepairProgress(Sender, Percent, Go);
            };
            try {
                if (Copier) {
                    Copier(Copy, Log, Continue);
                } else {
                    CopyTableWithComponent(Copy, Log, Continue);
                }
            } catch (const std::exception& Error) {
                TableFailed = true;
                Log += "Problem occured while copying table '" + Names[I] + "': '" + Error.what() +
                       "'\n";
            }
        }
        Leave.Release();
        if (Handle) Handle->SetRepairMode(false);
        Close();
        if (Continue) DoRepairProgress(*this, 100, Continue);
        Target->Close();
        Target->TruncateDatabase();
    } catch (...) {
        Exclusive = WasExclusive;
        SilentMode = WasSilent;
        Target.reset();
        DoAfterRepair();
        throw;
    }
    Exclusive = WasExclusive;
    SilentMode = WasSilent;
    Target.reset();
    DoAfterRepair();
    // A copy that misses a table, or that the user cancelled, never
    // counts as a repair: the caller keeps the file it had.
    if (!Continue || TableFailed) return false;
    return Repair || Log.empty();
}

void TVDBDatabase::DoBeforeRepair() {
    if (BeforeRepair) {
        BeforeRepair(*this);
        return;
    }
    if (SilentMode) return;
    WaitForm = CurrentUserInterface().CreateWaitWindow();
    if (!WaitForm) return;
    WaitForm->SetPosition(0);
    WaitForm->BeginWait("Repairing Database...");
}

void TVDBDatabase::DoRepairProgress(TComponent& Sender, int PercentDone, bool& Continue) {
    if (OnRepairProgress) {
        OnRepairProgress(Sender, PercentDone, Continue);
        return;
    }
    if (SilentMode || !WaitForm) return;
    WaitForm->SetPosition(PercentDone);
    WaitForm->ProcessMessages();
    Continue = !WaitForm->Cancelled();
}

void TVDBDatabase::DoAfterRepair() {
    if (AfterRepair) {
        AfterRepair(*this);
        return;
    }
    if (SilentMode || !WaitForm) return;
    WaitForm->EndWait();
    WaitForm.reset();
}
