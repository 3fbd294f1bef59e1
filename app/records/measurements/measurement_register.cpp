// The measurement window's logic.
#include "app/records/measurements/measurement_register.h"

#include <exception>
#include <tuple>

#include "app/base/dialogs/message_dialogs.h"
#include "app/base/dialogs/pending_edits.h"
#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"
#include "app/base/text/word_splitter.h"
#include "app/instrument/link/exchange_end.h"
#include "app/lang/lang_texts.h"
#include "app/records/common/field_cut.h"
#include "app/records/common/table_watch.h"
#include "app/records/picker/lookup_result.h"
#include "app/reports/script/form_pscript.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/codepage/codepage.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_format.h"
#include "platform/dataset/fields.h"
#include "platform/format/format_settings.h"
#include "platform/scope/scope_exit.h"

namespace {

// Order of every unfiltered view, the archive's included: ApplyView() returns to it whenever no
// customer filter is in force, so both tables must offer it.
constexpr const char* kCurrentIndex = "Zeit";
// The fields a row takes into the archive (the archive's record number
// field is MessNr).
const char* const kArchivedFields[] = {"ID",      "Typ",    "Bezeichnung", "Zeit",
                                       "SerNr",   "Pruefer", "Name",       "Strasse",
                                       "PlzOrt",  "Aufgabe", "Kommentar",  "KndNr"};

std::string FieldText(TVDBTable& Table, const char* Name) {
    return Table.FieldByName(Name)->AsString();
}

// Runs Work as one transaction of the tables' database: when it throws, the
// pending edits are cancelled, everything it wrote is rolled back, the
// tables show the file again and the error goes on to the caller.
void InTransaction(const std::vector<TVDBTable*>& Tables, const std::function<void()>& Work) {
    // A pending edit is the user's, not the work's: stored before, so that
    // a rollback of the work cannot take it.
    for (TVDBTable* Table : Tables) PostPendingEdit(*Table);
    // The first table's database stands for the whole list, so the list must not be empty and its
    // tables must belong to the same database.
    TVDBDatabase* Database = Tables.front()->GetDatabase();
    // When a transaction is already running, Work simply joins it, and committing or rolling back
    // stays with the code that started it.
    const bool Own = Database != nullptr && !Database->GetInTransaction();
    if (Own) Database->StartTransaction();
    // Created only after StartTransaction() succeeded, so a start that fails has nothing to take
    // back.
    TScopeFail TakeBack([&] {
        try {
            // Work may throw between Append() or Edit() and Post(). The half-filled row is dropped
            // first, before the rollback and the refresh touch the table.
            for (TVDBTable* Table : Tables)
                if (Table->Active() && (Table->State() == dsInsert || Table->State() == dsEdit))
                    Table->Cancel();
            if (Own && Database->GetInTransaction()) Database->Rollback();
            for (TVDBTable* Table : Tables)
                if (Table->Active()) Table->Refresh();
        } catch (...) {
            // The first error is the one the user needs; a rollback that
            // fails leaves the file to the engine's own repair.
        }
    });
    Work();
    // Still inside the guard's scope: a commit that throws is taken back like an error in Work.
    if (Own) Database->Commit();
}

}  // namespace

// Type 15, title "A", time "10:00" and one value CO = 5 give three parts: the mark with "15 A",
// the line "Zeit, CO", the line "10:00, 5", with a tab after each column. A second copy at "10:05"
// adds only its own line. The column names come from the first measurement and are not compared
// with those of later ones.
std::string MeasurementClipboardText(const std::string& Previous, int32_t Type,
                                     const std::string& Title, const std::string& TimeText,
                                     const std::vector<std::pair<std::string, std::string>>& Values) {
    std::string Text = Previous;
    if (Text.empty()) {
        Text = kClipboardMark + IntToStrWidth(Type, 2) + " " + Title + "\r\n" + "Zeit\t";
        for (const auto& Value : Values) Text += Value.first + "\t";
        Text += "\r\n";
    }
    Text += TimeText + "\t";
    for (const auto& Value : Values) Text += Value.second + "\t";
    return Text + "\r\n";
}

