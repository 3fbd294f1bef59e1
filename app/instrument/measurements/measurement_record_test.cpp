// Parsing single records by small definitions: value numbering, every value
// code, the customer prefix, the pressure test's extension records and the
// replies that are not records.
#include "app/instrument/measurements/measurement_record.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The header of a record of type 1, subtype 0, 12.12.2026 08:30.
const std::string kHeader = "0102612120830";

// Positions count from 0, so 13 is the first character after the header. With the defaults a value
// is a whole number, undivided and without a unit.
TRecordField Field(int32_t Position, int32_t Length, const std::string& Code,
                   const std::string& Name = "V", int32_t Decimals = 0, double Factor = 1,
                   const std::string& Unit = "") {
    TRecordField F;
    F.Position = Position;
    F.Length = Length;
    F.Code = Code;
    F.Name = Name;
    F.Decimals = Decimals;
    F.Factor = Factor;
    F.Unit = Unit;
    return F;
}

// Each test gets a fresh fixture, so the extension records and the request log start empty. A test
// calls Define, fills extensions_ where its record asks for some, and then reads replies through
// Parse or Values.
class RecordTest : public ::testing::Test {
protected:
    // Replaces whatever was defined before, so one definition is loaded and a test may call this
    // again halfway. It leaves extensions_ and fetched_ alone.
    void Define(std::vector<TRecordField> Fields, std::vector<std::string> Texts = {},
                int32_t Type = 1, int32_t SubType = 0) {
        TRecordDefinition D;
        D.TypeNo = Type;
        D.SubType = SubType;
        D.Title = "Titel";
        D.Fields = std::move(Fields);
        D.Texts = std::move(Texts);
        definitions_.Clear();
        ASSERT_TRUE(definitions_.Add(D));
    }
    TRecordParse Parse(const std::string& Reply) {
        TRecordContext Context;
        Context.Definitions = &definitions_;
        Context.Fuels = &fuels_;
        Context.CustomerNumbers = &customers_;
        Context.FetchExtension = [this](int32_t Number) -> std::optional<std::string> {
            fetched_.push_back(Number);
            auto It = extensions_.find(Number);
            if (It == extensions_.end()) return std::nullopt;
            return It->second;
        };
        return ParseRecord(Reply, Context);
    }
    // "Nr=Value Unit" of every value.
    std::vector<std::string> Values(const std::string& Reply) {
        TRecordParse P = Parse(Reply);
        EXPECT_EQ(P.Outcome, ERecordOutcome::Parsed) << Reply;
        std::vector<std::string> Out;
        for (const TMeasuredValue& V : P.Measurement.Values)
            Out.push_back(std::to_string(V.Nr) + "=" + V.Value + (V.Unit.empty() ? "" : " " + V.Unit));
        return Out;
    }

    TRecordDefinitions definitions_;
    std::vector<std::string> fuels_ = {"Heizoel EL", "Erdgas E"};
    std::vector<std::string> customers_ = {"4711", "4712", "4713"};
    std::map<int32_t, std::string> extensions_;
    // Requested numbers in the order asked, failed requests included. Parse only appends, so a
    // test that reads several records clears it in between.
    std::vector<int32_t> fetched_;
};

// The four digits count customers from 1: 0003 picks the third entry, 4713. Index 0, and index 4
// in this list of three, leave the number empty but do not spoil the record.
TEST_F(RecordTest, CustomerPrefixSelectsANumberOnlyWithinTheList) {
    Define({Field(13, 1, "NE")});
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"0003\\", "4713"}, {"0001\\", "4711"}, {"0004\\", ""}, {"0000\\", ""}, {"", ""}};
    for (const auto& [Prefix, Number] : Cases) {
        TRecordParse P = Parse(Prefix + kHeader + "5");
        ASSERT_EQ(P.Outcome, ERecordOutcome::Parsed) << Prefix;
        EXPECT_EQ(P.Measurement.CustomerNumber, Number) << Prefix;
        ASSERT_EQ(P.Measurement.Values.size(), 1u) << Prefix;
        EXPECT_EQ(P.Measurement.Values[0].Value, "5") << Prefix;
    }
}

