// The ring of record buffers: which records a five-row window holds after
// navigation, and around Resync at both ends of the data.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dataset/testing/test_support.h"

namespace {

class RingTest : public ::testing::Test {
protected:
    void SetUp() override {
        DefinePeople(ds);
        ds.Open();
        FillPeople(ds, 20);
        source.SetDataSet(&ds);
        link.SetDataSource(&source);
        ds.First();
    }

    // IDs of the records in the ring, and the active row.
    std::vector<int> Ring() {
        std::vector<int> ids;
        int active = ds.ActiveRecord();
        for (int i = 0; i < ds.BufferRecordCount(); ++i) {
            ds.SetActiveRecord(i);
            ids.push_back(ds.FieldByName("ID")->AsInteger());
        }
        ds.SetActiveRecord(active);
        return ids;
    }
    void GotoId(int id) { ASSERT_TRUE(ds.Locate("ID", id, 0)); }

    TMemoryDataSet ds;
    TDataSource source;
    TRecordingLink link{5};
};

TEST_F(RingTest, OpeningFillsTheWindowFromTheFirstRecord) {
    EXPECT_EQ(ds.BufferCount(), 5);
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds.ActiveRecord(), 0);
}

TEST_F(RingTest, ScrollingPastTheWindowShiftsIt) {
    ds.MoveBy(4);
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds.ActiveRecord(), 4);
    ds.Next();
    EXPECT_EQ(Ring(), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(ds.ActiveRecord(), 4);
    EXPECT_EQ(ds.MoveBy(-6), -5);  // only five records lie before
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(ds.MoveBy(-1), 0);
    EXPECT_TRUE(ds.Bof());
}

TEST_F(RingTest, LastFillsTheWindowBackwards) {
    ds.Last();
    EXPECT_EQ(Ring(), (std::vector<int>{16, 17, 18, 19, 20}));
    EXPECT_EQ(ds.ActiveRecord(), 4);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.MoveBy(3), 0);
}

TEST_F(RingTest, ResyncCentresInTheMiddle) {
    GotoId(10);
    EXPECT_EQ(Ring(), (std::vector<int>{8, 9, 10, 11, 12}));
    EXPECT_EQ(ds.ActiveRecord(), 2);
}

TEST_F(RingTest, ResyncAtTheStartCannotCentre) {
    GotoId(2);
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds.ActiveRecord(), 1);
}

TEST_F(RingTest, ResyncAtTheEndFillsFromBefore) {
    GotoId(19);
    EXPECT_EQ(Ring(), (std::vector<int>{16, 17, 18, 19, 20}));
    EXPECT_EQ(ds.ActiveRecord(), 3);
}

TEST_F(RingTest, DeletingTheLastRecordKeepsTheWindowFull) {
    ds.Last();
    ds.Delete();
    EXPECT_EQ(Ring(), (std::vector<int>{15, 16, 17, 18, 19}));
    EXPECT_EQ(ds.ActiveRecord(), 4);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 19);
}

TEST_F(RingTest, DeletingInTheMiddleShowsTheNextRecordAtTheSameRow) {
    ds.MoveBy(2);  // ID 3, row 2
    ds.Delete();
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2, 4, 5, 6}));
    EXPECT_EQ(ds.ActiveRecord(), 2);
}

TEST_F(RingTest, InsertingInAFullWindowDropsItsLastRow) {
    ds.MoveBy(2);  // ID 3
    ds.Insert();
    EXPECT_EQ(ds.BufferRecordCount(), 5);
    EXPECT_EQ(ds.ActiveRecord(), 2);
    ds.FieldByName("ID")->SetAsInteger(100);
    ds.Post();
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2, 100, 3, 4}));
}

TEST_F(RingTest, AppendShowsTheNewRecordBelowTheLastOnes) {
    ds.Append();
    EXPECT_EQ(ds.ActiveRecord(), 4);
    ds.FieldByName("ID")->SetAsInteger(21);
    ds.Post();
    EXPECT_EQ(Ring(), (std::vector<int>{17, 18, 19, 20, 21}));
}

TEST_F(RingTest, AShorterWindowKeepsTheActiveRecord) {
    ds.MoveBy(4);  // ID 5 in row 4
    link.SetBufferCount(2);
    EXPECT_EQ(ds.BufferCount(), 2);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
    ds.Next();
    EXPECT_EQ(Ring(), (std::vector<int>{5, 6}));
    link.SetBufferCount(4);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 6);
    EXPECT_EQ(ds.BufferRecordCount(), 4);
}