std::optional<int32_t> ClipboardMeasurementType(std::string_view Text) {
    const std::string_view Mark = kClipboardMark;
    // This test also protects the next line: a text that passes is at least as long as the mark,
    // so substr() cannot start beyond its end and throw.
    if (Text.substr(0, Mark.size()) != Mark) return std::nullopt;
    return TextToInt(Text.substr(Mark.size(), 2));
}

TMeasurementRegister::TMeasurementRegister(TMeasurementRegisterHooks Hooks)
    : Hooks_(std::move(Hooks)) {
    // Uses Hooks_ and not the parameter Hooks, which has already been moved from. The tables are
    // only set up here; OpenTables() and ArchiveRow() open them when they are first needed.
    auto Make = [&](const char* Name, const char* TableName, const char* Index) {
        auto Table = std::make_unique<TVDBTable>();
        Table->SetName(Name);
        Table->SetDatabaseName(Hooks_.DatabaseName);
        Table->SetSessionName("Default");
        Table->SetTableName(TableName);
        if (Index != nullptr) Table->SetIndexFieldNames(Index);
        return Table;
    };
    TableMessung_ = Make("TableMessung", kCurrentTableName, kCurrentIndex);
    TableMesswert_ = Make("TableMesswert", "messwert", "MasterID;Nr");
    TableArchiv_ = Make("TableArchiv", "archiv", nullptr);
    TableId_ = Make("TableId", "Id", "Name");
    MeasurementSource_ = std::make_unique<TDataSource>();
    MeasurementSource_->SetDataSet(TableMessung_.get());
    ValueSource_ = std::make_unique<TDataSource>();
    ValueSource_->SetDataSet(TableMesswert_.get());
    // The values follow the current row of TableMessung, whichever table it has open. Archived
    // rows therefore show their values too, because archiving keeps the ID. In the index
    // "MasterID;Nr" the first field matches that ID and the second orders the values.
    TableMesswert_->SetMasterSource(MeasurementSource_.get());
    TableMesswert_->SetMasterFields("ID");
    Watch_ = std::make_unique<TTableWatch>(*TableMessung_);
    RefreshOnEngineRefusals(*Watch_);
    // Runs at every open, so the display format is set again after ApplyView() has switched the
    // table. It uses Watch_, which therefore has to exist before the first open.
    TableMessung_->AfterOpen = [this](TDataSet& Table) {
        // Four digits of the year and the minutes, as the user reads a date.
        if (auto* Zeit = dynamic_cast<TDateTimeField*>(Table.FindField("Zeit")))
            Zeit->DisplayFormat = "dd.mm.yyyy hh:nn";
        Watch_->Take();
    };
    // A failed load does not stop the construction: its text is kept for DefinitionError() and the
    // tables remain usable.
    if (Hooks_.DefinitionFolder.empty()) {
        if (auto Error = Definitions_.LoadLanguage(Hooks_.LangCode))
            DefinitionError_ = *Error;
    } else if (auto Error = Definitions_.LoadFolder(Hooks_.DefinitionFolder)) {
        DefinitionError_ = *Error;
    }
}

// An exception that leaves a destructor ends the program, so errors from closing stop here.
TMeasurementRegister::~TMeasurementRegister() {
    try {
        TableMesswert_->Close();
        TableMessung_->Close();
        TableArchiv_->Close();
        TableId_->Close();
    } catch (const std::exception&) {
        // A close that fails leaves nothing to save: every change was posted.
    }
}

std::string TMeasurementRegister::Text(std::string_view Id) const {
    // Once the hook is set its answer is final, even an empty one; only TextOr() puts another text
    // in place of an empty one.
    if (Hooks_.Text) return Hooks_.Text(Id);
    return LangTexts().GetLangText("FormMData", Id);
}

std::string TMeasurementRegister::TextOr(std::string_view Id, const char* German) const {
    std::string Found = Text(Id);
    return Found.empty() ? German : Found;
}

void TMeasurementRegister::Changed() const {
    if (Hooks_.ControlsChanged) Hooks_.ControlsChanged();
}

void TMeasurementRegister::OpenTables() {
    // Every operation starts here, and each may switch, filter or load the
    // tables anew: what the user typed into the current rows is stored first.
    PostPendingEdit(*TableMessung_);
    PostPendingEdit(*TableMesswert_);
    for (TVDBTable* Table : {TableMessung_.get(), TableMesswert_.get(), TableId_.get()})
        if (!Table->Active()) Table->Open();
}

