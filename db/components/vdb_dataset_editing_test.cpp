// The engine dataset's edit protocol over memory and disk tables: insert, edit,
// post, cancel and delete through the cursor, the refusals of a read-only
// or closed dataset and the cursor's record-level errors.
#include <gtest/gtest.h>

#include "db/components/database_component.h"
#include "db/components/engine_error.h"
#include "db/components/local_cursor.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/test_dataset.h"
#include "db/components/vdb_dataset.h"
#include "db/foundation/errors/error_code_of_test_util.h"
#include "db/storage/pages/storage_test_util.h"

namespace {

using TEditTable = TTestDataSet;

// Checks edits by writing through one dataset and reading through a second one on the same table,
// so a change counts only once it has reached the shared table. The first fixture does this on a
// memory table, the second on a database file. Both start the session layer before opening
// anything and close the datasets before they free what lies beneath. The conflict tests have both
// datasets stand on the same record before one of them changes it.
class VDBDataSetEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartSessionLayer();
        Bed = std::make_unique<TLocalCursorBed>("MEMORY");
        CreatePeopleRows(*Bed, {{1, "P1"}, {2, "P2"}, {3, "P3"}});
        for (TEditTable* T : {&Table, &Other}) {
            T->SetDatabaseName("MEMORY");
            T->Open();
        }
    }
    void TearDown() override {
        Table.Close();
        Other.Close();
        Bed.reset();
        StopSessionLayer();
    }

    static std::vector<std::string> Names(TEditTable& T) {
        std::vector<std::string> Result;
        // Without the refresh the rows could be those read before the other dataset posted. The
        // loop leaves T past its last row, so a test has to position it again before editing.
        T.Refresh();
        for (T.First(); !T.Eof(); T.Next()) Result.push_back(T.FieldByName("Name")->AsString());
        return Result;
    }

    std::unique_ptr<TLocalCursorBed> Bed;
    TEditTable Table;
    TEditTable Other;
};

TEST_F(VDBDataSetEditingTest, InsertEditAndDeleteReachTheTable) {
    Table.Append();
    Table.FieldByName("ID")->SetAsInteger(4);
    Table.FieldByName("Name")->SetAsString("P4");
    Table.Post();
    EXPECT_EQ(Table.State(), dsBrowse);
    EXPECT_EQ(Names(Other), (std::vector<std::string>{"P1", "P2", "P3", "P4"}));

    Table.First();
    Table.Edit();
    Table.FieldByName("Name")->SetAsString("Ann");
    Table.Post();
    EXPECT_EQ(Names(Other), (std::vector<std::string>{"Ann", "P2", "P3", "P4"}));

    // First and Next lead to the second row, P2, and deleting it leaves Ann, P3 and P4.
    Table.First();
    Table.Next();
    Table.Delete();
    EXPECT_EQ(Names(Other), (std::vector<std::string>{"Ann", "P3", "P4"}));
    EXPECT_EQ(Table.RecordCount(), 3);
}

TEST_F(VDBDataSetEditingTest, CancelLeavesTheTableAsItWas) {
    Table.First();
    Table.Edit();
    Table.FieldByName("Name")->SetAsString("Changed");
    Table.Cancel();
    Table.Insert();
    Table.FieldByName("ID")->SetAsInteger(9);
    // The insert held only an ID when it was dropped; no row 9 may show up.
    Table.Cancel();
    EXPECT_EQ(Names(Other), (std::vector<std::string>{"P1", "P2", "P3"}));
    // The record lock went with the cancel: the other dataset can edit it.
    Other.First();
    Other.Edit();
    Other.FieldByName("Name")->SetAsString("Bo");
    Other.Post();
    EXPECT_EQ(Names(Table), (std::vector<std::string>{"Bo", "P2", "P3"}));
}

TEST_F(VDBDataSetEditingTest, ClosingInTheMiddleOfAnInsertCancelsIt) {
    Table.Append();
    Table.FieldByName("ID")->SetAsInteger(7);
    Table.FieldByName("Name")->SetAsString("P7");
    Table.Close();
    EXPECT_FALSE(Table.Active());
    EXPECT_EQ(Names(Other), (std::vector<std::string>{"P1", "P2", "P3"}));
    // Reopening shows that the insert left nothing behind: still the three starting rows.
    Table.Open();
    EXPECT_EQ(Table.RecordCount(), 3);
}

