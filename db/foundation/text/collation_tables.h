// The generated weight and case tables of the engine collation.
//
// collation_tables.cpp is written by tools/collation/make_collation_tables
// from ICU and checked in; the engine itself never links ICU. The order these
// tables give is part of the database file format (B-tree order is stored), so
// regenerate them only together with a format change.
#pragma once

#include <cstdint>

// One collation element: dense ranks of its primary, secondary and tertiary
// weight; 0 at a level means the element is ignored at that level.
struct TCollationElement {
    uint16_t Primary;
    uint8_t Secondary;
    uint8_t Tertiary;
};

// A block of UTF-16 units with table entries: the index of unit U is
// CollationIndex[Offset + U - First].
struct TCollationRange {
    uint16_t First;
    uint16_t Last;
    uint16_t Offset;
};

// An index names a character's elements: CollationElements[Index >> 3],
// (Index & 7) of them; a character without elements is ignored at every
// level. CollationFallbackIndex marks a unit that sorts by the fallback order.
inline constexpr uint16_t CollationFallbackIndex = 0xFFFF;

struct TCaseMapPair {
    uint16_t From;
    uint16_t To;
};

extern const TCollationElement CollationElements[];
extern const TCollationRange CollationRanges[];  // ascending; the first starts at U+0000
extern const int CollationRangeCount;
extern const uint16_t CollationIndex[];
extern const uint16_t Cp1252CollationIndex[256];
// Per CP1252 byte: the primary weight when the character has exactly one
// element and it has a primary weight, else 0.
extern const uint16_t Cp1252SimplePrimary[256];
extern const uint32_t CollationFallbackPrimaryBase;  // + unit: primary of a fallback unit
extern const uint8_t CollationCommonSecondary;
extern const uint8_t CollationCommonTertiary;

extern const TCaseMapPair WideUpperPairs[];  // sorted by From
extern const int WideUpperPairCount;
extern const TCaseMapPair WideLowerPairs[];
extern const int WideLowerPairCount;
