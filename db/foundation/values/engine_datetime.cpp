// Engine date/time encodings, SQL literals and the user's date/time texts.
#include "db/foundation/values/engine_datetime.h"

#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/errors/runtime_errors.h"

// Converts between the engine's integer dates and times and TDateTime doubles, and turns such
// doubles into text and back. The binary half shifts the day number by EngineDateDelta and scales
// the day fraction to milliseconds, carrying full days between the two parts. SQL literals go
// through ParseDigitGroup and have fixed widths; a wrong shape returns false, while an impossible
// date or time raises. User texts are read by ScanDate and ScanTime, which move one shared TScan
// position, and there both kinds of failure return false. Output runs through AppendFormatted,
// which calls itself for items that stand for a whole format from the settings.
TEngineTimeStamp LoadEngineTimeStamp(const void* P) {
    const auto* B = static_cast<const unsigned char*>(P);
    return {LoadInt32(B), LoadInt32(B + 4)};
}

// P needs room for 8 bytes but no particular alignment, as the fields are written through a byte
// pointer.
void StoreEngineTimeStamp(void* P, TEngineTimeStamp Value) {
    auto* B = static_cast<unsigned char*>(P);
    StoreInt32(B, Value.Date);
    StoreInt32(B + 4, Value.Time);
}

double EngineDateToDateTime(int32_t Date) {
    // The limit is moved to the side that cannot overflow. The lowest Date let through, INT32_MIN
    // + 693594, subtracts to exactly INT32_MIN.
    if (Date < INT32_MIN + EngineDateDelta) throw EIntOverflow("Integer overflow");
    return static_cast<double>(Date - EngineDateDelta);
}

int32_t DateTimeToEngineDate(double Value) {
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
    // Casting a double outside the int64 range would be undefined.
    if (!(Value > -9223372036854775808.0 && Value < 9223372036854775808.0))
        throw EInvalidOp("Invalid floating point operation");
    const int64_t Days = static_cast<int64_t>(std::trunc(Value));
    if (Days > INT64_MAX - EngineDateDelta) throw EIntOverflow("Integer overflow");
    // Going through uint32_t keeps the low 32 bits, so a day number beyond int32 wraps instead of
    // raising: 4294967296.0 gives 693594 again.
    return static_cast<int32_t>(static_cast<uint32_t>(Days + EngineDateDelta));
}

double EngineTimeToDateTime(int32_t Time) {
    double Whole;
    // modf drops whole days: 129600000 ms is 1.5 days and returns 0.5. Callers that need the full
    // day must add it themselves, as EngineTimeStampToDateTime does.
    return std::modf(static_cast<double>(Time) / MSecsPerEngineDay, &Whole);
}

int32_t DateTimeToEngineTime(double Value) {
    double Whole;
    // The fraction keeps the sign of Value, so -0.5 gives -43200000. Its size is below 1, so the
    // rounded result is at most 86400000 either way and fits an int32.
    const double Ms = std::modf(Value, &Whole) * MSecsPerEngineDay;
    if (!std::isfinite(Ms)) throw EInvalidOp("Invalid floating point operation");
    return static_cast<int32_t>(std::nearbyint(Ms));
}

double EngineTimeStampToDateTime(TEngineTimeStamp Value) {
    // Takes out the whole days that EngineTimeToDateTime would lose. For {738952, 129600000} Days
    // is 1 and 43200000 ms remain: 45358 + 1 + 0.5 = 45359.5.
    const int32_t Days = Value.Time / MSecsPerEngineDay;
    return EngineDateToDateTime(Value.Date) + Days +
           EngineTimeToDateTime(Value.Time - Days * MSecsPerEngineDay);
}

TEngineTimeStamp DateTimeToEngineTimeStamp(double Value) {
    TEngineTimeStamp T{DateTimeToEngineDate(Value), DateTimeToEngineTime(Value)};
    // The date is truncated but the time is rounded, so 45358.99999999999 first gives {738952,
    // 86400000} and becomes {738953, 0}. One carry is enough because rounding cannot exceed a full
    // day. At INT32_MAX the date cannot grow, and the time stays at 86400000.
    if (T.Time >= MSecsPerEngineDay && T.Date != INT32_MAX) {
        ++T.Date;
        T.Time -= MSecsPerEngineDay;
    }
    return T;
}

