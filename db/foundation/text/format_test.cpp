// The typed Format: directives, argument checks and float texts.
#include "db/foundation/text/format.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
// Passing fixed settings keeps the float cases independent of whatever FormatSettings() holds. The
// expected texts show a comma before the decimals and a point between thousands.
const TFormatSettings German = TFormatSettings::German();
}

TEST(Format, Directives) {
    struct Case {
        std::string Expected;
        std::string Actual;
    };
    // Precision depends on the type: %.4d pads -42 with zeros after the sign to -0042, while %.2s
    // cuts abc to ab. A * takes its width from the arguments ahead of the value, so {3, 7} prints
    // 7 in three places. Indexes count from 0, so %1:s picks b.
    const Case Cases[] = {
        {"a 42 b", Format("a %d b", {42})},
        {"-0042", Format("%.4d", {-42})},
        {"   42|42   ", Format("%5d|%-5d", {42, 42})},
        {"  7", Format("%*d", {3, 7})},
        {"b a", Format("%1:s %0:s", {"a", "b"})},
        {"4294967295", Format("%u", {-1})},
        {"FF 00FF", Format("%x %.4x", {255, 255})},
        {"ab", Format("%.2s", {"abc"})},
        {"x", Format("%s", {'x'})},
        {"100%", Format("%d%%", {100})},
        {"1,50", Format("%f", {1.5}, German)},
        {"1.234.567,89", Format("%n", {1234567.891}, German)},
        {"1,5", Format("%g", {1.5}, German)},
        {"1,50000000000000E+000", Format("%e", {1.5}, German)},
        {"-3,00 \x80", Format("%m", {-3.0}, German)},
        {"18446744073709551615", Format("%d", {std::numeric_limits<uint64_t>::max()})},
    };
    for (const Case& C : Cases) EXPECT_EQ(C.Actual, C.Expected);
}

TEST(Format, MismatchesAreDetected) {
    EXPECT_FALSE(TryFormat("%d", {}));
    EXPECT_FALSE(TryFormat("%d", {"text"}));
    EXPECT_FALSE(TryFormat("%s", {3}));
    EXPECT_FALSE(TryFormat("%f", {3}));
    EXPECT_FALSE(TryFormat("%q", {3}));
    EXPECT_FALSE(TryFormat("trailing %", {}));
    EXPECT_TRUE(TryFormat("%d", {1, 2}));  // extra arguments are ignored
    EXPECT_THROW(Format("%d", {}), EConvertError);
}

// The pairs sit on both sides of the switch to an exponent: 0.0001 stays plain but 0.00001 becomes
// 1E-5, and a 15-digit integer stays plain but 1e15 becomes 1E15. One third shows rounding to 15
// digits.
TEST(FloatToStr, GeneralFormat) {
    const struct {
        long double Value;
        const char* Text;
    } Cases[] = {
        {0, "0"},           {12.5, "12,5"},         {-1.9, "-1,9"},    {0.1, "0,1"},
        {0.0001, "0,0001"}, {0.00001, "1E-5"},      {1e15, "1E15"},    {123456789012345, "123456789012345"},
        {1.0 / 3, "0,333333333333333"}, {2.675, "2,675"}, {1e-20, "1E-20"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const auto& C : Cases) EXPECT_EQ(FloatToStr(C.Value, German), C.Text) << double(C.Value);
}
