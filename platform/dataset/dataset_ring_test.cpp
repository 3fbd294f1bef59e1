// The ring of record buffers: which records a five-row window holds after
// navigation, and around Resync at both ends of the data.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dataset/testing/test_support.h"

namespace {

// Drives a memory dataset whose ring is sized by a five-row link, and compares the IDs in the ring
// and the active row after navigation and edits. The fixture chains dataset, data source and link,
// so the dataset keeps as many records buffered as the link shows. The later tests build their own
// datasets: one walks without a source, one makes a forward read throw, and one runs random
// operations and compares the window with the full record order. Reading the ring changes the
// active row, so the code puts it back before it checks anything else.
class RingTest : public ::testing::Test {
protected:
    // The link is attached after filling, so First() runs last: it puts the five-row window at
    // record 1, wherever the filling and attaching left the dataset.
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
        // Fields read from the ring row that is active, so selecting each row in turn reads the
        // buffers without navigating. The row must be restored at the end, or the dataset would
        // seem to stand on the last buffered record.
        std::vector<int> Ids;
        int Active = ds.ActiveRecord();
        for (int I = 0; I < ds.BufferRecordCount(); ++I) {
            ds.SetActiveRecord(I);
            Ids.push_back(ds.FieldByName("ID")->AsInteger());
        }
        ds.SetActiveRecord(Active);
        return Ids;
    }
    // A failed ASSERT returns from this helper only; the calling test carries on with its own
    // checks.
    void GotoId(int Id) { ASSERT_TRUE(ds.Locate("ID", Id, 0)); }

    // Members are destroyed in reverse order, so the link goes before the source and the source
    // before the dataset it points to. Keep this order.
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
    // Four steps from row 0 end on row 4, the last one, so the window need not shift yet.
    ds.MoveBy(4);
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds.ActiveRecord(), 4);
    // Record 6 is outside the ring: record 1 drops out at the top and the active row stays at 4.
    ds.Next();
    EXPECT_EQ(Ring(), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(ds.ActiveRecord(), 4);
    EXPECT_EQ(ds.MoveBy(-6), -5);  // only five records lie before
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    // MoveBy returns the signed number of records really passed, so a move from the first record
    // gives 0 and sets Bof.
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
    // Two records fit on each side of the middle row of five, so record 10 lands in row 2 between
    // 8 and 12.
    GotoId(10);
    EXPECT_EQ(Ring(), (std::vector<int>{8, 9, 10, 11, 12}));
    EXPECT_EQ(ds.ActiveRecord(), 2);
}

TEST_F(RingTest, ResyncAtTheStartCannotCentre) {
    // Only record 1 lies before record 2, so it lands in row 1 and the rows left over are filled
    // from after it.
    GotoId(2);
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds.ActiveRecord(), 1);
}

TEST_F(RingTest, ResyncAtTheEndFillsFromBefore) {
    // Only record 20 lies after 19, so three records from before fill the window and 19 lands in
    // row 3.
    GotoId(19);
    EXPECT_EQ(Ring(), (std::vector<int>{16, 17, 18, 19, 20}));
    EXPECT_EQ(ds.ActiveRecord(), 3);
}

TEST_F(RingTest, DeletingTheLastRecordKeepsTheWindowFull) {
    ds.Last();
    // With no record after the deleted one, 19 becomes current, and 15 is fetched at the top to
    // keep five rows.
    ds.Delete();
    EXPECT_EQ(Ring(), (std::vector<int>{15, 16, 17, 18, 19}));
    EXPECT_EQ(ds.ActiveRecord(), 4);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 19);
}

TEST_F(RingTest, DeletingInTheMiddleShowsTheNextRecordAtTheSameRow) {
    ds.MoveBy(2);  // ID 3, row 2
    // Record 4 moves up into row 2 and record 6 is fetched for the free row at the bottom.
    ds.Delete();
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2, 4, 5, 6}));
    EXPECT_EQ(ds.ActiveRecord(), 2);
}

