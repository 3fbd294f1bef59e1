// Compiling, formatting and parsing date and time formats.
#include "db/foundation/values/date_formatter.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "db/foundation/errors/exception.h"
#include "db/foundation/text/format.h"
#include "platform/codepage/codepage.h"
#include "platform/datetime/datetime.h"

// Compiles a date format such as DD.MM.YYYY into tokens, then uses them to write a date as text,
// to read one back, and to tell the length and type of the result. The constructor compiles the
// format once; the other methods are const and walk Tokens in order. Formatting first splits the
// value into its parts, while parsing moves a reader along the text, collects the parts and
// encodes them at the end. Month and day names come from FormatSettings() at each call, so text
// has to be read under the same names it was written with.
const char* const DateFormatWords[DateFormatWordCount] = {
    "YYYY", "YY", "YEAR", "Q",    "MONTH", "MON", "MM",  "M", "RM", "DDD", "DD", "DAY", "DY",
    "DW",   "D",  "HH12", "HH24", "HH",    "H12", "H24", "H", "NN", "N",   "SS", "S",   "AMPM"};

// Computed from the words so that a longer one needs no second edit; now it is 5, from MONTH.
// ParseFormat never tries a longer piece than this.
const int MaxDateFormatWordLength = [] {
    size_t Longest = 0;
    for (const char* Word : DateFormatWords)
        Longest = std::max(Longest, std::string_view(Word).size());
    return static_cast<int>(Longest);
}();

namespace {

const std::array<std::string, 12> RomanMonths = {"I",   "II",   "III", "IV", "V",  "VI",
                                                 "VII", "VIII", "IX",  "X",  "XI", "XII"};

// Days from 0001-01-01 (day 1) to 1899-12-30.
constexpr int64_t DateDelta = 693594;

// A date split into what the format words can write. There is no field below the second, since no
// word writes one.
struct TDateParts {
    int Year, Month, Day, Hour, Minute, Second;
    int DayOfYear;  // 1..366
    int DayOfWeek;  // 1 Monday .. 7 Sunday
};

// Encodes the date again to get its whole day number, from which the two derived fields follow.
// For 1900-01-01, day 2, the weekday is (2 + 693594 - 1) % 7 + 1 = 1, a Monday.
TDateParts Decode(TDateTime Value) {
    const TCalendarDate Date = DecodeDate(Value);
    const TTimeOfDay Time = DecodeTime(Value);
    const auto Day = TryEncodeDate(Date.Year, Date.Month, Date.Day);
    const auto NewYear = TryEncodeDate(Date.Year, 1, 1);
    if (!Day || !NewYear) throw EConvertError("Invalid argument to date decode");
    TDateParts P{Date.Year, Date.Month, Date.Day, Time.Hour, Time.Minute, Time.Second, 0, 0};
    // Both ends are whole days, so 1 January gives 0 + 1 = 1 and 31 December of a leap year gives
    // 366.
    P.DayOfYear = static_cast<int>(*Day - *NewYear) + 1;
    // Counted from 0001-01-01, which was a Monday.
    P.DayOfWeek = static_cast<int>((static_cast<int64_t>(*Day) + DateDelta - 1) % 7) + 1;
    return P;
}

// The last check on parsed parts: they are read without range checks, and a date or time that
// can't be encoded raises here.
TDateTime Encode(int Year, int Month, int Day, int Hour, int Minute, int Second) {
    const auto Date = TryEncodeDate(Year, Month, Day);
    if (!Date) throw EConvertError("Invalid argument to date encode");
    const auto Time = TryEncodeTime(Hour, Minute, Second, 0);
    if (!Time) throw EConvertError("Invalid argument to time encode");
    return ComposeDateTime(*Date, *Time);
}

// Width is a minimum: 7 at width 2 becomes "07", and a longer number is kept whole.
std::string Padded(int Value, int Width) {
    std::string Digits = std::to_string(Value);
    if (static_cast<int>(Digits.size()) < Width) Digits.insert(0, Width - Digits.size(), '0');
    return Digits;
}

size_t LongestName(const std::string* Names, size_t Count) {
    size_t Longest = 0;
    for (size_t I = 0; I < Count; ++I) Longest = std::max(Longest, Names[I].size());
    return Longest;
}

// The text parser: a 0-based position over the text (the 1-based P of the
// format's description minus one).
class TDateTextReader {
public:
    explicit TDateTextReader(const std::string& Text) : Text(Text) {}

    // Moves on by Count even when fewer characters are left, so Pos can pass the end of the text.
    // A later Take then returns an empty string, which Number refuses.
    std::string Take(size_t Count) {
        const std::string Part = Pos < Text.size() ? Text.substr(Pos, Count) : std::string();
        Pos += Count;
        return Part;
    }
    void Skip(size_t Count) { Pos += Count; }

