// Number and date texts of the field objects.
#include "platform/dataset/field_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/datetime/datetime.h"
#include "platform/format/float_text.h"

namespace {

// Turns numbers and date-times into display text under a format string, and reads date and time
// texts back into serial values. For a number, the format is cut at its semicolons and parsed into
// sections, which a per-thread cache keeps. The value is rounded to a decimal string before a
// section is chosen, so the choice rests on what will be shown, and the section then lays
// literals, padding and separators around those digits. Date-times are written by walking the
// format letter by letter, with a look at the neighbouring letters to tell minutes from months.
// Reading moves a cursor through the text, and leftover characters make the result empty.
struct FloatSection {
    std::string prefix, suffix;
    // Number of "0" before the point: the integer part is padded with zeros to this width, and at
    // 0 a lone "0" before the separator is dropped.
    int minInt = 0;
    // Position of the last "0" after the point. Trailing zeros are kept up to here, so "0.0#" has
    // minDec 1 and maxDec 2 and shows 2.50 as "2,5" with a decimal comma.
    int minDec = 0;
    int maxDec = 0;
    bool hasPoint = false;
    bool thousands = false;
    bool hasDigits = false;
};

// The quote marks stay in the section texts because ParseSection needs them to tell literals from
// placeholders. A semicolon inside quotes does not split. The result has at least one section,
// even for an empty format, so FormatFloat may read sections[0] unchecked.
std::vector<std::string> SplitSections(const std::string& Format) {
    std::vector<std::string> Sections(1);
    char Quote = 0;
    for (char C : Format) {
        if (Quote != 0) {
            if (C == Quote) Quote = 0;
        } else if (C == '"' || C == '\'') {
            Quote = C;
        } else if (C == ';') {
            Sections.emplace_back();
            continue;
        }
        Sections.back() += C;
    }
    return Sections;
}

// Literals before the first placeholder become the prefix, later ones the suffix. "#,##0.00" gives
// thousands, minInt 1, minDec 2 and maxDec 2.
FloatSection ParseSection(const std::string& Text) {
    FloatSection S;
    bool AfterDigits = false;
    char Quote = 0;
    for (char C : Text) {
        if (Quote != 0) {
            if (C == Quote)
                Quote = 0;
            else
                (S.hasDigits ? S.suffix : S.prefix) += C;
            continue;
        }
        if (C == '"' || C == '\'') {
            Quote = C;
            continue;
        }
        bool Placeholder = C == '0' || C == '#' || C == '.' || C == ',';
        // An unquoted literal after the digits ends the number pattern. From then on placeholder
        // characters are plain text, so in "0 x.0" the suffix is " x.0".
        if (Placeholder && !AfterDigits) {
            S.hasDigits = true;
            if (C == '.') {
                S.hasPoint = true;
            } else if (C == ',') {
                // A comma turns grouping on wherever it stands before the point; its position does
                // not matter. After the point it is dropped.
                if (!S.hasPoint) S.thousands = true;
            } else if (!S.hasPoint) {
                if (C == '0') ++S.minInt;
            } else {
                ++S.maxDec;
                if (C == '0') S.minDec = S.maxDec;
            }
            continue;
        }
        if (S.hasDigits) AfterDigits = true;
        (S.hasDigits ? S.suffix : S.prefix) += C;
    }
    return S;
}

// Fixed-point digits of a non-negative value, rounded half away from zero on
// its shortest decimal form (2.25 -> "2.3", 8.605 -> "8.61"): a value typed
// as 8.605 shows as 8,61, not as its binary neighbour 8,60. Grids call this for every cell.
std::string ExactDigits(double Magnitude, int Decimals);

std::string Digits(double Magnitude, int Decimals) {
    // Fast path: away from a tie the scaled binary value rounds the same way
    // as the shortest decimal form; below 1e9 the scaling error is far
    // smaller than the margin asked for.
    static const double KPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    // The table ends at 10^9, so larger decimal counts go to ExactDigits.
    if (Decimals >= 0 && Decimals <= 9) {
        double X = Magnitude * KPow10[Decimals];
        // The bound also keeps Whole small enough for the cast to an unsigned integer.
        if (X < 1e9) {
            double Whole = std::floor(X);
            double Frac = X - Whole;
            // Too close to a tie the binary product cannot tell which way the decimal form rounds.
            // 8.605 with two decimals scales to about 860.5 and is left to ExactDigits.
            if (std::fabs(Frac - 0.5) > 1e-6) {
                auto N = static_cast<std::uint64_t>(Whole) + (Frac > 0.5 ? 1 : 0);
                char Buf[32];
                auto [end, ec] = std::to_chars(Buf, Buf + sizeof Buf, N);
                std::string digits(Buf, end);
                auto Width = static_cast<std::size_t>(Decimals) + 1;
                // Gives at least one digit before the point: 0.05 with two decimals scales to 5,
                // is filled up to "005" and becomes "0.05".
                if (digits.size() < Width) digits.insert(0, Width - digits.size(), '0');
                if (Decimals > 0)
                    digits.insert(digits.size() - static_cast<std::size_t>(Decimals), 1, '.');
                return digits;
            }
        }
    }
    return ExactDigits(Magnitude, Decimals);
}

// Works on the shortest decimal digits that read back as the same double. 8.605 with two decimals
// gives digits "8605" and exponent 0, so three are kept; the next one is 5, "860" becomes "861",
// and the result is "8.61".
std::string ExactDigits(double Magnitude, int Decimals) {
    char Buf[40];
    auto [end, ec] = std::to_chars(Buf, Buf + sizeof Buf, Magnitude, std::chars_format::scientific);
    if (ec != std::errc()) return "0";
    // buf holds d[.ddd]e[+-]xx. The digits kept can run to hundreds (1e300
    // with two decimals), so they live in a string, not a fixed array.
    std::string digits;
    const char* P = Buf;
    for (; P < end && *P != 'e'; ++P)
        if (*P != '.') digits += *P;
    int Exponent = 0;
    bool Negative = P + 1 < end && P[1] == '-';
    // Skips the "e" and the exponent's sign, which to_chars writes for positive exponents too.
    for (P += 2; P < end; ++P) Exponent = Exponent * 10 + (*P - '0');
    if (Negative) Exponent = -Exponent;
    // digits[0] has weight 10^exponent; keep those down to 10^-decimals.
    int Keep = Exponent + 1 + Decimals;
    std::string Out;  // short enough for the small-string buffer in the usual cases
    // The first digit lies at least two places below the last one shown, so it cannot round up:
    // 0.0004 with two decimals has exponent -4 and Keep -1, giving "0.00". Keep 0 goes on, because
    // 0.005 still rounds to "0.01".
    if (Keep < 0) {
        Out = "0";
        if (Decimals > 0) Out.append(".").append(static_cast<std::size_t>(Decimals), '0');
        return Out;
    }
    bool RoundUp =
        Keep < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(Keep)] >= '5';
    // Cuts the digits or fills them with zeros. RoundUp must be settled before this, since it
    // reads the first digit cut off.
    digits.resize(static_cast<std::size_t>(Keep), '0');
    if (RoundUp) {
        int I = Keep - 1;
        for (; I >= 0 && digits[static_cast<std::size_t>(I)] == '9'; --I)
            digits[static_cast<std::size_t>(I)] = '0';
        if (I >= 0) {
            ++digits[static_cast<std::size_t>(I)];
        } else {
            // The carry ran past the first digit, or no digit was kept. 9.995 with two decimals
            // turns "999" into "000", then "1000" with exponent 1, giving "10.00".
            digits.insert(digits.begin(), '1');
            ++Exponent;
        }
    }
    int Count = static_cast<int>(digits.size());
    // Weight of digits[i] is 10^(exponent - i).
    for (int W = std::max(Exponent, 0); W >= 0; --W) {
        int I = Exponent - W;
        char D = I >= 0 && I < Count ? digits[static_cast<std::size_t>(I)] : '0';
        if (Out.empty() && D == '0' && W > 0) continue;  // no leading zeros
        Out += D;
    }
    if (Decimals > 0) {
        Out += '.';
        for (int W = -1; W >= -Decimals; --W) {
            int I = Exponent - W;
            Out += I >= 0 && I < Count ? digits[static_cast<std::size_t>(I)] : '0';
        }
    }
    return Out;
}

