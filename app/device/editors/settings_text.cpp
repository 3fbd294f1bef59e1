// The settings text's columns. Reads clamp every field to what the controls
// can show; writes keep every field in its width.
#include "app/device/editors/settings_text.h"

#include <algorithm>
#include <cmath>

#include "app/device/editors/device_messages.h"
#include "app/device/editors/register_text.h"

namespace {

// O2 reference in tenths of a percent, NOx factor in hundredths: the ranges
// a read accepts, and so the ranges a write may send.
constexpr int32_t kO2Auto = -10;
constexpr int32_t kO2Max = 300;
constexpr int32_t kNoxMin = 50;
constexpr int32_t kNoxMax = 200;

// A blank or missing field reads as 0 and is then raised to Min, so the result is in range
// whatever the reply holds.
int32_t Column(std::string_view Text, size_t First, size_t Width, int32_t Min, int32_t Max) {
    return std::clamp(FieldInt(Columns(Text, First, Width)), Min, Max);
}

const char* FlagDigit(bool On) {
    return On ? "1" : "0";
}

// A list without a selection has index -1 and gives "0". Unclamped, "-1" would take two columns
// and shift the rest.
std::string Digit(int32_t Index, int32_t Max) {
    return IntToStrWidth(std::clamp(Index, 0, Max), 1);
}

}  // namespace

TDeviceSettings DecodeSettingsText(std::string_view Text) {
    TDeviceSettings S;
    // The column holds percent, the control an item index: 100 gives 4, and a value between two
    // steps falls to the lower one, 99 to 3.
    S.Backlight = Column(Text, 1, 3, 0, 100) / 25;
    S.KeyBeep = FieldInt(Columns(Text, 4, 1)) != 0;
    S.Standby = FieldInt(Columns(Text, 5, 1)) != 0;
    S.Printer = Column(Text, 6, 1, 0, 1);
    S.Damping = Column(Text, 7, 1, 0, 2);
    S.Language = Column(Text, 8, 1, 0, 2);
    S.InputFunctions = Column(Text, 9, 1, 0, 1) != 0;
    // The column counts tenths: "  30" becomes "3,0%". Anything negative ends as "Auto", while a
    // blank field is 0 and shows "0,0%".
    const double O2 = std::clamp(FieldFloat(Columns(Text, 10, 4)), double(kO2Auto), double(kO2Max));
    S.O2Reference = O2 < 0 ? "Auto" : DecimalText(O2 / 10, 1) + "%";
    const double Nox =
        std::clamp(FieldFloat(Columns(Text, 14, 3)), double(kNoxMin), double(kNoxMax));
    S.NoxFactor = DecimalText(Nox / 100, 2);
    S.MgUnit = Column(Text, 17, 1, 0, 3);
    S.CustomerNumber = Column(Text, 18, 1, 0, 1) != 0;
    S.Draught = Column(Text, 19, 1, 0, 1) != 0;
    S.Condensing = Column(Text, 20, 1, 0, 1) != 0;
    return S;
}

std::optional<std::string> EncodeSettingsText(const TDeviceSettings& Settings,
                                              const TLangMessage** Refusal) {
    auto Refuse = [Refusal](const TLangMessage& Why) {
        if (Refusal) *Refusal = &Why;
        return std::nullopt;
    };
    // "Auto" and 0 read as 0 and mean automatic, as does any negative value.
    const double O2 = FieldFloat(Settings.O2Reference) * 10;
    // Clamping first keeps the rounded value within int32_t, so a huge input still arrives at the
    // range check as too large instead of overflowing.
    const auto O2Tenths = static_cast<int32_t>(std::lround(std::clamp(O2, -1e6, 1e6)));
    if (O2Tenths > kO2Max) return Refuse(kO2ReferenceMessage);
    const double Nox = FieldFloat(Settings.NoxFactor) * 100;
    const auto NoxHundredths = static_cast<int32_t>(std::lround(std::clamp(Nox, -1e6, 1e6)));
    // An empty or unreadable factor reads as 0 and is refused here, unlike the O2 reference, where
    // 0 stands for automatic.
    if (NoxHundredths < kNoxMin || NoxHundredths > kNoxMax) return Refuse(kNoxFactorMessage);

    std::string text = IntToStrWidth(std::clamp(Settings.Backlight, 0, 4) * 25, 3);
    text += FlagDigit(Settings.KeyBeep);
    text += FlagDigit(Settings.Standby);
    text += Digit(Settings.Printer, 1);
    text += Digit(Settings.Damping, 2);
    text += Digit(Settings.Language, 2);
    text += FlagDigit(Settings.InputFunctions);
    // "-7,5" gives -75 and is sent as -10. Values from -10 to -1 go out as they are and read back
    // as "Auto" too.
    text += IntToStrWidth(O2 == 0 || O2Tenths < kO2Auto ? kO2Auto : O2Tenths, 4);
    text += IntToStrWidth(NoxHundredths, 3);
    text += Digit(Settings.MgUnit, 3);
    text += FlagDigit(Settings.CustomerNumber);
    text += FlagDigit(Settings.Draught);
    text += FlagDigit(Settings.Condensing);
    return text;
}
