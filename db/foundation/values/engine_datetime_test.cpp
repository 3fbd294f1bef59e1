// Engine date/time encodings, SQL literals and the user's date/time texts.
#include "db/foundation/values/engine_datetime.h"

#include <gtest/gtest.h>

#include "db/foundation/errors/runtime_errors.h"

// Checks the engine encodings, the SQL literal readers and the settings-based texts against fixed
// values, chiefly around 2024-03-07, day 45358 as a TDateTime and 738952 in the engine. Encoding
// cases cover the limits where a conversion raises, the sign of negative values and the carry of
// full days. Text cases pass their settings explicitly, so they do not depend on the process-wide
// ones. Exact comparison of doubles works for values such as 45358.5, which binary holds exactly.
TEST(EngineDate, Encodings) {
    EXPECT_EQ(DateTimeToEngineDate(0.0), 693594);
    EXPECT_EQ(EngineDateToDateTime(1), 1.0 - 693594);
    EXPECT_EQ(*TryEncodeDate(1, 1, 1), EngineDateToDateTime(1));
    EXPECT_EQ(DateTimeToEngineTime(0.75), 64800000);
    EXPECT_EQ(DateTimeToEngineTime(0.99999999999), 86400000);
    EXPECT_EQ(DateTimeToEngineTime(-0.5), -43200000);
    EXPECT_EQ(EngineTimeToDateTime(43200000), 0.5);
    EXPECT_EQ(DateTimeToEngineDate(-1.5), 693593);  // Trunc cuts toward zero
    // {738952, 43200000} is 2024-03-07 12:00.
    const double Noon = EngineTimeStampToDateTime({738952, 43200000});
    EXPECT_EQ(Noon, 45358.5);
    EXPECT_EQ(*TryEncodeDateTime({2024, 3, 7}, {12, 0, 0, 0}), Noon);
    EXPECT_EQ(DateTimeToEngineTimeStamp(45358.5), (TEngineTimeStamp{738952, 43200000}));
    EXPECT_THROW(EngineDateToDateTime(NullEngineDate), EIntOverflow);
    EXPECT_THROW(EngineDateToDateTime(INT32_MIN + 693593), EIntOverflow);
    EXPECT_NO_THROW(EngineDateToDateTime(INT32_MIN + 693594));
    EXPECT_THROW(DateTimeToEngineDate(1e300), EInvalidOp);
}

TEST(EngineDate, FullDayOfMillisecondsCarriesIntoTheNextDay) {
    // A time of 86400000 ms is the next midnight, not this day's.
    EXPECT_EQ(EngineTimeStampToDateTime({738952, 86400000}), 45359.0);
    EXPECT_EQ(EngineTimeStampToDateTime({738952, 86400000 + 43200000}), 45359.5);
    // The value lies about 0.001 ms before midnight, so its time rounds to 86400000 and has to
    // move into day 738953.
    EXPECT_EQ(DateTimeToEngineTimeStamp(45358.99999999999), (TEngineTimeStamp{738953, 0}));
}

TEST(EngineDate, TimeStampLayout) {
    unsigned char B[9];
    // Starting one byte into the buffer shows that no alignment is needed.
    StoreEngineTimeStamp(B + 1, {738952, 43200000});
    // The lowest byte comes first: 738952 & 0xFF is 136.
    EXPECT_EQ(B[1], 738952 & 0xFF);
    EXPECT_EQ(LoadEngineTimeStamp(B + 1), (TEngineTimeStamp{738952, 43200000}));
}

TEST(SQLLiterals, DigitGroups) {
    int32_t Pos = 1;
    uint16_t V = 0;
    EXPECT_TRUE(ParseDigitGroup("2024-01", 4, V, Pos));
    EXPECT_EQ(V, 2024);
    EXPECT_EQ(Pos, 6);
    // Pos is carried over from the first call, which left it on the first digit of 01.
    EXPECT_TRUE(ParseDigitGroup("2024-01", 2, V, Pos));
    EXPECT_EQ(V, 1);
    // The assignment resets Pos and passes it by reference in one step. Three digits do not
    // satisfy a width of 2, even though the first two would.
    EXPECT_FALSE(ParseDigitGroup("123", 2, V, Pos = 1));
}

