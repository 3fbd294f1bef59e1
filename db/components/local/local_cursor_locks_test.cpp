// The table and record locks the record protocol takes and gives back in
// multi-user mode, seen through a stand-in database file that records them.
#include <gtest/gtest.h>

#include "db/components/local/engine_error.h"
#include "db/components/local/lock_waits.h"
#include "db/components/testing/fake_disk_database.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

using TCalls = std::vector<std::string>;

class LocalCursorLocksTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        StartLocalEngine();
        Access = std::make_unique<TFakeDiskDatabaseAccess>();
        const std::string Path = PathOf("shared.vdb");
        WriteFileBytes(Path, {1});
        Access->Files[CanonicalDatabasePath(Path)] = {};
        OldSleeper = SetLockWaitSleeper([this](int32_t Ms) { Slept += Ms; });
        Bed = std::make_unique<TLocalCursorBed>("Main", Path);
        Bed->Session.MultiUser = true;
        C = &Bed->NewCursor();
        TLocalCursorBed::CreatePeople(*C);
        ASSERT_EQ(TLocalCursorBed::Insert(*C, 1, "Ann"), 0);
        ASSERT_TRUE(C->Seek(1));
        // Drops whatever the setup logged, so that the expected lists hold only the calls of the
        // test.
        Access->Calls.clear();
    }
    void TearDown() override {
        Bed.reset();
        StopLocalEngine();
        Access.reset();
        SetLockWaitSleeper(OldSleeper);
        TScratchFolderTest::TearDown();
    }
    // Hands over the log and leaves it empty: each check sees only the calls since the one before.
    TCalls TakeCalls() { return std::exchange(Access->Calls, {}); }

    std::unique_ptr<TFakeDiskDatabaseAccess> Access;
    std::unique_ptr<TLocalCursorBed> Bed;
    // Belongs to Bed and must not be used once Bed is reset.
    TBufferedCursor* C = nullptr;
    TVDBLockWaitSleeper OldSleeper;
    int64_t Slept = 0;
};

TEST_F(LocalCursorLocksTest, AnEditHoldsItsLocksUntilPostAndAFailedCheckKeepsThem) {
    C->BeginEdit();
    ASSERT_EQ(C->LastErrorCode, 0);
    EXPECT_EQ(TakeCalls(), (TCalls{"LockTable 2", "LockRecord"}));
    C->KeepBeforeEdit();
    SetFieldNull(C->RecordBuffer, 1, true);  // Name is NOT NULL
    C->PostRecord(false);
    EXPECT_EQ(C->LastErrorCode, VDBEngineResult::CheckFailed);
    // The failed post gives back only lock 4, which it took itself. Lock 2 and the record lock
    // stay, so the corrected post below needs no new BeginEdit.
    EXPECT_EQ(TakeCalls(), (TCalls{"LockTable 4", "UnlockTable 4"}));
    C->SetText(1, "Ada");
    C->PostRecord(false);
    EXPECT_EQ(C->LastErrorCode, 0);
    EXPECT_EQ(TakeCalls(),
              (TCalls{"LockTable 4", "UnlockRecord", "UnlockTable 2", "UnlockTable 4"}));
}

TEST_F(LocalCursorLocksTest, ACancelGivesTheEditLocksBack) {
    C->BeginEdit();
    TakeCalls();
    C->CancelEdit(false);
    EXPECT_EQ(TakeCalls(), (TCalls{"UnlockRecord", "UnlockTable 2"}));
}

TEST_F(LocalCursorLocksTest, RefusedLocksGiveTheirCodesAndLeaveNothingHeld) {
    Access->RefusedRecordLocks = 1;
    C->BeginEdit();
    EXPECT_EQ(C->LastErrorCode, VDBEngineResult::RecordLocked);
    // The table lock was granted before the record lock was refused, so it has to be given back.
    EXPECT_EQ(TakeCalls(), (TCalls{"LockTable 2", "LockRecord", "UnlockTable 2"}));
    Access->RefusedTableLocks = 1;
    C->BeginEdit();
    EXPECT_EQ(C->LastErrorCode, VDBEngineResult::TableLocked);
    // A refused table lock ends the edit at once: no record lock is tried and there is nothing to
    // undo.
    EXPECT_EQ(TakeCalls(), (TCalls{"LockTable 2"}));

    // Post and delete try single locks, sleeping between tries.
    Access->RefusedTableLocks = 3;
    C->DeleteRecord();
    EXPECT_EQ(C->LastErrorCode, 0);
    // Three refused tries, then a fourth that succeeds: the waits between them add up to 300 ms.
    EXPECT_EQ(Slept, 300);
    EXPECT_EQ(C->GetRecordCount(), 0);
}

TEST_F(LocalCursorLocksTest, InsideATransactionTheTransactionLockIsTakenAndKept) {
    Bed->Session.StartTransaction();
    C->BeginEdit();
    EXPECT_EQ(TakeCalls(), (TCalls{"LockTable 3", "LockRecord"}));
    C->KeepBeforeEdit();
    C->SetText(1, "Ada");
    C->PostRecord(false);
    EXPECT_EQ(C->LastErrorCode, 0);
    // No "UnlockTable 3" follows the post: the transaction's lock outlasts the edit.
    EXPECT_EQ(TakeCalls(), (TCalls{"LockTable 3", "UnlockRecord", "UnlockTable 2"}));
    Bed->Session.Commit(false);
}

}  // namespace
