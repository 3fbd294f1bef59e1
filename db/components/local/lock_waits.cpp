// The replaceable sleep of the cursor's lock waits.
#include "db/components/local/lock_waits.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {

void RealSleep(int32_t Milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

TVDBLockWaitSleeper& Current() {
    static TVDBLockWaitSleeper Sleeper = RealSleep;
    return Sleeper;
}

}  // namespace

TVDBLockWaitSleeper SetLockWaitSleeper(TVDBLockWaitSleeper Sleeper) {
    // Replaced before it is stored, so Current never holds an empty function, which would raise
    // when called.
    if (!Sleeper) Sleeper = RealSleep;
    return std::exchange(Current(), std::move(Sleeper));
}

void LockWaitSleep(int32_t Milliseconds) {
    // Zero or less returns at once without reaching the sleeper, so a test's replacement does not
    // see such waits.
    if (Milliseconds > 0) Current()(Milliseconds);
}