    int Number(size_t Count) { return ToInteger(Take(Count)); }
    // One or two digits: two when the character after the current one is a digit.
    int ShortNumber() {
        // Only the next character is looked at. "7/" takes one character and "12" two; " 7" also
        // takes two, and ToInteger drops the blank.
        const bool Two = Pos + 1 < Text.size() && Text[Pos + 1] >= '0' && Text[Pos + 1] <= '9';
        return Number(Two ? 2 : 1);
    }
    // Up to Max digits, at least one.
    int Digits(size_t Max) {
        size_t Count = 0;
        while (Count < Max && Pos + Count < Text.size() && Text[Pos + Count] >= '0' &&
               Text[Pos + Count] <= '9') {
            ++Count;
        }
        // With no digit here one character is still taken, so that ToInteger raises an error
        // instead of the item being passed over.
        return Number(std::max<size_t>(Count, 1));
    }

    // The longest of Names that stands at the current position (compared
    // without regard to case); its index, after consuming it. A text that
    // names none of them is an error, never skipped by a guessed width.
    size_t Name(const std::string* Names, size_t Count, const char* What) {
        // Count stands for "nothing found yet", as it is no valid index.
        size_t Best = Count;
        for (size_t I = 0; I < Count; ++I) {
            const std::string& Candidate = Names[I];
            // An empty name would match anywhere. The length check also keeps Pos inside the text,
            // as substr throws for a start beyond the end.
            if (Candidate.empty() || Pos + Candidate.size() > Text.size()) continue;
            if (Cp1252UpperCase(Text.substr(Pos, Candidate.size())) != Cp1252UpperCase(Candidate)) {
                continue;
            }
            // The longest match wins because names can begin with one another: at "VIII" the names
            // V, VI and VII match too, and a shorter choice would leave letters for the next
            // token. Of equally long names the first is kept.
            if (Best == Count || Candidate.size() > Names[Best].size()) Best = I;
        }
        if (Best == Count) {
            throw EConvertError(std::string(What) + " expected, but '" +
                                Take(LongestName(Names, Count)) + "' found");
        }
        Pos += Names[Best].size();
        return Best;
    }

private:
    // Accepts leading blanks, one sign and then digits only, so "5 " is refused.
    static int ToInteger(const std::string& Part) {
        size_t I = 0;
        while (I < Part.size() && Part[I] == ' ') ++I;
        bool Negative = false;
        if (I < Part.size() && (Part[I] == '+' || Part[I] == '-')) Negative = Part[I++] == '-';
        // Empty text, blanks alone or a bare sign hold no number.
        if (I == Part.size()) throw EConvertError("'" + Part + "' is not a valid integer value");
        int Value = 0;
        for (; I < Part.size(); ++I) {
            if (Part[I] < '0' || Part[I] > '9') {
                throw EConvertError("'" + Part + "' is not a valid integer value");
            }
            // Can't overflow, as the callers pass at most four characters.
            Value = Value * 10 + (Part[I] - '0');
        }
        return Negative ? -Value : Value;
    }

    // A reference, not a copy: the text must outlive the reader.
    const std::string& Text;
    size_t Pos = 0;
};

// Relies on the order of the kinds, in which the date words come first and D is the last of them.
// A new date word has to go before the time words in both the enum and DateFormatWords.
bool IsDateKind(TDateFormatKind Kind) {
    return Kind <= dfD;
}
bool IsTimeKind(TDateFormatKind Kind) {
    return Kind >= dfHH12 && Kind <= dfAMPM;
}

}  // namespace

TDateFormater::TDateFormater(const std::string& Format) {
    ParseFormat(Format);
}

