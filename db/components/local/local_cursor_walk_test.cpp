// A filtered walk keeps its search between steps. Whatever changes the
// table between two steps (this cursor, another cursor, another session of
// the file) or the walk itself (a new filter, a turn back), the walk still
// sees each record once, in order, and sees the table as it now is.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/walk_test_beds.h"
#include "db/storage/table/scan_request.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

// Records 2, 4, ..., 40; a walk of the filter sees 10 to 28.
constexpr const char* kFilter = "ID >= 10 AND ID < 30";
// The same records through expressions no index answers: a walk in
// physical order, every record checked.
constexpr const char* kUnindexedFilter = "ID + 0 >= 10 AND ID + 0 < 30";

struct TWalker {
    const char* Name;
    const char* Filter;
    const char* Index;  // "" for physical order
};
constexpr TWalker kWalkers[] = {
    {"key range of the cursor's index", kFilter, "PK"},
    {"physical order", kUnindexedFilter, ""},
    // The range answers both bounds; the third term is checked per record.
    {"key range with a term checked per record", "ID >= 10 AND ID < 30 AND Name <> 'X'", "PK"},
};

class LocalCursorWalkTest : public TWalkBedsTest {
protected:
    TBufferedCursor& Filled(TLocalCursorBed& Bed) {
        TBufferedCursor& C = Bed.NewCursor();
        TLocalCursorBed::CreatePeople(C);
        for (int32_t Id = 2; Id <= 40; Id += 2) {
            EXPECT_EQ(TLocalCursorBed::Insert(C, Id, "N" + std::to_string(Id)), 0);
        }
        return C;
    }
    static void Walk(TBufferedCursor& C, const TWalker& Walker) {
        C.SetIndexName(Walker.Index);
        C.SetFilter(Walker.Filter);
        C.SetToBegin();
    }
    static std::vector<int32_t> Rest(TBufferedCursor& C) {
        std::vector<int32_t> Seen;
        while (C.GetRecord(GetModeNext) == GetResultOK) Seen.push_back(C.IntAt(0));
        return Seen;
    }
    static void Edit(TBufferedCursor& C, const std::string& Name) {
        C.BeginEdit();
        ASSERT_EQ(C.LastErrorCode, 0);
        C.KeepBeforeEdit();
        C.SetText(1, Name);
        C.PostRecord(false);
        ASSERT_EQ(C.LastErrorCode, 0);
    }
    // One step of C's walk, which must find the key a fresh search from
    // Here finds among Keys (sorted), or report the end when none is left.
    // Here moves to the key found; false at the end or on a wrong step.
    template <class TKeys>
    static bool StepFindsNextKey(TBufferedCursor& C, const TKeys& Keys, int32_t& Here,
                                 bool Forward) {
        int32_t Expected = -1;
        if (Forward) {
            const auto At = std::upper_bound(Keys.begin(), Keys.end(), Here);
            if (At != Keys.end()) Expected = *At;
        } else {
            const auto At = std::lower_bound(Keys.begin(), Keys.end(), Here);
            if (At != Keys.begin()) Expected = *std::prev(At);
        }
        const uint8_t Result = C.GetRecord(Forward ? GetModeNext : GetModePrior);
        if (Expected < 0) {
            EXPECT_EQ(Result, Forward ? GetResultEOF : GetResultBOF);
            return false;
        }
        const bool Found = Result == GetResultOK && C.IntAt(0) == Expected &&
                           C.GetBufferRecordID(C.RecordBuffer) == C.RecordID;
        EXPECT_EQ(Result, GetResultOK) << "after " << Here;
        EXPECT_EQ(C.IntAt(0), Expected) << "after " << Here;
        EXPECT_TRUE(C.GetBufferRecordID(C.RecordBuffer) == C.RecordID) << "after " << Here;
        Here = Expected;
        return Found;
    }
};

