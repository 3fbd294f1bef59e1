// UPDATE, DELETE and INSERT against a second process that holds a lock on
// the same database file: a row lock makes UPDATE try again once the lock
// is gone, counting each row once; a table lock makes each statement give
// up after its tries with "Table is locked", changing nothing. No test
// sleeps: the statement's pauses and the lock waits are counted instead.
#include <gtest/gtest.h>

#include <memory>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/components/local/engine_error.h"
#include "db/components/local/lock_waits.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/lock_holder_process.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/sql/statements/delete_statement.h"
#include "db/sql/statements/dml_support.h"
#include "db/sql/statements/insert_statement.h"
#include "db/sql/statements/sql_processor.h"
#include "db/sql/statements/update_statement.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/system/table_lock_manager.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

using Strings = std::vector<std::string>;

// The process holding the lock and what the statement's pauses did; globals
// because the statement's pause is a plain function.
TLockHolderProcess* Holder = nullptr;
std::vector<int32_t> Pauses;

// Tells the holder to let go and waits for it to end.
void ReleaseChild() {
    EXPECT_TRUE(Holder->Finish());
}

class DMLTwoProcessTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        StartSessionLayer();
        InstallSQLProcessor();
        Path = PathOf("main.vdb");
        OldSleeper = SetLockWaitSleeper([](int32_t) {});
        OldPause = TVDBDMLWaits::Pause;
        Pauses.clear();
        {
            TVDBLocalSession Creator;
            Creator.DatabaseName = "Main";
            Creator.DatabaseFileName = Path;
            Creator.CreateDatabase();
            TLocalCursorBed Setup("Main", Path);
            Setup.Session.MultiUser = true;
            TBufferedCursor& C = Setup.NewCursor();
            TLocalCursorBed::CreatePeople(C);
            for (int32_t Id : {1, 2, 3}) ASSERT_EQ(TLocalCursorBed::Insert(C, Id, "P"), 0);
        }
        Holder = &Child;
    }
    void TearDown() override {
        ReleaseChild();
        Holder = nullptr;
        Processor.reset();
        Query.reset();
        Db.reset();
        TVDBDMLWaits::Pause = OldPause;
        SetLockWaitSleeper(OldSleeper);
        StopSessionLayer();
        TScratchFolderTest::TearDown();
    }

    // Runs Hold in a child on its own connection to the file; it reports
    // and keeps what it holds until ReleaseChild, then lets go (Release).
    void StartHolder(TLockHolderProcess::TCursorAction Hold,
                     TLockHolderProcess::TCursorAction Release) {
        ASSERT_TRUE(Child.Start("Main", Path, "People", Hold, Release));
        // This process connects only now, with nothing of the child's.
        Db = std::make_unique<TVDBDatabase>();
        Db->SetDatabaseName("Main");
        Db->SetDatabaseFileName(Path);
        Db->MultiUser = true;
        Db->SetConnected(true);
        auto* Disk = dynamic_cast<TVDBDiskDatabaseData*>(Db->GetHandle()->DatabaseData);
        ASSERT_NE(Disk, nullptr);
        Disk->GetTableLockManager()->Sleep = [](int32_t) {};
        Query = std::make_unique<TVDBTable>();
        Query->SetDatabaseName("Main");
    }

    Strings Run(const std::string& Text) {
        Processor = std::make_unique<TVDBSQLProcessor>(Query.get());
        Processor->SetSQLText(Text);
        Strings Result;
        if (Processor->Execute() == nullptr) return Result;
        TVDBTable& Table = *Processor->LastCommand()->GetResultTable();
        for (Table.First(); !Table.Eof(); Table.Next()) {
            Result.push_back(Table.Fields()[0]->AsString() + "|" + Table.Fields()[1]->AsString());
        }
        return Result;
    }

    std::string Path;
    TLockHolderProcess Child;
    std::unique_ptr<TVDBDatabase> Db;
    std::unique_ptr<TVDBTable> Query;
    std::unique_ptr<TVDBSQLProcessor> Processor;
    TVDBLockWaitSleeper OldSleeper;
    void (*OldPause)(int32_t) = nullptr;
};

