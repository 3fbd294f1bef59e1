// TVDBLockWait: how long a table or record lock is waited for.
#pragma once

#include <cstdint>

// Tries attempts, about DelayMs apart. The two go as one value from the
// cursor down to the lock manager, so no call on the way can hand the one
// for the other.
struct TVDBLockWait {
    int32_t Tries = 1;
    int32_t DelayMs = 0;
};

// One attempt, no wait.
inline constexpr TVDBLockWait LockWaitOnce{};