TEST_F(LocalCursorWalkTest, AWalkSeesEachRecordOnceWhateverChangesTheTableBetweenSteps) {
    struct TChange {
        const char* What;
        const char* Kind;
        // Walker stands on 14; Other is a second cursor (of another
        // session for "shared").
        void (*Apply)(TBufferedCursor& Walker, TBufferedCursor& Other);
    };
    const TChange Changes[] = {
        {"nothing", "MEMORY", [](TBufferedCursor&, TBufferedCursor&) {}},
        {"this cursor edits its record", "MEMORY",
         [](TBufferedCursor& Walker, TBufferedCursor&) { Edit(Walker, "Changed"); }},
        {"another cursor inserts and deletes ahead and behind", "MEMORY",
         [](TBufferedCursor&, TBufferedCursor& Other) {
             EXPECT_EQ(TLocalCursorBed::Insert(Other, 21, "New"), 0);
             EXPECT_EQ(TLocalCursorBed::Insert(Other, 11, "Behind"), 0);
             Delete(Other, 18);
             Delete(Other, 12);
         }},
        {"another cursor edits the next record", "MEMORY",
         [](TBufferedCursor&, TBufferedCursor& Other) {
             ASSERT_TRUE(Other.Seek(16));
             Edit(Other, "Edited");
         }},
        {"this cursor edits its record", "disk",
         [](TBufferedCursor& Walker, TBufferedCursor&) { Edit(Walker, "Changed"); }},
        {"another cursor inserts and deletes", "disk",
         [](TBufferedCursor&, TBufferedCursor& Other) {
             EXPECT_EQ(TLocalCursorBed::Insert(Other, 21, "New"), 0);
             Delete(Other, 18);
         }},
        {"another session inserts and deletes", "shared",
         [](TBufferedCursor&, TBufferedCursor& Other) {
             EXPECT_EQ(TLocalCursorBed::Insert(Other, 21, "New"), 0);
             EXPECT_EQ(TLocalCursorBed::Insert(Other, 11, "Behind"), 0);
             Delete(Other, 18);
         }},
    };
    for (const TWalker& Walker : kWalkers) {
        for (const TChange& Change : Changes) {
            SCOPED_TRACE(std::string(Walker.Name) + ": " + Change.Kind + ", " + Change.What);
            Beds.clear();
            TLocalCursorBed& Mine = NewBed(Change.Kind);
            TBufferedCursor& C = Filled(Mine);
            TBufferedCursor& Other =
                Opened(std::string(Change.Kind) == "shared" ? NewBed(Change.Kind) : Mine);
            Walk(C, Walker);
            std::vector<int32_t> Seen;
            for (int I = 0; I < 3 && C.GetRecord(GetModeNext) == GetResultOK; ++I)
                Seen.push_back(C.IntAt(0));
            ASSERT_EQ(Seen, (std::vector<int32_t>{10, 12, 14}));
            Change.Apply(C, Other);
            const std::vector<int32_t> After = Rest(C);
            Seen.insert(Seen.end(), After.begin(), After.end());

            // What a new walk of the changed table sees past 14.
            TBufferedCursor& Fresh = Opened(Mine);
            Walk(Fresh, Walker);
            const std::vector<int32_t> Now = Rest(Fresh);
            const auto At = std::find(Now.begin(), Now.end(), 14);
            ASSERT_NE(At, Now.end());
            std::vector<int32_t> Expected{10, 12, 14};
            Expected.insert(Expected.end(), At + 1, Now.end());
            EXPECT_EQ(Seen, Expected);
            std::vector<int32_t> Sorted = Seen;
            std::sort(Sorted.begin(), Sorted.end());
            EXPECT_EQ(std::adjacent_find(Sorted.begin(), Sorted.end()), Sorted.end());
        }
    }
}

// Another cursor (or session) takes away the record the walk stands on, or
// frees its place and puts a new record there (a record ID names whatever
// record now lives in its slot): the walk goes on past the key it stood on,
// never from the new record's key and never ending early. The walk, either
// way, stands on 15, put in last; a new record after its delete takes its
// slot (a memory table puts it after its last live record, a disk table
// into the page's free slot).
TEST_F(LocalCursorWalkTest, AWalkGoesOnPastItsRecordWhenItsRecordIsDeletedOrItsPlaceTaken) {
    struct TChange {
        const char* What;
        std::vector<int32_t> NewIds;  // put in after 15's delete
    };
    const TChange Changes[] = {
        {"deleted", {}},
        {"deleted, its place taken by a key ahead", {27}},
        {"deleted, its place taken by a key behind", {11}},
        {"deleted, its place taken by the same key", {15}},
        {"deleted, places taken behind and ahead", {3, 33, 21}},
    };
    for (const TWalker& Walker : kWalkers) {
        for (const char* Kind : {"MEMORY", "disk", "shared"}) {
            for (const bool Forward : {true, false}) {
                for (const TChange& Change : Changes) {
                    SCOPED_TRACE(std::string(Walker.Name) + ": " + Kind + ", " + Change.What +
                                 (Forward ? ", forward" : ", backward"));
                    Beds.clear();
                    TLocalCursorBed& Mine = NewBed(Kind);
                    TBufferedCursor& C = Filled(Mine);
                    TBufferedCursor& Other =
                        Opened(std::string(Kind) == "shared" ? NewBed(Kind) : Mine);
                    ASSERT_EQ(TLocalCursorBed::Insert(Other, 15, "Late"), 0);
                    Walk(C, Walker);
                    if (!Forward) C.SetToEnd();
                    const uint8_t Mode = Forward ? GetModeNext : GetModePrior;
                    int32_t Here = -1;
                    while (Here != 15 && C.GetRecord(Mode) == GetResultOK) Here = C.IntAt(0);
                    ASSERT_EQ(Here, 15);
                    Delete(Other, 15);
                    for (const int32_t Id : Change.NewIds) {
                        ASSERT_EQ(TLocalCursorBed::Insert(Other, Id, "New"), 0);
                    }
                    std::vector<int32_t> After;
                    while (C.GetRecord(Mode) == GetResultOK) After.push_back(C.IntAt(0));

                    // What lies past 15 in the walk's order, by a new walk
                    // of the changed table.
                    TBufferedCursor& Fresh = Opened(Mine);
                    Walk(Fresh, Walker);
                    std::vector<int32_t> Now = Rest(Fresh);
                    std::vector<int32_t> Expected;
                    const auto IsNew = [&](int32_t Id) {
                        return std::find(Change.NewIds.begin(), Change.NewIds.end(), Id) !=
                               Change.NewIds.end();
                    };
                    if (*Walker.Index != '\0') {
                        if (!Forward) std::reverse(Now.begin(), Now.end());
                        std::copy_if(Now.begin(), Now.end(), std::back_inserter(Expected),
                                     [&](int32_t Id) { return Forward ? Id > 15 : Id < 15; });
                    } else if (Forward) {
                        // Physical order: the first new record stands in
                        // 15's place, the walk's own; the others lie past
                        // it.
                        if (!Change.NewIds.empty()) {
                            std::copy_if(Change.NewIds.begin() + 1, Change.NewIds.end(),
                                         std::back_inserter(Expected),
                                         [](int32_t Id) { return Id >= 10 && Id < 30; });
                        }
                    } else {
                        // Backwards from 15's place: the records before it.
                        std::copy_if(Now.rbegin(), Now.rend(), std::back_inserter(Expected),
                                     [&](int32_t Id) { return !IsNew(Id); });
                    }
                    EXPECT_EQ(After, Expected);
                }
            }
        }
    }
}

