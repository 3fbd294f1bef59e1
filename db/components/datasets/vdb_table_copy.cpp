// The table component's record copies: import from any dataset, copy into
// another table or database, the shared record copy, and the wait window
// that shows their progress when no events are assigned.
#include <exception>
#include <memory>

#include "db/components/database/database_component.h"
#include "db/components/database/table_copier.h"
#include "db/components/datasets/copy_dataset_records.h"
#include "db/components/datasets/table_maintenance_errors.h"
#include "db/components/datasets/use_flag_scope.h"
#include "db/components/datasets/vdb_table.h"
#include "db/components/local/local_session.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/protection/random_name.h"
#include "db/storage/table/cursor.h"
#include "platform/dataset/field.h"
#include "platform/scope/scope_exit.h"

namespace {

// The wait window is for the user's own tables: a silent database or a
// table of intermediate results shows none.
bool ShowsWaitWindow(TVDBTable& Table) {
    TVDBDatabase* Db = Table.GetDatabase();
    return !(Db != nullptr && Db->SilentMode) && !Table.GetTemporary();
}

// WaitForm stays null when no window is wanted or the interface creates none. StepWaitWindow and
// EndWaitWindow take null as nothing to do, so callers need not remember whether a window was
// shown.
void BeginWaitWindow(TVDBTable& Table, std::unique_ptr<TVDBWaitWindow>& WaitForm,
                     const char* Message) {
    if (!ShowsWaitWindow(Table)) return;
    WaitForm = CurrentUserInterface().CreateWaitWindow();
    if (!WaitForm) return;
    WaitForm->SetPosition(0);
    WaitForm->BeginWait(Message);
}

void StepWaitWindow(TVDBTable& Table, TVDBWaitWindow* WaitForm, int Percent, bool& Continue) {
    // Without a window Continue is left as the caller set it, so a copy nobody watches is not
    // stopped from here.
    if (WaitForm == nullptr || !ShowsWaitWindow(Table)) return;
    WaitForm->SetPosition(Percent);
    // Pending input is handled before Cancelled is read, so a click on the cancel button counts in
    // this step and not one step later.
    WaitForm->ProcessMessages();
    Continue = !WaitForm->Cancelled();
}

// The reset makes a second call harmless and leaves WaitForm ready for the next operation.
void EndWaitWindow(std::unique_ptr<TVDBWaitWindow>& WaitForm) {
    if (!WaitForm) return;
    WaitForm->EndWait();
    WaitForm.reset();
}

// Whether two database components work on one database: sessions of the
// process share the database object of a file.
bool SameDatabase(TVDBDatabase& A, TVDBDatabase* B) {
    // A component without a handle has no DatabaseData to compare, so the answer is no rather than
    // a null access.
    if (B == nullptr || A.GetHandle() == nullptr || B->GetHandle() == nullptr) return false;
    return A.GetHandle()->DatabaseData == B->GetHandle()->DatabaseData;
}

bool IsSameStoredTable(TVDBTable& Table, TVDBTable& Other) {
    // The cheap tests come first: names compared without regard to case, then the kind of table.
    // An in-memory table and a disk table of one name are different tables, and so are a temporary
    // and a permanent one.
    if (!SameText(Table.GetTableName(), Other.GetTableName()) ||
        Table.GetInMemory() != Other.GetInMemory() ||
        Table.GetTemporary() != Other.GetTemporary() || Table.GetDatabase() == nullptr) {
        return false;
    }
    // The caller passes a destination it has not opened yet, so its database is asked for while
    // the scope holds the TableOperation flag on it. The null check covers a lookup that finds
    // none.
    TVDBUseFlagScope Flag(Other, VDBUseFlag::TableOperation);
    return Other.GetDatabase() != nullptr &&
           SameDatabase(*Other.GetDatabase(), Table.GetDatabase());
}

}  // namespace

