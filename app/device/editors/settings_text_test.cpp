/*
 * Checks the settings text in both directions, column by column and at the edges of each range.
 * Decoding is fed texts that are too large, too small or too short and has to end within what the
 * controls can show. Encoding has to give exactly 20 columns or refuse with the matching message.
 * One shared example ties the two together, being expected from the decoder, fed to the encoder
 * and sent through both.
 */
#include "app/device/editors/settings_text.h"

#include <gtest/gtest.h>

#include "app/device/editors/device_messages.h"

namespace {

TDeviceSettings Example() {
    TDeviceSettings S;
    S.Backlight = 4;
    S.KeyBeep = true;
    S.Standby = true;
    S.Printer = 0;
    S.Damping = 2;
    S.Language = 1;
    S.InputFunctions = true;
    // Both texts are spelled just as decoding writes them. The round trip compares strings, so "3"
    // here would come back as "3,0%" and fail.
    S.O2Reference = "3,0%";
    S.NoxFactor = "1,00";
    S.MgUnit = 1;
    S.Draught = true;
    return S;
}

TEST(SettingsText, DecodesEveryColumn) {
    // The text splits into 100, the six digits 1 1 0 2 1 1, then "  30", 100 and 1 0 1 0.
    EXPECT_EQ(DecodeSettingsText("100110211  301001010"), Example());
}

TEST(SettingsText, DecodeClampsToWhatTheControlsShow) {
    struct Case {
        const char* text;
        const char* o2;
        const char* nox;
    } Cases[] = {
        {"000000000 -10100", "Auto", "1,00"},  {"000000000-500100", "Auto", "1,00"},
        {"0000000009999100", "30,0%", "1,00"}, {"000000000  30 20", "3,0%", "0,50"},
        {"000000000   0999", "0,0%", "2,00"},
    };
    for (const Case& C : Cases) {
        const TDeviceSettings S = DecodeSettingsText(C.text);
        EXPECT_EQ(S.O2Reference, C.o2) << C.text;
        EXPECT_EQ(S.NoxFactor, C.nox) << C.text;
    }
    // Nine characters cover the columns up to the input functions. Everything behind them is
    // missing and reads as if blank.
    const TDeviceSettings Wild = DecodeSettingsText("999999999");
    EXPECT_EQ(Wild.Backlight, 4);
    EXPECT_EQ(Wild.Printer, 1);
    EXPECT_EQ(Wild.Damping, 2);
    EXPECT_EQ(Wild.Language, 2);
    // A short or empty reply reads as zeros, within range.
    const TDeviceSettings Empty = DecodeSettingsText("");
    EXPECT_EQ(Empty.Backlight, 0);
    EXPECT_EQ(Empty.O2Reference, "0,0%");
    EXPECT_EQ(Empty.NoxFactor, "0,50");
}

TEST(SettingsText, EncodesEveryColumn) {
    const TLangMessage* Error = nullptr;
    EXPECT_EQ(EncodeSettingsText(Example(), &Error),
              "100110211  30100101"
              "0");
    TDeviceSettings Automatic;
    Automatic.O2Reference = "Auto";
    Automatic.NoxFactor = "1,00";
    EXPECT_EQ(EncodeSettingsText(Automatic, &Error), "  0000000 -101000000");
    Automatic.O2Reference = "0";
    EXPECT_EQ(EncodeSettingsText(Automatic, &Error), "  0000000 -101000000");
    // Eleven percent becomes 110 tenths, and the factor may be typed with a point: 0.5 gives 50
    // hundredths, the lowest value accepted.
    Automatic.O2Reference = "11";
    Automatic.NoxFactor = "0.5";
    EXPECT_EQ(EncodeSettingsText(Automatic, &Error), "  0000000 110 500000");
}

TEST(SettingsText, RoundTripThroughTheText) {
    const TDeviceSettings S = Example();
    const TLangMessage* Error = nullptr;
    const auto Text = EncodeSettingsText(S, &Error);
    ASSERT_TRUE(Text);
    EXPECT_EQ(DecodeSettingsText(*Text), S);
}

// Values that would widen their column never reach the instrument: lists
// without a selection count as their first item, an O2 reference above
// 30 % and a NOx factor outside 0,50..2,00 are refused.
TEST(SettingsText, NeverSendsAShiftedText) {
    // The O2 reference stays empty here, which reads as 0 and therefore goes out as automatic.
    TDeviceSettings Unselected;
    Unselected.Backlight = -1;
    Unselected.Printer = -1;
    Unselected.Damping = -1;
    Unselected.Language = -1;
    Unselected.MgUnit = -1;
    Unselected.NoxFactor = "1";
    const TLangMessage* Error = nullptr;
    EXPECT_EQ(EncodeSettingsText(Unselected, &Error), "  0000000 -101000000");
    Unselected.O2Reference = "-7,5";
    EXPECT_EQ(EncodeSettingsText(Unselected, &Error), "  0000000 -101000000");

    struct Case {
        const char* o2;
        const char* nox;
        const TLangMessage* why;
    } Refused[] = {{"100", "1", &kO2ReferenceMessage}, {"30,1", "1", &kO2ReferenceMessage},
                   {"3", "10", &kNoxFactorMessage},    {"3", "-1", &kNoxFactorMessage},
                   {"3", "0,2", &kNoxFactorMessage},   {"3", "", &kNoxFactorMessage}};
    for (const Case& C : Refused) {
        TDeviceSettings S;
        S.O2Reference = C.o2;
        S.NoxFactor = C.nox;
        // Cleared for each case, so a message left over from the one before cannot make the
        // comparison pass.
        Error = nullptr;
        EXPECT_FALSE(EncodeSettingsText(S, &Error)) << C.o2 << " " << C.nox;
        EXPECT_EQ(Error, C.why) << C.o2 << " " << C.nox;
    }
    // 30 % is the upper limit itself and must still go through, as must 2,00 for the factor. One
    // tenth is the smallest reference sent as a number of its own.
    for (const char* O2 : {"30", "30,0%", "0,1", "Auto"}) {
        TDeviceSettings S;
        S.O2Reference = O2;
        S.NoxFactor = "2,00";
        const auto Text = EncodeSettingsText(S, &Error);
        ASSERT_TRUE(Text) << O2;
        EXPECT_EQ(Text->size(), SettingsTextLength) << O2;
    }
}

}  // namespace
