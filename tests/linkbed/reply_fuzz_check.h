// What the reply fuzz target and its bounded test check: every reply reader
// of the device windows, fed the simulated instrument's answer garbled by the
// simulator's garbling switch and the raw input as a reply, never crashes,
// never takes a garbled reply as data, and what it does take is whole (it
// encodes back, its texts hold no line break).
//
// Header-only and plain C++, so the fuzz target builds it without the
// toolkit; a violated expectation traps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/device/editors/settings_text.h"
#include "app/device/fuel/fuel_record.h"
#include "app/device/info/device_info_report.h"
#include "app/instrument/replies/reply_shape.h"
#include "tests/sim/ql730_instrument.h"
#include "tests/sim/reply_garbler.h"

namespace reply_fuzz {

inline void Expect(bool Condition) {
    if (!Condition) __builtin_trap();
}

inline bool HasLineBreak(std::string_view Text) {
    return Text.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos;
}

// Runs every reader on Reply; Garbled: Reply came from the garbler, so no
// reader may take it.
inline void CheckReply(const std::string& Reply, bool Garbled) {
    int Taken = 0;
    // Whole 4-column fields only, at least one: up to five for a screen,
    // up to eight for a printout page.
    if (const auto Codes = DisplayScreenReply(Reply)) {
        Expect(!Reply.empty() && Reply.size() % 4 == 0 && Reply.size() <= 20);
        ++Taken;
    }
    if (PrintoutPageReply(Reply)) {
        Expect(!Reply.empty() && Reply.size() % 4 == 0 && Reply.size() <= 32);
        ++Taken;
    }
    if (DisplayQuarterReply(Reply)) {
        Expect(Reply.size() == 96);
        ++Taken;
    }
    if (IsSettingsReply(Reply)) {
        const TLangMessage* Refusal = nullptr;
        Expect(EncodeSettingsText(DecodeSettingsText(Reply), &Refusal).has_value());
        ++Taken;
    }
    Taken += IsClockReply(Reply) + IsLanguageReply(Reply) + IsFooterReply(Reply);
    if (FuelCountReply(Reply)) ++Taken;
    if (const auto Fuel = FuelReply(Reply)) {
        Expect(!HasLineBreak(Fuel->Description) &&
               Fuel->Description.size() <= FuelDescriptionLength);
        // A fuel taken from a reply writes back as a fuel the reader takes.
        Expect(FuelReply(FuelLine(*Fuel)).has_value());
        ++Taken;
    }
    if (Garbled) Expect(Taken == 0);

    TDeviceInfoInputs Inputs;
    Inputs.Ask = [&Reply](const std::string&) -> std::optional<std::string> { return Reply; };
    const TDeviceInfoReport Report = BuildDeviceInfoReport(Inputs);
    for (const std::string& Line : Report.Lines) Expect(!HasLineBreak(Line));
    if (Garbled) Expect(!Report.Complete);
}

// The commands whose replies the windows read.
inline const char* const kReadCommands[] = {"R136 0", "R132 0", "R95100", "R125",   "R148",
                                            "R140",   "R13400", "R402",   "R40101", "R001",
                                            "R152",   "R166",   "R161 0", "R158"};

// One fuzz input: its first byte picks the command, the rest is the
// garbler's randomness and, as it stands, a reply of its own.
inline void CheckInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return;
    TQl730Instrument Instrument;
    Instrument.State().Fuels = {"1;1;Heizoel EL;15,4;0,50;0,007;3,0;10,35;11,20;11,86;1;"};
    (void)Instrument.Answer("KALIBRA591");
    const char* Command = kReadCommands[Data[0] % std::size(kReadCommands)];
    const std::string reply = Instrument.Answer(Command);
    const std::string_view Rest(reinterpret_cast<const char*>(Data) + 1, Size - 1);
    CheckReply(reply, false);
    CheckReply(TReplyGarbler(Data[0], Rest).Garble(reply), true);
    CheckReply(std::string(Rest.substr(0, 512)), false);
}

}  // namespace reply_fuzz
