// The simulated instrument's answers, without any I/O.
#include "tests/sim/ql730_instrument.h"

#include <gtest/gtest.h>

namespace {

// A failed lookup is answered with "?", whether the register is unknown, the index is past the
// table or the command is empty. Fuel numbers start at 1, so with two records loaded "R40103"
// finds nothing; the nine sensor reports are numbered 0 to 8, so "R161 9" is out of range.
TEST(Ql730Instrument, ReadsAnswerFromTheRegisters) {
    TQl730Instrument Ql;
    // LoadFixture returns an error text or nothing, so false here means that the fixture loaded.
    ASSERT_FALSE(
        Ql.LoadFixture("R001 QL730\nR004 00047110\nsensor 8 12345678   3   0\n"
                       "fuel 1;1;Gas;\nfuel 2;2;Oel;\n"));
    struct Case {
        const char* command;
        const char* reply;
    } Cases[] = {
        {"R001", "QL730"},      {"R004", "00047110"},   {"R161 8", "12345678   3   0"},
        {"R402", "2;X;X"},      {"R40102", "2;2;Oel;"}, {"R40103", "?"},
        {"R161 9", "?"},        {"R999", "?"},          {"", "?"},
        {"R301", "    0    0"},
    };
    for (const Case& C : Cases) EXPECT_EQ(Ql.Answer(C.command), C.reply) << C.command;
}

TEST(Ql730Instrument, DisplayRegistersNeedServiceMode) {
    TQl730Instrument Ql;
    // Screen 0 receives five codes, and the first two bytes of display page 0 become 1 and 128.
    ASSERT_FALSE(Ql.LoadFixture("screen 0 0 2 3 255 255\ndisplay 0 0 1\ndisplay 0 1 128\n"));
    EXPECT_EQ(Ql.Answer("R136 0"), "?");
    EXPECT_EQ(Ql.Answer("KALIBRA591"), "OK");
    EXPECT_EQ(Ql.Answer("R136 0"), "   0   2   3 255 255");
    // A reply holds 32 display bytes of three digits each, hence 96 characters for a quarter of a
    // 128-column page; 1 and 128 become "001128".
    std::string Quarter = Ql.Answer("R95100");
    ASSERT_EQ(Quarter.size(), 96u);
    EXPECT_EQ(Quarter.substr(0, 6), "001128");
    EXPECT_EQ(Ql.Answer("R95184"), "?");
    // W904 ends service mode and is counted as one finished display read.
    EXPECT_EQ(Ql.Answer("W904"), "OK");
    EXPECT_FALSE(Ql.State().ServiceMode);
    EXPECT_EQ(Ql.State().DisplayReadsEnded, 1);
    EXPECT_EQ(Ql.Answer("W9063"), "OK");
    // The refused key must not be recorded either, which is why only 3 is expected in SoftKeys.
    EXPECT_EQ(Ql.Answer("W9065"), "?");
    EXPECT_EQ(Ql.State().SoftKeys, std::vector<int>{3});
}

TEST(Ql730Instrument, WritesTakeEffectOnlyWithTheirConfirmationCode) {
    TQl730Instrument Ql;
    // The two literals join to 16 + 4 = 20 characters, the full length of the settings.
    const std::string Settings =
        "  0000000 -10100"
        "0000";
    EXPECT_EQ(Ql.Answer("W125" + Settings), "OK");
    EXPECT_NE(Ql.Answer("R125"), Settings);
    // The code differs only in its last digit. The refusal keeps the pending settings, so the
    // right code below commits them without a second W125.
    EXPECT_EQ(Ql.Answer("W129274911"), "ERR");
    EXPECT_FALSE(Ql.State().SettingsCommitted);
    EXPECT_EQ(Ql.Answer("W129274910"), "OK");
    EXPECT_TRUE(Ql.State().SettingsCommitted);
    EXPECT_EQ(Ql.Answer("R125"), Settings);

    EXPECT_EQ(Ql.Answer("W136 1   1   2   3   4   5"), "OK");
    EXPECT_EQ(Ql.Answer("W13748205"), "OK");
    EXPECT_TRUE(Ql.State().DisplayCommitted);
    EXPECT_EQ(Ql.State().Screens[1][4], 5);

    EXPECT_EQ(Ql.Answer("W132 7   1   2   3   4   5   6"), "OK");
    // The refused write leaves the six codes sent before it pending, and the next confirmation
    // commits those.
    EXPECT_EQ(Ql.Answer("W132 7   1   2"), "ERR");  // page 7 carries six codes
    EXPECT_EQ(Ql.Answer("W13364017"), "OK");
    // The reply has eight fields by default, so the two positions page 7 lacks read as 0.
    EXPECT_EQ(Ql.Answer("R132 7"), "   1   2   3   4   5   6   0   0");

    // The footer text goes out without a line number; the confirmation names the line, here 3,
    // ahead of its code.
    EXPECT_EQ(Ql.Answer("W134Muster GmbH"), "OK");
    EXPECT_EQ(Ql.Answer("W135 360384"), "OK");
    EXPECT_EQ(Ql.Answer("R13403"), "Muster GmbH");
    EXPECT_EQ(Ql.Answer("W135 460384"), "ERR");  // nothing sent for line 4

    EXPECT_EQ(Ql.Answer("W1482612240815"), "ERR");  // not YYMMDDhhmmss
    // The clock needs all twelve digits but no confirmation: R148 shows the new time at once.
    EXPECT_EQ(Ql.Answer("W148261224081500"), "OK");
    EXPECT_EQ(Ql.Answer("R148"), "261224081500");
}

TEST(Ql730Instrument, FuelTableIsReplacedByTheCount) {
    TQl730Instrument Ql;
    EXPECT_EQ(Ql.Answer("W4011;1;Gas;11,9;"), "OK");
    EXPECT_EQ(Ql.Answer("W4012;2;Oel;15,4;"), "OK");
    EXPECT_FALSE(Ql.State().FuelsCommitted);
    // The count both commits and cuts the table: two records were sent, but a count of 1 keeps
    // only the first.
    EXPECT_EQ(Ql.Answer("W4021;X;X;"), "OK");
    EXPECT_TRUE(Ql.State().FuelsCommitted);
    EXPECT_EQ(Ql.Answer("R402"), "1;X;X");
    EXPECT_EQ(Ql.Answer("R40101"), "1;1;Gas;11,9;");
}

TEST(Ql730Instrument, MemoryCommands) {
    TQl730Instrument Ql;
    ASSERT_FALSE(
        Ql.LoadFixture("measurement 0001\\first\nmeasurement EA    12\n"
                       "extension 12 points\ncapacity 2\n"
                       "customer 4711              Anlage\n"));
    EXPECT_EQ(Ql.Answer("R301"), "    2    1");
    // Measurements are read by an index from 0, so 00001 is the second one loaded.
    EXPECT_EQ(Ql.Answer("R30200001"), "EA    12");
    EXPECT_EQ(Ql.Answer("R305   12"), "points");
    EXPECT_EQ(Ql.Answer("R30300000").substr(0, 4), "4711");
    // The record is built as 16 + 2 + 20 characters: number, blanks, name.
    const std::string Customer =
        "4712            "
        "  "
        "Anlage 2            ";
    // One customer came from the fixture and the capacity is 2, so this write takes the last place
    // and the same write again is refused.
    EXPECT_EQ(Ql.Answer("W303" + Customer), "OK");
    EXPECT_EQ(Ql.Answer("W303" + Customer), "\\");  // memory full
    EXPECT_EQ(Ql.Answer("W301402317"), "ERR");
    EXPECT_EQ(Ql.Answer("W301402316"), "OK");
    EXPECT_EQ(Ql.Answer("W304150462"), "OK");
    // Checked after both clearing commands: measurements and customers count 0, and extension 12
    // is gone too.
    EXPECT_EQ(Ql.Answer("R301"), "    0    0");
    EXPECT_EQ(Ql.Answer("R305   12"), "?");
}

TEST(Ql730Instrument, FixtureErrorsNameTheLine) {
    TQl730Instrument Ql;
    auto Error = Ql.LoadFixture("# fine\nscreen 9 1 2 3 4 5\n");
    ASSERT_TRUE(Error);
    EXPECT_NE(Error->find("line 2"), std::string::npos);
    EXPECT_TRUE(Ql.LoadFixture("bogus 1\n"));
    EXPECT_TRUE(Ql.LoadFixture("display 0 128 1\n"));
}

TEST(Ql730Instrument, DeliveredFixtureLoads) {
    TQl730Instrument Ql;
    // The fixture directory macro has to be a string literal, since it is joined to the file name
    // at compile time.
    EXPECT_FALSE(Ql.LoadFixtureFile(VOSTRAL_SIM_FIXTURES "/basic.txt"));
    EXPECT_EQ(Ql.Answer("R402"), "3;X;X");
    EXPECT_EQ(Ql.Answer("R301"), "    2    2");
}

// The short shapes a healthy instrument may answer in, each on request.
TEST(Ql730Instrument, AnswersInTheShortShapesWhenAsked) {
    TQl730Instrument Ql;
    EXPECT_FALSE(Ql.LoadFixtureFile(VOSTRAL_SIM_FIXTURES "/short_replies.txt"));
    struct Case {
        const char* command;
        const char* reply;
    } Cases[] = {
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
    // The order of the cases matters: R136 answers only after KALIBRA591, and the R95100 read
    // below relies on the same service mode.
    for (const Case& C : Cases) EXPECT_EQ(Ql.Answer(C.command), C.reply) << C.command;
    const std::string Quarter = Ql.Answer("R95100");
    ASSERT_EQ(Quarter.size(), 96u);
    EXPECT_EQ(Quarter.substr(0, 6), "  1  8");  // bytes 1 and 8, blank-padded
    // Each line breaks one limit: 1 to 8 printout fields, 1 to 5 screen fields, screens 0 to 3,
    // and the words blank or zero.
    for (const char* Bad : {"printoutfields 7 0\n", "printoutfields 7 9\n", "screenfields 0 6\n",
                            "screenfields 4 1\n", "displaybytes spaces\n"})
        EXPECT_TRUE(Ql.LoadFixture(Bad)) << Bad;
}

}  // namespace