TEST_F(RecordTest, HeaderGivesTypeTitleAndTime) {
    Define({}, {}, 12, 3);
    TRecordParse P = Parse("1232612312359");
    ASSERT_EQ(P.Outcome, ERecordOutcome::Parsed);
    EXPECT_EQ(P.Measurement.Type, 12);
    EXPECT_EQ(P.Measurement.SubType, 3);
    EXPECT_EQ(P.Measurement.Title, "Titel");
    EXPECT_EQ(P.Measurement.Time, *TryEncodeDateTime({2026, 12, 31}, {23, 59, 0, 0}));
}

TEST_F(RecordTest, FieldsNumberTheirValuesButUnitAndDivisorFieldsDoNot) {
    Define({Field(13, 3, "NU"), Field(16, 1, "MM"), Field(17, 3, "MU"), Field(20, 3, "NU")});
    // Blank characters 13 to 15 store nothing for the first NU field, yet it uses up number 1. The
    // MM digit 2 picks mg/MJ for the MU field after it without taking a number, so 456 becomes
    // value 2 and 789 value 3.
    EXPECT_EQ(Values(kHeader + "   2456789"),
              (std::vector<std::string>{"2=456 mg/MJ", "3=789"}));
    EXPECT_EQ(Values(kHeader + "1233456789"),
              (std::vector<std::string>{"1=123", "2=456 mg/kWh", "3=789"}));
    // An unknown unit choice keeps the one before; the first is mg/Nm3.
    EXPECT_EQ(Values(kHeader + "1237456789"),
              (std::vector<std::string>{"1=123", "2=456 mg/Nm3", "3=789"}));
}

// The rows pair normal readings with their edges. A blank NE stores zero where a blank NU stores
// nothing. A choice past the end of the FT or FN list falls back to its last entry, while -1 for
// FT and 0 for MW store nothing.
TEST_F(RecordTest, EveryValueCodeStoresItsValue) {
    struct Case {
        TRecordField F;
        std::string Text;
        std::vector<std::string> Expected;
    };
    // The LB rows fit 21 / (21 - x): 105 divided by 10 is 10.5 and gives 2,00, and 200 gives
    // 21,00. Just above 20 the result is a fixed 10,00.
    const std::vector<Case> Cases = {
        {Field(13, 3, "NE", "O2", 1, 10, "%"), "209", {"1=20,9 %"}},
        {Field(13, 3, "NE", "O2", 1, 10, "%"), "   ", {"1=0,0 %"}},
        {Field(13, 3, "NU", "O2", 1, 10, "%"), "   ", {}},
        {Field(13, 3, "LB", "L", 2, 10), "200", {"1=21,00"}},
        {Field(13, 3, "LB", "L", 2, 10), "201", {"1=10,00"}},
        {Field(13, 3, "LB", "L", 2, 10), "105", {"1=2,00"}},
        {Field(13, 1, "MW", "D", 0, 1, "x"), "3", {"1=15 min x"}},
        {Field(13, 1, "MW", "D"), "9", {"1=30 min"}},
        {Field(13, 1, "MW", "D"), "0", {}},
        {Field(13, 1, "FT"), "7", {"1=e"}},
        {Field(13, 1, "FT"), "1", {"1=b"}},
        {Field(13, 2, "FT"), "-1", {}},
        {Field(13, 1, "JN"), "0", {"1=Nein"}},
        {Field(13, 1, "JN"), "1", {"1=Ja"}},
        {Field(13, 4, "TM"), "0830", {"1=08:30"}},
        {Field(13, 6, "MT"), "Keller", {"1=Keller"}},
        {Field(13, 6, "MT"), "      ", {}},
        {Field(13, 2, "FN"), "01", {"1=Erdgas E"}},
        {Field(13, 2, "FN"), "07", {"1=Erdgas E"}},
        {Field(13, 1, "HR"), "2", {"1=2, gut"}},
        {Field(13, 1, "HR"), "9", {"1=5, "}},
        {Field(13, 1, "DT"), "1", {}},
        {Field(13, 1, "XY"), "1", {}},
        // A text value is cut to the 20 characters of its column.
        {Field(13, 25, "MT"), "1234567890123456789012345", {"1=12345678901234567890"}},
    };
    for (const Case& C : Cases) {
        TRecordField F = C.F;
        // An HR field takes its texts from the group that matches its place among the HR fields,
        // so a filler field is defined ahead of the one under test.
        if (F.Code == "HR") {
            // The second group: "-", "zu hoch", "gut".
            Define({Field(14, 1, "HR"), F});
            // The filler at position 14 reads the added 0, and the tested field reads C.Text at
            // 13. Values follow the order of definition, not of position, so the tested one comes
            // second.
            std::vector<std::string> Got = Values(kHeader + C.Text + "0");
            ASSERT_EQ(Got.size(), 2u);
            EXPECT_EQ(Got[1], "2=" + C.Expected[0].substr(2)) << C.Text;
            continue;
        }
        Define({F}, {"a", "b", "c", "d", "e"});
        EXPECT_EQ(Values(kHeader + C.Text), C.Expected) << F.Code << " " << C.Text;
    }
}

