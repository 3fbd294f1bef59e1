// Benchmarks that pair the engine's code with the reference a user would
// otherwise pick, measured in the same run, and report ours / reference.
//
// A program registers each case with Pair (ours and the reference side by
// side) or Goal (ours against a fixed time), then calls Main instead of
// BENCHMARK_MAIN. Main first prints the machine header (what the figures ran
// on, bench/common/machine_header.h). After the usual console output it
// prints one table row per case: our time per iteration, the reference's, and
// the ratio. With --benchmark_repetitions the medians are paired. No table is
// printed when no benchmark ran (--benchmark_list_tests, a filter that
// matches nothing).
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace paired {

using TBody = std::function<void(benchmark::State&)>;
using TSetup = std::function<void(benchmark::internal::Benchmark*)>;

// Which clock the ratio compares: CPU time for computing, wall time for
// anything that waits on the disk.
enum class TClock { Cpu, Real };

// Registers Name (ours) and Name + "/ref" (the reference, described by
// Reference in the table). Setup, when given, is applied to both.
void Pair(const std::string& name, const std::string& reference, TBody ours, TBody referenceBody,
          TClock clock = TClock::Cpu, const TSetup& setup = {});

// Registers another reference for a case registered with Pair: Name +
// "/ref-" + Key, listed as its own row of the table.
void AlsoAgainst(const std::string& name, const std::string& key, const std::string& reference,
                 TBody referenceBody, TClock clock = TClock::Cpu, const TSetup& setup = {});

// Registers Name against a fixed time per iteration (seconds), e.g. a target
// that has no library to compare with.
void Goal(const std::string& name, const std::string& goal, double goalSeconds, TBody ours,
          TClock clock = TClock::Cpu, const TSetup& setup = {});

// Registers Name with no reference (Why says why, e.g. "no library"): a row
// of the table without a ratio.
void Alone(const std::string& name, const std::string& why, TBody ours, TClock clock = TClock::Cpu,
           const TSetup& setup = {});

// Registers a case that reports its own ratio through the counters "ours_s"
// and "ref_s" (seconds per iteration), e.g. when both sides are timed inside
// one iteration.
void Counted(const std::string& name, const std::string& reference, TBody body,
             const TSetup& setup = {});

int Main(int argc, char** argv);

}  // namespace paired
