// Number and date texts of the field objects: the format-string subset the
// fields use, under the program's format settings (German defaults, never the
// C locale; FormatSettings() in platform/format).
#pragma once

#include <optional>
#include <string>

#include "platform/format/format_settings.h"

// "0", "#", "." (decimal point), "," (thousands), quoted or other literal
// text, and up to three ";"-separated sections (positive;negative;zero).
std::string FormatFloat(const std::string& Format, double Value, const TFormatSettings& Settings);
// The general float format with 15 significant digits and a signed exponent
// of at least two digits (1e20 -> "1E+20"), the settings' decimal separator
// (15.4 -> "15,4").
std::string FloatToDisplayText(double Value, const TFormatSettings& Settings);

// d dd m mm yy yyyy h hh n nn s ss zzz, quoted literals, "c" for the short
// date followed by the long time (the time left out at midnight).
std::string FormatDateTime(const std::string& Format, double Value,
                           const TFormatSettings& Settings);

// Day-month-year in the order of ShortDateFormat's letters with any of ". - /"
// between, or ISO yyyy-mm-dd, optionally followed by a time h:n[:s].
std::optional<double> TextToDateTime(const std::string& Text, const TFormatSettings& Settings);
std::optional<double> TextToTime(const std::string& Text);