// The walk's own cursor posts a new key for the record it stands on: the
// walk goes on from where the record now stands, as the cursor shows it
// there.
TEST_F(LocalCursorWalkTest, AWalkGoesOnFromTheNewKeyItsOwnCursorPosted) {
    for (const TWalker& Walker : kWalkers) {
        if (*Walker.Index == '\0') continue;
        for (const char* Kind : {"MEMORY", "disk"}) {
            SCOPED_TRACE(std::string(Walker.Name) + ": " + Kind);
            Beds.clear();
            TBufferedCursor& C = Filled(NewBed(Kind));
            Walk(C, Walker);
            for (int I = 0; I < 3; ++I) ASSERT_EQ(C.GetRecord(GetModeNext), GetResultOK);
            ASSERT_EQ(C.IntAt(0), 14);
            PostNewId(C, 19);
            EXPECT_EQ(Rest(C), (std::vector<int32_t>{20, 22, 24, 26, 28}));
        }
    }
}

// A step hands the record its search read on to the cursor instead of
// reading it again: what the cursor holds must be the record as stored
// then, byte for byte, also when another cursor or session changed it just
// before the step, and whether the step searched afresh or went on.
TEST_F(LocalCursorWalkTest, EachStepHoldsItsRecordAsStoredAtThatStep) {
    for (const TWalker& Walker : kWalkers) {
        for (const char* Kind : {"MEMORY", "disk", "shared"}) {
            SCOPED_TRACE(std::string(Walker.Name) + ": " + Kind);
            Beds.clear();
            TLocalCursorBed& Mine = NewBed(Kind);
            TBufferedCursor& C = Filled(Mine);
            TBufferedCursor& Other = Opened(std::string(Kind) == "shared" ? NewBed(Kind) : Mine);
            Walk(C, Walker);
            std::vector<int32_t> Seen;
            std::vector<std::string> Names;
            while (C.GetRecord(GetModeNext) == GetResultOK) {
                const int32_t Id = C.IntAt(0);
                Seen.push_back(Id);
                Names.push_back(C.TextAt(1));
                const size_t Image = static_cast<size_t>(C.RecordIDOffset);
                const std::vector<unsigned char> Walked(C.RecordBuffer, C.RecordBuffer + Image);
                ASSERT_EQ(C.GetRecord(GetModeCurrent), GetResultOK);
                EXPECT_EQ(std::memcmp(Walked.data(), C.RecordBuffer, Image), 0) << Id;
                // Every other step, the next record changes just before it.
                if (Id % 4 == 2 && Other.Seek(Id + 2)) Edit(Other, "E" + std::to_string(Id + 2));
            }
            EXPECT_EQ(Seen, (std::vector<int32_t>{10, 12, 14, 16, 18, 20, 22, 24, 26, 28}));
            EXPECT_EQ(Names, (std::vector<std::string>{"N10", "E12", "N14", "E16", "N18", "E20",
                                                       "N22", "E24", "N26", "E28"}));
        }
    }
}

