// TDateTime: the program's date-time value, and its rounding rules.
//
// A TDateTime is a double: the whole part counts days since 1899-12-30, the
// fraction is the time of day. Before that day the value is negative and the
// fraction still counts forwards from midnight (-1.25 is 1899-12-29 06:00).
// The calendar is the proleptic Gregorian one of <chrono>; the valid years
// are 1..9999.
#pragma once

#include <cstdint>
#include <optional>

using TDateTime = double;

struct TCalendarDate {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    bool operator==(const TCalendarDate&) const = default;
};

struct TTimeOfDay {
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    bool operator==(const TTimeOfDay&) const = default;
};

constexpr int MSecsPerDay = 24 * 60 * 60 * 1000;
// 0001-01-01 and the last millisecond of 9999-12-31.
constexpr TDateTime MinDateTime = -693593.0;
constexpr TDateTime MaxDateTime = 2958465.99999;

bool IsLeapYear(int year);
// 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// Nothing when a part lies outside its range (year 1..9999, the month's days,
// 0..23, 0..59, 0..59, 0..999).
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int millisecond);
std::optional<TDateTime> TryEncodeDateTime(const TCalendarDate& Date, const TTimeOfDay& Time);

// A date plus a time of day, keeping the time forwards from midnight for
// dates before 1899-12-30.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time);

// The value is first rounded to whole milliseconds, so 23:59:59.9999 becomes
// the next midnight. Outside MinDateTime..MaxDateTime (or NaN) the date is all
// zeros: no such day exists.
TCalendarDate DecodeDate(TDateTime Value);
TTimeOfDay DecodeTime(TDateTime Value);

// The local wall-clock time now.
TDateTime Now();

// Round: nearest integer, halves to the even neighbour (banker's
// rounding). Trunc: towards zero. Both saturate at the int64 range and give 0
// for NaN rather than trapping.
int64_t Round(double Value);
int64_t Trunc(double Value);
