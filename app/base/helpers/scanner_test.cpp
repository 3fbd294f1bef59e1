/*
 * Runs each scan over small texts and compares three things: the returned value, ScanError, and
 * where the scan stopped, as a position or as the loaded character. Positions start at 1, and a
 * scan loads its own first character, so a test needs only a fresh TScanner and a position. The
 * scanner keeps its error and current character between calls; one test reuses a scanner on
 * purpose to show which scans clear the error. The last tests cover positions at and beyond the
 * ends of the text.
 */
#include "app/base/helpers/scanner.h"

#include <gtest/gtest.h>

namespace {

struct IntCase {
    std::string text;
    int32_t value;
    int32_t error;
    // The position counts from 1 and lies behind the trailing blanks: in "  -42  x" the number
    // ends at 5, blanks fill 6 and 7, and the scan stops on the x at 8.
    int32_t posAfter;
};

TEST(Scanner, ScanInteger) {
    const IntCase cases[] = {
        {"  -42  x", -42, 0, 8},
        {"$1F", 31, 0, 4},
        {"$1f,", 31, 0, 4},
        {"$", 0, ScanErrorInteger, 2},  // the "$" is consumed
        {"x", 0, ScanErrorInteger, 1},
        {"", 0, ScanErrorInteger, 1},
        {"-", 0, ScanErrorInteger, 2},
        {"4294967297", 1, 0, 11},  // 32-bit arithmetic wraps
        {"-$10", -16, 0, 5},
    };
    for (const auto& c : cases) {
        // A new scanner for each case, because an integer scan would carry the previous case's
        // error along.
        TScanner s;
        int32_t pos = 1;
        EXPECT_EQ(s.ScanInteger(c.text, pos), c.value) << c.text;
        EXPECT_EQ(s.ScanError, c.error) << c.text;
        EXPECT_EQ(pos, c.posAfter) << c.text;
    }
}

TEST(Scanner, ScanErrorIsKeptByNumbersAndClearedByStrings) {
    TScanner s;
    int32_t pos = 1;
    const std::string text = "x 5";
    s.ScanInteger(text, pos);
    EXPECT_EQ(s.ScanError, ScanErrorInteger);
    // The 5 stands at position 3; the failed scan had stopped on the x at 1.
    pos = 3;
    EXPECT_EQ(s.ScanInteger(text, pos), 5);
    EXPECT_EQ(s.ScanError, ScanErrorInteger);  // not reset by a good integer
    pos = 1;
    s.ScanIdentifier(text, pos);
    EXPECT_EQ(s.ScanError, 0);
}

TEST(Scanner, ScanString) {
    struct Case {
        std::string text;
        std::string value;
        int32_t error;
    };
    // Quoted, "#" and "^" parts may follow each other directly. Codes are clamped to a byte, so
    // 300 gives 255 and -4 gives 0; that expected string states its length because it contains a
    // zero byte.
    const Case cases[] = {
        {"'Abc'#13#10'x'", "Abc\r\nx", 0},
        {"^g", "\x07", 0},
        {"^M^[", "\r\x1B", 0},
        {"^1'a'", "a", 0},  // "^" before a character outside @..] adds nothing
        {"'it''s'", "its", 0},
        {"#39'x'#$41", "'xA", 0},
        {"#300#-4", std::string("\xFF\0", 2), 0},
        {"  'a b'  ", "a b", 0},
        {"'open", "open", 0},
        {"abc", "", ScanErrorString},
        {"", "", ScanErrorString},
    };
    for (const auto& c : cases) {
        TScanner s;
        int32_t pos = 1;
        EXPECT_EQ(s.ScanString(c.text, pos), c.value) << c.text;
        EXPECT_EQ(s.ScanError, c.error) << c.text;
    }
}

TEST(Scanner, ScanStringStopsAtLineEnds) {
    TScanner s;
    int32_t pos = 1;
    const std::string text = "'ab\ncd'";
    EXPECT_EQ(s.ScanString(text, pos), "ab");
    // The line feed was consumed in place of a closing quote, so the scan stands on the next
    // line's first character.
    EXPECT_EQ(s.ScanRawChar, 'c');
}

TEST(Scanner, ScanIdentifier) {
    struct Case {
        std::string text;
        std::string value;
        int32_t error;
        // Compared with ScanChar, hence upper case for letters. It is the character after any
        // blanks and equals signs, or the one that could not start a name.
        char charAfter;
    };
    const Case cases[] = {
        {"  name.sub = 5", "NAME.SUB", 0, '5'},
        {"_x1=y", "_X1", 0, 'Y'},
        {"a", "A", 0, '\r'},
        {"1abc", "", ScanErrorIdentifier, '1'},
        {"", "", ScanErrorIdentifier, '\r'},
        {"\xE4x", "", ScanErrorIdentifier, '\xE4'},
    };
    for (const auto& c : cases) {
        TScanner s;
        int32_t pos = 1;
        EXPECT_EQ(s.ScanIdentifier(c.text, pos), c.value) << c.text;
        EXPECT_EQ(s.ScanError, c.error) << c.text;
        EXPECT_EQ(s.ScanChar, c.charAfter) << c.text;
    }
    // Checks the position as well: the name fills 3 to 10, the equals sign is at 12, and the
    // blanks around it are skipped too.
    TScanner s;
    int32_t pos = 1;
    const std::string pair = "  name.sub = 5";
    s.ScanIdentifier(pair, pos);
    EXPECT_EQ(pos, 14);  // on the 5
}

TEST(Scanner, ScanReal) {
    struct Case {
        std::string text;
        double value;
        int32_t error;
    };
    // A digit on either side of the mark is enough, so "5." and "-.5" are valid but "." is not.
    // Exponents are not read: "1e5" stops at the e with 1.
    const Case cases[] = {
        {"3,25", 3.25, 0},       {"3.25", 3.25, 0}, {"-.5", -0.5, 0},
        {"  7  ", 7, 0},         {"5.", 5, 0},      {".", 0, ScanErrorReal},
        {"-", 0, ScanErrorReal}, {"1e5", 1, 0},     {"0,001", 0.001, 0},
    };
    for (const auto& c : cases) {
        TScanner s;
        int32_t pos = 1;
        // Compared with a small tolerance, because the decimals are summed from a place value that
        // is divided by 10 repeatedly.
        EXPECT_DOUBLE_EQ(s.ScanReal(c.text, pos), c.value) << c.text;
        EXPECT_EQ(s.ScanError, c.error) << c.text;
    }
}

TEST(Scanner, EndOfTextReadsAsCR) {
    TScanner s;
    const std::string text = "ab";
    // Advanced to 3 before the read, one past the two characters.
    int32_t pos = 2;
    s.ScanNextChar(text, pos);
    EXPECT_EQ(s.ScanChar, '\r');
    EXPECT_EQ(s.ScanRawChar, '\r');
    pos = 1;
    s.ScanNextChar(text, pos);
    EXPECT_EQ(s.ScanChar, 'B');
    EXPECT_EQ(s.ScanRawChar, 'b');
}

// A skip set that holds CR itself must still stop at the end of the text.
TEST(Scanner, SkipWithCarriageReturnInTheSetEndsAtTheEnd) {
    TScanner s;
    const std::string text = " \r ";
    int32_t pos = 1;
    s.ScanSkip(text, pos, MakeCharSet(" \r"));
    EXPECT_EQ(s.ScanChar, '\r');
    // The real CR at 2 was skipped with the blanks; 4 is the first position past the text, where
    // the CR is the scanner's substitute.
    EXPECT_EQ(pos, 4);
}

TEST(Scanner, OddPositionsReadAsEndOfText) {
    TScanner s;
    const std::string text = "12";
    // Advanced to -4, still below the first position.
    int32_t pos = -5;
    s.ScanNextChar(text, pos);
    EXPECT_EQ(s.ScanChar, '\r');
    // Skipping steps back one and forward again, and every further advance stays at the maximum
    // instead of overflowing.
    pos = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(s.ScanInteger(text, pos), 0);
    EXPECT_EQ(s.ScanError, ScanErrorInteger);
}

}  // namespace