TEST_F(LocalCursorWalkTest, AWalkThatTurnsOrGetsANewFilterFollowsIt) {
    for (const TWalker& Walker : kWalkers) {
        SCOPED_TRACE(Walker.Name);
        Beds.clear();
        TBufferedCursor& C = Filled(NewBed("MEMORY"));
        Walk(C, Walker);
        std::vector<int32_t> Seen;
        for (uint8_t Mode : {GetModeNext, GetModeNext, GetModeNext, GetModePrior, GetModePrior,
                             GetModeNext, GetModeNext, GetModeNext}) {
            ASSERT_EQ(C.GetRecord(Mode), GetResultOK);
            Seen.push_back(C.IntAt(0));
        }
        EXPECT_EQ(Seen, (std::vector<int32_t>{10, 12, 14, 12, 10, 12, 14, 16}));
        // A narrower filter set on the record the walk stands on.
        C.SetFilter(
            std::string(Walker.Filter).replace(std::string(Walker.Filter).find("30"), 2, "20"));
        EXPECT_EQ(Rest(C), (std::vector<int32_t>{18}));
        // A filter callback added while the walk goes on.
        C.SetFilter(Walker.Filter);
        C.SetToBegin();
        ASSERT_EQ(C.GetRecord(GetModeNext), GetResultOK);
        ASSERT_EQ(C.GetRecord(GetModeNext), GetResultOK);
        const int32_t Offset = C.TableFieldDefs.GetFieldDef(0).BufferOffset;
        C.FilterCallback = [Offset](const void* Record) {
            int32_t Id = 0;
            std::memcpy(&Id, static_cast<const unsigned char*>(Record) + Offset, sizeof Id);
            return Id % 4 == 0;
        };
        EXPECT_EQ(Rest(C), (std::vector<int32_t>{16, 20, 24, 28}));
    }
}

// An unfiltered walk of an index steps on from the position it took, as
// long as nothing changed the table since; after any change it goes on past
// the entry (key, record ID) its record had there, also when another cursor
// gave the record a new key since. Its own buffer changed but not posted
// changes nothing, and past the end the buffer holds the last record as
// stored.
TEST_F(LocalCursorWalkTest, AnIndexWalkStepsOnFromItsRecordWhateverHappenedBetweenSteps) {
    struct TChange {
        const char* What;
        const char* Kind;
        // Walker stands on 6 (of 2, 4, ..., 40); Other is a second cursor
        // (of another session for "shared").
        void (*Apply)(TBufferedCursor& Walker, TBufferedCursor& Other);
        std::vector<int32_t> Next;  // the walk's next records, three at most
    };
    const auto Unposted = [](TBufferedCursor& Walker, TBufferedCursor&) {
        Walker.SetInt(0, 39);
        Walker.SetText(1, "Unposted");
    };
    const auto DeleteIt = [](TBufferedCursor&, TBufferedCursor& Other) { Delete(Other, 6); };
    const TChange Changes[] = {
        {"nothing", "MEMORY", [](TBufferedCursor&, TBufferedCursor&) {}, {8, 10, 12}},
        {"its buffer changed, not posted", "MEMORY", Unposted, {8, 10, 12}},
        {"its buffer changed, not posted", "disk", Unposted, {8, 10, 12}},
        {"another cursor deletes its record", "MEMORY", DeleteIt, {8, 10, 12}},
        {"another cursor deletes its record", "disk", DeleteIt, {8, 10, 12}},
        {"another cursor deletes the next two",
         "disk",
         [](TBufferedCursor&, TBufferedCursor& Other) {
             Delete(Other, 8);
             Delete(Other, 10);
         },
         {12, 14, 16}},
        {"another cursor moves its record's key to the end: on past its old place",
         "disk",
         [](TBufferedCursor&, TBufferedCursor& Other) {
             ASSERT_TRUE(Other.Seek(6));
             Other.BeginEdit();
             Other.KeepBeforeEdit();
             Other.SetInt(0, 41);
             Other.PostRecord(false);
             ASSERT_EQ(Other.LastErrorCode, 0);
         },
         {8, 10, 12}},
        {"another session deletes its record", "shared", DeleteIt, {8, 10, 12}},
        {"another session inserts right after it",
         "shared",
         [](TBufferedCursor&, TBufferedCursor& Other) {
             EXPECT_EQ(TLocalCursorBed::Insert(Other, 7, "New"), 0);
         },
         {7, 8, 10}},
    };
    for (const TChange& Change : Changes) {
        SCOPED_TRACE(std::string(Change.Kind) + ", " + Change.What);
        Beds.clear();
        TLocalCursorBed& Mine = NewBed(Change.Kind);
        TBufferedCursor& C = Filled(Mine);
        TBufferedCursor& Other =
            Opened(std::string(Change.Kind) == "shared" ? NewBed(Change.Kind) : Mine);
        C.SetIndexName("PK");
        C.SetToBegin();
        for (int I = 0; I < 3; ++I) ASSERT_EQ(C.GetRecord(GetModeNext), GetResultOK);
        ASSERT_EQ(C.IntAt(0), 6);
        Change.Apply(C, Other);
        std::vector<int32_t> Next;
        for (int I = 0; I < 3 && C.GetRecord(GetModeNext) == GetResultOK; ++I)
            Next.push_back(C.IntAt(0));
        EXPECT_EQ(Next, Change.Next);
    }
    for (const char* Kind : {"MEMORY", "disk"}) {
        SCOPED_TRACE(Kind);
        Beds.clear();
        TBufferedCursor& C = Filled(NewBed(Kind));
        C.SetIndexName("PK");
        C.SetToBegin();
        for (int I = 0; I < 20; ++I) ASSERT_EQ(C.GetRecord(GetModeNext), GetResultOK);
        ASSERT_EQ(C.IntAt(0), 40);
        C.SetInt(0, 39);
        C.SetText(1, "Unposted");
        EXPECT_EQ(C.GetRecord(GetModeNext), GetResultEOF);
        EXPECT_EQ(C.IntAt(0), 40);
        EXPECT_EQ(C.TextAt(1), "N40");
    }
}

