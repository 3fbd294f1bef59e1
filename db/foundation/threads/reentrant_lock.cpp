// The waiting side of TVDBReentrantLock: out of line, as only contention
// comes here.
#include "db/foundation/threads/reentrant_lock.h"

void TVDBReentrantLock::WaitForLock() {
    // Mark the lock as having sleepers before sleeping, so the holder's
    // unlock wakes one; whoever takes it this way keeps the mark, which at
    // worst costs one wake nobody needed.
    int Seen = State.exchange(kHeldWithSleepers, std::memory_order_acquire);
    while (Seen != kFree) {
        State.wait(kHeldWithSleepers, std::memory_order_relaxed);
        Seen = State.exchange(kHeldWithSleepers, std::memory_order_acquire);
    }
}

void TVDBReentrantLock::WakeOne() {
    State.notify_one();
}
