// The pause between two tries of a lock the local cursor waits for.
//
// The whole program runs in one thread, so a wait sleeps (never spins) and
// leaves the engine's locks while it does. Tests replace the sleeper so
// that they neither sleep nor depend on time.
#pragma once

#include <cstdint>
#include <functional>

using TVDBLockWaitSleeper = std::function<void(int32_t Milliseconds)>;

// Nil puts back the real sleep; the old sleeper is returned.
TVDBLockWaitSleeper SetLockWaitSleeper(TVDBLockWaitSleeper Sleeper);
void LockWaitSleep(int32_t Milliseconds);
