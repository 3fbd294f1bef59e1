// How a table or record lock is asked for: how long it is waited for
// (TVDBLockWait), and the choices a lock or an unlock carries beside it.
// Each choice is a type of its own, so that no call on the way from the
// cursor to the lock manager can hand the one for the other.
#pragma once

#include <cstdint>

// Tries attempts, about DelayMs apart. The two go as one value from the
// cursor down to the lock manager.
struct TVDBLockWait {
    int32_t Tries = 1;
    int32_t DelayMs = 0;
};

// One attempt, no wait.
inline constexpr TVDBLockWait LockWaitOnce{};

// Whether a write lock is granted beside other sessions' edit locks (an
// edit takes its own record lock, which is what keeps two edits apart).
enum class TVDBEditLocks : uint8_t { Respect, Ignore };

// Whether the caller already holds the lock manager's section (a step of a
// commit or of a transaction's end) or the lock call enters it.
enum class TVDBLockSection : uint8_t { Enter, AlreadyHeld };

// An unlock takes one count off the session's lock, or drops it whatever
// its count (the end of a transaction).
enum class TVDBUnlockCount : uint8_t { One, All };

// A lock the session does not hold: an error (20202) or nothing to do.
enum class TVDBNotHeld : uint8_t { Raise, Ignore };
