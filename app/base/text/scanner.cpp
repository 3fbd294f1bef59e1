// The character scanner's token rules.
#include "app/base/text/scanner.h"

#include <limits>

namespace {

// Doubles as the end-of-text mark: ScanNextChar reports it for positions outside the text.
constexpr char kCR = '\r';
constexpr char kLF = '\n';
// Ctrl+Z, the DOS end-of-file mark; it ends an unclosed quoted part in ScanString.
constexpr char kEndOfFile = '\x1A';

const TCharSet kBlanks = MakeCharSet(" ");
const TCharSet kBlanksAndEquals = MakeCharSet(" =");

// Tests upper case only, which is enough because callers pass ScanChar, already upper-cased.
// CP1252 accented letters do not count.
bool IsLetter(char C) {
    return C >= 'A' && C <= 'Z';
}

int64_t TextLength(std::string_view text) {
    return static_cast<int64_t>(text.size());
}

}  // namespace

// Advances first and loads afterwards, so Pos ends on the character now in ScanChar. Beyond the
// end Pos keeps counting up while the character stays CR.
void TScanner::ScanNextChar(std::string_view Text, int32_t& Pos) {
    // Stopping at the largest value avoids signed overflow, which is undefined.
    if (Pos < std::numeric_limits<int32_t>::max()) ++Pos;
    if (Pos < 1 || Pos > TextLength(Text)) {
        ScanChar = ScanRawChar = kCR;
    } else {
        ScanRawChar = Text[static_cast<size_t>(Pos - 1)];
        ScanChar = AsciiUpper(ScanRawChar);
    }
}

// Steps back one so that the first ScanNextChar loads the character at Pos itself. The body runs
// at least once, which brings ScanChar in line with a Pos the caller has just set.
void TScanner::ScanSkip(std::string_view Text, int32_t& Pos, const TCharSet& Skip) {
    if (Pos > std::numeric_limits<int32_t>::min()) --Pos;
    do {
        ScanNextChar(Text, Pos);
        // A set holding CR would otherwise skip on past the end forever.
    } while (InCharSet(Skip, ScanChar) && Pos <= TextLength(Text));
}

void TScanner::SkipBlanks(std::string_view Text, int32_t& Pos) {
    ScanSkip(Text, Pos, kBlanks);
}

// Needs ScanChar to be loaded for Pos already, and leaves it on the first character after the
// number. The sign comes before the "$": "-$10" gives -16.
int32_t TScanner::ScanIntValue(std::string_view Text, int32_t& Pos) {
    // 32-bit arithmetic that wraps on overflow.
    uint32_t Value = 0;
    bool Negative = false;
    bool AnyDigit = false;
    if (ScanChar == '-') {
        Negative = true;
        ScanNextChar(Text, Pos);
    }
    if (ScanChar == '$') {
        ScanNextChar(Text, Pos);
        while (IsAsciiDigit(ScanChar) || (ScanChar >= 'A' && ScanChar <= 'F')) {
            // ScanChar is upper-cased, so "1f" is covered too: 1 * 16 + 15 = 31.
            const uint32_t Digit = IsAsciiDigit(ScanChar) ? ScanChar - '0' : ScanChar - 'A' + 10;
            Value = Value * 16 + Digit;
            AnyDigit = true;
            ScanNextChar(Text, Pos);
        }
    } else {
        while (IsAsciiDigit(ScanChar)) {
            Value = Value * 10 + static_cast<uint32_t>(ScanChar - '0');
            AnyDigit = true;
            ScanNextChar(Text, Pos);
        }
    }
    if (!AnyDigit) ScanError = ScanErrorInteger;
    // Negating while still unsigned keeps "-2147483648" free of signed overflow.
    return static_cast<int32_t>(Negative ? 0u - Value : Value);
}

int32_t TScanner::ScanInteger(std::string_view Text, int32_t& Pos) {
    SkipBlanks(Text, Pos);  // also loads the character at Pos
    const int32_t Value = ScanIntValue(Text, Pos);
    SkipBlanks(Text, Pos);
    return Value;
}

