// The device link wired to the simulated QL730 on a pseudo-terminal, its
// tick running from the real clock, as the link benchmarks time it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/instrument/link/device_link.h"
#include "tests/linkbed/link_bed.h"

struct TRealTimeLink {
    // Starts the simulator; Prepare (when set) fills the instrument before
    // the line takes Faults. Ok stays false when either fails.
    explicit TRealTimeLink(const TSimFaults& Faults,
                           const std::function<bool(TQl730Instrument&)>& Prepare = {}) {
        if (!Bed.Start()) return;
        if (Prepare) {
            bool Prepared = false;
            Bed.Sim().WithInstrument([&](TQl730Instrument& Ql) { Prepared = Prepare(Ql); });
            if (!Prepared) return;
        }
        Bed.Sim().SetFaults(Faults);
        TDeviceLinkEnvironment Env;
        Env.FindPort = Bed.Finder(1);
        Env.PumpEvents = [this] { Ticks.Pump(); };
        Link = std::make_unique<TDeviceLink>(std::move(Env));
        Ticks.Link = Link.get();
        Ok = true;
    }
    TRealTimeLink(const TRealTimeLink&) = delete;
    TRealTimeLink& operator=(const TRealTimeLink&) = delete;

    TLinkBed Bed;
    TRealTicks Ticks;
    std::unique_ptr<TDeviceLink> Link;
    bool Ok = false;
};
