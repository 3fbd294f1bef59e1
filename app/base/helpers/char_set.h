// A set of the 256 CP1252 characters, for separators and skip sets.
#pragma once

#include <bitset>
#include <string_view>

using TCharSet = std::bitset<256>;

inline TCharSet MakeCharSet(std::string_view chars) {
    TCharSet set;
    for (char c : chars) set.set(static_cast<unsigned char>(c));
    return set;
}

inline bool InCharSet(const TCharSet& set, char c) {
    return set.test(static_cast<unsigned char>(c));
}

inline bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The plain ASCII upper case (a..z to A..Z); every other byte stays.
inline char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