TEST_F(RingTest, InsertingInAFullWindowDropsItsLastRow) {
    ds.MoveBy(2);  // ID 3
    // The new record takes row 2 and pushes 3 and 4 down; 5 leaves the ring, so the count stays at
    // five even before the post.
    ds.Insert();
    EXPECT_EQ(ds.BufferRecordCount(), 5);
    EXPECT_EQ(ds.ActiveRecord(), 2);
    ds.FieldByName("ID")->SetAsInteger(100);
    ds.Post();
    EXPECT_EQ(Ring(), (std::vector<int>{1, 2, 100, 3, 4}));
}

TEST_F(RingTest, AppendShowsTheNewRecordBelowTheLastOnes) {
    // The new record needs the bottom row, so the ring shows the last four records, 17 to 20,
    // above it.
    ds.Append();
    EXPECT_EQ(ds.ActiveRecord(), 4);
    ds.FieldByName("ID")->SetAsInteger(21);
    ds.Post();
    EXPECT_EQ(Ring(), (std::vector<int>{17, 18, 19, 20, 21}));
}

TEST_F(RingTest, AShorterWindowKeepsTheActiveRecord) {
    ds.MoveBy(4);  // ID 5 in row 4
    // Row 4 does not exist in a window of two, so the ring has to shift for record 5 to stay
    // current.
    link.SetBufferCount(2);
    EXPECT_EQ(ds.BufferCount(), 2);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
    ds.Next();
    EXPECT_EQ(Ring(), (std::vector<int>{5, 6}));
    // Growing the window fetches further records around the current one and does not move off
    // record 6.
    link.SetBufferCount(4);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 6);
    EXPECT_EQ(ds.BufferRecordCount(), 4);
}

TEST_F(RingTest, ASmallerLinkSeesAWindowThatFollowsTheActiveRecord) {
    // The ring keeps the five rows the larger link needs; this link sees only two of them.
    TRecordingLink Small(2);
    Small.SetDataSource(&source);
    EXPECT_EQ(Small.RecordCount(), 2);
    EXPECT_EQ(Small.ActiveRecord(), 0);
    ds.MoveBy(3);  // row 3 of the five-row ring
    // The small window has slid to ring rows 2 and 3, so ring row 3 is its own row 1. Rows are
    // counted from the link's own first row.
    EXPECT_EQ(Small.ActiveRecord(), 1);
    EXPECT_EQ(link.ActiveRecord(), 3);
    // Row 0 of the small window is ring row 2, which holds record 3.
    Small.SetActiveRecord(0);  // a grid reading its rows
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    Small.SetActiveRecord(1);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
}

TEST_F(RingTest, DataSourceEventsReachItsHandlers) {
    std::vector<std::string> seen;
    source.OnStateChange = [&](TDataSource& S) { seen.push_back(DataSetStateName(S.State())); };
    source.OnDataChange = [&](TDataSource&, TField* F) {
        seen.push_back(F ? F->FieldName() : "data");
    };
    ds.Next();
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("x");
    ds.Cancel();
    // Next gives the first "data"; Edit gives "dsEdit" and "data"; the assignment reports the
    // field by name; Cancel gives "dsBrowse" and "data".
    EXPECT_EQ(seen,
              (std::vector<std::string>{"data", "dsEdit", "data", "Name", "dsBrowse", "data"}));
    seen.clear();
    // A disabled source reports itself as inactive once, and the following Next() does not reach
    // the handlers.
    source.SetEnabled(false);
    ds.Next();
    EXPECT_EQ(seen, (std::vector<std::string>{"dsInactive"}));
    // The handlers hold a reference to the local vector, so they are removed before the source is
    // enabled again and before the vector goes out of scope.
    source.OnStateChange = nullptr;
    source.OnDataChange = nullptr;
    source.SetEnabled(true);
}

TEST_F(RingTest, ARefreshRebuildsTheWindowAroundTheCurrentRecord) {
    ds.MoveBy(7);  // ID 8, row 4
    // Refresh keeps the active row as well as the record: 8 stays in row 4, where centring would
    // have given 6 to 10.
    ds.Refresh();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 8);
    EXPECT_EQ(Ring(), (std::vector<int>{4, 5, 6, 7, 8}));
}

