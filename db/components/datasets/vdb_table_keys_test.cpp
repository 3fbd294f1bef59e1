// The table component's key search and ranges on the in-memory database and
// on a database file.
#include <gtest/gtest.h>

#include "db/components/testing/table_test_bed.h"
#include "db/storage/system/table_locks.h"
#include "platform/dataset/field.h"

namespace {

class VDBTableKeysTest : public TTableTestBed {
protected:
    // "window" with the keys (1,1) (1,2) (1,3) (2,1) (2,2) (4,1), stored out
    // of key order; primary index "IndexName" on windowID;ID.
    TVDBTable& OpenWindows() {
        CreateWindowTable({{2, 2}, {1, 3}, {4, 1}, {1, 1}, {2, 1}, {1, 2}});
        TVDBTable& Table = NewTable("window");
        Table.SetIndexFieldNames("windowID;ID");
        Table.Open();
        return Table;
    }
    static std::string Current(TVDBTable& Table) { return Table.FieldByName("Text")->AsString(); }
    static std::vector<TVariant> Key(std::initializer_list<int> Values) {
        std::vector<TVariant> Result;
        for (int Value : Values) Result.emplace_back(Value);
        return Result;
    }
};

TEST_P(VDBTableKeysTest, FindKeySearchesTheGivenLeadingKeyFields) {
    TVDBTable& Table = OpenWindows();
    struct TCase {
        std::vector<TVariant> Key;
        bool Found;
        std::string Text;
    };
    const std::vector<TCase> Cases = {
        {Key({2, 2}), true, "2.2"},
        // One value searches on the first key field only.
        {Key({1}), true, "1.1"},
        {Key({2}), true, "2.1"},
        {Key({4, 1}), true, "4.1"},
    };
    for (const TCase& Case : Cases) {
        EXPECT_EQ(Table.FindKey(Case.Key), Case.Found);
        EXPECT_EQ(Current(Table), Case.Text);
    }
    // The ring around the found record reads on in key order.
    ASSERT_TRUE(Table.FindKey(Key({1, 2})));
    Table.Next();
    EXPECT_EQ(Current(Table), "1.3");
    Table.Next();
    EXPECT_EQ(Current(Table), "2.1");
}

TEST_P(VDBTableKeysTest, AMissingKeyLeavesTheTableWhereItWasWithoutScrolling) {
    TVDBTable& Table = OpenWindows();
    ASSERT_TRUE(Table.FindKey(Key({2, 1})));
    int Scrolled = 0;
    Table.AfterScroll = [&](TDataSet&) { ++Scrolled; };
    for (const auto& Missing : {Key({3}), Key({1, 9}), Key({9, 9}), Key({0})}) {
        EXPECT_FALSE(Table.FindKey(Missing));
        EXPECT_EQ(Current(Table), "2.1");
    }
    EXPECT_EQ(Scrolled, 0);
    Table.Next();
    EXPECT_EQ(Current(Table), "2.2");
}

TEST_P(VDBTableKeysTest, KeyOperationsNeedACurrentIndexAndAsManyKeyFields) {
    TVDBTable& Table = OpenWindows();
    EXPECT_THROW(Table.FindKey(Key({1, 1, 1})), EDatabaseError);
    Table.SetIndexFieldNames("");
    try {
        Table.FindKey(Key({1}));
        FAIL() << "a key search without an index";
    } catch (const EDatabaseError& Error) {
        EXPECT_NE(std::string(Error.what()).find("No index currently active"), std::string::npos);
    }
    EXPECT_THROW(Table.FindNearest(Key({1})), EDatabaseError);
    EXPECT_THROW(Table.SetRange(Key({1}), Key({1})), EDatabaseError);
    EXPECT_EQ(Table.State(), dsBrowse);
}

TEST_P(VDBTableKeysTest, AKeyValueTheFieldCannotTakeLeavesTheTableBrowsing) {
    TVDBTable& Table = OpenWindows();
    ASSERT_TRUE(Table.FindKey(Key({2, 1})));
    EXPECT_ANY_THROW(Table.FindKey({TVariant(std::string("two"))}));
    EXPECT_EQ(Table.State(), dsBrowse);
    EXPECT_FALSE(Table.Modified());
    EXPECT_EQ(Current(Table), "2.1");
    EXPECT_ANY_THROW(Table.SetRange({TVariant(1)}, {TVariant(std::string("x"))}));
    EXPECT_EQ(Table.State(), dsBrowse);
    EXPECT_EQ(Table.RecordCount(), 6);
    EXPECT_TRUE(Table.FindKey(Key({4})));
    EXPECT_EQ(Current(Table), "4.1");
}

TEST_P(VDBTableKeysTest, FindNearestStopsAtTheNextKeyOrTheLastRecord) {
    TVDBTable& Table = OpenWindows();
    struct TCase {
        std::vector<TVariant> Key;
        std::string Text;
    };
    const std::vector<TCase> Cases = {
        {Key({1, 2}), "1.2"}, {Key({1, 4}), "2.1"}, {Key({3}), "4.1"},
        {Key({0}), "1.1"},    {Key({4, 1}), "4.1"}, {Key({5}), "4.1"},
    };
    for (const TCase& Case : Cases) {
        Table.FindNearest(Case.Key);
        EXPECT_EQ(Current(Table), Case.Text);
    }
    // Above the last key: the last record, and nothing after it.
    Table.FindNearest(Key({99, 99}));
    EXPECT_EQ(Current(Table), "4.1");
    Table.Next();
    EXPECT_TRUE(Table.Eof());
}

TEST_P(VDBTableKeysTest, ARangeShowsOnlyItsKeysUntilCancelled) {
    TVDBTable& Table = OpenWindows();
    Table.SetRange(Key({1}), Key({1}));
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"1.1", "1.2", "1.3"}));
    EXPECT_EQ(Table.RecordCount(), 3);
    Table.SetRange(Key({1, 2}), Key({2, 1}));
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"1.2", "1.3", "2.1"}));
    Table.SetRange(Key({3}), Key({3}));
    EXPECT_TRUE(Table.IsEmpty());
    Table.CancelRange();
    EXPECT_EQ(Table.RecordCount(), 6);
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"1.1", "1.2", "1.3", "2.1", "2.2", "4.1"}));
}