bool TVDBTable::CopyDataSetRecords(TComponent* Sender, TDataSet& Source, TDataSet& Destination,
                                   std::string& Log, bool& Continue, bool IgnoreErrors,
                                   bool MatchByFieldID, const TVDBProgressEvent& OnProgress,
                                   int MinPercent, int MaxPercent) {
    TVDBCopyRecordsOptions Options;
    // Sender only supplies the table name here; a sender that is no table leaves the option at its
    // default.
    if (auto* Table = dynamic_cast<TVDBTable*>(Sender)) Options.TableName = Table->GetTableName();
    Options.IgnoreErrors = IgnoreErrors;
    auto* SourceTable = dynamic_cast<TVDBTable*>(&Source);
    // The ID lists are filled only when both sides are tables; otherwise they stay empty even if
    // MatchByFieldID is set. Position in a list is the field's position in its dataset: source IDs
    // 1, 2, 3 and target IDs 3, 1 mean that destination field 0 corresponds to source field 2.
    if (MatchByFieldID && SourceTable != nullptr &&
        dynamic_cast<TVDBTable*>(&Destination) != nullptr) {
        // The destination was made from the source's target structure, so
        // its fields stand at the positions of RestructureFieldDefs.
        for (int32_t I = 0; I < SourceTable->AdvFieldDefs.GetCount(); ++I)
            Options.SourceFieldIDs.push_back(SourceTable->AdvFieldDefs.GetItem(I).FieldID);
        for (int32_t J = 0; J < SourceTable->RestructureFieldDefs.GetCount(); ++J)
            Options.DestinationFieldIDs.push_back(
                SourceTable->RestructureFieldDefs.GetItem(J).FieldID);
    }
    Options.OnProgress = OnProgress;
    Options.MinPercent = MinPercent;
    Options.MaxPercent = MaxPercent;
    // The leading :: is needed: inside the class the member of the same name hides the free
    // function.
    return ::CopyDataSetRecords(Source, Destination, Log, Continue, Options);
}

// Replaces this table's definitions with those of Source, creates the table, fills it and leaves
// it closed. The result is true only if nothing was added to Log. A failed creation is logged and
// gives false, while errors in opening or in the events are raised.
bool TVDBTable::ImportTable(TDataSet& Source, std::string& Log, const TIndexDefs* SourceIndexDefs) {
    SetFiltered(false);
    // Log may arrive with text from earlier work. Comparing with this copy at the end counts only
    // what this import added.
    const std::string LogBefore = Log;
    // Raises on an open table, before any of its definitions are cleared.
    CheckInactive();
    IndexDefs().Clear();
    AdvIndexDefs.Clear();
    FieldDefs().Clear();
    AdvFieldDefs.Clear();
    // An engine dataset brings its own field and index definitions, and SourceIndexDefs is then
    // ignored. Any other dataset offers only the general field definitions, so its indexes have to
    // come from the caller.
    if (auto* Engine = dynamic_cast<TVDBDataSet*>(&Source)) {
        AdvFieldDefs.Assign(Engine->AdvFieldDefs);
        AdvIndexDefs.Assign(Engine->AdvIndexDefs, true);
    } else {
        const TFieldDefs& Defs = Source.FieldDefs();
        for (int I = 0; I < Defs.Count(); ++I)
            FieldDefs().Add(Defs[I].Name, Defs[I].DataType, Defs[I].Size, Defs[I].Required);
        for (int I = 0; SourceIndexDefs != nullptr && I < SourceIndexDefs->Count(); ++I) {
            const TIndexDef& Index = (*SourceIndexDefs)[I];
            // An index without a field list cannot be rebuilt from these definitions. The import
            // goes on without it, but the logged line makes the final result false even if every
            // record is copied.
            if (Index.Fields.empty()) {
                Log += "Cannot import index '" + Index.Name +
                       "'. Index type is not supported, index skipped";
                continue;
            }
            TIndexDef& Copy = IndexDefs().Add(Index.Name, Index.Fields, Index.Options);
            Copy.DescFields = Index.DescFields;
            Copy.CaseInsFields = Index.CaseInsFields;
        }
        // Only the first unnamed index gets the name, so it is not handed out twice: the names "",
        // "A", "" become "idxPrimaryKey", "A", "".
        for (int I = 0; I < IndexDefs().Count(); ++I) {
            if (!IndexDefs()[I].Name.empty()) continue;
            IndexDefs()[I].Name = "idxPrimaryKey";
            break;
        }
    }
    try {
        CreateTable();
    } catch (...) {
        Log += "Error importing table. Cannot create table due to error: " +
               ExceptionText(std::current_exception()) + "\r\n";
        return false;
    }
    Open();
    // This has to be settled before Undo is set up, because both the lock and Undo's unlock go
    // through the cursor.
    if (GetCursor() == nullptr) {
        LogIfRaises([this] { Close(); });
        throw EVDBException(VDBError::ImportNoCursor, "Nil pointer occured");
    }
    GetCursor()->Lock();
    bool Result = false;
    // Covers exceptions between the lock and the Release below. Each step is wrapped on its own,
    // so a failing AfterImport handler cannot keep the cursor locked or the table open, and the
    // original exception goes on to the caller.
    TScopeExit Undo([this] {
        LogIfRaises([this] { DoAfterImport(); });
        LogIfRaises([this] { GetCursor()->Unlock(); });
        LogIfRaises([this] { Close(); });
    });
    // Runs with Undo already in place, so a BeforeImport handler that raises still gets the table
    // unlocked and closed.
    DoBeforeImport();
    bool Continue = true;
    std::string CopyLog;
    // Errors are ignored here, and the copier's text goes to a log of its own so that the import's
    // prefix can be put before it.
    CopyDataSetRecords(
        this, Source, *this, CopyLog, Continue, true, false,
        [this](TComponent& Sender, int Percent, bool& Go) {
            DoImportProgress(Sender, Percent, Go);
        },
        0, 100);
    if (!CopyLog.empty())
        Log += "Error importing table. Cannot copy data due to error: " + CopyLog + "\r\n";
    Result = Log == LogBefore;
    // From here the same three steps run unwrapped, so their errors reach the caller; without the
    // release they would run twice.
    Undo.Release();
    DoAfterImport();
    GetCursor()->Unlock();
    Close();
    return Result;
}

