/*
 * Checks the lock manager by its answers and by the bytes it leaves locked in a real lock file.
 * The fixtures build a database with ten session slots and one table lock file, then play several
 * sessions on one manager whose sleeps only move a fake clock. Conflicts between handles and
 * processes are tried with a second handle and a forked child. The byte positions tested follow
 * one rule, lock type times slot count plus session, so the write byte of session 0 is 30.
 */
#include "db/storage/system/table_lock_manager.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/engine_log_test_util.h"
#include "db/storage/system/active_sessions_file.h"
#include "db/storage/system/system_file_errors.h"
#include "db/storage/testing/system_files_test_util.h"

namespace {

// Also the stride of the lock file: one run of ten bytes per lock type, then a six-byte record ID
// for each session from position 60.
constexpr int32_t Slots = 10;

class TableLockTest : public TSystemFilesTest {
protected:
    // The lock file is created through a handle of its own and committed, so that the handles and
    // the child process opened later find it in the database. Only its first page number is kept,
    // in Table.
    void SetUp() override {
        TSystemFilesTest::SetUp();
        CreateNewDatabase(Slots);
        TVDBDiskPageManager Creator;
        OpenShared(Creator);
        Table = TVDBTableLocksFile(&Creator).CreateFile(Slots);
        Creator.Commit(SystemSessionID);
    }

    // A lock manager that never sleeps: it records the waits and moves a
    // clock instead.
    struct TFakeWaits {
        std::vector<int32_t> Sleeps;
        int64_t Now = 0;
        // The lambdas keep a pointer to this object, so it has to outlive the manager's last wait.
        // RandomBelow stays the real one, which is why the tests check a range of waits. Three
        // release tries keep a release that cannot succeed down to two recorded sleeps.
        void Install(TVDBDatabaseTableLockManager& Manager) {
            Manager.Sleep = [this](int32_t Ms) {
                Sleeps.push_back(Ms);
                Now += Ms;
            };
            Manager.NowMs = [this] { return Now; };
            Manager.ReleaseTries = 3;
        }
    };

    int32_t Table = -1;
};

// Whether a second holder gets Requested while the first holds Held, asked
// once; the first asks with IgnoreEditLocks false so that the plain matrix
// applies.
bool TryOnce(TVDBDatabaseTableLockManager& Manager, int32_t Session, uint8_t Type,
             TVDBTableLocksFile& File) {
    return Manager.LockTable(Session, Type, TVDBEditLocks::Respect, TVDBLockSection::Enter,
                             LockWaitOnce, File);
}

// A child process that holds one lock type at a time as session 0 of its
// own handle, on command through a pipe. Each side closes the pipe ends it
// does not use, so either one ending makes the other's read fail at once
// instead of waiting forever.
class TLockHolderProcess {
public:
    explicit TLockHolderProcess(const std::function<void(int In, int Out)>& Serve) {
        int ToChild[2], ToParent[2];
        // If a pipe cannot be made, Child stays -1 and Started answers false; the first pair is
        // closed when the second one fails.
        if (pipe(ToChild) != 0) return;
        if (pipe(ToParent) != 0) {
            close(ToChild[0]);
            close(ToChild[1]);
            return;
        }
        Child = fork();
        if (Child == 0) {
            close(ToChild[1]);
            close(ToParent[0]);
            Serve(ToChild[0], ToParent[1]);
            // Leaves without running the test framework's teardown or the destructors of objects
            // copied from the parent, which would otherwise act on the parent's database a second
            // time.
            _exit(0);
        }
        close(ToChild[0]);
        close(ToParent[1]);
        Out = ToChild[1];
        In = ToParent[0];
    }
    ~TLockHolderProcess() { Finish(); }

