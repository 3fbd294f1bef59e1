/*
 * Checks the scaling against fixed resolutions, so no screen is needed; the rows cover the
 * unscaled case, halves that round to even (7.5 to 8) and a negative value.
 */
#include "app/base/helpers/screen_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(ScaleToScreen, WholePercentOfTheResolution) {
    struct Case {
        int32_t value;
        int32_t ppi;
        int32_t scaled;
    };
    const Case Cases[] = {
        {100, 96, 100}, {100, 120, 125}, {8, 120, 10},      {2, 120, 2},  // 2.5 to the even 2
        {6, 120, 8},    {100, 144, 150}, {-100, 120, -125},
    };
    for (const auto& C : Cases) EXPECT_EQ(ScaleForPixelsPerInch(C.value, C.ppi), C.scaled);
}

}  // namespace
