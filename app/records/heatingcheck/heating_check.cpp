// The heating check's logic; see heating_check.h.
#include "app/records/heatingcheck/heating_check.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "app/base/dialogs/pending_edits.h"
#include "app/base/text/date_tools.h"
#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"
#include "app/instrument/measurements/measurement_record.h"
#include "app/records/common/field_cut.h"
#include "app/records/heatingcheck/building_data.h"
#include "app/records/picker/lookup_result.h"
#include "app/reports/print/print_producer.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/codepage/codepage.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/field.h"
#include "platform/dataset/fields.h"
#include "platform/datetime/datetime.h"

// A row's index is its group number, and code relies on it: ScoreHeatingCheck adds groups 0 to 2
// to generation, 3 to 5 to distribution, 6 and 7 to transfer, BuildFromMeasurement derives the
// value numbers from it, and the protocol names groups by it. Points are indexed by option:
// "reskesselregelung" with option 2 gives 7. Texts are in code page 1252; a literal is split after
// an escape such as \xFC where the next letter would be read as a further hex digit.
const std::array<THeatingCheckAssessment, kHeatingCheckAssessmentCount> kHeatingCheckAssessments = {{
    {"resbrennwert", "pbrennwert", 2, {0, 5, 0, 0, 0, 0}, nullptr, 0,
     {"-", "Nein", "Ja", nullptr, nullptr, nullptr}},
    {"reskessldim", "pkesseldim", 2, {0, 5, 0, 0, 0, 0}, nullptr, 0,
     {"-", "zu hoch", "gut", nullptr, nullptr, nullptr}},
    {"reskesselregelung", "pkesselregelung", 5, {0, 10, 7, 5, 2, 0}, "zregelung", 10,
     {"-", "ohne", "Raumgef\xFChrt", "Raumgef./Zeit", "Aussentemp.", "Aussentemp./Zeit"}},
    {"resphdrab", "phydrab", 3, {0, 7, 3, 0, 0, 0}, nullptr, 0,
     {"-", "nicht durchgef\xFChrt", "ann\xE4hernd druchgef\xFChrt", "durchgef\xFChrt", nullptr,
      nullptr}},
    {"respumpe", "ppumpe", 4, {0, 10, 5, 5, 0, 0}, nullptr, 0,
     {"-", "\xFC" "berdimensioniert", "korrekt dimensioniert", "geregelt, zu hoch eingestellt",
      "geregelt, korrekt eingestellt", nullptr}},
    {"resrohrdaemm", "prohrdaemm", 3, {0, 20, 10, 0, 0, 0}, nullptr, 0,
     {"-", "ohne", "m\xE4\xDF" "ig", "nach EnEV", nullptr, nullptr}},
    {"resheizventil", "pheizventil", 5, {0, 15, 10, 6, 2, 0}, "zheizventil", 15,
     {"-", "Handrad-Regelung", "Thermostatventil ohne CENCER", "Thermostatventil alt",
      "Thermostatventil neu", "Elektr. Ventil mit Zeitprogramm"}},
    {"resfussb", "pfussb", 3, {0, 15, 3, 0, 0, 0}, nullptr, 0,
     {"-", "Handventil", "Einzelraumregelung", "Einzeraumregelung mit Zeitprogramm", nullptr,
      nullptr}},
}};

namespace {

// The transfer subtotal and the total are capped.
constexpr int32_t kMaxTransferPoints = 15;
// The subtotals reach at most 48 + 37 + 15 = 100, so with the present table the cap equals the
// highest possible sum.
constexpr int32_t kMaxTotalPoints = 100;
// The grey of the protocol's bands and the white that hides what lies below.
constexpr int32_t kGrey = 0xD7D7D7;
constexpr int32_t kWhite = 0xFFFFFF;
// The colour scale: bars of 4 mm from green over yellow to red.
constexpr int32_t kScaleBars = 40;

// Nearest integer (halves to even) of a points formula, limited to 0 .. Max
// before it is narrowed, so that an absurd loss cannot overflow.
int32_t LossPoints(double Loss, double Offset, double Span, double Scale, int32_t Max) {
    // A flue gas loss of 7 gives (7 - 1) / 9 * 12 = 8 points. A loss of 20 gives 25.3, which is
    // held at 16 before rounding and then limited to 15.
    const double Raw = (Loss - Offset) / Span * Scale;
    // NaN compares false with both bounds, so it would pass through std::clamp and reach the
    // integer cast, where the result is undefined.
    if (std::isnan(Raw)) return 0;
    return ClampValue(static_cast<int32_t>(Round(std::clamp(Raw, -1.0, Max + 1.0))), 0, Max);
}

std::string Field(TDataSet& Set, const char* Name) {
    return Set.FieldByName(Name)->AsString();
}

// Cancels an insert or edit that did not reach its post.
class TPendingRow {
public:
    // Keeps only a reference, so the data set must outlive the guard. Call Done right after a
    // successful post; each other way out of the scope, by return or exception, cancels the row.
    explicit TPendingRow(TDataSet& Set) : Set_(Set) {}
    ~TPendingRow() {
        if (Done_) return;
        // The destructor may run while another exception unwinds the stack, and a second one
        // leaving it would end the program.
        try {
            if (Set_.State() == dsInsert || Set_.State() == dsEdit) Set_.Cancel();
        } catch (const std::exception&) {
            // The error that stopped the post is the one that counts.
        }
    }
    void Done() { Done_ = true; }

private:
    TDataSet& Set_;
    bool Done_ = false;
};

// A text as one print command line may carry it: a line end inside a field
// would split the command and turn the rest into commands of its own.
std::string PrintText(std::string Text) {
    // The cast matters: where char is signed, an umlaut such as \xFC is negative, would compare as
    // less than 32 and be blanked.
    for (char& C : Text)
        if (static_cast<unsigned char>(C) < 32) C = ' ';
    return Text;
}

// A memo's lines; it keeps CR LF line ends, and a final line end starts no
// line of its own.
std::vector<std::string> MemoLines(const std::string& Memo) {
    // "A\r\n\r\nB\r\n" gives "A", an empty line and "B"; an empty memo gives no lines at all.
    std::vector<std::string> Lines;
    size_t Start = 0;
    while (Start < Memo.size()) {
        size_t End = Memo.find('\n', Start);
        // A last line without a line end runs to the end of the memo; Start then lies past the
        // size and the loop stops.
        if (End == std::string::npos) End = Memo.size();
        std::string Line = Memo.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        Lines.push_back(std::move(Line));
        Start = End + 1;
    }
    return Lines;
}

// The protocol's lines, its fixed texts written as the reader sees them.
class TProtocol {
public:
    // Reads whatever record Row stands on and never moves it, so the caller positions the row
    // first.
    explicit TProtocol(TDataSet& Row) : Row_(Row) {}

