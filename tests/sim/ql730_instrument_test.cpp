// The simulated instrument's answers, without any I/O.
#include "tests/sim/ql730_instrument.h"

#include <gtest/gtest.h>

namespace {

TEST(Ql730Instrument, ReadsAnswerFromTheRegisters) {
    TQl730Instrument ql;
    ASSERT_FALSE(
        ql.LoadFixture("R001 QL730\nR004 00047110\nsensor 8 12345678   3   0\n"
                       "fuel 1;1;Gas;\nfuel 2;2;Oel;\n"));
    struct Case {
        const char* command;
        const char* reply;
    } cases[] = {
        {"R001", "QL730"},      {"R004", "00047110"},   {"R161 8", "12345678   3   0"},
        {"R402", "2;X;X"},      {"R40102", "2;2;Oel;"}, {"R40103", "?"},
        {"R161 9", "?"},        {"R999", "?"},          {"", "?"},
        {"R301", "    0    0"},
    };
    for (const Case& c : cases) EXPECT_EQ(ql.Answer(c.command), c.reply) << c.command;
}

TEST(Ql730Instrument, DisplayRegistersNeedServiceMode) {
    TQl730Instrument ql;
    ASSERT_FALSE(ql.LoadFixture("screen 0 0 2 3 255 255\ndisplay 0 0 1\ndisplay 0 1 128\n"));
    EXPECT_EQ(ql.Answer("R136 0"), "?");
    EXPECT_EQ(ql.Answer("KALIBRA591"), "OK");
    EXPECT_EQ(ql.Answer("R136 0"), "   0   2   3 255 255");
    std::string quarter = ql.Answer("R95100");
    ASSERT_EQ(quarter.size(), 96u);
    EXPECT_EQ(quarter.substr(0, 6), "001128");
    EXPECT_EQ(ql.Answer("R95184"), "?");
    EXPECT_EQ(ql.Answer("W904"), "OK");
    EXPECT_FALSE(ql.State().ServiceMode);
    EXPECT_EQ(ql.State().DisplayReadsEnded, 1);
    EXPECT_EQ(ql.Answer("W9063"), "OK");
    EXPECT_EQ(ql.Answer("W9065"), "?");
    EXPECT_EQ(ql.State().SoftKeys, std::vector<int>{3});
}

TEST(Ql730Instrument, WritesTakeEffectOnlyWithTheirConfirmationCode) {
    TQl730Instrument ql;
    const std::string settings =
        "  0000000 -10100"
        "0000";
    EXPECT_EQ(ql.Answer("W125" + settings), "OK");
    EXPECT_NE(ql.Answer("R125"), settings);
    EXPECT_EQ(ql.Answer("W129274911"), "ERR");
    EXPECT_FALSE(ql.State().SettingsCommitted);
    EXPECT_EQ(ql.Answer("W129274910"), "OK");
    EXPECT_TRUE(ql.State().SettingsCommitted);
    EXPECT_EQ(ql.Answer("R125"), settings);

    EXPECT_EQ(ql.Answer("W136 1   1   2   3   4   5"), "OK");
    EXPECT_EQ(ql.Answer("W13748205"), "OK");
    EXPECT_TRUE(ql.State().DisplayCommitted);
    EXPECT_EQ(ql.State().Screens[1][4], 5);

    EXPECT_EQ(ql.Answer("W132 7   1   2   3   4   5   6"), "OK");
    EXPECT_EQ(ql.Answer("W132 7   1   2"), "ERR");  // page 7 carries six codes
    EXPECT_EQ(ql.Answer("W13364017"), "OK");
    EXPECT_EQ(ql.Answer("R132 7"), "   1   2   3   4   5   6   0   0");

    EXPECT_EQ(ql.Answer("W134Muster GmbH"), "OK");
    EXPECT_EQ(ql.Answer("W135 360384"), "OK");
    EXPECT_EQ(ql.Answer("R13403"), "Muster GmbH");
    EXPECT_EQ(ql.Answer("W135 460384"), "ERR");  // nothing sent for line 4

    EXPECT_EQ(ql.Answer("W1482612240815"), "ERR");  // not YYMMDDhhmmss
    EXPECT_EQ(ql.Answer("W148261224081500"), "OK");
    EXPECT_EQ(ql.Answer("R148"), "261224081500");
}

TEST(Ql730Instrument, FuelTableIsReplacedByTheCount) {
    TQl730Instrument ql;
    EXPECT_EQ(ql.Answer("W4011;1;Gas;11,9;"), "OK");
    EXPECT_EQ(ql.Answer("W4012;2;Oel;15,4;"), "OK");
    EXPECT_FALSE(ql.State().FuelsCommitted);
    EXPECT_EQ(ql.Answer("W4021;X;X;"), "OK");
    EXPECT_TRUE(ql.State().FuelsCommitted);
    EXPECT_EQ(ql.Answer("R402"), "1;X;X");
    EXPECT_EQ(ql.Answer("R40101"), "1;1;Gas;11,9;");
}

TEST(Ql730Instrument, MemoryCommands) {
    TQl730Instrument ql;
    ASSERT_FALSE(
        ql.LoadFixture("measurement 0001\\first\nmeasurement EA    12\n"
                       "extension 12 points\ncapacity 2\n"
                       "customer 4711              Anlage\n"));
    EXPECT_EQ(ql.Answer("R301"), "    2    1");
    EXPECT_EQ(ql.Answer("R30200001"), "EA    12");
    EXPECT_EQ(ql.Answer("R305   12"), "points");
    EXPECT_EQ(ql.Answer("R30300000").substr(0, 4), "4711");
    const std::string customer =
        "4712            "
        "  "
        "Anlage 2            ";
    EXPECT_EQ(ql.Answer("W303" + customer), "OK");
    EXPECT_EQ(ql.Answer("W303" + customer), "\\");  // memory full
    EXPECT_EQ(ql.Answer("W301402317"), "ERR");
    EXPECT_EQ(ql.Answer("W301402316"), "OK");
    EXPECT_EQ(ql.Answer("W304150462"), "OK");
    EXPECT_EQ(ql.Answer("R301"), "    0    0");
    EXPECT_EQ(ql.Answer("R305   12"), "?");
}

TEST(Ql730Instrument, FixtureErrorsNameTheLine) {
    TQl730Instrument ql;
    auto error = ql.LoadFixture("# fine\nscreen 9 1 2 3 4 5\n");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("line 2"), std::string::npos);
    EXPECT_TRUE(ql.LoadFixture("bogus 1\n"));
    EXPECT_TRUE(ql.LoadFixture("display 0 128 1\n"));
}

