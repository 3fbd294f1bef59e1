// TVDBDatabaseTableLockManager: table and record locks of every session of a
// database, with the compatibility rules, re-entrancy, randomised retries and
// the lock steps around a commit.
//
// A lock the session already holds, or one a stronger lock of the session
// covers, is granted from its in-memory list without touching the file.
// Otherwise the manager takes the lock file's file lock, tests the other
// sessions' bytes and locks its own, in single attempts with sleeps between
// them. The manager's critical section guards the lists of all sessions of
// the process and is left during every sleep, so other threads can release
// their locks meanwhile. Every raise releases the file lock and the section:
// a failed request must never leave the table blocked for other processes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "db/storage/system/lock_wait.h"
#include "db/storage/system/table_locks.h"

class TVDBDiskPageManager;

class TVDBDatabaseTableLockManager {
public:
    TVDBDatabaseTableLockManager(int32_t MaxSessions, TVDBDiskPageManager* PageManager);
    ~TVDBDatabaseTableLockManager() = default;
    TVDBDatabaseTableLockManager(const TVDBDatabaseTableLockManager&) = delete;
    TVDBDatabaseTableLockManager& operator=(const TVDBDatabaseTableLockManager&) = delete;

    void Enter() { Lock.lock(); }
    void Leave() { Lock.unlock(); }

    // Up to Wait.Tries attempts, half of Wait.DelayMs plus a random part
    // below that apart.
    bool LockTable(int32_t SessionID, uint8_t LockType, TVDBEditLocks EditLocks,
                   TVDBLockSection Section, TVDBLockWait Wait, TVDBTableLocksFile& LocksFile);
    bool UnlockTable(int32_t SessionID, uint8_t LockType, TVDBUnlockCount Count,
                     TVDBNotHeld NotHeld, TVDBTableLocksFile& LocksFile);
    // Up to Wait.Tries attempts Wait.DelayMs apart, no longer than the two
    // multiplied.
    bool LockRecord(int32_t SessionID, TVDBTableLocksFile& LocksFile, TVDBLockWait Wait,
                    const TVDBRecordID& RecordID);
    bool UnlockRecord(int32_t SessionID, TVDBTableLocksFile& LocksFile,
                      const TVDBRecordID& RecordID);
    bool LockModifiedTablesForCommit(int32_t SessionID);
    bool ReleaseTransactionLocks(int32_t SessionID);

    // The locks a session holds; 20200 for a session outside the slots.
    TVDBTableLockList& SessionLockList(int32_t SessionID);

    // The waits, replaceable so that tests neither sleep nor depend on time.
    std::function<void(int32_t Milliseconds)> Sleep;
    std::function<int64_t()> NowMs;
    // A number in 0..Bound-1 (0 when Bound <= 0).
    std::function<int32_t(int32_t Bound)> RandomBelow;

    // Releases and the file lock waits around them.
    int32_t ReleaseTries = 4500;
    int32_t ReleaseDelayMs = 20;
    // The commit lock and the edit lock kept after a transaction.
    TVDBLockWait TransactionLockWait{.Tries = 900, .DelayMs = 100};

    std::vector<TVDBTableLockList> SessionLocks;
    int32_t MaxSessions;
    TVDBDiskPageManager* PageManager;

private:
    friend class TLockManagerSection;
    bool MakeCoveredLocksPhysical(int32_t SessionID, uint8_t LockType,
                                  TVDBTableLocksFile& LocksFile,
                                  class TLockManagerSection& Section);
    bool IsExclusiveDatabase() const;

    std::recursive_mutex Lock;
};