bool TMeasurementRegister::HasRows() {
    // Has to be asked before OpenTables(), after which the table is open in any case. A closed
    // table has no row the user could have lost, so it counts as still there. When the row is gone
    // the result is false even if others remain, so a delete or an archiving cannot hit a
    // neighbouring row.
    const bool Still = !TableMessung_->Active() || Watch_->StillOnRow("ID");
    OpenTables();
    return Still && !TableMessung_->IsEmpty();
}

// Asks the table and not ArchiveView_: the flag changes with the click, the table only when the
// delay has run out. For the two ticks after BtArchivClick() the flag already says archive while
// the table still holds the current rows.
bool TMeasurementRegister::IsArchiveTable() const {
    return Cp1252UpperCase(TableMessung_->GetTableName()) == Cp1252UpperCase(kArchiveTableName);
}

bool TMeasurementRegister::CanClose() const {
    return Hooks_.Link == nullptr || !Hooks_.Link->Busy();
}

// --- the view

void TMeasurementRegister::ShowFilter(const std::string& Filter) {
    // A blank filter leaves both the filter text and the chosen table as they were.
    if (IsNotBlank(Filter)) {
        FilterText_ = Filter;
        ArchiveView_ = true;
    }
    ViewDelay = 1;
    Changed();
}

// Only the choice is noted here; ApplyView() switches the table later. The filter text is kept and
// then applies to the other table as well.
void TMeasurementRegister::BtAktuellClick() {
    ArchiveView_ = false;
    ViewDelay = kCurrentViewDelay;
    Changed();
}

void TMeasurementRegister::BtArchivClick() {
    ArchiveView_ = true;
    ViewDelay = kArchiveViewDelay;
    Changed();
}

// Each change sets the delay back to 7 ticks, so quick typing leads to one ApplyView() about 700
// ms after the last key and not to one per character.
void TMeasurementRegister::EditKundennrChange(const std::string& Text) {
    FilterText_ = Text;
    ViewDelay = kMeasurementFilterDelay;
}

void TMeasurementRegister::EditKundennrDblClick() {
    FilterText_.clear();
    ViewDelay = kFilterClearedDelay;
    Changed();
}

// False means either that there is no picker or that no row was chosen. After true the caller
// takes the customer from LookupResult().
bool TMeasurementRegister::PickCustomer() {
    if (!Hooks_.SelectRecord) return false;
    return Hooks_.SelectRecord(
        "Anlagen", "KndNr", {Text("@Kndnr"), Text("@Name"), Text("@Strasse"), Text("@Ort")},
        {100, 200, 200, 200}, {"Kndnr", "aName", "aStrasse", "aOrt"}, Text("@Kundenauswahl"));
}

void TMeasurementRegister::EditKundennrButtonClick() {
    if (!PickCustomer()) return;
    // The edit shows for example "4711; Name"; ApplyView() uses only the part before the
    // semicolon, "4711".
    FilterText_ = LookupResult().GetValue("Kndnr") + "; " + LookupResult().GetValue("aName");
    ViewDelay = kCustomerChosenDelay;
    Changed();
}

void TMeasurementRegister::Timer1Timer() {
    Watch_->Tick();
    // A delay of 3 goes to 2, 1 and 0 and applies the view on the third tick. It then stays at 0,
    // and further ticks serve only the watch until something sets it again.
    if (ViewDelay <= 0) return;
    if (--ViewDelay == 0) ApplyView();
}