TEST_F(RecordTest, CountedValuesAreDividedByTheDivisor) {
    Define({Field(13, 3, "GF"), Field(16, 2, "MZ", "N", 0, 1, "x"), Field(18, 3, "NF", "a", 1),
            Field(21, 3, "NF", "b", 1), Field(24, 3, "NF", "c", 1), Field(27, 3, "NE")});
    // The reply splits into divisor 2, count 2, then 100, 200, 300 and 9. The first two NF fields
    // give 100 / 2 and 200 / 2. The third lies beyond the count and stores nothing but still uses
    // number 4, so the last field is number 5.
    EXPECT_EQ(Values(kHeader + "  202100200300009"),
              (std::vector<std::string>{"1=2 x", "2=50,0", "3=100,0", "5=9"}));
    // A divisor below 0.0000001 (or none) is 1.
    EXPECT_EQ(Values(kHeader + "  002100200300009"),
              (std::vector<std::string>{"1=2 x", "2=100,0", "3=200,0", "5=9"}));
}

TEST_F(RecordTest, HeatingCheckGroupsBeyondTheTableGiveEmptyTexts) {
    std::vector<TRecordField> Fields;
    for (int32_t I = 0; I < 10; ++I) Fields.push_back(Field(13 + I, 1, "HR"));
    Define(Fields);
    const std::vector<std::string> Got = Values(kHeader + "2222222222");
    const std::vector<std::string> Expected = {
        "1=2, ja", "2=2, gut", "3=2, Raumgef\xFChrt", "4=2, ann\xE4hernd",
        "5=2, korrekt dimension", "6=2, m\xE4\xDFig", "7=2, ohne CENCER",
        "8=2, Einzelraumregelun", "9=2, ", "10=2, "};
    // Digit, comma and blank count towards the 20 characters of a value, so the fifth and the
    // eighth text are cut after 17 characters of their own.
    EXPECT_EQ(Got, Expected);
}

