// The engine dataset's filters over a memory table: the Filter text, the
// OnFilterRecord handler, both together, and the find operations, which
// honour them while the dataset is not filtered.
#include <gtest/gtest.h>

#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/test_dataset.h"
#include "db/foundation/values/vdb_variant.h"

namespace {

class VDBDataSetFiltersTest : public TPeopleDataSetTest {
protected:
    void SetUp() override {
        StartPeople({{1, "Odd"}, {2, "Even"}, {3, "Odd"}, {4, "Even"}, {5, "Odd"}}, false);
    }

    std::vector<int> Ids() {
        std::vector<int> Result;
        for (Table.First(); !Table.Eof(); Table.Next()) {
            Result.push_back(Table.FieldByName("ID")->AsInteger());
        }
        return Result;
    }
};

TEST_F(VDBDataSetFiltersTest, TheFilterTextShowsOnlyMatchingRecords) {
    Table.SetFilter("Name = 'Odd'");
    Table.SetFiltered(true);
    Table.Open();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 5}));
    Table.SetFilter("Name = 'even'");
    EXPECT_TRUE(Ids().empty());
    Table.SetFilterOptions(foCaseInsensitive);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 4}));
    // Toggling, and setting the value it already has, go to the first record.
    Table.Last();
    Table.SetFiltered(true);
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 2);
    Table.Last();
    Table.SetFiltered(false);
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(VDBDataSetFiltersTest, TheHandlerJoinsTheFilterTextAndTakesEffectAtOnce) {
    Table.SetFilter("Name = 'Odd'");
    Table.SetFiltered(true);
    Table.Open();
    Table.SetOnFilterRecord([](TDataSet& DataSet, bool& Accept) {
        Accept = DataSet.FieldByName("ID")->AsInteger() > 1;
    });
    EXPECT_EQ(Ids(), (std::vector<int>{3, 5}));
    // A handler that never answers accepts every record.
    Table.SetFilter("");
    Table.SetOnFilterRecord(nullptr);
    Table.SetOnFilterRecord([](TDataSet&, bool&) {});
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(VDBDataSetFiltersTest, FindOperationsHonourTheFilterWhileNotFiltered) {
    Table.SetFilter("Name = 'Even'");
    Table.Open();
    EXPECT_EQ(Table.RecordCount(), 5);
    ASSERT_TRUE(Table.FindFirst());
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 2);
    ASSERT_TRUE(Table.FindNext());
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 4);
    EXPECT_FALSE(Table.FindNext());
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 4);
    ASSERT_TRUE(Table.FindPrior());
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 2);
    Table.SetOnFilterRecord([](TDataSet& DataSet, bool& Accept) {
        Accept = DataSet.FieldByName("ID")->AsInteger() < 4;
    });
    ASSERT_TRUE(Table.FindLast());
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 2);
    // The search's filters went away with it.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
}

// A handler that reads the record through the engine (a field as a value,
// which makes the record it is shown the cursor's current buffer) leaves
// the walk's own buffer to the read under way: the copy it is shown is
// gone when the read writes the record it found (found freed by the
// sanitizer build before the cursor's buffer was kept).
TEST_F(VDBDataSetFiltersTest, AHandlerReadingThroughTheCursorLeavesItsBufferAlone) {
    Table.Open();
    std::vector<int> Asked;
    Table.SetOnFilterRecord([&](TDataSet&, bool& Accept) {
        TVDBVariant Id;
        Table.GetFieldAsVariant(Id, 0, false);
        Asked.push_back(Id.GetAsInteger());
        Accept = Id.GetAsInteger() % 2 == 0;
    });
    Table.SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 4}));
    EXPECT_FALSE(Asked.empty());
    for (Table.First(); !Table.Eof(); Table.Next()) {
        TVDBVariant Id;
        Table.GetFieldAsVariant(Id, 0, true);
        EXPECT_EQ(Id.GetAsInteger(), Table.FieldByName("ID")->AsInteger());
        EXPECT_EQ(Table.GetCursor()->RecordBuffer, Table.GetActiveRecordBuffer());
    }
}

}  // namespace
