/*
 * Runs the scanner over short texts and checks the token together with the error code and, in
 * places, the position or character it stops on, since the next token is read from there. Table
 * rows get a fresh TScanner, because numbers do not clear ScanError and one failing row would mark
 * the rows after it. Further tests cover how the error code carries over between calls and how
 * positions outside the text behave.
 */
#include "app/base/text/scanner.h"

#include <gtest/gtest.h>

namespace {

struct IntCase {
    std::string text;
    int32_t value;
    int32_t error;
    // 1-based; one more than the text length when everything was consumed.
    int32_t posAfter;
};

TEST(Scanner, ScanInteger) {
    // In "  -42  x" the blanks after the number are skipped too, so the position ends on the "x"
    // at 8. In 4294967297 the value is 2^32 + 1, which wraps to 1.
    const IntCase Cases[] = {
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
    for (const auto& C : Cases) {
        TScanner S;
        int32_t Pos = 1;
        EXPECT_EQ(S.ScanInteger(C.text, Pos), C.value) << C.text;
        EXPECT_EQ(S.ScanError, C.error) << C.text;
        EXPECT_EQ(Pos, C.posAfter) << C.text;
    }
}

TEST(Scanner, ScanErrorIsKeptByNumbersAndClearedByStrings) {
    TScanner S;
    int32_t Pos = 1;
    const std::string Text = "x 5";
    S.ScanInteger(Text, Pos);
    EXPECT_EQ(S.ScanError, ScanErrorInteger);
    // Position 3 is the "5"; the scanner still carries the error from reading "x" as an integer.
    Pos = 3;
    EXPECT_EQ(S.ScanInteger(Text, Pos), 5);
    EXPECT_EQ(S.ScanError, ScanErrorInteger);  // not reset by a good integer
    Pos = 1;
    S.ScanIdentifier(Text, Pos);
    EXPECT_EQ(S.ScanError, 0);
}

TEST(Scanner, ScanString) {
    struct Case {
        std::string text;
        std::string value;
        int32_t error;
    };
    // Code 39 is the quote character itself, which a quoted part cannot contain. The row with
    // "#300#-4" expects the bytes 255 and 0 and passes the length 2, because a plain C string
    // would end at the zero byte.
    const Case Cases[] = {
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
    for (const auto& C : Cases) {
        TScanner S;
        int32_t Pos = 1;
        EXPECT_EQ(S.ScanString(C.text, Pos), C.value) << C.text;
        EXPECT_EQ(S.ScanError, C.error) << C.text;
    }
}

TEST(Scanner, ScanStringStopsAtLineEnds) {
    TScanner S;
    int32_t Pos = 1;
    const std::string Text = "'ab\ncd'";
    EXPECT_EQ(S.ScanString(Text, Pos), "ab");
    // The line feed ends the open part, and the step meant for the closing quote passes over it,
    // leaving the scanner on the "c".
    EXPECT_EQ(S.ScanRawChar, 'c');
}

TEST(Scanner, ScanIdentifier) {
    struct Case {
        std::string text;
        std::string value;
        int32_t error;
        char charAfter;
    };
    // charAfter is compared with ScanChar, hence the upper-case "Y" for "_x1=y". The byte E4 is a
    // CP1252 letter but not an ASCII one, so it cannot start a name.
    const Case Cases[] = {
        {"  name.sub = 5", "NAME.SUB", 0, '5'},
        {"_x1=y", "_X1", 0, 'Y'},
        {"a", "A", 0, '\r'},
        {"1abc", "", ScanErrorIdentifier, '1'},
        {"", "", ScanErrorIdentifier, '\r'},
        {"\xE4x", "", ScanErrorIdentifier, '\xE4'},
    };
    for (const auto& C : Cases) {
        TScanner S;
        int32_t Pos = 1;
        EXPECT_EQ(S.ScanIdentifier(C.text, Pos), C.value) << C.text;
        EXPECT_EQ(S.ScanError, C.error) << C.text;
        EXPECT_EQ(S.ScanChar, C.charAfter) << C.text;
    }
    TScanner S;
    int32_t Pos = 1;
    const std::string Pair = "  name.sub = 5";
    S.ScanIdentifier(Pair, Pos);
    // The name fills positions 3 to 10, the "=" is at 12 and the blank after it at 13.
    EXPECT_EQ(Pos, 14);  // on the 5
}

TEST(Scanner, ScanReal) {
    struct Case {
        std::string text;
        double value;
        int32_t error;
    };
    // A digit on either side of the decimal character is enough; "." alone has none and is an
    // error.
    const Case Cases[] = {
        {"3,25", 3.25, 0},       {"3.25", 3.25, 0}, {"-.5", -0.5, 0},
        {"  7  ", 7, 0},         {"5.", 5, 0},      {".", 0, ScanErrorReal},
        {"-", 0, ScanErrorReal}, {"1e5", 1, 0},     {"0,001", 0.001, 0},
    };
    for (const auto& C : Cases) {
        TScanner S;
        int32_t Pos = 1;
        EXPECT_DOUBLE_EQ(S.ScanReal(C.text, Pos), C.value) << C.text;
        EXPECT_EQ(S.ScanError, C.error) << C.text;
    }
}

TEST(Scanner, EndOfTextReadsAsCR) {
    TScanner S;
    const std::string Text = "ab";
    // The position advances before loading, so starting from 2 reads position 3, just past the two
    // characters.
    int32_t Pos = 2;
    S.ScanNextChar(Text, Pos);
    EXPECT_EQ(S.ScanChar, '\r');
    EXPECT_EQ(S.ScanRawChar, '\r');
    Pos = 1;
    S.ScanNextChar(Text, Pos);
    EXPECT_EQ(S.ScanChar, 'B');
    EXPECT_EQ(S.ScanRawChar, 'b');
}

// A skip set that holds CR itself must still stop at the end of the text.
TEST(Scanner, SkipWithCarriageReturnInTheSetEndsAtTheEnd) {
    TScanner S;
    const std::string Text = " \r ";
    int32_t Pos = 1;
    S.ScanSkip(Text, Pos, MakeCharSet(" \r"));
    EXPECT_EQ(S.ScanChar, '\r');
    // One past the three characters, which shows that the CR reported is the end mark and not the
    // one at position 2.
    EXPECT_EQ(Pos, 4);
}

TEST(Scanner, OddPositionsReadAsEndOfText) {
    TScanner S;
    const std::string Text = "12";
    int32_t Pos = -5;
    S.ScanNextChar(Text, Pos);
    EXPECT_EQ(S.ScanChar, '\r');
    // Skipping blanks steps back and forward again, so the position returns to the limit without
    // overflowing.
    Pos = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(S.ScanInteger(Text, Pos), 0);
    EXPECT_EQ(S.ScanError, ScanErrorInteger);
}

}  // namespace
