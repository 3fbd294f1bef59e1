// Formats of TODATE / TOSTRING: tokenizing, formatting and parsing.
#include "db/foundation/values/date_formatter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/text/format.h"

namespace {

// 2024-03-07 (a Thursday) as a TDateTime.
constexpr TDateTime March7th2024 = 45358;

// Adds the time as a fraction of the 86400 seconds in a day. Days = 0 gives a bare time, which the
// parser is expected to return for a format without date words: 13:30 is 48600 / 86400 = 0.5625.
TDateTime At(double Days, int Hour, int Minute, int Second = 0) {
    return Days + (Hour * 3600.0 + Minute * 60.0 + Second) / 86400.0;
}

// Most times of day have no exact binary form, so strict equality could fail in the last bits.
// 1e-9 of a day is about 0.09 ms, far below one second, the finest unit these formats hold.
void ExpectSameTime(TDateTime Actual, TDateTime Expected) {
    EXPECT_NEAR(Actual, Expected, 1e-9) << Actual << " vs " << Expected;
}

// SetFormatSettings outlives a single test, so TearDown puts the German names back; the plain TEST
// cases here expect them and could otherwise fail depending on the order of the run.
class SpanishNames : public ::testing::Test {
protected:
    void SetUp() override {
        TFormatSettings S = TFormatSettings::German();
        S.LongMonthNames = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                            "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
        S.ShortMonthNames = {"ene", "feb", "mar", "abr", "may", "jun",
                             "jul", "ago", "sep", "oct", "nov", "dic"};
        // The list starts at Sunday. The Saturday string is split after \xE1 because a hex escape
        // takes all hex digits that follow it, and b, a and d would be read as part of it.
        S.LongDayNames = {"domingo",
                          "lunes",
                          "martes",
                          "mi\xE9rcoles",
                          "jueves",
                          "viernes",
                          "s\xE1"
                          "bado"};
        S.ShortDayNames = {"dom",
                           "lun",
                           "mar",
                           "mi\xE9",
                           "jue",
                           "vie",
                           "s\xE1"
                           "b"};
        SetFormatSettings(S);
    }
    void TearDown() override { SetFormatSettings(TFormatSettings::German()); }
};

}  // namespace

// Token text keeps the case in which the word was written, so "mi" yields "m". Quoted text loses
// its quotes; a doubled quote ends one literal and starts the next, and an unclosed quote runs to
// the end of the format.
TEST(DateFormatTokens, LongestWordFirstAndQuotes) {
    const struct {
        const char* Format;
        std::vector<std::pair<TDateFormatKind, std::string>> Tokens;
    } Cases[] = {
        {"HH24:NN", {{dfHH24, "HH24"}, {dfLiteral, ":"}, {dfNN, "NN"}}},
        {"MONTH", {{dfMONTH, "MONTH"}}},
        {"mi", {{dfM, "m"}, {dfLiteral, "i"}}},
        {"YYYY\"YYYY\"", {{dfYYYY, "YYYY"}, {dfLiteral, "YYYY"}}},
        {"D'it''s'", {{dfD, "D"}, {dfLiteral, "it"}, {dfLiteral, "s"}}},
        {"D''", {{dfD, "D"}, {dfLiteral, ""}}},
        {"YY'open", {{dfYY, "YY"}, {dfLiteral, "open"}}},
        {"x\"'\"y", {{dfLiteral, "x"}, {dfLiteral, "'"}, {dfLiteral, "y"}}},
    };
    EXPECT_EQ(MaxDateFormatWordLength, 5);
    for (const auto& C : Cases) {
        const TDateFormater F(C.Format);
        std::vector<std::pair<TDateFormatKind, std::string>> Got;
        for (const auto& T : F.GetTokens()) Got.emplace_back(T.Kind, T.Text);
        EXPECT_EQ(Got, C.Tokens) << C.Format;
    }
}

