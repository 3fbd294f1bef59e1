// The link test bed: a device link wired to the simulated QL730 on a
// pseudo-terminal, with the time the test decides.
//
// The link's 100 ms tick is what ends its waits. Left to a real clock, a
// slow machine would make replies time out by accident, so a test's pump
// ticks only when it must:
//   - while the link drains input (a one-tick wait),
//   - on every pump, when the test lets time run (EveryPump),
//   - once the simulator has taken the one command the test leaves
//     unanswered (LeaveUnanswered), so that wait runs out at once,
//   - and when 30 s of real time passed without a tick: the test has failed
//     and waits on nothing, so it ends instead of hanging.
// Programs that want the real clock (benchmarks, screenshots) use
// TRealTicks instead.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/instrument/link/device_link.h"
#include "tests/sim/ql730_simulator.h"

// The fake tick: Pump() runs the link's tick by the rule above.
class TFakeTicks {
public:
    // The link whose tick runs; set once the link exists.
    TDeviceLink* Link = nullptr;
    // Tick at every pump: time runs as fast as the test pumps.
    bool EveryPump = false;
    // A further reason to tick now (empty: none).
    std::function<bool()> Also;

    void Pump();
    // N ticks by hand.
    void Ticks(int N);

private:
    std::chrono::steady_clock::time_point LastTick_ = std::chrono::steady_clock::now();
};

// Calls the link's tick every 100 ms of real time from the link's own event
// pump, as the application's timer does from the Qt event loop.
class TRealTicks {
public:
    TDeviceLink* Link = nullptr;
    void Pump();

private:
    std::chrono::steady_clock::time_point Next_ =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(LinkTickMilliseconds);
};

// The simulated instrument, started, and how a link finds it.
class TLinkBed {
public:
    explicit TLinkBed(TQl730Instrument Instrument = {});
    ~TLinkBed();
    TLinkBed(const TLinkBed&) = delete;
    TLinkBed& operator=(const TLinkBed&) = delete;

    // Starts the simulator; false with the reason in Error.
    bool Start(std::string* Error = nullptr);
    void Stop();

    // The simulator's port as the bridge finder reports it.
    TUsbComPort Port(int32_t ComNumber = 3) const;
    TPortFinder Finder(int32_t ComNumber = 3) const;
    // An environment whose port is the simulator and whose pump runs Ticks
    // (and then DuringWait, when set). Messages and status are the caller's.
    TDeviceLinkEnvironment Environment(TFakeTicks& Ticks, int32_t ComNumber = 3);
    // The simulator takes Command but never answers it, and Ticks runs the
    // tick once it did, so the reply wait times out at once.
    void LeaveUnanswered(TFakeTicks& Ticks, const std::string& Command);

    TQl730Simulator& Sim() { return Sim_; }
    // Runs at every pump of a link wait, once set: where the event loop would
    // deliver a click or a close.
    std::function<void()> DuringWait;

private:
    TQl730Simulator Sim_;
};