void TMeasurementRegister::ApplyView() {
    OpenTables();
    const char* Wanted = ArchiveView_ ? kArchiveTableName : kCurrentTableName;
    // Only a real switch closes and reopens the table; a change of the filter alone keeps it open
    // and does not jump to the last row.
    if (TableMessung_->GetTableName() != Wanted) {
        TableMessung_->Close();
        TableMessung_->SetTableName(Wanted);
        TableMessung_->Open();
        TableMessung_->Last();
    }
    // CustomerFilter_ is the filter in force, while FilterText_ may be some ticks ahead of it. The
    // question before a read and the read itself use this one, so they match the rows shown.
    CustomerFilter_.clear();
    if (IsNotBlank(FilterText_)) {
        GWType Words;
        Words.Start(FilterText_, MakeCharSet(";"));
        CustomerFilter_ = TrimBlanks(Words.Next());
    }
    if (IsNotBlank(CustomerFilter_)) {
        // The index comes before the range, because the range values are compared with the fields
        // of the index in force.
        TableMessung_->SetIndexFieldNames(kMeasurementCustomerIndex);
        // Start and end are the same, so a number has to match in full: "47" does not bring up
        // customer 4711.
        TableMessung_->SetRange({TVariant(CustomerFilter_)}, {TVariant(CustomerFilter_)});
    } else {
        // The range belongs to the customer index and is lifted before the index changes.
        TableMessung_->CancelRange();
        TableMessung_->SetIndexFieldNames(kCurrentIndex);
    }
    Changed();
}

// --- the rows

void TMeasurementRegister::ArchiveRow(TVDBTable& Source) {
    // OpenTables() leaves the archive closed, so it is opened here on first use.
    if (!TableArchiv_->Active()) TableArchiv_->Open();
    InTransaction({TableArchiv_.get(), &Source}, [&] {
        TableArchiv_->Append();
        for (const char* Name : kArchivedFields)
            TableArchiv_->FieldByName(Name)->SetAsVariant(Source.FieldByName(Name)->AsVariant());
        TableArchiv_->FieldByName("MessNr")->SetAsVariant(Source.FieldByName("Messnr")->AsVariant());
        // The copy is stored before the original is deleted. If either step throws,
        // InTransaction() undoes both, so the row is never lost or held twice.
        TableArchiv_->Post();
        // The values and heating checks stay: they belong to the ID, which
        // the archive keeps.
        Source.Delete();
    });
}

// Each row has its own transaction: if the third of five fails, two are archived, three stay and
// the error ends the loop. The loop ends only because ArchiveRow() removes the row it handled.
// With a customer filter in force it sees only that customer's rows.
void TMeasurementRegister::ArchiveRows(TVDBTable& Source) {
    Source.First();
    while (!Source.IsEmpty()) ArchiveRow(Source);
}

void TMeasurementRegister::BtArchivierenClick() {
    // Rows already in the archive are left alone; otherwise they would be appended to the table
    // they come from.
    if (!HasRows() || IsArchiveTable()) return;
    ArchiveRow(*TableMessung_);
}

void TMeasurementRegister::BtalleArchivierenClick() {
    if (!HasRows() || IsArchiveTable()) return;
    if (!AskYesNo(Text("@AlleArchivieren"))) return;
    ArchiveRows(*TableMessung_);
}

void TMeasurementRegister::BtRefreshClick() {
    if (ArchiveView_) return;
    // The question, the archiving and the read's deletion all take the rows
    // the view holds: a view still waiting for its delay is settled first,
    // so that they are the rows the user is asked about.
    if (ViewDelay > 0 || IsArchiveTable()) {
        // Set to 0 first, so that the timer does not apply the same view a second time.
        ViewDelay = 0;
        ApplyView();
    }
    OpenTables();
    // Answering no skips only the archiving; the read still follows. An error while archiving
    // leaves this method before the read, so rows that could not be archived are not replaced.
    if (!TableMessung_->IsEmpty() && AskYesNo(RefreshQuestion())) ArchiveRows(*TableMessung_);
    ReadMeasurements();
}

std::string TMeasurementRegister::RefreshQuestion() const {
    // With a customer filter the question names the customer: only that
    // customer's rows are archived and replaced, the others stay.
    const std::string First =
        CustomerFilter_.empty()
            ? Text("@Qarchiv1")
            : ReplacePlaceholders(TextOr("@Qarchiv1Kunde",
                                         "Es sind noch Messungen des Kunden %1 vorhanden, die "
                                         "nicht archiviert sind."),
                                  {CustomerFilter_});
    return First + "\r" + Text("@Qarchiv2");
}

