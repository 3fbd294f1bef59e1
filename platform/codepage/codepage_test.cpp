/*
 * Checks the code page conversions and case mapping against literal bytes, covering both
 * directions, broken input and the letters beyond ASCII. The round trip runs over all 256 byte
 * values, while the other tests walk small tables of cases. Cp1252SameText is also held against
 * comparing upper-cased copies, so the two ways cannot drift apart.
 */
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

namespace {

std::string AllBytes() {
    std::string All;
    // B is an int because an unsigned char would wrap from 255 to 0 and never end the loop. The
    // first byte appended is a zero, so the conversions must go by length and not stop at a
    // terminator.
    for (int B = 0; B < 256; ++B) All += static_cast<char>(B);
    return All;
}

TEST(Codepage, EveryByteSurvivesUtf8AndUtf16) {
    const std::string All = AllBytes();
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(All)), All);
    EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(All)), All);
}

TEST(Codepage, MapsByTheCp1252Table) {
    struct Case {
        unsigned char byte;
        char32_t unicode;
    };
    // Takes in both edges of the table's block (0x80, 0x9F), an undefined byte (0x81) and the
    // first byte after the block (0xA0).
    const Case Cases[] = {
        {0x41, U'A'},      {0x80, U'€'}, {0x81, 0x0081}, {0x8A, U'Š'},   {0x8C, U'Œ'},
        {0x93, U'\u201C'}, {0x96, U'–'}, {0x9F, U'Ÿ'},   {0xA0, 0x00A0}, {0xB5, U'µ'},
        {0xC4, U'Ä'},      {0xDF, U'ß'}, {0xE4, U'ä'},   {0xFF, U'ÿ'},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Cp1252ToUnicode(C.byte), C.unicode) << int(C.byte);
        EXPECT_EQ(UnicodeToCp1252(C.unicode), C.byte) << int(C.byte);
    }
    EXPECT_EQ(Cp1252ToUtf8("\x80 \xE4"), "€ ä");
}

TEST(Codepage, UnmappableAndBrokenInputBecomesQuestionMark) {
    struct Case {
        std::string utf8;
        std::string cp1252;
    };
    const Case Cases[] = {
        {"Ω", "?"},               // Greek: not in the code page
        {"a😀b", "a?b"},           // outside the BMP
        {"\xC3", "?"},            // truncated sequence
        {"\xC3(", "?("},          // bad continuation keeps the next character
        {"\xC0\xAF", "??"},       // overlong '/'
        {"\xED\xA0\x80", "???"},  // encoded surrogate
        {"\xFF", "?"},
    };
    for (const auto& C : Cases) EXPECT_EQ(Utf8ToCp1252(C.utf8), C.cp1252) << C.utf8;
    EXPECT_EQ(Utf16ToCp1252(u"x\xD800y"), "x?y");
    // The literal is a surrogate pair, two units that must give a single question mark.
    EXPECT_EQ(Utf16ToCp1252(u"\U0001F600"), "?");
    // The first code point past the directly mapped range, and not in the table either.
    EXPECT_FALSE(UnicodeToCp1252(0x0100).has_value());
}

TEST(Codepage, SameTextComparesAsTheUpperCaseCopiesWould) {
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    // The sharp s literals are split because a hex escape takes in every hex digit that follows,
    // and the letter E is one.
    const Case Cases[] = {
        {"", "", true},
        {"Name", "NAME", true},
        {"TEMPORARY_TABLE_abcdefgh", "temporary_table_ABCDEFGH", true},
        {"\xE4rger", "\xC4RGER", true},
        {"\xFF", "\x9F", true},
        {"Stra\xDF"
         "e",
         "STRA\xDF"
         "E",
         true},
        {"Name", "Names", false},
        {"Name", "Nama", false},
        {"\xDF", "SS", false},
        {"\xF7", "\xD7", false},
        {"a", "", false},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(Cp1252SameText(C.a, C.b), C.same) << C.a << " / " << C.b;
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(Cp1252SameText(C.b, C.a), C.same) << C.b << " / " << C.a;
        EXPECT_EQ(Cp1252SameText(C.a, C.b), Cp1252UpperCase(C.a) == Cp1252UpperCase(C.b));
    }
}

TEST(Codepage, CaseMapping) {
    struct Case {
        char lower;
        char upper;
    };
    const Case Pairs[] = {
        {'a', 'A'},       {'z', 'Z'},       {'\xE4', '\xC4'}, {'\xF6', '\xD6'},
        {'\xFC', '\xDC'}, {'\xE0', '\xC0'}, {'\xFE', '\xDE'}, {'\x9A', '\x8A'},
        {'\x9C', '\x8C'}, {'\x9E', '\x8E'}, {'\xFF', '\x9F'},
    };
    for (const auto& P : Pairs) {
        EXPECT_EQ(Cp1252UpperChar(P.lower), P.upper);
        EXPECT_EQ(Cp1252LowerChar(P.upper), P.lower);
    }
    // No case partner inside the code page.
    for (char C : std::string("\xDF\xB5\xF7\xD7"
                              "1-_ ")) {
        // Both directions must leave these alone, above all 0xF7 and 0xD7, which lie 0x20 apart
        // like a letter pair.
        EXPECT_EQ(Cp1252UpperChar(C), C);
        EXPECT_EQ(Cp1252LowerChar(C), C);
    }
    EXPECT_EQ(Cp1252UpperCase("Stra\xDF"
                              "e \xE4"),
              "STRA\xDF"
              "E \xC4");
    EXPECT_EQ(Cp1252LowerCase("\xC4RGER"), "\xE4rger");
}

}  // namespace
