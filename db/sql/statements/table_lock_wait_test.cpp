// A query waits for the tables another session has locked: it tries again
// after each pause and gives up with 20225 when the lock outlasts its
// tries, holding no lock of its own afterwards.
#include <gtest/gtest.h>

#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/testing/sql_test_bed.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/system/table_lock_manager.h"
#include "db/storage/system/table_locks.h"

namespace {

using Strings = std::vector<std::string>;

class TableLockWaitTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        Db->MultiUser = true;
        Bed->Session.MultiUser = true;
        CreateRows("a", {"A"}, {{1}, {2}});
        CreateRows("b", {"B"}, {{3}});
        OldPause = TVDBSQLCursorCommand::LockPause;
        Pauses = 0;
        TVDBSQLCursorCommand::LockPause = [] { ++Pauses; };
    }
    void TearDown() override {
        TVDBSQLCursorCommand::LockPause = OldPause;
        TSQLTestBed::TearDown();
    }

    TVDBDatabaseTableLockManager& LockManager() {
        auto* Disk = dynamic_cast<TVDBDiskDatabaseData*>(Bed->Session.DatabaseData);
        if (Disk == nullptr) throw std::runtime_error("not a database file");
        return *Disk->GetTableLockManager();
    }

    static inline int32_t Pauses = 0;
    void (*OldPause)() = nullptr;
};

// The other session's commit lock (which keeps readers out) moves from b
// to a while the query opens b, the first time the query waits: the query
// has read both tables' structure and then finds a locked.
TEST_P(TableLockWaitTest, AQueryGivesUpOnALockHeldByAnotherSessionAndRunsOnceItIsGone) {
    TBufferedCursor& OtherA = Bed->NewCursor("a");
    TBufferedCursor& OtherB = Bed->NewCursor("b");
    OtherA.OpenWithBuffers();
    OtherB.OpenWithBuffers();
    ASSERT_TRUE(OtherB.LockTable(TableCommitLock));
    bool Moved = false;
    LockManager().Sleep = [&](int32_t) {
        if (Moved) return;
        Moved = true;
        EXPECT_TRUE(OtherB.UnlockTable(TableCommitLock));
        EXPECT_TRUE(OtherA.LockTable(TableCommitLock));
    };
    EXPECT_EQ(CodeOf("SELECT A, B FROM a, b"), VDBError::SQLTableLocked);
    EXPECT_TRUE(Moved);
    EXPECT_EQ(Pauses, TVDBSQLCursorCommand::LockAttempts);
    Processor.reset();
    // The refused query holds no lock: the other session's exclusive lock
    // on b is granted at once.
    ASSERT_TRUE(OtherA.UnlockTable(TableCommitLock));
    LockManager().Sleep = [](int32_t) { ADD_FAILURE() << "a lock was waited for"; };
    ASSERT_TRUE(OtherB.LockTable(TableExclusiveLock));
    ASSERT_TRUE(OtherB.UnlockTable(TableExclusiveLock));
    Pauses = 0;
    EXPECT_EQ(Run("SELECT A, B FROM a, b ORDER BY A"), (Strings{"1|3", "2|3"}));
    EXPECT_EQ(Pauses, 0);
    LockManager().Sleep = [](int32_t) {};
    OtherA.Close();
    OtherB.Close();
}

INSTANTIATE_TEST_SUITE_P(Databases, TableLockWaitTest, ::testing::Values(true),
                         TTableTestBed::ParamName);

}  // namespace