TEST_P(VDBTableKeysTest, TheSameRangeAgainDoesNotMoveTheTable) {
    TVDBTable& Table = OpenWindows();
    Table.SetRange(Key({2}), Key({2}));
    EXPECT_EQ(Current(Table), "2.1");
    Table.Next();
    ASSERT_EQ(Current(Table), "2.2");
    Table.SetRange(Key({2}), Key({2}));
    EXPECT_EQ(Current(Table), "2.2");
    // A different range starts again at its first record.
    Table.SetRange(Key({1}), Key({2}));
    EXPECT_EQ(Current(Table), "1.1");
}

TEST_P(VDBTableKeysTest, RangeKeysFilledThroughTheFieldsKeepOrDropTheEdits) {
    TVDBTable& Table = OpenWindows();
    Table.SetRangeStart();
    EXPECT_EQ(Table.State(), dsSetKey);
    Table.FieldByName("windowID")->SetAsInteger(2);
    Table.SetRangeEnd();  // keeps the start
    // A key filled through the fields counts every key field: the unset ID
    // of the end would be null and cut (4,1) off.
    Table.FieldByName("windowID")->SetAsInteger(4);
    Table.FieldByName("ID")->SetAsInteger(1);
    Table.Post();
    EXPECT_EQ(Table.State(), dsBrowse);
    Table.ApplyRange();
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"2.1", "2.2", "4.1"}));

    // A cancelled key edit leaves the key as it was: the range stays.
    Table.SetRangeEnd();
    Table.FieldByName("windowID")->SetAsInteger(1);
    Table.Cancel();
    Table.ApplyRange();
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"2.1", "2.2", "4.1"}));
    // Only index fields can be set in a key.
    Table.SetRangeStart();
    EXPECT_ANY_THROW(Table.FieldByName("Text")->SetAsString("x"));
    Table.Cancel();
}

// A range key nobody gave a value bounds nothing; taken as a key of nulls
// the end would lie before every record and the range would show none.
TEST_P(VDBTableKeysTest, ARangeWithOnlyAStartShowsEverythingFromThere) {
    TVDBTable& Table = OpenWindows();
    Table.SetRangeStart();
    Table.FieldByName("windowID")->SetAsInteger(2);
    Table.ApplyRange();
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"2.1", "2.2", "4.1"}));
    Table.CancelRange();
    // The keys outlive a cancelled range: the start is cleared on its own.
    Table.SetRangeStart();
    Table.Post();
    Table.SetRangeEnd();
    Table.FieldByName("windowID")->SetAsInteger(1);
    Table.FieldByName("ID")->SetAsInteger(2);
    Table.ApplyRange();
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"1.1", "1.2"}));
}

