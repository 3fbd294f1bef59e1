// TDateTime <-> calendar on std::chrono, and Round (halves to even) and Trunc.
#include "platform/datetime/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

namespace {

using namespace std::chrono;

// Day 0 of TDateTime: values count days from 30 December 1899.
constexpr sys_days kDateTimeEpoch = sys_days{year{1899} / December / 30};

// Doubles at or beyond 2^63 do not fit int64; the largest double below is
// exactly representable.
constexpr double kInt64Limit = 9223372036854775808.0;

int64_t SaturatingToInt64(double Value) {
    if (std::isnan(Value)) return 0;
    if (Value >= kInt64Limit) return std::numeric_limits<int64_t>::max();
    if (Value < -kInt64Limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(Value);
}

bool InRange(TDateTime Value) {
    return !std::isnan(Value) && Value >= MinDateTime - 1 && Value <= MaxDateTime + 1;
}

// Splits a value into a day number and milliseconds since midnight, rounding
// the time to whole milliseconds and carrying into the day.
struct DayAndTime {
    int64_t Day;
    int64_t Milliseconds;
};

DayAndTime Split(TDateTime Value) {
    int64_t day = Trunc(Value);
    int64_t Ms = Round(std::fabs(Value - static_cast<double>(day)) * MSecsPerDay);
    if (Ms >= MSecsPerDay) {
        // The fraction always counts forwards from the day's midnight, also
        // for negative values, so a rounded-up full day is the next day.
        Ms -= MSecsPerDay;
        ++day;
    }
    return {day, Ms};
}

}  // namespace

bool IsLeapYear(int Y) {
    return year{Y}.is_leap();
}

int DaysInMonth(int Y, int M) {
    if (M < 1 || M > 12) return 0;
    const auto Last = year_month_day_last{year{Y}, month_day_last{month{static_cast<unsigned>(M)}}};
    return static_cast<int>(static_cast<unsigned>(Last.day()));
}

std::optional<TDateTime> TryEncodeDate(int Y, int M, int D) {
    if (Y < 1 || Y > 9999 || M < 1 || M > 12 || D < 1 || D > DaysInMonth(Y, M)) {
        return std::nullopt;
    }
    const year_month_day Ymd{year{Y}, month{static_cast<unsigned>(M)},
                             day{static_cast<unsigned>(D)}};
    return static_cast<TDateTime>((sys_days{Ymd} - kDateTimeEpoch).count());
}

std::optional<TDateTime> TryEncodeTime(int H, int N, int S, int Ms) {
    if (H < 0 || H > 23 || N < 0 || N > 59 || S < 0 || S > 59 || Ms < 0 || Ms > 999) {
        return std::nullopt;
    }
    const int64_t Total = ((static_cast<int64_t>(H) * 60 + N) * 60 + S) * 1000 + Ms;
    return static_cast<TDateTime>(Total) / MSecsPerDay;
}

std::optional<TDateTime> TryEncodeDateTime(const TCalendarDate& Date, const TTimeOfDay& Time) {
    const auto D = TryEncodeDate(Date.Year, Date.Month, Date.Day);
    const auto T = TryEncodeTime(Time.Hour, Time.Minute, Time.Second, Time.Millisecond);
    if (!D || !T) return std::nullopt;
    return ComposeDateTime(*D, *T);
}

TDateTime ComposeDateTime(TDateTime Date, TDateTime Time) {
    return Date < 0 ? Date - Time : Date + Time;
}

TCalendarDate DecodeDate(TDateTime Value) {
    if (!InRange(Value)) return {};
    const int64_t DayNumber = Split(Value).Day;
    const year_month_day Ymd{kDateTimeEpoch + days{DayNumber}};
    const int Y = static_cast<int>(Ymd.year());
    if (Y < 1 || Y > 9999) return {};
    return {Y, static_cast<int>(static_cast<unsigned>(Ymd.month())),
            static_cast<int>(static_cast<unsigned>(Ymd.day()))};
}

TTimeOfDay DecodeTime(TDateTime Value) {
    if (!InRange(Value)) return {};
    int64_t Ms = Split(Value).Milliseconds;
    TTimeOfDay T;
    T.Millisecond = static_cast<int>(Ms % 1000);
    Ms /= 1000;
    T.Second = static_cast<int>(Ms % 60);
    Ms /= 60;
    T.Minute = static_cast<int>(Ms % 60);
    T.Hour = static_cast<int>(Ms / 60);
    return T;
}

TDateTime Now() {
    const auto now = system_clock::now();
    const std::time_t Seconds = system_clock::to_time_t(now);
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    const auto Ms =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    const auto Value = TryEncodeDateTime(
        {Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday},
        {Local.tm_hour, Local.tm_min, Local.tm_sec > 59 ? 59 : Local.tm_sec, Ms < 0 ? 0 : Ms});
    return Value.value_or(0.0);
}

int64_t Round(double Value) {
    // nearbyint rounds halves to even in the default rounding mode, which
    // this program never changes.
    return SaturatingToInt64(std::nearbyint(Value));
}

int64_t Trunc(double Value) {
    return SaturatingToInt64(std::trunc(Value));
}
