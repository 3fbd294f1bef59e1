// A walk in the order of an index while another cursor or session deletes
// the record it stands on, and perhaps puts a new one into its freed place
// (the record ID then names the new record). Index entries are ordered by
// key and, among equal keys, by record ID: the walk goes on past the entry
// (key, record ID) it stood on, so it neither repeats nor skips a record,
// nor skips the records that share its record's key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/walk_test_beds.h"
#include "db/storage/btree/key_ref.h"

namespace {

struct TIndexWalker {
    const char* Name;
    const char* Filter;  // "" for none
    const char* Index;
};
constexpr TIndexWalker kIndexWalkers[] = {
    {"unfiltered, unique index", "", "PK"},
    {"unfiltered, index with equal keys", "", "ByName"},
    {"key range of an index with equal keys", "Name >= 'G02' AND Name <= 'G07'", "ByName"},
    {"range of the unique index, in the order of the other", "ID >= 8 AND ID <= 42", "ByName"},
    {"range of the index with equal keys, in the unique order", "Name >= 'G02' AND Name <= 'G07'",
     "PK"},
    {"terms no index answers, in the order of the index with equal keys", "ID + 0 >= 8", "ByName"},
};

// A record of a walk: its ID, name and record ID.
struct TSeen {
    int32_t Id;
    std::string Name;
    TVDBRecordID RecordID;
};

class LocalCursorIndexWalkTest : public TWalkBedsTest {
protected:
    // People with a second index, ByName, whose keys come in threes: IDs
    // 2, 4, ..., 48 named G01 (2, 4, 6), G02 (8, 10, 12), ... G08. Last is
    // put in last, so that it has the highest record ID of its name. With
    // IndexedChars below three, ByName keeps only a prefix of each name
    // that all of them share: its entries are ordered by reading the
    // records' names.
    TBufferedCursor& Filled(TLocalCursorBed& Bed, int32_t Last, int32_t IndexedChars = 20) {
        TBufferedCursor& C = CreatedWithByName(Bed, IndexedChars);
        for (int32_t I = 1; I <= 24; ++I) {
            if (2 * I != Last) {
                EXPECT_EQ(TLocalCursorBed::Insert(C, 2 * I, NameOf(2 * I)), 0);
            }
        }
        EXPECT_EQ(TLocalCursorBed::Insert(C, Last, NameOf(Last)), 0);
        return C;
    }
    static std::string NameOf(int32_t Id) {
        const int32_t Group = (Id / 2 + 2) / 3;
        return std::string(Group < 10 ? "G0" : "G") + std::to_string(Group);
    }
    static void Walk(TBufferedCursor& C, const TIndexWalker& Walker) {
        C.SetIndexName(Walker.Index);
        if (*Walker.Filter != '\0') C.SetFilter(Walker.Filter);
        C.SetToBegin();
    }
    static TSeen Here(TBufferedCursor& C) { return {C.IntAt(0), C.TextAt(1), C.RecordID}; }
    static std::vector<TSeen> Rest(TBufferedCursor& C, uint8_t Mode) {
        std::vector<TSeen> Seen;
        while (C.GetRecord(Mode) == GetResultOK) Seen.push_back(Here(C));
        return Seen;
    }
    static std::vector<int32_t> Ids(const std::vector<TSeen>& Seen) {
        std::vector<int32_t> Result;
        for (const TSeen& S : Seen) Result.push_back(S.Id);
        return Result;
    }
    // Walks C in Mode to the record with ID Target: that record as read.
    static TSeen StandOn(TBufferedCursor& C, int32_t Target, uint8_t Mode) {
        TSeen Stood{-1, "", {}};
        while (Stood.Id != Target && C.GetRecord(Mode) == GetResultOK) Stood = Here(C);
        return Stood;
    }
    // What a new walk of the changed table finds past the entry the walk
    // stood on, in the walk's direction.
    std::vector<int32_t> IdsPast(TLocalCursorBed& Bed, const TIndexWalker& Walker,
                                 const TSeen& Stood, bool Forward) {
        TBufferedCursor& Fresh = Opened(Bed);
        Walk(Fresh, Walker);
        std::vector<TSeen> Now = Rest(Fresh, GetModeNext);
        if (!Forward) std::reverse(Now.begin(), Now.end());
        std::vector<TSeen> Expected;
        for (const TSeen& S : Now) {
            const int32_t Order = EntryOrder(Walker, S, Stood);
            if (Forward ? Order > 0 : Order < 0) Expected.push_back(S);
        }
        return Ids(Expected);
    }
    // Sign of A against B in the order of the index: key, then record ID.
    static int32_t EntryOrder(const TIndexWalker& Walker, const TSeen& A, const TSeen& B) {
        const bool ById = std::string(Walker.Index) == "PK";
        const int32_t ByKey = ById ? (A.Id > B.Id) - (A.Id < B.Id) : A.Name.compare(B.Name);
        if (ByKey != 0) return ByKey < 0 ? -1 : 1;
        return ComparePayloads(A.RecordID.data(), B.RecordID.data(), BTreeRecordIDSize);
    }
};

TEST_F(LocalCursorIndexWalkTest, AWalkGoesOnPastTheEntryItsRecordHadWhenItIsDeletedOrItsPlaceTaken) {
    struct TNew {
        int32_t Id;
        const char* Name;
    };
    struct TChange {
        const char* What;
        std::vector<TNew> NewRecords;  // put in after the delete; 0 is the walk's ID
    };
    const TChange Changes[] = {
        {"deleted", {}},
        {"deleted, its place taken by a smaller key", {{9, "G02"}}},
        {"deleted, its place taken by a larger key", {{35, "G06"}}},
        {"deleted, its place taken by the same keys", {{0, "G04"}}},
        {"deleted, its place taken by a record of the same name", {{23, "G04"}}},
        {"deleted, places taken on both sides and between", {{9, "G02"}, {35, "G06"}, {23, "G04"}}},
    };
    // The walk stands on a record of G04 (20, 22, 24): the one put in
    // last, whose equal keys lie before it, or the first of them, whose
    // equal keys lie after it; names indexed whole or by a shared prefix.
    struct TPlace {
        int32_t Target;
        int32_t IndexedChars;
    };
    for (const TPlace Place : {TPlace{22, 20}, TPlace{20, 20}, TPlace{22, 2}}) {
        const int32_t Target = Place.Target;
        for (const TIndexWalker& Walker : kIndexWalkers) {
            for (const char* Kind : {"MEMORY", "disk", "shared"}) {
                for (const bool Forward : {true, false}) {
                    for (const TChange& Change : Changes) {
                        SCOPED_TRACE(std::string(Walker.Name) + ": " + Kind + ", on " +
                                     std::to_string(Target) + ", " +
                                     std::to_string(Place.IndexedChars) + " characters indexed, " +
                                     Change.What +
                                     (Forward ? ", forward" : ", backward"));
                        Beds.clear();
                        TLocalCursorBed& Mine = NewBed(Kind);
                        TBufferedCursor& C = Filled(Mine, Target, Place.IndexedChars);
                        TBufferedCursor& Other =
                            Opened(std::string(Kind) == "shared" ? NewBed(Kind) : Mine);
                        Walk(C, Walker);
                        if (!Forward) C.SetToEnd();
                        const uint8_t Mode = Forward ? GetModeNext : GetModePrior;
                        const TSeen Stood = StandOn(C, Target, Mode);
                        ASSERT_EQ(Stood.Id, Target);
                        Delete(Other, Target);
                        for (const TNew& New : Change.NewRecords) {
                            ASSERT_EQ(TLocalCursorBed::Insert(Other, New.Id == 0 ? Target : New.Id,
                                                              New.Name),
                                      0);
                        }
                        const std::vector<TSeen> After = Rest(C, Mode);
                        EXPECT_EQ(Ids(After), IdsPast(Mine, Walker, Stood, Forward));
                    }
                }
            }
        }
    }
}

// Over many leaves and levels of an index that keeps one character of each
// name (all of them alike there, so every comparison reads the names): the
// walk stands on a record in the middle, another cursor deletes it and puts
// a new one, perhaps into its place, of a name ahead, behind or the same.
TEST_F(LocalCursorIndexWalkTest, AWalkOverManyLeavesOfAPrefixKeyGoesOnPastItsEntry) {
    const auto ScatteredName = [](int32_t Id) {
        return "K" + std::to_string(10000 + (Id * 7919) % 1201);  // one to one below 1201
    };
    for (const char* Kind : {"MEMORY", "disk"}) {
        for (const bool Forward : {true, false}) {
            for (const char* NewName : {"", "K10001", "K99999", "same"}) {
                SCOPED_TRACE(std::string(Kind) + (Forward ? ", forward, " : ", backward, ") +
                             "new name '" + NewName + "'");
                Beds.clear();
                TLocalCursorBed& Bed = NewBed(Kind);
                TBufferedCursor& C = CreatedWithByName(Bed, 1);
                // The walk's record, 1200, put in last.
                for (int32_t Id = 1; Id <= 1200; ++Id) {
                    ASSERT_EQ(TLocalCursorBed::Insert(C, Id, ScatteredName(Id)), 0);
                }
                TBufferedCursor& Other = Opened(Bed);
                C.SetIndexName("ByName");
                if (Forward) {
                    C.SetToBegin();
                } else {
                    C.SetToEnd();
                }
                const uint8_t Mode = Forward ? GetModeNext : GetModePrior;
                TSeen Stood{-1, "", {}};
                while (Stood.Id != 1200 && C.GetRecord(Mode) == GetResultOK) Stood = Here(C);
                ASSERT_EQ(Stood.Id, 1200);
                Delete(Other, 1200);
                const std::string Name = std::string(NewName) == "same" ? Stood.Name : NewName;
                if (!Name.empty()) {
                    ASSERT_EQ(TLocalCursorBed::Insert(Other, 5000, Name), 0);
                }
                const std::vector<TSeen> After = Rest(C, Mode);

                TBufferedCursor& Fresh = Opened(Bed);
                Fresh.SetIndexName("ByName");
                Fresh.SetToBegin();
                std::vector<TSeen> Now = Rest(Fresh, GetModeNext);
                if (!Forward) std::reverse(Now.begin(), Now.end());
                std::vector<TSeen> Expected;
                for (const TSeen& S : Now) {
                    const int32_t Order = EntryOrder(kIndexWalkers[1], S, Stood);
                    if (Forward ? Order > 0 : Order < 0) Expected.push_back(S);
                }
                EXPECT_GT(Expected.size(), 100u);
                EXPECT_EQ(Ids(After), Ids(Expected));
            }
        }
    }
}

// What the walk's cursor holds in its buffer when it takes its next step
// once the table changed: a dataset lends it a buffer that holds another
// record, or the record's buffer takes an edit that is not posted. Neither
// tells where the walk stood: it goes on past its record as its step read
// it.
enum class TBufferChange { None, UnpostedEdit, AnotherRecord };

struct TBufferCase {
    const char* What;
    TBufferChange Change;
};
constexpr TBufferCase kBufferCases[] = {
    {"the buffer as read", TBufferChange::None},
    {"an unposted edit in the buffer", TBufferChange::UnpostedEdit},
    {"another record in the buffer", TBufferChange::AnotherRecord},
};

// The change to the walk's buffer; Lender stands on record 40 (G07).
void ChangeBuffer(TBufferedCursor& C, TBufferedCursor& Lender, TBufferChange Change) {
    switch (Change) {
        case TBufferChange::None:
            return;
        case TBufferChange::UnpostedEdit:
            C.SetInt(0, 41);
            C.SetText(1, "G07");
            return;
        case TBufferChange::AnotherRecord:
            ASSERT_TRUE(Lender.Seek(40));
            std::copy(Lender.Buffer.begin(), Lender.Buffer.end(), C.Buffer.begin());
            return;
    }
}

// Another cursor or session deletes the walk's record and puts a new one
// into its place, whose record ID names the new record from then on; with
// the walk's buffer changed as well, the walk still goes on past the entry
// (key, record ID) its record had, by an index whose keys are whole or
// prefixes, filtered or not.
TEST_F(LocalCursorIndexWalkTest, AWalkGoesOnPastItsEntryWhateverItsBufferHoldsAfterAChange) {
    struct TChange {
        const char* What;
        int32_t NewId;  // put in after the delete, into the freed place; 0: none
        const char* NewName;
    };
    const TChange Changes[] = {
        {"deleted", 0, ""},
        {"deleted, its place taken by a smaller key", 9, "G02"},
        {"deleted, its place taken by a larger key", 35, "G06"},
    };
    for (const int32_t IndexedChars : {20, 2}) {
        for (const TIndexWalker& Walker : kIndexWalkers) {
            for (const char* Kind : {"MEMORY", "disk", "shared"}) {
                for (const bool Forward : {true, false}) {
                    for (const TChange& Change : Changes) {
                        for (const TBufferCase& Buffer : kBufferCases) {
                            SCOPED_TRACE(std::string(Walker.Name) + ": " + Kind + ", " +
                                         std::to_string(IndexedChars) + " characters indexed, " +
                                         Change.What + ", " + Buffer.What +
                                         (Forward ? ", forward" : ", backward"));
                            Beds.clear();
                            TLocalCursorBed& Mine = NewBed(Kind);
                            TBufferedCursor& C = Filled(Mine, 22, IndexedChars);
                            TBufferedCursor& Other =
                                Opened(std::string(Kind) == "shared" ? NewBed(Kind) : Mine);
                            Walk(C, Walker);
                            if (!Forward) C.SetToEnd();
                            const uint8_t Mode = Forward ? GetModeNext : GetModePrior;
                            const TSeen Stood = StandOn(C, 22, Mode);
                            ASSERT_EQ(Stood.Id, 22);
                            ChangeBuffer(C, Other, Buffer.Change);
                            Delete(Other, 22);
                            if (Change.NewId != 0) {
                                ASSERT_EQ(
                                    TLocalCursorBed::Insert(Other, Change.NewId, Change.NewName),
                                    0);
                                if (std::string(Kind) != "MEMORY") {
                                    ASSERT_TRUE(Other.Seek(Change.NewId));
                                    ASSERT_EQ(Other.RecordID, Stood.RecordID)
                                        << "the new record must take the deleted one's place";
                                }
                            }
                            const std::vector<TSeen> After = Rest(C, Mode);
                            EXPECT_EQ(Ids(After), IdsPast(Mine, Walker, Stood, Forward));
                        }
                    }
                }
            }
        }
    }
}

// An ordering by field names steps past the key of its record as its step
// read it: another cursor or session deleting that record leaves the walk
// going on from that key, not ending it, and neither a new record put into
// the deleted record's place nor what the cursor's buffer holds meanwhile
// moves it.
TEST_F(LocalCursorIndexWalkTest, AnOrderingByFieldNamesGoesOnPastTheKeyItsStepRead) {
    struct TChange {
        const char* What;
        bool Deletes;
        int32_t NewId;  // put in after the delete; 0: none
    };
    const TChange Changes[] = {
        {"unchanged", false, 0},
        {"deleted", true, 0},
        {"deleted, its place taken by a smaller key", true, 9},
        {"deleted, its place taken by a larger key", true, 35},
    };
    for (const char* Kind : {"MEMORY", "disk", "shared"}) {
        for (const bool Forward : {true, false}) {
            for (const TChange& Change : Changes) {
                for (const TBufferCase& Buffer : kBufferCases) {
                    SCOPED_TRACE(std::string(Kind) + ", " + Change.What + ", " + Buffer.What +
                                 (Forward ? ", forward" : ", backward"));
                    Beds.clear();
                    TLocalCursorBed& Mine = NewBed(Kind);
                    TBufferedCursor& C = Filled(Mine, 22);
                    TBufferedCursor& Other =
                        Opened(std::string(Kind) == "shared" ? NewBed(Kind) : Mine);
                    TVDBFieldOrder Order;
                    Order.FieldNames = {"ID"};
                    Order.AscDesc = {"ASC"};
                    Order.Case = {"CASE"};
                    C.SetIndexFieldNames(Order);
                    if (Forward) {
                        C.SetToBegin();
                    } else {
                        C.SetToEnd();
                    }
                    const uint8_t Mode = Forward ? GetModeNext : GetModePrior;
                    int32_t Here = -1;
                    while (Here != 22 && C.GetRecord(Mode) == GetResultOK) Here = C.IntAt(0);
                    ASSERT_EQ(Here, 22);
                    const TVDBRecordID Stood = C.RecordID;
                    ChangeBuffer(C, Other, Buffer.Change);
                    if (Change.Deletes) Delete(Other, 22);
                    if (Change.NewId != 0) {
                        ASSERT_EQ(TLocalCursorBed::Insert(Other, Change.NewId, NameOf(Change.NewId)),
                                  0);
                        if (std::string(Kind) != "MEMORY") {
                            ASSERT_TRUE(Other.Seek(Change.NewId));
                            ASSERT_EQ(Other.RecordID, Stood)
                                << "the new record must take the deleted one's place";
                        }
                    }
                    std::vector<int32_t> Next;
                    for (int I = 0; I < 3 && C.GetRecord(Mode) == GetResultOK; ++I) {
                        Next.push_back(C.IntAt(0));
                    }
                    EXPECT_EQ(Next, Forward ? (std::vector<int32_t>{24, 26, 28})
                                            : (std::vector<int32_t>{20, 18, 16}));
                }
            }
        }
    }
}

// The walk's own cursor posts a new key for its record, or deletes it: the
// walk goes on from the record's new place, or from the neighbour the
// delete left the cursor on.
TEST_F(LocalCursorIndexWalkTest, AWalkGoesOnFromWhereItsOwnCursorPutItsRecordOrLeftItAfterADelete) {
    for (const char* Kind : {"MEMORY", "disk"}) {
        for (const bool Deletes : {false, true}) {
            SCOPED_TRACE(std::string(Kind) + (Deletes ? ", deleted" : ", key moved"));
            Beds.clear();
            TBufferedCursor& C = Filled(NewBed(Kind), 48);
            C.SetIndexName("PK");
            C.SetToBegin();
            for (int I = 0; I < 3; ++I) ASSERT_EQ(C.GetRecord(GetModeNext), GetResultOK);
            ASSERT_EQ(C.IntAt(0), 6);
            if (Deletes) {
                C.DeleteRecord();
                ASSERT_EQ(C.LastErrorCode, 0);
            } else {
                PostNewId(C, 13);
            }
            std::vector<int32_t> Next;
            for (int I = 0; I < 3 && C.GetRecord(GetModeNext) == GetResultOK; ++I) {
                Next.push_back(C.IntAt(0));
            }
            EXPECT_EQ(Next, Deletes ? (std::vector<int32_t>{10, 12, 14})
                                    : (std::vector<int32_t>{14, 16, 18}));
        }
    }
}

}  // namespace