// The key buffers are made on their first use: an opening that never set a
// key reads as one with every key cleared, and a close forgets the keys.
TEST_P(VDBTableKeysTest, KeysStartClearedAtEveryOpening) {
    TVDBTable& Table = OpenWindows();
    Table.CancelRange();  // nothing made yet, nothing to cancel
    EXPECT_EQ(Table.RecordCount(), 6);
    Table.SetRange(Key({2}), Key({2}));
    ASSERT_EQ(Column(Table), (std::vector<std::string>{"2.1", "2.2"}));
    Table.Close();
    Table.Open();
    EXPECT_EQ(Table.RecordCount(), 6);
    // Only an end given after the reopening: the start is a fresh one and
    // bounds nothing.
    Table.SetRangeEnd();
    Table.FieldByName("windowID")->SetAsInteger(1);
    Table.FieldByName("ID")->SetAsInteger(2);
    Table.ApplyRange();
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"1.1", "1.2"}));
    Table.Close();
    Table.Open();
    // A nearest search on a fresh lookup key, then the save key of a
    // cancelled key edit, each made on the spot.
    Table.FindNearest(Key({3}));
    EXPECT_EQ(Current(Table), "4.1");
    Table.SetRangeStart();
    Table.FieldByName("windowID")->SetAsInteger(4);
    Table.Cancel();
    Table.ApplyRange();
    EXPECT_EQ(Table.RecordCount(), 6);
}

TEST_P(VDBTableKeysTest, AnIndexChangeDropsTheRange) {
    TVDBTable& Table = OpenWindows();
    Table.SetRange(Key({1}), Key({1}));
    ASSERT_EQ(Table.RecordCount(), 3);
    Table.SetIndexName("IndexName");
    EXPECT_EQ(Table.RecordCount(), 6);
}

TEST_P(VDBTableKeysTest, SortByFieldsMakesAnIndexOverTheFieldsCurrent) {
    TVDBTable& Table = OpenWindows();
    TVDBFieldOrder Order;
    Order.FieldNames = {"Text"};
    Order.AscDesc = {"DESC"};
    Order.Case = {""};
    Table.SortByFields(Order);
    EXPECT_TRUE(Table.IsSortedByFields());
    EXPECT_FALSE(Table.GetIndexName().empty());
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"4.1", "2.2", "2.1", "1.3", "1.2", "1.1"}));

    TVDBTable& Other = NewTable("window");
    Other.Open();
    Other.CopySortFrom(Table);
    EXPECT_EQ(Other.GetIndexName(), Table.GetIndexName());
    EXPECT_TRUE(Other.IsSortedByFields());
    EXPECT_EQ(Column(Other).front(), "4.1");
}

INSTANTIATE_TEST_SUITE_P(Databases, VDBTableKeysTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace

namespace {

// A database file shared by two sessions of the process: the table
// component's, and another user's that tries locks against it.
class VDBTableSharedFileTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        StartSessionLayer();
        const std::string Path = PathOf("shared.vdb");
        Db = std::make_unique<TVDBDatabase>();
        Db->SetDatabaseName("Shared");
        Db->SetDatabaseFileName(Path);
        Db->MultiUser = true;
        Db->CreateDatabase();
        Other = std::make_unique<TLocalCursorBed>("Shared", Path);
        Other->Session.MultiUser = true;
        TBufferedCursor& Cursor = Other->NewCursor("People");
        TLocalCursorBed::CreatePeople(Cursor);
        for (int32_t Id = 1; Id <= 5; ++Id) {
            TLocalCursorBed::Insert(Cursor, Id, "P" + std::to_string(Id));
        }
        Table.SetDatabaseName("Shared");
        Table.SetTableName("People");
        Table.SetIndexFieldNames("ID");
        Table.Open();
    }
    void TearDown() override {
        Table.Close();
        Other.reset();
        Db.reset();
        StopSessionLayer();
        TScratchFolderTest::TearDown();
    }
    // The other user's commit lock, which any read lock left behind keeps out.
    bool OtherCanCommit() {
        TBufferedCursor& Cursor = *Other->Cursors.front();
        if (!Cursor.LockTable(TableCommitLock, LockWaitOnce)) return false;
        Cursor.UnlockTable(TableCommitLock, TVDBNotHeld::Raise);
        return true;
    }

    std::unique_ptr<TVDBDatabase> Db;
    std::unique_ptr<TLocalCursorBed> Other;
    TVDBTable Table;
};

TEST_F(VDBTableSharedFileTest, KeySearchesAndRangesGiveTheirReadLockBack) {
    ASSERT_TRUE(OtherCanCommit());
    const std::vector<std::pair<const char*, std::function<void()>>> Steps = {
        {"FindKey", [&] { EXPECT_TRUE(Table.FindKey({TVariant(3)})); }},
        {"FindNearest", [&] { Table.FindNearest({TVariant(9)}); }},
        {"SetRange", [&] { Table.SetRange({TVariant(2)}, {TVariant(4)}); }},
        {"CancelRange", [&] { Table.CancelRange(); }},
    };
    for (const auto& [Name, Step] : Steps) {
        Step();
        EXPECT_TRUE(OtherCanCommit()) << Name;
    }
    EXPECT_EQ(Table.RecordCount(), 5);
    // Cancelling the range keeps the record the table stood on.
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 2);
}

}  // namespace