// Copies this table under NewTableName. An empty DestinationFileName means the table's own
// database, "MEMORY" is used as a database name, and anything else is a file opened through a
// component of its own. IgnoreErrors turns several refusals into a log entry and a false result,
// but not all: a missing field object is always raised.
bool TVDBTable::CopyTable(const std::string& NewTableName, std::string& Log, bool& Continue,
                          const std::string& DestinationFileName,
                          const std::string& DestinationPassword, bool IgnoreErrors, bool Overwrite,
                          bool CopyIndexes, int MinPercent, int MaxPercent) {
    const bool WasActive = Active();
    TBookmark Mark;
    if (WasActive) {
        // The bookmark needs the open cursor, so it is taken before the close; Finish goes back to
        // it.
        Mark = GetBookmark();
        Close();
    }
    // Declared before Finish and Destination on purpose. Locals are destroyed in reverse order, so
    // Destination is closed and gone before Finish frees the database component it works on.
    std::unique_ptr<TVDBDatabase> DestinationDb;
    // Every way out: the events end, the table is as it was, and the
    // destination database component goes.
    TScopeExit Finish([&] {
        // Finish is armed before the checks below, so DoAfterCopy also runs when the copy is
        // refused before DoBeforeCopy was reached.
        LogIfRaises([this] { DoAfterCopy(); });
        if (WasActive) {
            LogIfRaises([&] {
                if (!Active()) Open();
                // The bookmark is tested first, as its record may no longer be found after the
                // reopening.
                if (!Mark.empty() && BookmarkValid(Mark)) GotoBookmark(Mark);
            });
        } else {
            LogIfRaises([this] { Close(); });
        }
        DestinationDb.reset();
    });
    // Logged under IgnoreErrors, else raised.
    const auto RefuseIntoItself = [&](const std::string& Where) {
        const EVDBException Error =
            EVDBException::CreateFmt(VDBError::CopyTableIntoItself,
                                     "Cannot copy table '%s.%s' into it self", Where, TableName);
        if (!IgnoreErrors) throw Error;
        Log += Error.what();
    };
    Open();
    const bool MemoryDestination = DestinationFileName == "MEMORY";
    if (!DestinationFileName.empty() && !MemoryDestination) {
        DestinationDb = std::make_unique<TVDBDatabase>();
        DestinationDb->SetSessionName(GetDatabase()->GetSessionName());
        // A random name keeps this short-lived component apart from the database names already in
        // use in the session.
        DestinationDb->SetDatabaseName(MakeRandomName("TempDb"));
        DestinationDb->SetDatabaseFileName(DestinationFileName);
        DestinationDb->Password = DestinationPassword;
        try {
            DestinationDb->Open();
        } catch (...) {
            DestinationDb.reset();
            if (!IgnoreErrors) throw;
            // Without its own database the copy could only land in a
            // database that happens to carry the file's name.
            Log += "Cannot open database '" + DestinationFileName +
                   "': " + ExceptionText(std::current_exception()) + "\r\n";
            return false;
        }
        // Copying within one file is allowed under another table name. This test compares the
        // opened databases, so it comes after the open and before anything is created or deleted.
        if (SameDatabase(*DestinationDb, GetDatabase()) && SameText(NewTableName, TableName)) {
            RefuseIntoItself(DestinationFileName);
            return false;
        }
    }
    // The records are copied through field objects, so a defined field without one would be
    // missing from the copy. Stopping here leaves the destination untouched.
    for (int I = 0; I < FieldDefs().Count(); ++I) {
        if (FindField(FieldDefs()[I].Name) != nullptr) continue;
        throw EVDBException::CreateFmt(
            VDBError::CopyTableNoFieldObject,
            "Cannot copy table \"%s\". Field object for field \"%s\" is not created.", TableName,
            FieldDefs()[I].Name);
    }
    DoBeforeCopy();

    TVDBTable Destination;
    Destination.SetTableName(NewTableName);
    if (DestinationFileName.empty()) {
        Destination.SetInMemory(GetInMemory());
        Destination.SetTemporary(Temporary);
        Destination.SetSessionName(GetSessionName());
        Destination.SetDatabaseName(GetDatabaseName());
    } else if (DestinationDb) {
        Destination.SetSessionName(DestinationDb->GetSessionName());
        Destination.SetDatabaseName(DestinationDb->GetDatabaseName());
    } else {
        Destination.SetDatabaseName(DestinationFileName);
    }
    // The copy is built from the target definitions, the Restructure lists, and not from
    // AdvFieldDefs.
    Destination.AdvFieldDefs.Assign(RestructureFieldDefs);
    if (CopyIndexes) Destination.AdvIndexDefs.Assign(RestructureIndexDefs, true);
    // The file part of the messages: the file, or the database the
    // table lives in when there is no file of its own.
    const std::string Where = DestinationDb ? DestinationFileName : Destination.GetDatabaseName();
    // The table's own database (by name or as "MEMORY"): overwriting
    // the destination would delete the very records to be copied.
    if (!DestinationDb && IsSameStoredTable(*this, Destination)) {
        RefuseIntoItself(Where);
        return false;
    }

    // Must stay after the test for the same table: with Overwrite the delete happens at once, and
    // nothing brings the old table back if the creation then fails.
    if (Destination.GetExists()) {
        if (Overwrite) {
            Destination.DeleteTable();
        } else {
            const EVDBException Error = EVDBException::CreateFmt(
                DestinationDb ? VDBError::CopyTableExists : VDBError::CopyTableExistsNoDatabase,
                "Table '%s.%s' already exists", Where, NewTableName);
            if (!IgnoreErrors) throw Error;
            Log += Error.what();
            return false;
        }
    }
    try {
        Destination.CreateTable();
    } catch (...) {
        const std::string Text = "Create table '" + Where + "." + NewTableName + "' error: '" +
                                 ExceptionText(std::current_exception()) + "'";
        if (!IgnoreErrors) throw EVDBException(VDBError::CopyTableCreateFailed, Text);
        Log += Text;
        return false;
    }
    Destination.Open();
    // If copying raises, a further error from this close is only logged and does not replace the
    // first. After a full copy the guard is released and the plain Close reports its errors.
    TScopeExit CloseDestination(
        [&Destination] { LogIfRaises([&Destination] { Destination.Close(); }); });
    CopyDataSetRecords(
        this, *this, Destination, Log, Continue, IgnoreErrors, false,
        [this](TComponent& Sender, int Percent, bool& Go) { DoCopyProgress(Sender, Percent, Go); },
        MinPercent, MaxPercent);
    CloseDestination.Release();
    Destination.Close();
    return true;
}

