// The output of the programs that run the same workload in our engine and in
// SQLite in one run: one line per workload,
//   <workload> ours_<unit>=<x> sqlite_<unit>=<y> ratio=<x/y>
// Ratios above 1 mean we are slower (or larger).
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

inline void PrintSqliteLine(const std::string& Name, const char* Unit, double Ours, double Sqlite) {
    std::printf("%s ours_%s=%.2f sqlite_%s=%.2f ratio=%.2f\n", Name.c_str(), Unit, Ours, Unit,
                Sqlite, Sqlite > 0 ? Ours / Sqlite : 0.0);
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