TMeasurementReadResult TMeasurementRegister::ReadMeasurements() {
    TMeasurementReadHooks Read;
    Read.Link = Hooks_.Link;
    Read.Definitions = &Definitions_;
    Read.DatabaseName = Hooks_.DatabaseName;
    Read.CustomerFilter = CustomerFilter_;
    Read.TransferName = Text("%Form%");
    Read.YesText = Text("@Ja");
    Read.NoText = Text("@Nein");
    Read.SetBusy = Hooks_.SetBusy;
    Read.Log = Hooks_.Log;
    Read.Message = [](const TLangMessage& Message) { return LangMessage(Message); };
    // The leading :: is needed: without it the name would mean this method, which takes no
    // argument.
    const TMeasurementReadResult Result = ::ReadMeasurements(Read);
    // Done after a failed read as well, so the tables show the file's present state before the
    // error box appears.
    if (TableMessung_->Active()) {
        TableMessung_->Refresh();
        TableMessung_->Last();
    }
    if (!Result.Error.empty()) ShowErrorBox(Result.Error);
    return Result;
}

void TMeasurementRegister::BtDeleteClick() {
    if (!HasRows()) return;
    if (!AskYesNo(Text("@Messungloeschen"))) return;
    // Kept in a variable because the row it comes from is deleted below.
    const int32_t Id = TableMessung_->FieldByName("ID")->AsInteger();
    // Separate table objects, so that the range and the deletions do not move the detail the
    // window shows.
    TVDBTable Values, Checks;
    for (auto [Table, Name, Index] : {std::tuple{&Values, "messwert", "MasterID;Nr"},
                                      std::tuple{&Checks, "Hcheck", "id"}}) {
        Table->SetDatabaseName(Hooks_.DatabaseName);
        Table->SetSessionName("Default");
        Table->SetTableName(Name);
        Table->SetIndexFieldNames(Index);
        Table->Open();
    }
    // TableMesswert_ is not changed by the work, but as part of the list its pending edit is
    // stored first and it is refreshed after a rollback.
    InTransaction({TableMessung_.get(), &Values, &Checks, TableMesswert_.get()}, [&] {
        Values.SetRange({TVariant(Id)}, {TVariant(Id)});
        while (!Values.IsEmpty()) Values.Delete();
        while (Checks.FindKey({TVariant(Id)})) Checks.Delete();
        // The measurement goes last, after everything that refers to its ID. This works for
        // archived rows too, since their values lie in the same table.
        TableMessung_->Delete();
    });
}

void TMeasurementRegister::BtSetKundennrClick() {
    if (!HasRows()) return;
    // The question comes only when the measurement already has a customer number that would be
    // overwritten.
    if (IsNotBlank(FieldText(*TableMessung_, "KndNr")) && !AskYesNo(Text("@Messungzuordnen")))
        return;
    // The picker runs before the transaction starts, so none is held open while the user chooses.
    if (!PickCustomer()) return;
    const TLookuptableResult& Chosen = LookupResult();
    InTransaction({TableMessung_.get()}, [&] {
        TableMessung_->Edit();
        SetFieldCut(*TableMessung_, "KndNr", Chosen.GetValue("Kndnr"));
        SetFieldCut(*TableMessung_, "Name", Chosen.GetValue("aName"));
        SetFieldCut(*TableMessung_, "Strasse", Chosen.GetValue("astrasse"));
        SetFieldCut(*TableMessung_, "PlzOrt", Chosen.GetValue("aplz") + " " + Chosen.GetValue("aOrt"));
        TableMessung_->Post();
    });
    // With a filter in force the row may no longer belong to the customer shown, so the view is
    // applied again three ticks later.
    ViewDelay = kCustomerChosenDelay;
}

void TMeasurementRegister::BtKundenClick() {
    if (!HasRows() || !Hooks_.ShowCustomers) return;
    Hooks_.ShowCustomers(FieldText(*TableMessung_, "KndNr"));
}

void TMeasurementRegister::BtSaveClick() {
    if (TableMessung_->Active() && TableMessung_->State() == dsEdit) TableMessung_->Post();
}

