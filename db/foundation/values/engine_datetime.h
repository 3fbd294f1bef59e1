// The engine's date and time encodings and their text forms.
//
// DATE is an int32 day number, day 1 = 0001-01-01 (proleptic Gregorian), so
// 693594 is 1899-12-30, TDateTime 0.0. TIME is int32 milliseconds since
// midnight. DATETIME is the DATE followed by the TIME, 8 bytes.
// NullEngineDate stands for "no date"; it is never written.
//
// The text routines follow the user's conventions (FormatSettings): dates in
// the order and separator of ShortDateFormat, plus the SQL literal forms
// yyyy-mm-dd and hh:nn:ss, which hold whatever the settings are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datetime/datetime.h"
#include "platform/format/format_settings.h"

inline constexpr int32_t NullEngineDate = INT32_MIN;
inline constexpr int32_t EngineDateDelta = 693594;  // day number of 1899-12-30
inline constexpr int32_t MSecsPerEngineDay = 86400000;

struct TEngineTimeStamp {
    int32_t Date = 0;
    int32_t Time = 0;
    bool operator==(const TEngineTimeStamp&) const = default;
};

// DATETIME as stored: Date then Time, little-endian.
TEngineTimeStamp LoadEngineTimeStamp(const void* P);
void StoreEngineTimeStamp(void* P, TEngineTimeStamp Value);

// Date - 693594; a Date below INT32_MIN + 693594 (NullEngineDate among them)
// raises EIntOverflow, as the guarded subtraction does.
double EngineDateToDateTime(int32_t Date);
// Trunc(Value) + 693594 formed in 64 bits, cut to 32. A value outside the
// 64-bit range raises EInvalidOp.
int32_t DateTimeToEngineDate(double Value);
// The fraction of Time / 86400000.
double EngineTimeToDateTime(int32_t Time);
// Round(Frac(Value) * 86400000), ties to even; 0.99999999999 gives 86400000.
int32_t DateTimeToEngineTime(double Value);
// Whole days of a time of 86400000 ms or more carry into the date, so such a
// time never reads back as midnight of the same day.
double EngineTimeStampToDateTime(TEngineTimeStamp Value);
// A time that rounds up to 86400000 ms is carried into the next day.
TEngineTimeStamp DateTimeToEngineTimeStamp(double Value);

// Reads Count digits from the 1-based Pos; skips the one character that ends
// them. True when exactly Count digits were read.
bool ParseDigitGroup(std::string_view Text, int32_t Count, uint16_t& Value, int32_t& Pos);
// yyyy-mm-dd, hh:nn:ss and yyyy-mm-dd hh:nn:ss with any one-character
// separators; at most one character may follow. An impossible date or time
// raises EConvertError.
bool TryStrToSQLDate(std::string_view Text, double& Value);
bool TryStrToSQLTime(std::string_view Text, double& Value);
bool TryStrToSQLTimeStamp(std::string_view Text, double& Value);

// Text by a date/time format string (d dd ddd dddd m mm mmm
// mmmm yy yyyy h hh n nn s ss z zzz am/pm ampm "/" ":" and quoted text).
std::string FormatDateTimeText(std::string_view Format, double Value,
                               const TFormatSettings& Settings = FormatSettings());
std::string DateToStr(double Value, const TFormatSettings& Settings = FormatSettings());
std::string TimeToStr(double Value, const TFormatSettings& Settings = FormatSettings());
// Date and time; the time is left out when it is exactly midnight.
std::string DateTimeToStr(double Value, const TFormatSettings& Settings = FormatSettings());

// Parsing as StrToDate/StrToTime/StrToDateTime: numbers in the order of the
// short date format, DateSeparator between them (a two-number date takes the
// current year, a two-digit year the century window); times h[:n[:s[.z]]]
// with an optional AM/PM. False when the text is no date or time.
bool TryStrToDate(std::string_view Text, double& Value,
                  const TFormatSettings& Settings = FormatSettings());
bool TryStrToTime(std::string_view Text, double& Value,
                  const TFormatSettings& Settings = FormatSettings());
bool TryStrToDateTime(std::string_view Text, double& Value,
                      const TFormatSettings& Settings = FormatSettings());
