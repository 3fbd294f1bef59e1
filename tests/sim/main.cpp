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
    TQl730Instrument instrument;
    TSimFaults faults;
    std::string link;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--fixture" && i + 1 < argc) {
            if (auto error = instrument.LoadFixtureFile(argv[++i])) {
                std::fprintf(stderr, "ql730sim: %s\n", error->c_str());
                return 2;
            }
        } else if (arg == "--line-rate") {
            faults.LineRate9600 = true;
        } else if (arg == "--garble-every" && i + 1 < argc) {
            faults.GarbleEvery = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--link" && i + 1 < argc) {
            link = argv[++i];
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

    TQl730Simulator sim(std::move(instrument));
    sim.SetFaults(faults);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "ql730sim: %s\n", error.c_str());
        return 1;
    }
    if (!link.empty()) {
        ::unlink(link.c_str());
        if (::symlink(sim.SlavePath().c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "ql730sim: cannot link %s: %s\n", link.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    std::printf("%s\n", sim.SlavePath().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    sim.Stop();
    if (!link.empty()) ::unlink(link.c_str());
    return 0;
}
