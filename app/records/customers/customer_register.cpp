// The customer register's logic.
#include "app/records/customers/customer_register.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/base/dialogs/message_dialogs.h"
#include "app/base/dialogs/pending_edits.h"
#include "app/base/text/text_helpers.h"
#include "app/instrument/link/exchange_end.h"
#include "app/lang/lang_texts.h"
#include "app/records/common/field_cut.h"
#include "app/records/common/records_messages.h"
#include "app/records/common/table_watch.h"
#include "app/records/customers/csv_import.h"
#include "app/records/customers/customer_import.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/codepage/codepage.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/field.h"
#include "platform/scope/scope_exit.h"

namespace {

// What a duplicate takes over from its source row.
const char* const kDuplicatedColumns[] = {"KName", "KStrasse", "KPLZ",  "KOrt",     "KTel",
                                          "KFax",  "KMobil",   "KEmail", "AName",    "AStrasse",
                                          "APLZ",  "AOrt",     "ATel",   "AnlagenArt", "Notizen"};

// The value comes from the row the table stands on at the moment of the call, so it has to be
// copied before the cursor moves if it is needed afterwards.
std::string Field(TVDBTable& Table, const char* Name) {
    return Table.FieldByName(Name)->AsString();
}

// The import's message texts in German, for a program without its language
// texts.
const std::pair<const char*, const char*> kImportTexts[] = {
    {"@ImportAnzahl", "%1 Kunden importiert."},
    {"@ImportAnzahl1", "1 Kunde importiert."},
    {"@ImportUtf8", "Die Datei war in UTF-8 geschrieben und wurde umgewandelt."},
    {"@ImportLeer", "Zeile %1: leer, als Kunde ohne Angaben \xFC" "bernommen"},
    {"@ImportWenigeFelder", "Zeile %1: nur %2 von %3 Feldern, die \xFC" "brigen bleiben leer"},
    {"@ImportVieleFelder", "Zeile %1: %2 Felder, nur die ersten %3 \xFC" "bernommen"},
    {"@ImportZeichen", "Zeile %1, Feld %2 (%3): Zeichen ohne Entsprechung als ? \xFC" "bernommen"},
    {"@ImportGekuerzt", "Zeile %1, Feld %2 (%3): auf %4 Zeichen gek\xFCrzt"},
    {"@ImportWeitere", "\x85 und %1 weitere"},
    {"@ImportWeitere1", "\x85 und 1 weitere"},
};

// The sending's texts in German, for a program without its language texts.
const std::pair<const char*, const char*> kSendTexts[] = {
    {"@Gesendet", "%1 Kunden an das Ger\xE4t gesendet."},
    {"@Gesendet1", "1 Kunde an das Ger\xE4t gesendet."},
    {"@Kundengesendet",
     "%d von %d markierten Kunden wurden an das Ger\xE4t gesendet, die \xFC" "brigen nicht."},
    {"@Kundengesendet1", "Der markierte Kunde wurde nicht an das Ger\xE4t gesendet."},
    {"@Suchebegrenzt",
     "Die Suche \"%1\" begrenzt das Senden: %2 von %3 markierten Kunden werden gesendet, die "
     "\xFC" "brigen nicht."},
    {"@Suchebegrenzt1",
     "Die Suche \"%1\" begrenzt das Senden: der markierte Kunde liegt au\xDF" "erhalb und wird "
     "nicht gesendet."},
    {"@Gekuerzt",
     "Das Ger\xE4t nimmt 16 Zeichen der Kundennummer und 20 des Anlagennamens; die Kunden %1 "
     "werden gek\xFCrzt."},
    {"@Gekuerzt1",
     "Das Ger\xE4t nimmt 16 Zeichen der Kundennummer und 20 des Anlagennamens; der Kunde %1 "
     "wird gek\xFCrzt."},
};

// Key, or its singular form (Key + "1") for a count of one.
std::string CountKey(const char* Key, int64_t Count) {
    // Zero takes the plural form: "@Gesendet" with 1 gives "@Gesendet1", with 0 or 2 it stays
    // "@Gesendet".
    return Count == 1 ? std::string(Key) + "1" : std::string(Key);
}

// The lines that did not come in whole and the values that lost a
// character, with the values Cuts names, in the order of
// TCustomerImportResult::Notes.
std::vector<TCustomerImportNote> ImportNotes(tcsvimport& Reader,
                                             std::vector<TCustomerImportNote> Notes) {
    // Reader must still hold the imported file: its lines are selected a second time here, now for
    // their field counts.
    for (int32_t I = 0; I < Reader.LineCount(); ++I) {
        Reader.SelectLine(I);
        const int32_t Fields = Reader.FieldCount();
        // Field keeps its default of -1, which marks a note on the whole line and sorts it before
        // the notes on values, whose Field starts at 0.
        TCustomerImportNote Note{I + 1, TImportRemark::Empty, Fields};
        // Emptiness is tested on the line's text before the field count, so an empty line is named
        // as empty and not as one with too few fields.
        if (Reader.Lines[static_cast<size_t>(I)].empty()) {
            Notes.push_back(Note);
        } else if (Fields != kCustomerImportFields) {
            Note.Remark = Fields < kCustomerImportFields ? TImportRemark::FewerFields
                                                         : TImportRemark::MoreFields;
            Notes.push_back(Note);
        }
    }
    // A field past the fifteenth is not stored: what it lost does not count.
    for (const tcsvimport::TLossyField& Lossy : Reader.LossyFields)
        if (Lossy.Field < kCustomerImportFields)
            Notes.push_back({Lossy.Line + 1, TImportRemark::LostCharacter, 0, Lossy.Field});
    // Cuts come first in the vector and the line notes after them, so the order is made here. For
    // a line with 12 fields whose second value lost a character and was cut, the keys are (line,
    // -1), (line, 1, LostCharacter) and (line, 1, Cut), in that order.
    std::stable_sort(Notes.begin(), Notes.end(),
                     [](const TCustomerImportNote& A, const TCustomerImportNote& B) {
                         return std::tie(A.Line, A.Field, A.Remark) <
                                std::tie(B.Line, B.Field, B.Remark);
                     });
    return Notes;
}

}  // namespace