TEST_F(DMLTwoProcessTest, AnUpdateMeetingARowLockTriesAgainAndCountsEachRowOnce) {
    StartHolder(
        [](TBufferedCursor& C) {
            if (!C.Seek(2)) throw std::runtime_error("no record");
            C.BeginEdit();
        },
        [](TBufferedCursor& C) { C.CancelEdit(false); });
    // The first attempt meets the child's lock on the second row and is
    // taken back; during its pause the child lets go.
    TVDBDMLWaits::Pause = [](int32_t Ms) {
        Pauses.push_back(Ms);
        ReleaseChild();
    };
    Run("UPDATE People SET ID = ID + 10");
    EXPECT_EQ(Processor->GetRowsAffected(), 3);
    EXPECT_EQ(Pauses, (std::vector<int32_t>{TVDBDMLWaits::UpdateRetryPauseMs}));
    EXPECT_EQ(Run("SELECT ID, Name FROM People ORDER BY ID"), (Strings{"11|P", "12|P", "13|P"}));
}

TEST_F(DMLTwoProcessTest, RowsOfOneStatementCommitTogetherWhileAnotherProcessEdits) {
    StartHolder(
        [](TBufferedCursor& C) {
            if (!C.Seek(2)) throw std::runtime_error("no record");
            C.BeginEdit();
        },
        [](TBufferedCursor& C) { C.CancelEdit(false); });
    TVDBDMLWaits::Pause = [](int32_t Ms) { Pauses.push_back(Ms); };
    Run("INSERT INTO People (ID, Name) VALUES (4, 'A'), (5, 'B'), (6, 'C')");
    EXPECT_EQ(Processor->GetRowsAffected(), 3);
    // The last row repeats a key: the statement's rows go again, the
    // table's header (its record count) with them.
    EXPECT_THROW(Run("INSERT INTO People (ID, Name) VALUES (7, 'D'), (8, 'E'), (1, 'F')"),
                 EVDBEngineError);
    EXPECT_EQ(Run("SELECT COUNT(*), MAX(ID) FROM People"), (Strings{"6|6"}));
    Run("DELETE FROM People WHERE ID > 4");
    EXPECT_EQ(Processor->GetRowsAffected(), 2);
    EXPECT_EQ(Run("SELECT COUNT(*), MAX(ID) FROM People"), (Strings{"4|4"}));
    EXPECT_TRUE(Pauses.empty());
}

TEST_F(DMLTwoProcessTest, ATableLockOfAnotherProcessStopsEveryStatementUnchanged) {
    StartHolder(
        [](TBufferedCursor& C) {
            if (!C.LockTable(3, LockWaitOnce)) C.LastErrorCode = -13;
        },
        [](TBufferedCursor& C) { C.UnlockTable(3, TVDBNotHeld::Raise); });
    TVDBDMLWaits::Pause = [](int32_t Ms) { Pauses.push_back(Ms); };
    const std::vector<std::pair<std::string, int32_t>> Cases = {
        {"UPDATE People SET Name = 'Q'", VDBError::RowChangeTableLocked},
        {"DELETE FROM People WHERE ID = 1", VDBError::RowChangeTableLocked},
        {"INSERT INTO People (ID, Name) VALUES (4, 'R')", VDBError::InsertTableLocked},
    };
    for (const auto& [Text, Code] : Cases) {
        Pauses.clear();
        EXPECT_EQ(NativeErrorOf([&] { Run(Text); }), Code) << Text;
        // Every try but the last is followed by a pause.
        EXPECT_EQ(Pauses.size(), static_cast<size_t>(TVDBDMLWaits::TableLockTries - 1)) << Text;
    }
    ReleaseChild();
    EXPECT_EQ(Run("SELECT ID, Name FROM People ORDER BY ID"), (Strings{"1|P", "2|P", "3|P"}));
}

}  // namespace
