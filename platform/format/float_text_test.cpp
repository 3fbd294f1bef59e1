// The one float-to-text code: the general form in the engine's style ("1E15")
// and in the fields' style with a signed two-digit exponent ("1E+20").
#include "platform/format/float_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(FloatText, GeneralFormWithAndWithoutASignedExponent) {
    const struct {
        long double value;
        const char* plain;    // 0 exponent digits, no "+"
        const char* signed2;  // 2 exponent digits, "+" too
    } Cases[] = {
        {0, "0", "0"},
        {-0.0, "0", "0"},
        {15.4, "15,4", "15,4"},
        {1e15, "1E15", "1E+15"},
        {1e20, "1E20", "1E+20"},
        {-0.000012345, "-1,2345E-5", "-1,2345E-05"},
        {0.0001, "0,0001", "0,0001"},
        {123456789012345, "123456789012345", "123456789012345"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN"},
        {-std::numeric_limits<double>::infinity(), "-INF", "-INF"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.plain);
        EXPECT_EQ(FloatToStrGeneral(C.value, 15, 0, ','), C.plain);
        EXPECT_EQ(FloatToStrGeneral(C.value, 15, 2, ',', true), C.signed2);
    }
}

TEST(FloatText, FixedAndScientificForms) {
    EXPECT_EQ(FloatToStrFixed(1234567.891, 2, ',', '.'), "1.234.567,89");
    EXPECT_EQ(FloatToStrFixed(-0.001, 2, ','), "0,00");
    EXPECT_EQ(FloatToStrFixed(1e18, 2, ','), "1,00000000000000E+018");
    EXPECT_EQ(FloatToStrScientific(-1234.5, 3, 2, ','), "-1,23E+03");
}

}  // namespace
