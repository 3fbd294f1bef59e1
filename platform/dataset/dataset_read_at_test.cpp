// The framework's own ReadRecordAt, for datasets that cannot go to a record
// number: rows read in any order come out right, and the dataset's place
// and navigation are untouched by the reads.
#include <gtest/gtest.h>

#include "platform/dataset/testing/test_support.h"

namespace {

// Bypasses the memory dataset's own ReadRecordAt for the base class one, so these tests exercise
// the general algorithm on easily built data. The fixture fills 50 records, stands on ID 10 and
// reads other rows into a scratch buffer through IdAt. Tests then mix such reads with moves,
// edits, deletes and a filter.
class TWalkingDataSet : public TMemoryDataSet {
public:
    bool ReadRecordAt(int RecNo, TRecordBuffer Buffer) override {
        return TDataSet::ReadRecordAt(RecNo, Buffer);
    }
};

class ReadAtTest : public ::testing::Test {
protected:
    void SetUp() override {
        DefinePeople(ds);
        ds.Open();
        FillPeople(ds, 50);
        ds.First();
        ds.MoveBy(9);  // ID 10
        buffer = ds.AllocScratchBuffer();
    }
    // The buffer goes back while the dataset that allocated it still exists.
    void TearDown() override { ds.FreeScratchBuffer(buffer); }
    // Returns 0 for a row that does not exist, which cannot be mistaken for a person because the
    // IDs start at 1. The view makes field reads come from the scratch buffer until it goes out of
    // scope.
    int IdAt(int RecNo) {
        if (!ds.ReadRecordAt(RecNo, buffer)) return 0;
        TDataSet::TBufferView View(ds, buffer);
        return ds.FieldByName("ID")->AsInteger();
    }
    TWalkingDataSet ds;
    TRecordBuffer buffer = nullptr;
};

TEST_F(ReadAtTest, ReadsRowsInAnyOrder) {
    // Covers steps forward and back, long jumps, a repeated row and both ends.
    for (int RecNo : {1, 2, 3, 50, 49, 25, 26, 24, 24, 7, 50, 1}) EXPECT_EQ(IdAt(RecNo), RecNo);
    EXPECT_EQ(IdAt(0), 0);
    EXPECT_EQ(IdAt(51), 0);
}

TEST_F(ReadAtTest, TheDataSetKeepsItsPlaceAndMovesOnFromIt) {
    IdAt(40);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 10);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 11);
    IdAt(3);
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 10);
    IdAt(45);
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("edited");
    // A read in the middle of an edit must not move where Post writes.
    IdAt(2);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 10);
    IdAt(30);
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 11);
    // With ID 10 gone, later rows shift down by one: row 10 holds ID 11 and row 20 holds ID 21.
    EXPECT_EQ(IdAt(10), 11);
    ds.Locate("ID", 20, 0);
    EXPECT_EQ(IdAt(20), 21);
    EXPECT_EQ(IdAt(19), 20);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 21);
}

TEST_F(ReadAtTest, FollowsAFilter) {
    ds.SetOnFilterRecord(
        [](TDataSet& D, bool& Accept) { Accept = D.FieldByName("ID")->AsInteger() % 10 == 0; });
    ds.SetFiltered(true);
    // Row numbers count the records that pass: 10, 20, 30, 40, 50, so row 3 is ID 30 and row 6
    // does not exist.
    EXPECT_EQ(IdAt(3), 30);
    EXPECT_EQ(IdAt(5), 50);
    EXPECT_EQ(IdAt(6), 0);
}

}  // namespace