// The instrument gets fixed positions, not separators: with values that fit, the number starts at
// offset 4, the plant name at 4 + 16 + 2 = 22, and the command is 42 characters long.
std::string CustomerSendCommand(std::string_view KndNr, std::string_view AName) {
    return "W303" + PadToLength(KndNr, 16) + "  " + PadToLength(AName, 20);
}

// Only Name is converted here. The search text must arrive converted already, which lets the
// filter convert it once per search instead of once per row.
bool CustomerNameMatches(std::string_view ConvertedSearch, std::string_view Name) {
    return UpperTransliterate(Name).find(ConvertedSearch) != std::string::npos;
}

// Both components open the same table on the same index, but only TableMain gets the handlers.
// TAbleMain2 therefore sees the rows a search hides, and moving it leaves the window's row alone.
// The handlers hold this, so the object must stay where it is; copying is deleted. Nothing is
// opened yet: OpenTables does that on first use.
TCustomerRegister::TCustomerRegister(TCustomerRegisterHooks Hooks, const std::string& DatabaseName)
    : Hooks_(std::move(Hooks)) {
    auto Make = [&](const char* Name) {
        auto Table = std::make_unique<TVDBTable>();
        Table->SetName(Name);
        Table->SetDatabaseName(DatabaseName);
        Table->SetSessionName("Default");
        Table->SetTableName(kCustomerTableName);
        Table->SetIndexFieldNames(kCustomerIndexFields);
        return Table;
    };
    // The tables must exist before the watch, which is built on a reference to TableMain. The
    // members are declared in that order too, so the watch is destroyed before the table it refers
    // to.
    TableMain_ = Make("TableMain");
    TAbleMain2_ = Make("TAbleMain2");
    TableMain_->BeforePost = [this](TDataSet&) { TableMainBeforePost(); };
    TableMain_->SetOnFilterRecord([this](TDataSet&, bool& Accept) { TableMainFilterRecord(Accept); });
    Watch_ = std::make_unique<TTableWatch>(*TableMain_);
    RefreshOnEngineRefusals(*Watch_);
}

// An exception leaving a destructor would end the program, so a failing close is swallowed here.
TCustomerRegister::~TCustomerRegister() {
    try {
        TAbleMain2_->Close();
        TableMain_->Close();
    } catch (const std::exception&) {
        // A close that fails leaves nothing to save: every change was posted.
    }
}

