// Stamp reading and German date texts.
#include "app/base/text/date_tools.h"

#include <algorithm>
#include <cstdint>

#include "app/base/text/number_text.h"

namespace {

// The part at 1-based characters first..first+count-1, missing characters
// counting as absent.
int32_t StampPart(std::string_view stamp, size_t First, size_t Count) {
    if (stamp.size() < First) return 0;
    return TextToInt(stamp.substr(First - 1, Count));
}

}  // namespace

TDateTime ParseDateTimeStamp(std::string_view Stamp) {
    int year = static_cast<uint16_t>(StampPart(Stamp, 1, 4));
    if (year < 200) year += 1900;
    if (year > 2100) year = 2100;
    const int month = std::clamp(StampPart(Stamp, 5, 2), 1, 12);
    // The instrument's stamps are limited field by field; the day is limited
    // by its month as well (a 31st of February becomes the last of
    // February), and a negative time part by 0, so that no stamp fails to
    // convert.
    const int day = std::clamp(StampPart(Stamp, 7, 2), 1, DaysInMonth(year, month));
    const int hour = std::clamp(StampPart(Stamp, 9, 2), 0, 23);
    const int minute = std::clamp(StampPart(Stamp, 11, 2), 0, 59);
    const int Second = std::clamp(StampPart(Stamp, 13, 2), 0, 59);
    return TryEncodeDateTime({year, month, day}, {hour, minute, Second, 0}).value_or(0.0);
}

std::string FormatDateDE(TDateTime Value) {
    const TCalendarDate Date = DecodeDate(Value);
    return IntToZeroStr(Date.Day, 2) + "." + IntToZeroStr(Date.Month, 2) + "." +
           IntToZeroStr(Date.Year, 4);
}

std::string FormatDateTimeDE(TDateTime Value) {
    if (Value == 0) return std::string(16, ' ');
    const TTimeOfDay Time = DecodeTime(Value);
    return FormatDateDE(Value) + " " + IntToZeroStr(Time.Hour, 2) + ":" +
           IntToZeroStr(Time.Minute, 2);
}