    bool Started() const { return Child > 0; }
    // Sends a command and answers the child's one-byte reply (false when the
    // child is gone).
    bool Ask(uint8_t Command, bool& Reply) {
        uint8_t Byte = 0;
        if (write(Out, &Command, 1) != 1 || read(In, &Byte, 1) != 1) return false;
        Reply = Byte == 1;
        return true;
    }
    // Ends the child; true when it ended normally.
    bool Finish() {
        // Child is set to -1 after the wait, so the destructor's call does nothing once a test has
        // finished the child itself.
        if (Child <= 0) return false;
        // Closing the command pipe makes the child's read answer 0, which ends its loop; it has to
        // come before waitpid, or both processes would wait for each other.
        close(Out);
        close(In);
        int Status = -1;
        const bool Ended = waitpid(Child, &Status, 0) == Child;
        Child = -1;
        // The child exits with 1 when it caught an exception, so a failure there shows up here as
        // false.
        return Ended && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    }

private:
    pid_t Child = -1;
    int In = -1, Out = -1;
};

TEST_F(TableLockTest, MatrixHoldsBetweenTwoHandlesAndTwoProcesses) {
    // The child holds each type in turn while this process asks for every
    // type (as session 1); commands: type to lock, 0x80 | type to unlock.
    TLockHolderProcess Holder([this](int In, int Out) {
        // Nothing may be raised out of the child, which would go on running the parent's test
        // code.
        try {
            // The child opens its own handle after the fork, and this process opens A and B only
            // later, so neither side works through a handle inherited from the other.
            TVDBDiskPageManager Own;
            OpenSharedPatiently(Own);
            TVDBDatabaseTableLockManager Manager(Slots, &Own);
            TVDBTableLocksFile File(&Own);
            File.OpenFile(Table);
            uint8_t Command = 0;
            while (read(In, &Command, 1) == 1) {
                // The low seven bits are the type and the top bit means unlock: 0x03 locks type 3
                // and 0x83 unlocks it.
                const uint8_t Type = Command & 0x7F;
                const bool Done = (Command & 0x80) == 0
                                      ? TryOnce(Manager, 0, Type, File)
                                      : Manager.UnlockTable(0, Type, TVDBUnlockCount::One,
                                                            TVDBNotHeld::Raise, File);
                const uint8_t Reply = Done ? 1 : 0;
                if (write(Out, &Reply, 1) != 1) break;
            }
        } catch (...) {
            _exit(1);
        }
    });
    ASSERT_TRUE(Holder.Started());

    // Two handles of this process: A holds, B asks.
    TVDBDiskPageManager A, B;
    OpenSharedPatiently(A);
    OpenSharedPatiently(B);
    TVDBDatabaseTableLockManager ManagerA(Slots, &A), ManagerB(Slots, &B);
    TVDBTableLocksFile FileA(&A), FileB(&B);
    FileA.OpenFile(Table);
    FileB.OpenFile(Table);

    // Each pair starts with no locks: what was granted is unlocked before the next round, and a
    // refused request leaves nothing to unlock. The holder is session 0 and the asker session 1,
    // because a session's own locks do not conflict with its requests in the same way.
    for (uint8_t Held = 0; Held < TableLockTypeCount; ++Held) {
        for (uint8_t Requested = 0; Requested < TableLockTypeCount; ++Requested) {
            const bool Expected = LockTypesCompatible(Held, Requested);
            // The rule has to be symmetric, or the result would depend on which session came
            // first.
            EXPECT_EQ(LockTypesCompatible(Requested, Held), Expected);

            ASSERT_TRUE(TryOnce(ManagerA, 0, Held, FileA));
            EXPECT_EQ(TryOnce(ManagerB, 1, Requested, FileB), Expected)
                << "handles: held " << int(Held) << " requested " << int(Requested);
            if (Expected) {
                EXPECT_TRUE(ManagerB.UnlockTable(1, Requested, TVDBUnlockCount::One,
                                                 TVDBNotHeld::Raise, FileB));
            }
            EXPECT_TRUE(
                ManagerA.UnlockTable(0, Held, TVDBUnlockCount::One, TVDBNotHeld::Raise, FileA));

            bool Reply = false;
            // An assertion rather than an expectation: without the child's lock the next request
            // would be tested against nothing.
            ASSERT_TRUE(Holder.Ask(Held, Reply) && Reply) << "child lock " << int(Held);
            EXPECT_EQ(TryOnce(ManagerB, 1, Requested, FileB), Expected)
                << "processes: held " << int(Held) << " requested " << int(Requested);
            if (Expected) {
                EXPECT_TRUE(ManagerB.UnlockTable(1, Requested, TVDBUnlockCount::One,
                                                 TVDBNotHeld::Raise, FileB));
            }
            ASSERT_TRUE(Holder.Ask(0x80 | Held, Reply) && Reply) << "child unlock " << int(Held);
        }
    }
    EXPECT_TRUE(Holder.Finish());
}

TEST_F(TableLockTest, CoveringRulesFollowTheMatrix) {
    // A covered lock is granted from the list without a byte. A type wrongly counted as covered
    // would therefore be invisible to other sessions.
    for (uint8_t Type = 0; Type < TableLockTypeCount; ++Type) {
        EXPECT_TRUE(LockTypeCovers(TableExclusiveLock, Type));
        EXPECT_TRUE(LockTypeCovers(Type, TableOpenLock));
        EXPECT_TRUE(LockTypeCovers(Type, RecordLock));
        EXPECT_TRUE(LockTypeCovers(Type, Type));
    }
    EXPECT_TRUE(LockTypeCovers(TableWriteLock, TableReadLock));
    EXPECT_FALSE(LockTypeCovers(TableReadLock, TableWriteLock));
    EXPECT_FALSE(LockTypeCovers(TableEditLock, TableCommitLock));
}

class LockManagerTest : public TableLockTest {
protected:
    // File and Manager already hold the address of Pages when they are constructed, but the
    // database is opened only here, and the lock file after it.
    void SetUp() override {
        TableLockTest::SetUp();
        OpenShared(Pages);
        File.OpenFile(Table);
        Waits.Install(Manager);
    }
    bool Locked(int32_t Position) { return File.File->IsByteLocked(Position); }

