// A set of the 256 CP1252 characters, for separators and skip sets.
#pragma once

#include <bitset>
#include <string_view>

using TCharSet = std::bitset<256>;

inline TCharSet MakeCharSet(std::string_view Chars) {
    TCharSet Set;
    for (char C : Chars) Set.set(static_cast<unsigned char>(C));
    return Set;
}

inline bool InCharSet(const TCharSet& Set, char C) {
    return Set.test(static_cast<unsigned char>(C));
}

inline bool IsAsciiDigit(char C) {
    return C >= '0' && C <= '9';
}

// The plain ASCII upper case (a..z to A..Z); every other byte stays.
inline char AsciiUpper(char C) {
    return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C;
}
