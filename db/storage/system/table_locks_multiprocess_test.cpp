// Four processes share one table: each writes its own counter under a write
// lock and a record lock, commits under the commit lock, edits records under
// edit locks, and reads every counter under a read lock. Shared memory
// records who holds what, so a conflicting grant or a stale read is caught.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "db/foundation/streams/endian.h"
#include "db/storage/system/active_sessions_file.h"
#include "db/storage/system/table_lock_manager.h"
#include "db/storage/testing/system_files_test_util.h"

namespace {

constexpr int32_t Processes = 4;
constexpr int32_t Iterations = 20;
constexpr int32_t Records = 2;

struct TShared {
    std::atomic<int32_t> Holders[TableLockTypeCount];
    std::atomic<int32_t> RecordHolders[Records];
    std::atomic<int32_t> Committed[Processes];
    std::atomic<int32_t> Conflicts;
    std::atomic<int32_t> StaleReads;
    char Failure[Processes][200];
};

// Which types may be held together by two sessions, written out here on
// its own so that a fault in the engine's table cannot hide itself. Every
// caller asks with TVDBEditLocks::Ignore, so a write lock may join edit locks.
bool Conflicting(uint8_t A, uint8_t B) {
    static constexpr bool Together[TableLockTypeCount][TableLockTypeCount] = {
        {1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 0, 0, 1, 0},
        {1, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0},
    };
    return !Together[A][B];
}

class TWorker {
public:
    TWorker(TShared& Shared, int32_t Index) : Shared(Shared), Index(Index) {}

    // A session's own locks never conflict with each other (a stronger one
    // covers the weaker), so only other processes' holders count.
    void Hold(uint8_t Type) {
        Shared.Holders[Type].fetch_add(1);
        ++Own[Type];
        for (uint8_t Other = 0; Other < TableLockTypeCount; ++Other) {
            const int32_t Others = Shared.Holders[Other].load() - Own[Other];
            if (Conflicting(Type, Other) && Others > 0) Shared.Conflicts.fetch_add(1);
        }
    }
    void Drop(uint8_t Type) {
        --Own[Type];
        Shared.Holders[Type].fetch_sub(1);
    }
    void HoldRecord(int32_t Record) {
        if (Shared.RecordHolders[Record].fetch_add(1) != 0) Shared.Conflicts.fetch_add(1);
    }
    void DropRecord(int32_t Record) { Shared.RecordHolders[Record].fetch_sub(1); }

    void Require(bool Condition, const char* What) {
        if (Condition) return;
        std::snprintf(Shared.Failure[Index], sizeof Shared.Failure[Index], "%s", What);
        _exit(2);
    }

    TShared& Shared;
    int32_t Index;
    int32_t Own[TableLockTypeCount] = {};
};

class MultiProcessLockTest : public TSystemFilesTest {
protected:
    void SetUp() override {
        TSystemFilesTest::SetUp();
        CreateNewDatabase(10);
        TVDBDiskPageManager Creator;
        OpenShared(Creator);
        Table = TVDBTableLocksFile(&Creator).CreateFile(10);
        TVDBInternalDBTransactedAccessFile Data(&Creator, ptTableMetaData);
        Data.CreateFile(SystemSessionID);
        const uint8_t Zeros[4 * Processes] = {};
        Data.WriteFile(SystemSessionID, Zeros, 0, 0, sizeof Zeros);
        DataPage = Data.GetFirstPageNo();
        Creator.Commit(SystemSessionID);
    }

    void ReadCounters(TVDBInternalDBTransactedAccessFile& Data, int32_t Session,
                      int32_t (&Values)[Processes]) {
        uint8_t Bytes[4 * Processes];
        Data.ReadFile(Session, Bytes, true, sizeof Bytes);
        for (int32_t P = 0; P < Processes; ++P) Values[P] = LoadInt32(Bytes + 4 * P);
    }

