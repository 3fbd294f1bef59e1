// ql730sim: the simulated QL730 as a stand-alone program.
//
//   ql730sim [--fixture FILE] [--line-rate] [--garble-every N] [--link PATH]
//
// Prints the terminal device to open (also as a symbolic link at PATH), then
// answers until SIGINT or SIGTERM. Point the program at it with
// VOSTRAL_SERIAL_DEVICE=<device>.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/sim/ql730_simulator.h"

int main(int argc, char** argv) {
    TQl730Instrument Instrument;
    TSimFaults Faults;
    std::string Link;
    for (int I = 1; I < argc; ++I) {
        std::string Arg = argv[I];
        if (Arg == "--fixture" && I + 1 < argc) {
            if (auto Error = Instrument.LoadFixtureFile(argv[++I])) {
                std::fprintf(stderr, "ql730sim: %s\n", Error->c_str());
                return 2;
            }
        } else if (Arg == "--line-rate") {
            Faults.LineRate9600 = true;
        } else if (Arg == "--garble-every" && I + 1 < argc) {
            Faults.GarbleEvery = std::strtoul(argv[++I], nullptr, 10);
        } else if (Arg == "--link" && I + 1 < argc) {
            Link = argv[++I];
        } else {
            std::fprintf(stderr,
                         "usage: ql730sim [--fixture FILE] [--line-rate] [--garble-every N] "
                         "[--link PATH]\n");
            return 2;
        }
    }
    // Block the stop signals before the answering thread starts, so that only
    // sigwait below receives them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    TQl730Simulator Sim(std::move(Instrument));
    Sim.SetFaults(Faults);
    std::string Error;
    if (!Sim.Start(&Error)) {
        std::fprintf(stderr, "ql730sim: %s\n", Error.c_str());
        return 1;
    }
    if (!Link.empty()) {
        ::unlink(Link.c_str());
        if (::symlink(Sim.SlavePath().c_str(), Link.c_str()) != 0) {
            std::fprintf(stderr, "ql730sim: cannot link %s: %s\n", Link.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    std::printf("%s\n", Sim.SlavePath().c_str());
    std::fflush(stdout);
    int Signal = 0;
    sigwait(&stop, &Signal);
    Sim.Stop();
    if (!Link.empty()) ::unlink(Link.c_str());
    return 0;
}