// Puts a separator after a digit when a multiple of three digits follows it, so "1234567" becomes
// "1.234.567" with a point as separator. Expects bare digits without sign or decimals.
std::string GroupThousands(const std::string& digits, char Separator) {
    std::string Out;
    int N = static_cast<int>(digits.size());
    for (int I = 0; I < N; ++I) {
        Out += digits[static_cast<std::size_t>(I)];
        int Left = N - 1 - I;
        if (Left > 0 && Left % 3 == 0) Out += Separator;
    }
    return Out;
}

// `text` is Digits(magnitude, s.maxDec).
std::string ApplySection(const FloatSection& S, const std::string& Text,
                         const TFormatSettings& Settings) {
    // A section made of literals alone shows just its text, without the value.
    if (!S.hasDigits) return S.prefix + S.suffix;
    std::string_view All(Text);
    std::size_t Point = All.find('.');
    std::string_view IntPart = All.substr(0, Point);
    std::string_view DecPart =
        Point == std::string_view::npos ? std::string_view() : All.substr(Point + 1);
    while (static_cast<int>(DecPart.size()) > S.minDec && DecPart.back() == '0')
        DecPart.remove_suffix(1);
    // "#.##" shows 0.5 as ",5" with a decimal comma, while "0.##" keeps the zero.
    if (IntPart == "0" && S.minInt == 0) IntPart = {};
    std::string Out = S.prefix;
    auto Zeros = static_cast<std::size_t>(std::max(0, S.minInt - static_cast<int>(IntPart.size())));
    if (S.thousands) {
        // The padding zeros are added before grouping so that they are grouped as well: 7 under
        // "0,000" becomes "0007" and then "0.007" with a point as thousands separator.
        Out += GroupThousands(std::string(Zeros, '0').append(IntPart), Settings.ThousandSeparator);
    } else {
        Out.append(Zeros, '0');
        Out += IntPart;
    }
    // Once the trailing zeros are gone the separator goes too, so 3 under "0.##" is plain "3".
    if (!DecPart.empty()) {
        Out += Settings.DecimalSeparator;
        Out += DecPart;
    }
    Out += S.suffix;
    return Out;
}

}  // namespace

