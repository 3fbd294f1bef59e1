// The link test bed; see link_bed.h.
#include "tests/linkbed/link_bed.h"

#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Beyond this without a tick, a test waits on nothing and has failed.
constexpr auto kStuck = std::chrono::seconds(30);

}  // namespace

// Runs at most one tick per call. Also is asked last, only when no other reason holds, and a tick
// made here restarts the 30 second count.
void TFakeTicks::Pump() {
    if (Link == nullptr) return;
    const auto Now = Clock::now();
    const bool Stuck = Now - LastTick_ > kStuck;
    if (EveryPump || Stuck || Link->TimeoutTicks() == LinkDrainTicks || (Also && Also())) {
        LastTick_ = Now;
        Link->Timer1Timer();
    }
}

// Link is tested again before each tick, so the loop ends if a tick leads to its being cleared.
void TFakeTicks::Ticks(int N) {
    for (int K = 0; K < N && Link != nullptr; ++K) Link->Timer1Timer();
}

// Catches up on missed ticks: first pumped 350 ms after construction, it ticks three times and
// leaves Next_ at 400 ms.
void TRealTicks::Pump() {
    if (Link == nullptr) return;
    for (auto Now = Clock::now(); Now >= Next_;
         Next_ += std::chrono::milliseconds(LinkTickMilliseconds))
        Link->Timer1Timer();
}

TLinkBed::TLinkBed(TQl730Instrument Instrument) : Sim_(std::move(Instrument)) {}

TLinkBed::~TLinkBed() {
    Stop();
}

bool TLinkBed::Start(std::string* Error) {
    return Sim_.Start(Error);
}

void TLinkBed::Stop() {
    Sim_.Stop();
}

TUsbComPort TLinkBed::Port(int32_t ComNumber) const {
    return TUsbComPort{Sim_.DevicePath(), ComNumber};
}

TPortFinder TLinkBed::Finder(int32_t ComNumber) const {
    return [this, ComNumber] { return Port(ComNumber); };
}

// The pump keeps references to this bed and to Ticks, so both must outlive the environment.
// DuringWait is looked up at each pump and may be set later.
TDeviceLinkEnvironment TLinkBed::Environment(TFakeTicks& Ticks, int32_t ComNumber) {
    TDeviceLinkEnvironment Env;
    Env.FindPort = Finder(ComNumber);
    Env.PumpEvents = [this, &Ticks] {
        Ticks.Pump();
        if (DuringWait) DuringWait();
    };
    return Env;
}

// Replaces any faults and any Also set before.
void TLinkBed::LeaveUnanswered(TFakeTicks& Ticks, const std::string& Command) {
    TSimFaults Faults;
    Faults.NoReplyTo = Command;
    Sim_.SetFaults(Faults);
    Ticks.Also = [this, Command] {
        const std::vector<std::string> commands = Sim_.Commands();
        return !commands.empty() && commands.back() == Command;
    };
}
