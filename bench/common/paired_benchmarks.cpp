// The pairing registry and the ratio table printed after a run.
#include "bench/common/paired_benchmarks.h"

#include "bench/common/machine_header.h"

#include <cstdio>
#include <map>
#include <vector>

namespace paired {
namespace {

// Registers benchmarks with Google Benchmark and, after the run, prints a table of our time
// against a reference. Each registration function adds its bodies to the library and a row
// description to the shared case list. Main runs the benchmarks through a reporter that keeps
// times by name, then the table joins those times with the list. The kind decides where the
// reference figure comes from: another benchmark, a fixed time, nowhere, or the run's own
// counters. Cases must therefore be registered before Main is called.
enum class TKind { Pair, Goal, Alone, Counted };

struct TCase {
    std::string Name;
    std::string Reference;
    TKind Kind;
    TClock Clock;
    double GoalSeconds = 0;
    std::string ReferenceName = {};  // the reference's benchmark of a pair
};

// Built on first call, so registering works from any point, even before main. The table's rows
// follow the order of this list.
std::vector<TCase>& Cases() {
    static std::vector<TCase> cases;
    return cases;
}

struct TMeasured {
    double Seconds = 0;  // per iteration, by the case's clock
    double CpuSeconds = 0;
    double RealSeconds = 0;
    // -1 means the run set no such counter, which keeps a missing figure apart from a measured 0.
    double OursCounter = -1, RefCounter = -1;
    bool Median = false;
};

// Keeps every run's time by function name; a median beats a single run.
class TRecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A failed run leaves no entry, so the table drops the rows that need it.
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            // The function name lacks the suffixes the library adds for options such as real time
            // or minimum time, so it equals the name given at registration.
            TMeasured& m = Measured[run.run_name.function_name];
            // Once a median is stored, single runs no longer replace it. Without one, the last
            // single run stands.
            if (m.Median && !median) continue;
            // Adjusted times are in the benchmark's display unit. For milliseconds the multiplier
            // is 1000, so 2.5 becomes 0.0025 s, and cases with different units can be compared.
            const double perSecond = benchmark::GetTimeUnitMultiplier(run.time_unit);
            m.CpuSeconds = run.GetAdjustedCPUTime() / perSecond;
            m.RealSeconds = run.GetAdjustedRealTime() / perSecond;
            m.Median = median;
            auto counter = [&](const char* name) {
                auto found = run.counters.find(name);
                return found == run.counters.end() ? -1.0 : found->second.value;
            };
            m.OursCounter = counter("ours_s");
            m.RefCounter = counter("ref_s");
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, TMeasured> Measured;
};

std::string Time(double seconds) {
    char text[32];
    if (seconds < 1e-6)
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    else if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.2f µs", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

benchmark::internal::Benchmark* Register(const std::string& name, TBody body, TClock clock,
                                         const TSetup& setup) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
        name.c_str(), [body](benchmark::State& state) { body(state); });
    // Wall time then also decides how many iterations the library runs, not just which figure is
    // compared.
    if (clock == TClock::Real) b->UseRealTime();
    if (setup) setup(b);
    return b;
}

void PrintTable(const TRecordingReporter& reporter) {
    bool header = false;
    for (const TCase& c : Cases()) {
        auto ours = reporter.Measured.find(c.Name);
        // Cases left out by a filter were not measured and get no row.
        if (ours == reporter.Measured.end()) continue;
        const TMeasured& o = ours->second;
        auto pick = [&](const TMeasured& m) {
            return c.Clock == TClock::Real ? m.RealSeconds : m.CpuSeconds;
        };
        double mine = pick(o), theirs = 0;
        if (c.Kind == TKind::Pair) {
            auto ref = reporter.Measured.find(c.ReferenceName);
            if (ref == reporter.Measured.end()) continue;
            theirs = pick(ref->second);
        } else if (c.Kind == TKind::Goal || c.Kind == TKind::Alone) {
            theirs = c.GoalSeconds;
        } else {
            // The reference must be above zero because it is the divisor; ours may be 0.
            if (o.OursCounter < 0 || o.RefCounter <= 0) continue;
            mine = o.OursCounter;
            theirs = o.RefCounter;
        }
        // The heading waits for the first printable row, so a run without any prints no empty
        // table.
        if (!header) {
            std::printf("\n| benchmark | ours | reference | reference time | ratio |\n");
            std::printf("|---|---|---|---|---|\n");
            header = true;
        }
        if (c.Kind == TKind::Alone) {
            std::printf("| %s | %s | %s | — | — |\n", c.Name.c_str(), Time(mine).c_str(),
                        c.Reference.c_str());
            continue;
        }
        // Ours at 3 ms against 2 ms gives 1.50. A reference time of 0, such as a goal of 0, prints
        // 0.00 instead of dividing by it.
        std::printf("| %s | %s | %s | %s | %.2f |\n", c.Name.c_str(), Time(mine).c_str(),
                    c.Reference.c_str(), Time(theirs).c_str(), theirs > 0 ? mine / theirs : 0.0);
    }
}

}  // namespace

void Pair(const std::string& name, const std::string& reference, TBody ours, TBody referenceBody,
          TClock clock, const TSetup& setup) {
    Register(name, std::move(ours), clock, setup);
    Register(name + "/ref", std::move(referenceBody), clock, setup);
    Cases().push_back({name, reference, TKind::Pair, clock, 0, name + "/ref"});
}

// Adds only the reference's benchmark. Our time is looked up under the plain name, so another call
// must register that name, or this row is left out.
void AlsoAgainst(const std::string& name, const std::string& key, const std::string& reference,
                 TBody referenceBody, TClock clock, const TSetup& setup) {
    Register(name + "/ref-" + key, std::move(referenceBody), clock, setup);
    Cases().push_back({name, reference, TKind::Pair, clock, 0, name + "/ref-" + key});
}

void Goal(const std::string& name, const std::string& goal, double goalSeconds, TBody ours,
          TClock clock, const TSetup& setup) {
    Register(name, std::move(ours), clock, setup);
    Cases().push_back({name, goal, TKind::Goal, clock, goalSeconds});
}

void Alone(const std::string& name, const std::string& why, TBody ours, TClock clock,
           const TSetup& setup) {
    Register(name, std::move(ours), clock, setup);
    Cases().push_back({name, why, TKind::Alone, clock});
}

void Counted(const std::string& name, const std::string& reference, TBody body,
             const TSetup& setup) {
    Register(name, std::move(body), TClock::Real, setup);
    Cases().push_back({name, reference, TKind::Counted, TClock::Real});
}

int Main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The header goes into Google Benchmark's context too, so that its JSON
    // output (--benchmark_out) carries it.
    for (const std::string& line : MachineHeader(BenchDir())) {
        // Splits at the first ": " only, so a value may itself contain colons. Lines without one
        // are printed but stay out of the context.
        const size_t colon = line.find(": ");
        if (colon != std::string::npos)
            benchmark::AddCustomContext(line.substr(0, colon), line.substr(colon + 2));
    }
    PrintMachineHeader(BenchDir());
    TRecordingReporter reporter;
    // The context has to be complete by now, since the library writes it out when reporting
    // starts.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintTable(reporter);
    return 0;
}

}  // namespace paired