namespace {

// One cached format. The vectors sections and present run in parallel; present is false for a
// section without text, and FormatFloat then falls back on the positive section.
struct ParsedFormat {
    std::string format;
    std::vector<FloatSection>
        sections;  // empty text sections stay unparsed (hasDigits false, no text)
    std::vector<bool> present;
};

// A grid formats the same few display formats over and over; parse each once.
const ParsedFormat& Parse(const std::string& Format) {
    // One cache per thread needs no lock. The returned reference holds until the next Parse on the
    // same thread, which may move or drop entries; FormatFloat makes no second call while it uses
    // it.
    thread_local std::vector<ParsedFormat> Cache;
    for (const ParsedFormat& P : Cache)
        if (P.format == Format) return P;
    // With 32 formats held, the one parsed longest ago goes, however often it was used since.
    if (Cache.size() >= 32) Cache.erase(Cache.begin());
    ParsedFormat Parsed;
    Parsed.format = Format;
    for (const std::string& Text : SplitSections(Format)) {
        Parsed.sections.push_back(ParseSection(Text));
        Parsed.present.push_back(!Text.empty());
    }
    Cache.push_back(std::move(Parsed));
    return Cache.back();
}

}  // namespace

std::string FormatFloat(const std::string& Format, double Value, const TFormatSettings& Settings) {
    // Must come first: the digit code below expects a finite value.
    if (!std::isfinite(Value)) return std::isnan(Value) ? "NAN" : (Value > 0 ? "INF" : "-INF");
    if (Format.empty()) return FloatToDisplayText(Value, Settings);
    const ParsedFormat& Parsed = Parse(Format);
    const FloatSection& Positive = Parsed.sections[0];
    double Magnitude = std::fabs(Value);
    // The positive section's decimals decide whether the value counts as zero, whichever section
    // shows it. -0.001 under "0.00" gives "0.00" here and is shown without a sign.
    std::string Text = Digits(Magnitude, Positive.maxDec);
    // A value that rounds to zero in the shown decimals is zero, without a sign.
    bool Zero = true;
    for (char C : Text) Zero = Zero && (C == '0' || C == '.');
    if (Zero && Parsed.sections.size() >= 3 && Parsed.present[2]) {
        const FloatSection& Section = Parsed.sections[2];
        return ApplySection(Section, Digits(0, Section.maxDec), Settings);
    }
    // A negative section gets the magnitude and no sign, so its own text has to mark the value:
    // -1.5 under "0.00;(0.00)" is "(1,50)" with a decimal comma. Without such a section a minus
    // goes before the prefix.
    if (Value < 0 && !Zero) {
        if (Parsed.sections.size() >= 2 && Parsed.present[1]) {
            const FloatSection& Section = Parsed.sections[1];
            return ApplySection(Section, Digits(Magnitude, Section.maxDec), Settings);
        }
        return "-" + ApplySection(Positive, Text, Settings);
    }
    return ApplySection(Positive, Text, Settings);
}