// A Text hook replaces the language texts entirely: what it returns is the result, even when it is
// empty.
std::string TCustomerRegister::Text(std::string_view Id) const {
    if (Hooks_.Text) return Hooks_.Text(Id);
    return LangTexts().GetLangText("FormKunden", Id);
}

std::string TCustomerRegister::ColumnTitle(std::string_view Field) const {
    // The key needs two digits: KName, column 6, is looked up as "DBGrid106\TITLE" and KTel,
    // column 10, as "DBGrid110\TITLE".
    for (size_t Column = 0; Column < std::size(kCustomerGridColumns); ++Column) {
        if (Field != kCustomerGridColumns[Column].Field) continue;
        const std::string Index = std::to_string(Column);
        return TextOr(std::string(kCustomerGridName) + (Column < 10 ? "0" : "") + Index + "\\TITLE",
                      kCustomerGridColumns[Column].Title);
    }
    // A field without a grid column is named by its own field name, so a message never shows an
    // empty title.
    return std::string(Field);
}

// An empty text counts as missing; a language text cannot be blanked on purpose this way.
std::string TCustomerRegister::TextOr(std::string_view Id, const char* German) const {
    std::string Found = Text(Id);
    return Found.empty() ? German : Found;
}

// A new message with a placeholder text needs an entry in one of the two tables, under its
// singular key as well if CountKey builds it. A key found in neither table can come back empty.
std::string TCustomerRegister::MessageOf(std::string_view Id) const {
    for (const auto& [Key, German] : kImportTexts)
        if (Key == Id) return TextOr(Id, German);
    for (const auto& [Key, German] : kSendTexts)
        if (Key == Id) return TextOr(Id, German);
    return Text(Id);
}

void TCustomerRegister::OpenTables() {
    // Every operation starts here, and each may filter, walk or load the
    // table anew: what the user typed into the current row is stored first.
    PostPendingEdit(*TableMain_);
    // The first opening records the state the watch compares with later. Afterwards the rows are
    // read again only when something changed, so calling this at the start of each operation stays
    // cheap.
    if (!TableMain_->Active()) {
        TableMain_->Open();
        Watch_->Take();
    } else {
        Watch_->RefreshIfChanged();
    }
    // TAbleMain2 is only opened here, not refreshed; PlanSend refreshes it itself because it needs
    // the current marks.
    if (!TAbleMain2_->Active()) TAbleMain2_->Open();
}

bool TCustomerRegister::OpenOnRow() {
    // This has to be asked before OpenTables, whose refresh can put the table on another row. A
    // table not yet open has no chosen row to lose, so it counts as still on it.
    const bool Still = !TableMain_->Active() || Watch_->StillOnRow("KndNr");
    OpenTables();
    return Still && !TableMain_->IsEmpty();
}

bool TCustomerRegister::Filtered() const {
    return TableMain_->Filtered();
}

void TCustomerRegister::SetFilter(bool On) {
    // Setting the filter only on a change also means that this call cannot apply a new search text
    // to a filter that is already on; ApplySearch refreshes for that.
    if (TableMain_->Filtered() != On) TableMain_->SetFiltered(On);
}

// The first tick takes the delay from 2 to 1, the second to 0 and runs ApplySearch. A search still
// waiting for its seven ticks is brought forward with it, since both share the one delay.
void TCustomerRegister::ShowCustomer(const std::string& Customer) {
    GotoCustomer = Customer;
    SearchDelay = 2;
}

// Each change starts the delay again, so the search runs 700 ms after the last keystroke. A
// waiting GotoCustomer is kept and is reached with that search.
void TCustomerRegister::EditSuchChange(const std::string& Text) {
    SearchText_ = Text;
    SearchDelay = kCustomerSearchDelay;
}

// The watch gets its tick even when no search is pending. The delay stops at 0, so one request
// leads to one search.
void TCustomerRegister::Timer1Timer() {
    Watch_->Tick();
    if (SearchDelay <= 0) return;
    if (--SearchDelay == 0) ApplySearch();
}