// An unfiltered walk in the order of an index over many leaves takes its
// steps along a leaf in short and the others the general way. On memory and
// disk tables, forwards and backwards through every record, turning after
// every second step, and with records put in just after it and taken out
// just ahead of it by another cursor, and its own buffer changed unposted,
// each step finds the next record of the index order as the table then
// stands.
TEST_F(LocalCursorWalkTest, AnIndexWalkOverManyLeavesFindsEachNextRecordOfTheTableAsItStands) {
    // Names in another order than the records (7919 * Id modulo a prime
    // is one to one), so index order is not record order.
    const auto NameOf = [](int32_t Id) {
        char Text[16];
        std::snprintf(Text, sizeof Text, "K%05d", static_cast<int>((Id * 7919) % 20011));
        return std::string(Text);
    };
    for (const char* Kind : {"MEMORY", "disk"}) {
        SCOPED_TRACE(Kind);
        Beds.clear();
        TLocalCursorBed& Bed = NewBed(Kind);
        TBufferedCursor& C = CreatedWithByName(Bed);
        std::map<std::string, int32_t> Model;  // name -> ID, in index order
        for (int32_t Id = 1; Id <= 1500; ++Id) {
            ASSERT_EQ(TLocalCursorBed::Insert(C, Id, NameOf(Id)), 0);
            Model[NameOf(Id)] = Id;
        }
        C.SetIndexName("ByName");
        std::vector<int32_t> InOrder;
        for (const auto& [Name, Id] : Model) InOrder.push_back(Id);

        C.SetToBegin();
        EXPECT_EQ(Rest(C), InOrder);
        C.SetToEnd();
        std::vector<int32_t> Backwards;
        while (C.GetRecord(GetModePrior) == GetResultOK) Backwards.push_back(C.IntAt(0));
        EXPECT_EQ(Backwards, std::vector<int32_t>(InOrder.rbegin(), InOrder.rend()));

        // Two steps on, one back, to the end.
        C.SetToBegin();
        int32_t At = -1;
        for (int32_t Step = 0;; ++Step) {
            const bool Forward = Step % 3 != 2;
            const uint8_t Result = C.GetRecord(Forward ? GetModeNext : GetModePrior);
            At += Forward ? 1 : -1;
            if (At == static_cast<int32_t>(InOrder.size())) {
                EXPECT_EQ(Result, GetResultEOF);
                break;
            }
            ASSERT_EQ(Result, GetResultOK) << "step " << Step;
            ASSERT_EQ(C.IntAt(0), InOrder[static_cast<size_t>(At)]) << "step " << Step;
        }

        // Changes just ahead of the walk.
        TBufferedCursor& Other = Opened(Bed);
        C.SetToBegin();
        std::string Here;
        int32_t NewId = 5000;
        for (int32_t Step = 0;; ++Step) {
            if (Step % 50 == 10 && !Here.empty()) {
                const std::string Next = Here + "a";
                ASSERT_EQ(TLocalCursorBed::Insert(Other, NewId, Next), 0);
                Model[Next] = NewId++;
            }
            if (Step % 50 == 30) {
                auto Ahead = Model.upper_bound(Here);
                if (Ahead != Model.end() && ++Ahead != Model.end()) {
                    Delete(Other, Ahead->second);
                    Model.erase(Ahead);
                }
            }
            if (Step % 50 == 40) C.SetText(1, "Unposted");
            const auto Expected = Model.upper_bound(Here);
            const uint8_t Result = C.GetRecord(GetModeNext);
            if (Expected == Model.end()) {
                EXPECT_EQ(Result, GetResultEOF);
                break;
            }
            ASSERT_EQ(Result, GetResultOK) << "step " << Step;
            ASSERT_EQ(C.IntAt(0), Expected->second) << "step " << Step;
            ASSERT_EQ(C.TextAt(1), Expected->first) << "step " << Step;
            Here = Expected->first;
        }
    }
}

