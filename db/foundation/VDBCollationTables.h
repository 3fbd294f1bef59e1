// The generated weight and case tables of the engine collation.
//
// VDBCollationTables.cpp is written by tools/collation/make_collation_tables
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

// A character's elements: CollationElements[Index >> 3], (Index & 7) of them.
// A character without elements is ignored at every level.
struct TCollationHighUnit {
    uint16_t Unit;
    uint16_t Index;
};

struct TCaseMapPair {
    uint16_t From;
    uint16_t To;
};

extern const TCollationElement CollationElements[];
extern const uint16_t CollationIndexLow[0x180];      // UTF-16 units U+0000..U+017F
extern const TCollationHighUnit CollationIndexHigh[];  // CP1252 characters above, by unit
extern const int CollationIndexHighCount;
extern const uint16_t Cp1252CollationIndex[256];
extern const uint32_t CollationFallbackPrimaryBase;  // first primary of uncovered units
extern const uint8_t CollationCommonSecondary;
extern const uint8_t CollationCommonTertiary;

extern const TCaseMapPair WideUpperPairs[];  // sorted by From
extern const int WideUpperPairCount;
extern const TCaseMapPair WideLowerPairs[];
extern const int WideLowerPairCount;