void TMeasurementRegister::BtClearClick() {
    TDeviceLink* Link = Hooks_.Link;
    if (Link == nullptr || Link->Busy()) return;
    if (!AskYesNo(Text("@Speicherleeren"))) return;
    if (Hooks_.SetBusy) Hooks_.SetBusy(true);
    // On a refusal the busy state is taken back by hand, because End does not exist yet.
    if (!Link->BeginTransfer(Text("%Form%"), 2)) {
        if (Hooks_.SetBusy) Hooks_.SetBusy(false);
        return;
    }
    // From here on nothing else in this method ends the transfer or the busy state; both are left
    // to End, on every way out.
    TExchangeEnd End(*Link, Hooks_.SetBusy);
    Link->ClearInput();
    // The reply is not looked at: the link reports a failure itself.
    (void)Link->SendCommand(kClearMeasurementsCommand);
}

// --- print and clipboard

void TMeasurementRegister::MnFormDruckenClick() {
    if (!HasRows()) return;
    if (TableMessung_->FieldByName("Typ")->AsInteger() == kHeatingCheckType) {
        // Heating checks are not printed by a report script; they take the same way as a double
        // click.
        DbGridMessungDblClick();
        return;
    }
    BtSaveClick();
    PrintMeasurement();
}

void TMeasurementRegister::PrintMeasurement() {
    if (!HasRows()) return;
    const TRecordDefinition* Definition =
        Definitions_.FindForType(TableMessung_->FieldByName("Typ")->AsInteger());
    // A type without a definition prints nothing and gives no message.
    if (Definition == nullptr) return;
    if (Hooks_.RunReport) {
        Hooks_.RunReport(Definition->ReportScript, *TableMessung_, *TableMesswert_, Definitions_,
                         ScriptBox);
        return;
    }
    TScriptWindowContext Context;
    Context.ScriptBoxChecked = ScriptBox;
    RunReportScript(Definition->ReportScript, *TableMessung_, *TableMesswert_, &Definitions_,
                    Context);
}

void TMeasurementRegister::DbGridMessungDblClick() {
    if (!HasRows() || !Hooks_.ShowHeatingCheck) return;
    // Repeated here because a double click can come from a row of any type.
    if (TableMessung_->FieldByName("Typ")->AsInteger() != kHeatingCheckType) return;
    Hooks_.ShowHeatingCheck(*TableMessung_, *TableMesswert_);
}

void TMeasurementRegister::BtClipboardClick() {
    if (!HasRows() || !Hooks_.SetClipboardText) return;
    const int32_t Type = TableMessung_->FieldByName("Typ")->AsInteger();
    std::string Previous;
    // The first copy of this window ignores what the clipboard holds, even lines with the right
    // mark.
    if (!ClipboardStartsAnew_ && Hooks_.ClipboardText) {
        const std::optional<std::string> Held = Hooks_.ClipboardText();
        if (Held) {
            // Text without the mark gives no type, so Previous stays empty and a new text with a
            // header replaces it.
            if (const std::optional<int32_t> HeldType = ClipboardMeasurementType(*Held)) {
                // Lines of another type would not fit the column names in the header. The copy is
                // refused and the clipboard stays as it is.
                if (*HeldType != Type) {
                    ShowInfoBox(Text("@ClipboardMesstyp"));
                    return;
                }
                Previous = *Held;
            }
        }
    }
    std::vector<std::pair<std::string, std::string>> Values;
    // The detail shows this measurement's values in Nr order.
    for (TableMesswert_->First(); !TableMesswert_->Eof(); TableMesswert_->Next())
        Values.emplace_back(FieldText(*TableMesswert_, "Bezeichnung"),
                            FieldText(*TableMesswert_, "Wert"));
    const TFormatSettings& Format = FormatSettings();
    const std::string Time =
        FormatDateTime(Format.ShortDateFormat + " " + Format.LongTimeFormat,
                       TableMessung_->FieldByName("Zeit")->AsDateTime(), Format);
    // The clipboard is replaced as a whole, which is why the earlier lines are passed along in
    // Previous.
    Hooks_.SetClipboardText(MeasurementClipboardText(
        Previous, Type, FieldText(*TableMessung_, "Bezeichnung"), Time, Values));
    // Cleared only after the text was handed over, so a copy that was refused or threw does not
    // count as the first one.
    ClipboardStartsAnew_ = false;
}

void TMeasurementRegister::ClipboardLeerenClick() {
    // The flag ClipboardStartsAnew_ need not be set: a cleared clipboard has no mark, so the next
    // copy begins with a header anyway.
    if (Hooks_.SetClipboardText) Hooks_.SetClipboardText(std::string());
}
