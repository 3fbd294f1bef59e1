/*
 * Checks the conversions between TDateTime and calendar parts, and the two rounding functions they
 * rest on, against fixed values. Dates run through encoding and decoding in both directions, while
 * bad parts must give no value and out-of-range numbers must decode to zeros. The tests share no
 * state, so their order does not matter; only the last one depends on the system clock.
 */
#include "platform/datetime/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(DateTime, DayNumbersMatchTheCalendar) {
    struct Case {
        double value;
        TCalendarDate date;
    };
    // Days 60 and 61 are 28 February and 1 March because 1900 is not a leap year. The last two
    // rows are the first and last valid days.
    const Case Cases[] = {
        {0, {1899, 12, 30}},   {1, {1899, 12, 31}},       {2, {1900, 1, 1}},
        {-1, {1899, 12, 29}},  {60, {1900, 2, 28}},       {61, {1900, 3, 1}},
        {36526, {2000, 1, 1}}, {36585, {2000, 2, 29}},    {45000, {2023, 3, 15}},
        {-693593, {1, 1, 1}},  {2958465, {9999, 12, 31}},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(DecodeDate(C.value), C.date) << C.value;
        EXPECT_EQ(TryEncodeDate(C.date.Year, C.date.Month, C.date.Day), C.value) << C.value;
    }
}

TEST(DateTime, RejectsImpossibleDatesAndTimes) {
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29));
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29));
    EXPECT_FALSE(TryEncodeDate(2023, 4, 31));
    EXPECT_FALSE(TryEncodeDate(2023, 13, 1));
    EXPECT_FALSE(TryEncodeDate(2023, 0, 1));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0));
    EXPECT_FALSE(TryEncodeTime(0, 0, -1, 0));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000));
}

TEST(DateTime, TimeIsTheFractionForwardsFromMidnight) {
    EXPECT_EQ(TryEncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(TryEncodeTime(6, 0, 0, 0), 0.25);

    // The date is day -1 and the time 0.25; before day 0 the time is subtracted, which gives -1.25
    // and not -0.75.
    const auto Early = TryEncodeDateTime({1899, 12, 29}, {6, 0, 0, 0});
    ASSERT_TRUE(Early);
    EXPECT_EQ(*Early, -1.25);
    EXPECT_EQ(DecodeDate(-1.25), (TCalendarDate{1899, 12, 29}));
    EXPECT_EQ(DecodeTime(-1.25), (TTimeOfDay{6, 0, 0, 0}));

    const auto Stamp = TryEncodeDateTime({2023, 12, 1}, {23, 59, 59, 250});
    ASSERT_TRUE(Stamp);
    EXPECT_EQ(DecodeDate(*Stamp), (TCalendarDate{2023, 12, 1}));
    EXPECT_EQ(DecodeTime(*Stamp), (TTimeOfDay{23, 59, 59, 250}));
}

TEST(DateTime, AlmostMidnightRoundsIntoTheNextDay) {
    // This is about 9 microseconds before midnight. The time rounds to 86400000 ms, a full day, so
    // it is carried into day 45001 and the time becomes zero.
    const double JustBefore = 45000.0 + 0.9999999999;
    EXPECT_EQ(DecodeDate(JustBefore), (TCalendarDate{2023, 3, 16}));
    EXPECT_EQ(DecodeTime(JustBefore), (TTimeOfDay{}));
}

TEST(DateTime, ImpossibleValuesDecodeAsZero) {
    // The last two values are ordinary doubles that lie just outside the supported years, one on
    // each side.
    for (double V : {1e300, -1e300, std::nan(""), -700000.0, 3000000.0}) {
        EXPECT_EQ(DecodeDate(V), TCalendarDate{}) << V;
        EXPECT_EQ(DecodeTime(V), TTimeOfDay{}) << V;
    }
}

TEST(DateTime, DaysInMonth) {
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(DateTime, RoundHalvesToEvenAndTruncTowardsZero) {
    struct Case {
        double value;
        int64_t round;
        int64_t trunc;
    };
    // The halves show the even rule: 2.5 goes down to 2 but 3.5 goes up to 4.
    const Case Cases[] = {
        {0.5, 0, 0},    {1.5, 2, 1},    {2.5, 2, 2},    {3.5, 4, 3},    {-0.5, 0, 0},
        {-1.5, -2, -1}, {-2.5, -2, -2}, {2.4999, 2, 2}, {2.5001, 3, 2}, {-1.7, -2, -1},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Round(C.value), C.round) << C.value;
        EXPECT_EQ(Trunc(C.value), C.trunc) << C.value;
    }
    EXPECT_EQ(Round(std::nan("")), 0);
    // 1e300 does not fit int64_t, so the result saturates at the limit.
    EXPECT_EQ(Round(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Trunc(-1e300), std::numeric_limits<int64_t>::min());
}

TEST(DateTime, NowIsAPlausibleDate) {
    // Now() falls back to 0.0 when encoding fails, which would decode as 1899 and miss this bound.
    EXPECT_GE(DecodeDate(Now()).Year, 2020);
}

}  // namespace
