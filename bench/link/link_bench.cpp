// How much the link adds to the line, and what its waits cost.
//
// DisplayCopy reads the 32 display-copy quarters ("R951" pq) from the
// simulated QL730 running at 9600 bit/s, with the line timed in both
// directions. ratio = our time / wire time of the bytes exchanged (10 bits a
// byte); the goal is <= 1.05.
//
// TimeoutWait sends a command that is never answered and lets the 100 ms
// tick run from the real clock until the 1 s reply time-out; cpu_percent is
// the process's CPU time over that wall time (goal < 5 % of one core); its
// table ratio is that share over 5 %.
#include <time.h>

#include <chrono>
#include <string>

#include "bench/common/paired_benchmarks.h"
#include "bench/link/real_time_link.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void DisplayCopy(benchmark::State& state) {
    TSimFaults faults;
    faults.LineRate9600 = true;
    TRealTimeLink b(faults);
    if (!b.Ok) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    double ours = 0, wire = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!b.Link->BeginTransfer("Display", 32)) break;
        // The link refuses a command only from inside another of its waits,
        // which a benchmark never runs; should it, nothing is measured.
        if (!b.Link->SendCommand("KALIBRA591")) {
            state.SkipWithError("command refused");
            break;
        }
        b.Link->WaitAndDiscardInput();
        state.ResumeTiming();
        size_t bytes = 0;
        auto start = Clock::now();
        for (int page = 0; page < 8; ++page) {
            for (int quarter = 0; quarter < 4; ++quarter) {
                std::string command = "R951" + std::to_string(page) + std::to_string(quarter);
                if (!b.Link->SendCommand(command)) state.SkipWithError("command refused");
                bytes += command.size() + 1 + b.Link->Reply().size() + 1;
            }
        }
        auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming();
        if (b.Link->LinkError()) state.SkipWithError("link error during the read");
        if (!b.Link->SendCommand("W904")) state.SkipWithError("command refused");
        b.Link->EndTransfer();
        state.ResumeTiming();
        ours += elapsed;
        wire += double(bytes) * 10.0 / 9600.0;
    }
    state.counters["wire_s"] = wire / double(state.iterations());
    state.counters["ratio"] = wire > 0 ? ours / wire : 0;
    state.counters["ours_s"] = ours / double(state.iterations());
    state.counters["ref_s"] = wire / double(state.iterations());
}

void TimeoutWait(benchmark::State& state) {
    TSimFaults faults;
    faults.NoReply = true;
    TRealTimeLink b(faults);
    if (!b.Ok) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!b.Link->BeginTransfer("Wait", 1)) break;
        state.ResumeTiming();
        double cpuStart = ProcessCpuSeconds();
        auto start = Clock::now();
        if (!b.Link->SendCommand("R001")) state.SkipWithError("command refused");
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        cpu += ProcessCpuSeconds() - cpuStart;
        state.PauseTiming();
        if (b.Link->TimeoutTicks() != 0) state.SkipWithError("the command did not time out");
        b.Link->EndTransfer();
        state.ResumeTiming();
    }
    state.counters["wait_s"] = wall / double(state.iterations());
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["ours_s"] = cpu / double(state.iterations());
    state.counters["ref_s"] = 0.05 * wall / double(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    auto threeRuns = [](benchmark::internal::Benchmark* b) {
        b->Iterations(3)->Unit(benchmark::kMillisecond);
    };
    paired::Counted("DisplayCopy", "wire time at 9600 bit/s", DisplayCopy, threeRuns);
    paired::Counted("TimeoutWait", "5 % of the wait (CPU time)", TimeoutWait, threeRuns);
    return paired::Main(argc, argv);
}