// A dataset nobody shows keeps a ring of one record and sends its events to
// no one; it still walks every record both ways, and a source attached
// later hears the next step.
TEST(RingOfOne, AWalkWithoutSourcesReadsEveryRecordAndALaterSourceHearsIt) {
    TMemoryDataSet Ds;
    DefinePeople(Ds);
    Ds.Open();
    FillPeople(Ds, 6);
    std::vector<int> Forward, Backward;
    // Eof turns true only when a step finds no further record, not on reaching the last one, so
    // record 6 is still read. Bof works the same way backwards.
    for (Ds.First(); !Ds.Eof(); Ds.Next()) Forward.push_back(Ds.FieldByName("ID")->AsInteger());
    for (Ds.Last(); !Ds.Bof(); Ds.Prior()) Backward.push_back(Ds.FieldByName("ID")->AsInteger());
    EXPECT_EQ(Forward, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Backward, (std::vector<int>{6, 5, 4, 3, 2, 1}));
    Ds.First();
    TDataSource Source;
    Source.SetDataSet(&Ds);
    TRecordingLink Link;
    Link.SetDataSource(&Source);
    // Attaching the source may already have called the link; clearing leaves just the calls of the
    // next step.
    Link.Calls.clear();
    Ds.Next();
    EXPECT_EQ(Link.Calls, (std::vector<std::string>{"checkbrowse", "scrolled"}));
    EXPECT_EQ(Ds.FieldByName("ID")->AsInteger(), 2);
}

// A memory dataset whose forward read throws once, at a chosen count of
// forward reads.
class TOneFailingStep : public TMemoryDataSet {
public:
    int FailAtRead = 0;  // 0: none
    // Counts on after the failure, so the equality test in GetRecord hits once.
    int ForwardReads = 0;

protected:
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) override {
        // Counts from 1, so FailAtRead 0 never matches. The throw comes before the base class
        // reads, so its position is untouched and a repeated step gets the same record.
        if (Mode == gmNext && ++ForwardReads == FailAtRead) throw std::runtime_error("read fails");
        return TMemoryDataSet::GetRecord(Buffer, Mode, DoCheck);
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
    // A failed step repeats the current ID in Seen. With {3, 0}, reads 1 and 2 bring records 2 and
    // 3, read 3 throws and 3 is noted again, then 4, 5 and 6 follow.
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
        TOneFailingStep Ds;
        DefinePeople(Ds);
        Ds.Open();
        FillPeople(Ds, 6);
        Ds.First();
        // Reads made while filling and in First() must not count, or FailAtRead would hit a
        // different step.
        Ds.ForwardReads = 0;
        Ds.FailAtRead = Case.FailAtRead;
        std::vector<int> seen{Ds.FieldByName("ID")->AsInteger()};
        bool Jumped = false;
        // The guard turns a walk that never reaches the end into a failed comparison instead of a
        // hang; the longest case needs far fewer than 20 rounds.
        for (int Guard = 0; Guard < 20 && !Ds.Eof(); ++Guard) {
            // Two entries mean the walk stands on record 2. The flag keeps the jump from being
            // repeated.
            if (!Jumped && Case.JumpToAfterTwo != 0 && seen.size() == 2) {
                Jumped = true;
                if (Case.JumpToAfterTwo < 0) {
                    EXPECT_EQ(Ds.MoveBy(-1), -1);
                } else {
                    ASSERT_TRUE(Ds.Locate("ID", Case.JumpToAfterTwo, 0));
                }
                seen.push_back(Ds.FieldByName("ID")->AsInteger());
                continue;
            }
            int Moved = -1;
            try {
                Moved = Ds.MoveBy(1);
            } catch (const std::runtime_error&) {
                EXPECT_FALSE(Ds.Eof()) << Case.FailAtRead;
                seen.push_back(Ds.FieldByName("ID")->AsInteger());
                continue;
            }
            // The step that finds the end moves nothing, and the last record stays current.
            if (Ds.Eof()) {
                EXPECT_EQ(Moved, 0);
                EXPECT_EQ(Ds.FieldByName("ID")->AsInteger(), 6);
                break;
            }
            EXPECT_EQ(Moved, 1);
            seen.push_back(Ds.FieldByName("ID")->AsInteger());
        }
        EXPECT_EQ(seen, Case.Seen) << Case.FailAtRead << " " << Case.JumpToAfterTwo;
        EXPECT_TRUE(Ds.Eof());
        EXPECT_EQ(Ds.MoveBy(1), 0);
        // A ring still of one record shows that the walk, jumps included, never needed a larger
        // window.
        EXPECT_EQ(Ds.BufferCount(), 1);
    }
}

