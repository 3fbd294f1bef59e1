// TCustomerRegister: the logic of the customer window, without widgets.
//
// It keeps table Anlagen of the main database through two table components:
// TableMain, which the window's grid and edits show, and TAbleMain2, the
// source row of a duplication. Searching, numbering, marking, the import and
// the exchanges with the instrument live here; the window only forwards its
// clicks and its 100 ms timer (Timer1Timer), so tests drive all of it with
// a tick they count.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "app/instrument/link/device_link.h"
#include "app/records/customers/customer_import.h"

class TTableWatch;
class TVDBTable;

// The main database's name, as the global object's database component has it.
inline constexpr const char* kCustomerDatabaseName = "QLVDB";
inline constexpr const char* kCustomerTableName = "Anlagen";
inline constexpr const char* kCustomerIndexFields = "KndNr";
// Ticks of 100 ms between the last change of the search text and the search.
inline constexpr int32_t kCustomerSearchDelay = 7;
// The instrument's customer memory is cleared only with this code.
inline constexpr const char* kClearCustomersCommand = "W301402316";

struct TCustomerRegisterHooks {
    // Asks for a customer number (caption, header text, label, proposal,
    // the characters the number column takes: typing stops there); nothing
    // when cancelled.
    std::function<std::optional<std::string>(const std::string& Caption, const std::string& Header,
                                             const std::string& Label, const std::string& Proposal,
                                             int MaxLength)>
        AskNumber;
    // Opens the measurements of "KndNr; AName"; empty: nothing happens.
    std::function<void(const std::string& Customer)> ShowMeasurements;
    // Hourglass on (true) and off while an exchange runs; may be empty.
    std::function<void(bool Busy)> SetBusyCursor;
    // The instrument link; null: no exchange starts.
    TDeviceLink* Link = nullptr;
    // The window's message texts by key ("@NeuerKunde"); empty: the
    // language texts of window "FormKunden".
    std::function<std::string(std::string_view Id)> Text;
};

// The customer grid's columns in order: the field and its German title. The
// language texts key a title "DBGrid1" + the column's two-digit index +
// "\TITLE"; the import's message names a field by it.
struct TCustomerColumn {
    const char* Field;
    const char* Title;
};
inline constexpr const char* kCustomerGridName = "DBGrid1";
inline constexpr TCustomerColumn kCustomerGridColumns[] = {
    {"KndNr", "Kundennr."},       {"AName", "Anlage"},
    {"AStrasse", "Stra\xDF" "e"},   {"APLZ", "PLZ"},
    {"AOrt", "Ort"},              {"ATel", "Telefon"},
    {"KName", "Kunde"},           {"KStrasse", "Kunde Stra\xDF" "e"},
    {"KPLZ", "Kunde PLZ"},        {"KOrt", "Kunde Ort"},
    {"KTel", "Kunde Telefon"},    {"KFax", "Fax"},
    {"KEmail", "E-Mail"},         {"KMobil", "Mobil"},
    {"AnlagenArt", "Anlagenart"}, {"LetzteMessung", "Letzte Messung"},
    {"NaechsteMessung", "N\xE4" "chste Messung"}, {"Notizen", "Notizen"},
    {"Mark", "M"}};

// What the user is told about one imported line. Every line becomes a
// customer; these are the lines that did not come in whole, and the values
// that did not.
enum class TImportRemark {
    Empty,          // an empty line: a customer without any value
    FewerFields,    // the columns after the last field stay empty
    MoreFields,     // the fields after the fifteenth are left out
    LostCharacter,  // a value: a character the register cannot hold became "?"
    Cut             // a value: longer than its column, cut to the column's width
};
struct TCustomerImportNote {
    int32_t Line = 0;    // 1-based, as an editor counts
    TImportRemark Remark = TImportRemark::Empty;
    int32_t Fields = 0;  // the fields the line holds (a note on the line)
    int32_t Field = -1;  // a note on a value: its 0-based place in the line
    int32_t Width = 0;   // Cut: the characters the column holds
    bool operator==(const TCustomerImportNote&) const = default;
};

// The outcome of an import: the rows stored, or the one error that stopped
// it (then no row of the file is stored).
struct TCustomerImportResult {
    int32_t Rows = 0;
    std::string Error;  // CP1252; empty: imported
    // In line order; in a line, the line's own note first, then the values'
    // in field order.
    std::vector<TCustomerImportNote> Notes;
    bool ConvertedFromUtf8 = false;
};

// The fields of a CSV line that become columns.
inline constexpr int32_t kCustomerImportFields = 15;
// Notes listed in the message; the rest are counted.
inline constexpr size_t kCustomerImportListedNotes = 20;

// "W303" + KndNr in 16 columns + two blanks + AName in 20 columns.
std::string CustomerSendCommand(std::string_view KndNr, std::string_view AName);
// A search text and a name, both converted with UpperTransliterate: whether
// the name holds the text.
bool CustomerNameMatches(std::string_view ConvertedSearch, std::string_view Name);

