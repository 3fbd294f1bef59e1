// Bookmarks: they follow their record through inserts and deletes, compare
// by position, and a deleted record's bookmark is refused clearly.
#include <gtest/gtest.h>

#include "platform/dataset/testing/test_support.h"

namespace {

class BookmarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds.SetName("Marks");
        DefinePeople(ds);
        ds.Open();
        FillPeople(ds, 5);
    }
    TBookmark MarkOf(int id) {
        EXPECT_TRUE(ds.Locate("ID", id, 0));
        return ds.GetBookmark();
    }
    TMemoryDataSet ds;
};

TEST_F(BookmarkTest, FollowsItsRecordThroughInsertsAndDeletes) {
    TBookmark three = MarkOf(3);
    ASSERT_EQ(three.size(), static_cast<std::size_t>(ds.BookmarkSize()));
    ds.First();
    ds.InsertRecord({10, "first"});
    ds.Last();
    ds.AppendRecord({11, "last"});
    ASSERT_TRUE(ds.Locate("ID", 2, 0));
    ds.Delete();
    ds.First();
    ds.GotoBookmark(three);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(ds.RecNo(), 3);  // 10, 1, 3
}

// One bookmark written again at every step is the one GetBookmark makes
// there, and comes out empty where GetBookmark's would be.
TEST_F(BookmarkTest, ABookmarkWrittenInPlaceIsTheOneGetBookmarkMakes) {
    TBookmark mark;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.GetBookmarkInto(mark);
        EXPECT_EQ(mark, ds.GetBookmark());
        ASSERT_EQ(mark.size(), static_cast<std::size_t>(ds.BookmarkSize()));
    }
    ds.Last();
    ds.GetBookmarkInto(mark);
    ds.First();
    ds.GotoBookmark(mark);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
    while (!ds.IsEmpty()) ds.Delete();
    ds.GetBookmarkInto(mark);
    EXPECT_TRUE(mark.empty());
    ds.Close();
    mark.assign(3, 1);
    ds.GetBookmarkInto(mark);
    EXPECT_TRUE(mark.empty());
}

TEST_F(BookmarkTest, ADeletedRecordsBookmarkIsInvalid) {
    TBookmark four = MarkOf(4);
    EXPECT_TRUE(ds.BookmarkValid(four));
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(four));
    try {
        ds.GotoBookmark(four);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Marks: Record not found");
    }
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);  // still where the delete left it
}

TEST_F(BookmarkTest, AHiddenRecordsBookmarkIsInvalidUntilItShowsAgain) {
    TBookmark four = MarkOf(4);
    ds.SetOnFilterRecord(
        [](TDataSet& d, bool& accept) { accept = d.FieldByName("ID")->AsInteger() != 4; });
    ds.SetFiltered(true);
    EXPECT_FALSE(ds.BookmarkValid(four));  // GotoBookmark would fail
    ds.SetFiltered(false);
    EXPECT_TRUE(ds.BookmarkValid(four));
    ds.GotoBookmark(four);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
}

TEST_F(BookmarkTest, ComparesByPositionWithEmptyBookmarksLast) {
    TBookmark one = MarkOf(1), five = MarkOf(5), empty;
    EXPECT_EQ(ds.CompareBookmarks(one, five), -1);
    EXPECT_EQ(ds.CompareBookmarks(five, one), 1);
    EXPECT_EQ(ds.CompareBookmarks(one, one), 0);
    EXPECT_EQ(ds.CompareBookmarks(empty, empty), 0);
    EXPECT_EQ(ds.CompareBookmarks(empty, one), 1);
    EXPECT_EQ(ds.CompareBookmarks(one, empty), -1);
    ds.SortOnFields("ID", true, true);
    EXPECT_EQ(ds.CompareBookmarks(one, five), 1);
    ASSERT_TRUE(ds.Locate("ID", 1, 0));
    ds.Delete();
    EXPECT_EQ(ds.CompareBookmarks(one, five), -1);  // a deleted record counts as position -1
}

TEST_F(BookmarkTest, NoBookmarkForANewRecordOrAnEmptyDataSet) {
    ds.Append();
    EXPECT_TRUE(ds.GetBookmark().empty());
    ds.Cancel();
    ds.EmptyTable();
    EXPECT_TRUE(ds.GetBookmark().empty());
    ds.GotoBookmark({});  // nothing happens
}

TEST_F(BookmarkTest, ABookmarkOfAnotherSizeIsRefused) {
    EXPECT_THROW(ds.GotoBookmark(TBookmark{1, 2}), EDatabaseError);
}

}  // namespace