void TCustomerRegister::ApplySearch() {
    OpenTables();
    // The converted text must be in place before the table is refreshed or filtered: the filter
    // handler reads it for each row it judges.
    ConvertedSearch_ = UpperTransliterate(SearchText_);
    const bool On = IsNotBlank(SearchText_);
    // A blank text takes the filter off, so the whole register shows again.
    if (On && TableMain_->Filtered()) {
        TableMain_->Refresh();  // a new text over the filter that is on
    } else {
        SetFilter(On);
    }
    if (IsNotBlank(GotoCustomer)) {
        // The jump comes after the filter, so it lands among the rows that are now shown.
        // FindNearest also finds a place for a number that does not exist. Clearing the target
        // keeps later searches from jumping back to it.
        TableMain_->FindNearest({TVariant(GotoCustomer)});
        GotoCustomer.clear();
    }
}

// The row is judged by the table's current field values; a hit in either the customer's or the
// plant's name is enough. PlanSend repeats this test on TAbleMain2, so the two must change
// together.
void TCustomerRegister::TableMainFilterRecord(bool& Accept) {
    Accept = CustomerNameMatches(ConvertedSearch_, Field(*TableMain_, "KName")) ||
             CustomerNameMatches(ConvertedSearch_, Field(*TableMain_, "AName"));
}

void TCustomerRegister::TableMainBeforePost() {
    // A customer is made by New, Duplicate or Import, each with its number.
    // A new row without one came from somewhere else (a keystroke into an
    // empty register) and would be nobody's customer: it is dropped, and
    // the user is told why what was typed is gone.
    if (!Importing_ && TableMain_->State() == dsInsert &&
        !IsNotBlank(Field(*TableMain_, "KndNr"))) {
        // The row is cancelled first, then the exception stops the Post that called this handler.
        // The import is exempt, because there an empty line is a customer too.
        TableMain_->Cancel();
        throw EDatabaseError(
            TextOr(kCustomerWithoutNumberMessage.Key, kCustomerWithoutNumberMessage.German));
    }
    // Writing the mark back makes each stored row hold a definite true or false, also when nobody
    // has set it.
    TField* Mark = TableMain_->FieldByName("Mark");
    Mark->SetAsBoolean(Mark->AsBoolean());
}

// The filter comes off so that Last reaches the last number of the whole register, not of the
// search result. This moves TableMain and ends the filtering, so a caller that needs the current
// row must read it first, as the duplication does.
std::string TCustomerRegister::NextNumberProposal() {
    OpenTables();
    SetFilter(false);
    if (TableMain_->IsEmpty()) return "00000001";
    TableMain_->Last();
    return IncrementNumberSuffix(Field(*TableMain_, "KndNr"));
}

std::optional<std::string> TCustomerRegister::AskFreeNumber(const std::string& Caption,
                                                            std::string Proposal) {
    // Without a way to ask, the action ends as if the user had cancelled.
    if (!Hooks_.AskNumber) return std::nullopt;
    const int Size = TableMain_->FieldByName("KndNr")->Size();
    for (;;) {
        std::optional<std::string> Entered =
            Hooks_.AskNumber(Caption, Text("@Bittegebensie"), Text("@Kundennr"), Proposal, Size);
        if (!Entered) return std::nullopt;
        // The number is checked as the column will hold it.
        std::string Number = Cp1252UpperCase(*Entered);
        // With a column of 8 characters, an entry of 10 is searched by its first 8. Searching the
        // full entry could find it free although the stored number would already exist.
        if (Size > 0 && static_cast<int>(Number.size()) > Size) Number.resize(static_cast<size_t>(Size));
        // The search has to see the whole register. Both callers pass NextNumberProposal as an
        // argument, which has opened the table and taken the filter off before this runs.
        if (!TableMain_->FindKey({TVariant(Number)})) return Number;
        ShowErrorBox(Text("@Kundennrexistiert"));
        // The next question offers what the user typed, not the upper-case or shortened form, so
        // it can be corrected.
        Proposal = *Entered;
    }
}

void TCustomerRegister::BtNeuClick() {
    const std::optional<std::string> Number =
        AskFreeNumber(Text("@NeuerKunde"), NextNumberProposal());
    // The row is appended only once a free number is known, so a cancelled question leaves no
    // half-made row behind.
    if (!Number) return;
    TableMain_->Append();
    TableMain_->FieldByName("KndNr")->SetAsString(*Number);
    TableMain_->Post();
}

