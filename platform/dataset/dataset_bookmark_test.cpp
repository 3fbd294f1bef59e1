// Bookmarks: they follow their record through inserts and deletes, compare
// by position, and a deleted record's bookmark is refused clearly.
#include <gtest/gtest.h>

#include "platform/dataset/testing/test_support.h"

namespace {

// Fixture with an open table named Marks holding five people, IDs 1 to 5. The tests take the
// bookmark of a record, move or change the data around it, then check where the bookmark leads or
// how it is refused.
class BookmarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds.SetName("Marks");
        DefinePeople(ds);
        ds.Open();
        FillPeople(ds, 5);
    }
    // Leaves the dataset standing on the located record, and some tests rely on that: the Delete
    // after MarkOf(4) removes ID 4.
    TBookmark MarkOf(int Id) {
        // EXPECT rather than ASSERT, because ASSERT does a bare return and cannot compile in a
        // function that returns a value.
        EXPECT_TRUE(ds.Locate("ID", Id, 0));
        return ds.GetBookmark();
    }
    TMemoryDataSet ds;
};

TEST_F(BookmarkTest, FollowsItsRecordThroughInsertsAndDeletes) {
    TBookmark Three = MarkOf(3);
    ASSERT_EQ(Three.size(), static_cast<std::size_t>(ds.BookmarkSize()));
    ds.First();
    ds.InsertRecord({10, "first"});
    ds.Last();
    ds.AppendRecord({11, "last"});
    ASSERT_TRUE(ds.Locate("ID", 2, 0));
    ds.Delete();
    // Stand away from ID 3 so that GotoBookmark has to move. The order is now 10, 1, 3, 4, 5, 11.
    ds.First();
    ds.GotoBookmark(Three);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(ds.RecNo(), 3);  // 10, 1, 3
}

// One bookmark written again at every step is the one GetBookmark makes
// there, and comes out empty where GetBookmark's would be.
TEST_F(BookmarkTest, ABookmarkWrittenInPlaceIsTheOneGetBookmarkMakes) {
    TBookmark Mark;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.GetBookmarkInto(Mark);
        EXPECT_EQ(Mark, ds.GetBookmark());
        ASSERT_EQ(Mark.size(), static_cast<std::size_t>(ds.BookmarkSize()));
    }
    // The mark is taken on ID 5 and used from ID 1, so it has to lead back by itself.
    ds.Last();
    ds.GetBookmarkInto(Mark);
    ds.First();
    ds.GotoBookmark(Mark);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
    while (!ds.IsEmpty()) ds.Delete();
    ds.GetBookmarkInto(Mark);
    EXPECT_TRUE(Mark.empty());
    ds.Close();
    // Stale contents make the clearing visible on a closed dataset; an already empty Mark would
    // pass even if nothing were written.
    Mark.assign(3, 1);
    ds.GetBookmarkInto(Mark);
    EXPECT_TRUE(Mark.empty());
}

TEST_F(BookmarkTest, ADeletedRecordsBookmarkIsInvalid) {
    TBookmark Four = MarkOf(4);
    EXPECT_TRUE(ds.BookmarkValid(Four));
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(Four));
    // Caught by hand to check the text too, which starts with the name given in SetUp.
    try {
        ds.GotoBookmark(Four);
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_STREQ(E.what(), "Marks: Record not found");
    }
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);  // still where the delete left it
}

TEST_F(BookmarkTest, AHiddenRecordsBookmarkIsInvalidUntilItShowsAgain) {
    TBookmark Four = MarkOf(4);
    ds.SetOnFilterRecord(
        [](TDataSet& D, bool& Accept) { Accept = D.FieldByName("ID")->AsInteger() != 4; });
    ds.SetFiltered(true);
    EXPECT_FALSE(ds.BookmarkValid(Four));  // GotoBookmark would fail
    ds.SetFiltered(false);
    EXPECT_TRUE(ds.BookmarkValid(Four));
    ds.GotoBookmark(Four);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
}

TEST_F(BookmarkTest, ComparesByPositionWithEmptyBookmarksLast) {
    TBookmark One = MarkOf(1), Five = MarkOf(5), Empty;
    EXPECT_EQ(ds.CompareBookmarks(One, Five), -1);
    EXPECT_EQ(ds.CompareBookmarks(Five, One), 1);
    EXPECT_EQ(ds.CompareBookmarks(One, One), 0);
    EXPECT_EQ(ds.CompareBookmarks(Empty, Empty), 0);
    EXPECT_EQ(ds.CompareBookmarks(Empty, One), 1);
    EXPECT_EQ(ds.CompareBookmarks(One, Empty), -1);
    // The sort puts ID 5 ahead of ID 1, so the same two bookmarks now compare the other way round.
    ds.SortOnFields("ID", true, true);
    EXPECT_EQ(ds.CompareBookmarks(One, Five), 1);
    ASSERT_TRUE(ds.Locate("ID", 1, 0));
    ds.Delete();
    EXPECT_EQ(ds.CompareBookmarks(One, Five), -1);  // a deleted record counts as position -1
}

TEST_F(BookmarkTest, NoBookmarkForANewRecordOrAnEmptyDataSet) {
    // The appended record is flagged bfEOF, not bfCurrent, so there is no stored record for a
    // bookmark to name.
    ds.Append();
    EXPECT_TRUE(ds.GetBookmark().empty());
    ds.Cancel();
    ds.EmptyTable();
    EXPECT_TRUE(ds.GetBookmark().empty());
    ds.GotoBookmark({});  // nothing happens
}

TEST_F(BookmarkTest, ABookmarkOfAnotherSizeIsRefused) {
    // The size is compared before BeforeScroll fires or the cursor moves, so a refusal leaves the
    // dataset where it was.
    EXPECT_THROW(ds.GotoBookmark(TBookmark{1, 2}), EDatabaseError);
}

}  // namespace
