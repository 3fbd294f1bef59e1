// The system-call counter: one perf event on the raw_syscalls:sys_enter
// tracepoint, for this thread on any processor.
#include "bench/common/system_calls.h"

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace paired {

TSystemCallCounter::TSystemCallCounter() {
    uint64_t Id = 0;
    for (const char* Path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                             "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
        std::ifstream In(Path);
        if (In >> Id) break;
        Id = 0;
    }
    if (Id == 0) return;
    perf_event_attr Attr;
    std::memset(&Attr, 0, sizeof Attr);
    Attr.type = PERF_TYPE_TRACEPOINT;
    Attr.size = sizeof Attr;
    Attr.config = Id;
    Attr.sample_period = 0;
    Descriptor = static_cast<int>(syscall(SYS_perf_event_open, &Attr, 0, -1, -1, 0));
}

TSystemCallCounter::~TSystemCallCounter() {
    if (Descriptor >= 0) close(Descriptor);
}

uint64_t TSystemCallCounter::Count() const {
    uint64_t Value = 0;
    if (Descriptor < 0 || read(Descriptor, &Value, sizeof Value) != sizeof Value) return 0;
    // The counter's own reads, this one included, are not the work's.
    ++OwnReads;
    return Value > OwnReads ? Value - OwnReads : 0;
}

}  // namespace paired
