// German defaults of the program's number, date and time conventions.
#include "platform/format/format_settings.h"

TFormatSettings TFormatSettings::German() {
    TFormatSettings S;
    S.CurrencyString = "\x80";  // the euro sign in CP1252
    S.CurrencyFormat = 3;
    S.NegCurrFormat = 8;
    S.ThousandSeparator = '.';
    S.DecimalSeparator = ',';
    S.CurrencyDecimals = 2;
    S.DateSeparator = '.';
    S.TimeSeparator = ':';
    S.ListSeparator = ';';
    S.ShortDateFormat = "dd.mm.yyyy";
    S.LongDateFormat = "dddd, d. mmmm yyyy";
    S.TimeAMString = "";
    S.TimePMString = "";
    S.ShortTimeFormat = "hh:nn";
    S.LongTimeFormat = "hh:nn:ss";
    S.ShortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                         "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    // \xE4 is "ä" in CP1252. The escape ends at "r" because that is no hex digit; before a letter
    // from a to f the literal would have to be split.
    S.LongMonthNames = {"Januar", "Februar", "M\xE4rz",   "April",   "Mai",      "Juni",
                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    S.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    S.LongDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                      "Donnerstag", "Freitag", "Samstag"};
    S.TwoDigitYearCenturyWindow = 50;
    return S;
}

namespace {
// Built on the first call, so start-up code of other files can ask for the settings whatever the
// order in which statics are set up.
TFormatSettings& Current() {
    static TFormatSettings Settings = TFormatSettings::German();
    return Settings;
}
}  // namespace

const TFormatSettings& FormatSettings() {
    return Current();
}

// Assigns into the one object: references handed out by FormatSettings stay valid and show the new
// values, but pointers into its old strings may not survive.
void SetFormatSettings(const TFormatSettings& Settings) {
    Current() = Settings;
}
