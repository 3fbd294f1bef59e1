// The settings text's columns. Reads clamp every field to what the controls
// can show; writes keep every field in its width.
#include "app/device/editors/settings_text.h"

#include <algorithm>
#include <cmath>

#include "app/device/editors/register_text.h"

namespace {

// O2 reference in tenths of a percent, NOx factor in hundredths: the ranges
// a read accepts, and so the ranges a write may send.
constexpr int32_t kO2Auto = -10;
constexpr int32_t kO2Max = 300;
constexpr int32_t kNoxMin = 50;
constexpr int32_t kNoxMax = 200;

int32_t Column(std::string_view Text, size_t First, size_t Width, int32_t Min, int32_t Max) {
    return std::clamp(FieldInt(Columns(Text, First, Width)), Min, Max);
}

const char* FlagDigit(bool On) {
    return On ? "1" : "0";
}

std::string Digit(int32_t Index, int32_t Max) {
    return IntToStrWidth(std::clamp(Index, 0, Max), 1);
}

}  // namespace

TDeviceSettings DecodeSettingsText(std::string_view Text) {
    TDeviceSettings s;
    s.Backlight = Column(Text, 1, 3, 0, 100) / 25;
    s.KeyBeep = FieldInt(Columns(Text, 4, 1)) != 0;
    s.Standby = FieldInt(Columns(Text, 5, 1)) != 0;
    s.Printer = Column(Text, 6, 1, 0, 1);
    s.Damping = Column(Text, 7, 1, 0, 2);
    s.Language = Column(Text, 8, 1, 0, 2);
    s.InputFunctions = Column(Text, 9, 1, 0, 1) != 0;
    const double o2 = std::clamp(FieldFloat(Columns(Text, 10, 4)), double(kO2Auto), double(kO2Max));
    s.O2Reference = o2 < 0 ? "Auto" : DecimalText(o2 / 10, 1) + "%";
    const double nox =
        std::clamp(FieldFloat(Columns(Text, 14, 3)), double(kNoxMin), double(kNoxMax));
    s.NoxFactor = DecimalText(nox / 100, 2);
    s.MgUnit = Column(Text, 17, 1, 0, 3);
    s.CustomerNumber = Column(Text, 18, 1, 0, 1) != 0;
    s.Draught = Column(Text, 19, 1, 0, 1) != 0;
    s.Condensing = Column(Text, 20, 1, 0, 1) != 0;
    return s;
}

std::optional<std::string> EncodeSettingsText(const TDeviceSettings& Settings, std::string* Error) {
    auto refuse = [Error](const char* why) {
        if (Error) *Error = why;
        return std::nullopt;
    };
    // "Auto" and 0 read as 0 and mean automatic, as does any negative value.
    const double o2 = FieldFloat(Settings.O2Reference) * 10;
    const auto o2Tenths = static_cast<int32_t>(std::lround(std::clamp(o2, -1e6, 1e6)));
    if (o2Tenths > kO2Max)
        return refuse(
            "O2 Bezug: h\xF6"
            "chstens 30,0 %");
    const double nox = FieldFloat(Settings.NoxFactor) * 100;
    const auto noxHundredths = static_cast<int32_t>(std::lround(std::clamp(nox, -1e6, 1e6)));
    if (noxHundredths < kNoxMin || noxHundredths > kNoxMax)
        return refuse("NOx-Faktor: 0,50 bis 2,00");

    std::string text = IntToStrWidth(std::clamp(Settings.Backlight, 0, 4) * 25, 3);
    text += FlagDigit(Settings.KeyBeep);
    text += FlagDigit(Settings.Standby);
    text += Digit(Settings.Printer, 1);
    text += Digit(Settings.Damping, 2);
    text += Digit(Settings.Language, 2);
    text += FlagDigit(Settings.InputFunctions);
    text += IntToStrWidth(o2 == 0 || o2Tenths < kO2Auto ? kO2Auto : o2Tenths, 4);
    text += IntToStrWidth(noxHundredths, 3);
    text += Digit(Settings.MgUnit, 3);
    text += FlagDigit(Settings.CustomerNumber);
    text += FlagDigit(Settings.Draught);
    text += FlagDigit(Settings.Condensing);
    return text;
}
