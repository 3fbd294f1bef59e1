// The record definitions the program ships (data/rdf/<lang>/) and the
// simulated instrument's stored measurements, which must follow them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"
#include "app/instrument/recorddefs/record_definitions.h"
#include "tests/sim/ql730_instrument.h"

namespace {

const char* const kLangs[] = {"DE", "EN", "IT", "SP"};

// The tests open files below this folder. When VOSTRAL_SOURCE_DIR is not set it is the current
// directory, which must then be the repository's root.
std::string SourceDir() {
    const char* Root = std::getenv("VOSTRAL_SOURCE_DIR");
    return Root ? Root : ".";
}

TRecordDefinitions Delivered(const std::string& Lang) {
    TRecordDefinitions defs;
    auto Fault = defs.LoadFolder(SourceDir() + "/data/rdf/" + Lang);
    EXPECT_FALSE(Fault) << *Fault;
    return defs;
}

// The codes that store nothing take no value number.
bool TakesNumber(const std::string& Code) {
    return Code != "MM" && Code != "GF" && Code != "DT" && Code != "EA";
}

// Value number -> field.
std::map<int32_t, const TRecordField*> Values(const TRecordDefinition& D) {
    // The map points into D.Fields, so D must outlive it. For the codes NE, MM, NU it holds the NE
    // field under 1 and the NU field under 2.
    std::map<int32_t, const TRecordField*> values;
    int32_t nr = 0;
    for (const TRecordField& F : D.Fields) {
        if (TakesNumber(F.Code)) values[++nr] = &F;
    }
    return values;
}

// Takes one leading minus and, if fractions are allowed, a single comma or point. At least one
// digit is needed, so blank text, a lone minus and a lone comma are refused.
bool IsNumber(std::string_view Text, bool AllowFraction = true) {
    const std::string T = TrimBlanks(Text);
    size_t I = T.size() > 0 && T[0] == '-' ? 1 : 0;
    bool Digits = false, Point = false;
    for (; I < T.size(); ++I) {
        if (T[I] >= '0' && T[I] <= '9') {
            Digits = true;
        } else if ((T[I] == ',' || T[I] == '.') && AllowFraction && !Point) {
            Point = true;
        } else {
            return false;
        }
    }
    return Digits;
}

TEST(DeliveredDefinitions, EveryFileOfEveryLanguageLoads) {
    static const std::set<std::string> KCodes{"NE", "NU", "MU", "LB", "TM", "MT", "FN", "FT", "MW",
                                              "JN", "HR", "MM", "GF", "MZ", "NF", "EA", "DT"};
    for (const char* lang : kLangs) {
        SCOPED_TRACE(lang);
        const TRecordDefinitions defs = Delivered(lang);
        EXPECT_EQ(defs.Count(), 12);
        // A definition file that added nothing would make the number of files larger than the
        // number of definitions.
        EXPECT_EQ(static_cast<size_t>(defs.Count()),
                  FindRecordDefinitionFiles(SourceDir() + "/data/rdf/" + lang).size());
        std::set<std::pair<int32_t, int32_t>> Kinds;
        for (const TRecordDefinition& d : defs.All()) {
            SCOPED_TRACE(d.Title);
            EXPECT_TRUE(Kinds.insert({d.TypeNo, d.SubType}).second);
            // This compares addresses. With two definitions of one type the lookup could return
            // only one of them, and the check would fail for the other.
            EXPECT_EQ(defs.FindForType(d.TypeNo), &d) << "one definition per type";
            EXPECT_FALSE(d.Title.empty());
            // Type 15 prints through the heating check, every other type by its script.
            EXPECT_EQ(d.ReportScript.empty(), d.TypeNo == 15);
            for (const TRecordField& F : d.Fields) {
                EXPECT_TRUE(KCodes.count(F.Code)) << F.Name << " " << F.Code;
                EXPECT_FALSE(F.Name.empty());
                EXPECT_LE(F.Position + F.Length, 200) << F.Name;
                EXPECT_GT(F.Length, 0) << F.Name;
            }
        }
    }
}

// Printing a measurement runs the script its definition names from
// report/<lang>/; a name without a delivered script would print nothing.
TEST(DeliveredDefinitions, EveryNamedScriptIsDelivered) {
    for (const char* lang : kLangs) {
        const TRecordDefinitions defs = Delivered(lang);
        for (const TRecordDefinition& d : defs.All()) {
            if (d.ReportScript.empty()) continue;
            EXPECT_TRUE(std::filesystem::is_regular_file(SourceDir() + "/data/report/" + lang + "/" +
                                                         d.ReportScript))
                << lang << " " << d.ReportScript;
        }
    }
}

TEST(DeliveredDefinitions, LanguagesDifferOnlyInTheirTexts) {
    // German is the reference. Definitions are paired by index, so each folder must also load them
    // in the same order. Titles, field names and the texts themselves may differ, but the number
    // of texts may not.
    const TRecordDefinitions De = Delivered("DE");
    for (const char* lang : {"EN", "IT", "SP"}) {
        SCOPED_TRACE(lang);
        const TRecordDefinitions Other = Delivered(lang);
        ASSERT_EQ(Other.Count(), De.Count());
        for (int32_t I = 0; I < De.Count(); ++I) {
            const TRecordDefinition &A = De.At(I), &B = Other.At(I);
            SCOPED_TRACE(A.Title);
            EXPECT_EQ(A.TypeNo, B.TypeNo);
            EXPECT_EQ(A.SubType, B.SubType);
            EXPECT_EQ(A.ReportScript, B.ReportScript);
            EXPECT_EQ(A.TextCount(), B.TextCount());
            // Fatal, because the loop below indexes B.Fields up to the size of A.Fields.
            ASSERT_EQ(A.FieldCount(), B.FieldCount());
            for (size_t K = 0; K < A.Fields.size(); ++K) {
                const TRecordField &X = A.Fields[K], &Y = B.Fields[K];
                EXPECT_EQ(X.Position, Y.Position) << K;
                EXPECT_EQ(X.Length, Y.Length) << K;
                EXPECT_EQ(X.Decimals, Y.Decimals) << K;
                EXPECT_EQ(X.Factor, Y.Factor) << K;
                EXPECT_EQ(X.Unit, Y.Unit) << K;
                EXPECT_EQ(X.Code, Y.Code) << K;
                EXPECT_EQ(X.PrintFlag, Y.PrintFlag) << K;
            }
        }
    }
}

// The diagram statements read fixed value numbers: every one of them must
// be a number of the measurement, in the unit the diagram labels it with.
TEST(DeliveredDefinitions, DiagramSeriesStandWhereTheDiagramsReadThem) {
    struct TCase {
        int32_t TypeNo;
        const char* Diagram;
        int32_t First, Last;  // the numeric values the diagram reads
        int32_t DurationNr;
        const char* DurationUnit;
    };
    const TCase Cases[] = {
        {12, "TDIAG", 1, 22, 3, "min"},
        {13, "T2DIAG", 3, 26, 3, "s"},
        {16, "PDIAG", 3, 25, 4, "s"},
    };
    const TRecordDefinitions defs = Delivered("DE");
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Diagram);
        const TRecordDefinition* d = defs.FindForType(C.TypeNo);
        ASSERT_NE(d, nullptr);
        const auto values = Values(*d);
        for (int32_t nr = C.First; nr <= C.Last; ++nr) {
            ASSERT_TRUE(values.count(nr)) << nr;
            const std::string& code = values.at(nr)->Code;
            EXPECT_TRUE(code == "NE" || code == "NU") << nr << " " << code;
        }
        // DurationNr lies between First and Last in every row, so the loop has already shown that
        // it exists; at() would throw on a missing number.
        EXPECT_EQ(values.at(C.DurationNr)->Unit, C.DurationUnit);
    }
    // PDIAG: the point count is a whole number, and the first point carries
    // the unit of the axis.
    const auto Pdiag = Values(*defs.FindForType(16));
    EXPECT_EQ(Pdiag.at(3)->Decimals, 0);
    EXPECT_EQ(Pdiag.at(5)->Unit, "mbar");
    // UDIAG draws the points the pressure test stores by its own rule.
    const TRecordDefinition* Pressure = defs.FindForRecord(14, 1);
    ASSERT_NE(Pressure, nullptr);
    EXPECT_FALSE(Pressure->ReportScript.empty());
    // There are no fields because the places of the points follow from the point count in the
    // record, not from a definition.
    EXPECT_EQ(Pressure->FieldCount(), 0);
}