    std::vector<std::string> Lines;

    // Fixed texts are UTF-8 in the source and are converted here, while Lines holds code page
    // 1252. Field contents already are in that code page and must go through the overload below or
    // Text, as a second conversion would garble their umlauts.
    void Add(std::initializer_list<const char*> Items) {
        for (const char* Item : Items) Lines.push_back(Utf8ToCp1252(Item));
    }
    void Add(const std::string& Line) { Lines.push_back(Line); }
    void Text(const std::string& Code, const std::string& Value) { Lines.push_back(Code + Value); }

    // For single-line output. A memo needs Raw instead, because the line ends that MemoLines
    // splits at would already be blanks here.
    std::string Str(const char* Name) { return PrintText(Field(Row_, Name)); }
    std::string Raw(const char* Name) { return Field(Row_, Name); }
    // A field the user left empty prints empty, not as 0.
    std::string Int(const char* Name) {
        TField* F = Row_.FieldByName(Name);
        return F->IsNull() ? std::string() : IntToStrWidth(F->AsInteger(), 0);
    }
    int32_t Value(const char* Name) { return Row_.FieldByName(Name)->AsInteger(); }
    std::string Float(const char* Name) {
        TField* F = Row_.FieldByName(Name);
        return F->IsNull() ? std::string() : FloatToStrWidth(0, 1, F->AsFloat());
    }
    // A value with its unit, or nothing when the value is empty.
    static std::string WithUnit(const std::string& Value, const std::string& Unit) {
        return Value.empty() ? Value : Value + Unit;
    }
    // A check without a day prints none rather than the calendar's day 0.
    std::string Date(const char* Name) {
        TField* F = Row_.FieldByName(Name);
        return F->IsNull() ? std::string() : FormatDateDE(F->AsDateTime());
    }
    std::string Assessment(int32_t Group) {
        // The row may hold any number, and it is used as an index into the option texts, hence the
        // limit to 0 .. 5.
        const int32_t Option =
            ClampValue(Value(kHeatingCheckAssessments[static_cast<size_t>(Group)].OptionField), 0, 5);
        return HeatingCheckOptions[static_cast<size_t>(Group)][static_cast<size_t>(Option)];
    }
    static std::string Colour(int32_t Value) { return "RC" + IntToStrWidth(Value, 8); }