// What a sending of the marked customers will do, told in its question: the
// marked customers of the register, those of them the search lets through
// (the ones sent), and the numbers of those the instrument takes cut.
struct TCustomerSendPlan {
    int32_t Marked = 0;
    int32_t Passing = 0;
    std::vector<std::string> Cut;
};
// The widths the instrument keeps of a customer sent.
inline constexpr size_t kSentNumberWidth = 16;
inline constexpr size_t kSentPlantWidth = 20;
// Customers named in the question; the rest are counted.
inline constexpr size_t kSendListedCuts = 10;

// How many marked customers a sending found, and how many of them reached
// the instrument.
struct TCustomersSent {
    int32_t Marked = 0;
    int32_t Sent = 0;
};

class TCustomerRegister {
public:
    explicit TCustomerRegister(TCustomerRegisterHooks Hooks,
                               const std::string& DatabaseName = kCustomerDatabaseName);
    ~TCustomerRegister();
    TCustomerRegister(const TCustomerRegister&) = delete;
    TCustomerRegister& operator=(const TCustomerRegister&) = delete;

    TVDBTable& TableMain() { return *TableMain_; }
    TVDBTable& TAbleMain2() { return *TAbleMain2_; }

    // Positions on Customer at the search two ticks from now.
    void ShowCustomer(const std::string& Customer);
    // A change of the search edit: the search runs seven ticks later.
    void EditSuchChange(const std::string& Text);
    const std::string& SearchText() const { return SearchText_; }
    // The 100 ms tick: the search runs when the delay goes from 1 to 0.
    void Timer1Timer();
    void ApplySearch();
    bool Filtered() const;

    int32_t SearchDelay = 0;
    std::string GotoCustomer;

    // The proposal for a new number: "00000001" for an empty register,
    // otherwise the last number (in KndNr order) counted up.
    std::string NextNumberProposal();
    void BtNeuClick();
    void Kundeduplizieren1Click();
    void BtGleichClick();
    void Kundeloeschen1Click();
    void BtMarkClick();
    void Alle1Click();
    void BtMessdatenClick();
    // The clearing after its question; a clearing the instrument did not
    // answer is told in one box.
    void BtLeerenClick();
    // The sending after its question; one box then says how many customers
    // were sent, and when it stopped before the last marked one, that the
    // rest were not.
    void BtSendenClick();
    // What the sending would do now.
    TCustomerSendPlan PlanSend();
    // The lines the clearing and the send questions add (each begins with
    // "\r"): a search that leaves marked customers out, and, for the send
    // question (WithCuts), the customers the instrument takes cut.
    std::string SendNotes(const TCustomerSendPlan& Plan, bool WithCuts) const;
    // The marked customers sent; nothing when no exchange started (a busy
    // link, or a port the link reported it could not open).
    std::optional<TCustomersSent> SendMarked();
    // "%1 Kunden an das Ger\xE4t gesendet.", or when some were not,
    // "%d von %d markierten Kunden ..." with Sent's counts.
    std::string CustomersSentText(const TCustomersSent& Sent) const;
    // Every line of the file becomes a customer, or none does.
    TCustomerImportResult Import(const std::string& FileName);
    // The one message after an import: the error, or how many customers
    // came in, which lines did not come in whole and which values lost a
    // character or were cut (line, field and the column's title), in the
    // window's language.
    std::string ImportMessage(const TCustomerImportResult& Result) const;
    // The title of the grid column of Field in the window's language.
    std::string ColumnTitle(std::string_view Field) const;

private:
    std::string Text(std::string_view Id) const;
    // Text, or German when the language texts do not have Id.
    std::string TextOr(std::string_view Id, const char* German) const;
    // A message of the import or the sending: Text, or its German wording.
    std::string MessageOf(std::string_view Id) const;
    void TableMainBeforePost();
    void TableMainFilterRecord(bool& Accept);
    // Asks for a new number until it is free; the number, or nothing.
    std::optional<std::string> AskFreeNumber(const std::string& Caption, std::string Proposal);
    void SetFilter(bool On);
    // Opens the tables, or brings TableMain's rows up to date when another
    // program changed them.
    void OpenTables();
    // OpenTables, and whether the row the window stands on is still the one
    // the user chose: false when it is gone (or the table is empty), and
    // the action on it stops.
    bool OpenOnRow();
    // The clearing after its question was answered yes; false when the
    // instrument did not answer it.
    bool ClearInstrument();
    // The clearing's question with Notes added, and on yes the clearing.
    void AskAndClear(const std::string& Notes);
    // The numbers of Numbers joined, the last ones counted.
    std::string NumberList(const std::vector<std::string>& Numbers, size_t Listed) const;

    TCustomerRegisterHooks Hooks_;
    std::unique_ptr<TVDBTable> TableMain_;
    std::unique_ptr<TVDBTable> TAbleMain2_;
    std::unique_ptr<TTableWatch> Watch_;
    std::string SearchText_;
    std::string ConvertedSearch_;
    // The import runs: it takes an empty line as a customer without data
    // and names that line in its report.
    bool Importing_ = false;
};
