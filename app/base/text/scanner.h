// A character scanner that reads tokens out of one line of text.
//
// Integers (decimal, or hexadecimal after "$"), reals with "." or "," as the
// decimal point, identifiers (dotted paths, returned in upper case) and string
// expressions built from 'quoted' parts, #nn character codes and ^X control
// characters. The caller owns the text and the 1-based position and passes
// both to every call; the scanner object holds the current character and the
// error code of the last failed token.
//
// No routine throws. A missing token leaves its code in ScanError, returns 0
// or an empty text, and leaves the position where the token would have
// started.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/base/text/char_set.h"

// ScanError values.
inline constexpr int32_t ScanErrorNone = 0;
inline constexpr int32_t ScanErrorInteger = 11;
inline constexpr int32_t ScanErrorString = 31;
inline constexpr int32_t ScanErrorIdentifier = 41;
inline constexpr int32_t ScanErrorReal = 61;

class TScanner {
public:
    // The character at the position, upper-cased by the ASCII rule, and as
    // written; CR at and beyond the end of the text.
    char ScanChar = '\r';
    char ScanRawChar = '\r';
    // Cleared only by ScanString and ScanIdentifier; a caller that reads
    // integers or reals clears it before the tokens it wants to check.
    int32_t ScanError = ScanErrorNone;

    void ScanNextChar(std::string_view Text, int32_t& Pos);
    // Moves to the first character at or after Pos that is not in Skip; the
    // end of the text always stops it.
    void ScanSkip(std::string_view Text, int32_t& Pos, const TCharSet& Skip);
    // Reads from the current ScanChar without skipping anything.
    int32_t ScanIntValue(std::string_view Text, int32_t& Pos);
    int32_t ScanInteger(std::string_view Text, int32_t& Pos);
    std::string ScanString(std::string_view Text, int32_t& Pos);
    // Also skips the blanks and "=" after the name, onto the value of a
    // "NAME = value" pair.
    std::string ScanIdentifier(std::string_view Text, int32_t& Pos);
    double ScanReal(std::string_view Text, int32_t& Pos);

private:
    void SkipBlanks(std::string_view Text, int32_t& Pos);
};
