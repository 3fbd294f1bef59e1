// The database's re-entrant lock: the holder takes it again, nobody else
// gets it before the holder's last release, and threads that meet on it
// each get it alone.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "db/foundation/threads/reentrant_lock.h"

namespace {

// Whether another thread could take the lock just now (it releases at
// once when it could).
bool OtherThreadTakes(TVDBReentrantLock& Lock) {
    bool Took = false;
    std::thread Other([&] {
        Took = Lock.try_lock();
        if (Took) Lock.unlock();
    });
    Other.join();
    return Took;
}

}  // namespace

TEST(ReentrantLock, HeldUntilTheLastRelease) {
    struct TCase {
        int Takes;
        int Releases;
        bool HeldAfter;
    };
    const std::vector<TCase> Cases = {
        {1, 0, true}, {1, 1, false}, {2, 1, true}, {2, 2, false}, {5, 4, true}, {5, 5, false},
    };
    for (const TCase& Case : Cases) {
        TVDBReentrantLock Lock;
        for (int I = 0; I < Case.Takes; ++I) {
            if (I % 2 == 0) {
                Lock.lock();
            } else {
                ASSERT_TRUE(Lock.try_lock());
            }
        }
        for (int I = 0; I < Case.Releases; ++I) Lock.unlock();
        EXPECT_EQ(Lock.HeldByCurrentThread(), Case.HeldAfter) << Case.Takes << "/" << Case.Releases;
        EXPECT_EQ(OtherThreadTakes(Lock), !Case.HeldAfter) << Case.Takes << "/" << Case.Releases;
        for (int I = Case.Releases; I < Case.Takes; ++I) Lock.unlock();
        EXPECT_FALSE(Lock.HeldByCurrentThread());
        EXPECT_TRUE(OtherThreadTakes(Lock));
    }
}

TEST(ReentrantLock, AnotherThreadsHoldIsNotTheCallers) {
    TVDBReentrantLock Lock;
    bool HeldThere = false;
    bool HeldHere = true;
    bool TookHere = true;
    std::thread Holder([&] {
        Lock.lock();
        Lock.lock();
        HeldThere = Lock.HeldByCurrentThread();
        std::thread Asker([&] {
            HeldHere = Lock.HeldByCurrentThread();
            TookHere = Lock.try_lock();
        });
        Asker.join();
        Lock.unlock();
        Lock.unlock();
    });
    Holder.join();
    EXPECT_TRUE(HeldThere);
    EXPECT_FALSE(HeldHere);
    EXPECT_FALSE(TookHere);
    EXPECT_TRUE(OtherThreadTakes(Lock));
}

TEST(ReentrantLock, ThreadsMeetingOnItEachHoldItAlone) {
    // Each thread adds to a plain counter inside nested takes; a lost or
    // shared hold loses additions, a lost wake-up never ends.
    constexpr int KThreads = 4;
    constexpr int KRounds = 20000;
    TVDBReentrantLock Lock;
    long Counter = 0;
    int Inside = 0;
    bool Overlapped = false;
    std::vector<std::thread> Threads;
    for (int T = 0; T < KThreads; ++T) {
        Threads.emplace_back([&] {
            for (int R = 0; R < KRounds; ++R) {
                Lock.lock();
                if (++Inside != 1) Overlapped = true;
                Lock.lock();
                Counter = Counter + 1;
                Lock.unlock();
                --Inside;
                Lock.unlock();
            }
        });
    }
    for (std::thread& Thread : Threads) Thread.join();
    EXPECT_FALSE(Overlapped);
    EXPECT_EQ(Counter, long{KThreads} * KRounds);
    EXPECT_TRUE(OtherThreadTakes(Lock));
}