// --- events and the wait window

void TVDBTable::DoBeforeCopy() {
    // A handler replaces the window altogether: WaitForm stays null, and progress steps without a
    // handler of their own then do nothing.
    if (BeforeCopy) {
        BeforeCopy(*this);
        return;
    }
    BeginWaitWindow(*this, WaitForm, "Copy Table...");
}

// Continue is passed by reference, so either the handler or the window's cancel button can ask for
// the copy to stop.
void TVDBTable::DoCopyProgress(TComponent& Sender, int Percent, bool& Continue) {
    if (OnCopyProgress) {
        OnCopyProgress(Sender, Percent, Continue);
        return;
    }
    StepWaitWindow(*this, WaitForm.get(), Percent, Continue);
}

void TVDBTable::DoAfterCopy() {
    if (AfterCopy) {
        AfterCopy(*this);
        return;
    }
    EndWaitWindow(WaitForm);
}

void TVDBTable::DoBeforeImport() {
    if (BeforeImport) {
        BeforeImport(*this);
        return;
    }
    // Import, copy and restructure share the one WaitForm member and differ only in the message.
    BeginWaitWindow(*this, WaitForm, "Import Table...");
}

void TVDBTable::DoImportProgress(TComponent& Sender, int Percent, bool& Continue) {
    if (OnImportProgress) {
        OnImportProgress(Sender, Percent, Continue);
        return;
    }
    StepWaitWindow(*this, WaitForm.get(), Percent, Continue);
}

