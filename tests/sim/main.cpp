// ql730sim: the simulated QL730 as a stand-alone program.
//
//   ql730sim [--fixture FILE] [--line-rate] [--garble-every N] [--link PATH]
//
// Prints the terminal device to open (also as a symbolic link at PATH), then
// answers until SIGINT or SIGTERM. Point the program at it with
// VOSTRAL_SERIAL_DEVICE=<device>. SIGUSR1 pulls the plug (the terminal hangs
// up and the link at PATH goes); the next SIGUSR1 plugs the instrument back
// in on a new terminal, the link at PATH pointing at it.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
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
    sigaddset(&stop, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    TQl730Simulator Sim(std::move(Instrument));
    Sim.SetFaults(Faults);
    Sim.SetDevicePath(Link);
    std::string Error;
    if (!Sim.Start(&Error)) {
        std::fprintf(stderr, "ql730sim: %s\n", Error.c_str());
        return 1;
    }
    std::printf("%s\n", Sim.SlavePath().c_str());
    std::fflush(stdout);
    bool PluggedIn = true;
    for (;;) {
        int Signal = 0;
        sigwait(&stop, &Signal);
        if (Signal != SIGUSR1) break;
        if (PluggedIn) {
            Sim.Stop();
            std::printf("unplugged\n");
        } else if (Sim.Start(&Error)) {
            std::printf("%s\n", Sim.SlavePath().c_str());
        } else {
            std::fprintf(stderr, "ql730sim: %s\n", Error.c_str());
            return 1;
        }
        std::fflush(stdout);
        PluggedIn = !PluggedIn;
    }
    Sim.Stop();
    return 0;
}