bool ParseDigitGroup(std::string_view Text, int32_t Count, uint16_t& Value, int32_t& Pos) {
    const int32_t Length = static_cast<int32_t>(Text.size());
    int32_t Digits = 0;
    uint32_t Number = 0;
    while (Pos >= 1 && Pos <= Length && std::isdigit(static_cast<unsigned char>(Text[Pos - 1]))) {
        // Only nine digits are accumulated, which keeps Number within 32 bits. Digits goes on
        // counting, so an overlong group still fails the width check.
        if (Digits < 9) Number = Number * 10 + (Text[Pos - 1] - '0');
        ++Digits;
        ++Pos;
    }
    // Pos moves on even at the end of the text and when the width is wrong. After the four digits
    // of "2024-01" it goes from 5 to 6, ready for the next group.
    ++Pos;  // the separator, whatever it is
    if (Digits != Count) return false;
    Value = static_cast<uint16_t>(Number);
    return true;
}

namespace {

// Reads the digit groups of Widths; true when all have their width and at
// most one character follows the last.
bool ReadGroups(std::string_view Text, const std::vector<int>& Widths, std::vector<uint16_t>& Out) {
    int32_t Pos = 1;
    Out.clear();
    // After "2024-01-05" Pos ends at 12, so Pos - 1 = 11 covers the 10 characters and also one
    // extra, as in "2024-01-05x"; with "xy" the size is 12 and the check fails.
    for (int Width : Widths) {
        uint16_t V = 0;
        if (!ParseDigitGroup(Text, Width, V, Pos)) return false;
        Out.push_back(V);
    }
    // Pos is past the separator after the last group: the text may end there.
    return Pos - 1 >= static_cast<int32_t>(Text.size());
}

double Required(std::optional<double> V, const char* What) {
    if (!V) throw EConvertError(What);
    return *V;
}

}  // namespace

// "2024-1-5" has the wrong widths and returns false, so a caller may try another form;
// "2024-13-05" has the right shape and raises. Value is left alone in both cases.
bool TryStrToSQLDate(std::string_view Text, double& Value) {
    std::vector<uint16_t> G;
    if (!ReadGroups(Text, {4, 2, 2}, G)) return false;
    Value = Required(TryEncodeDate(G[0], G[1], G[2]), "Invalid argument to date encode");
    return true;
}

bool TryStrToSQLTime(std::string_view Text, double& Value) {
    std::vector<uint16_t> G;
    if (!ReadGroups(Text, {2, 2, 2}, G)) return false;
    Value = Required(TryEncodeTime(G[0], G[1], G[2], 0), "Invalid argument to time encode");
    return true;
}

bool TryStrToSQLTimeStamp(std::string_view Text, double& Value) {
    std::vector<uint16_t> G;
    if (!ReadGroups(Text, {4, 2, 2, 2, 2, 2}, G)) return false;
    Value = Required(TryEncodeDateTime({G[0], G[1], G[2]}, {G[3], G[4], G[5], 0}),
                     "Invalid argument to date encode");
    return true;
}

