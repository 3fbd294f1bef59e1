// The reply shapes, case by case.
#include "app/instrument/replies/reply_shape.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplyShape, FieldsAreTakenOnlyInTheirWholeShape) {
    EXPECT_EQ(BlankPaddedNumber("  12"), 12);
    EXPECT_EQ(BlankPaddedNumber(" -10"), -10);
    EXPECT_EQ(BlankPaddedNumber("0255"), 255);
    for (const char* bad : {"", "    ", " 1 2", "12 ", "x-3y", "  -", "+12", "1e3", "99999999999"})
        EXPECT_FALSE(BlankPaddedNumber(bad)) << bad;

    EXPECT_TRUE(DisplayScreenReply("   0   2   3 255 255"));
    EXPECT_FALSE(DisplayScreenReply("   0   2"));
    EXPECT_FALSE(DisplayScreenReply(" 122 123 255  xx  -1"));
    EXPECT_FALSE(DisplayScreenReply("   0   2   3 255 2550"));
    EXPECT_TRUE(PrintoutPageReply("   1   2   3   4   5   6   7   8"));
    EXPECT_FALSE(PrintoutPageReply("   1   2"));

    EXPECT_TRUE(IsSettingsReply("100110211  301001010"));
    EXPECT_TRUE(IsSettingsReply("055191311 -102553101"));
    EXPECT_FALSE(IsSettingsReply("100110211  30100101"));
    EXPECT_FALSE(IsSettingsReply("1001102x1  301001010"));
    EXPECT_FALSE(IsSettingsReply("100110211  3010010100"));
    EXPECT_TRUE(IsClockReply("261212083000"));
    EXPECT_FALSE(IsClockReply("26121208300"));
    EXPECT_FALSE(IsClockReply("2612120830 0"));

    EXPECT_EQ(DecimalNumber(" 15,4"), 15.4);
    EXPECT_EQ(DecimalNumber("-0.5"), -0.5);
    for (const char* bad : {"", ",5", "1,", "1,2,3", "1 2", "--1"})
        EXPECT_FALSE(DecimalNumber(bad)) << bad;
}

}  // namespace