std::string FloatToDisplayText(double Value, const TFormatSettings& Settings) {
    return FloatToStrGeneral(Value, 15, 2, Settings.DecimalSeparator, true);
}

namespace {

std::string Pad(int Value, int Width) {
    std::string S = std::to_string(Value);
    while (static_cast<int>(S.size()) < Width) S.insert(S.begin(), '0');
    return S;
}

// The next date-time letter of the format from position i, skipping
// separators and quoted text; 0 at the end.
char NextFormatLetter(const std::string& F, std::size_t I) {
    while (I < F.size()) {
        const char C = F[I];
        if (C == '"' || C == '\'') {
            const std::size_t End = F.find(C, I + 1);
            if (End == std::string::npos) return 0;
            I = End + 1;
            continue;
        }
        // Setting this bit lowers ASCII letters and turns no other character into one. Unquoted
        // letters count here even if they are no format letters.
        const char Lower = static_cast<char>(C | 0x20);
        if (Lower >= 'a' && Lower <= 'z') return Lower;
        ++I;
    }
    return 0;
}

int CountRun(const std::string& F, std::size_t I, char Lower) {
    int N = 0;
    while (I + static_cast<std::size_t>(N) < F.size() &&
           (F[I + static_cast<std::size_t>(N)] | 0x20) == Lower)
        ++N;
    return N;
}

}  // namespace

std::string FormatDateTime(const std::string& Format, double Value,
                           const TFormatSettings& Settings) {
    TCalendarDate D = DecodeDate(Value);
    TTimeOfDay T = DecodeTime(Value);
    std::string Out;
    // "m" right after an hour, or right before seconds, is the minute.
    char PreviousLetter = 0;
    for (std::size_t I = 0; I < Format.size();) {
        char C = Format[I];
        char Lower = static_cast<char>(C | 0x20);
        // Quoted text is copied without touching PreviousLetter, so in "hh 'Uhr' mm" the "mm" is
        // still the minute. An unclosed quote runs to the end of the format.
        if (C == '"' || C == '\'') {
            std::size_t End = Format.find(C, I + 1);
            if (End == std::string::npos) End = Format.size();
            Out += Format.substr(I + 1, End - I - 1);
            I = End + 1;
            continue;
        }
        int Run = (Lower >= 'a' && Lower <= 'z') ? CountRun(Format, I, Lower) : 0;
        switch (Run > 0 ? Lower : '\0') {
            case 'd':
                Out += Pad(D.Day, Run >= 2 ? 2 : 1);
                break;
            case 'm': {
                const bool minute =
                    PreviousLetter == 'h' ||
                    NextFormatLetter(Format, I + static_cast<std::size_t>(Run)) == 's';
                Out += Pad(minute ? T.Minute : D.Month, Run >= 2 ? 2 : 1);
                break;
            }
            case 'y':
                // One or two letters give the last two digits of the year, three or more give
                // four.
                Out += Run >= 3 ? Pad(D.Year, 4) : Pad(D.Year % 100, 2);
                break;
            case 'h':
                Out += Pad(T.Hour, Run >= 2 ? 2 : 1);
                break;
            case 'n':
                Out += Pad(T.Minute, Run >= 2 ? 2 : 1);
                break;
            case 's':
                Out += Pad(T.Second, Run >= 2 ? 2 : 1);
                break;
            case 'z':
                Out += Pad(T.Millisecond, Run >= 3 ? 3 : 1);
                break;
            case 'c': {
                // The two settings' formats must not hold an unquoted "c" themselves, or this call
                // would recurse without end.
                Out += FormatDateTime(Settings.ShortDateFormat, Value, Settings);
                if (T != TTimeOfDay{})
                    Out += " " + FormatDateTime(Settings.LongTimeFormat, Value, Settings);
                Run = 1;
                break;
            }
            default:
                Out += C;
                // Copies one character and steps over it. Run is 0 for a non-letter, so without
                // this the loop would stand still.
                Run = 1;
        }
        // Separators leave the letter as it was, which lets "hh:mm" see the hour across the colon.
        if (Lower >= 'a' && Lower <= 'z') PreviousLetter = Lower;
        I += static_cast<std::size_t>(Run);
    }
    return Out;
}