// Called once per import that got past the lock: by Undo after an exception, otherwise directly.
void TVDBTable::DoAfterImport() {
    if (AfterImport) {
        AfterImport(*this);
        return;
    }
    EndWaitWindow(WaitForm);
}

void TVDBTable::DoBeforeRestructure() {
    if (BeforeRestructure) {
        BeforeRestructure(*this);
        return;
    }
    BeginWaitWindow(*this, WaitForm, "Restructure Table...");
}

void TVDBTable::DoRestructureProgress(TComponent& Sender, int Percent, bool& Continue) {
    if (OnRestructureProgress) {
        OnRestructureProgress(Sender, Percent, Continue);
        return;
    }
    StepWaitWindow(*this, WaitForm.get(), Percent, Continue);
}

void TVDBTable::DoAfterRestructure() {
    if (AfterRestructure) {
        AfterRestructure(*this);
        return;
    }
    EndWaitWindow(WaitForm);
}

// --- the database's table copy

void CopyTableWithComponent(const TVDBTableCopy& Copy, std::string& Log, bool& Continue) {
    TVDBTable Table;
    Table.SetTableName(Copy.TableName);
    Table.SetSessionName(Copy.Source->GetSessionName());
    Table.SetDatabaseName(Copy.Source->GetDatabaseName());
    // The repair comes before the first open. The same flag is passed below as IgnoreErrors, so a
    // repairing copy logs what a plain one raises.
    if (Copy.Repair) Table.RepairTable();
    // A table that cannot be opened raises here, before the copy starts. It is closed again so
    // that CopyTable finds it inactive, takes no bookmark and leaves it closed.
    Table.Open();
    Table.Close();
    // If no progress handler is given, DoCopyProgress falls back to the window, which the empty
    // BeforeCopy below keeps from being created.
    Table.OnCopyProgress = Copy.OnProgress;
    // The database shows one wait window for all its tables.
    Table.BeforeCopy = [](TDataSet&) {};
    Table.AfterCopy = [](TDataSet&) {};
    // The table keeps its name, its indexes are copied and Overwrite is false, so a table of that
    // name in the destination is an error and is not replaced. FromPercent and ToPercent give this
    // table its share of the whole progress, for instance 25 to 50.
    Table.CopyTable(Copy.TableName, Log, Continue, Copy.DestinationFileName,
                    Copy.DestinationPassword, Copy.Repair, false, true, Copy.FromPercent,
                    Copy.ToPercent);
}