    // Declared first because File and Manager keep its address; it is therefore also destroyed
    // after them.
    TVDBDiskPageManager Pages;
    TVDBTableLocksFile File{&Pages};
    TVDBDatabaseTableLockManager Manager{Slots, &Pages};
    TFakeWaits Waits;
};

TEST_F(LockManagerTest, LockBytesSitWhereTheLayoutSays) {
    // Type 4 for session 3 with ten slots: 4 x 10 + 3 = 43.
    ASSERT_TRUE(Manager.LockTable(3, TableCommitLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    EXPECT_TRUE(Locked(43));
    // A commit lock does not let LockRecord skip the file, so the record lock gets its own byte, 5
    // x 10 + 3 = 53. Its record ID sits at 60 + 3 x 6 = 78.
    ASSERT_TRUE(Manager.LockRecord(3, File, LockWaitOnce, MakeRecordID(0x01020304, 0x0506)));
    EXPECT_TRUE(Locked(53));
    uint8_t Slot[6] = {};
    File.File->DirectReadBuffer(Slot, 6, 78);
    // Both parts are stored with the low byte first: 0x01020304 as 04 03 02 01, then 0x0506 as 06
    // 05.
    const uint8_t Expected[6] = {0x04, 0x03, 0x02, 0x01, 0x06, 0x05};
    EXPECT_EQ(std::memcmp(Slot, Expected, 6), 0);
    EXPECT_TRUE(Manager.UnlockRecord(3, File, MakeRecordID(0x01020304, 0x0506)));
    EXPECT_TRUE(
        Manager.UnlockTable(3, TableCommitLock, TVDBUnlockCount::One, TVDBNotHeld::Raise, File));
    EXPECT_FALSE(Locked(43));
    EXPECT_FALSE(Locked(53));
}

TEST_F(LockManagerTest, ReentryAndCoveringLocksTouchNoByte) {
    ASSERT_TRUE(Manager.LockTable(0, TableWriteLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    EXPECT_TRUE(Manager.LockTable(0, TableWriteLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    EXPECT_TRUE(Manager.LockTable(0, TableReadLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    // The read byte, 10, stays free because the write lock covers the read lock. The list now has
    // two write entries and one read entry.
    EXPECT_FALSE(Locked(Slots * 1 + 0));
    // Releasing the write lock gives the read lock its own byte first.
    EXPECT_TRUE(
        Manager.UnlockTable(0, TableWriteLock, TVDBUnlockCount::One, TVDBNotHeld::Raise, File));
    EXPECT_TRUE(Locked(Slots * 3 + 0));
    // This removes the last write entry, so byte 30 is freed and byte 10 is locked in its place.
    // After the first unlock one write entry was left, and the byte had to stay.
    EXPECT_TRUE(
        Manager.UnlockTable(0, TableWriteLock, TVDBUnlockCount::One, TVDBNotHeld::Raise, File));
    EXPECT_FALSE(Locked(Slots * 3 + 0));
    EXPECT_TRUE(Locked(Slots * 1 + 0));
    EXPECT_EQ(NativeErrorOf([&] { Manager.SessionLocks[0].CheckEmpty(); }),
              VDBError::TableLocksStillExist);
    EXPECT_TRUE(
        Manager.UnlockTable(0, TableReadLock, TVDBUnlockCount::One, TVDBNotHeld::Raise, File));
    EXPECT_FALSE(Locked(Slots * 1 + 0));
    EXPECT_EQ(NativeErrorOf([&] { Manager.SessionLocks[0].CheckEmpty(); }), 0);

    // An edit lock is not re-entrant; a write lock ignores edit locks when
    // asked to.
    ASSERT_TRUE(Manager.LockTable(0, TableEditLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    EXPECT_FALSE(Manager.LockTable(0, TableEditLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                   LockWaitOnce, File));
    // Session 0 still holds its edit lock here, and Ignore lets session 1 write beside it.
    EXPECT_TRUE(Manager.LockTable(1, TableWriteLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    EXPECT_FALSE(Manager.LockTable(2, TableWriteLock, TVDBEditLocks::Respect,
                                   TVDBLockSection::Enter, LockWaitOnce, File));
    // The refused request left no entry for session 2, so unlocking with Raise reports 20202,
    // while Ignore below treats the same case as done.
    EXPECT_EQ(NativeErrorOf([&] {
                  Manager.UnlockTable(2, TableWriteLock, TVDBUnlockCount::One, TVDBNotHeld::Raise,
                                      File);
              }),
              VDBError::TableLockNotFound);
    EXPECT_TRUE(
        Manager.UnlockTable(2, TableWriteLock, TVDBUnlockCount::One, TVDBNotHeld::Ignore, File));
}

TEST_F(LockManagerTest, ReleasingTheExclusiveLockKeepsTheWeakerOnes) {
    ASSERT_TRUE(Manager.LockTable(0, TableExclusiveLock, TVDBEditLocks::Ignore,
                                  TVDBLockSection::Enter, LockWaitOnce, File));
    // The exclusive lock shows as the file lock on the table's first page, not as one of the
    // session bytes.
    EXPECT_TRUE(Pages.IsPageByteLocked(Table, 0));
    // Both this lock and the record lock after it are covered, so they exist only in the list
    // until the exclusive lock goes.
    EXPECT_TRUE(Manager.LockTable(0, TableOpenLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    EXPECT_TRUE(Manager.LockRecord(0, File, LockWaitOnce, MakeRecordID(1, 1)));
    EXPECT_FALSE(Manager.LockTable(1, TableOpenLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                   LockWaitOnce, File));
    EXPECT_TRUE(
        Manager.UnlockTable(0, TableExclusiveLock, TVDBUnlockCount::One, TVDBNotHeld::Raise, File));
    EXPECT_FALSE(Pages.IsPageByteLocked(Table, 0));
    EXPECT_TRUE(Locked(0));  // the open lock now has its byte
    // The record lock took its byte with its record.
    EXPECT_FALSE(Manager.LockRecord(1, File, LockWaitOnce, MakeRecordID(1, 1)));
    // Another record of the same page is granted, so the conflict above came from the record ID
    // written to the file and not merely from session 0's record byte.
    EXPECT_TRUE(Manager.LockRecord(1, File, LockWaitOnce, MakeRecordID(1, 2)));
    EXPECT_TRUE(Manager.LockTable(1, TableReadLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    // With the file lock free again, session 2 gets as far as the test of the other sessions'
    // bytes and is refused by those.
    EXPECT_FALSE(Manager.LockTable(2, TableExclusiveLock, TVDBEditLocks::Ignore,
                                   TVDBLockSection::Enter, LockWaitOnce, File));
}

TEST_F(LockManagerTest, RetriesSleepRandomisedHalvesOfTheDelay) {
    ASSERT_TRUE(Manager.LockTable(0, TableReadLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    // Fifty attempts have 49 waits between them, each 100 / 2 = 50 ms plus a random 0 to 49.
    EXPECT_FALSE(Manager.LockTable(1, TableCommitLock, TVDBEditLocks::Ignore,
                                   TVDBLockSection::Enter, {.Tries = 50, .DelayMs = 100}, File));
    ASSERT_EQ(Waits.Sleeps.size(), 49u);
    for (int32_t Ms : Waits.Sleeps) {
        EXPECT_GE(Ms, 50);
        EXPECT_LT(Ms, 100);
    }
    EXPECT_TRUE(
        Manager.UnlockTable(0, TableReadLock, TVDBUnlockCount::One, TVDBNotHeld::Raise, File));
    EXPECT_TRUE(Manager.LockTable(1, TableCommitLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  {.Tries = 50, .DelayMs = 100}, File));
}

TEST_F(LockManagerTest, RecordLocksOnePerSessionAndTable) {
    const TVDBRecordID First = MakeRecordID(7, 1), Second = MakeRecordID(7, 2);
    ASSERT_TRUE(Manager.LockRecord(0, File, {.Tries = 15, .DelayMs = 100}, First));
    // Refused although no other session holds Second: session 0 already has a record lock on this
    // table.
    EXPECT_FALSE(Manager.LockRecord(0, File, {.Tries = 15, .DelayMs = 100}, Second));
    EXPECT_TRUE(Manager.LockRecord(1, File, {.Tries = 15, .DelayMs = 100}, Second));
    Waits.Sleeps.clear();
    EXPECT_FALSE(Manager.LockRecord(2, File, {.Tries = 15, .DelayMs = 100}, First));
    // The attempts end when Delay x RetryCount ms have passed.
    EXPECT_EQ(Waits.Sleeps.size(), 14u);
    EXPECT_TRUE(Manager.UnlockRecord(0, File, First));
    // The entry is already gone, which UnlockRecord answers with false instead of raising.
    EXPECT_FALSE(Manager.UnlockRecord(0, File, First));
    EXPECT_TRUE(Manager.LockRecord(2, File, {.Tries = 15, .DelayMs = 100}, First));
}

TEST_F(LockManagerTest, ExclusiveDatabaseTakesNoLocks) {
    Pages.CloseDatabase();
    bool MultiUser = false, Repair = false, ReadOnly = false;
    // Reopens the same page manager exclusively. Manager still points to it and asks it on each
    // call, so no new manager is needed.
    Pages.OpenDatabase(Path, TVDBPassword{}, MultiUser, true, Repair, ReadOnly);
    File.OpenFile(Table);
    EXPECT_TRUE(Manager.LockTable(0, TableEditLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    // In a shared database this second edit lock of the same session would be refused.
    EXPECT_TRUE(Manager.LockTable(0, TableEditLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    // This read lock was never taken, yet Raise raises nothing: the exclusive check answers before
    // the list is searched.
    EXPECT_TRUE(
        Manager.UnlockTable(0, TableReadLock, TVDBUnlockCount::One, TVDBNotHeld::Raise, File));
    // Record locks too: every call answers true at once and nothing is held.
    EXPECT_TRUE(Manager.LockRecord(0, File, LockWaitOnce, MakeRecordID(1, 1)));
    EXPECT_TRUE(Manager.LockRecord(0, File, LockWaitOnce, MakeRecordID(1, 2)));
    EXPECT_TRUE(Manager.UnlockRecord(1, File, MakeRecordID(1, 1)));
    EXPECT_TRUE(Manager.SessionLocks[0].Locks.empty());
    // Covers the whole lock area: 6 types x 10 slots plus 10 record IDs of 6 bytes make 120.
    EXPECT_FALSE(File.File->IsRegionLocked(0, 12 * Slots));
}

TEST_F(LockManagerTest, AFailedRequestLeavesNoFileLockBehind) {
    // A manager with more slots than the table's lock file: the lock byte
    // request raises while the file lock is held.
    TVDBDatabaseTableLockManager Wider(2 * Slots, &Pages);
    Waits.Install(Wider);
    // Session 15 passes the manager's own check, which allows 0 to 19, and is refused only by the
    // lock file with its ten slots.
    EXPECT_EQ(NativeErrorOf([&] {
                  Wider.LockTable(15, TableReadLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File);
              }),
              VDBError::TableLockSessionRange);
    EXPECT_FALSE(Pages.IsPageByteLocked(Table, 0));
    // A second handle proves the point from outside: it could not lock the table if the file lock
    // were still held.
    TVDBDiskPageManager Other;
    OpenShared(Other);
    TVDBTableLocksFile OtherFile(&Other);
    OtherFile.OpenFile(Table);
    TVDBDatabaseTableLockManager OtherManager(Slots, &Other);
    EXPECT_TRUE(OtherManager.LockTable(1, TableReadLock, TVDBEditLocks::Ignore,
                                       TVDBLockSection::Enter, LockWaitOnce, OtherFile));
    // Nor does a failed record lock.
    EXPECT_EQ(NativeErrorOf([&] { Wider.LockRecord(15, File, LockWaitOnce, MakeRecordID(1, 1)); }),
              VDBError::TableLockSessionRange);
    EXPECT_FALSE(Pages.IsPageByteLocked(Table, 0));
    EXPECT_TRUE(OtherManager.UnlockTable(1, TableReadLock, TVDBUnlockCount::One, TVDBNotHeld::Raise,
                                         OtherFile));
}

TEST_F(LockManagerTest, CommitLocksComeAndGoWithTheTransaction) {
    EXPECT_TRUE(Manager.LockModifiedTablesForCommit(0));  // nothing held
    ASSERT_TRUE(Manager.LockTable(0, TableWriteLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    ASSERT_TRUE(Manager.LockRecord(0, File, LockWaitOnce, MakeRecordID(3, 3)));
    ASSERT_TRUE(Manager.LockModifiedTablesForCommit(0));
    // The commit byte of session 0, 4 x 10 + 0 = 40, which keeps session 1 from reading in the
    // next step.
    EXPECT_TRUE(Locked(Slots * 4 + 0));
    EXPECT_FALSE(Manager.LockTable(1, TableReadLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                   LockWaitOnce, File));
    ASSERT_TRUE(Manager.ReleaseTransactionLocks(0));
    EXPECT_FALSE(Locked(Slots * 3 + 0));
    EXPECT_FALSE(Locked(Slots * 4 + 0));
    // The record still being edited keeps an edit lock on its table.
    EXPECT_TRUE(Locked(Slots * 2 + 0));
    EXPECT_TRUE(Manager.LockTable(1, TableReadLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));

    // A commit lock that cannot be had takes none.
    ASSERT_TRUE(Manager.LockTable(2, TableWriteLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    // Two attempts are enough, since session 1 does not release its lock in between.
    Manager.TransactionLockWait.Tries = 2;
    EXPECT_FALSE(Manager.LockModifiedTablesForCommit(2));
    EXPECT_FALSE(Manager.SessionLocks[2].HasLock(TableCommitLock, Table));
}

TEST_F(LockManagerTest, ACommitLockRequestThatRaisesGivesBackTheOnesTaken) {
    ASSERT_TRUE(Manager.LockTable(0, TableWriteLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    // A second modified table whose lock file cannot be opened (page 1 is a
    // map page): the walk raises after this table's commit lock was taken.
    Manager.SessionLocks[0].AddLock(TableWriteLock, 1, TVDBEditLocks::Ignore, false);
    // The test asks only that the error reaches the caller; its code depends on how opening page 1
    // fails.
    EXPECT_NE(NativeErrorOf([&] { Manager.LockModifiedTablesForCommit(0); }), 0);
    EXPECT_FALSE(Manager.SessionLocks[0].HasLock(TableCommitLock, Table));
    EXPECT_FALSE(Locked(Slots * 4 + 0));
    EXPECT_TRUE(Manager.LockTable(1, TableReadLock, TVDBEditLocks::Ignore, TVDBLockSection::Enter,
                                  LockWaitOnce, File));
    bool WasPhysical = false;
    // UnlockTable would need a lock file opened on page 1, so the entry is taken out of the list
    // directly.
    Manager.SessionLocks[0].RemoveLock(TableWriteLock, 1, TVDBUnlockCount::All, WasPhysical);
}

// Regression: a lock list freed with entries had no way to report them;
// its destructor now logs what CheckEmpty would raise.
TEST(TableLockList, FreedWithLocksLogsInsteadOfRaising) {
    TCapturedEngineLog Log;
    {
        TVDBTableLockList Emptied;
        bool WasPhysical = false;
        Emptied.AddLock(TableReadLock, 1, TVDBEditLocks::Respect, true);
        Emptied.RemoveLock(TableReadLock, 1, TVDBUnlockCount::One, WasPhysical);
        TVDBTableLockList Held;
        Held.AddLock(TableWriteLock, 2, TVDBEditLocks::Respect, true);
        // The entry moves with the list, so three lists are destroyed but only Moved still has a
        // lock to report, which makes exactly one logged code.
        TVDBTableLockList Moved(std::move(Held));
    }
    EXPECT_EQ(Log.Codes(), std::vector<int32_t>{VDBError::TableLocksStillExist});
}

}  // namespace