TEST_F(RingTest, ASmallerLinkSeesAWindowThatFollowsTheActiveRecord) {
    TRecordingLink small(2);
    small.SetDataSource(&source);
    EXPECT_EQ(small.RecordCount(), 2);
    EXPECT_EQ(small.ActiveRecord(), 0);
    ds.MoveBy(3);  // row 3 of the five-row ring
    EXPECT_EQ(small.ActiveRecord(), 1);
    EXPECT_EQ(link.ActiveRecord(), 3);
    small.SetActiveRecord(0);  // a grid reading its rows
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    small.SetActiveRecord(1);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
}

TEST_F(RingTest, DataSourceEventsReachItsHandlers) {
    std::vector<std::string> seen;
    source.OnStateChange = [&](TDataSource& s) { seen.push_back(DataSetStateName(s.State())); };
    source.OnDataChange = [&](TDataSource&, TField* f) {
        seen.push_back(f ? f->FieldName() : "data");
    };
    ds.Next();
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("x");
    ds.Cancel();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"data", "dsEdit", "data", "Name", "dsBrowse", "data"}));
    seen.clear();
    source.SetEnabled(false);
    ds.Next();
    EXPECT_EQ(seen, (std::vector<std::string>{"dsInactive"}));
    source.OnStateChange = nullptr;
    source.OnDataChange = nullptr;
    source.SetEnabled(true);
}

TEST_F(RingTest, ARefreshRebuildsTheWindowAroundTheCurrentRecord) {
    ds.MoveBy(7);  // ID 8, row 4
    ds.Refresh();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 8);
    EXPECT_EQ(Ring(), (std::vector<int>{4, 5, 6, 7, 8}));
}

// A dataset nobody shows keeps a ring of one record and sends its events to
// no one; it still walks every record both ways, and a source attached
// later hears the next step.
TEST(RingOfOne, AWalkWithoutSourcesReadsEveryRecordAndALaterSourceHearsIt) {
    TMemoryDataSet ds;
    DefinePeople(ds);
    ds.Open();
    FillPeople(ds, 6);
    std::vector<int> forward, backward;
    for (ds.First(); !ds.Eof(); ds.Next()) forward.push_back(ds.FieldByName("ID")->AsInteger());
    for (ds.Last(); !ds.Bof(); ds.Prior()) backward.push_back(ds.FieldByName("ID")->AsInteger());
    EXPECT_EQ(forward, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(backward, (std::vector<int>{6, 5, 4, 3, 2, 1}));
    ds.First();
    TDataSource source;
    source.SetDataSet(&ds);
    TRecordingLink link;
    link.SetDataSource(&source);
    link.Calls.clear();
    ds.Next();
    EXPECT_EQ(link.Calls, (std::vector<std::string>{"checkbrowse", "scrolled"}));
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
}

// A memory dataset whose forward read throws once, at a chosen count of
// forward reads.
class TOneFailingStep : public TMemoryDataSet {
public:
    int FailAtRead = 0;  // 0: none
    int ForwardReads = 0;

protected:
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override {
        if (mode == gmNext && ++ForwardReads == FailAtRead) throw std::runtime_error("read fails");
        return TMemoryDataSet::GetRecord(buffer, mode, doCheck);
    }
};

// The short step of a walk nobody shows: every record once and in order,
// the end found once, a failed read leaving the dataset on the record it
// stood on (not at the end) and the next step going on from there, also
// after a jump (Locate) or a step back.
TEST(RingOfOne, AnUnwatchedStepReadsOnFromWhereTheDataSetStands) {
    struct TCase {
        int FailAtRead;
        int JumpToAfterTwo;  // 0: none, -1: a step back, else Locate that ID
        std::vector<int> Seen;
    };
    const std::vector<TCase> Cases = {
        {0, 0, {1, 2, 3, 4, 5, 6}},
        {1, 0, {1, 1, 2, 3, 4, 5, 6}},
        {3, 0, {1, 2, 3, 3, 4, 5, 6}},
        {6, 0, {1, 2, 3, 4, 5, 6, 6}},  // the read that finds the end
        {0, 5, {1, 2, 5, 6}},
        {0, -1, {1, 2, 1, 2, 3, 4, 5, 6}},
        {2, -1, {1, 2, 1, 1, 2, 3, 4, 5, 6}},  // the failure after the step back
    };
    for (const TCase& Case : Cases) {
        TOneFailingStep ds;
        DefinePeople(ds);
        ds.Open();
        FillPeople(ds, 6);
        ds.First();
        ds.ForwardReads = 0;
        ds.FailAtRead = Case.FailAtRead;
        std::vector<int> seen{ds.FieldByName("ID")->AsInteger()};
        bool jumped = false;
        for (int guard = 0; guard < 20 && !ds.Eof(); ++guard) {
            if (!jumped && Case.JumpToAfterTwo != 0 && seen.size() == 2) {
                jumped = true;
                if (Case.JumpToAfterTwo < 0) {
                    EXPECT_EQ(ds.MoveBy(-1), -1);
                } else {
                    ASSERT_TRUE(ds.Locate("ID", Case.JumpToAfterTwo, 0));
                }
                seen.push_back(ds.FieldByName("ID")->AsInteger());
                continue;
            }
            int moved = -1;
            try {
                moved = ds.MoveBy(1);
            } catch (const std::runtime_error&) {
                EXPECT_FALSE(ds.Eof()) << Case.FailAtRead;
                seen.push_back(ds.FieldByName("ID")->AsInteger());
                continue;
            }
            if (ds.Eof()) {
                EXPECT_EQ(moved, 0);
                EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 6);
                break;
            }
            EXPECT_EQ(moved, 1);
            seen.push_back(ds.FieldByName("ID")->AsInteger());
        }
        EXPECT_EQ(seen, Case.Seen) << Case.FailAtRead << " " << Case.JumpToAfterTwo;
        EXPECT_TRUE(ds.Eof());
        EXPECT_EQ(ds.MoveBy(1), 0);
        EXPECT_EQ(ds.BufferCount(), 1);
    }
}