// Appends to Tokens from left to right. Characters that start no word gather in Pending and become
// one literal. Letters that are words must be quoted to stay text: an unquoted "de" gives the day
// number followed by "e".
void TDateFormater::ParseFormat(const std::string& Format) {
    std::string Pending;
    const auto EmitPending = [&] {
        if (!Pending.empty()) Tokens.push_back({dfLiteral, std::move(Pending)});
        // A moved-from string has no specified content, so it is cleared before it is used again.
        Pending.clear();
    };
    size_t I = 0;
    while (I < Format.size()) {
        const char C = Format[I];
        if (C == '\'' || C == '"') {
            EmitPending();
            // Only the same quote character closes the literal, so each kind can enclose the
            // other. The quotes themselves are dropped, and words inside are not recognized.
            const size_t Close = Format.find(C, I + 1);
            if (Close == std::string::npos) {
                // The call after the loop turns this into the last token.
                Pending = Format.substr(I + 1);  // never closed: literal to the end
                break;
            }
            Tokens.push_back({dfLiteral, Format.substr(I + 1, Close - I - 1)});
            I = Close + 1;
            continue;
        }
        bool Matched = false;
        const size_t Longest = std::min<size_t>(MaxDateFormatWordLength, Format.size() - I);
        // Longer pieces are tried first, so MONTH is not read as MON and "TH", nor YYYY as YY
        // twice.
        for (size_t Length = Longest; Length >= 1 && !Matched; --Length) {
            const std::string Written = Format.substr(I, Length);
            const std::string Upper = Cp1252UpperCase(Written);
            for (int Kind = 0; Kind < DateFormatWordCount; ++Kind) {
                if (Upper == DateFormatWords[Kind]) {
                    EmitPending();
                    // The index in DateFormatWords becomes the kind, so the table and the enum
                    // must keep the same order. The text keeps the case it was written in.
                    Tokens.push_back({static_cast<TDateFormatKind>(Kind), Written});
                    I += Length;
                    Matched = true;
                    break;
                }
            }
        }
        if (!Matched) Pending += Format[I++];
    }
    EmitPending();
}

std::string TDateFormater::FormatDateTime(TDateTime Value) const {
    const TDateParts P = Decode(Value);
    const TFormatSettings& S = FormatSettings();
    // Day names are kept Sunday first; DayOfWeek counts from Monday.
    const size_t DayName = static_cast<size_t>(P.DayOfWeek % 7);
    std::string Out;
    for (const TDateFormatToken& T : Tokens) {
        switch (T.Kind) {
            case dfYYYY:
            case dfYEAR:
                Out += Padded(P.Year, 4);
                break;
            case dfYY:
                Out += Padded(P.Year % 100, 2);
                break;
            case dfQ:
                // Whole division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
                Out += std::to_string((P.Month - 1) / 3 + 1);
                break;
            case dfMONTH:
                Out += S.LongMonthNames[static_cast<size_t>(P.Month - 1)];
                break;
            case dfMON:
                Out += S.ShortMonthNames[static_cast<size_t>(P.Month - 1)];
                break;
            case dfMM:
                Out += Padded(P.Month, 2);
                break;
            case dfM:
                Out += std::to_string(P.Month);
                break;
            case dfRM:
                Out += RomanMonths[static_cast<size_t>(P.Month - 1)];
                break;
            case dfDDD:
                Out += S.ShortDayNames[DayName];
                break;
            case dfDD:
                Out += Padded(P.Day, 2);
                break;
            case dfDAY:
                Out += S.LongDayNames[DayName];
                break;
            case dfDY:
                Out += std::to_string(P.DayOfYear);
                break;
            case dfDW:
                Out += std::to_string(P.DayOfWeek);
                break;
            case dfD:
                Out += std::to_string(P.Day);
                break;
            case dfHH12:
            case dfHH:
                Out += Padded(P.Hour % 12, 2);
                break;
            case dfHH24:
                Out += Padded(P.Hour, 2);
                break;
            case dfH12:
            case dfH:
                Out += std::to_string(P.Hour % 12);
                break;
            case dfH24:
                Out += std::to_string(P.Hour);
                break;
            case dfNN:
                Out += Padded(P.Minute, 2);
                break;
            case dfN:
                Out += std::to_string(P.Minute);
                break;
            case dfSS:
                Out += Padded(P.Second, 2);
                break;
            case dfS:
                Out += std::to_string(P.Second);
                break;
            case dfAMPM:
                Out += P.Hour >= 12 ? "PM" : "AM";
                break;
            case dfLiteral:
                Out += T.Text;
                break;
        }
    }
    return Out;
}