namespace {

std::string ZeroPadded(int Value, int Width) {
    // Width is a minimum: 12 at width 1 stays "12", which is how single-letter items such as d
    // print two-digit values.
    std::string S = std::to_string(Value);
    while (static_cast<int>(S.size()) < Width) S.insert(S.begin(), '0');
    return S;
}

int DayOfWeek(double Value) {  // 1 = Sunday; 1899-12-30 was a Saturday
    const int64_t Day = static_cast<int64_t>(std::floor(Value));
    // Day 0 gives (0 + 13) % 7 + 1 = 7, Saturday; 45358 leaves remainder 5 and gives 5, Thursday.
    // The added 7 keeps the sum positive for days before 1899-12-30, whose remainder is negative.
    return static_cast<int>(((Day % 7) + 7 + 6) % 7) + 1;
}

// The cast is required: tolower is undefined for negative values, which a plain char can hold for
// bytes above 127, such as the \xE4 of a month name.
char Lower(char C) { return static_cast<char>(std::tolower(static_cast<unsigned char>(C))); }

bool StartsWithNoCase(std::string_view Text, std::size_t At, std::string_view Word) {
    if (At + Word.size() > Text.size()) return false;
    for (std::size_t I = 0; I < Word.size(); ++I)
        if (Lower(Text[At + I]) != Lower(Word[I])) return false;
    return true;
}

// Works on runs of the same letter, the length of a run choosing the form. Depth starts at 0 and
// stops expansion at 2, so a settings format that refers to itself, for example a ShortDateFormat
// containing c, cannot recurse forever.
void AppendFormatted(std::string& Out, std::string_view F, double Value, const TFormatSettings& S,
                     int Depth) {
    const TCalendarDate D = DecodeDate(Value);
    const TTimeOfDay T = DecodeTime(Value);
    // An am/pm item anywhere makes the hours 12-hour based.
    bool TwelveHour = false;
    for (std::size_t I = 0; I < F.size(); ++I)
        if (StartsWithNoCase(F, I, "am/pm") || StartsWithNoCase(F, I, "a/p") ||
            StartsWithNoCase(F, I, "ampm"))
            TwelveHour = true;
    // Decides what m means: right after an hour item one or two m's are minutes, otherwise the
    // month. Separators leave the flag set, so "hh:mm" works, while the next date, minute or
    // second item clears it.
    bool LastWasHour = false;
    std::size_t I = 0;
    while (I < F.size()) {
        const char C = F[I];
        const char L = Lower(C);
        std::size_t Run = 1;
        while (I + Run < F.size() && Lower(F[I + Run]) == L) ++Run;
        // Only the same quote character closes the text, so the other kind can stand inside it. An
        // unclosed quote copies the rest of the format.
        if (C == '"' || C == '\'') {
            const std::size_t End = F.find(C, I + 1);
            Out += F.substr(I + 1, End == std::string_view::npos ? std::string_view::npos : End - I - 1);
            I = End == std::string_view::npos ? F.size() : End + 1;
            continue;
        }
        // The markers must be tested before the switch, or the m's in them would be taken for
        // month or minutes. This form writes fixed words; ampm takes them from the settings.
        if (StartsWithNoCase(F, I, "am/pm")) {
            Out += T.Hour < 12 ? "am" : "pm";
            I += 5;
            continue;
        }
        if (StartsWithNoCase(F, I, "a/p")) {
            Out += T.Hour < 12 ? "a" : "p";
            I += 3;
            continue;
        }
        if (StartsWithNoCase(F, I, "ampm")) {
            Out += T.Hour < 12 ? S.TimeAMString : S.TimePMString;
            I += 4;
            continue;
        }
        switch (L) {
            case 'd':
                if (Run == 1 || Run == 2)
                    Out += ZeroPadded(D.Day, static_cast<int>(Run));
                else if (Run == 3) Out += S.ShortDayNames[DayOfWeek(Value) - 1];
                else if (Run == 4) Out += S.LongDayNames[DayOfWeek(Value) - 1];
                else if (Depth < 2)
                    AppendFormatted(Out, Run == 5 ? S.ShortDateFormat : S.LongDateFormat, Value, S,
                                    Depth + 1);
                LastWasHour = false;
                break;
            case 'm':
                if (LastWasHour && Run <= 2) {
                    Out += ZeroPadded(T.Minute, static_cast<int>(Run));
                } else if (Run <= 2) {
                    Out += ZeroPadded(D.Month, static_cast<int>(Run));
                } else if (D.Month >= 1) {
                    Out += Run == 3 ? S.ShortMonthNames[D.Month - 1] : S.LongMonthNames[D.Month - 1];
                }
                LastWasHour = false;
                break;
            case 'y':
                Out += Run <= 2 ? ZeroPadded(D.Year % 100, 2) : ZeroPadded(D.Year, 4);
                LastWasHour = false;
                break;
            case 'h': {
                int Hour = T.Hour;
                // Hours 0 and 12 both show as 12, and 18 as 6. TDateFormater differs here: it
                // writes noon as 00.
                if (TwelveHour) Hour = Hour % 12 == 0 ? 12 : Hour % 12;
                Out += ZeroPadded(Hour, Run >= 2 ? 2 : 1);
                LastWasHour = true;
                break;
            }
            case 'n':
                Out += ZeroPadded(T.Minute, Run >= 2 ? 2 : 1);
                LastWasHour = false;
                break;
            case 's':
                Out += ZeroPadded(T.Second, Run >= 2 ? 2 : 1);
                LastWasHour = false;
                break;
            case 'z':
                Out += ZeroPadded(T.Millisecond, Run >= 3 ? 3 : 1);
                LastWasHour = false;
                break;
            case 't':
                if (Depth < 2)
                    AppendFormatted(Out, Run == 1 ? S.ShortTimeFormat : S.LongTimeFormat, Value, S,
                                    Depth + 1);
                break;
            case 'c':
                if (Depth < 2) {
                    AppendFormatted(Out, S.ShortDateFormat, Value, S, Depth + 1);
                    if (T != TTimeOfDay{}) {
                        Out += ' ';
                        AppendFormatted(Out, S.LongTimeFormat, Value, S, Depth + 1);
                    }
                }
                break;
            case '/':
                // A slash stands for the user's date separator, not for itself: with German
                // settings "yy/mmm" gives "24.Mrz". A literal slash has to be quoted.
                Out.append(Run, S.DateSeparator);
                break;
            case ':':
                Out.append(Run, S.TimeSeparator);
                break;
            default:
                Out.append(F.substr(I, Run));
                break;
        }
        I += Run;
    }
}

// Scanner over the text for the StrToDate family.
struct TScan {
    std::string_view Text;
    std::size_t Pos = 0;
    void SkipBlanks() {
        while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
    }
    bool Number(int& Value, int& Digits) {
        SkipBlanks();
        Value = 0;
        Digits = 0;
        while (Pos < Text.size() && std::isdigit(static_cast<unsigned char>(Text[Pos]))) {
            // Stops adding after nine digits so that Value cannot overflow an int. Digits still
            // counts them all, and ScanDate uses it to see how a year was written.
            if (Digits < 9) Value = Value * 10 + (Text[Pos] - '0');
            ++Digits;
            ++Pos;
        }
        return Digits > 0;
    }
    // Blanks are skipped even when the character does not match, so a false result may still have
    // moved Pos.
    bool Char(char C) {
        SkipBlanks();
        if (Pos < Text.size() && Text[Pos] == C) {
            ++Pos;
            return true;
        }
        return false;
    }
    bool AtEnd() {
        SkipBlanks();
        return Pos >= Text.size();
    }
};

int CurrentYear() { return DecodeDate(Now()).Year; }

bool ScanDate(TScan& S, double& Value, const TFormatSettings& F) {
    // The first d, m or y in ShortDateFormat fixes the order of all the numbers: day first, month
    // first or year first. Without any of them day first applies.
    char Order = 'd';
    for (char C : F.ShortDateFormat) {
        const char L = Lower(C);
        if (L == 'd' || L == 'm' || L == 'y') {
            Order = L;
            break;
        }
    }
    int N[3] = {0, 0, 0}, Digits[3] = {0, 0, 0};
    if (!S.Number(N[0], Digits[0]) || !S.Char(F.DateSeparator) || !S.Number(N[1], Digits[1]))
        return false;
    int Count = 2;
    const std::size_t Save = S.Pos;
    if (S.Char(F.DateSeparator)) {
        if (S.Number(N[2], Digits[2]))
            Count = 3;
        else
            S.Pos = Save + 1;  // a trailing separator ("5.1.") ends the date
    }
    int Y, M, D, YearDigits = 4;
    if (Count == 2) {
        Y = CurrentYear();
        if (Order == 'm') {
            M = N[0];
            D = N[1];
        } else if (Order == 'y') {
            M = N[0];
            D = N[1];
        } else {
            D = N[0];
            M = N[1];
        }
    } else if (Order == 'y') {
        Y = N[0], M = N[1], D = N[2], YearDigits = Digits[0];
    } else if (Order == 'm') {
        M = N[0], D = N[1], Y = N[2], YearDigits = Digits[2];
    } else {
        D = N[0], M = N[1], Y = N[2], YearDigits = Digits[2];
    }
    // The number of digits decides, not the value: 24 gets a century, while 0024 is taken as the
    // year 24.
    if (Count == 3 && YearDigits <= 2) {
        const int Now = CurrentYear();
        Y += (Now / 100) * 100;
        if (F.TwoDigitYearCenturyWindow > 0 && Y < Now - F.TwoDigitYearCenturyWindow) Y += 100;
    }
    const auto Date = TryEncodeDate(Y, M, D);
    if (!Date) return false;
    Value = *Date;
    return true;
}

bool ScanTime(TScan& S, double& Value, const TFormatSettings& F) {
    int H = 0, M = 0, Sec = 0, Ms = 0, Digits = 0;
    if (!S.Number(H, Digits)) return false;
    // An hour alone is refused at the end of the text, but "5 PM" passes: something follows the
    // number, and the marker below makes it 17:00. Any other remainder is left for the caller's
    // AtEnd check.
    if (S.Char(F.TimeSeparator)) {
        if (!S.Number(M, Digits)) return false;
        if (S.Char(F.TimeSeparator)) {
            if (!S.Number(Sec, Digits)) return false;
            if (S.Char(F.DecimalSeparator) || S.Char('.')) {
                // The digits are a count of milliseconds, not a decimal fraction: .250 is 250 ms
                // and .25 is 25 ms.
                if (!S.Number(Ms, Digits)) return false;
            }
        }
    } else if (S.AtEnd()) {
        return false;  // a bare number is no time
    }
    S.SkipBlanks();
    const std::string_view Rest = S.Text.substr(S.Pos);
    auto Marker = [&](const std::string& Word) {
        // An empty word would match everywhere, so a settings string left empty must be excluded
        // or every time would count as AM.
        return !Word.empty() && StartsWithNoCase(Rest, 0, Word);
    };
    if (Marker("AM") || Marker(F.TimeAMString)) {
        if (H > 12) return false;
        // 12 AM is midnight, hour 0; for PM 12 stays 12 and 1 becomes 13. An hour above 12 beside
        // a marker is refused.
        if (H == 12) H = 0;
        S.Pos += Marker("AM") ? 2 : F.TimeAMString.size();
    } else if (Marker("PM") || Marker(F.TimePMString)) {
        if (H > 12) return false;
        if (H < 12) H += 12;
        S.Pos += Marker("PM") ? 2 : F.TimePMString.size();
    }
    const auto Time = TryEncodeTime(H, M, Sec, Ms);
    if (!Time) return false;
    Value = *Time;
    return true;
}

}  // namespace