    // One row of page 2: label, possible points, assessment, points.
    void Row(const char* Font, const char* Label, const char* Possible, const std::string& Rating,
             const char* Points) {
        // Font is set anew for each row because the previous row ended with the font of its
        // assessment and points columns.
        Add({Font, "XX005"});
        Text("TL060", Utf8ToCp1252(Label));
        Text("TL030", Utf8ToCp1252(Possible));
        Add({"ZE010b   Arial"});
        Text("TL050", Rating);
        Text("TR020", Int(Points));
        Add({"nl"});
    }
    // Max is added without conversion and so has to be plain ASCII. NewLines sets the distance to
    // the next band, which has no absolute position of its own.
    void Subtotal(const char* Font, const char* Max, const char* Sum, int32_t NewLines) {
        Add({Font, "XX005", "TL060Zwischensumme"});
        Text("TL080", Max);
        Add({"ZE010b   Arial"});
        Text("TR020", Int(Sum));
        for (int32_t I = 0; I < NewLines; ++I) Add({"nl"});
    }
    void Band(const char* Number, const char* Title) {
        Add({"XX000"});
        Add(Colour(kGrey));
        Add({"RE167007", "ZE010b  Arial", "XX001", "Y+001", Number, "XX005", Title, "nl", "nl"});
    }

private:
    TDataSet& Row_;
};

// Appends page 1 as a sequence of commands in which position, font and colour apply to what
// follows, so moving a line changes the ones after it. The "PG" at the end closes the page before
// HeatingCheckProtocol adds the second.
void Page1(TProtocol& P) {
    const std::string Grey = TProtocol::Colour(kGrey);
    const std::string White = TProtocol::Colour(kWhite);
    P.Add({"TIHeizungscheck", "ML020", "MT017"});
    P.Add({"RA070033", "ZE008   Arial", "XX001", "YY001", "T+Adressfeld"});
    P.Add({"XX072", "YY000", "RA095009", "XX074", "YY001", "T+Tag der Inspektion:  ",
           "ZE010b  Arial"});
    P.Text("T+", P.Date("datum"));
    P.Add({"ZE008   Arial", "XX072", "YY012", "RA095009", "XX074", "YY013",
           "T+Inspektion von Heizungsanlagen nach DIN EN 15378 NA", "nl", "ZE006   Arial", "XX074",
           "T+Vereinfachtes Verfahren"});
    P.Add({"ZE008   Arial", "XX072", "YY024", "RA095009"});

    // Builds the field names from Prefix, so "adr1" reads adr1name1, adr1name2, adr1strasse,
    // adr1plz and adr1ort. X is the text column and is set again for each line.
    auto Address = [&P](const char* X, const char* Head, const char* Prefix) {
        const std::string Name1 = std::string(Prefix) + "name1";
        const std::string Name2 = std::string(Prefix) + "name2";
        const std::string Street = std::string(Prefix) + "strasse";
        const std::string Postcode = std::string(Prefix) + "plz";
        const std::string Town = std::string(Prefix) + "ort";
        P.Add({Head, "ZE010b  Arial", "nl"});
        // An empty second name still takes its line, which keeps street and town at the same
        // height in both address boxes.
        for (const std::string& Name : {Name1, Name2, Street}) {
            P.Add({X});
            P.Text("T+", P.Str(Name.c_str()));
            P.Add({"nl"});
        }
        P.Add({X});
        P.Text("T+", P.Str(Postcode.c_str()) + " " + P.Str(Town.c_str()));
        P.Add({"nl"});
    };
    P.Add({"XX000", "YY036", "RA070033", "ZE008   Arial", "XX001", "YY037"});
    Address("XX001", "T+Anschrift des Eigentümers/Verwalters", "adr1");
    P.Add({"XX072", "YY036", "RA095033", "ZE008   Arial", "XX074", "YY037"});
    Address("XX074", "T+Betreiber / Aufstellungsort der Anlage", "adr2");

    P.Add({"XX000", "YY075", "ZE018b  Arial", "T+Inspektionsbericht  ", "ZE012   Arial", "Y+002",
           "T+zum Heizungs-Check"});

    P.Add({"XX000", "YY083"});
    P.Add(Grey);
    P.Add({"RE167005", "ZE008b  Arial", "XX001", "YY084", "T+Angaben zum Wohngebäude:"});
    P.Add({"ZE008   Arial", "XX000", "YY089", "RA024004", "T+Baujahr", "XX024", "RA045004",
           "T+Wärmeschutzstandard", "XX069", "RA028004", "T+Geschosshöhe", "XX097", "RA028004",
           "T+Geschosszahl", "XX125", "RA042004", "T+Gebäudeart", "XX000", "YY093", "RA024008",
           "XX024", "RA045008", "XX069", "RA028008", "XX097", "RA028008", "XX125", "RA042008",
           "ZE010b  Arial", "Y+001", "XX000"});
    P.Text("T+ ", P.Int("gebbaujahr"));
    P.Add({"XX024"});
    P.Text("T+ ", P.Str("gebwschutz"));
    P.Add({"XX069"});
    // Without WithUnit an empty storey height would print as a lone " m".
    P.Text("T+ ", TProtocol::WithUnit(P.Float("gebgeschosshoehe"), " m"));
    P.Add({"XX097"});
    P.Text("T+ ", P.Int("gebgeschosszahl"));
    P.Add({"XX125"});
    P.Text("T+ ", P.Str("gebart"));
    P.Add({"ZE008   Arial", "XX000", "YY0102", "RA069004", "T+Beheizte Gebäudefläche in m2",
           "XX069", "RA098004", "T+Anzahl der Wohneinheiten", "XX000", "YY0106", "RA069008",
           "XX069", "RA098008", "ZE010b  Arial", "Y+001", "XX000"});
    // The superscript is not ASCII, so this unit needs the conversion that " m" and " kW" do
    // without.
    P.Text("T+ ", TProtocol::WithUnit(P.Float("gebheizflaeche"), Utf8ToCp1252(" m²")));
    P.Add({"XX069"});
    P.Text("T+ ", P.Int("gebwohneinheiten"));

    P.Add({"XX000", "YY118"});
    P.Add(Grey);
    P.Add({"RE167005", "ZE008b  Arial", "XX001", "YY119", "T+Wärmeerzeuger:"});
    P.Add({"ZE008   Arial", "XX000", "YY124", "RA070004", "T+Hersteller, Typ, Hersteller.Nr.",
           "XX070", "RA029004", "T+Errichtung", "XX099", "RA029004", "T+Brennstoff", "XX128",
           "RA039004", "T+Nennwärmeleistung", "XX000", "YY128", "RA070008", "XX070", "RA029008",
           "XX099", "RA029008", "XX128", "RA039008", "ZE010b  Arial", "Y+001", "XX000"});
    P.Text("T+ ", P.Str("wekessel"));
    P.Add({"XX070"});
    P.Text("T+ ", P.Int("weerrichtung"));
    P.Add({"XX099"});
    P.Text("T+ ", P.Str("webrennstoff"));
    P.Add({"XX128"});
    P.Text("T+ ", TProtocol::WithUnit(P.Int("weleistung"), " kW"));
    P.Add({"ZE008   Arial", "XX000", "YY137", "RA050004", "T+Feuerstättenart", "XX050",
           "RA049004", "T+Betriebsweise", "XX099", "RA068004", "T+Art der Anlage", "XX000", "YY141",
           "RA050008", "XX050", "RA049008", "XX099", "RA068008", "ZE010b  Arial", "Y+001",
           "XX000"});
    P.Text("T+ ", P.Str("wefeuerstaettenart"));
    P.Add({"XX050"});
    P.Text("T+ ", P.Str("webetriebsweise"));
    P.Add({"XX099"});
    P.Text("T+ ", P.Str("weanlageart"));

    P.Add({"XX000", "YY153"});
    P.Add(Grey);
    P.Add({"RE167005", "ZE008b  Arial", "XX001", "YY154",
           "T+Bewertung der Heizungsanlage (Punkte):"});
    P.Add({"ZE008   Arial", "XX000", "YY159", "RA041004", "T+1.Wärmeerzeugung", "XX041",
           "RA041004", "T+2.Wärmeverteilung", "XX082", "RA041004", "T+3.Wärmeübergabe", "XX123",
           "RA044004", "T+Gesamt", "XX000", "YY163", "RA041008", "XX041", "RA041008", "XX082",
           "RA041008", "XX123", "RA044008", "ZE010b  Arial", "Y+001", "XX000"});
    // The points printed here and below are read from the row, not calculated. They are as fresh
    // as the last post, since TableMainBeforePost writes them.
    P.Text("T+ ", P.Int("psumme1"));
    P.Add({"XX041"});
    P.Text("T+ ", P.Int("psumme2"));
    P.Add({"XX082"});
    P.Text("T+ ", P.Int("psumme3"));
    P.Add({"XX123"});
    P.Text("T+ ", P.Int("psumme"));

    P.Add({"ZE010b  Arial", "XX000", "YY174", "T+Heizungsanlagenbewertung", "ZE008   Arial",
           "XX000", "YY178", "T+optimale Anlage", "XX070", "T+Sie sollten aktiv werden", "XX137",
           "T+ineffiziente Anlage", "XX000", "YY182", "RA167020", "YY183"});
    for (int32_t K = 0; K < kScaleBars; ++K) {
        // Red rises from 0 to 200 over the first 21 bars while green stays at 200; after that
        // green falls by 10 per bar, down to 10 at the last one, K = 39.
        const int32_t Red = K <= 20 ? 10 * K : 200;
        const int32_t Green = K <= 20 ? 200 : 200 - 10 * (K - 20);
        // Bars start 4 apart, from XX003 for K = 0 to XX159 for K = 39.
        P.Text("XX", IntToZeroStr(3 + 4 * K, 3));
        // Red is the low byte and green the next one: the first bar has 0 + 256 * 200 = 51200.
        P.Text("RC", IntToZeroStr(Red + 256 * Green, 9));
        P.Add({"RF004018"});
    }
    // The white area has to follow the bars, as it covers part of them, and the scale's figures
    // follow it so that they stay visible.
    P.Add({"XX001", "YY189"});
    P.Add(White);
    P.Add({"RF165006", "ZE010b  Arial", "XX003", "YY189", "T+0", "XX042", "T+25", "XX082", "T+50",
           "XX122", "T+75", "XX157", "T+100"});
    P.Add({"YY183"});
    P.Add(TProtocol::Colour(0));
    // The total comes from the row; whatever it holds, the position fits.
    const double Position = std::clamp(P.Value("psumme") * 1.65 - 3, -999.0, 999.0);
    // A total of 40 gives 40 * 1.65 - 3 = 63, printed as XX063; a total of 100 gives XX162.
    P.Text("XX", IntToZeroStr(static_cast<int32_t>(Round(Position)), 3));
    P.Add({"RF003018"});
    P.Add(White);

    P.Add({"ZE008   Arial", "XX000", "YY207", "T+Empfehlung für den Betreiber / Eigentümer",
           "XX000", "YY211", "RA167024", "ZE010b  Arial", "XX001", "YY211"});
    // Split first and cleaned line by line afterwards. Cleaning the whole memo first would turn
    // its line ends into blanks and print it as one line.
    const std::vector<std::string> Recommendation = MemoLines(P.Raw("empfehlung"));
    // Lines beyond the limit are left out, because the date and signature row below stands at a
    // fixed height and would be overprinted.
    for (size_t I = 0; I < Recommendation.size() && I < static_cast<size_t>(kHeatingCheckRecommendationLines); ++I) {
        P.Add({"XX001"});
        P.Text("T+", PrintText(Recommendation[I]));
        P.Add({"nl"});
    }
    P.Add({"ZE008   Arial", "XX000", "YY250", "LH167", "XX000", "YY251", "T+Datum", "XX030",
           "T+Unterschrift", "PG"});
}

}  // namespace

