// The fuel list against File commands that the main window routes to the
// fuel table while its read from the instrument still runs: a file loaded
// in the middle would be mixed with the fuels still to come, and a file
// saved then would hold half the list.
#include "app/device/fuel/fuel_dataset.h"
#include "app/device/fuel/fuel_record.h"
#include "app/device/fuel/fuel_table.h"
#include "app/device/testing/pumping_test_support.h"

namespace {

class FuelTransferTest : public PumpingWindowTest {};

TEST_F(FuelTransferTest, FileLoadedDuringAReadIsRefusedAndTheReadStaysWhole) {
    const std::vector<std::string> Instrument = {
        "1;1;Heizoel EL;15,4;0,68;0,007;3,0;10,50;11,20;11,86;1",
        "2;2;Erdgas H;11,9;0,65;0,009;3,0;8,60;9,60;10,35;0",
        "3;3;Erdgas L;11,7;0,65;0,009;3,0;7,60;8,40;8,83;0",
    };
    sim_.WithInstrument([&](TQl730Instrument& Ql) { Ql.State().Fuels = Instrument; });
    WriteFile(Path("file.ftb"), CrLfLines({"1;9;Aus Datei;1,0;0,00;0,000;0,0;0,00;0,00;0,00;0"}));
    // Each reply goes out a byte at a time, so the link waits, and pumps,
    // inside the reply to every command: a reply that arrives whole before
    // the link looks for it pumps nothing, and on a loaded machine the hook
    // below could miss the whole read.
    TSimFaults ByteAtATime;
    ByteAtATime.BurstBytes = 1;
    ByteAtATime.BurstGapMs = 1;
    sim_.SetFaults(ByteAtATime);
    TFormBrennstoffe Form(context_);
    bool loaded = false;
    DuringWait = [&] {
        if (loaded || Commands().size() < 2) return;
        loaded = true;
        Form.LoadFromFile(Path("file.ftb"));
        Form.SaveToFile(Path("half.ftb"));
    };
    Form.ReadFromDevice();
    DuringWait = nullptr;
    ASSERT_TRUE(loaded);
    std::vector<std::string> Lines;
    for (const TFuelRecord& Fuel : FuelsOf(Form.TableFuel)) Lines.push_back(FuelLine(Fuel));
    EXPECT_EQ(Lines, Instrument);
    EXPECT_EQ(ReadFile(Path("half.ftb")), "");
    EXPECT_TRUE(boxes_.empty());

    // Once the read is over the file loads as ever.
    Form.LoadFromFile(Path("file.ftb"));
    EXPECT_EQ(Form.TableFuel.RecordCount(), 1);
}

}  // namespace
