// The character scanner's token rules.
#include "app/base/helpers/scanner.h"

#include <limits>

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfFile = '\x1A';

const TCharSet kBlanks = MakeCharSet(" ");
// ScanIdentifier skips these behind a name, which leaves the scanner on the value of "name =
// value".
const TCharSet kBlanksAndEquals = MakeCharSet(" =");

// Upper case suffices because ScanNextChar has already raised ScanChar.
bool IsLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

int64_t TextLength(std::string_view text) {
    return static_cast<int64_t>(text.size());
}

}  // namespace

// Pos counts from 1 and is advanced before the read, so it ends on the character now held in
// ScanChar and ScanRawChar. The other methods decide on ScanChar, which is upper case; ScanRawChar
// keeps the case for quoted text.
void TScanner::ScanNextChar(std::string_view Text, int32_t& Pos) {
    // Stops at the largest value, since signed overflow would be undefined.
    if (Pos < std::numeric_limits<int32_t>::max()) ++Pos;
    if (Pos < 1 || Pos > TextLength(Text)) {
        ScanChar = ScanRawChar = kCR;
    } else {
        ScanRawChar = Text[static_cast<size_t>(Pos - 1)];
        ScanChar = AsciiUpper(ScanRawChar);
    }
}

void TScanner::ScanSkip(std::string_view Text, int32_t& Pos, const TCharSet& Skip) {
    // Steps back so that the first ScanNextChar loads the character at Pos itself. This is how the
    // public scans get their first character, even when there is nothing to skip.
    if (Pos > std::numeric_limits<int32_t>::min()) --Pos;
    do {
        ScanNextChar(Text, Pos);
        // A set holding CR would otherwise skip on past the end forever.
    } while (InCharSet(Skip, ScanChar) && Pos <= TextLength(Text));
}

void TScanner::SkipBlanks(std::string_view Text, int32_t& Pos) {
    ScanSkip(Text, Pos, kBlanks);
}

// Relies on the caller having loaded ScanChar, and leaves it on the first character behind the
// number. ScanInteger calls it after SkipBlanks, ScanString after the "#".
int32_t TScanner::ScanIntValue(std::string_view Text, int32_t& Pos) {
    // 32-bit arithmetic that wraps on overflow.
    uint32_t value = 0;
    bool negative = false;
    bool anyDigit = false;
    // The sign comes before the "$", so "-$10" is a number and "$-10" is not.
    if (ScanChar == '-') {
        negative = true;
        ScanNextChar(Text, Pos);
    }
    if (ScanChar == '$') {
        ScanNextChar(Text, Pos);
        while (IsAsciiDigit(ScanChar) || (ScanChar >= 'A' && ScanChar <= 'F')) {
            const uint32_t digit = IsAsciiDigit(ScanChar) ? ScanChar - '0' : ScanChar - 'A' + 10;
            value = value * 16 + digit;
            anyDigit = true;
            ScanNextChar(Text, Pos);
        }
    } else {
        while (IsAsciiDigit(ScanChar)) {
            value = value * 10 + static_cast<uint32_t>(ScanChar - '0');
            anyDigit = true;
            ScanNextChar(Text, Pos);
        }
    }
    // Set on failure and not cleared on success, so an error from an earlier number survives until
    // ScanString or ScanIdentifier resets it.
    if (!anyDigit) ScanError = ScanErrorInteger;
    // Negating as unsigned avoids signed overflow: for "-1", 0 - 1 gives 4294967295, which
    // converts to -1.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t TScanner::ScanInteger(std::string_view Text, int32_t& Pos) {
    SkipBlanks(Text, Pos);  // also loads the character at Pos
    const int32_t value = ScanIntValue(Text, Pos);
    SkipBlanks(Text, Pos);
    return value;
}

std::string TScanner::ScanString(std::string_view Text, int32_t& Pos) {
    SkipBlanks(Text, Pos);
    // Cleared before the parts are read, so that a "#" without digits can still report
    // ScanErrorInteger through ScanIntValue.
    ScanError = ScanErrorNone;
    std::string result;
    bool anyPart = false;
    // Parts must touch: blanks are skipped after the loop, so "'a' 'b'" yields "a" and leaves Pos
    // on the second opening quote.
    while (ScanChar == '\'' || ScanChar == '#' || ScanChar == '^') {
        anyPart = true;
        if (ScanChar == '\'') {
            ScanNextChar(Text, Pos);
            while (ScanChar != '\'' && ScanChar != kCR && ScanChar != kLF &&
                   ScanChar != kEndOfFile) {
                result += ScanRawChar;
                ScanNextChar(Text, Pos);
            }
            // Steps over whatever ended the part, be it the closing quote or a line end. In a
            // doubled quote the second one therefore opens a new part, and no quote is added.
            ScanNextChar(Text, Pos);
        } else if (ScanChar == '#') {
            ScanNextChar(Text, Pos);
            int32_t code = ScanIntValue(Text, Pos);
            if (code < 0) code = 0;
            if (code > 255) code = 255;
            result += static_cast<char>(code);
        } else {
            ScanNextChar(Text, Pos);
            // The distance from "@" is the control code: for "^M", 77 - 64 = 13.
            if (ScanChar >= '@' && ScanChar <= ']') result += static_cast<char>(ScanChar - '@');
            ScanNextChar(Text, Pos);
        }
    }
    if (!anyPart) ScanError = ScanErrorString;
    SkipBlanks(Text, Pos);
    return result;
}

std::string TScanner::ScanIdentifier(std::string_view Text, int32_t& Pos) {
    ScanError = ScanErrorNone;
    SkipBlanks(Text, Pos);
    std::string result;
    if (IsLetter(ScanChar) || ScanChar == '_') {
        do {
            // Taken from ScanChar, so names come out in upper case and compare without regard to
            // case.
            result += ScanChar;
            ScanNextChar(Text, Pos);
        } while (IsLetter(ScanChar) || IsAsciiDigit(ScanChar) || ScanChar == '_' ||
                 ScanChar == '.');
    }
    if (result.empty()) ScanError = ScanErrorIdentifier;
    // Skips any mix of blanks and equals signs, so "a == 5" also ends on the 5.
    ScanSkip(Text, Pos, kBlanksAndEquals);
    return result;
}

double TScanner::ScanReal(std::string_view Text, int32_t& Pos) {
    SkipBlanks(Text, Pos);
    // Extended precision while summing, as the digits are added one by one.
    long double value = 0;
    long double sign = 1;
    bool anyDigit = false;
    if (ScanChar == '-') {
        sign = -1;
        ScanNextChar(Text, Pos);
    }
    while (IsAsciiDigit(ScanChar)) {
        value = value * 10 + (ScanChar - '0');
        anyDigit = true;
        ScanNextChar(Text, Pos);
    }
    if (ScanChar == '.' || ScanChar == ',') {
        ScanNextChar(Text, Pos);
        long double place = 0.1L;
        // For "3,25" the sum goes 3, then 3 + 2 * 0.1 = 3.2, then 3.2 + 5 * 0.01 = 3.25.
        while (IsAsciiDigit(ScanChar)) {
            value += (ScanChar - '0') * place;
            place /= 10;
            anyDigit = true;
            ScanNextChar(Text, Pos);
        }
    }
    SkipBlanks(Text, Pos);
    if (!anyDigit) ScanError = ScanErrorReal;
    return static_cast<double>(sign * value);
}