// An unknown group scores 0 and an option outside the group's range counts as the nearest valid
// one: group 2 with option 9 is read as option 5 and scores 0.
int32_t HeatingCheckPoints(int32_t Group, int32_t Option) {
    if (Group < 0 || Group >= kHeatingCheckAssessmentCount) return 0;
    const THeatingCheckAssessment& A = kHeatingCheckAssessments[static_cast<size_t>(Group)];
    return A.Points[static_cast<size_t>(ClampValue(Option, 0, A.MaxOption))];
}

// Takes losses, options and the two flags from S and fills in points and sums; options out of
// range are corrected in S as well. It touches no table, TableMainBeforePost carries the values in
// both directions.
void ScoreHeatingCheck(THeatingCheckScore& S) {
    // Each loss scores 0 up to 1 percent and then rises in a straight line to its maximum. A
    // surface loss of 2.5 gives 1.5 / 3 * 8 = 4 points, a ventilation loss of 2.4 gives 1.4 / 3.5
    // * 5 = 2.
    S.FlueGasPoints = LossPoints(S.FlueGasLoss, 1, 9, 12, 15);
    S.SurfacePoints = LossPoints(S.SurfaceLoss, 1, 3, 8, 8);
    S.VentilationPoints = LossPoints(S.VentilationLoss, 1, 3.5, 5, 5);
    for (int32_t G = 0; G < kHeatingCheckAssessmentCount; ++G) {
        const THeatingCheckAssessment& A = kHeatingCheckAssessments[static_cast<size_t>(G)];
        // A reference, so the limited option goes back into S and from there into the row.
        int32_t& Option = S.Options[static_cast<size_t>(G)];
        Option = ClampValue(Option, 0, A.MaxOption);
        int32_t Points = HeatingCheckPoints(G, Option);
        // The flag adds 2 points within the group's maximum. In group 2, option 2 becomes 7 + 2 =
        // 9, while option 1 stays at 10 instead of 12. Option 0 with the flag set scores 2.
        if (A.ExtraField != nullptr) {
            // Tied to the table's order: group 2 has "zregelung", and the other group with an
            // extra field, 6, has "zheizventil". A third such group would need its own flag here.
            const bool Extra = G == 2 ? S.ControlTooHigh : S.ValvesUnfavourable;
            if (Extra) Points += 2;
            Points = ClampValue(Points, 0, A.MaxPoints);
        }
        S.Points[static_cast<size_t>(G)] = Points;
    }
    const auto& P = S.Points;
    // At most 15 + 8 + 5 from the losses and 5 + 5 + 10 from the groups, the 48 that page 2 prints
    // as the maximum.
    S.Generation = S.SurfacePoints + S.VentilationPoints + S.FlueGasPoints + P[0] + P[2] + P[1];
    S.Distribution = P[3] + P[4] + P[5];
    // Each of the two groups can reach 15 on its own, so their sum could be 30 without the cap.
    S.Transfer = std::min(P[6] + P[7], kMaxTransferPoints);
    S.Total = std::min(S.Generation + S.Distribution + S.Transfer, kMaxTotalPoints);
}