// Whatever mix of moves, inserts, appends, deletes, edits and cancels runs,
// the window holds consecutive records of the dataset's order around the
// current one, as full as the data allows; with a filter that the edits
// defeat too. Window sizes 1 to 8; a fixed seed keeps it repeatable.
TEST(RingProperty, TheWindowAlwaysHoldsConsecutiveRecords) {
    for (int Rows : {1, 2, 3, 5, 8}) {
        for (bool Filtered : {false, true}) {
            TMemoryDataSet Ds;
            DefinePeople(Ds);
            Ds.Open();
            FillPeople(Ds, 12);
            if (Filtered) {
                Ds.SetFilter("Name <> 'hidden'");
                Ds.SetFiltered(true);
            }
            TDataSource Source;
            Source.SetDataSet(&Ds);
            TRecordingLink Link(Rows);
            Link.SetDataSource(&Source);
            Ds.First();
            // Rows * 2 + Filtered differs for each of the ten combinations, so each runs its own
            // sequence.
            std::mt19937 Random(static_cast<unsigned>(Rows * 2 + Filtered));
            // Starts above the IDs of the filled records, so IDs stay unique and identify a
            // position in the order.
            int nextId = 100;
            for (int Step = 0; Step < 300; ++Step) {
                auto Pick = [&](int N) {
                    return static_cast<int>(Random() % static_cast<unsigned>(N));
                };
                auto Add = [&](bool append) {
                    append ? Ds.Append() : Ds.Insert();
                    Ds.FieldByName("ID")->SetAsInteger(nextId++);
                    Ds.Post();
                };
                switch (Pick(9)) {
                    case 0:
                        // Moves by -4 to 4, which can cross the edge of the smaller windows or
                        // either end of the data.
                        Ds.MoveBy(Pick(9) - 4);
                        break;
                    case 1:
                        Pick(2) != 0 ? Ds.First() : Ds.Last();
                        break;
                    case 2:
                        Add(false);
                        break;
                    case 3:
                        Add(true);
                        break;
                    case 4:
                        if (!Ds.IsEmpty()) Ds.Delete();
                        break;
                    case 5:
                        if (!Ds.IsEmpty()) {
                            Ds.Edit();
                            // One edit in three writes the name the filter rejects, so when
                            // filtering is on, the posted record leaves the view.
                            Ds.FieldByName("Name")->SetAsString(Pick(3) == 0 ? "hidden" : "x");
                            Ds.Post();
                        }
                        break;
                    case 6:
                        Ds.Insert();
                        Ds.Cancel();
                        break;
                    case 7:
                        // Record numbers start at 1. The count check also keeps Pick from dividing
                        // by zero.
                        if (Ds.RecordCount() > 0) Ds.SetRecNo(1 + Pick(Ds.RecordCount()));
                        break;
                    default:
                        Ds.Refresh();
                }
                SCOPED_TRACE("window " + std::to_string(Rows) + (Filtered ? " filtered" : "") +
                             ", step " + std::to_string(Step));
                int Active = Ds.ActiveRecord();
                std::vector<int> Window;
                for (int I = 0; I < Ds.BufferRecordCount(); ++I) {
                    Ds.SetActiveRecord(I);
                    Window.push_back(Ds.FieldByName("ID")->AsInteger());
                }
                Ds.SetActiveRecord(Active);
                std::vector<int> All = IdsInOrder(Ds);
                ASSERT_EQ(Window.size(), std::min(All.size(), static_cast<std::size_t>(Rows)));
                if (All.empty()) continue;
                // Index in All of the record in ring row 0. With RecNo 7 and active row 2 it is 4,
                // the fifth record. IdsInOrder has to leave the dataset on its record for this to
                // hold.
                int first = Ds.RecNo() - 1 - Active;
                ASSERT_GE(first, 0);
                // The two range checks are ASSERTs because std::equal below would otherwise read
                // outside All.
                ASSERT_LE(first + static_cast<int>(Window.size()), static_cast<int>(All.size()));
                EXPECT_TRUE(std::equal(Window.begin(), Window.end(), All.begin() + first));
            }
        }
    }
}

}  // namespace
