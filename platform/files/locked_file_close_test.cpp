// Closing a handle is one step for the other handles of the process: a lock
// attempt made while the close runs finds the range held or free, never the
// lock table already cleared while the kernel still holds the range (a
// conflict with no holder).
//
// The test stands inside the close: this program's close() runs a probe just
// before the descriptor goes. The probe starts a lock attempt through a
// second handle on another thread and gives it a bounded number of yields to
// finish. When the close is atomic the attempt waits for it and then gets
// the range; when the table was cleared before the close, the attempt runs
// at once and meets the kernel lock.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/files/locked_file.h"

namespace {

std::atomic<bool> ProbeArmed{false};
std::function<void()> Probe;

}  // namespace

// Every close of this test program passes here; only an armed one runs the
// probe, once.
extern "C" int close(int Descriptor) {
    using TClose = int (*)(int);
    static const TClose RealClose = reinterpret_cast<TClose>(dlsym(RTLD_NEXT, "close"));
    if (ProbeArmed.exchange(false) && Probe) Probe();
    return RealClose(Descriptor);
}

namespace {

TEST(LockedFileClose, ALockAttemptDuringACloseNeverMeetsTheClosingHandlesLocks) {
    char Pattern[] = "/tmp/vostral-close-XXXXXX";
    ASSERT_NE(mkdtemp(Pattern), nullptr);
    const std::string Dir = Pattern;
    const std::string Path = Dir + "/db.vdb";
    {
        TLockedFile Maker;
        ASSERT_EQ(Maker.Create(Path), 0);
    }
    TLockedFile A, B;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(B.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(A.Lock(5, 1), TFileHandle::TLockResult::Locked);

    std::atomic<bool> Done{false};
    TFileHandle::TLockResult Result = TFileHandle::TLockResult::Conflict;
    std::thread Attempt;
    Probe = [&] {
        Attempt = std::thread([&] {
            Result = B.Lock(5, 1);
            Done = true;
        });
        for (int Yields = 0; Yields < 20000 && !Done; ++Yields) std::this_thread::yield();
    };
    ProbeArmed = true;
    EXPECT_EQ(A.Close(), 0);
    ASSERT_TRUE(Attempt.joinable());
    Attempt.join();
    Probe = nullptr;
    EXPECT_EQ(Result, TFileHandle::TLockResult::Locked);
    std::filesystem::remove_all(Dir);
}

}  // namespace
