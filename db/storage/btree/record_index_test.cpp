// The record index on memory pages behind a table data of the table
// layer's test doubles.
#include "db/storage/btree/record_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/text/collation.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/pages/memory_page_manager.h"
#include "db/storage/storage_errors.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/scan_search_condition.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_expression.h"
#include "db/storage/testing/test_table.h"

namespace {

// The test record store, whose reads can be made to fail.
class TFailingReadRecords : public TTestRecordManager {
public:
    using TTestRecordManager::TTestRecordManager;
    void GetRecord(int32_t SessionID, TVDBRecordNavigation& Navigation) override {
        if (FailReads) throw EVDBException(1, "read failed");
        TTestRecordManager::GetRecord(SessionID, Navigation);
    }
    bool FailReads = false;
};

// The test table with B-tree indexes on memory pages.
class TBTreeTableData : public TTestTableData {
public:
    TBTreeTableData(TVDBDatabaseData* Database, const std::string& Name)
        : TTestTableData(Database, Name) {
        PageManager = &Pages;
        IndexManager = std::make_unique<TVDBBaseIndexManager>(
            this, &TemporaryPages,
            [](TVDBBaseIndexManager* M) { return std::make_unique<TVDBBTreeRecordIndex>(M); });
    }
    void CreateRecordManager() override {
        RecordManager = std::make_unique<TFailingReadRecords>(GetRecordDataSize());
    }
    TFailingReadRecords& FailingRecords() {
        return static_cast<TFailingReadRecords&>(*RecordManager);
    }
    TVDBMemoryPageManager Pages;
    TVDBMemoryPageManager TemporaryPages;
};

// Table "T" (ID INTEGER, NAME VARCHAR(40)): a unique index on ID, one on
// NAME, ID and one on NAME descending, ID.
class RecordIndex : public ::testing::Test {
protected:
    void SetUp() override {
        TVDBIndexDefs Indexes;
        TVDBIndexDef& ByID = Indexes.Add();
        ByID.Name = "IX_ID";
        ByID.Unique = true;
        ByID.SetColumns({{"ID"}, {""}, {""}});
        TVDBIndexDef& ByName = Indexes.Add();
        ByName.Name = "IX_NAME";
        ByName.SetColumns({{"NAME", "ID"}, {"", ""}, {"", ""}});
        TVDBIndexDef& ByNameDown = Indexes.Add();
        ByNameDown.Name = "IX_NAME_DESC";
        ByNameDown.SetColumns({{"NAME", "ID"}, {"DESC", ""}, {"", ""}});
        MakeTable(40, Indexes);
    }
    void TearDown() override { Cursor.reset(); }

    // Table "T" (ID INTEGER, NAME VARCHAR(NameSize)) with Indexes, and the cursor on it.
    void MakeTable(int32_t NameSize, TVDBIndexDefs& Indexes) {
        Table = new TBTreeTableData(&Database, "T");
        TVDBFieldDefs Fields;
        AddTestField(Fields, "ID", adtInteger);
        AddTestField(Fields, "NAME", adtString, NameSize);
        Table->SetFieldDefs(Fields);
        Table->SetIndexDefs(Indexes);
        Cursor = std::make_unique<TTestCursor>(*Table, Session);
        Cursor->CreateTable();
    }

    const TVDBFieldDef& Field(int32_t N) { return Table->FieldManager->FieldDefs.GetFieldDef(N); }
    void Fill(unsigned char* Buffer, int32_t ID, const std::string& Name) {
        std::memset(Buffer, 0, static_cast<size_t>(Cursor->RecordDataSize));
        StoreInt32(Buffer + Field(0).BufferOffset, ID);
        std::memcpy(Buffer + Field(1).BufferOffset, Name.data(), Name.size());
    }
    TVDBRecordID Insert(int32_t ID, const std::string& Name) {
        Cursor->BeginInsert();
        Fill(Cursor->RecordBuffer, ID, Name);
        EXPECT_TRUE(Cursor->Insert());
        return Cursor->RecordID;
    }
    TVDBBTreeRecordIndex& Index(const char* Name) {
        const int32_t ID = Table->IndexManager->IndexDefs.GetIndexDefByName(Name)->ObjectID;
        return static_cast<TVDBBTreeRecordIndex&>(Table->IndexManager->GetIndex(ID));
    }
    int32_t IDOf(const unsigned char* Buffer) { return LoadInt32(Buffer + Field(0).BufferOffset); }
    // The ID of the record RecordID names; its image is left in Image.
    int32_t ReadID(const TVDBRecordID& RecordID, std::vector<unsigned char>& Image) {
        Image.assign(static_cast<size_t>(Cursor->RecordBufferSize), 0);
        TVDBRecordNavigation N;
        N.RecordID = RecordID;
        N.RecordBuffer = Image.data();
        Table->RecordManager->GetRecord(0, N);
        return IDOf(Image.data());
    }
    // The IDs a walk through Bound's range yields in direction Forward:
    // from its end, or resumed after record At whose image is Current.
    std::vector<int32_t> WalkRange(TVDBBTreeRecordIndex& I, TVDBScanSearchCondition& Bound,
                                   bool Forward, bool FromEnd, TVDBRecordID At, void* Current) {
        std::vector<int32_t> Seen;
        std::vector<unsigned char> Image;
        TVDBNavigationState* State = I.CreateNavigationState();
        while (I.GetRecordInRange(0, FromEnd, State, At, Current, nullptr, &Bound, Forward)) {
            Seen.push_back(ReadID(At, Image));
            FromEnd = false;
            Current = nullptr;
        }
        I.FreeNavigationState(State);
        return Seen;
    }
    // A walk from BOF forwards, reading into Buffer (sized here).
    TVDBRecordNavigation WalkFromStart(std::vector<unsigned char>& Buffer) {
        Buffer.assign(static_cast<size_t>(Cursor->RecordBufferSize), 0);
        TVDBRecordNavigation N;
        N.RecordBuffer = Buffer.data();
        N.AtBOF = true;
        N.GetMode = GetModeNext;
        return N;
    }
    // IDs in the index's order, walked with GetRecord from BOF.
    std::vector<int32_t> Walk(TVDBBTreeRecordIndex& I, bool Forward = true) {
        std::vector<int32_t> Result;
        std::vector<unsigned char> Buffer(static_cast<size_t>(Cursor->RecordBufferSize));
        TVDBRecordNavigation N;
        N.RecordBuffer = Buffer.data();
        N.AtBOF = Forward;
        N.AtEOF = !Forward;
        N.GetMode = Forward ? GetModeNext : GetModePrior;
        TVDBIndexPositionCache Cache;
        for (;;) {
            I.GetRecord(0, N, 1, &Cache);
            if (N.Result != GetResultOK) break;
            Result.push_back(IDOf(Buffer.data()));
        }
        EXPECT_EQ(N.Result, Forward ? GetResultEOF : GetResultBOF);
        return Result;
    }

