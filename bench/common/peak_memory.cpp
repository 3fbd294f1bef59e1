// The child runs the work and leaves through _exit: its copy of the
// caller's buffers and destructors must not run twice.
#include "bench/common/peak_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace paired {

double PeakResidentMiB(const std::function<void()>& Work) {
    // Output the caller buffered would otherwise be written by both.
    std::fflush(nullptr);
    const pid_t Child = fork();
    if (Child < 0) return -1;
    if (Child == 0) {
        Work();
        std::fflush(nullptr);
        _exit(0);
    }
    int Status = 0;
    rusage Usage{};
    if (wait4(Child, &Status, 0, &Usage) != Child) return -1;
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return -1;
    // Linux gives ru_maxrss in KiB.
    return static_cast<double>(Usage.ru_maxrss) / 1024;
}

}  // namespace paired
