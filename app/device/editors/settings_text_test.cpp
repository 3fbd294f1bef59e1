#include "app/device/editors/settings_text.h"

#include <gtest/gtest.h>

namespace {

TDeviceSettings Example() {
    TDeviceSettings s;
    s.Backlight = 4;
    s.KeyBeep = true;
    s.Standby = true;
    s.Printer = 0;
    s.Damping = 2;
    s.Language = 1;
    s.InputFunctions = true;
    s.O2Reference = "3,0%";
    s.NoxFactor = "1,00";
    s.MgUnit = 1;
    s.Draught = true;
    return s;
}

TEST(SettingsText, DecodesEveryColumn) {
    EXPECT_EQ(DecodeSettingsText("100110211  301001010"), Example());
}

TEST(SettingsText, DecodeClampsToWhatTheControlsShow) {
    struct Case {
        const char* text;
        const char* o2;
        const char* nox;
    } cases[] = {
        {"000000000 -10100", "Auto", "1,00"},  {"000000000-500100", "Auto", "1,00"},
        {"0000000009999100", "30,0%", "1,00"}, {"000000000  30 20", "3,0%", "0,50"},
        {"000000000   0999", "0,0%", "2,00"},
    };
    for (const Case& c : cases) {
        const TDeviceSettings s = DecodeSettingsText(c.text);
        EXPECT_EQ(s.O2Reference, c.o2) << c.text;
        EXPECT_EQ(s.NoxFactor, c.nox) << c.text;
    }
    const TDeviceSettings wild = DecodeSettingsText("999999999");
    EXPECT_EQ(wild.Backlight, 4);
    EXPECT_EQ(wild.Printer, 1);
    EXPECT_EQ(wild.Damping, 2);
    EXPECT_EQ(wild.Language, 2);
    // A short or empty reply reads as zeros, within range.
    const TDeviceSettings empty = DecodeSettingsText("");
    EXPECT_EQ(empty.Backlight, 0);
    EXPECT_EQ(empty.O2Reference, "0,0%");
    EXPECT_EQ(empty.NoxFactor, "0,50");
}

TEST(SettingsText, EncodesEveryColumn) {
    std::string error;
    EXPECT_EQ(EncodeSettingsText(Example(), &error),
              "100110211  30100101"
              "0");
    TDeviceSettings automatic;
    automatic.O2Reference = "Auto";
    automatic.NoxFactor = "1,00";
    EXPECT_EQ(EncodeSettingsText(automatic, &error), "  0000000 -101000000");
    automatic.O2Reference = "0";
    EXPECT_EQ(EncodeSettingsText(automatic, &error), "  0000000 -101000000");
    automatic.O2Reference = "11";
    automatic.NoxFactor = "0.5";
    EXPECT_EQ(EncodeSettingsText(automatic, &error), "  0000000 110 500000");
}

TEST(SettingsText, RoundTripThroughTheText) {
    const TDeviceSettings s = Example();
    std::string error;
    const auto text = EncodeSettingsText(s, &error);
    ASSERT_TRUE(text);
    EXPECT_EQ(DecodeSettingsText(*text), s);
}

// Values that would widen their column never reach the instrument: lists
// without a selection count as their first item, an O2 reference above
// 30 % and a NOx factor outside 0,50..2,00 are refused.
TEST(SettingsText, NeverSendsAShiftedText) {
    TDeviceSettings unselected;
    unselected.Backlight = -1;
    unselected.Printer = -1;
    unselected.Damping = -1;
    unselected.Language = -1;
    unselected.MgUnit = -1;
    unselected.NoxFactor = "1";
    std::string error;
    EXPECT_EQ(EncodeSettingsText(unselected, &error), "  0000000 -101000000");
    unselected.O2Reference = "-7,5";
    EXPECT_EQ(EncodeSettingsText(unselected, &error), "  0000000 -101000000");

    struct Case {
        const char* o2;
        const char* nox;
    } refused[] = {{"100", "1"}, {"30,1", "1"}, {"3", "10"}, {"3", "-1"}, {"3", "0,2"}, {"3", ""}};
    for (const Case& c : refused) {
        TDeviceSettings s;
        s.O2Reference = c.o2;
        s.NoxFactor = c.nox;
        error.clear();
        EXPECT_FALSE(EncodeSettingsText(s, &error)) << c.o2 << " " << c.nox;
        EXPECT_FALSE(error.empty());
    }
    for (const char* o2 : {"30", "30,0%", "0,1", "Auto"}) {
        TDeviceSettings s;
        s.O2Reference = o2;
        s.NoxFactor = "2,00";
        const auto text = EncodeSettingsText(s, &error);
        ASSERT_TRUE(text) << o2;
        EXPECT_EQ(text->size(), SettingsTextLength) << o2;
    }
}

}  // namespace