// The heating check is built from values 1 to 24 in a fixed order and needs
// at least 34 values, so those must be stored whatever the record holds.
TEST(DeliveredDefinitions, HeatingCheckValues) {
    const TRecordDefinitions defs = Delivered("DE");
    const TRecordDefinition* d = defs.FindForRecord(15, 0);
    ASSERT_NE(d, nullptr);
    const auto values = Values(*d);
    // Counts the fields that store a value on each read. NE stores zero for blank text, whereas a
    // blank NU stores nothing and is left out.
    int32_t AlwaysStored = 0;
    for (const auto& [nr, f] : values) {
        if (f->Code == "NE" || f->Code == "HR") ++AlwaysStored;
        // The eight assessments, in the order of their option groups.
        const bool Assessment = nr >= 7 && nr <= 21 && nr % 2 == 1;
        // Assessment holds for the odd numbers 7 to 21. The comparison works both ways: HR must
        // stand at these eight numbers and at no other, even above 24.
        EXPECT_EQ(f->Code == "HR", Assessment) << nr;
        if (nr <= 24 && !Assessment) {
            EXPECT_EQ(f->Code, "NE") << nr;
        }
    }
    EXPECT_GE(AlwaysStored, 34);
    // Losses in percent with a decimal, points and the two check boxes whole.
    for (int32_t nr : {1, 3, 5}) EXPECT_EQ(values.at(nr)->Unit, "%");
    for (int32_t nr : {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 23, 24})
        EXPECT_EQ(values.at(nr)->Decimals, 0) << nr;
}