TEST_F(RecordTest, ExtensionRecordsContinueTheFields) {
    Define({Field(13, 3, "NE"), Field(16, 5, "EA"), Field(0, 3, "NE"), Field(3, 5, "EA"),
            Field(0, 2, "NE")});
    extensions_ = {{12, "111   99"}, {13, "22"}};
    EXPECT_EQ(Values(kHeader + "007   12"), (std::vector<std::string>{"1=7", "2=111", "3=22"}));
    // After an EA field the positions refer to the fetched text, so 111 comes from position 0 of
    // record 12. Only the first EA field supplies a number: the second holds 99, but the request
    // is for 12 + 1 = 13.
    EXPECT_EQ(fetched_, (std::vector<int32_t>{12, 13}));
    EXPECT_EQ(ExtensionCommand(12), std::optional<std::string>("R305   12"));
    EXPECT_EQ(ExtensionCommand(100000), std::nullopt);
    EXPECT_EQ(ExtensionCommand(-1), std::nullopt);

    // An extension that cannot be fetched fails the record.
    fetched_.clear();
    extensions_.clear();
    EXPECT_EQ(Parse(kHeader + "007   12").Outcome, ERecordOutcome::LinkFailed);
    // A number the command cannot carry ends the record without a request.
    fetched_.clear();
    Define({Field(13, 3, "NE"), Field(16, 6, "EA"), Field(0, 3, "NE")});
    // 123456 is too long for the command's five characters. Value 1, read before it, is kept, the
    // NE field after it stores nothing, and the record still counts as parsed.
    EXPECT_EQ(Values(kHeader + "007123456"), (std::vector<std::string>{"1=7"}));
    EXPECT_TRUE(fetched_.empty());
}

// A pressure test: extension number a, b points, assessment, points.
std::string PressureTest(int32_t First, int32_t Points, const std::string& Assessment,
                         int32_t PointsInRecord) {
    char Head[16];
    // Characters 13 to 15 hold the extension number, 16 and 17 the point count, 18 the assessment,
    // and the points follow from 19. Extension 30 with 20 points gives 03020.
    std::snprintf(Head, sizeof Head, "%03d%02d", First, Points);
    std::string Text = "1412612120845" + std::string(Head) + Assessment;
    // Each point carries its own number as its reading, so a misplaced one shows in the value:
    // point 12 is written 0012 and stored as 1,2.
    for (int32_t K = 1; K <= PointsInRecord; ++K) {
        char P[16];
        std::snprintf(P, sizeof P, "%04d", K);
        Text += P;
    }
    return Text;
}

TEST_F(RecordTest, PressureTestRequestsEachExtensionAfterThePointsBeforeIt) {
    Define({}, {}, 14, 1);
    extensions_ = {{30, "0210022002300240"}, {31, "0510"}, {32, "0810"}};
    struct Case {
        int32_t Points;
        std::vector<int32_t> Fetched;
    };
    // The counts sit on the edges of the blocks. Exactly 20 points already request extension 30,
    // though point 20 is the last one in the record itself, and 50 and 80 do the same for the next
    // two.
    for (const Case& C : std::vector<Case>{{19, {}}, {20, {30}}, {21, {30}}, {50, {30, 31}},
                                           {80, {30, 31, 32}}, {91, {30, 31, 32}}}) {
        fetched_.clear();
        TRecordParse P = Parse(PressureTest(30, C.Points, "1", 20));
        ASSERT_EQ(P.Outcome, ERecordOutcome::Parsed) << C.Points;
        EXPECT_EQ(fetched_, C.Fetched) << C.Points;
        const auto& V = P.Measurement.Values;
        // Duration and assessment come first, so point K stands at index K + 1 and has value
        // number K + 2.
        ASSERT_EQ(V.size(), static_cast<size_t>(C.Points + 2)) << C.Points;
        EXPECT_EQ(V[0].Name, "Messdauer");
        EXPECT_EQ(V[0].Value, std::to_string((C.Points - 1) * 2));
        EXPECT_EQ(V[0].Unit, "s");
        EXPECT_EQ(V[1].Name, "Bewertung");
        EXPECT_EQ(V[1].Value, "OK");
        EXPECT_EQ(V[2].Nr, 3);
        EXPECT_EQ(V[2].Name, "P 2");
        EXPECT_EQ(V[2].Value, "0,1");
        EXPECT_EQ(V[2].Unit, "Pa");
        EXPECT_EQ(V[2].Decimals, 1);
        if (C.Points >= 21) {
            EXPECT_EQ(V[22].Name, "P22");
            EXPECT_EQ(V[22].Value, "21,0");
        }
        if (C.Points >= 51) {
            EXPECT_EQ(V[52].Value, "51,0");
        }
        if (C.Points >= 81) {
            EXPECT_EQ(V[82].Value, "81,0");
        }
    }
}