void TCustomerRegister::Kundeduplizieren1Click() {
    if (!OpenOnRow()) return;
    // A range left on the second table would hide rows from the FindKey below.
    TAbleMain2_->CancelRange();
    // TAbleMain2 is put on the source row now, because the number proposal and the Append both
    // move TableMain away from it.
    if (!TAbleMain2_->FindKey({TVariant(Field(*TableMain_, "KndNr"))})) return;
    const std::optional<std::string> Number =
        AskFreeNumber(Text("@Kundeduplizieren"), NextNumberProposal());
    if (!Number) return;
    TableMain_->Append();
    TableMain_->FieldByName("KndNr")->SetAsString(*Number);
    // The number, the mark and the two measurement dates are not in the list: a duplicate gets its
    // own number and does not inherit the others.
    for (const char* Name : kDuplicatedColumns) {
        TableMain_->FieldByName(Name)->SetAsVariant(TAbleMain2_->FieldByName(Name)->AsVariant());
    }
    TableMain_->Post();
}

void TCustomerRegister::BtGleichClick() {
    if (!OpenOnRow()) return;
    TableMain_->Edit();
    // The customer's name, address and telephone number overwrite those of the plant. SetFieldCut
    // shortens a value its plant column cannot hold, instead of letting the assignment fail.
    SetFieldCut(*TableMain_, "AName", Field(*TableMain_, "KName"));
    SetFieldCut(*TableMain_, "AStrasse", Field(*TableMain_, "KStrasse"));
    SetFieldCut(*TableMain_, "APLZ", Field(*TableMain_, "KPLZ"));
    SetFieldCut(*TableMain_, "AOrt", Field(*TableMain_, "KOrt"));
    SetFieldCut(*TableMain_, "ATel", Field(*TableMain_, "KTel"));
    TableMain_->Post();
}

void TCustomerRegister::Kundeloeschen1Click() {
    if (!OpenOnRow()) return;
    // The question comes after OpenOnRow, so the user is asked about a row that is still there.
    if (AskYesNo(Text("@KundeLoeschen"))) TableMain_->Delete();
}

void TCustomerRegister::BtMarkClick() {
    if (!OpenOnRow()) return;
    TableMain_->Edit();
    TField* Mark = TableMain_->FieldByName("Mark");
    Mark->SetAsBoolean(!Mark->AsBoolean());
    TableMain_->Post();
    // Moving on lets repeated clicks mark one row after another.
    TableMain_->Next();
}

void TCustomerRegister::Alle1Click() {
    OpenTables();
    // The walk uses TableMain, so while a search is on only the rows it lets through lose their
    // mark. It leaves the table at its end.
    TableMain_->First();
    while (!TableMain_->Eof()) {
        // Only marked rows are edited, which spares the others a write.
        if (TableMain_->FieldByName("Mark")->AsBoolean()) {
            TableMain_->Edit();
            TableMain_->FieldByName("Mark")->SetAsBoolean(false);
            TableMain_->Post();
        }
        TableMain_->Next();
    }
}

void TCustomerRegister::BtMessdatenClick() {
    // An empty register still opens the measurements (of no customer).
    if (!OpenOnRow() && !TableMain_->IsEmpty()) return;
    if (!Hooks_.ShowMeasurements) return;
    Hooks_.ShowMeasurements(Field(*TableMain_, "KndNr") + "; " + Field(*TableMain_, "AName"));
}

// True means there is nothing to tell the user, not that the memory was cleared: a missing or busy
// link and a port that did not open give true as well. Only a clearing command that failed gives
// false.
bool TCustomerRegister::ClearInstrument() {
    TDeviceLink* Link = Hooks_.Link;
    if (Link == nullptr || Link->Busy()) return true;
    if (Hooks_.SetBusyCursor) Hooks_.SetBusyCursor(true);
    if (!Link->BeginTransfer("Clear", 2)) {
        // TExchangeEnd does not exist yet on this path, so the hourglass has to be taken off by
        // hand.
        if (Hooks_.SetBusyCursor) Hooks_.SetBusyCursor(false);
        return true;
    }
    TExchangeEnd End(*Link, Hooks_.SetBusyCursor);
    // A port that did not open has been reported by the link already.
    if (Link->LinkError()) return true;
    // The window says itself what a time-out left undone.
    Link->ReportTimeouts(false);
    // Input left from before is dropped, so that it cannot be taken for the answer to this
    // command.
    Link->ClearInput();
    return Link->SendCommand(kClearCustomersCommand) && !Link->LinkError();
}