TEST(DateFormatter, FormatsEveryItem) {
    // A Thursday in a leap year: DY is 31 + 29 + 7 = 67, and DW is 4, where counting from Sunday
    // as 1 would give 5. HH and H count like HH12 and H12, so hour 13 becomes 01 and 1.
    const TDateTime Value = At(March7th2024, 13, 5, 9);
    const struct {
        const char* Format;
        const char* Text;
    } Cases[] = {
        {"DD.MM.YYYY", "07.03.2024"},
        {"D.M.YY", "7.3.24"},
        {"YEAR Q", "2024 1"},
        {"RM", "III"},
        {"MONTH MON", "M\xE4rz Mrz"},
        {"DAY DDD", "Donnerstag Do"},
        {"DY DW", "67 4"},
        {"HH24:NN:SS", "13:05:09"},
        {"H24.N.S", "13.5.9"},
        {"HH12 H12 HH H", "01 1 01 1"},
        {"AMPM", "PM"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(TDateFormater(C.Format).FormatDateTime(Value), C.Text) << C.Format;
    // Noon prints as hour 00 with PM: the hour is the remainder after 12, not the clock-face 12.
    EXPECT_EQ(TDateFormater("HH:NN AMPM").FormatDateTime(At(March7th2024, 12, 10)), "00:10 PM");
    EXPECT_EQ(TDateFormater("RM").FormatDateTime(45550), "IX");  // 2024-09-15
    EXPECT_EQ(TDateFormater("DD.MM.YYYY").FormatDateTime(-1), "29.12.1899");
}

TEST(DateFormatter, ResultLengthAndType) {
    EXPECT_EQ(TDateFormater("DD.MM.YYYY").GetResultLength(), 10);
    EXPECT_EQ(TDateFormater("DD.MM.YYYY").GetResultDataType(), 25);
    EXPECT_EQ(TDateFormater("HH24:NN:SS").GetResultDataType(), 26);
    EXPECT_EQ(TDateFormater("DD HH24").GetResultDataType(), 27);
    EXPECT_EQ(TDateFormater("'text'").GetResultDataType(), 27);
    EXPECT_EQ(TDateFormater("MONTH DAY Q").GetResultLength(), 9 + 1 + 12 + 1 + 1);
    // The day of the year runs to three digits.
    EXPECT_EQ(TDateFormater("DY").GetResultLength(), 3);
}

TEST(DateParser, ReadsNumbersByTheFormat) {
    ExpectSameTime(TDateFormater("DD.MM.YYYY").ParseDateTime("07.03.2024"), March7th2024);
    ExpectSameTime(TDateFormater("HH24:NN:SS").ParseDateTime("13:05:09"), At(0, 13, 5, 9));
    ExpectSameTime(TDateFormater("D.M.YY").ParseDateTime("7.3.24"), March7th2024);
    // The two-digit years 24 and 31 land in different centuries: 11389 is 1931-03-07.
    ExpectSameTime(TDateFormater("D.M.YY").ParseDateTime("7.3.31"), 11389);
    ExpectSameTime(TDateFormater("HH:NN AMPM").ParseDateTime("01:30 PM"), At(0, 13, 30));
    ExpectSameTime(TDateFormater("HH:NN AMPM").ParseDateTime("01:30 am"), At(0, 1, 30));
    // A quarter without a month gives the first day of that quarter: 25 days after March 7 is
    // April 1.
    ExpectSameTime(TDateFormater("YYYY Q").ParseDateTime("2024 2"), March7th2024 + 25);
    // Before 1899-12-30 the time still runs forward from midnight.
    const TDateTime Old = TDateFormater("DD.MM.YYYY HH24:NN").ParseDateTime("01.01.1850 10:00");
    // A negative TDateTime keeps its time as the size of the fraction. Plainly adding 10/24 to a
    // negative day would leave a fraction of 14/24 and print 14:00, which this round trip would
    // reveal.
    EXPECT_EQ(TDateFormater("DD.MM.YYYY HH24:NN").FormatDateTime(Old), "01.01.1850 10:00");
}

TEST(DateParser, BadTextRaises) {
    EXPECT_EQ(NativeErrorOf([] { TDateFormater("HH AMPM").ParseDateTime("01 XM"); }), 30129);
    EXPECT_THROW(TDateFormater("DD.MM.YYYY").ParseDateTime("07.13.2024"), EConvertError);
    EXPECT_THROW(TDateFormater("DD.MM.YYYY").ParseDateTime("0x.03.2024"), EConvertError);
    // The counterpart of noon being written as 00:10 PM: 12 is not accepted as an hour beside PM.
    EXPECT_THROW(TDateFormater("HH:NN AMPM").ParseDateTime("12:10 PM"), EConvertError);
}

// Regression: names were skipped by the length of the format word, so
// 'DD MONTH YYYY' read the year from inside the month name.
TEST(DateParser, MonthAndDayNamesAreRead) {
    ExpectSameTime(TDateFormater("DD MONTH YYYY").ParseDateTime("07 M\xE4rz 2024"), March7th2024);
    ExpectSameTime(TDateFormater("DD MONTH YYYY").ParseDateTime("07 september 2024"), 45542);
    ExpectSameTime(TDateFormater("DAY, DD.MON.YYYY").ParseDateTime("Donnerstag, 07.Mrz.2024"),
                   March7th2024);
    ExpectSameTime(TDateFormater("DDD DD.MM.YYYY").ParseDateTime("Do 07.03.2024"), March7th2024);
    ExpectSameTime(TDateFormater("DD RM YYYY").ParseDateTime("07 III 2024"), March7th2024);
    ExpectSameTime(TDateFormater("DD RM YYYY").ParseDateTime("15 VIII 2024"), 45519);
    // DY takes its digits (up to three), not the two letters of the word.
    ExpectSameTime(TDateFormater("DY DD.MM.YYYY").ParseDateTime("67 07.03.2024"), March7th2024);
    // Day 366 contradicts March 7, which is day 67, yet the result is still March 7: the number is
    // read past and does not affect the date.
    ExpectSameTime(TDateFormater("DY/DD.MM.YYYY").ParseDateTime("366/07.03.2024"), March7th2024);
    EXPECT_THROW(TDateFormater("DD MONTH YYYY").ParseDateTime("07 Mars 2024"), EConvertError);
    EXPECT_THROW(TDateFormater("DDD DD").ParseDateTime("Xy 07"), EConvertError);
}

TEST_F(SpanishNames, NameWidthsComeFromTheSettings) {
    const TDateFormater F("DD MONTH YYYY");
    const TDateTime September = 45542;  // 2024-09-07
    EXPECT_EQ(F.FormatDateTime(September), "07 septiembre 2024");
    ExpectSameTime(F.ParseDateTime("07 septiembre 2024"), September);
    ExpectSameTime(F.ParseDateTime("07 SEPTIEMBRE 2024"), September);
    // The 10 is septiembre, the longest month name set by the fixture.
    EXPECT_EQ(F.GetResultLength(), 2 + 1 + 10 + 1 + 4);
    ExpectSameTime(TDateFormater("DAY DD.MM.YYYY")
                       .ParseDateTime("s\xE1"
                                      "bado 07.09.2024"),
                   September);
}
