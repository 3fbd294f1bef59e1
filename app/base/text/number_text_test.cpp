/*
 * Checks the conversions between numbers and text against tables of inputs and expected results,
 * with a few single checks for size limits and clamping. The rows concentrate on the edges: zero
 * and negative widths, the ends of the 32-bit range, empty text, and junk before or after a
 * number.
 */
#include "app/base/text/number_text.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberText, IntToStrWidthAndZeroStr) {
    struct Case {
        int32_t value;
        int32_t width;
        const char* blanks;
        const char* zeros;
    };
    // The smallest 32-bit value is written as -2147483647 - 1, because -2147483648 would be a
    // minus applied to a literal too large for int.
    const Case Cases[] = {
        {42, 5, "   42", "00042"}, {12345, 3, "12345", "12345"},
        {7, 0, "7", "7"},          {-5, 4, "  -5", "00-5"},
        {0, 1, "0", "0"},          {-2147483647 - 1, 0, "-2147483648", "-2147483648"},
        {3, -4, "3", "3"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(IntToStrWidth(C.value, C.width), C.blanks) << C.value << "/" << C.width;
        EXPECT_EQ(IntToZeroStr(C.value, C.width), C.zeros) << C.value << "/" << C.width;
    }
    EXPECT_EQ(IntToStrWidth(1, 2147483647).size(), size_t(MaxTextWidth));
}

TEST(NumberText, FloatToStrWidth) {
    struct Case {
        int32_t width;
        int32_t decimals;
        double value;
        const char* text;
    };
    // Text wider than the field is kept whole (1234,500 in width 1), and negative Decimals count
    // as 0.
    const Case Cases[] = {
        {6, 1, 3.14159, "   3,1"},  {0, 2, -0.5, "-0,50"}, {4, 0, 12.7, "  13"},
        {1, 3, 1234.5, "1234,500"}, {0, 0, 0.0, "0"},      {5, -3, 2.0, "    2"},
    };
    for (const auto& C : Cases) EXPECT_EQ(FloatToStrWidth(C.width, C.decimals, C.value), C.text);
    EXPECT_EQ(FloatToStrWidth(40, 2, 1.0).size(), 30u);  // the whole text stops at 30
    // 1e300 has 301 digits before the point, so the cut at 30 falls before any decimal character.
    EXPECT_EQ(FloatToStrWidth(0, 2, 1e300).size(), 30u);
}

TEST(NumberText, TextToInt) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // The limit is on the value, not on the digit count: "$00000001F" has nine digits and still
    // gives 31, while "$100000000" needs 33 bits and gives 0. In "12$" the "$" selects
    // hexadecimal, so the 12 before it is ignored.
    const Case Cases[] = {
        {"abc-12xyz", -12},
        {"1-2", 1},
        {"Wert $1f", 31},
        {"12$", 0},
        {"", 0},
        {" ", 0},
        {"-", 0},
        {"$", 0},
        {"2147483648", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"  007 ", 7},
        {"--5", 0},
        {"$FFFFFFFF", -1},
        {"$100000000", 0},
        {"$00000001F", 31},
        {"x$1G", 1},
        {"R 0815", 815},
    };
    for (const auto& C : Cases) EXPECT_EQ(TextToInt(C.text), C.value) << '"' << C.text << '"';
}

TEST(NumberText, TextToFloat) {
    struct Case {
        const char* text;
        double value;
    };
    // "O2: 20,9%" gives 2, because the first digit in the text starts the number, even inside a
    // name.
    const Case Cases[] = {
        {"  -,5 mg", -0.5}, {"1,5", 1.5}, {"1.5", 1.5},     {"1.234,5", 0}, {"", 0},
        {"-", 0},           {"abc", 0},   {"O2: 20,9%", 2}, {"5.", 5},      {".25", 0.25},
        {"3-4", 3},         {"-12", -12}, {",", 0},
    };
    for (const auto& C : Cases) EXPECT_DOUBLE_EQ(TextToFloat(C.text), C.value) << C.text;
}

TEST(NumberText, ClampValue) {
    EXPECT_EQ(ClampValue(5, 1, 10), 5);
    EXPECT_EQ(ClampValue(-5, 1, 10), 1);
    EXPECT_EQ(ClampValue(50, 1, 10), 10);
    EXPECT_EQ(ClampValue(5, 10, 1), 10);  // Min wins
}

}  // namespace