TDateTime TDateFormater::ParseDateTime(const std::string& Text) const {
    const TFormatSettings& S = FormatSettings();
    TDateTextReader R(Text);
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    // Each token overwrites the part it reads, so when two items give the same part, such as Q and
    // MM, the later one decides.
    for (const TDateFormatToken& T : Tokens) {
        switch (T.Kind) {
            case dfYYYY:
            case dfYEAR:
                Year = R.Number(4);
                break;
            case dfYY: {
                const int Y = R.Number(2);
                // Two-digit years fall in 1930..2029: 29 gives 2029 and 30 gives 1930.
                Year = Y < 30 ? 2000 + Y : 1900 + Y;
                break;
            }
            case dfQ:
                // A quarter stands for its first month: 2 gives 3 * (2 - 1) + 1 = 4, April.
                Month = 3 * (R.Number(1) - 1) + 1;
                break;
            case dfMM:
                Month = R.Number(2);
                break;
            case dfM:
                Month = R.ShortNumber();
                break;
            case dfDD:
                Day = R.Number(2);
                break;
            case dfD:
                Day = R.ShortNumber();
                break;
            case dfHH24:
                Hour = R.Number(2);
                break;
            case dfHH12:
            case dfHH:
            case dfH12:
            case dfH24:
            case dfH:
                Hour = R.ShortNumber();
                break;
            case dfNN:
                Minute = R.Number(2);
                break;
            case dfN:
                Minute = R.ShortNumber();
                break;
            case dfSS:
                Second = R.Number(2);
                break;
            case dfS:
                Second = R.ShortNumber();
                break;
            case dfAMPM: {
                const std::string Word = R.Take(2);
                const std::string Upper = Cp1252UpperCase(Word);
                if (Upper == "PM") {
                    // Adds to the hour read so far, so the hour item must come before AMPM in the
                    // format: 3 and PM make 15.
                    Hour += 12;
                } else if (Upper != "AM") {
                    throw EVDBException::CreateFmt(VDBError::AmPmExpected,
                                                   "AM/PM word expected, but '%s' found", Word);
                }
                break;
            }
            case dfMONTH:
                Month = static_cast<int>(R.Name(S.LongMonthNames.data(), 12, "Month name")) + 1;
                break;
            case dfMON:
                Month = static_cast<int>(R.Name(S.ShortMonthNames.data(), 12, "Month name")) + 1;
                break;
            case dfRM:
                Month = static_cast<int>(R.Name(RomanMonths.data(), 12, "Roman month")) + 1;
                break;
            // The weekday and the day of the year are read and checked but
            // do not decide the date: the day and month items do.
            case dfDDD:
                // Called for its check and its step forward; the index is dropped.
                R.Name(S.ShortDayNames.data(), 7, "Day name");
                break;
            case dfDAY:
                R.Name(S.LongDayNames.data(), 7, "Day name");
                break;
            case dfDY:
                R.Digits(3);
                break;
            case dfDW:
                R.Number(1);
                break;
            case dfLiteral:
                // Skipped by length without comparing characters, so "01/02" can be read with a
                // format that has a dot there.
                R.Skip(T.Text.size());
                break;
        }
    }
    // Without a year the date is the zero date. A format that gives the
    // year but not the day ('YYYY Q') means the first day of what it gives.
    if (Year == 0) {
        Year = 1899;
        Month = 12;
        Day = 30;
    }
    // With 'YYYY Q' the text "2024 2" has set month 4 and no day, which gives 2024-04-01.
    if (Month == 0) Month = 1;
    if (Day == 0) Day = 1;
    return Encode(Year, Month, Day, Hour, Minute, Second);
}

int32_t TDateFormater::GetResultLength() const {
    const TFormatSettings& S = FormatSettings();
    // Names are as long as the settings make them ("septiembre" has 10).
    const auto AtLeast = [](size_t Minimum, size_t Longest) {
        return static_cast<int32_t>(std::max(Minimum, Longest));
    };
    int32_t Length = 0;
    for (const TDateFormatToken& T : Tokens) {
        switch (T.Kind) {
            case dfYYYY:
            case dfYEAR:
            case dfRM:
                // The longest Roman month is VIII, four letters.
                Length += 4;
                break;
            case dfQ:
                Length += 1;
                break;
            case dfMONTH:
                // The minimum keeps the length at 9 or more even when the names in the settings
                // are shorter.
                Length += AtLeast(9, LongestName(S.LongMonthNames.data(), 12));
                break;
            case dfMON:
                Length += AtLeast(3, LongestName(S.ShortMonthNames.data(), 12));
                break;
            case dfDDD:
                Length += AtLeast(3, LongestName(S.ShortDayNames.data(), 7));
                break;
            case dfDAY:
                Length += AtLeast(12, LongestName(S.LongDayNames.data(), 7));
                break;
            case dfDY:
                Length += 3;
                break;  // day of the year runs to 366
            case dfLiteral:
                Length += static_cast<int32_t>(T.Text.size());
                break;
            default:
                // Covers the remaining words, which write at most two characters. Some, such as
                // DW, write just one.
                Length += 2;
                break;
        }
    }
    return Length;
}

// Answers with an advanced type code, not a base type: 25 is adtDate, 26 adtTime and 27
// adtDateTime.
uint8_t TDateFormater::GetResultDataType() const {
    bool HasDate = false, HasTime = false;
    for (const TDateFormatToken& T : Tokens) {
        HasDate = HasDate || IsDateKind(T.Kind);
        HasTime = HasTime || IsTimeKind(T.Kind);
    }
    if (HasDate && !HasTime) return 25;
    if (HasTime && !HasDate) return 26;
    // Reached with both date and time words, and also with neither, as in a format of literals
    // alone.
    return 27;
}