    void Work(TWorker& W) {
        TVDBDiskPageManager Pages;
        OpenSharedPatiently(Pages);
        TVDBActiveSessionsFile Sessions(&Pages);
        Sessions.OpenFile(3);
        const int32_t Session = Sessions.ConnectSession();
        TVDBDatabaseTableLockManager Manager(Sessions.MaxSessions, &Pages);
        TVDBTableLocksFile Locks(&Pages);
        Locks.OpenFile(Table);
        TVDBInternalDBTransactedAccessFile Data(&Pages, ptTableMetaData);
        Data.OpenFile(DataPage);
        constexpr int32_t Delay = 2, Tries = 5000;

        int32_t Mine = 0;
        for (int32_t Iteration = 0; Iteration < Iterations; ++Iteration) {
            const int32_t Record = (Iteration + W.Index) % Records;
            const TVDBRecordID ID = MakeRecordID(1, static_cast<uint16_t>(Record));

            // Write this process's counter in a transaction.
            W.Require(Manager.LockTable(Session, TableWriteLock, TVDBEditLocks::Ignore,
                                        TVDBLockSection::Enter, {.Tries = Tries, .DelayMs = Delay},
                                        Locks),
                      "write lock");
            W.Hold(TableWriteLock);
            W.Require(Manager.LockRecord(Session, Locks, {.Tries = Tries, .DelayMs = Delay}, ID),
                      "record lock");
            W.HoldRecord(Record);
            int32_t Values[Processes];
            ReadCounters(Data, Session, Values);
            if (Values[W.Index] != Mine) W.Shared.StaleReads.fetch_add(1);
            uint8_t Bytes[4 * Processes];
            Values[W.Index] = ++Mine;
            for (int32_t P = 0; P < Processes; ++P) StoreInt32(Bytes + 4 * P, Values[P]);
            Data.WriteFile(Session, Bytes, 0, 0, sizeof Bytes);
            W.Require(Manager.LockModifiedTablesForCommit(Session), "commit lock");
            W.Hold(TableCommitLock);
            Pages.Commit(Session);
            W.Shared.Committed[W.Index].store(Mine);
            W.DropRecord(Record);
            W.Require(Manager.UnlockRecord(Session, Locks, ID), "record unlock");
            W.Drop(TableCommitLock);
            W.Drop(TableWriteLock);
            W.Require(Manager.ReleaseTransactionLocks(Session), "transaction release");

            // Edit a record under an edit lock, as the dataset layer does.
            W.Require(Manager.LockTable(Session, TableEditLock, TVDBEditLocks::Ignore,
                                        TVDBLockSection::Enter, {.Tries = Tries, .DelayMs = Delay},
                                        Locks),
                      "edit lock");
            W.Hold(TableEditLock);
            W.Require(Manager.LockRecord(Session, Locks, {.Tries = Tries, .DelayMs = Delay}, ID),
                      "edit record lock");
            W.HoldRecord(Record);
            W.DropRecord(Record);
            W.Require(Manager.UnlockRecord(Session, Locks, ID), "edit record unlock");
            W.Drop(TableEditLock);
            W.Require(Manager.UnlockTable(Session, TableEditLock, TVDBUnlockCount::One,
                                          TVDBNotHeld::Raise, Locks),
                      "edit unlock");

            // Every commit published before the read lock is visible under it.
            int32_t Published[Processes];
            for (int32_t P = 0; P < Processes; ++P) Published[P] = W.Shared.Committed[P].load();
            W.Require(Manager.LockTable(Session, TableReadLock, TVDBEditLocks::Ignore,
                                        TVDBLockSection::Enter, {.Tries = Tries, .DelayMs = Delay},
                                        Locks),
                      "read lock");
            W.Hold(TableReadLock);
            ReadCounters(Data, Session, Values);
            for (int32_t P = 0; P < Processes; ++P) {
                if (Values[P] < Published[P]) W.Shared.StaleReads.fetch_add(1);
            }
            W.Drop(TableReadLock);
            W.Require(Manager.UnlockTable(Session, TableReadLock, TVDBUnlockCount::One,
                                          TVDBNotHeld::Raise, Locks),
                      "read unlock");
        }
        Sessions.DisconnectSession(Session);
    }

    int32_t Table = -1;
    int32_t DataPage = -1;
};

TEST_F(MultiProcessLockTest, FourProcessesNeverHoldConflictingLocksAndSeeEachOthersCommits) {
    void* Memory =
        mmap(nullptr, sizeof(TShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(Memory, MAP_FAILED);
    TShared& Shared = *new (Memory) TShared{};

    pid_t Children[Processes];
    for (int32_t P = 0; P < Processes; ++P) {
        Children[P] = fork();
        ASSERT_GE(Children[P], 0);
        if (Children[P] == 0) {
            TWorker Worker(Shared, P);
            try {
                Work(Worker);
            } catch (const std::exception& E) {
                Worker.Require(false, E.what());
            }
            _exit(0);
        }
    }
    for (int32_t P = 0; P < Processes; ++P) {
        int Status = -1;
        ASSERT_EQ(waitpid(Children[P], &Status, 0), Children[P]);
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
            << "process " << P << ": " << Shared.Failure[P];
    }
    EXPECT_EQ(Shared.Conflicts.load(), 0);
    EXPECT_EQ(Shared.StaleReads.load(), 0);

    TVDBDiskPageManager Pages;
    OpenShared(Pages);
    TVDBInternalDBTransactedAccessFile Data(&Pages, ptTableMetaData);
    Data.OpenFile(DataPage);
    int32_t Values[Processes];
    ReadCounters(Data, SystemSessionID, Values);
    for (int32_t P = 0; P < Processes; ++P) EXPECT_EQ(Values[P], Iterations) << P;
    // Every slot is free again.
    TVDBActiveSessionsFile Sessions(&Pages);
    Sessions.OpenFile(3);
    EXPECT_FALSE(Sessions.File->IsRegionLocked(0, Sessions.MaxSessions));
    munmap(Memory, sizeof(TShared));
}

}  // namespace