TEST_F(LocalCursorWalkTest, TheSearchIsKeptOnlyWhileTheWalkGoesOn) {
    TBufferedCursor& C = Filled(NewBed("MEMORY"));
    Walk(C, kWalkers[0]);
    ASSERT_EQ(C.GetRecord(GetModeNext), GetResultOK);
    ASSERT_EQ(C.GetRecord(GetModeNext), GetResultOK);
    EXPECT_NE(C.ScanContinuation, nullptr);
    EXPECT_EQ(Rest(C).size(), 8u);  // to the end
    EXPECT_EQ(C.ScanContinuation, nullptr);
    Walk(C, kWalkers[0]);
    ASSERT_EQ(C.GetRecord(GetModeNext), GetResultOK);
    C.ClearFilter();
    EXPECT_EQ(C.ScanContinuation, nullptr);
}

// A key range walk on the cursor's index steps on along the index from the
// entry it stands on. For every shape of range (one bound or two, inclusive
// or exclusive, one key, none), walked forwards or backwards to its end and
// then back the other way, with the record count asked on the way (which
// builds the walk's bitmap) and a record put in just ahead of the walk by
// another cursor: each step finds what a fresh search from the walked key
// finds, and past the end the walk reports the end.
TEST_F(LocalCursorWalkTest, AKeyRangeWalkOfEveryShapeFindsWhatAFreshSearchFinds) {
    struct TShape {
        const char* Filter;
        bool (*In)(int32_t Id);
    };
    const TShape Shapes[] = {
        {"ID >= 10 AND ID < 30", [](int32_t Id) { return Id >= 10 && Id < 30; }},
        {"ID > 10 AND ID <= 30", [](int32_t Id) { return Id > 10 && Id <= 30; }},
        {"ID >= 31", [](int32_t Id) { return Id >= 31; }},
        {"ID <= 9", [](int32_t Id) { return Id <= 9; }},
        {"ID = 14", [](int32_t Id) { return Id == 14; }},
        {"ID >= 14 AND ID <= 14", [](int32_t Id) { return Id == 14; }},
        {"ID > 4 AND ID < 6", [](int32_t Id) { return Id == 5; }},
        {"ID > 40", [](int32_t) { return false; }},
    };
    for (const char* Kind : {"MEMORY", "disk"}) {
        for (const TShape& Shape : Shapes) {
            for (const bool Forward : {true, false}) {
                SCOPED_TRACE(std::string(Kind) + ", " + Shape.Filter +
                             (Forward ? ", forward" : ", backward"));
                Beds.clear();
                TLocalCursorBed& Mine = NewBed(Kind);
                TBufferedCursor& C = Filled(Mine);
                TBufferedCursor& Other = Opened(Mine);
                std::set<int32_t> Ids;
                for (int32_t Id = 2; Id <= 40; Id += 2) Ids.insert(Id);
                C.SetIndexName("PK");
                C.SetFilter(Shape.Filter);
                const auto InRange = [&] {
                    std::vector<int32_t> All;
                    std::copy_if(Ids.begin(), Ids.end(), std::back_inserter(All), Shape.In);
                    return All;
                };
                // There and back: the walk from its end, then the way back
                // from past the other end.
                for (const bool Onwards : {Forward, !Forward}) {
                    if (Onwards) {
                        C.SetToBegin();
                    } else {
                        C.SetToEnd();
                    }
                    int32_t Here = Onwards ? INT32_MIN : INT32_MAX;
                    for (int32_t Step = 1; StepFindsNextKey(C, InRange(), Here, Onwards); ++Step) {
                        if (Step == 2) {
                            EXPECT_EQ(C.GetRecordCount(), static_cast<int64_t>(InRange().size()));
                        }
                        const int32_t Ahead = Here + (Onwards ? 1 : -1);
                        if (Step == 3 && Ids.count(Ahead) == 0) {
                            ASSERT_EQ(TLocalCursorBed::Insert(Other, Ahead, "New"), 0);
                            Ids.insert(Ahead);
                        }
                    }
                }
            }
        }
    }
}

// A walk of an index over many leaf pages takes each next record ID from
// the copy of the leaf it keeps while the table is unchanged: an unfiltered
// walk through the cursor's position, a key range walk through the search
// it keeps. Inserts, deletes and key moves between two steps (by another
// cursor, or another session of the file), in the leaf the walk stands on
// and in the ones ahead, splitting and emptying leaves, must show in the
// walk at once: each step finds the record a fresh search from the walked
// key would find.

