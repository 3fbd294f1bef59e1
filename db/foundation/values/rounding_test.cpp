// The nine rounding rules, their tolerance and their limits.
#include "db/foundation/values/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/foundation/errors/runtime_errors.h"

TEST(RoundToDecimals, Table) {
    // Ties appear with both signs, since modes 2 and 3 lean toward plus and minus infinity while 4
    // and 5 go by magnitude. Negative Decimals scale down: 1250 at -2 becomes 12.5, which mode 5
    // rounds to 13 and returns as 1300.
    const struct {
        int32_t Decimals;
        RoundingMode Mode;
        double Value;
        double Expected;
    } Cases[] = {
        {2, 1, 2.675, 2.68},  {2, 1, 2.665, 2.66},  {2, 1, 2.685, 2.68},  {0, 1, 0.5, 0},
        {0, 1, 1.5, 2},       {0, 1, -2.5, -2},     {0, 2, -2.5, -2},     {0, 3, -2.5, -3},
        {0, 4, -2.5, -2},     {0, 5, -2.5, -3},     {0, 2, 2.5, 3},       {0, 3, 2.5, 2},
        {0, 4, 2.5, 2},       {0, 5, 2.5, 3},       {0, 6, -2.1, -3},     {0, 7, -2.1, -2},
        {0, 8, -2.1, -2},     {0, 9, -2.1, -3},     {0, 6, 2.1, 2},       {0, 7, 2.1, 3},
        {0, 8, 2.9, 2},       {0, 9, 2.1, 3},       {0, 6, 3.0, 3},       {0, 7, 3.0, 3},
        {0, 8, 3.0, 3},       {0, 9, 3.0, 3},       {-2, 5, 1250, 1300},  {-2, 4, 1250, 1200},
        {-2, 1, 1350, 1400},  {1, 5, 0.05, 0.1},    {2, 5, 1.005, 1.01},  {0, 10, 2.5, 2},
        {0, 10, 3.5, 4},      {3, 6, -0.0005, -0.001},
    };
    for (const auto& C : Cases) {
        const long double R = RoundToDecimals(C.Decimals, C.Mode, C.Value);
        // The long double quotient and the double nearest to the decimal can differ in their last
        // bits, so exact equality would be too strict.
        EXPECT_NEAR(static_cast<double>(R), C.Expected, 1e-12)
            << C.Decimals << " " << int(C.Mode) << " " << C.Value;
    }
}

TEST(RoundToDecimals, ModeZeroAndNonFiniteValuesPassUnchanged) {
    EXPECT_EQ(RoundToDecimals(2, 0, 2.675), static_cast<long double>(2.675));
    const double Inf = std::numeric_limits<double>::infinity();
    // Mode 10 takes in the branch for modes above 9.
    for (RoundingMode Mode = 0; Mode <= 10; ++Mode) {
        EXPECT_TRUE(std::isnan(RoundToDecimals(2, Mode, std::nan(""))));
        EXPECT_EQ(RoundToDecimals(2, Mode, -Inf), -Inf);
    }
    EXPECT_TRUE(IsNotFiniteExtended(Inf));
    // The largest finite value has an exponent one below all ones, as close as a finite number
    // comes to the test.
    EXPECT_FALSE(IsNotFiniteExtended(std::numeric_limits<long double>::max()));
    EXPECT_FALSE(IsNotFiniteExtended(0.0L));
}

TEST(RoundToDecimals, OutOfIntegerRangeFails) {
    // Two places scale 1e20 to 1e22, past the 64-bit limit of about 9.22e18; minus two places
    // bring it down to 1e18, which fits.
    EXPECT_THROW(RoundToDecimals(2, 1, 1e20), EInvalidOp);
    EXPECT_NO_THROW(RoundToDecimals(-2, 1, 1e20));
}