// Whatever mix of moves, inserts, appends, deletes, edits and cancels runs,
// the window holds consecutive records of the dataset's order around the
// current one, as full as the data allows; with a filter that the edits
// defeat too. Window sizes 1 to 8; a fixed seed keeps it repeatable.
TEST(RingProperty, TheWindowAlwaysHoldsConsecutiveRecords) {
    for (int rows : {1, 2, 3, 5, 8}) {
        for (bool filtered : {false, true}) {
            TMemoryDataSet ds;
            DefinePeople(ds);
            ds.Open();
            FillPeople(ds, 12);
            if (filtered) {
                ds.SetFilter("Name <> 'hidden'");
                ds.SetFiltered(true);
            }
            TDataSource source;
            source.SetDataSet(&ds);
            TRecordingLink link(rows);
            link.SetDataSource(&source);
            ds.First();
            std::mt19937 random(static_cast<unsigned>(rows * 2 + filtered));
            int nextId = 100;
            for (int step = 0; step < 300; ++step) {
                auto pick = [&](int n) {
                    return static_cast<int>(random() % static_cast<unsigned>(n));
                };
                auto add = [&](bool append) {
                    append ? ds.Append() : ds.Insert();
                    ds.FieldByName("ID")->SetAsInteger(nextId++);
                    ds.Post();
                };
                switch (pick(9)) {
                    case 0:
                        ds.MoveBy(pick(9) - 4);
                        break;
                    case 1:
                        pick(2) != 0 ? ds.First() : ds.Last();
                        break;
                    case 2:
                        add(false);
                        break;
                    case 3:
                        add(true);
                        break;
                    case 4:
                        if (!ds.IsEmpty()) ds.Delete();
                        break;
                    case 5:
                        if (!ds.IsEmpty()) {
                            ds.Edit();
                            ds.FieldByName("Name")->SetAsString(pick(3) == 0 ? "hidden" : "x");
                            ds.Post();
                        }
                        break;
                    case 6:
                        ds.Insert();
                        ds.Cancel();
                        break;
                    case 7:
                        if (ds.RecordCount() > 0) ds.SetRecNo(1 + pick(ds.RecordCount()));
                        break;
                    default:
                        ds.Refresh();
                }
                SCOPED_TRACE("window " + std::to_string(rows) + (filtered ? " filtered" : "") +
                             ", step " + std::to_string(step));
                int active = ds.ActiveRecord();
                std::vector<int> window;
                for (int i = 0; i < ds.BufferRecordCount(); ++i) {
                    ds.SetActiveRecord(i);
                    window.push_back(ds.FieldByName("ID")->AsInteger());
                }
                ds.SetActiveRecord(active);
                std::vector<int> all = IdsInOrder(ds);
                ASSERT_EQ(window.size(), std::min(all.size(), static_cast<std::size_t>(rows)));
                if (all.empty()) continue;
                int first = ds.RecNo() - 1 - active;
                ASSERT_GE(first, 0);
                ASSERT_LE(first + static_cast<int>(window.size()), static_cast<int>(all.size()));
                EXPECT_TRUE(std::equal(window.begin(), window.end(), all.begin() + first));
            }
        }
    }
}

}  // namespace