// Walks one stored record as the read of the instrument does and names the
// first thing that does not fit the definitions.
std::string CheckRecord(std::string Text, int32_t Customers, const TRecordDefinitions& Defs,
                        TQl730Instrument& Ql, std::set<std::pair<int32_t, int32_t>>& Seen) {
    // A record may start with four digits and a backslash, the digits giving the customer's place
    // counted from 1. Cutting these five characters off brings the header back to position 0,
    // where the steps below expect it.
    if (Text.size() >= 5 && Text[4] == '\\') {
        const int32_t Index = TextToInt(Text.substr(0, 4));
        if (Index < 1 || Index > Customers) return "customer index " + std::to_string(Index);
        Text = Text.substr(5, 200);
    }
    if (Text.size() < 13 || !IsNumber(Text.substr(0, 13), false)) return "type, subtype or date";
    // For 0102612120830 this and the next lines give type 1, subtype 0, month 12, day 12, hour 8
    // and minute 30. The year in characters 3 and 4 has no range to check.
    const int32_t Type = TextToInt(Text.substr(0, 2)), Subtype = TextToInt(Text.substr(2, 1));
    const int32_t Month = TextToInt(Text.substr(5, 2)), Day = TextToInt(Text.substr(7, 2)),
                  Hour = TextToInt(Text.substr(9, 2)), Minute = TextToInt(Text.substr(11, 2));
    if (Month < 1 || Month > 12 || Day < 1 || Day > 31 || Hour > 23 || Minute > 59) return "date";
    const TRecordDefinition* d = Defs.FindForRecord(Type, Subtype);
    if (d == nullptr) return "no definition for " + std::to_string(Type) + "/" + std::to_string(Subtype);
    // Entered before the fields are checked, so a type counts as seen even when its record then
    // fails; that failure is reported on its own.
    Seen.insert({Type, Subtype});

    auto Extension = [&](int32_t Nr) { return Ql.Answer("R305" + IntToStrWidth(Nr, 5)); };
    if (Type == 14 && Subtype == 1) {
        // The 19 characters are 13 of the header, three for the first extension number, two for
        // the point count and one for the assessment.
        if (Text.size() < 19 || Text[15] == ' ') return "pressure test head";
        const int32_t first = TextToInt(Text.substr(13, 3)), Points = TextToInt(Text.substr(16, 2));
        if (first > 213 || Points < 2 || Points > 91) return "pressure test head";
        // Points 1-20 in the record, 21-50, 51-80 and 81-91 in three extensions.
        const int32_t Starts[] = {1, 21, 51, 81, 92};
        // The entry 92 only closes the last part, so that Starts[Part + 1] - 1 is the last point
        // of each. With 60 points and first extension 30, the record gives 20 points, extension 30
        // gives 30, and extension 31 gives min(60, 80) - 51 + 1 = 10.
        for (int32_t Part = 0; Part < 4 && Points >= Starts[Part]; ++Part) {
            const std::string Holder = Part == 0 ? Text.substr(19) : Extension(first + Part - 1);
            const int32_t count = std::min(Points, Starts[Part + 1] - 1) - Starts[Part] + 1;
            if (Holder.size() < static_cast<size_t>(4 * count)) return "pressure points";
            for (int32_t K = 0; K < count; ++K) {
                if (!IsNumber(Holder.substr(4 * static_cast<size_t>(K), 4), false))
                    return "pressure point " + std::to_string(Starts[Part] + K);
            }
        }
        return "";
    }
    int32_t Ext = -1;
    for (const TRecordField& F : d->Fields) {
        // substr throws when its start lies past the end, so a field behind a short text gives an
        // empty piece instead. A field that starts inside and runs over the end is cut, and Inside
        // is then false.
        const std::string Piece = static_cast<size_t>(F.Position) < Text.size()
                                      ? Text.substr(static_cast<size_t>(F.Position),
                                                    static_cast<size_t>(F.Length))
                                      : std::string();
        const bool Inside = static_cast<size_t>(F.Position + F.Length) <= Text.size();
        const bool Blank = !IsNotBlank(Piece);
        if (F.Code == "EA") {
            if (Blank) return "no extension number";
            // The first EA field supplies the number and later ones count on from it, whatever
            // number they hold: 12, then 13. Ext is -1 until the first has been read.
            Ext = Ext < 0 ? TextToInt(Piece) : Ext + 1;
            // The positions of the fields that follow refer to the extension's text. Text is a
            // copy, so the caller's record stays as it was.
            Text = Extension(Ext);
            if (Text == "?") return "extension record " + std::to_string(Ext) + " missing";
        } else if (F.Code == "NE" || F.Code == "HR") {
            // These two codes must be there in full. The others may be blank or run past the end,
            // and MT may hold any text.
            if (!Inside || !IsNumber(Piece)) return F.Name + ": '" + Piece + "'";
        } else if (F.Code != "MT" && !Blank && !IsNumber(Piece)) {
            return F.Name + ": '" + Piece + "'";
        }
    }
    return "";
}