std::string FormatDateTimeText(std::string_view Format, double Value,
                               const TFormatSettings& Settings) {
    std::string Out;
    AppendFormatted(Out, Format.empty() ? std::string_view("c") : Format, Value, Settings, 0);
    return Out;
}

std::string DateToStr(double Value, const TFormatSettings& Settings) {
    return FormatDateTimeText(Settings.ShortDateFormat, Value, Settings);
}

std::string TimeToStr(double Value, const TFormatSettings& Settings) {
    return FormatDateTimeText(Settings.LongTimeFormat, Value, Settings);
}

std::string DateTimeToStr(double Value, const TFormatSettings& Settings) {
    return FormatDateTimeText("c", Value, Settings);
}

bool TryStrToDate(std::string_view Text, double& Value, const TFormatSettings& Settings) {
    TScan S{Text};
    // ScanDate writes Value before the rest of the text is checked, so "07.03.2024 12:00" returns
    // false with Value already changed. Use Value only after true.
    return ScanDate(S, Value, Settings) && S.AtEnd();
}

bool TryStrToTime(std::string_view Text, double& Value, const TFormatSettings& Settings) {
    TScan S{Text};
    return ScanTime(S, Value, Settings) && S.AtEnd();
}

bool TryStrToDateTime(std::string_view Text, double& Value, const TFormatSettings& Settings) {
    TScan S{Text};
    double Date = 0, Time = 0;
    if (ScanDate(S, Date, Settings)) {
        if (S.AtEnd()) {
            Value = Date;
            return true;
        }
        if (!ScanTime(S, Time, Settings) || !S.AtEnd()) return false;
        Value = ComposeDateTime(Date, Time);
        return true;
    }
    // A failed ScanDate has already consumed characters: with German settings "12:30" stops after
    // the 12. The time must be read from the start again.
    S.Pos = 0;
    if (!ScanTime(S, Time, Settings) || !S.AtEnd()) return false;
    Value = Time;
    return true;
}