    TTestDatabaseData Database;
    TBTreeTableData* Table = nullptr;  // owned by Database
    TTestSession Session;
    std::unique_ptr<TTestCursor> Cursor;
};

TEST_F(RecordIndex, WalksInKeyOrderBothWays) {
    Insert(3, "Kessel");
    Insert(1, "Abgas");
    Insert(2, "kessel");
    Insert(4, "Abgas");
    EXPECT_EQ(Walk(Index("IX_ID")), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(Walk(Index("IX_NAME")), (std::vector<int32_t>{1, 4, 2, 3}));
    EXPECT_EQ(Walk(Index("IX_NAME"), false), (std::vector<int32_t>{3, 2, 4, 1}));
}

TEST_F(RecordIndex, EmptyIndexAndCurrentMode) {
    TVDBRecordNavigation N;
    N.AtBOF = true;
    N.GetMode = GetModeNext;
    Index("IX_ID").GetRecord(0, N, 0, nullptr);
    EXPECT_EQ(N.Result, GetResultError);
    N.GetMode = GetModeCurrent;
    EXPECT_EQ(NativeErrorOf([&] { Index("IX_ID").GetRecord(0, N, 0, nullptr); }),
              VDBError::IndexGetModeCurrent);
    TVDBRecordID ID{};
    EXPECT_EQ(NativeErrorOf([&] { Index("IX_ID").GetRecordByRecNo(0, ID, 1); }),
              VDBError::IndexEmptyRecNo);
}

TEST_F(RecordIndex, RecordNumbersRoundTripOverManyLeaves) {
    std::vector<TVDBRecordID> IDs;
    for (int32_t I = 0; I < 600; ++I)
        IDs.push_back(Insert((I * 7919) % 600, "N" + std::to_string(I % 13)));
    TVDBBTreeRecordIndex& ByID = Index("IX_ID");
    std::vector<unsigned char> Buffer(static_cast<size_t>(Cursor->RecordBufferSize));
    for (int64_t RecNo = 1; RecNo <= 600; RecNo += 37) {
        TVDBRecordID ID{};
        ByID.GetRecordByRecNo(0, ID, RecNo);
        TVDBRecordNavigation N;
        N.RecordID = ID;
        N.RecordBuffer = Buffer.data();
        Table->RecordManager->GetRecord(0, N);
        EXPECT_EQ(IDOf(Buffer.data()), RecNo - 1);
        EXPECT_EQ(ByID.GetRecNoOfRecord(0, ID, Buffer.data()), RecNo);
    }
    TVDBRecordID Last{};
    ByID.GetRecordByRecNo(0, Last, 600);
    EXPECT_EQ(NativeErrorOf([&] { ByID.GetRecordByRecNo(0, Last, 601); }),
              VDBError::IndexRecNoPastEnd);
    // A buffer whose key changed finds no entry.
    Fill(Buffer.data(), 5000, "x");
    EXPECT_EQ(ByID.GetRecNoOfRecord(0, IDs[0], Buffer.data()), -1);
    ByID.CheckIntegrity(0);
    Index("IX_NAME").CheckIntegrity(0);
}

TEST_F(RecordIndex, AnIndexBuiltOverStoredRecordsMatchesOneBuiltByInserts) {
    for (int32_t I = 0; I < 600; ++I) Insert((I * 7919) % 600, "N" + std::to_string(I % 13));
    const std::vector<int32_t> ByID = Walk(Index("IX_ID"));
    const std::vector<int32_t> ByName = Walk(Index("IX_NAME"));
    const std::vector<int32_t> ByNameBack = Walk(Index("IX_NAME"), false);
    for (const char* Name : {"IX_ID", "IX_NAME"}) Index(Name).RebuildIndex(Cursor.get());
    EXPECT_EQ(Walk(Index("IX_ID")), ByID);
    EXPECT_EQ(Walk(Index("IX_NAME")), ByName);
    EXPECT_EQ(Walk(Index("IX_NAME"), false), ByNameBack);
    Index("IX_ID").CheckIntegrity(0);
    Index("IX_NAME").CheckIntegrity(0);
    // The rebuilt trees take new keys at both ends and in the middle.
    for (const int32_t ID : {-1, 300 * 1000, 700}) Insert(ID, "N5");
    EXPECT_EQ(Walk(Index("IX_ID")).size(), 603u);
    EXPECT_EQ(Walk(Index("IX_ID")).front(), -1);
    Index("IX_ID").CheckIntegrity(0);
    Index("IX_NAME").CheckIntegrity(0);
}

// An index built over stored records sorts them by their keys; keys that
// store a prefix of their text tie on it and are ordered by the records'
// full texts, then by the next column, whatever the text's size: a text of
// 21 characters keys in exactly as many bytes as it takes whole.
TEST_F(RecordIndex, ABuildOverStoredRecordsOrdersPrefixTiesByTheRecords) {
    std::vector<int32_t> Sizes;
    for (int32_t Size = 1; Size <= 40; ++Size) Sizes.push_back(Size);
    for (const int32_t Size : {255, 256, 1000}) Sizes.push_back(Size);
    for (const int32_t Size : Sizes) {
        Cursor.reset();
        TVDBIndexDefs Indexes;
        Indexes.Add().Name = "IX_NAME";
        Indexes.GetIndexDef(0).SetColumns({{"NAME", "ID"}, {"", ""}, {"", ""}});
        Indexes.Add().Name = "IX_NAME_DESC";
        Indexes.GetIndexDef(1).SetColumns({{"NAME", "ID"}, {"DESC", ""}, {"", ""}});
        MakeTable(Size, Indexes);
        // Texts that agree on all but their last character, and ties.
        const std::string Stem(static_cast<size_t>(Size - 1), 'x');
        const std::vector<std::pair<std::string, int32_t>> Rows = {
            {Stem + "b", 6}, {Stem + "a", 5}, {Stem + "a", 4}, {"a", 1}, {"a", 3}, {"a", 2}};
        for (const auto& [Name, ID] : Rows) Insert(ID, Name);
        auto Up = Rows;
        std::sort(Up.begin(), Up.end(), [](const auto& A, const auto& B) {
            const int R = CollateAnsi(A.first, B.first, false);
            return R != 0 ? R < 0 : A.second < B.second;
        });
        auto Down = Rows;
        std::sort(Down.begin(), Down.end(), [](const auto& A, const auto& B) {
            const int R = CollateAnsi(A.first, B.first, false);
            return R != 0 ? R > 0 : A.second < B.second;
        });
        std::vector<int32_t> UpIDs, DownIDs;
        for (const auto& Row : Up) UpIDs.push_back(Row.second);
        for (const auto& Row : Down) DownIDs.push_back(Row.second);
        // Built by inserts, then over the stored records.
        for (int Pass = 0; Pass < 2; ++Pass) {
            EXPECT_EQ(Walk(Index("IX_NAME")), UpIDs) << "size " << Size << " pass " << Pass;
            EXPECT_EQ(Walk(Index("IX_NAME_DESC")), DownIDs) << "size " << Size << " pass " << Pass;
            for (const char* Name : {"IX_NAME", "IX_NAME_DESC"}) {
                Index(Name).CheckIntegrity(0);
                Index(Name).RebuildIndex(Cursor.get());
            }
        }
    }
}

TEST_F(RecordIndex, SeekKeyFindsTheNeighboursOfAVanishedRecord) {
    Insert(10, "a");
    Insert(20, "b");
    Insert(30, "c");
    std::vector<unsigned char> Buffer(static_cast<size_t>(Cursor->RecordBufferSize));
    Fill(Buffer.data(), 25, "gone");
    TVDBRecordNavigation N;
    N.RecordBuffer = Buffer.data();
    N.GetMode = GetModeNext;
    Index("IX_ID").SeekKey(0, N, 0, nullptr);
    EXPECT_EQ(N.Result, GetResultOK);
    EXPECT_EQ(IDOf(Buffer.data()), 30);
    Fill(Buffer.data(), 25, "gone");
    N.GetMode = GetModePrior;
    Index("IX_ID").SeekKey(0, N, 0, nullptr);
    EXPECT_EQ(IDOf(Buffer.data()), 20);
    Fill(Buffer.data(), 35, "gone");
    N.GetMode = GetModeNext;
    Index("IX_ID").SeekKey(0, N, 0, nullptr);
    EXPECT_EQ(N.Result, GetResultEOF);
    EXPECT_TRUE(N.AtEOF);
}

TEST_F(RecordIndex, UniquenessAndUpdates) {
    Insert(1, "a");
    Insert(2, "b");
    std::vector<unsigned char> Probe(static_cast<size_t>(Cursor->RecordBufferSize));
    Fill(Probe.data(), 2, "z");
    EXPECT_FALSE(Index("IX_ID").CheckUniqueKey(0, Probe.data()));
    EXPECT_TRUE(Index("IX_NAME").CheckUniqueKey(0, Probe.data()));
    Fill(Probe.data(), 3, "z");
    EXPECT_TRUE(Index("IX_ID").CheckUniqueKey(0, Probe.data()));

    // An update of fields outside a key touches none of its pages.
    Table->Pages.Commit(0);
    Cursor->RecordID = MakeRecordID(0, 0);
    ASSERT_EQ(Cursor->GetRecord(GetModeCurrent), GetResultOK);
    Cursor->BeginEdit();
    Index("IX_ID").UpdateKey(Cursor.get(), true);
    EXPECT_FALSE(Table->Pages.HasPendingChanges(0));
    // A key change moves the entry.
    StoreInt32(Cursor->RecordBuffer + Field(0).BufferOffset, 9);
    EXPECT_TRUE(Cursor->Update());
    EXPECT_EQ(Walk(Index("IX_ID")), (std::vector<int32_t>{2, 9}));
}

TEST_F(RecordIndex, RangesAndTheirEstimates) {
    for (int32_t I = 0; I < 300; ++I) Insert(I, "n");
    TVDBBTreeRecordIndex& ByID = Index("IX_ID");
    std::vector<unsigned char> LowKey(static_cast<size_t>(Cursor->RecordBufferSize));
    std::vector<unsigned char> HighKey(static_cast<size_t>(Cursor->RecordBufferSize));
    Fill(LowKey.data(), 100, "");
    Fill(HighKey.data(), 199, "");
    TVDBScanSearchCondition Low;
    Low.ScanKind = scGreaterOrEqual;
    Low.KeyBuffer = LowKey.data();
    Low.KeyColumnCount = 1;
    TVDBScanSearchCondition High;
    High.ScanKind = scLessOrEqual;
    High.KeyBuffer = HighKey.data();
    High.KeyColumnCount = 1;
    TVDBNavigationState* State = ByID.CreateNavigationState();
    std::vector<int32_t> Seen;
    TVDBRecordID ID{};
    for (bool FromEnd = true;
         ByID.GetRecordInRange(0, FromEnd, State, ID, nullptr, &High, &Low, true);
         FromEnd = false) {
        std::vector<unsigned char> Buffer(static_cast<size_t>(Cursor->RecordBufferSize));
        TVDBRecordNavigation N;
        N.RecordID = ID;
        N.RecordBuffer = Buffer.data();
        Table->RecordManager->GetRecord(0, N);
        Seen.push_back(IDOf(Buffer.data()));
    }
    ByID.FreeNavigationState(State);
    ASSERT_EQ(Seen.size(), 100u);
    EXPECT_EQ(Seen.front(), 100);
    EXPECT_EQ(Seen.back(), 199);
    const int64_t Estimate = ByID.GetRecordCountInRange(0, &Low, &High, 300);
    EXPECT_GE(Estimate, 80);
    EXPECT_LE(Estimate, 120);
    EXPECT_EQ(ByID.GetRecordCountInRange(0, &High, &Low, 300), Estimate);
    Low.ScanKind = scGreater;
    Fill(LowKey.data(), 5000, "");
    EXPECT_EQ(ByID.GetRecordCountInRange(0, &Low, &High, 300), 0);
    // The buffers are the test's, not the conditions' to free.
    Low.KeyBuffer = nullptr;
    High.KeyBuffer = nullptr;
}

// A key lookup reads its key where the caller holds it, but a filter that
// extends the key by a further column writes that column into the key: the
// caller's key must not change.
TEST_F(RecordIndex, AKeyLookupLeavesTheCallersKeyAsItWas) {
    for (int32_t I = 1; I <= 9; ++I) Insert(I, I % 3 == 0 ? "b" : "a");
    std::vector<unsigned char> Key(static_cast<size_t>(Cursor->RecordBufferSize));
    Fill(Key.data(), 0, "b");
    const std::vector<unsigned char> Before = Key;
    unsigned char* KeyBuffer = Key.data();
    int32_t KeyFields = 1;
    Cursor->KeyBuffer = &KeyBuffer;
    Cursor->KeyFieldCount = &KeyFields;
    Cursor->IndexObjectID = Table->IndexManager->IndexDefs.GetIndexDefByName("IX_NAME")->ObjectID;
    TTestExpression Filter([&](const unsigned char* Buffer) { return IDOf(Buffer) == 6; });
    Filter.Extend = [&](TVDBScanSearchCondition& Condition) {
        if (Condition.KeyColumnCount != 1) return false;
        StoreInt32(static_cast<unsigned char*>(Condition.KeyBuffer) + Field(0).BufferOffset, 6);
        Condition.KeyColumnCount = 2;
        return true;
    };
    for (TTestExpression* Set : {static_cast<TTestExpression*>(nullptr), &Filter}) {
        SCOPED_TRACE(Set == nullptr ? "unfiltered" : "filtered");
        Cursor->FilterExpression = Set;
        Cursor->SetToEnd();
        ASSERT_TRUE(Table->TVDBTableData::FindKey(Cursor.get(), ScanKindEqual));
        ASSERT_EQ(Cursor->GetRecord(GetModeCurrent), GetResultOK);
        EXPECT_EQ(IDOf(Cursor->RecordBuffer), Set == nullptr ? 3 : 6);
        EXPECT_EQ(Key, Before);
    }
    Cursor->FilterExpression = nullptr;
    Cursor->KeyBuffer = nullptr;
    Cursor->KeyFieldCount = nullptr;
}

// A key search, and a range walk that starts at a key, keep the root they
// read for the next one and borrow it again without the look-up while no
// page entered or left a list. Around every change of the root (in place,
// split, collapsed), a commit, a rollback, another session's searches and
// the root held by another session, they must find the rows stored: one
// key's record, and a range's records in key order.
TEST_F(RecordIndex, AKeptRootAnswersAsTheRootLookedUp) {
    TVDBBTreeRecordIndex& ByID = Index("IX_ID");
    std::vector<unsigned char> Key(static_cast<size_t>(Cursor->RecordBufferSize));
    // The record ID found for ID, through the kept root and through a walk
    // that looks the root up; both searches must agree.
    const auto Find = [&](int32_t SessionID, int32_t ID) -> std::optional<TVDBRecordID> {
        Fill(Key.data(), ID, "");
        TVDBScanSearchCondition Equal;
        Equal.ScanKind = scEqual;
        Equal.KeyBuffer = Key.data();
        Equal.KeyColumnCount = 1;
        TVDBRecordID Kept{};
        const bool FoundKept = ByID.FindFirstInRange(SessionID, Equal, Kept);
        TVDBNavigationState* State = ByID.CreateNavigationState();
        TVDBRecordID Walked{};
        const bool FoundWalked =
            ByID.GetRecordInRange(SessionID, true, State, Walked, nullptr, nullptr, &Equal, true);
        ByID.FreeNavigationState(State);
        Equal.KeyBuffer = nullptr;
        EXPECT_EQ(FoundKept, FoundWalked) << "ID " << ID;
        if (FoundKept && FoundWalked) {
            EXPECT_EQ(Kept, Walked) << "ID " << ID;
        }
        return FoundKept ? std::optional<TVDBRecordID>(Kept) : std::nullopt;
    };
    std::map<int32_t, TVDBRecordID> Rows;
    // The records of the IDs Low..High in key order, by a walk whose both
    // bounds are sought from the root the start was sought from.
    const auto WalkRange = [&](int32_t SessionID, int32_t Low, int32_t High) {
        std::vector<unsigned char> LowKey(static_cast<size_t>(Cursor->RecordBufferSize));
        std::vector<unsigned char> HighKey(static_cast<size_t>(Cursor->RecordBufferSize));
        Fill(LowKey.data(), Low, "");
        Fill(HighKey.data(), High, "");
        TVDBScanSearchCondition From(true);  // the keys stay the vectors'
        From.ScanKind = scGreaterOrEqual;
        From.KeyBuffer = LowKey.data();
        From.KeyColumnCount = 1;
        TVDBScanSearchCondition To(true);
        To.ScanKind = scLessOrEqual;
        To.KeyBuffer = HighKey.data();
        To.KeyColumnCount = 1;
        struct TOwnedState {
            TVDBBTreeRecordIndex& Index;
            TVDBNavigationState* State;
            ~TOwnedState() { Index.FreeNavigationState(State); }
        } Owned{ByID, ByID.CreateNavigationState()};
        std::vector<TVDBRecordID> Walked;
        TVDBRecordID ID{};
        for (bool FromEnd = true;
             ByID.GetRecordInRange(SessionID, FromEnd, Owned.State, ID, nullptr, &To, &From, true);
             FromEnd = false) {
            Walked.push_back(ID);
        }
        return Walked;
    };
    const auto ExpectRows = [&](int32_t SessionID, const char* When) {
        SCOPED_TRACE(When);
        for (const auto& [ID, RecordID] : Rows) {
            const std::optional<TVDBRecordID> Found = Find(SessionID, ID);
            ASSERT_TRUE(Found.has_value()) << "ID " << ID;
            EXPECT_EQ(*Found, RecordID) << "ID " << ID;
        }
        // A range walk against the keys of the range looked up one by one.
        int32_t Sample = 0;
        for (const auto& Row : Rows) {
            if (Sample++ % 97 != 0) continue;
            std::vector<TVDBRecordID> Expected;
            for (int32_t ID = Row.first; ID <= Row.first + 40; ++ID) {
                if (const std::optional<TVDBRecordID> Found = Find(SessionID, ID)) {
                    Expected.push_back(*Found);
                }
            }
            EXPECT_EQ(WalkRange(SessionID, Row.first, Row.first + 40), Expected)
                << "from ID " << Row.first;
        }
        EXPECT_FALSE(Find(SessionID, -1).has_value());
        EXPECT_FALSE(Find(SessionID, 1000000).has_value());
    };
    const auto Add = [&](int32_t ID) { Rows[ID] = Insert(ID, "n"); };

    // The root a leaf, changed in place between two searches.
    Add(10);
    ExpectRows(0, "one row");
    Add(5);
    Add(20);
    ExpectRows(0, "rows added to the root leaf in place");
    Table->Pages.Commit(0);
    ExpectRows(0, "after a commit");
    // Splits of the root, then of its children: the root keeps its number,
    // its entries move down into new pages in place.
    for (int32_t ID = 100; ID < 3000; ++ID) {
        Add(ID);
        if (ID % 97 == 0) ExpectRows(0, "between splits");
    }
    ExpectRows(0, "after the splits");
    // Another session searches between this session's searches, before
    // the changes are committed: the two ways agree on what it sees.
    for (const auto& Row : Rows) Find(1, Row.first);
    ExpectRows(0, "this session again");
    Table->Pages.Commit(0);
    ExpectRows(1, "another session after the commit");
    ExpectRows(0, "this session after the commit");
    // A change rolled back: both searches see the store as it is then.
    Add(3000);
    ExpectRows(0, "an uncommitted row");
    Rows.erase(3000);
    Table->Pages.Rollback(0);
    Find(0, 3000);
    Find(1, 3000);

    // The root held by another session is refused, kept or not.
    ExpectRows(0, "before the hold");
    const int32_t Root = Table->IndexManager->IndexDefs.GetIndexDefByName("IX_ID")->RootPage;
    TVDBPage* Held = Table->Pages.GetPage(1, Root, false, AnyPageType);
    EXPECT_EQ(Held->UseCount, 1) << "the searches gave the root back";
    Fill(Key.data(), 150, "");
    TVDBScanSearchCondition Equal;
    Equal.ScanKind = scEqual;
    Equal.KeyBuffer = Key.data();
    Equal.KeyColumnCount = 1;
    TVDBRecordID Ignored{};
    EXPECT_EQ(NativeErrorOf([&] { ByID.FindFirstInRange(0, Equal, Ignored); }),
              VDBError::PageUsedByOtherSession);
    EXPECT_EQ(Held->UseCount, 1) << "a refused search holds nothing";
    EXPECT_EQ(NativeErrorOf([&] { WalkRange(0, 150, 160); }), VDBError::PageUsedByOtherSession);
    EXPECT_EQ(Held->UseCount, 1) << "a refused walk holds nothing";
    Table->Pages.ReleasePage(Held);
    Equal.KeyBuffer = nullptr;
    ASSERT_TRUE(Find(0, 150).has_value());
    // Nothing stays borrowed: a commit finds no page in use.
    Table->Pages.Commit(0);
    Table->Pages.Commit(1);
}

// A key range bounded by one condition: every kind, keys inside, between
// and outside the names stored, Null among them, in both directions, over
// repeated keys spread across many leaves and a descending column. The
// entries the walk returns are those the index's own order and key
// comparison select.
TEST_F(RecordIndex, OneSidedRangesReturnExactlyTheirEntries) {
    const char* const Names[] = {"b", "d", "f"};
    for (int32_t I = 0; I < 900; ++I) {
        Cursor->BeginInsert();
        Fill(Cursor->RecordBuffer, I, Names[(I * 7) % 3]);
        if (I % 5 == 4) SetFieldNull(Cursor->RecordBuffer, 1, true);
        ASSERT_TRUE(Cursor->Insert());
    }
    std::vector<unsigned char> Key(static_cast<size_t>(Cursor->RecordBufferSize));
    std::vector<unsigned char> Buffer(static_cast<size_t>(Cursor->RecordBufferSize));
    const auto Holds = [](uint8_t Kind, int32_t R) {
        switch (Kind) {
            case scEqual:
                return R == 0;
            case scLess:
                return R < 0;
            case scGreater:
                return R > 0;
            case scLessOrEqual:
                return R <= 0;
            default:
                return R >= 0;
        }
    };
    int32_t Cases = 0;
    for (const char* IndexName : {"IX_NAME", "IX_NAME_DESC"}) {
        TVDBBTreeRecordIndex& I = Index(IndexName);
        for (const char* KeyName : {"", "a", "b", "c", "d", "f", "g"}) {
            Fill(Key.data(), 0, KeyName);
            if (*KeyName == 0) SetFieldNull(Key.data(), 1, true);
            for (const uint8_t Kind : {scEqual, scLess, scGreater, scLessOrEqual, scGreaterOrEqual}) {
                for (const bool Forward : {true, false}) {
                    SCOPED_TRACE(std::string(IndexName) + " key '" + KeyName + "' kind " +
                                 std::to_string(Kind) + (Forward ? " forward" : " backward"));
                    std::vector<int32_t> Expected;
                    std::vector<TVDBRecordID> ExpectedIDs;
                    TVDBRecordNavigation N;
                    N.RecordBuffer = Buffer.data();
                    N.AtBOF = Forward;
                    N.AtEOF = !Forward;
                    N.GetMode = Forward ? GetModeNext : GetModePrior;
                    for (I.GetRecord(0, N, 1, nullptr); N.Result == GetResultOK;
                         I.GetRecord(0, N, 1, nullptr)) {
                        if (Holds(Kind, I.CompareRecordKeys(Buffer.data(), Key.data(), 1))) {
                            Expected.push_back(IDOf(Buffer.data()));
                            ExpectedIDs.push_back(N.RecordID);
                        }
                    }
                    TVDBScanSearchCondition Bound;
                    Bound.ScanKind = Kind;
                    Bound.KeyBuffer = Key.data();
                    Bound.KeyColumnCount = 1;
                    EXPECT_EQ(WalkRange(I, Bound, Forward, true, {}, nullptr), Expected);
                    // A walk resumed from one of its records goes on after it;
                    // from its last record it ends.
                    for (size_t At : {size_t{0}, Expected.size() / 2, Expected.size() - 1}) {
                        if (At >= Expected.size()) continue;
                        std::vector<unsigned char> Current;
                        ReadID(ExpectedIDs[At], Current);
                        EXPECT_EQ(WalkRange(I, Bound, Forward, false, ExpectedIDs[At],
                                            Current.data()),
                                  std::vector<int32_t>(Expected.begin() + static_cast<long>(At) + 1,
                                                       Expected.end()));
                    }
                    Bound.KeyBuffer = nullptr;
                    ++Cases;
                }
            }
        }
    }
    EXPECT_EQ(Cases, 140);
}

// A walk through one key's entries finds their end on the leaf it steps
// onto when they end there, and asks the root when they reach the leaf's
// end: every key of groups of one to five entries, whose ends fall on
// every place of the leaves, both ways, from the start and resumed.
TEST_F(RecordIndex, AWalkThroughOneKeyEndsWithItsLastEntryWhereverTheLeafEnds) {
    std::vector<std::string> Names;
    std::map<std::string, std::vector<int32_t>> ByName;
    int32_t ID = 0;
    for (int32_t Group = 0; Group < 260; ++Group) {
        char Name[8];
        std::snprintf(Name, sizeof Name, "k%03d", static_cast<int>(Group));
        Names.push_back(Name);
        for (int32_t I = 0; I <= Group % 5; ++I) {
            Insert(++ID, Name);
            ByName[Name].push_back(ID);
        }
    }
    TVDBBTreeRecordIndex& I = Index("IX_NAME");
    std::vector<unsigned char> Key(static_cast<size_t>(Cursor->RecordBufferSize));
    std::vector<unsigned char> Buffer(static_cast<size_t>(Cursor->RecordBufferSize));
    // Where the groups' last entries lie: at a leaf's end, or with the
    // group spread over two leaves, so both ways of the walk's end are met.
    int32_t AtLeafEnd = 0, Spread = 0;
    std::map<int32_t, bool> LastOfGroup;
    for (const auto& [Name, IDs] : ByName) LastOfGroup[IDs.back()] = true;
    {
        TVDBRecordNavigation N;
        N.RecordBuffer = Buffer.data();
        N.AtBOF = true;
        N.GetMode = GetModeNext;
        std::map<int32_t, int32_t> PageOf;
        for (I.GetRecord(0, N, 1, nullptr); N.Result == GetResultOK; I.GetRecord(0, N, 1, nullptr)) {
            TVDBKeyPath Path;
            ASSERT_TRUE(I.GetKeyPathOfRecord(0, N.RecordID, Path, Buffer.data()));
            PageOf[IDOf(Buffer.data())] = Path.Deepest().PageNo;
            if (LastOfGroup[IDOf(Buffer.data())] &&
                Path.Deepest().EntryNo == Path.Deepest().EntryCount - 1) {
                ++AtLeafEnd;
            }
        }
        for (const auto& [Name, IDs] : ByName) {
            if (PageOf[IDs.front()] != PageOf[IDs.back()]) ++Spread;
        }
    }
    EXPECT_GT(AtLeafEnd, 0);
    EXPECT_GT(Spread, 0);
    for (const std::string& Name : Names) {
        for (const bool Forward : {true, false}) {
            SCOPED_TRACE(Name + (Forward ? " forward" : " backward"));
            std::vector<int32_t> Expected = ByName[Name];
            if (!Forward) std::reverse(Expected.begin(), Expected.end());
            Fill(Key.data(), 0, Name);
            TVDBScanSearchCondition Bound;
            Bound.ScanKind = scEqual;
            Bound.KeyBuffer = Key.data();
            Bound.KeyColumnCount = 1;
            EXPECT_EQ(WalkRange(I, Bound, Forward, true, {}, nullptr), Expected);
            // Resumed from each of its records, the walk goes on after it.
            TVDBNavigationState* State = I.CreateNavigationState();
            std::vector<TVDBRecordID> All;
            TVDBRecordID At{};
            for (bool FromEnd = true;
                 I.GetRecordInRange(0, FromEnd, State, At, nullptr, nullptr, &Bound, Forward);
                 FromEnd = false) {
                All.push_back(At);
            }
            I.FreeNavigationState(State);
            EXPECT_EQ(All.size(), Expected.size());
            for (size_t From = 0; From < All.size() && From < Expected.size(); ++From) {
                std::vector<unsigned char> Current;
                ReadID(All[From], Current);
                EXPECT_EQ(WalkRange(I, Bound, Forward, false, All[From], Current.data()),
                          std::vector<int32_t>(Expected.begin() + static_cast<long>(From) + 1,
                                               Expected.end()))
                    << "resumed after entry " << From;
            }
            Bound.KeyBuffer = nullptr;
        }
    }
}

// Table "T" (ID INTEGER, NAME VARCHAR(400)) with an index on NAME kept
// whole, ID: its keys are longer than an insert builds in its own frame.
class LongKeyRecordIndex : public RecordIndex {
protected:
    void SetUp() override {
        TVDBIndexDefs Indexes;
        TVDBIndexDef& ByName = Indexes.Add();
        ByName.Name = "IX_LONG_NAME";
        ByName.SetColumns({{"NAME", "ID"}, {"", ""}, {"", ""}});
        ByName.GetColumn(0).MaxIndexedSize = 400;
        MakeTable(400, Indexes);
    }
};

TEST_F(LongKeyRecordIndex, KeysLongerThanUsualAreInsertedInOrder) {
    // Names that agree on their first 300 characters and differ after them.
    const std::string Stem(300, 'x');
    std::vector<std::pair<std::string, int32_t>> Expected;
    for (int32_t I = 0; I < 200; ++I) {
        const std::string Name = Stem + std::to_string((I * 7919) % 97);
        Insert(I, Name);
        Expected.emplace_back(Name, I);
    }
    std::sort(Expected.begin(), Expected.end(), [](const auto& A, const auto& B) {
        const int R = CollateAnsi(A.first, B.first, false);
        return R != 0 ? R < 0 : A.second < B.second;
    });
    std::vector<int32_t> IDs;
    for (const auto& E : Expected) IDs.push_back(E.second);
    EXPECT_GT(Index("IX_LONG_NAME").GetKeyRef()->KeySize, 256);
    EXPECT_EQ(Walk(Index("IX_LONG_NAME")), IDs);
    Index("IX_LONG_NAME").CheckIntegrity(0);
}

// A walk goes on from the position it keeps. A step whose record read fails
// after the walk moved on in the index leaves no position behind that
// names the record the walk stood on with the path of the next one: the
// step taken again from that record finds the next record, not the one
// after it.
TEST_F(RecordIndex, AStepThatFailsHalfWayLeavesThePositionOfItsRecord) {
    for (int32_t ID = 1; ID <= 600; ++ID) Insert(ID, "N");  // several leaves
    TVDBBTreeRecordIndex& ByID = Index("IX_ID");
    std::vector<unsigned char> Buffer;
    TVDBRecordNavigation N = WalkFromStart(Buffer);
    TVDBIndexPositionCache Cache;
    const int32_t Stamp = Table->RecordManager->ChangeCounter;
    for (int32_t Expected = 1; Expected <= 600; ++Expected) {
        // Every seventh step fails once, then is taken again from where the
        // walk stood.
        if (Expected % 7 == 0) {
            const TVDBRecordNavigation Before = N;
            Table->FailingRecords().FailReads = true;
            EXPECT_THROW(ByID.GetRecord(0, N, Stamp, &Cache), EVDBException);
            Table->FailingRecords().FailReads = false;
            N = Before;
        }
        ByID.GetRecord(0, N, Stamp, &Cache);
        ASSERT_EQ(N.Result, GetResultOK);
        ASSERT_EQ(IDOf(Buffer.data()), Expected);
    }
    ByID.GetRecord(0, N, Stamp, &Cache);
    EXPECT_EQ(N.Result, GetResultEOF);
}

// Growing keys go straight to the end of the last leaf the insert before
// kept. The tree must come out as the walk down from the root builds it:
// through leaf splits (pages entering the lists), with keys that do not
// grow in between, and over every index of the table.
TEST_F(RecordIndex, GrowingKeysEndUpAsTheWalkDownPutsThem) {
    std::vector<int32_t> Want;
    for (int32_t ID = 1; ID <= 2000; ++ID) {
        Insert(ID * 2, "N" + std::to_string(ID % 17));
        Want.push_back(ID * 2);
        // Now and then a key below the last one.
        if (ID % 150 == 0) {
            Insert(ID * 2 - 1, "M");
            Want.push_back(ID * 2 - 1);
        }
    }
    std::sort(Want.begin(), Want.end());
    EXPECT_EQ(Walk(Index("IX_ID")), Want);
    for (const char* Name : {"IX_ID", "IX_NAME", "IX_NAME_DESC"}) Index(Name).CheckIntegrity(0);
}

// The kept last leaf is given up by a merge (no page enters or leaves the
// lists: the page waits for the commit among the removed ones); the next
// growing key must go to the leaf that took its entries, not to the page
// given up, where no walk would find it.
TEST_F(RecordIndex, AGrowingKeyAfterTheLastLeafMergedAwayIsFound) {
    std::vector<std::pair<TVDBRecordID, int32_t>> Rows;
    for (int32_t ID = 1; ID <= 1000; ++ID) Rows.push_back({Insert(ID, "N"), ID});
    TVDBBTreeRecordIndex& ByID = Index("IX_ID");
    // Keys removed from the top until the last leaf is underfull and merges.
    for (int32_t K = 0; K < 300; ++K) {
        const auto [RecordID, ID] = Rows.back();
        Rows.pop_back();
        Fill(Cursor->RecordBuffer, ID, "N");
        Cursor->RecordID = RecordID;
        ByID.DeleteKey(Cursor.get());
    }
    Insert(5000, "N");
    Insert(5001, "N");
    std::vector<int32_t> Want;
    for (int32_t ID = 1; ID <= 700; ++ID) Want.push_back(ID);
    Want.push_back(5000);
    Want.push_back(5001);
    EXPECT_EQ(Walk(ByID), Want);
    ByID.CheckIntegrity(0);
}

}  // namespace

// A walk in index order takes most of its steps along a leaf through
// StepOnCachedLeaf and the rest through GetRecord, as the table does. Over
// many leaves of every index, with turns at every kind of place (a leaf's
// first and last entries among them), a change stamp that moves, and reads
// that fail half-way and are taken again, it must stand where a walk by
// GetRecord alone stands after every step: same result, record and ends.
TEST_F(RecordIndex, AStepAlongACachedLeafTakesTheStepGetRecordTakes) {
    for (int32_t I = 0; I < 600; ++I) Insert((I * 7919) % 600, "N" + std::to_string(I % 13));
    for (const char* Name : {"IX_ID", "IX_NAME", "IX_NAME_DESC"}) {
        SCOPED_TRACE(Name);
        TVDBBTreeRecordIndex& I = Index(Name);
        std::mt19937 Random(5);
        const size_t Size = static_cast<size_t>(Cursor->RecordBufferSize);
        std::vector<unsigned char> PlainBuffer(Size), ShortBuffer(Size);
        TVDBRecordNavigation Plain, Short;
        Plain.RecordBuffer = PlainBuffer.data();
        Short.RecordBuffer = ShortBuffer.data();
        Plain.AtBOF = Short.AtBOF = true;
        TVDBIndexPositionCache PlainCache, ShortCache;
        int32_t Stamp = Table->RecordManager->ChangeCounter;
        int32_t ShortSteps = 0;
        bool Forward = true;
        for (int32_t Step = 0; Step < 3000; ++Step) {
            // Runs of steps one way, turning now and then; the stamp moves
            // now and then (as after a change), which no cached step may
            // survive.
            if (Random() % 23 == 0) Forward = !Forward;
            if (Random() % 97 == 0) ++Stamp;
            Plain.GetMode = Short.GetMode = Forward ? GetModeNext : GetModePrior;
            I.GetRecord(0, Plain, Stamp, &PlainCache);
            // A step that reads a record fails there once first.
            if (Step % 7 == 3 && Plain.Result == GetResultOK) {
                const TVDBRecordNavigation Before = Short;
                Table->FailingRecords().FailReads = true;
                EXPECT_THROW(
                    {
                        if (!I.StepOnCachedLeaf(0, Short, Stamp, &ShortCache))
                            I.GetRecord(0, Short, Stamp, &ShortCache);
                    },
                    EVDBException);
                Table->FailingRecords().FailReads = false;
                Short = Before;
            }
            if (I.StepOnCachedLeaf(0, Short, Stamp, &ShortCache)) {
                ++ShortSteps;
            } else {
                I.GetRecord(0, Short, Stamp, &ShortCache);
            }
            ASSERT_EQ(Short.Result, Plain.Result) << "step " << Step;
            ASSERT_EQ(Short.AtBOF, Plain.AtBOF) << "step " << Step;
            ASSERT_EQ(Short.AtEOF, Plain.AtEOF) << "step " << Step;
            if (Plain.Result != GetResultOK) continue;
            ASSERT_TRUE(Short.RecordID == Plain.RecordID) << "step " << Step;
            ASSERT_EQ(IDOf(ShortBuffer.data()), IDOf(PlainBuffer.data())) << "step " << Step;
        }
        // Most steps stay on their leaf.
        EXPECT_GT(ShortSteps, 1500);
    }
}

// The short step declines, with nothing changed, wherever GetRecord must
// decide: no cache, a stamp moved, a position of another record, the
// leaf's last entry going forwards, its first going backwards, and a
// current-record request.
TEST_F(RecordIndex, AStepAlongACachedLeafDeclinesWhereItCannotAnswer) {
    for (int32_t ID = 1; ID <= 600; ++ID) Insert(ID, "N");  // several leaves
    TVDBBTreeRecordIndex& ByID = Index("IX_ID");
    std::vector<unsigned char> Buffer;
    TVDBRecordNavigation N = WalkFromStart(Buffer);
    TVDBIndexPositionCache Cache;
    const int32_t Stamp = Table->RecordManager->ChangeCounter;
    ByID.GetRecord(0, N, Stamp, &Cache);
    ASSERT_EQ(IDOf(Buffer.data()), 1);
    const auto Declines = [&](TVDBRecordNavigation Request, int32_t AtStamp,
                              TVDBIndexPositionCache* With) {
        const TVDBRecordNavigation Before = Request;
        const bool Taken = ByID.StepOnCachedLeaf(0, Request, AtStamp, With);
        return !Taken && Request.RecordID == Before.RecordID && Request.Result == Before.Result;
    };
    TVDBRecordNavigation Back = N;
    Back.GetMode = GetModePrior;
    EXPECT_TRUE(Declines(Back, Stamp, &Cache));  // the first entry of the first leaf
    EXPECT_TRUE(Declines(N, Stamp, nullptr));
    EXPECT_TRUE(Declines(N, Stamp + 1, &Cache));
    TVDBRecordNavigation Current = N;
    Current.GetMode = GetModeCurrent;
    EXPECT_TRUE(Declines(Current, Stamp, &Cache));
    TVDBRecordNavigation Other = N;
    Other.RecordID[5] ^= 1;
    EXPECT_TRUE(Declines(Other, Stamp, &Cache));
    // Along the first leaf to its last entry: the step off it declines.
    int32_t Along = 0;
    while (ByID.StepOnCachedLeaf(0, N, Stamp, &Cache)) ++Along;
    EXPECT_GT(Along, 0);
    EXPECT_LT(Along, 599);
    const int32_t LastOfLeaf = IDOf(Buffer.data());
    EXPECT_EQ(LastOfLeaf, Along + 1);
    EXPECT_TRUE(Declines(N, Stamp, &Cache));
    ByID.GetRecord(0, N, Stamp, &Cache);
    EXPECT_EQ(IDOf(Buffer.data()), LastOfLeaf + 1);
}

// A walk through a range with both bounds steps along its leaves in short
// and across them the general way. For ranges whose ends fall on every
// kind of place of many leaves (a leaf's first or last entry among them),
// each bound inclusive or exclusive, walked both ways from its end: the
// IDs of the range, in order, and nothing past its end.
TEST_F(RecordIndex, ARangeWithTwoBoundsOverManyLeavesReturnsExactlyItsEntries) {
    for (int32_t I = 0; I < 1200; ++I) Insert((I * 7919) % 1200, "n");
    TVDBBTreeRecordIndex& ByID = Index("IX_ID");
    std::vector<unsigned char> LowKey(static_cast<size_t>(Cursor->RecordBufferSize));
    std::vector<unsigned char> HighKey(static_cast<size_t>(Cursor->RecordBufferSize));
    std::vector<unsigned char> Image;
    int32_t Cases = 0;
    for (int32_t Low = -1; Low < 1200; Low += 37) {
        for (const int32_t Width : {0, 1, 2, 150, 400, 1300}) {
            const int32_t High = Low + Width;
            for (const bool LowOpen : {false, true}) {
                for (const bool HighOpen : {false, true}) {
                    for (const bool Forward : {true, false}) {
                        std::vector<int32_t> Expected;
                        for (int32_t ID = 0; ID < 1200; ++ID) {
                            if ((LowOpen ? ID > Low : ID >= Low) &&
                                (HighOpen ? ID < High : ID <= High)) {
                                Expected.push_back(ID);
                            }
                        }
                        if (!Forward) std::reverse(Expected.begin(), Expected.end());
                        Fill(LowKey.data(), Low, "");
                        Fill(HighKey.data(), High, "");
                        TVDBScanSearchCondition LowBound;
                        LowBound.ScanKind = LowOpen ? scGreater : scGreaterOrEqual;
                        LowBound.KeyBuffer = LowKey.data();
                        LowBound.KeyColumnCount = 1;
                        TVDBScanSearchCondition HighBound;
                        HighBound.ScanKind = HighOpen ? scLess : scLessOrEqual;
                        HighBound.KeyBuffer = HighKey.data();
                        HighBound.KeyColumnCount = 1;
                        // The walk starts from the bound it meets first.
                        TVDBScanSearchCondition& First = Forward ? LowBound : HighBound;
                        TVDBScanSearchCondition& Second = Forward ? HighBound : LowBound;
                        TVDBNavigationState* State = ByID.CreateNavigationState();
                        std::vector<int32_t> Seen;
                        TVDBRecordID ID{};
                        for (bool FromEnd = true; ByID.GetRecordInRange(0, FromEnd, State, ID,
                                                                        nullptr, &Second, &First,
                                                                        Forward);
                             FromEnd = false) {
                            Seen.push_back(ReadID(ID, Image));
                            if (Seen.size() > Expected.size()) break;
                        }
                        ByID.FreeNavigationState(State);
                        EXPECT_EQ(Seen, Expected) << Low << (LowOpen ? " < " : " <= ") << "ID"
                                                  << (HighOpen ? " < " : " <= ") << High
                                                  << (Forward ? " forward" : " backward");
                        LowBound.KeyBuffer = nullptr;
                        HighBound.KeyBuffer = nullptr;
                        ++Cases;
                    }
                }
            }
        }
    }
    EXPECT_EQ(Cases, 33 * 6 * 8);
}

// The kept range walk's step asks StepRangeOnLeaf first and GetRecordInRange
// only where it is not taken: over ranges of every width whose ends fall on
// every kind of place of many leaves, both ways, that walk finds at every
// step what a walk by GetRecordInRange alone finds, and ends where it ends.
// A step not taken moves nothing.
TEST_F(RecordIndex, ARangeStepOnTheLeafTakesTheStepGetRecordInRangeTakes) {
    for (int32_t I = 0; I < 1200; ++I) Insert((I * 7919) % 1200, "n");
    TVDBBTreeRecordIndex& ByID = Index("IX_ID");
    std::vector<unsigned char> LowKey(static_cast<size_t>(Cursor->RecordBufferSize));
    std::vector<unsigned char> HighKey(static_cast<size_t>(Cursor->RecordBufferSize));
    std::vector<unsigned char> Image;
    TVDBRecordID Untouched{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ByID.StepRangeOnLeaf(nullptr, true, Untouched), TVDBIndex::TRangeStep::NotTaken);
    TVDBNavigationState* Fresh = ByID.CreateNavigationState();
    EXPECT_EQ(ByID.StepRangeOnLeaf(Fresh, true, Untouched), TVDBIndex::TRangeStep::NotTaken);
    ByID.FreeNavigationState(Fresh);
    EXPECT_EQ(Untouched, (TVDBRecordID{1, 2, 3, 4, 5, 6}));
    int32_t OnLeaf = 0;
    int32_t NotTaken = 0;
    for (int32_t Low = -1; Low < 1200; Low += 53) {
        for (const int32_t Width : {0, 1, 150, 1300}) {
            for (const bool Forward : {true, false}) {
                Fill(LowKey.data(), Low, "");
                Fill(HighKey.data(), Low + Width, "");
                TVDBScanSearchCondition LowBound;
                LowBound.ScanKind = scGreaterOrEqual;
                LowBound.KeyBuffer = LowKey.data();
                LowBound.KeyColumnCount = 1;
                TVDBScanSearchCondition HighBound;
                HighBound.ScanKind = scLess;
                HighBound.KeyBuffer = HighKey.data();
                HighBound.KeyColumnCount = 1;
                TVDBScanSearchCondition& First = Forward ? LowBound : HighBound;
                TVDBScanSearchCondition& Second = Forward ? HighBound : LowBound;
                TVDBNavigationState* Stepped = ByID.CreateNavigationState();
                TVDBNavigationState* General = ByID.CreateNavigationState();
                TVDBRecordID SteppedID{};
                TVDBRecordID GeneralID{};
                bool SteppedOn =
                    ByID.GetRecordInRange(0, true, Stepped, SteppedID, nullptr, &Second, &First,
                                          Forward);
                bool GeneralOn = ByID.GetRecordInRange(0, true, General, GeneralID, nullptr,
                                                       &Second, &First, Forward);
                for (int32_t Step = 0; SteppedOn || GeneralOn; ++Step) {
                    ASSERT_EQ(SteppedOn, GeneralOn) << Low << "+" << Width << " step " << Step;
                    ASSERT_EQ(ReadID(SteppedID, Image), ReadID(GeneralID, Image))
                        << Low << "+" << Width << " step " << Step;
                    const TVDBRecordID Before = SteppedID;
                    const TVDBIndex::TRangeStep Along =
                        ByID.StepRangeOnLeaf(Stepped, Forward, SteppedID);
                    if (Along == TVDBIndex::TRangeStep::NotTaken) {
                        ++NotTaken;
                        EXPECT_EQ(SteppedID, Before);
                        SteppedOn = ByID.GetRecordInRange(0, false, Stepped, SteppedID, nullptr,
                                                          &Second, &First, Forward);
                    } else {
                        ++OnLeaf;
                        SteppedOn = Along == TVDBIndex::TRangeStep::Found;
                    }
                    GeneralOn = ByID.GetRecordInRange(0, false, General, GeneralID, nullptr,
                                                      &Second, &First, Forward);
                }
                ByID.FreeNavigationState(Stepped);
                ByID.FreeNavigationState(General);
                LowBound.KeyBuffer = nullptr;
                HighBound.KeyBuffer = nullptr;
            }
        }
    }
    // Both kinds of step were taken: along leaves and across their edges.
    EXPECT_GT(OnLeaf, 1000);
    EXPECT_GT(NotTaken, 10);
}