TEST(SQLLiterals, DatesTimesAndTimeStamps) {
    double V = 0;
    const double Jan5 = *TryEncodeDate(2024, 1, 5);
    EXPECT_TRUE(TryStrToSQLDate("2024-01-05", V));
    EXPECT_EQ(V, Jan5);
    EXPECT_TRUE(TryStrToSQLDate("2024/01/05", V));
    EXPECT_TRUE(TryStrToSQLDate("2024-01-05x", V));
    EXPECT_FALSE(TryStrToSQLDate("2024-01-05xy", V));
    EXPECT_FALSE(TryStrToSQLDate("2024-1-5", V));
    EXPECT_FALSE(TryStrToSQLDate("24-01-05", V));
    // The 11 characters after the date are too many for a plain date literal; the timestamp reader
    // takes the same text.
    EXPECT_FALSE(TryStrToSQLDate("2024-01-05 10:20:30", V));
    EXPECT_TRUE(TryStrToSQLTimeStamp("2024-01-05 10:20:30", V));
    EXPECT_EQ(V, Jan5 + *TryEncodeTime(10, 20, 30, 0));
    EXPECT_TRUE(TryStrToSQLTime("10:20:30", V));
    EXPECT_EQ(V, *TryEncodeTime(10, 20, 30, 0));
    EXPECT_THROW(TryStrToSQLDate("2024-13-05", V), EConvertError);
    // 2023 is no leap year, so the shape is right but the day does not exist, and the reader
    // raises instead of returning false.
    EXPECT_THROW(TryStrToSQLDate("2023-02-29", V), EConvertError);
    EXPECT_THROW(TryStrToSQLTime("25:00:00", V), EConvertError);
}

TEST(DateText, GermanDefaults) {
    const TFormatSettings G = TFormatSettings::German();
    const double Noon = 45358.5;  // Thursday 2024-03-07 12:00
    EXPECT_EQ(DateToStr(Noon, G), "07.03.2024");
    EXPECT_EQ(TimeToStr(Noon, G), "12:00:00");
    EXPECT_EQ(DateTimeToStr(Noon, G), "07.03.2024 12:00:00");
    EXPECT_EQ(DateTimeToStr(45358.0, G), "07.03.2024");
    EXPECT_EQ(FormatDateTimeText("dddd, d. mmmm yyyy", Noon, G), "Donnerstag, 7. M\xE4rz 2024");
    // Here mm follows an hour and means minutes, while mmm is a month name. The quoted h stays a
    // letter, and the slash turns into the German dot.
    EXPECT_EQ(FormatDateTimeText("ddd hh:mm 'h' yy/mmm", Noon, G), "Do 12:00 h 24.Mrz");
    EXPECT_EQ(FormatDateTimeText("h:nn am/pm", 45358.75, G), "6:00 pm");
}

TEST(DateText, Parsing) {
    const TFormatSettings G = TFormatSettings::German();
    double V = 0;
    EXPECT_TRUE(TryStrToDate("07.03.2024", V, G));
    EXPECT_EQ(V, 45358.0);
    EXPECT_TRUE(TryStrToDate(" 7.3.2024 ", V, G));
    EXPECT_EQ(V, 45358.0);
    // After 2024 the German settings require a dot, so the hyphen ends the attempt.
    EXPECT_FALSE(TryStrToDate("2024-03-07", V, G));
    EXPECT_FALSE(TryStrToDate("31.02.2024", V, G));
    EXPECT_FALSE(TryStrToDate("07.03.2024 12:00", V, G));
    EXPECT_TRUE(TryStrToTime("12:30", V, G));
    EXPECT_EQ(V, *TryEncodeTime(12, 30, 0, 0));
    EXPECT_TRUE(TryStrToTime("1:30:15 PM", V, G));
    EXPECT_EQ(V, *TryEncodeTime(13, 30, 15, 0));
    EXPECT_FALSE(TryStrToTime("25:00", V, G));
    // Without minutes or an AM/PM marker a number is not taken as a time.
    EXPECT_FALSE(TryStrToTime("12", V, G));
    EXPECT_TRUE(TryStrToDateTime("07.03.2024 12:00:00", V, G));
    EXPECT_EQ(V, 45358.5);
    EXPECT_TRUE(TryStrToDateTime("07.03.2024", V, G));
    EXPECT_FALSE(TryStrToDateTime("07.03.2024 x", V, G));
    TFormatSettings Iso = G;
    // Both settings matter: the format puts the year first, and the separator lets the hyphens
    // through.
    Iso.ShortDateFormat = "yyyy-mm-dd";
    Iso.DateSeparator = '-';
    EXPECT_TRUE(TryStrToDate("2024-03-07", V, Iso));
    EXPECT_EQ(V, 45358.0);
}