void TCustomerRegister::BtLeerenClick() {
    AskAndClear("");
}

void TCustomerRegister::AskAndClear(const std::string& Notes) {
    if (!AskYesNo(Text("@Speicherleeren") + Notes)) return;
    if (!ClearInstrument())
        ShowErrorBox(TextOr("@Nichtgeleert", "Der Kundenspeicher des Ger\xE4ts wurde nicht geleert."));
}

TCustomerSendPlan TCustomerRegister::PlanSend() {
    OpenTables();
    // The second table walks every row whatever the search; the filter is
    // asked of each row as the window's table asks it.
    TVDBTable& All = *TAbleMain2_;
    // Range and refresh come before the walk: without them, rows could be missing or marks just
    // set through TableMain could be read in their old state.
    All.CancelRange();
    All.Refresh();
    // What counts is the filter in effect, not the text in the edit, because SendMarked walks
    // TableMain under that same filter.
    const bool Filtered = TableMain_->Filtered();
    TCustomerSendPlan Plan;
    for (All.First(); !All.Eof(); All.Next()) {
        if (!All.FieldByName("Mark")->AsBoolean()) continue;
        ++Plan.Marked;
        if (Filtered && !CustomerNameMatches(ConvertedSearch_, Field(All, "KName")) &&
            !CustomerNameMatches(ConvertedSearch_, Field(All, "AName")))
            continue;
        ++Plan.Passing;
        const std::string Number = Field(All, "KndNr");
        // Blanks at the end do not count as lost: a number of 16 characters followed by three
        // blanks fits, one of 17 characters is listed as cut.
        if (TrimRightBlanks(Number).size() > kSentNumberWidth ||
            TrimRightBlanks(Field(All, "AName")).size() > kSentPlantWidth)
            Plan.Cut.push_back(Number);
    }
    return Plan;
}

std::string TCustomerRegister::NumberList(const std::vector<std::string>& Numbers,
                                          size_t Listed) const {
    std::string List;
    for (size_t I = 0; I < Numbers.size() && I < Listed; ++I)
        List += (I == 0 ? "" : ", ") + Numbers[I];
    // With 12 numbers and Listed at 10, ten are joined by commas and the text for 2 more follows;
    // with 11 the singular text is used.
    if (Numbers.size() > Listed) {
        const size_t More = Numbers.size() - Listed;
        List += " " + ReplacePlaceholders(MessageOf(CountKey("@ImportWeitere", static_cast<int64_t>(More))),
                                          {std::to_string(More)});
    }
    return List;
}

std::string TCustomerRegister::SendNotes(const TCustomerSendPlan& Plan, bool WithCuts) const {
    std::string Notes;
    // With 5 marked and 3 passing, the text gets the search, 3 and 5. The singular form goes by
    // Marked: one marked customer can only get here with none passing, which is what that wording
    // says.
    if (Plan.Passing < Plan.Marked) {
        Notes += "\r" + ReplacePlaceholders(MessageOf(CountKey("@Suchebegrenzt", Plan.Marked)),
                                            {SearchText_, std::to_string(Plan.Passing),
                                             std::to_string(Plan.Marked)});
    }
    if (WithCuts && !Plan.Cut.empty()) {
        Notes += "\r" + ReplacePlaceholders(
                            MessageOf(CountKey("@Gekuerzt", static_cast<int64_t>(Plan.Cut.size()))),
                            {NumberList(Plan.Cut, kSendListedCuts)});
    }
    return Notes;
}

