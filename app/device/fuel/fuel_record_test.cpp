// Fuel record lines and commands: the field layout, decimals and comma of
// the table files and of "W401", the reading of short and garbled lines.
#include "app/device/fuel/fuel_record.h"

#include <gtest/gtest.h>

namespace {

TFuelRecord Gas() {
    TFuelRecord F;
    F.N = 7;
    F.ID = 2;
    F.Description = "Gas";
    F.Co2Max = 11.9;
    F.A2 = 0.37;
    F.B = 0.009;
    F.RefO2 = 3.0;
    F.Vatr = 8.6;
    F.Vaf = 9.6;
    F.HU = 10.35;
    F.Special = 0;
    return F;
}

TEST(FuelRecordTest, WriteCommandReplacesNWithTheRunningNumber) {
    EXPECT_EQ(FuelWriteCommand(2, Gas()), "W4012;2;Gas;11,9;0,37;0,009;3,0;8,60;9,60;10,35;0;");
    EXPECT_EQ(FuelCountCommand(15), "W40215;X;X;");
    EXPECT_EQ(FuelReadCommand(1), "R40101");
    EXPECT_EQ(FuelReadCommand(30), "R40130");
}

TEST(FuelRecordTest, LineRoundTripsWithFixedDecimals) {
    const std::string line = FuelLine(Gas());
    EXPECT_EQ(line, "7;2;Gas;11,9;0,37;0,009;3,0;8,60;9,60;10,35;0");
    const TFuelRecord Back = ParseFuelLine(line);
    EXPECT_EQ(FuelLine(Back), line);
    EXPECT_EQ(Back.N, 7);
    EXPECT_DOUBLE_EQ(Back.HU, 10.35);
}

TEST(FuelRecordTest, ShortGarbledAndOverlongLinesStillGiveARecord) {
    struct TCase {
        const char* Line;
        const char* Expected;
    };
    const TCase Cases[] = {
        {"1;2;Gas", "1;2;Gas;0,0;0,00;0,000;0,0;0,00;0,00;0,00;0"},
        {"", "0;0;;0,0;0,00;0,000;0,0;0,00;0,00;0,00;0"},
        // A point is read as well as a comma; the instrument's trailing ";" is ignored.
        {"3;3;Oel;15.4;0.5;0.007;3;10.35;11.2;11.86;1;",
         "3;3;Oel;15,4;0,50;0,007;3,0;10,35;11,20;11,86;1"},
        {"x;y;Z;abc;;;;;;;99999", "0;0;Z;0,0;0,00;0,000;0,0;0,00;0,00;0,00;32767"},
        // A line feed inside a reply would break the saved file's lines.
        {"4;4;Erdgas\nH;11,9", "4;4;Erdgas H;11,9;0,00;0,000;0,0;0,00;0,00;0,00;0"},
        {"1;1;0123456789012345678901234567890123",
         "1;1;012345678901234567890123456789;0,0;0,00;0,000;0,0;0,00;0,00;0,00;0"},
    };
    for (const TCase& C : Cases) EXPECT_EQ(FuelLine(ParseFuelLine(C.Line)), C.Expected) << C.Line;
}

// Every line of a fuel table file is a fuel, an empty one too, and a line
// may end early (the fields it leaves out are 0). A file with a line of
// another shape is refused whole: a customer list, a damaged line, a binary.
TEST(FuelRecordTest, FileGivesOneFuelALine) {
    const auto Fuels = FuelFileRecords({"1;2;Gas", "", "3;4;Oel;15.4;0,5"});
    ASSERT_TRUE(Fuels);
    ASSERT_EQ(Fuels->size(), 3u);
    EXPECT_EQ((*Fuels)[0].ID, 2);
    EXPECT_EQ((*Fuels)[0].Description, "Gas");
    EXPECT_EQ(FuelLine((*Fuels)[1]), FuelLine(TFuelRecord{}));
    EXPECT_EQ((*Fuels)[2].Co2Max, 15.4);
    EXPECT_EQ((*Fuels)[2].A2, 0.5);
    EXPECT_EQ((*Fuels)[2].B, 0.0);
    const std::vector<std::string> Refused[] = {
        {},
        {"1;2;Gas", "3;4;Oel;x;y"},
        {"1;2;Gas", std::string(400, ';')},
        {"1;2;Gas", std::string("3;\0;x", 5)},
        {"KndNr;Name", "100;M\xFCller;Weg 1;39100;Bozen"},
        {"1;2;Gas;11,9;0,65;0,009;3,0;8,60;9,60;10,35;0;zuviel"},
        {"1;2;Gas\x1B"},
    };
    for (const auto& Lines : Refused) EXPECT_FALSE(FuelFileRecords(Lines)) << Lines.size();
}

TEST(FuelRecordTest, CountReplyTakesTheFirstField) {
    EXPECT_EQ(FuelCountOfReply("3;x;y"), 3);
    EXPECT_EQ(FuelCountOfReply("?"), 0);
    EXPECT_EQ(FuelCountOfReply(""), 0);
}

}  // namespace