TEST(Ql730Instrument, DeliveredFixtureLoads) {
    TQl730Instrument ql;
    EXPECT_FALSE(ql.LoadFixtureFile(VOSTRAL_SIM_FIXTURES "/basic.txt"));
    EXPECT_EQ(ql.Answer("R402"), "3;X;X");
    EXPECT_EQ(ql.Answer("R301"), "    2    2");
}

// The short shapes a healthy instrument may answer in, each on request.
TEST(Ql730Instrument, AnswersInTheShortShapesWhenAsked) {
    TQl730Instrument ql;
    EXPECT_FALSE(ql.LoadFixtureFile(VOSTRAL_SIM_FIXTURES "/short_replies.txt"));
    struct Case {
        const char* command;
        const char* reply;
    } cases[] = {
        {"R132 7", " 255 255 255 255 255 255"},
        {"R132 3", "  24  25"},
        {"R132 0", "   1   2   3   4   5   6   7   8"},
        {"R166", "11001"},
        {"R158", "21.5"},
        {"R40102", "2;2;Gas"},
        {"KALIBRA591", "OK"},
        {"R136 0", "   0   2"},
        {"R136 1", "   0   0   0   0   0"},
    };
    for (const Case& c : cases) EXPECT_EQ(ql.Answer(c.command), c.reply) << c.command;
    const std::string quarter = ql.Answer("R95100");
    ASSERT_EQ(quarter.size(), 96u);
    EXPECT_EQ(quarter.substr(0, 6), "  1  8");  // bytes 1 and 8, blank-padded
    for (const char* bad : {"printoutfields 7 0\n", "printoutfields 7 9\n", "screenfields 0 6\n",
                            "screenfields 4 1\n", "displaybytes spaces\n"})
        EXPECT_TRUE(ql.LoadFixture(bad)) << bad;
}

}  // namespace