std::optional<TCustomersSent> TCustomerRegister::SendMarked() {
    TDeviceLink* Link = Hooks_.Link;
    if (Link == nullptr || Link->Busy()) return std::nullopt;
    OpenTables();
    if (Hooks_.SetBusyCursor) Hooks_.SetBusyCursor(true);
    // The progress is measured in rows of the table, not in marked customers, which is why the
    // loop steps for unmarked rows too.
    if (!Link->BeginTransfer("Kndnr Senden", TableMain_->RecordCount())) {
        if (Hooks_.SetBusyCursor) Hooks_.SetBusyCursor(false);
        return std::nullopt;
    }
    TExchangeEnd End(*Link, Hooks_.SetBusyCursor);
    if (Link->LinkError()) return std::nullopt;
    Link->ReportTimeouts(false);
    Link->ClearInput();
    TCustomersSent Sent;
    // If this first command fails, the walk below still runs but only counts, and the result is
    // Sent 0 with the full number of marked customers.
    bool Sending = Link->SendCommand("R002") && !Link->LinkError();
    TableMain_->First();
    while (!TableMain_->Eof()) {
        if (Sending) Link->StepProgress(-1);
        if (TableMain_->FieldByName("Mark")->AsBoolean()) {
            ++Sent.Marked;
            // A refused command or a broken link ends the sending as the
            // instrument's own "\" does: nothing after it would arrive. The
            // walk goes on to count what was not sent.
            if (Sending) {
                Sending = Link->SendCommand(CustomerSendCommand(Field(*TableMain_, "KndNr"),
                                                                Field(*TableMain_, "AName"))) &&
                          !Link->LinkError() &&
                          (Link->Reply().empty() || Link->Reply()[0] != '\\');
                // Only a customer whose command went through is counted. With 5 marked and the
                // third refused, the result is Marked 5 and Sent 2, even if the later ones would
                // have been accepted.
                if (Sending) ++Sent.Sent;
            }
        }
        TableMain_->Next();
    }
    return Sent;
}

void TCustomerRegister::BtSendenClick() {
    // Both questions say what a search leaves out: a clearing answered yes
    // takes those customers off the instrument, and the send does not bring
    // them back.
    const TCustomerSendPlan Plan = PlanSend();
    // Answering no to the clearing does not end the action; the question about sending still
    // follows.
    AskAndClear(SendNotes(Plan, false));
    if (!AskYesNo(Text("@Markiertesenden") + SendNotes(Plan, true))) return;
    const std::optional<TCustomersSent> Sent = SendMarked();
    // Nothing was started, so there are no counts to report. With no customer marked, in contrast,
    // an exchange that ran reports 0 of 0 in the information box.
    if (!Sent) return;
    if (Sent->Sent < Sent->Marked)
        ShowErrorBox(CustomersSentText(*Sent));
    else
        ShowInfoBox(CustomersSentText(*Sent));
}

std::string TCustomerRegister::CustomersSentText(const TCustomersSent& Sent) const {
    if (Sent.Sent == Sent.Marked)
        return ReplacePlaceholders(MessageOf(CountKey("@Gesendet", Sent.Sent)),
                                   {std::to_string(Sent.Sent)});
    // The singular goes by the marked customers, not the sent ones: 1 of 5 sent still needs the
    // plural text.
    std::string Message = MessageOf(CountKey("@Kundengesendet", Sent.Marked));
    // Each pass replaces the first "%d" left, so the order matters: Sent 2 and Marked 5 give "2
    // von 5". The German singular text has no "%d", and the loop then stops at once.
    for (int32_t Count : {Sent.Sent, Sent.Marked}) {
        const size_t At = Message.find("%d");
        if (At == std::string::npos) break;
        Message.replace(At, 2, std::to_string(Count));
    }
    return Message;
}

