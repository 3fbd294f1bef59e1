// TVDBReentrantLock: a lock its holder may take again, for the database's
// own lock, which every table read, step and insert takes (several times a
// row of a walk, mostly already held by the same thread).
//
// std::recursive_mutex goes through the C library's general mutex on every
// lock and unlock (about 40 instructions each, a call out). Here the holder's
// re-entry is a compare and an increment, and a free lock is taken with one
// compare-exchange inline; only a thread that has to wait calls out, to sleep
// on the state word (the three-state mutex: free, held, held with sleepers).
#pragma once

#include <atomic>
#include <cstdint>

class TVDBReentrantLock {
public:
    TVDBReentrantLock() = default;
    TVDBReentrantLock(const TVDBReentrantLock&) = delete;
    TVDBReentrantLock& operator=(const TVDBReentrantLock&) = delete;

    void lock() {
        const std::uintptr_t Me = CurrentThreadTag();
        // Only this thread ever writes its own tag here, so reading it back
        // means this thread holds the lock; any other value means it does not.
        if (Owner.load(std::memory_order_relaxed) == Me) {
            ++Depth;
            return;
        }
        int Expected = kFree;
        if (!State.compare_exchange_strong(Expected, kHeld, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
            WaitForLock();
        }
        Owner.store(Me, std::memory_order_relaxed);
        Depth = 1;
    }

    void unlock() {
        if (--Depth != 0) return;
        Owner.store(0, std::memory_order_relaxed);
        if (State.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) WakeOne();
    }

    // Takes the lock when that needs no wait: held by this thread already,
    // or free.
    bool try_lock() {
        const std::uintptr_t Me = CurrentThreadTag();
        if (Owner.load(std::memory_order_relaxed) == Me) {
            ++Depth;
            return true;
        }
        int Expected = kFree;
        if (!State.compare_exchange_strong(Expected, kHeld, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
            return false;
        }
        Owner.store(Me, std::memory_order_relaxed);
        Depth = 1;
        return true;
    }

    // True when the calling thread holds the lock.
    bool HeldByCurrentThread() const {
        return Owner.load(std::memory_order_relaxed) == CurrentThreadTag();
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kHeldWithSleepers = 2;

    // A value no two living threads share: the address of a thread's own
    // variable (never 0).
    static std::uintptr_t CurrentThreadTag() {
        static thread_local char Tag;
        return reinterpret_cast<std::uintptr_t>(&Tag);
    }

    void WaitForLock();
    void WakeOne();

    std::atomic<int> State{kFree};
    std::atomic<std::uintptr_t> Owner{0};
    int Depth = 0;  // the holder's count of takes; only the holder touches it
};
