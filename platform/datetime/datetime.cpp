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

int64_t SaturatingToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= kInt64Limit) return std::numeric_limits<int64_t>::max();
    if (value < -kInt64Limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

bool InRange(TDateTime value) {
    return !std::isnan(value) && value >= MinDateTime - 1 && value <= MaxDateTime + 1;
}

// Splits a value into a day number and milliseconds since midnight, rounding
// the time to whole milliseconds and carrying into the day.
struct DayAndTime {
    int64_t Day;
    int64_t Milliseconds;
};

DayAndTime Split(TDateTime value) {
    int64_t day = Trunc(value);
    int64_t ms = Round(std::fabs(value - static_cast<double>(day)) * MSecsPerDay);
    if (ms >= MSecsPerDay) {
        // The fraction always counts forwards from the day's midnight, also
        // for negative values, so a rounded-up full day is the next day.
        ms -= MSecsPerDay;
        ++day;
    }
    return {day, ms};
}

}  // namespace

bool IsLeapYear(int y) {
    return year{y}.is_leap();
}

int DaysInMonth(int y, int m) {
    if (m < 1 || m > 12) return 0;
    const auto last = year_month_day_last{year{y}, month_day_last{month{static_cast<unsigned>(m)}}};
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

std::optional<TDateTime> TryEncodeDate(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) {
        return std::nullopt;
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)},
                             day{static_cast<unsigned>(d)}};
    return static_cast<TDateTime>((sys_days{ymd} - kDateTimeEpoch).count());
}

std::optional<TDateTime> TryEncodeTime(int h, int n, int s, int ms) {
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) {
        return std::nullopt;
    }
    const int64_t total = ((static_cast<int64_t>(h) * 60 + n) * 60 + s) * 1000 + ms;
    return static_cast<TDateTime>(total) / MSecsPerDay;
}

std::optional<TDateTime> TryEncodeDateTime(const TCalendarDate& date, const TTimeOfDay& time) {
    const auto d = TryEncodeDate(date.Year, date.Month, date.Day);
    const auto t = TryEncodeTime(time.Hour, time.Minute, time.Second, time.Millisecond);
    if (!d || !t) return std::nullopt;
    return ComposeDateTime(*d, *t);
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    return date < 0 ? date - time : date + time;
}

TCalendarDate DecodeDate(TDateTime value) {
    if (!InRange(value)) return {};
    const int64_t dayNumber = Split(value).Day;
    const year_month_day ymd{kDateTimeEpoch + days{dayNumber}};
    const int y = static_cast<int>(ymd.year());
    if (y < 1 || y > 9999) return {};
    return {y, static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

TTimeOfDay DecodeTime(TDateTime value) {
    if (!InRange(value)) return {};
    int64_t ms = Split(value).Milliseconds;
    TTimeOfDay t;
    t.Millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    t.Second = static_cast<int>(ms % 60);
    ms /= 60;
    t.Minute = static_cast<int>(ms % 60);
    t.Hour = static_cast<int>(ms / 60);
    return t;
}

TDateTime Now() {
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    const auto value = TryEncodeDateTime(
        {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
        {local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, ms < 0 ? 0 : ms});
    return value.value_or(0.0);
}

int64_t Round(double value) {
    // nearbyint rounds halves to even in the default rounding mode, which
    // this program never changes.
    return SaturatingToInt64(std::nearbyint(value));
}

int64_t Trunc(double value) {
    return SaturatingToInt64(std::trunc(value));
}
