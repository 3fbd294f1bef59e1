// The reply shapes, case by case.
#include "app/instrument/replies/reply_shape.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

TEST(ReplyShape, FieldsAreTakenOnlyInTheirWholeShape) {
    EXPECT_EQ(BlankPaddedNumber("  12"), 12);
    EXPECT_EQ(BlankPaddedNumber(" -10"), -10);
    EXPECT_EQ(BlankPaddedNumber("0255"), 255);
    for (const char* Bad : {"", "    ", " 1 2", "12 ", "x-3y", "  -", "+12", "1e3", "99999999999"})
        EXPECT_FALSE(BlankPaddedNumber(Bad)) << Bad;

    EXPECT_TRUE(DisplayScreenReply("   0   2   3 255 255"));
    // A short screen is a shape the instrument sends: the lines left out are 0.
    EXPECT_EQ(DisplayScreenReply("   0   2"), (std::array<int32_t, 5>{0, 2, 0, 0, 0}));
    EXPECT_FALSE(DisplayScreenReply(" 122 123 255  xx  -1"));
    EXPECT_FALSE(DisplayScreenReply("   0   2   3 255 2550"));
    EXPECT_TRUE(PrintoutPageReply("   1   2   3   4   5   6   7   8"));
    EXPECT_EQ(PrintoutPageReply("   1   2"), (std::array<int32_t, 8>{1, 2, 0, 0, 0, 0, 0, 0}));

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
    for (const char* Bad : {"", ",5", "1,", "1,2,3", "1 2", "--1"})
        EXPECT_FALSE(DecimalNumber(Bad)) << Bad;
}

// Every shape the instrument's answers may take is read, with what it leaves
// out as 0; every other shape is refused.
TEST(ReplyShape, TableRepliesOfEveryAllowedLength) {
    struct Case {
        const char* Reply;
        bool Screen;  // taken by DisplayScreenReply
        bool Page;    // taken by PrintoutPageReply
    };
    const Case Cases[] = {
        {" 255", true, true},
        {"   1   2   3   4   5", true, true},
        {" 255 255 255 255 255 255", false, true},  // the last printout page: 56-61
        {"   1   2   3   4   5   6   7", false, true},
        {"   1   2   3   4   5   6   7   8", false, true},
        {"   1   2   3   4   5   6   7   8   9", false, false},  // more than a page
        {"", false, false},
        {"   1  2", false, false},    // a field cut short
        {"   1   ", false, false},    // a field begun only
        {"   1 2 ", false, false},    // two numbers in one field
        {"   1 x 2", false, false},
        {"   1\n  2", false, false},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(DisplayScreenReply(C.Reply).has_value(), C.Screen) << '"' << C.Reply << '"';
        EXPECT_EQ(PrintoutPageReply(C.Reply).has_value(), C.Page) << '"' << C.Reply << '"';
    }
    EXPECT_EQ(PrintoutPageReply(" 255 255 255 255 255 255"),
              (std::array<int32_t, 8>{255, 255, 255, 255, 255, 255, 0, 0}));
}

TEST(ReplyShape, DisplayQuartersSettingsAndClock) {
    auto Quarter = [](const std::string& Field, size_t At = 0) {
        std::string reply;
        for (size_t K = 0; K < 32; ++K) reply += K == At ? Field : std::string("001");
        return reply;
    };
    struct Case {
        std::string Reply;
        int First;  // the first byte taken, -1: refused
    };
    const Case Cases[] = {
        {Quarter("128"), 128}, {Quarter("  7"), 7},  {Quarter(" 07"), 7},
        {Quarter("255"), 255}, {Quarter("256"), -1},  // no byte holds more
        {Quarter("-12"), -1},  {Quarter(" x1"), -1}, {Quarter("1 2"), -1},
        {Quarter("001").substr(3), -1},  // 31 values
        {Quarter("001") + "001", -1},    // 33 values
    };
    for (const Case& C : Cases) {
        const auto Bytes = DisplayQuarterReply(C.Reply);
        EXPECT_EQ(Bytes ? int((*Bytes)[0]) : -1, C.First) << '"' << C.Reply.substr(0, 6) << '"';
    }

    // The O2 reference and the NOx factor are read as decimal numbers.
    for (const char* Ok : {"100110211  301001010", "100110211 -101001010", "100110211 3,5 501010",
                           "10011021130.01,51010", "  0000000 -10 500000"})
        EXPECT_TRUE(IsSettingsReply(Ok)) << Ok;
    for (const char* Bad : {"100110211 3 5 501010", "100110211  30 1x1010", "10011021   301001010",
                            "100110211  301001\n10"})
        EXPECT_FALSE(IsSettingsReply(Bad)) << Bad;
}

}  // namespace