TEST(DeliveredDefinitions, SimulatedInstrumentRecordsFollowThem) {
    const TRecordDefinitions defs = Delivered("DE");
    std::set<std::pair<int32_t, int32_t>> SeenInAll;
    for (const char* Fixture : {"basic.txt", "measurements.txt"}) {
        SCOPED_TRACE(Fixture);
        TQl730Instrument ql;
        auto Fault = ql.LoadFixtureFile(SourceDir() + "/tests/sim/fixtures/" + Fixture);
        ASSERT_FALSE(Fault) << *Fault;
        const std::string Counts = ql.Answer("R301");
        // The reply holds the record count in its first five characters and the customer count in
        // the next five.
        const int32_t Records = TextToInt(Counts.substr(0, 5));
        const int32_t customers = TextToInt(Counts.substr(5, 5));
        // Without this a fixture with no records would pass its part, as the loop below would not
        // run.
        ASSERT_GT(Records, 0);
        std::set<std::pair<int32_t, int32_t>> seen;
        for (int32_t I = 0; I < Records; ++I) {
            // Records are asked for from 0, in five digits: the eighth is R30200007.
            const std::string Record = ql.Answer("R302" + IntToZeroStr(I, 5));
            EXPECT_EQ(CheckRecord(Record, customers, defs, ql, seen), "") << Record;
        }
        // Collected over both fixtures, since neither has to hold every type by itself.
        SeenInAll.insert(seen.begin(), seen.end());
    }
    // Between them the fixtures hold a measurement of every delivered type.
    for (const TRecordDefinition& d : defs.All()) {
        EXPECT_TRUE(SeenInAll.count({d.TypeNo, d.SubType})) << d.TypeNo << "/" << d.SubType;
    }
}

}  // namespace
