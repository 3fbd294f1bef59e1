// The engine dataset's edit protocol over memory and disk tables: insert, edit,
// post, cancel and delete through the cursor, rows appended through the
// cursor alone, the refusals of a read-only or closed dataset and the
// cursor's record-level errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/engine_error.h"
#include "db/components/local/local_cursor.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/test_dataset.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/cursor.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/dataset/field.h"

namespace {

using TEditTable = TTestDataSet;

// The engine's code and text an action raises; "0" when it raises none.
std::string EngineErrorOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EVDBEngineError& E) {
        return std::to_string(E.ErrorCode) + " " + E.what();
    }
    return "0";
}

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

    // Rows through the cursor alone (BeginDirectAppend): the table's key
    // and NOT NULL constraint make its fields required in the component,
    // which keeps rows off that path; the cursor checks the constraints
    // either way.
    void AllowDirectAppends() {
        for (TField* Field : Table.Fields()) Field->Required = false;
    }
    // A row with the ID and, unless empty, the name written through the
    // cursor alone; the post's error, "0" when it went in.
    std::string AppendDirectly(int32_t Id, const std::string& Name) {
        Table.BeginDirectAppend();
        TVDBCursor& Cursor = *Table.GetCursor();
        TVDBVariant Value;
        Value.SetAsInteger(Id);
        Cursor.SetFieldValue(Value, 0, nullptr, true);
        if (!Name.empty()) {
            Value.Clear(0);
            Value.SetAsString(Name);
            Cursor.SetFieldValue(Value, 1, nullptr, true);
        }
        const std::string Error = EngineErrorOf([&] { Table.PostDirectAppend(); });
        if (Error != "0") Table.CancelDirectAppend();
        return Error;
    }
    // The same row through Append and Post.
    std::string AppendThroughTheDataSet(int32_t Id, const std::string& Name) {
        Table.Append();
        Table.FieldByName("ID")->SetAsInteger(Id);
        if (!Name.empty()) Table.FieldByName("Name")->SetAsString(Name);
        const std::string Error = EngineErrorOf([&] { Table.Post(); });
        if (Error != "0") Table.Cancel();
        return Error;
    }
    static std::vector<std::string> Names(TEditTable& T) {
        std::vector<std::string> Result;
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
    Table.Open();
    EXPECT_EQ(Table.RecordCount(), 3);
}

TEST_F(VDBDataSetEditingTest, ARecordChangedByAnotherUserRefusesThePostAndKeepsTheState) {
    Table.First();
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
    Table.FieldByName("ID")->SetAsInteger(5);
    Table.Post();
    EXPECT_EQ(Names(Other), (std::vector<std::string>{"P1", "P2", "P3", "Twin"}));
}

// Rows appended through the cursor alone reach the table as Insert and
// Post would put them there, a refused row raises the same error and leaves
// nothing, and the record ring is read back at the end.
TEST_F(VDBDataSetEditingTest, RowsAppendedDirectlyReachTheTableAndTheRingIsReadBack) {
    AllowDirectAppends();
    ASSERT_TRUE(Table.CanAppendDirectly());
    EXPECT_EQ(AppendDirectly(4, "P4"), "0");
    EXPECT_EQ(AppendDirectly(5, "P5"), "0");
    Table.EndDirectAppend();
    EXPECT_EQ(Table.State(), dsBrowse);
    EXPECT_EQ(Table.RecordCount(), 5);
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(Names(Other), (std::vector<std::string>{"P1", "P2", "P3", "P4", "P5"}));
    // The dataset edits on as before.
    EXPECT_EQ(AppendThroughTheDataSet(6, "P6"), "0");
    EXPECT_EQ(Names(Other), (std::vector<std::string>{"P1", "P2", "P3", "P4", "P5", "P6"}));
}

TEST_F(VDBDataSetEditingTest, ARowRefusedOnTheDirectPathRaisesWhatPostRaisesAndLeavesNothing) {
    AllowDirectAppends();
    const struct {
        const char* What;
        int32_t Id;
        const char* Name;
    } Cases[] = {
        {"a key the table holds", 1, "Twin"},
        {"no value where the table wants one", 7, ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const std::string Expected = AppendThroughTheDataSet(Case.Id, Case.Name);
        ASSERT_NE(Expected, "0");
        ASSERT_TRUE(Table.CanAppendDirectly());
        EXPECT_EQ(AppendDirectly(Case.Id, Case.Name), Expected);
        // The next row goes in, and only it.
        EXPECT_EQ(AppendDirectly(8, "P8"), "0");
        Table.EndDirectAppend();
        EXPECT_EQ(Names(Other), (std::vector<std::string>{"P1", "P2", "P3", "P8"}));
        Table.Last();
        Table.Delete();
    }
}

TEST_F(VDBDataSetEditingTest, OnlyABrowsingWritableDataSetWithoutRequiredFieldsAppendsDirectly) {
    EXPECT_FALSE(Table.CanAppendDirectly());  // required fields
    AllowDirectAppends();
    EXPECT_TRUE(Table.CanAppendDirectly());
    Table.Edit();
    EXPECT_FALSE(Table.CanAppendDirectly());
    Table.Cancel();
    Table.ReadOnly = true;
    EXPECT_FALSE(Table.CanAppendDirectly());
    Table.ReadOnly = false;
    Table.BeginDirectAppend();
    EXPECT_FALSE(Table.CanAppendDirectly());  // one row at a time
    Table.CancelDirectAppend();
    Table.EndDirectAppend();
    EXPECT_TRUE(Table.CanAppendDirectly());
    Table.Close();
    EXPECT_FALSE(Table.CanAppendDirectly());
}

TEST_F(VDBDataSetEditingTest, ReadOnlyAndClosedDatasetsRefuseWithTheirCodes) {
    Table.ReadOnly = true;
    EXPECT_FALSE(Table.CanModify());
    EXPECT_EQ(NativeErrorOf([&] { Table.InternalDelete(); }), 10069);
    Table.ReadOnly = false;
    EXPECT_EQ(NativeErrorOf([&] { Table.InternalPost(); }), 10030);
    Table.Close();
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
    EXPECT_EQ(Other.RecordCount(), 2);
    Other.First();
    EXPECT_EQ(Other.FieldByName("Name")->AsString(), "P2");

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
