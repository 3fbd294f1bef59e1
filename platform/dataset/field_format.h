// Number and date texts of the field objects: the format settings (German
// defaults, never the C locale) and the format-string subset the fields use.
#pragma once

#include <optional>
#include <string>

struct TFieldFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
    std::string ShortDateFormat = "dd.mm.yyyy";
    std::string LongTimeFormat = "hh:nn:ss";
};

// The settings every field uses; the application may change them at start-up.
TFieldFormatSettings& FieldFormatSettings();

// "0", "#", "." (decimal point), "," (thousands), quoted or other literal
// text, and up to three ";"-separated sections (positive;negative;zero).
std::string FormatFloat(const std::string& format, double value,
                        const TFieldFormatSettings& settings);
// 15 significant digits, no exponent for ordinary magnitudes, the settings'
// decimal separator (15.4 -> "15,4").
std::string FloatToDisplayText(double value, const TFieldFormatSettings& settings);

// d dd m mm yy yyyy h hh n nn s ss zzz, quoted literals, "c" for the short
// date followed by the long time (the time left out at midnight).
std::string FormatDateTime(const std::string& format, double value,
                           const TFieldFormatSettings& settings);

// Day-month-year in the order of ShortDateFormat's letters with any of ". - /"
// between, or ISO yyyy-mm-dd, optionally followed by a time h:n[:s].
std::optional<double> TextToDateTime(const std::string& text, const TFieldFormatSettings& settings);
std::optional<double> TextToTime(const std::string& text);
