/*
 * Checks that stamps of any shape turn into a valid date and time, and that dates print in the
 * German form. The stamp tests run tables of cases, decoding each result back into its parts for
 * comparison. Every failure names the stamp it came from.
 */
#include "app/base/text/date_tools.h"

#include <gtest/gtest.h>

namespace {

struct StampCase {
    const char* stamp;
    TCalendarDate date;
    TTimeOfDay time;
};

TEST(DateTools, ParseDateTimeStampClampsEveryPart) {
    // In the first row month 13 becomes 12, hour 25 becomes 23, and 61 becomes 59 twice. Missing
    // or unreadable parts count as 0, which the lower limits lift to 1 for month and day.
    // "0500063" has a single day digit, read as 3.
    const StampCase Cases[] = {
        {"20231301256161", {2023, 12, 1}, {23, 59, 59, 0}},
        {"00990315120000", {1999, 3, 15}, {12, 0, 0, 0}},
        {"01500101000000", {2050, 1, 1}, {0, 0, 0, 0}},
        {"", {1900, 1, 1}, {0, 0, 0, 0}},
        {"2024", {2024, 1, 1}, {0, 0, 0, 0}},
        {"99990000", {2100, 1, 1}, {0, 0, 0, 0}},
        {"0500063", {500, 6, 3}, {0, 0, 0, 0}},
        {"-0010101", {2100, 1, 1}, {0, 0, 0, 0}},  // -1 read as 16-bit unsigned
        {"20240704xx3007", {2024, 7, 4}, {0, 30, 7, 0}},
    };
    for (const auto& C : Cases) {
        const TDateTime Value = ParseDateTimeStamp(C.stamp);
        EXPECT_EQ(DecodeDate(Value), C.date) << C.stamp;
        EXPECT_EQ(DecodeTime(Value), C.time) << C.stamp;
    }
}

// Impossible days and negative time parts used to make the conversion fail.
TEST(DateTools, ParseDateTimeStampClampsTheDayToItsMonth) {
    // 2024 is a leap year and 2100 is not, so their Februaries end on the 29th and the 28th. In
    // the last row the time parts read -1, -5 and -9 and all become 0.
    const StampCase Cases[] = {
        {"20230231120000", {2023, 2, 28}, {12, 0, 0, 0}},
        {"20240231000000", {2024, 2, 29}, {0, 0, 0, 0}},
        {"20230431000000", {2023, 4, 30}, {0, 0, 0, 0}},
        {"21000299000000", {2100, 2, 28}, {0, 0, 0, 0}},
        {"20230101-1-5-9", {2023, 1, 1}, {0, 0, 0, 0}},
    };
    for (const auto& C : Cases) {
        const TDateTime Value = ParseDateTimeStamp(C.stamp);
        EXPECT_EQ(DecodeDate(Value), C.date) << C.stamp;
        EXPECT_EQ(DecodeTime(Value), C.time) << C.stamp;
    }
}

TEST(DateTools, GermanDateTexts) {
    const TDateTime Value = *TryEncodeDateTime({2023, 3, 5}, {7, 4, 59, 0});
    // The 59 seconds are dropped, not rounded up to the next minute.
    EXPECT_EQ(FormatDateTimeDE(Value), "05.03.2023 07:04");
    EXPECT_EQ(FormatDateDE(Value), "05.03.2023");
    EXPECT_EQ(FormatDateTimeDE(0), std::string(16, ' '));
    EXPECT_EQ(FormatDateDE(0), "30.12.1899");
    // Before day 0 the whole part counts days back while the fraction still runs forward: -1 is
    // 29.12.1899 and .25 is 06:00.
    EXPECT_EQ(FormatDateTimeDE(-1.25), "29.12.1899 06:00");
}

}  // namespace
