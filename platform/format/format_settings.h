// Number, date and time conventions of the user: the one set of format
// settings of the program.
//
// The engine, the dataset fields and the windows format and parse numbers,
// dates and times "under the user's locale". Vostral never asks the C library
// for a locale (setlocale would make results depend on LANG and would be
// process-wide); it carries the settings in this object instead. The defaults
// are the German conventions the program's users work with and stored texts
// were written with.
//
// Texts are CP1252 bytes, like every string of the program.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct TFormatSettings {
    std::string CurrencyString;
    uint8_t CurrencyFormat = 0;  // 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €"
    uint8_t NegCurrFormat = 0;   // one of 16 patterns (0..15); 8 is "-1 €"
    char ThousandSeparator = 0;
    char DecimalSeparator = 0;
    uint8_t CurrencyDecimals = 0;
    char DateSeparator = 0;
    char TimeSeparator = 0;
    char ListSeparator = 0;
    std::string ShortDateFormat;
    std::string LongDateFormat;
    std::string TimeAMString;
    std::string TimePMString;
    std::string ShortTimeFormat;
    std::string LongTimeFormat;
    std::array<std::string, 12> ShortMonthNames;  // January first
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames;  // Sunday first
    std::array<std::string, 7> LongDayNames;
    uint16_t TwoDigitYearCenturyWindow = 0;

    // German conventions: dd.mm.yyyy, hh:nn:ss, decimal comma, euro.
    static TFormatSettings German();
};

// The settings the program uses wherever it follows "the user's locale": the
// engine, the dataset fields and the windows. They start as
// TFormatSettings::German(). Replace them only while nothing else runs (at
// start-up, or in a test's set-up): readers take no lock.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& Settings);