// "10115 Berlin" gives "10115" and "Berlin". "D-10115 Berlin" and "12 Musterdorf" come back whole
// as the town, and empty input gives two empty texts.
TPostalPlace SplitPostalPlace(const std::string& PlzOrt) {
    // A postcode is the run of digits the text begins with, four digits or
    // more as every postcode has, and it must fit the postcode's column; the
    // town follows after blanks. Anything else is all town.
    constexpr size_t KMinDigits = 4;
    constexpr size_t KMaxDigits = 10;
    const std::string Text = TrimBlanks(PlzOrt);
    size_t Digits = 0;
    while (Digits < Text.size() && Text[Digits] >= '0' && Text[Digits] <= '9') ++Digits;
    // Only the end of the text or a blank ends a postcode. "1011AB Amsterdam" therefore stays
    // whole, while "1011 AB Amsterdam" is split into "1011" and "AB Amsterdam".
    const bool Separated = Digits == Text.size() || Text[Digits] == ' ';
    if (Digits < KMinDigits || Digits > KMaxDigits || !Separated) return {std::string(), Text};
    return {Text.substr(0, Digits), TrimBlanks(std::string_view(Text).substr(Digits))};
}

// Prints the current record as it stands and changes nothing in it. Page1 comes first because its
// last command ends the page; everything added afterwards belongs to page 2.
std::vector<std::string> HeatingCheckProtocol(TDataSet& Row) {
    TProtocol P(Row);
    Page1(P);
    // Page 2.
    P.Add({"XX000", "YY000"});
    P.Add(TProtocol::Colour(kGrey));
    P.Add({"RE167007", "ZE010b  Arial", "XX005", "YY001", "T+Anwendung Wohngebäude"});
    P.Add({"ZE008b  Arial", "XX005", "YY010", "TL060Heizungsanlagenbewertung", "TL030Mögl.Punkte",
           "TL050Bewertung", "T+Punkte", "nl", "ZE008   Arial", "TL065",
           "TL030für Verbesserungs-", "TL050", "T+für Verbesserungs-", "nl", "TL065",
           "TL030potenzial", "TL050", "T+potenzial", "nl", "TL065", "TL030", "TL050",
           "T+(0 Punkte = optimal)", "nl"});
    P.Add({"XX000", "YY030"});
    P.Add(TProtocol::Colour(kGrey));
    P.Add({"RE167007", "ZE010b  Arial", "XX001", "YY031", "T+1.", "XX005", "T+Wärmeerzeuger",
           "nl", "nl"});
    const char* First = "ZE010   Arial";
    const char* Other = "ZE010    Arial";
    P.Row(First, "Abgasverlust nach 1.BImSchV", "0 bis 15", P.Float("resqa") + "%", "pqa");
    P.Row(Other, "Oberflächenverluste", "0 bis 8", P.Float("resof") + "%", "pof");
    P.Row(Other, "Ventilationsverluste", "0 bis 5", P.Float("resvl") + "%", "pvl");
    // The group number given to Assessment and the points field at the end must belong to the same
    // row of kHeatingCheckAssessments, here and in the rows below.
    P.Row(Other, "Brennwertnutzung ja/nein", "0 / 5", P.Assessment(0), "pbrennwert");
    P.Row(Other, "Kessel überdimensioniert ja/nein", "0 / 5", P.Assessment(1), "pkesseldim");
    P.Row(Other, "Kessel Regelung", "0 bis 10", P.Assessment(2), "pkesselregelung");
    P.Add({"nl"});
    // The maxima in the subtotals are fixed texts. If points in the table change, 48, 37 and 15
    // have to be changed by hand, as do the ranges in the rows.
    P.Subtotal(Other, "max. 48", "psumme1", 3);

    P.Band("T+2.", "T+Wärmeverteilung");
    P.Row(First, "Hydraulischer Abgleich", "0 / 3 / 7", P.Assessment(3), "phydrab");
    P.Row(First, "Pumpe", "0 bis 10", P.Assessment(4), "ppumpe");
    P.Row(First, "Rohrdämmung", "0 bis 20", P.Assessment(5), "prohrdaemm");
    P.Add({"nl"});
    P.Subtotal(First, "max. 37", "psumme2", 3);

    P.Band("T+3.", "T+Wärmeübergabe");
    P.Row(First, "Heizkörperregelung", "0 bis 15", P.Assessment(6), "pheizventil");
    P.Row(First, "Fussbodenheizung", "0 bis 15", P.Assessment(7), "pfussb");
    P.Add({"nl"});
    P.Subtotal(First, "max. 15", "psumme3", 4);

    P.Add({"XX000"});
    P.Add(TProtocol::Colour(kGrey));
    P.Add({"RE167007", "ZE010b  Arial", "XX001", "Y+001", "T+3.", "XX005", "TL060Gesamtpunkte",
           "TL080max. 100", "ZE010b   Arial"});
    P.Text("TR020", P.Int("psumme"));
    for (int32_t I = 0; I < 5; ++I) P.Add({"nl"});
    // Lines is a member, which a return statement would copy; the explicit move avoids that, and P
    // is not used again.
    return std::move(P.Lines);
}

