/*
 * Checks padding, trimming, overlaying, counting up and the upper-case forms against literal
 * results. Non-ASCII characters are written as hexadecimal escapes of their CP1252 bytes, so the
 * tests do not depend on the encoding of the source. The upper-case table runs each text through
 * all three forms side by side, which shows where they differ.
 */
#include "app/base/text/text_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(TextHelpers, PadToLengthCountsBytes) {
    struct Case {
        const char* text;
        int32_t len;
        const char* padded;
    };
    // Length 0 and length -1 differ: the first keeps the text, the second empties it.
    const Case Cases[] = {
        {"abcdef", 3, "abc"}, {"ab", 0, "ab"}, {"ab", 4, "ab  "}, {"", 2, "  "}, {"ab", -1, ""},
    };
    for (const auto& C : Cases) EXPECT_EQ(PadToLength(C.text, C.len), C.padded);
    const std::string Umlaut = PadToLength("\xE4", 20);  // one CP1252 byte
    EXPECT_EQ(Umlaut.size(), 20u);
    // 19 blanks follow the single byte; an umlaut counted as two bytes would leave only 18.
    EXPECT_EQ(Umlaut, "\xE4" + std::string(19, ' '));
}

TEST(TextHelpers, RepeatTrimAndBlank) {
    EXPECT_EQ(RepeatString("ab", 3), "ababab");
    EXPECT_EQ(RepeatString("ab", 0), "");
    EXPECT_EQ(RepeatString("-", 255).size(), 255u);
    EXPECT_EQ(TrimRightBlanks("  a b  "), "  a b");
    EXPECT_EQ(TrimBlanks("  a b  "), "a b");
    // The tabs stay and shield what lies inside them, so only the final blank goes.
    EXPECT_EQ(TrimBlanks("\ta\t "), "\ta\t");
    EXPECT_EQ(TrimBlanks("   "), "");
    EXPECT_FALSE(IsNotBlank(""));
    EXPECT_FALSE(IsNotBlank("   "));
    EXPECT_TRUE(IsNotBlank(" \t "));
}

TEST(TextHelpers, OverlayText) {
    struct Case {
        const char* text;
        std::string target;
        int32_t column;
        int32_t count;
        std::string result;
    };
    // Count 3 with a two-byte text blanks column 5, whereas count 0 leaves it alone. From column
    // 254 only "AB" fits, after 243 blanks that fill columns 11 to 253. The 300-byte target keeps
    // its 45 bytes beyond column 255.
    const Case Cases[] = {
        {"AB", "xxxxxx", 3, 3, "xxAB x"},
        {"AB", "xxxxxx", 3, 0, "xxABxx"},
        {"ABCD", "x", 3, 2, "x AB"},
        {"AB", "", 1, 1, "A"},
        {"ABCDE", std::string(10, '.'), 254, 5,
         std::string(10, '.').append(243, ' ').append("AB")},
        {"AB", "xy", 0, 2, "xy"},
        {"AB", std::string(300, 'x'), 255, 0, std::string(254, 'x').append("A").append(45, 'x')},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(OverlayText(C.text, C.target, C.column, C.count), C.result)
            << C.text << " at " << C.column;
    }
}

TEST(TextHelpers, IncrementNumberSuffix) {
    struct Case {
        const char* text;
        const char* next;
    };
    // In "a1999999" the last six digits are all 9, so "1" is appended although the digit before
    // them could have taken the carry.
    const Case Cases[] = {
        {"Kunde07", "Kunde08"},
        {"Kunde09", "Kunde10"},
        {"Kunde", "Kunde1"},
        {"Kunde9", "Kunde91"},
        {"99", "991"},
        {"x1234567", "x1234568"},
        {"", "1"},
        {"A0", "A1"},
        {"x999998", "x999999"},
        {"a1999999", "a19999991"},
    };
    for (const auto& C : Cases) EXPECT_EQ(IncrementNumberSuffix(C.text), C.next) << C.text;
}

TEST(TextHelpers, UpperCaseForms) {
    struct Case {
        const char* text;
        const char* transliterated;
        const char* umlauts;
        const char* search;
    };
    // The literal is split after \xDF because a hexadecimal escape takes in every hex digit that
    // follows, and the "e" would become part of it.
    const Case Cases[] = {
        {"M\xFCller", "MUELLER", "M\xDCLLER", "MUELLER"},
        {"\xC4rger \xF6l", "AERGER OEL", "\xC4RGER \xD6L", "AERGEROEL"},
        {"Stra\xDF"
         "e",
         "STRASSE",
         "STRA\xDF"
         "E",
         "STRASSE"},
        {"Caf\xE9", "CAF\xE9", "CAF\xE9", "CAF\xE9"},  // other accents stay
        {"Gro\xDF-Gerau 1.5", "GROSS-GERAU 1.5", "GRO\xDF-GERAU 1.5", "GROSSGERAU1,5"},
        {"5 \xB5g", "5 \xB5G", "5 \xB5G", "5UG"},
        {"\xDC\xD6\xC4", "UEOEAE", "\xDC\xD6\xC4", "UEOEAE"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(UpperTransliterate(C.text), C.transliterated) << C.text;
        EXPECT_EQ(UpperCaseUmlauts(C.text), C.umlauts) << C.text;
        EXPECT_EQ(NormalizeForSearch(C.text), C.search) << C.text;
    }
}

}  // namespace