// Enough records for several leaves of the primary index.
constexpr int32_t kLeafWalkRecords = 800;

// The changes made between steps, and what the walk must see: the IDs the
// table holds.
class TLeafWalkChanger {
public:
    TLeafWalkChanger(TBufferedCursor& Other, std::set<int32_t>& Ids) : Other(Other), Ids(Ids) {}

    // One change near Here, ahead of it in the walk's direction (or just
    // behind), never Here itself.
    void Change(int32_t Here, bool Forward) {
        const int32_t Step = Forward ? 1 : -1;
        const int32_t Near = Here + Step * static_cast<int32_t>(1 + Random() % 60);
        switch (Random() % 4) {
            case 0:  // a run of new keys: splits the leaf they land in
                for (int32_t I = 0; I < 20; ++I) Insert((Near + Step * 2 * I) | 1);
                break;
            case 1:  // a run of keys ahead deleted
                for (int32_t I = 0; I < 8; ++I) Delete(Nearest(Near + Step * 2 * I, Here));
                break;
            case 2:  // a key ahead moved behind the walk, and one behind moved ahead
                Move(Nearest(Near, Here), Here - Step * (3 + static_cast<int32_t>(Random() % 5)));
                Move(Nearest(Here - Step * 7, Here), Near + Step);
                break;
            default:  // nothing: the kept leaf serves the next step
                break;
        }
    }

private:
    int32_t Nearest(int32_t Key, int32_t Here) {
        auto At = Ids.lower_bound(Key);
        if (At == Ids.end()) return -1;
        return *At == Here ? -1 : *At;
    }
    void Insert(int32_t Id) {
        if (Id <= 0 || Ids.count(Id) != 0) return;
        ASSERT_EQ(TLocalCursorBed::Insert(Other, Id, "New"), 0);
        Ids.insert(Id);
    }
    void Delete(int32_t Id) {
        if (Id < 0 || Ids.count(Id) == 0) return;
        ASSERT_TRUE(Other.Seek(Id));
        Other.DeleteRecord();
        ASSERT_EQ(Other.LastErrorCode, 0);
        Ids.erase(Id);
    }
    void Move(int32_t From, int32_t To) {
        if (From < 0 || To <= 0 || Ids.count(From) == 0 || Ids.count(To) != 0) return;
        ASSERT_TRUE(Other.Seek(From));
        Other.BeginEdit();
        Other.KeepBeforeEdit();
        Other.SetInt(0, To);
        Other.PostRecord(false);
        ASSERT_EQ(Other.LastErrorCode, 0);
        Ids.erase(From);
        Ids.insert(To);
    }

    TBufferedCursor& Other;
    std::set<int32_t>& Ids;
    std::mt19937 Random{29};
};

// The walks over the leaves: the records of [Low, High) in index order.
struct TLeafWalk {
    const char* Name;
    const char* Filter;
    int32_t Low, High;
};
constexpr TLeafWalk kLeafWalks[] = {
    {"unfiltered", "", 1, INT32_MAX},
    {"key range", "ID >= 101 AND ID < 1501", 101, 1501},
};

TEST_F(LocalCursorWalkTest, EachStepSeesTheTableAsItIsAfterChangesBetweenSteps) {
    for (const TLeafWalk& LeafWalk : kLeafWalks) {
        for (const char* Kind : {"MEMORY", "disk", "shared"}) {
            for (const bool Forward : {true, false}) {
                SCOPED_TRACE(std::string(LeafWalk.Name) + ", " + Kind +
                             (Forward ? ", forward" : ", backward"));
                Beds.clear();
                TLocalCursorBed& Mine = NewBed(Kind);
                TBufferedCursor& C = Mine.NewCursor();
                TLocalCursorBed::CreatePeople(C);
                std::set<int32_t> Ids;
                for (int32_t I = 1; I <= kLeafWalkRecords; ++I) {
                    ASSERT_EQ(TLocalCursorBed::Insert(C, I * 2, "N"), 0);
                    Ids.insert(I * 2);
                }
                TBufferedCursor& Other =
                    std::string(Kind) == "shared" ? NewBed(Kind).NewCursor() : Mine.NewCursor();
                Other.OpenWithBuffers();
                TLeafWalkChanger Changer(Other, Ids);
                C.SetIndexName("PK");
                if (*LeafWalk.Filter != '\0') C.SetFilter(LeafWalk.Filter);
                if (Forward) {
                    C.SetToBegin();
                } else {
                    C.SetToEnd();
                }
                int32_t Steps = 0;
                int32_t Here = Forward ? LeafWalk.Low - 1 : LeafWalk.High;
                // What a search from the walked key finds now: the table's
                // keys in the walk's range.
                const auto Walked = [&] {
                    return std::vector<int32_t>(Ids.lower_bound(LeafWalk.Low),
                                                Ids.lower_bound(LeafWalk.High));
                };
                while (StepFindsNextKey(C, Walked(), Here, Forward)) {
                    // Several steps in a row with nothing changed between
                    // them, then a change.
                    if (++Steps % 37 == 0) Changer.Change(Here, Forward);
                    ASSERT_FALSE(HasFatalFailure());
                }
                EXPECT_GT(Steps,
                          (std::min(LeafWalk.High / 2, kLeafWalkRecords) - LeafWalk.Low / 2) / 2);
            }
        }
    }
}