// Only sets the table up; OpenTable opens it on first need, so creating the object does not access
// the database table yet.
THeatingCheck::THeatingCheck(const std::string& DatabaseName) {
    TableMain_ = std::make_unique<TVDBTable>();
    TableMain_->SetName("TableMain");
    TableMain_->SetDatabaseName(DatabaseName);
    TableMain_->SetSessionName("Default");
    TableMain_->SetTableName(kHeatingCheckTableName);
    TableMain_->SetIndexName(kHeatingCheckIndexName);
    // The handler runs within each post of this table, whoever starts it, so points and sums
    // cannot be stored out of step with losses and options. It captures this, so the object must
    // stay at its address.
    TableMain_->BeforePost = [this](TDataSet&) { TableMainBeforePost(); };
}

// Closes without posting, unlike Close, which has to be called first if typed changes are to be
// kept.
THeatingCheck::~THeatingCheck() {
    try {
        TableMain_->Close();
    } catch (const std::exception&) {
        // Nothing is left to save when the window is gone.
    }
}

void THeatingCheck::OpenTable() {
    if (TableMain_->Active()) return;
    TableMain_->Open();
    const char* const KFormats[][2] = {{"gebgeschosshoehe", "0.00"}, {"gebheizflaeche", "0.0"},
                                       {"resqa", "0.0"},            {"resof", "0.0"},
                                       {"resvl", "0.0"}};
    for (const auto& [Name, Format] : KFormats) {
        // FindField's null for an absent column stays null through the cast, so a missing or
        // non-numeric column is skipped.
        if (auto* F = dynamic_cast<TNumericField*>(TableMain_->FindField(Name))) {
            F->DisplayFormat = Format;
            F->EditFormat = Format;
        }
    }
}