TEST_F(VDBDataSetEditingTest, ARecordChangedByAnotherUserRefusesThePostAndKeepsTheState) {
    Table.First();
    // Both datasets stand on P1 before it changes, so Table goes into its edit with the old
    // record.
    Other.First();
    Other.Edit();
    Other.FieldByName("Name")->SetAsString("Theirs");
    Other.Post();
    Table.Edit();
    Table.FieldByName("Name")->SetAsString("Mine");
    // The image taken when the edit began is kept, so posting again
    // still sees the other user's change.
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        try {
            Table.Post();
            FAIL() << "the post over a changed record went through";
        } catch (const EVDBEngineError& E) {
            EXPECT_EQ(E.ErrorCode, VDBEngineResult::ModifiedOnUpdate);
        }
        EXPECT_EQ(Table.State(), dsEdit);
    }
    Table.Cancel();
    // Names refreshes Table, so the next edit starts from the other user's value and its post goes
    // through.
    EXPECT_EQ(Names(Table), (std::vector<std::string>{"Theirs", "P2", "P3"}));
    Table.First();
    Table.Edit();
    Table.FieldByName("Name")->SetAsString("Mine");
    Table.Post();
    EXPECT_EQ(Names(Other), (std::vector<std::string>{"Mine", "P2", "P3"}));
}

TEST_F(VDBDataSetEditingTest, AFailedPostRaisesTheCursorsErrorAndStaysInItsState) {
    Table.Append();
    Table.FieldByName("ID")->SetAsInteger(1);  // the primary key is taken
    Table.FieldByName("Name")->SetAsString("Twin");
    EXPECT_THROW(Table.Post(), EVDBEngineError);
    EXPECT_EQ(Table.State(), dsInsert);
    // The insert is still open, so a new key is enough; the name Twin is kept from before.
    Table.FieldByName("ID")->SetAsInteger(5);
    Table.Post();
    EXPECT_EQ(Names(Other), (std::vector<std::string>{"P1", "P2", "P3", "Twin"}));
}

TEST_F(VDBDataSetEditingTest, ReadOnlyAndClosedDatasetsRefuseWithTheirCodes) {
    Table.ReadOnly = true;
    EXPECT_FALSE(Table.CanModify());
    // The internal methods are called directly so that their own error codes can be compared.
    EXPECT_EQ(NativeErrorOf([&] { Table.InternalDelete(); }), 10069);
    Table.ReadOnly = false;
    // Writable again but with no edit begun, so the post is refused with a code of its own.
    EXPECT_EQ(NativeErrorOf([&] { Table.InternalPost(); }), 10030);
    Table.Close();
    // After Close both calls answer with codes different from those of the open dataset.
    EXPECT_EQ(NativeErrorOf([&] { Table.InternalDelete(); }), 10068);
    EXPECT_EQ(NativeErrorOf([&] { Table.InternalPost(); }), 10029);
}

}  // namespace

namespace {

class VDBDataSetDiskEditingTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        StartSessionLayer();
        const std::string Path = PathOf("main.vdb");
        Db = std::make_unique<TVDBDatabase>();
        Db->SetName("MainComponent");
        Db->SetDatabaseName("Main");
        Db->SetDatabaseFileName(Path);
        Db->CreateDatabase();
        {
            // The inner block ends the bed's life before the two datasets open the same database.
            TLocalCursorBed Bed("Main", Path);
            CreatePeopleRows(Bed, {{1, "P1"}, {2, "P2"}});
        }
        for (TTestDataSet* T : {&Table, &Other}) {
            T->SetDatabaseName("Main");
            T->Open();
        }
    }
    void TearDown() override {
        Table.Close();
        Other.Close();
        Db.reset();
        StopSessionLayer();
        // The folder goes last, after the datasets, the database and the session layer are done
        // with the file.
        TScratchFolderTest::TearDown();
    }

    std::unique_ptr<TVDBDatabase> Db;
    TTestDataSet Table;
    TTestDataSet Other;
};

TEST_F(VDBDataSetDiskEditingTest, EditsReachTheFileAndAStaleEditIsRefused) {
    Table.Append();
    Table.FieldByName("ID")->SetAsInteger(3);
    Table.FieldByName("Name")->SetAsString("P3");
    Table.Post();
    Table.First();
    Table.Delete();
    Other.Refresh();
    // Two rows from the setup, one added and one deleted leave two, P2 and P3.
    EXPECT_EQ(Other.RecordCount(), 2);
    Other.First();
    EXPECT_EQ(Other.FieldByName("Name")->AsString(), "P2");

    // Table is placed on P2 before Other changes it, so its later edit starts from a stale record.
    Table.First();
    Other.Edit();
    Other.FieldByName("Name")->SetAsString("Theirs");
    Other.Post();
    Table.Edit();
    Table.FieldByName("Name")->SetAsString("Mine");
    EXPECT_THROW(Table.Post(), EVDBEngineError);
    EXPECT_EQ(Table.State(), dsEdit);
    Table.Cancel();
    Table.Refresh();
    Table.First();
    EXPECT_EQ(Table.FieldByName("Name")->AsString(), "Theirs");
}

}  // namespace
