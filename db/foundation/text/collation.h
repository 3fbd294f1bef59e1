// The engine's fixed string collation and wide case mapping.
//
// Strings in the engine compare by one collation of our own, never by the
// machine's locale: index order is stored in database files. It orders German
// text as a string sort does (punctuation counts, before digits and letters),
// in three levels: base letters, then accents, then case and variants, so
// "a" < "A" < "ä" < "b" and "ß" sorts with "ss". Ignoring case drops the third
// level. The weights come from collation_tables.cpp (generated from ICU).
//
// ANSI text is CP1252. Wide text uses the same weights for the CP1252
// characters and ICU's for the Latin, IPA, Greek and Cyrillic blocks, Latin
// Extended Additional, Greek Extended, punctuation, currency and letterlike
// symbols. Other UTF-16 units, and combining marks (which ICU would reorder or
// contract with their base), sort after all of those, by unit. Control
// characters are never ignored: they sort first, by code.
//
// The engine reaches wide compare and case mapping through the function
// values of CompareStringW/CharUpperBuffW/CharLowerBuffW shape below, which
// start out as ours; a replacement may be installed before the engine runs.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Flags of the compare functions (fixed values callers pass on).
inline constexpr uint32_t NORM_IGNORECASE = 0x00000001;
inline constexpr uint32_t SORT_STRINGSORT = 0x00001000;
inline constexpr uint32_t LOCALE_USER_DEFAULT = 0x0400;
// Results of the compare functions; 0 means failure.
inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// The length of the byte prefix two texts share, at most Common bytes,
// eight bytes a step: key texts in an index mostly share a long prefix
// (customer numbers, dates).
inline std::size_t CommonBytePrefix(const unsigned char* A, const unsigned char* B,
                                    std::size_t Common) {
    std::size_t K = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; K + 8 <= Common; K += 8) {
            uint64_t X = 0, Y = 0;
            std::memcpy(&X, A + K, 8);
            std::memcpy(&Y, B + K, 8);
            if (X != Y) return K + static_cast<std::size_t>(std::countr_zero(X ^ Y) / 8);
        }
    }
    while (K < Common && A[K] == B[K]) ++K;
    return K;
}

// -1, 0 or 1. Lengths are in characters (bytes for ANSI, units for wide).
int CollateAnsi(const char* A, std::size_t LengthA, const char* B, std::size_t LengthB,
                bool IgnoreCase);
int CollateWide(const char16_t* A, std::size_t LengthA, const char16_t* B, std::size_t LengthB,
                bool IgnoreCase);
// The same for two texts that each end at a zero byte or after Max bytes,
// whichever comes first: a filter compares a field's text with a constant
// on every record, and most pairs are told apart (or found equal) in one
// pass over the bytes they share, without measuring either text first.
int CollateAnsiBounded(const char* A, std::size_t MaxA, const char* B, std::size_t MaxB,
                       bool IgnoreCase);
inline int CollateAnsi(std::string_view A, std::string_view B, bool IgnoreCase = false) {
    return CollateAnsi(A.data(), A.size(), B.data(), B.size(), IgnoreCase);
}
inline int CollateWide(std::u16string_view A, std::u16string_view B, bool IgnoreCase = false) {
    return CollateWide(A.data(), A.size(), B.data(), B.size(), IgnoreCase);
}

// A hash of a text's primary weights, the base letters alone: texts the
// collation finds equal, with or without case, hash alike, so a set of
// texts can be kept by hash and compared only where hashes meet. Lengths
// as for the comparisons.
uint64_t CollationPrimaryHashAnsi(const char* Text, std::size_t Length);
uint64_t CollationPrimaryHashWide(const char16_t* Text, std::size_t Length);

// CompareString shape: a length of -1 runs to the terminator. The locale is
// accepted and ignored: there is one engine collation.
int EngineCompareStringA(uint32_t Locale, uint32_t Flags, const char* Text1, int Length1,
                         const char* Text2, int Length2);
int EngineCompareStringW(uint32_t Locale, uint32_t Flags, const char16_t* Text1, int Length1,
                         const char16_t* Text2, int Length2);
// CharUpperBuffW shape: maps Length units in place, one unit to one; returns Length.
uint32_t EngineCharUpperBuffW(char16_t* Buffer, uint32_t Length);
uint32_t EngineCharLowerBuffW(char16_t* Buffer, uint32_t Length);

using TWideCompareStringFunc = int (*)(uint32_t, uint32_t, const char16_t*, int, const char16_t*,
                                       int);
using TWideCaseFunc = uint32_t (*)(char16_t*, uint32_t);

// Selected once before the engine runs, read everywhere after.
extern TWideCompareStringFunc WideCompareStringFunc;
extern TWideCaseFunc WideUpperFunc;
extern TWideCaseFunc WideLowerFunc;

std::u16string UpperCaseWide(std::u16string_view S);
std::u16string LowerCaseWide(std::u16string_view S);
char16_t UpperCaseWideChar(char16_t C);
char16_t LowerCaseWideChar(char16_t C);