namespace {

// The values of measurement Id in Nr order, whatever the values table is
// ordered by or limited to.
TMeasuredTexts MeasuredTexts(TDataSet& Values, int32_t Id) {
    // A closed or empty values table gives no texts. BuildFromMeasurement then refuses to build
    // and TakeOverBuildingData finds nothing to do.
    TMeasuredTexts Texts;
    if (Values.Active() && !Values.IsEmpty()) {
        // The values grid of the measurement window stays on its row.
        const TBookmark Mark = Values.GetBookmark();
        // Without a MasterID column the rows cannot be told apart by measurement, and all of them
        // are taken.
        TField* Master = Values.FindField("MasterID");
        for (Values.First(); !Values.Eof(); Values.Next()) {
            if (Master != nullptr && Master->AsInteger() != Id) continue;
            Texts.emplace_back(Values.FieldByName("Nr")->AsInteger(), Field(Values, "Wert"));
        }
        Values.GotoBookmark(Mark);
    }
    // Stable, so if a number occurs twice its texts keep the order of the table.
    std::stable_sort(Texts.begin(), Texts.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    return Texts;
}

}  // namespace

// True means that the table now stands on the check of this measurement, either found or newly
// built. False means there is no measurement or it has too few values.
bool THeatingCheck::Prepare(TDataSet& Measurement, TDataSet& Values) {
    OpenTable();
    if (!Measurement.Active() || Measurement.IsEmpty()) return false;
    const int32_t Id = Measurement.FieldByName("ID")->AsInteger();
    // A successful FindKey also makes the check the current row, which TakeOverBuildingData then
    // edits.
    if (!TableMain_->FindKey({TVariant(Id)})) return BuildFromMeasurement(Measurement, Values);
    TakeOverBuildingData(Values, Id);
    return true;
}

void THeatingCheck::TakeOverBuildingData(TDataSet& Values, int32_t Id) {
    TVDBTable& T = *TableMain_;
    const std::vector<TBuildingValue> Taken = BuildingDataToTake(T, MeasuredTexts(Values, Id));
    // Leaves before Edit, so opening a check that has nothing to take over neither locks nor
    // rewrites its row.
    if (Taken.empty()) return;
    // Declared outside the try block: after a database error is caught, the guard still cancels
    // the edit when the method returns.
    TPendingRow Pending(T);
    try {
        T.Edit();
        SetBuildingData(T, Taken);
        T.Post();
        Pending.Done();
    } catch (const EDatabaseError&) {
        // The row is shown as it is stored (another user may hold it); the
        // values are taken at the next opening.
    }
}

// Appends one row keyed by the measurement's ID, and does so only once enough values are present.
// If anything fails before the post, the guard drops the row and the exception goes on to the
// caller.
bool THeatingCheck::BuildFromMeasurement(TDataSet& Measurement, TDataSet& Values) {
    OpenTable();
    const int32_t Id = Measurement.FieldByName("ID")->AsInteger();
    const TMeasuredTexts Texts = MeasuredTexts(Values, Id);
    // The code below reads values 1 to 24 by position, so the minimum must not be set lower than
    // 24.
    if (static_cast<int32_t>(Texts.size()) < kHeatingCheckMinValues) return false;
    // Goes by position, not by number: value 1 must be at index 0 and the numbers must follow
    // without gaps. Sorting in MeasuredTexts provides the order.
    auto Text = [&Texts](int32_t Nr) -> const std::string& {
        return Texts[static_cast<size_t>(Nr - 1)].second;
    };

    TVDBTable& T = *TableMain_;
    TPendingRow Pending(T);
    T.Append();
    T.FieldByName("id")->SetAsInteger(Id);
    // The whole part of the time stamp is the day and the fraction the time, so 45000.75 is stored
    // as 45000.
    T.FieldByName("datum")->SetAsDateTime(
        static_cast<double>(Trunc(Measurement.FieldByName("Zeit")->AsDateTime())));
    const char* const KLosses[][2] = {{"resqa", "pqa"}, {"resof", "pof"}, {"resvl", "pvl"}};
    for (int32_t I = 0; I < 3; ++I) {
        // Loss and points come in pairs: values 1 and 2 for I = 0, 3 and 4 for I = 1, 5 and 6 for
        // I = 2.
        T.FieldByName(KLosses[I][0])->SetAsFloat(TextToFloat(Text(2 * I + 1)));
        T.FieldByName(KLosses[I][1])->SetAsInteger(TextToInt(Text(2 * I + 2)));
    }
    for (int32_t G = 0; G < kHeatingCheckAssessmentCount; ++G) {
        const THeatingCheckAssessment& A = kHeatingCheckAssessments[static_cast<size_t>(G)];
        // The pairs go on from value 7: group 0 has its option in 7 and its points in 8, group 7
        // in 21 and 22. An option above the group's highest is limited to it.
        T.FieldByName(A.OptionField)
            ->SetAsInteger(ClampValue(TextToInt(Text(7 + 2 * G)), 0, A.MaxOption));
        // The instrument's points do not last: the post below runs TableMainBeforePost, which
        // calculates them afresh from losses, options and flags.
        T.FieldByName(A.PointsField)->SetAsInteger(TextToInt(Text(8 + 2 * G)));
    }
    T.FieldByName("zregelung")->SetAsBoolean(TextToFloat(Text(23)) > 0);
    T.FieldByName("zheizventil")->SetAsBoolean(TextToFloat(Text(24)) > 0);
    // The measurement's address goes to the owner's side only; the operator's fields wait for
    // AdoptOperator.
    SetFieldCut(T, "adr1name1", Field(Measurement, "Name"));
    SetFieldCut(T, "adr1strasse", Field(Measurement, "Strasse"));
    const TPostalPlace Place = SplitPostalPlace(Field(Measurement, "PlzOrt"));
    SetFieldCut(T, "adr1plz", Place.Postcode);
    SetFieldCut(T, "adr1ort", Place.Town);
    // Uses the same rule as for a stored check, here on the new row, so values recorded as 0 leave
    // their fields empty.
    SetBuildingData(T, BuildingDataToTake(T, Texts));
    T.Post();
    Pending.Done();
    return true;
}

// Copies the row into a score, has it calculated and writes the results back. It runs inside the
// post, so it sets fields only and must not post or move the table itself.
void THeatingCheck::TableMainBeforePost() {
    TVDBTable& T = *TableMain_;
    THeatingCheckScore S;
    S.FlueGasLoss = T.FieldByName("resqa")->AsFloat();
    S.SurfaceLoss = T.FieldByName("resof")->AsFloat();
    S.VentilationLoss = T.FieldByName("resvl")->AsFloat();
    for (int32_t G = 0; G < kHeatingCheckAssessmentCount; ++G)
        S.Options[static_cast<size_t>(G)] =
            T.FieldByName(kHeatingCheckAssessments[static_cast<size_t>(G)].OptionField)->AsInteger();
    S.ControlTooHigh = T.FieldByName("zregelung")->AsBoolean();
    S.ValvesUnfavourable = T.FieldByName("zheizventil")->AsBoolean();
    ScoreHeatingCheck(S);
    T.FieldByName("pqa")->SetAsInteger(S.FlueGasPoints);
    T.FieldByName("pof")->SetAsInteger(S.SurfacePoints);
    T.FieldByName("pvl")->SetAsInteger(S.VentilationPoints);
    for (int32_t G = 0; G < kHeatingCheckAssessmentCount; ++G) {
        const THeatingCheckAssessment& A = kHeatingCheckAssessments[static_cast<size_t>(G)];
        // Written back too, since scoring may have limited it: option 9 in group 0 is stored as 2.
        T.FieldByName(A.OptionField)->SetAsInteger(S.Options[static_cast<size_t>(G)]);
        T.FieldByName(A.PointsField)->SetAsInteger(S.Points[static_cast<size_t>(G)]);
    }
    T.FieldByName("psumme1")->SetAsInteger(S.Generation);
    T.FieldByName("psumme2")->SetAsInteger(S.Distribution);
    T.FieldByName("psumme3")->SetAsInteger(S.Transfer);
    T.FieldByName("psumme")->SetAsInteger(S.Total);
}

void THeatingCheck::PostPending() {
    PostPendingEdit(*TableMain_);
}

namespace {

// Prefix selects the check's fields and Side the columns of the chosen row: "adr1" with 'k' copies
// kName, kstrasse, kplz and kOrt. The second name is left as it was.
void Adopt(TVDBTable& T, const TLookuptableResult& Chosen, const char* Prefix, char Side) {
    const std::string P = Prefix;
    const std::string S(1, Side);
    // An edit already under way is continued, so what was typed before is stored together with the
    // address. If the post fails, the guard cancels both.
    if (T.State() != dsEdit && T.State() != dsInsert) T.Edit();
    TPendingRow Pending(T);
    SetFieldCut(T, (P + "name1").c_str(), Chosen.GetValue(S + "Name"));
    SetFieldCut(T, (P + "strasse").c_str(), Chosen.GetValue(S + "strasse"));
    SetFieldCut(T, (P + "plz").c_str(), Chosen.GetValue(S + "plz"));
    SetFieldCut(T, (P + "ort").c_str(), Chosen.GetValue(S + "Ort"));
    T.Post();
    Pending.Done();
}

}  // namespace

void THeatingCheck::AdoptOwner(const TLookuptableResult& Chosen) {
    Adopt(*TableMain_, Chosen, "adr1", 'k');
}

void THeatingCheck::AdoptOperator(const TLookuptableResult& Chosen) {
    Adopt(*TableMain_, Chosen, "adr2", 'a');
}

// Pending input is posted first, because the lines are read from the row and the post is what
// brings points and sums up to date.
void THeatingCheck::PrintReport(TPrintProducer& Output) {
    PostPending();
    // Built before ClearReport, so an error while reading the row leaves the report already in
    // Output untouched.
    const std::vector<std::string> Lines = HeatingCheckProtocol(*TableMain_);
    Output.ClearReport();
    TField* Day = TableMain_->FieldByName("datum");
    Output.SetReportInfo(
        {"Heizungscheck", std::string(), Day->IsNull() ? std::string() : FormatDateDE(Day->AsDateTime())});
    for (const std::string& Line : Lines) Output.AddPrintLine(Line);
    Output.FinishReport();
}

// If the post throws, the table stays open with the exception passed on, so the caller can keep
// the window and show the message.
void THeatingCheck::Close() {
    PostPending();
    TableMain_->Close();
}