TEST_F(RecordTest, PressureTestOutsideItsLimitsStoresNothing) {
    Define({}, {}, 14, 1);
    // Refused in turn are first extension 214, a single point, 92 points, and a blank in the last
    // place of the extension number. The record still parses but has no values.
    for (const std::string& Text :
         {PressureTest(214, 20, "1", 20), PressureTest(30, 1, "1", 20), PressureTest(30, 92, "1", 20),
          std::string("1412612120845 3 251")}) {
        TRecordParse P = Parse(Text);
        EXPECT_EQ(P.Outcome, ERecordOutcome::Parsed) << Text;
        EXPECT_TRUE(P.Measurement.Values.empty()) << Text;
    }
    EXPECT_TRUE(fetched_.empty());
    // Without an assessment character, no assessment; another digit is "Nicht OK".
    TRecordParse P = Parse(PressureTest(30, 2, " ", 2));
    ASSERT_EQ(P.Measurement.Values.size(), 3u);
    // The missing assessment leaves number 2 unused, so the first point keeps number 3.
    EXPECT_EQ(P.Measurement.Values[1].Nr, 3);
    P = Parse(PressureTest(30, 2, "0", 2));
    EXPECT_EQ(P.Measurement.Values[1].Value, "Nicht OK");
    // An extension that cannot be fetched fails the record.
    EXPECT_EQ(Parse(PressureTest(40, 25, "1", 20)).Outcome, ERecordOutcome::LinkFailed);
}

TEST_F(RecordTest, ImpossibleDatesAndUnknownTypesAreSkipped) {
    Define({Field(13, 1, "NE")});
    // In turn these hold month 13, day 0, 30 February, hour 24 and minute 60.
    for (const char* Header : {"0102613120830", "0102612000830", "0102602300830",
                                      "0102612122430", "0102612120860"})
        EXPECT_EQ(Parse(std::string(Header) + "1").Outcome, ERecordOutcome::BadDate) << Header;
    EXPECT_EQ(Parse("0202612120830" + std::string("1")).Outcome, ERecordOutcome::NoDefinition);
    EXPECT_EQ(Parse("0112612120830" + std::string("1")).Outcome, ERecordOutcome::NoDefinition);
}

TEST_F(RecordTest, RepliesThatAreNotRecordsAreGarbled) {
    Define({Field(13, 1, "NE")});
    const std::vector<std::string> Replies = {
        "",
        "?",
        "010261212083",               // header cut short
        "01026121208x01",             // not digits
        "x1\\0102612120830",          // prefix not digits
        kHeader + std::string("1\x7f"),
        kHeader + std::string(1, '\0'),
        kHeader + "\n",
        kHeader + std::string(188, '1'),  // 201 characters of record text
        "0001\\" + kHeader + std::string(188, '1'),
    };
    for (const std::string& Reply : Replies)
        EXPECT_EQ(Parse(Reply).Outcome, ERecordOutcome::Garbled) << Reply;
    // 13 + 187 = 200 characters is the longest text taken. The next line shows that the five
    // prefix characters do not count towards it.
    EXPECT_EQ(Parse(kHeader + std::string(187, '1')).Outcome, ERecordOutcome::Parsed);
    EXPECT_EQ(Parse("0001\\" + kHeader + std::string(187, '1')).Outcome, ERecordOutcome::Parsed);
}

}  // namespace
