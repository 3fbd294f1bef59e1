// The takeover of a previous version's data: the search, the copy in one
// transaction, the rename, and the program's windows around it.
#include "app/shell/takeover/data_takeover.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/base/dialogs/message_dialogs.h"
#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"
#include "app/lang/lang_texts.h"
#include "app/shell/dialogs/message_log.h"
#include "app/shell/dialogs/progress_window.h"
#include "app/shell/global/glb.h"
#include "app/shell/lang/shell_messages.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/copy_dataset_records.h"
#include "db/components/datasets/vdb_table.h"
#include "db/foundation/errors/engine_log.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"

namespace {

// The texts are CP1252.
constexpr const char* kQuestion =
    "Messdaten aus Vorg\xE4ngerversion \xFC"
    "bernehmen ?";
// The literal is split after \xFC because a hex escape takes in every hex digit that follows; the
// "be" of the next word would otherwise become part of the character code.
constexpr const char* kTitle =
    "Daten\xFC"
    "bernahme";

// Raised inside the copy when the user asked to stop.
struct TTakeoverCancelled {};

// The error_code overload reports trouble by value, so a missing path or one that cannot be
// examined is simply false. A folder of that name is false as well.
bool FileExists(const std::string& Path) {
    std::error_code Error;
    return std::filesystem::is_regular_file(Path, Error);
}

// Copies the old table's rows into the emptied current one, field by field by
// name as text; returns the number of rows copied.
int CopyRows(TVDBTable& Table, TVDBTable& TableAlt, TTakeoverView& View) {
    // The caller has already started the transaction, so a rollback also brings back the rows
    // removed here.
    Table.EmptyTable();
    Table.Open();
    TableAlt.Open();
    TableAlt.First();
    View.ProgressInfo("Tabelle " + Table.GetTableName());
    View.ProgressMax(TableAlt.RecordCount());
    // Pairs of (current field, old field), fixed for the whole table.
    std::vector<std::pair<TField*, TField*>> Pairs;
    // Walks the current table's fields, so a field known only to the old table is never looked at,
    // and one the old table lacks gets no pair and is not set in the new rows.
    for (int I = 0; I < Table.FieldCount(); ++I) {
        TField* Field = Table.Fields()[I];
        if (TField* Old = TableAlt.FindField(Field->FieldName())) Pairs.emplace_back(Field, Old);
    }
    int Count = 0;
    while (!TableAlt.Eof()) {
        ++Count;
        View.ProgressPosition(Count);
        // Asked before Append, so a stop never leaves a half-filled row behind. The exception
        // leaves both tables open; the caller closes them before it rolls back.
        if (View.ProgressCancelled()) throw TTakeoverCancelled{};
        Table.Append();
        // Going through text lets the two fields differ in type. A text the current field cannot
        // take raises here and ends the whole takeover.
        for (auto& [Field, Old] : Pairs) Field->SetAsString(Old->AsString());
        Table.Post();
        TableAlt.Next();
    }
    return Count;
}

// Closes what the copy may have left open; never raises.
void CloseQuietly(TVDBTable& Table) {
    LogIfRaises([&Table] {
        if (Table.Active()) {
            // A copy that broke between Append and Post leaves an unfinished row; it is dropped
            // first so that closing does not have to deal with it.
            if (Table.State() == dsInsert || Table.State() == dsEdit) Table.Cancel();
            Table.Close();
        }
    });
}

void CloseQuietly(TVDBDatabase& Database) {
    LogIfRaises([&Database] { Database.Close(); });
}

// Replaces an existing ".bak" of the same base name (in any spelling) with the
// old file; the error text, empty on success.
std::string RenameToBak(const std::string& OldFile, const std::string& BakFile) {
    std::error_code Error;
    const std::string ExistingBak = ResolvePath(BakFile);
    if (std::filesystem::exists(ExistingBak, Error)) {
        // Removes a file or an empty folder only. A folder with content gives an error, and the
        // function returns before the old file is touched.
        std::filesystem::remove(ExistingBak, Error);
        if (Error) return Error.message();
    }
    // The target is the spelling passed in, not the one found on disk, so the new file carries the
    // expected name.
    std::filesystem::rename(OldFile, BakFile, Error);
    return Error ? Error.message() : std::string();
}

}  // namespace

std::string TakeoverTableLine(const std::string& TableName, int Records) {
    // For "Id" with 0 records the name is followed by 38 blanks to fill 40 columns, then two
    // blanks, then the 0 right-aligned in six columns.
    return "Tabelle " + PadToLength(TableName, 40) + "  " + IntToStrWidth(Records, 6) +
           " Datens\xE4tze";
}

std::string FindPreviousDatabase(const std::string& DataDir, std::string& BaseName) {
    // The order of the list decides when several old files exist; the others stay for later
    // starts.
    for (const char* Name : PreviousDbNames) {
        const std::string Path = ResolvePath(JoinPath(DataDir, std::string(Name) + ".vdb"));
        if (FileExists(Path)) {
            // Takes the name from the list, not from the path found, so the log and the .bak name
            // use the list's spelling.
            BaseName = Name;
            return Path;
        }
    }
    BaseName.clear();
    return {};
}

