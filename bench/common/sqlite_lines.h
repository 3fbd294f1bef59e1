// The output of the programs that run the same workload in our engine and in
// SQLite in one run: one line per workload,
//   <workload> ours_<unit>=<x> sqlite_<unit>=<y> ratio=<x/y>
//              [ours_calls=<n> sqlite_calls=<m>]
// Ratios above 1 mean we are slower (or larger). The calls are each side's
// system calls in one run of the workload, where they can be counted
// (bench/common/system_calls.h).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace paired {

// The wall-clock time Work takes, in milliseconds.
inline double Milliseconds(const std::function<void()>& Work) {
    const auto Start = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
        .count();
}

// OursCalls and SqliteCalls below 0: not counted.
inline void PrintSqliteLine(const std::string& Name, const char* Unit, double Ours, double Sqlite,
                            double OursCalls = -1, double SqliteCalls = -1) {
    std::printf("%s ours_%s=%.2f sqlite_%s=%.2f ratio=%.2f", Name.c_str(), Unit, Ours, Unit,
                Sqlite, Sqlite > 0 ? Ours / Sqlite : 0.0);
    if (OursCalls >= 0 && SqliteCalls >= 0)
        std::printf(" ours_calls=%.0f sqlite_calls=%.0f", OursCalls, SqliteCalls);
    std::printf("\n");
    std::fflush(stdout);
}

// The command line of such a program: nothing, or --quick for a tenth of
// each size. 1 for --quick, 0 without it, -1 (usage printed) for anything else.
inline int QuickOption(int argc, char** argv) {
    int Quick = 0;
    for (int I = 1; I < argc; ++I) {
        if (std::strcmp(argv[I], "--quick") != 0) {
            std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
            return -1;
        }
        Quick = 1;
    }
    return Quick;
}

}  // namespace paired
