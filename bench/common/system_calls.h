// Counts the system calls of the calling thread, through the kernel's
// tracepoint at every system call's entry. A time ratio between two sides
// that make very different numbers of system calls moves with what a call
// costs on the machine (the header's "system calls" line); the counts do
// not, so the programs that compare with SQLite print them beside each time.
// Reading the tracepoint needs the tracing file system and the right to
// count it (root, or perf_event_paranoid at most 1); without them Available
// is false and nothing is printed.
#pragma once

#include <cstdint>

namespace paired {

class TSystemCallCounter {
public:
    TSystemCallCounter();
    ~TSystemCallCounter();
    TSystemCallCounter(const TSystemCallCounter&) = delete;
    TSystemCallCounter& operator=(const TSystemCallCounter&) = delete;

    bool Available() const { return Descriptor >= 0; }
    // The calls this thread made since the counter was made (0 without it).
    uint64_t Count() const;

private:
    int Descriptor = -1;
    mutable uint64_t OwnReads = 0;
};

}  // namespace paired