TTakeoverResult TakeOverPreviousData(const TTakeoverDatabases& Databases, TTakeoverView& View) {
    std::string BaseName;
    const std::string OldFile = FindPreviousDatabase(Databases.DataDir, BaseName);
    if (OldFile.empty()) return TTakeoverResult::NothingFound;
    // Up to this point no database, table or view has been touched, so both early returns need no
    // cleanup.
    if (!AskYesNo(kQuestion)) return TTakeoverResult::Declined;

    TVDBDatabase& Current = *Databases.Current;
    TVDBDatabase& Previous = *Databases.Previous;
    TVDBTable& Table = *Databases.Table;
    TVDBTable& TableAlt = *Databases.TableAlt;
    View.LogClear();
    // The handlers below only note what happened; cancel and failure then share one cleanup path,
    // and the error text is still at hand after the rollback.
    std::exception_ptr Failure;
    bool Cancelled = false;
    bool ProgressShown = false;
    // The log lines wait for the commit: a copy that was taken back copied
    // nothing.
    std::vector<std::string> Lines;
    try {
        // Table first, then its database, and both before Previous is pointed at another file.
        CloseQuietly(TableAlt);
        CloseQuietly(Previous);
        Previous.SetDatabaseFileName(OldFile);
        Current.Open();
        std::vector<std::string> Names;
        Current.GetTableNames(Names);
        View.ProgressStart(kTitle);
        // Opening the main database can fail before the window was started; the flag keeps the
        // cleanup from closing it in that case.
        ProgressShown = true;
        Current.StartTransaction();
        for (const std::string& Name : Names) {
            Table.SetTableName(Name);
            // The names come from the current database. A table missing in the old one is skipped
            // before CopyRows could empty it, so its rows survive.
            if (!Previous.TableExists(Name)) continue;
            TableAlt.SetTableName(Name);
            const int Count = CopyRows(Table, TableAlt, View);
            Lines.push_back(TakeoverTableLine(Name, Count));
            // Both are closed so that the next round can give them another table name.
            Table.Close();
            TableAlt.Close();
        }
        Current.Commit();
    } catch (const TTakeoverCancelled&) {
        Cancelled = true;
    } catch (...) {
        Failure = std::current_exception();
    }
    if (Cancelled || Failure) {
        // The tables go first, so a pending row is cancelled before the transaction is taken back.
        CloseQuietly(Table);
        CloseQuietly(TableAlt);
        std::string RollbackError;
        try {
            // When opening the main database or starting the transaction failed, there is nothing
            // to roll back.
            if (Current.GetInTransaction()) Current.Rollback();
        } catch (...) {
            // Kept as text so that a failing rollback does not stop the remaining cleanup or hide
            // the first error.
            RollbackError = ExceptionText(std::current_exception());
        }
        if (ProgressShown) View.ProgressClose();
        CloseQuietly(Previous);
        std::string Message = LangMessage(kTakeoverNothingTakenMessage);
        if (Failure) Message += "\r" + ExceptionText(Failure);
        if (!RollbackError.empty()) Message += "\r" + RollbackError;
        ShowErrorBox(Message);
        return Cancelled && !Failure ? TTakeoverResult::Cancelled : TTakeoverResult::Failed;
    }

    View.ProgressClose();
    // Lets go of the old file before it is renamed below.
    CloseQuietly(Previous);
    for (const std::string& Line : Lines) View.LogAdd(Line);
    const std::string BakFile = JoinPath(Databases.DataDir, BaseName + ".bak");
    const std::string RenameError = RenameToBak(OldFile, BakFile);
    if (RenameError.empty()) {
        View.LogAdd("Datenbank " + BaseName + ".vdb ist in " + BaseName + ".bak umbenannt worden");
    }
    // The copy is committed by now, so its log is shown even when the rename failed; the error box
    // follows it.
    View.ShowLog();
    if (!RenameError.empty()) {
        ShowErrorBox(LangMessage(kTakeoverNotRenamedMessage, {BaseName}) + "\r" +
                     Utf8ToCp1252(RenameError));
        return TTakeoverResult::RenameFailed;
    }
    return TTakeoverResult::Done;
}

namespace {

// The program's progress window and message log.
class TWindowsTakeoverView : public TTakeoverView {
public:
    void ProgressStart(const std::string& Title) override {
        // Every method here does nothing when its window does not exist, so the takeover also runs
        // without windows.
        if (FormMInfo) FormMInfo->Start(Title, true);
    }
    void ProgressInfo(const std::string& Text) override {
        if (FormMInfo) FormMInfo->SetInfo(Text);
    }
    void ProgressMax(int Value) override {
        if (FormMInfo) FormMInfo->SetMax(Value);
    }
    void ProgressPosition(int Value) override {
        if (FormMInfo) FormMInfo->SetPosition(Value);
    }
    // Without a progress window the answer is always no, and the copy runs to its end.
    bool ProgressCancelled() override { return FormMInfo && FormMInfo->Cancelled; }
    void ProgressClose() override {
        if (FormMInfo) FormMInfo->hide();
    }
    void LogClear() override {
        if (FormError) FormError->Clear();
    }
    void LogAdd(const std::string& Line) override {
        if (FormError) FormError->AddLine(Line);
    }
    void ShowLog() override {
        if (FormError && FormError->LineCount > 0) FormError->exec();
    }
};

}  // namespace

// The pointers are borrowed from Glb and dereferenced unchecked once the user says yes, so all
// four components must exist by then. The result is dropped because the user has already seen the
// messages.
void TakeOverPreviousDataOf(TGlb& Glb) {
    TTakeoverDatabases Databases;
    Databases.DataDir = AppDataDir();
    Databases.Current = Glb.VdbVostral;
    Databases.Previous = Glb.VdbVostralAlt;
    Databases.Table = Glb.VdbTable;
    Databases.TableAlt = Glb.VdbTableAlt;
    TWindowsTakeoverView View;
    TakeOverPreviousData(Databases, View);
}
