// The instrument's settings text (reply of "R125", data of "W125"): 20
// fixed columns, decoded into the settings editor's control values and
// encoded back from them.
//
// Every field has a fixed width, so a value that would widen its field would
// shift every later column. Encoding therefore limits or refuses such values
// instead of sending a shifted text: list indices below zero count as the
// first item, a negative O2 reference is automatic, and an O2 reference above
// 30 % or a NOx factor outside 0,50..2,00 (what a read accepts) is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/text/lang_message.h"

inline constexpr size_t SettingsTextLength = 20;

// The values as the controls hold them.
struct TDeviceSettings {
    int32_t Backlight = 0;  // item index 0..4 (0 %, 25 % .. 100 %)
    bool KeyBeep = false;
    bool Standby = false;
    int32_t Printer = 0;   // 0 HP, 1 KVT
    int32_t Damping = 0;   // 0..2
    int32_t Language = 0;  // 0..2
    bool InputFunctions = false;
    std::string O2Reference;  // as shown: "Auto" or e.g. "3,0%"
    std::string NoxFactor;    // as shown, e.g. "1,00"
    int32_t MgUnit = 0;       // 0 "-", 1 mg/Nm3, 2 mg/MJ, 3 mg/kWh
    bool CustomerNumber = false;
    bool Draught = false;
    bool Condensing = false;
    bool operator==(const TDeviceSettings&) const = default;
};

TDeviceSettings DecodeSettingsText(std::string_view Text);

// The 20-column text, or nothing with the message of the reason in Refusal.
std::optional<std::string> EncodeSettingsText(const TDeviceSettings& Settings,
                                              const TLangMessage** Refusal);
