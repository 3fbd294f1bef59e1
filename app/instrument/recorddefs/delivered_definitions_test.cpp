// The record definitions the program ships (data/rdf/<lang>/) and the
// simulated instrument's stored measurements, which must follow them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "app/base/helpers/number_text.h"
#include "app/base/helpers/text_helpers.h"
#include "app/instrument/recorddefs/record_definitions.h"
#include "tests/sim/ql730_instrument.h"

namespace {

const char* const kLangs[] = {"DE", "EN", "IT", "SP"};

std::string SourceDir() {
    const char* root = std::getenv("VOSTRAL_SOURCE_DIR");
    return root ? root : ".";
}

TRecordDefinitions Delivered(const std::string& Lang) {
    TRecordDefinitions defs;
    auto fault = defs.LoadFolder(SourceDir() + "/data/rdf/" + Lang);
    EXPECT_FALSE(fault) << *fault;
    return defs;
}

// The codes that store nothing take no value number.
bool TakesNumber(const std::string& Code) {
    return Code != "MM" && Code != "GF" && Code != "DT" && Code != "EA";
}

// Value number -> field.
std::map<int32_t, const TRecordField*> Values(const TRecordDefinition& D) {
    std::map<int32_t, const TRecordField*> values;
    int32_t nr = 0;
    for (const TRecordField& f : D.Fields) {
        if (TakesNumber(f.Code)) values[++nr] = &f;
    }
    return values;
}

bool IsNumber(std::string_view Text, bool AllowFraction = true) {
    const std::string t = TrimBlanks(Text);
    size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            digits = true;
        } else if ((t[i] == ',' || t[i] == '.') && AllowFraction && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

TEST(DeliveredDefinitions, EveryFileOfEveryLanguageLoads) {
    static const std::set<std::string> kCodes{"NE", "NU", "MU", "LB", "TM", "MT", "FN", "FT", "MW",
                                              "JN", "HR", "MM", "GF", "MZ", "NF", "EA", "DT"};
    for (const char* lang : kLangs) {
        SCOPED_TRACE(lang);
        const TRecordDefinitions defs = Delivered(lang);
        EXPECT_EQ(defs.Count(), 12);
        EXPECT_EQ(static_cast<size_t>(defs.Count()),
                  FindRecordDefinitionFiles(SourceDir() + "/data/rdf/" + lang).size());
        std::set<std::pair<int32_t, int32_t>> kinds;
        for (const TRecordDefinition& d : defs.All()) {
            SCOPED_TRACE(d.Title);
            EXPECT_TRUE(kinds.insert({d.TypeNo, d.SubType}).second);
            EXPECT_EQ(defs.FindForType(d.TypeNo), &d) << "one definition per type";
            EXPECT_FALSE(d.Title.empty());
            // Type 15 prints through the heating check, every other type by its script.
            EXPECT_EQ(d.ReportScript.empty(), d.TypeNo == 15);
            for (const TRecordField& f : d.Fields) {
                EXPECT_TRUE(kCodes.count(f.Code)) << f.Name << " " << f.Code;
                EXPECT_FALSE(f.Name.empty());
                EXPECT_LE(f.Position + f.Length, 200) << f.Name;
                EXPECT_GT(f.Length, 0) << f.Name;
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
    const TRecordDefinitions de = Delivered("DE");
    for (const char* lang : {"EN", "IT", "SP"}) {
        SCOPED_TRACE(lang);
        const TRecordDefinitions other = Delivered(lang);
        ASSERT_EQ(other.Count(), de.Count());
        for (int32_t i = 0; i < de.Count(); ++i) {
            const TRecordDefinition &a = de.At(i), &b = other.At(i);
            SCOPED_TRACE(a.Title);
            EXPECT_EQ(a.TypeNo, b.TypeNo);
            EXPECT_EQ(a.SubType, b.SubType);
            EXPECT_EQ(a.ReportScript, b.ReportScript);
            EXPECT_EQ(a.TextCount(), b.TextCount());
            ASSERT_EQ(a.FieldCount(), b.FieldCount());
            for (size_t k = 0; k < a.Fields.size(); ++k) {
                const TRecordField &x = a.Fields[k], &y = b.Fields[k];
                EXPECT_EQ(x.Position, y.Position) << k;
                EXPECT_EQ(x.Length, y.Length) << k;
                EXPECT_EQ(x.Decimals, y.Decimals) << k;
                EXPECT_EQ(x.Factor, y.Factor) << k;
                EXPECT_EQ(x.Unit, y.Unit) << k;
                EXPECT_EQ(x.Code, y.Code) << k;
                EXPECT_EQ(x.PrintFlag, y.PrintFlag) << k;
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
    const TCase cases[] = {
        {12, "TDIAG", 1, 22, 3, "min"},
        {13, "T2DIAG", 3, 26, 3, "s"},
        {16, "PDIAG", 3, 25, 4, "s"},
    };
    const TRecordDefinitions defs = Delivered("DE");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Diagram);
        const TRecordDefinition* d = defs.FindForType(c.TypeNo);
        ASSERT_NE(d, nullptr);
        const auto values = Values(*d);
        for (int32_t nr = c.First; nr <= c.Last; ++nr) {
            ASSERT_TRUE(values.count(nr)) << nr;
            const std::string& code = values.at(nr)->Code;
            EXPECT_TRUE(code == "NE" || code == "NU") << nr << " " << code;
        }
        EXPECT_EQ(values.at(c.DurationNr)->Unit, c.DurationUnit);
    }
    // PDIAG: the point count is a whole number, and the first point carries
    // the unit of the axis.
    const auto pdiag = Values(*defs.FindForType(16));
    EXPECT_EQ(pdiag.at(3)->Decimals, 0);
    EXPECT_EQ(pdiag.at(5)->Unit, "mbar");
    // UDIAG draws the points the pressure test stores by its own rule.
    const TRecordDefinition* pressure = defs.FindForRecord(14, 1);
    ASSERT_NE(pressure, nullptr);
    EXPECT_FALSE(pressure->ReportScript.empty());
    EXPECT_EQ(pressure->FieldCount(), 0);
}

// The heating check is built from values 1 to 24 in a fixed order and needs
// at least 34 values, so those must be stored whatever the record holds.
TEST(DeliveredDefinitions, HeatingCheckValues) {
    const TRecordDefinitions defs = Delivered("DE");
    const TRecordDefinition* d = defs.FindForRecord(15, 0);
    ASSERT_NE(d, nullptr);
    const auto values = Values(*d);
    int32_t alwaysStored = 0;
    for (const auto& [nr, f] : values) {
        if (f->Code == "NE" || f->Code == "HR") ++alwaysStored;
        // The eight assessments, in the order of their option groups.
        const bool assessment = nr >= 7 && nr <= 21 && nr % 2 == 1;
        EXPECT_EQ(f->Code == "HR", assessment) << nr;
        if (nr <= 24 && !assessment) {
            EXPECT_EQ(f->Code, "NE") << nr;
        }
    }
    EXPECT_GE(alwaysStored, 34);
    // Losses in percent with a decimal, points and the two check boxes whole.
    for (int32_t nr : {1, 3, 5}) EXPECT_EQ(values.at(nr)->Unit, "%");
    for (int32_t nr : {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 23, 24})
        EXPECT_EQ(values.at(nr)->Decimals, 0) << nr;
}

// Walks one stored record as the read of the instrument does and names the
// first thing that does not fit the definitions.
std::string CheckRecord(std::string Text, int32_t Customers, const TRecordDefinitions& Defs,
                        TQl730Instrument& Ql, std::set<std::pair<int32_t, int32_t>>& Seen) {
    if (Text.size() >= 5 && Text[4] == '\\') {
        const int32_t index = TextToInt(Text.substr(0, 4));
        if (index < 1 || index > Customers) return "customer index " + std::to_string(index);
        Text = Text.substr(5, 200);
    }
    if (Text.size() < 13 || !IsNumber(Text.substr(0, 13), false)) return "type, subtype or date";
    const int32_t type = TextToInt(Text.substr(0, 2)), subtype = TextToInt(Text.substr(2, 1));
    const int32_t month = TextToInt(Text.substr(5, 2)), day = TextToInt(Text.substr(7, 2)),
                  hour = TextToInt(Text.substr(9, 2)), minute = TextToInt(Text.substr(11, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return "date";
    const TRecordDefinition* d = Defs.FindForRecord(type, subtype);
    if (d == nullptr) return "no definition for " + std::to_string(type) + "/" + std::to_string(subtype);
    Seen.insert({type, subtype});

    auto extension = [&](int32_t Nr) { return Ql.Answer("R305" + IntToStrWidth(Nr, 5)); };
    if (type == 14 && subtype == 1) {
        if (Text.size() < 19 || Text[15] == ' ') return "pressure test head";
        const int32_t first = TextToInt(Text.substr(13, 3)), points = TextToInt(Text.substr(16, 2));
        if (first > 213 || points < 2 || points > 91) return "pressure test head";
        // Points 1-20 in the record, 21-50, 51-80 and 81-91 in three extensions.
        const int32_t starts[] = {1, 21, 51, 81, 92};
        for (int32_t part = 0; part < 4 && points >= starts[part]; ++part) {
            const std::string holder = part == 0 ? Text.substr(19) : extension(first + part - 1);
            const int32_t count = std::min(points, starts[part + 1] - 1) - starts[part] + 1;
            if (holder.size() < static_cast<size_t>(4 * count)) return "pressure points";
            for (int32_t k = 0; k < count; ++k) {
                if (!IsNumber(holder.substr(4 * static_cast<size_t>(k), 4), false))
                    return "pressure point " + std::to_string(starts[part] + k);
            }
        }
        return "";
    }
    int32_t ext = -1;
    for (const TRecordField& f : d->Fields) {
        const std::string piece = static_cast<size_t>(f.Position) < Text.size()
                                      ? Text.substr(static_cast<size_t>(f.Position),
                                                    static_cast<size_t>(f.Length))
                                      : std::string();
        const bool inside = static_cast<size_t>(f.Position + f.Length) <= Text.size();
        const bool blank = !IsNotBlank(piece);
        if (f.Code == "EA") {
            if (blank) return "no extension number";
            ext = ext < 0 ? TextToInt(piece) : ext + 1;
            Text = extension(ext);
            if (Text == "?") return "extension record " + std::to_string(ext) + " missing";
        } else if (f.Code == "NE" || f.Code == "HR") {
            if (!inside || !IsNumber(piece)) return f.Name + ": '" + piece + "'";
        } else if (f.Code != "MT" && !blank && !IsNumber(piece)) {
            return f.Name + ": '" + piece + "'";
        }
    }
    return "";
}

TEST(DeliveredDefinitions, SimulatedInstrumentRecordsFollowThem) {
    const TRecordDefinitions defs = Delivered("DE");
    std::set<std::pair<int32_t, int32_t>> seenInAll;
    for (const char* fixture : {"basic.txt", "measurements.txt"}) {
        SCOPED_TRACE(fixture);
        TQl730Instrument ql;
        auto fault = ql.LoadFixtureFile(SourceDir() + "/tests/sim/fixtures/" + fixture);
        ASSERT_FALSE(fault) << *fault;
        const std::string counts = ql.Answer("R301");
        const int32_t records = TextToInt(counts.substr(0, 5));
        const int32_t customers = TextToInt(counts.substr(5, 5));
        ASSERT_GT(records, 0);
        std::set<std::pair<int32_t, int32_t>> seen;
        for (int32_t i = 0; i < records; ++i) {
            const std::string record = ql.Answer("R302" + IntToZeroStr(i, 5));
            EXPECT_EQ(CheckRecord(record, customers, defs, ql, seen), "") << record;
        }
        seenInAll.insert(seen.begin(), seen.end());
    }
    // Between them the fixtures hold a measurement of every delivered type.
    for (const TRecordDefinition& d : defs.All()) {
        EXPECT_TRUE(seenInAll.count({d.TypeNo, d.SubType})) << d.TypeNo << "/" << d.SubType;
    }
}

}  // namespace