// The kept search answers a step only from the record it found last. A
// cursor put on another record between two steps (its record ID written,
// as a bookmark's return writes it, without dropping the kept search) steps
// on from there: whether the other record lies on the same record page (the
// IDs differ only in the slot) or on another (they differ in the page).
TEST_F(LocalCursorWalkTest, AKeptRangeWalkStepsOnFromWhereverTheCursorWasPut) {
    for (const char* Kind : {"MEMORY", "disk"}) {
        for (const bool Forward : {true, false}) {
            SCOPED_TRACE(std::string(Kind) + (Forward ? ", forward" : ", backward"));
            Beds.clear();
            TLocalCursorBed& Mine = NewBed(Kind);
            TBufferedCursor& C = Mine.NewCursor();
            TLocalCursorBed::CreatePeople(C);
            std::vector<int32_t> Ids;
            for (int32_t I = 1; I <= kLeafWalkRecords; ++I) {
                ASSERT_EQ(TLocalCursorBed::Insert(C, I * 2, "N"), 0);
                if (I * 2 >= 101 && I * 2 < 1501) Ids.push_back(I * 2);
            }
            TBufferedCursor& Other = Mine.NewCursor();
            Other.OpenWithBuffers();
            C.SetIndexName("PK");
            C.SetFilter("ID >= 101 AND ID < 1501");
            std::mt19937 Random(41);
            int32_t Here = Forward ? 100 : 1501;
            if (Forward) {
                C.SetToBegin();
            } else {
                C.SetToEnd();
            }
            for (int32_t Jump = 0; Jump < 60; ++Jump) {
                // A few steps keep the search; then the cursor is put on a
                // record of the range chosen at random.
                for (int32_t Step = 0; Step < 3; ++Step) {
                    if (!StepFindsNextKey(C, Ids, Here, Forward)) break;
                }
                ASSERT_FALSE(HasFatalFailure());
                const int32_t To = Ids[Random() % Ids.size()];
                ASSERT_TRUE(Other.Seek(To));
                C.RecordID = Other.RecordID;
                C.AtBOF = false;
                C.AtEOF = false;
                ASSERT_EQ(C.GetRecord(GetModeCurrent), GetResultOK);
                ASSERT_EQ(C.IntAt(0), To);
                Here = To;
            }
        }
    }
}

}  // namespace

namespace walk_threads {

// Steps of the cursor take only the table's own lock around the read: a
// walk in one thread while another session's thread inserts must still see
// whole records, each with its own record ID, in key order.
TEST_F(LocalCursorWalkTest, AWalkBesideAWriterInAnotherThreadSeesWholeRecordsInOrder) {
    TLocalCursorBed& Mine = NewBed("MEMORY");
    TBufferedCursor& Reader = Filled(Mine);
    TLocalCursorBed& Theirs = NewBed("MEMORY");
    TBufferedCursor& Writer = Opened(Theirs);
    constexpr int32_t KFirst = 1001, KLast = 1400;
    std::atomic<bool> Done{false};
    std::thread Inserts([&] {
        for (int32_t Id = KFirst; Id <= KLast; ++Id) {
            if (TLocalCursorBed::Insert(Writer, Id, "N" + std::to_string(Id)) != 0) break;
        }
        Done = true;
    });
    Reader.SetIndexName("PK");
    int Walks = 0;
    bool Finished = false;
    std::vector<int32_t> Last;
    while (!Finished) {
        Finished = Done.load();  // one full walk after the writer stopped
        ++Walks;
        std::vector<int32_t> Seen;
        Reader.SetToBegin();
        while (Reader.GetRecord(GetModeNext) == GetResultOK) {
            const int32_t Id = Reader.IntAt(0);
            ASSERT_EQ(Reader.TextAt(1), "N" + std::to_string(Id));
            ASSERT_TRUE(Reader.GetBufferRecordID(Reader.RecordBuffer) == Reader.RecordID);
            ASSERT_TRUE(Seen.empty() || Seen.back() < Id) << Id;
            Seen.push_back(Id);
        }
        Last = std::move(Seen);
    }
    Inserts.join();
    EXPECT_GE(Walks, 1);
    ASSERT_EQ(Last.size(), size_t{20 + KLast - KFirst + 1});
    EXPECT_EQ(Last.back(), KLast);
}

}  // namespace walk_threads