namespace {

// Numbers of the text in order; separators may be any non-digit.
std::vector<int> Numbers(const std::string& Text, std::size_t& Pos, std::size_t MaxCount,
                         const char* Separators) {
    std::vector<int> numbers;
    while (Pos < Text.size() && numbers.size() < MaxCount) {
        std::size_t Start = Pos;
        int V = 0;
        // At most five digits per number keep V from overflowing; a sixth digit is no separator
        // and ends the list.
        while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9' && Pos - Start < 5)
            V = V * 10 + (Text[Pos++] - '0');
        if (Pos == Start) break;
        numbers.push_back(V);
        // The separator after the last wanted number is not consumed, so Pos then stands right
        // behind that number's digits, where TextToDateTime counts the year's digits.
        if (Pos < Text.size() && std::string(Separators).find(Text[Pos]) != std::string::npos &&
            numbers.size() < MaxCount)
            ++Pos;
        else
            break;
    }
    return numbers;
}

std::optional<double> ParseTime(const std::string& Text, std::size_t& Pos) {
    std::vector<int> T = Numbers(Text, Pos, 3, ":");
    // Hour and minute are required; missing seconds count as 0.
    if (T.size() < 2) return std::nullopt;
    return TryEncodeTime(T[0], T[1], T.size() > 2 ? T[2] : 0, 0);
}

}  // namespace

std::optional<double> TextToDateTime(const std::string& Text, const TFormatSettings& Settings) {
    std::size_t Pos = Text.find_first_not_of(' ');
    if (Pos == std::string::npos) return std::nullopt;
    std::size_t Start = Pos;
    std::vector<int> N = Numbers(Text, Pos, 3, ".-/");
    if (N.size() != 3) return std::nullopt;
    int year = 0, month = 0, day = 0;
    // The length test comes first, so the substr and the index after it stay inside the text.
    bool Iso = Pos - Start >= 10 &&
               Text.substr(Start, 4).find_first_not_of("0123456789") == std::string::npos &&
               Text[Start + 4] == '-';
    if (Iso) {
        year = N[0], month = N[1], day = N[2];
    } else {
        // Order of the letters d, m, y in the short date format.
        std::string Order;
        for (char C : Settings.ShortDateFormat) {
            char L = static_cast<char>(C | 0x20);
            if ((L == 'd' || L == 'm' || L == 'y') && Order.find(L) == std::string::npos)
                Order += L;
        }
        // Falls back to day, month, year if the short date format lacks one of the three letters.
        if (Order.size() != 3) Order = "dmy";
        for (int I = 0; I < 3; ++I) {
            char L = Order[static_cast<std::size_t>(I)];
            (L == 'd' ? day : L == 'm' ? month : year) = N[static_cast<std::size_t>(I)];
        }
        std::size_t YearDigits = 0;
        // Two-digit years fall in 1950..2049.
        for (std::size_t P = Pos; P > Start && Text[P - 1] >= '0' && Text[P - 1] <= '9'; --P)
            ++YearDigits;
        // The digits counted are those of the last number, hence the test that the year stands
        // last. "12.3.24" gives 2024 and "12.3.50" gives 1950, but "12.3.0024" has four digits and
        // stays year 24.
        if (Order[2] == 'y' && YearDigits <= 2) year += year < 50 ? 2000 : 1900;
    }
    std::optional<double> Date = TryEncodeDate(year, month, day);
    if (!Date) return std::nullopt;
    while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == 'T')) ++Pos;
    if (Pos == Text.size()) return Date;
    std::optional<double> Time = ParseTime(Text, Pos);
    while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
    // Whatever follows the date has to be a complete time with nothing but blanks behind it.
    if (!Time || Pos != Text.size()) return std::nullopt;
    return ComposeDateTime(*Date, *Time);
}

std::optional<double> TextToTime(const std::string& Text) {
    std::size_t Pos = Text.find_first_not_of(' ');
    if (Pos == std::string::npos) return std::nullopt;
    std::optional<double> Time = ParseTime(Text, Pos);
    while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
    if (!Time || Pos != Text.size()) return std::nullopt;
    return Time;
}