TCustomerImportResult TCustomerRegister::Import(const std::string& FileName) {
    // A long file takes seconds: the hourglass says the window works.
    if (Hooks_.SetBusyCursor) Hooks_.SetBusyCursor(true);
    const TScopeExit Normal([this] {
        if (Hooks_.SetBusyCursor) Hooks_.SetBusyCursor(false);
    });
    TCustomerImportResult Result;
    tcsvimport Reader(';');
    Reader.Open(FileName);
    // An Open that failed shows up here as Error, and so does a bad line; in both cases the table
    // has not been touched yet.
    const TCustomerImportRows Rows = CustomerImportRows(Reader, FileName);
    if (!Rows.Error.empty()) {
        Result.Error = Rows.Error;
        return Result;
    }
    OpenTables();
    TVDBDatabase* Database = TableMain_->GetDatabase();
    // A transaction that is already running belongs to whoever started it: the import then neither
    // commits it nor rolls it back.
    const bool OwnTransaction = Database != nullptr && !Database->GetInTransaction();
    if (OwnTransaction) Database->StartTransaction();
    // Line lives outside the try block so that the handler can still name the line that was being
    // stored.
    int32_t Line = 0;
    std::vector<TCustomerImportNote> Cuts;
    // Set before the first Append, because TableMainBeforePost would otherwise drop a line without
    // a customer number. The small struct below resets it on each way out, also after an error.
    Importing_ = true;
    struct TImportEnd {
        bool& Flag;
        ~TImportEnd() { Flag = false; }
    } ImportEnd{Importing_};
    try {
        for (; Line < static_cast<int32_t>(Rows.Rows.size()); ++Line) {
            TableMain_->Append();
            for (size_t Column = 0; Column < kCustomerImportColumns.size(); ++Column) {
                // A value longer than its column is cut to it, and named.
                if (SetFieldCut(*TableMain_, kCustomerImportColumns[Column],
                                Rows.Rows[static_cast<size_t>(Line)][Column])) {
                    // Field stays 0-based as in the columns array, while Line is already counted
                    // from 1; ImportMessage adds the one to Field when it writes the text.
                    Cuts.push_back(
                        {Line + 1, TImportRemark::Cut, 0, static_cast<int32_t>(Column),
                         TableMain_->FieldByName(kCustomerImportColumns[Column])->Size()});
                }
            }
            TableMain_->Post();
        }
        if (OwnTransaction) Database->Commit();
    } catch (const std::exception& E) {
        try {
            // The row being inserted is given up before the rollback, and the refresh afterwards
            // makes the table read what is really stored.
            if (TableMain_->State() == dsInsert) TableMain_->Cancel();
            if (OwnTransaction) Database->Rollback();
            TableMain_->Refresh();
        } catch (const std::exception&) {
            // The error below is the one the user needs; a rollback that
            // fails leaves the file to the engine's own repair.
        }
        Result.Error = LangMessage(kImportLineRefusedMessage, {std::to_string(Line + 1), E.what()});
        return Result;
    }
    Result.Rows = static_cast<int32_t>(Rows.Rows.size());
    Result.ConvertedFromUtf8 = Reader.Encoding() != TCsvEncoding::Cp1252;
    // The notes are made only after the rows are stored, from the lines Reader still holds and the
    // cuts collected on the way.
    Result.Notes = ImportNotes(Reader, std::move(Cuts));
    return Result;
}

std::string TCustomerRegister::ImportMessage(const TCustomerImportResult& Result) const {
    if (!Result.Error.empty()) return Result.Error;
    // Without the language texts the message still says what happened.
    auto ImportText = [this](std::string_view Id) { return MessageOf(Id); };
    std::string Message = ReplacePlaceholders(ImportText(CountKey("@ImportAnzahl", Result.Rows)),
                                              {std::to_string(Result.Rows)});
    if (Result.ConvertedFromUtf8) Message += "\r" + ImportText("@ImportUtf8");
    size_t Listed = 0;
    for (const TCustomerImportNote& Note : Result.Notes) {
        // The count is compared before it is raised, so 20 notes are listed and the next one ends
        // the loop.
        if (Listed++ == kCustomerImportListedNotes) break;
        const char* Key = Note.Remark == TImportRemark::Empty         ? "@ImportLeer"
                          : Note.Remark == TImportRemark::FewerFields ? "@ImportWenigeFelder"
                          : Note.Remark == TImportRemark::MoreFields  ? "@ImportVieleFelder"
                          : Note.Remark == TImportRemark::Cut         ? "@ImportGekuerzt"
                                                                      : "@ImportZeichen";
        // A note on a value names its field by its place in the line (as the
        // file has it) and by its column's title (as the window shows it).
        const std::vector<std::string> Values =
            Note.Field < 0
                ? std::vector<std::string>{std::to_string(Note.Line), std::to_string(Note.Fields),
                                           std::to_string(kCustomerImportFields)}
                : std::vector<std::string>{
                      std::to_string(Note.Line), std::to_string(Note.Field + 1),
                      ColumnTitle(kCustomerImportColumns[static_cast<size_t>(Note.Field)]),
                      std::to_string(Note.Width)};
        Message += "\r" + ReplacePlaceholders(ImportText(Key), Values);
    }
    // With 23 notes, the last line counts the 3 that were not listed.
    if (Result.Notes.size() > kCustomerImportListedNotes) {
        const size_t More = Result.Notes.size() - kCustomerImportListedNotes;
        Message += "\r" + ReplacePlaceholders(
                              ImportText(CountKey("@ImportWeitere", static_cast<int64_t>(More))),
                              {std::to_string(More)});
    }
    return Message;
}