// Joins adjacent parts; a blank between two parts ends the expression.
std::string TScanner::ScanString(std::string_view Text, int32_t& Pos) {
    SkipBlanks(Text, Pos);
    // Cleared before the parts are read, so an error from a "#" without digits survives to the
    // caller; that part still adds a zero byte.
    ScanError = ScanErrorNone;
    std::string Result;
    bool AnyPart = false;
    while (ScanChar == '\'' || ScanChar == '#' || ScanChar == '^') {
        AnyPart = true;
        if (ScanChar == '\'') {
            ScanNextChar(Text, Pos);
            // CR also marks the end of the text, so an unclosed quote cannot loop forever. A
            // doubled quote closes one part and opens the next, so 'it''s' gives "its".
            while (ScanChar != '\'' && ScanChar != kCR && ScanChar != kLF &&
                   ScanChar != kEndOfFile) {
                Result += ScanRawChar;
                ScanNextChar(Text, Pos);
            }
            // Steps over the closing quote, or over the line end that stopped the part.
            ScanNextChar(Text, Pos);
        } else if (ScanChar == '#') {
            ScanNextChar(Text, Pos);
            // Takes hexadecimal as well ("#$41" is "A") and already stands on the next part
            // afterwards, so no further step follows. Codes are limited to one byte: 300 becomes
            // 255, -4 becomes 0.
            int32_t Code = ScanIntValue(Text, Pos);
            if (Code < 0) Code = 0;
            if (Code > 255) Code = 255;
            Result += static_cast<char>(Code);
        } else {
            ScanNextChar(Text, Pos);
            // "@" to "]" map to codes 0 to 29: "^M" is 77 - 64 = 13. Another character is consumed
            // but adds nothing.
            if (ScanChar >= '@' && ScanChar <= ']') Result += static_cast<char>(ScanChar - '@');
            ScanNextChar(Text, Pos);
        }
    }
    if (!AnyPart) ScanError = ScanErrorString;
    SkipBlanks(Text, Pos);
    return Result;
}

std::string TScanner::ScanIdentifier(std::string_view Text, int32_t& Pos) {
    ScanError = ScanErrorNone;
    SkipBlanks(Text, Pos);
    std::string Result;
    // Digits and dots are accepted only after the first character.
    if (IsLetter(ScanChar) || ScanChar == '_') {
        do {
            Result += ScanChar;
            ScanNextChar(Text, Pos);
        } while (IsLetter(ScanChar) || IsAsciiDigit(ScanChar) || ScanChar == '_' ||
                 ScanChar == '.');
    }
    if (Result.empty()) ScanError = ScanErrorIdentifier;
    // Skips any run of blanks and "=", so "a == 5" also lands on the 5.
    ScanSkip(Text, Pos, kBlanksAndEquals);
    return Result;
}

// Knows no exponent: "1e5" gives 1 and stops on the "e".
double TScanner::ScanReal(std::string_view Text, int32_t& Pos) {
    SkipBlanks(Text, Pos);
    // Extended precision while summing, as the digits are added one by one.
    long double Value = 0;
    long double Sign = 1;
    bool AnyDigit = false;
    if (ScanChar == '-') {
        Sign = -1;
        ScanNextChar(Text, Pos);
    }
    while (IsAsciiDigit(ScanChar)) {
        Value = Value * 10 + (ScanChar - '0');
        AnyDigit = true;
        ScanNextChar(Text, Pos);
    }
    if (ScanChar == '.' || ScanChar == ',') {
        ScanNextChar(Text, Pos);
        // Weight of the next digit: "3,25" sums 3 + 2 * 0.1 + 5 * 0.01.
        long double Place = 0.1L;
        while (IsAsciiDigit(ScanChar)) {
            Value += (ScanChar - '0') * Place;
            Place /= 10;
            AnyDigit = true;
            ScanNextChar(Text, Pos);
        }
    }
    SkipBlanks(Text, Pos);
    if (!AnyDigit) ScanError = ScanErrorReal;
    return static_cast<double>(Sign * Value);
}
