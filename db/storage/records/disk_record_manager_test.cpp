// The disk record store: page layout, inserts through the record-page
// index, physical navigation, record numbers, repair and the all-or-nothing
// rule for failed changes.
#include "db/storage/records/disk_record_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "db/storage/btree/btree_errors.h"
#include "db/storage/records/records_errors.h"
#include "db/storage/testing/records_test_util.h"

namespace {

TEST(RecordsPerPage, FollowsThePageDataSizeAndTheRecordSize) {
    struct {
        int32_t DataSize, RecordSize, Expected;
    } Cases[] = {
        {4056, 100, 40}, {4056, 1, 3604}, {4056, 4054, 1}, {4056, 4055, 0},
        {4056, 8000, 0}, {472, 10, 46},   {4056, 0, 0},    {65495, 1, 58216},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(RecordsPerPageFor(C.DataSize, C.RecordSize), C.Expected)
            << C.DataSize << " " << C.RecordSize;
    }
}

using DiskRecords = TDiskTableTest;

TEST_F(DiskRecords, ARecordTooLargeForAPageFailsTheLayout) {
    TVDBDiskRecordManager Large(Pages.get(), TestTableID, nullptr);
    EXPECT_EQ(NativeErrorOf([&] { Large.InitLayout(4100, 4055, 1); }),
              VDBError::RecordTooLargeForPage);
    Large.InitLayout(4100, 4054, 1);
    EXPECT_EQ(Large.GetRecordsPerPage(), 1);
}

TEST_F(DiskRecords, RecordPageIsByteExact) {
    const TVDBRecordID First = Insert(0xA1);
    Insert(0xA2);
    const TVDBRecordID Third = Insert(0xA3);
    ASSERT_TRUE(Records->DeleteRecord(TestSession, MakeRecordID(RecordIDPageNo(First), 1)));
    Pages->Commit(TestSession);

    EXPECT_EQ(RecordIDSlot(First), 0);
    EXPECT_EQ(RecordIDSlot(Third), 2);
    const std::vector<uint8_t> Page = FilePage(RecordIDPageNo(First));
    ASSERT_EQ(Page.size(), 4096u);
    EXPECT_EQ(std::memcmp(Page.data(), "VDBP", 4), 0);
    EXPECT_EQ(LoadUInt16(Page.data() + 8), ptTableRecord);
    EXPECT_EQ(LoadInt32(Page.data() + 22), TestTableID);
    // Bitmap: 5 bytes for 40 slots, slots 0 and 2 used.
    const uint8_t Bitmap[5] = {0x05, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(Page.data() + 40, Bitmap, 5), 0);
    for (int I = 0; I < 100; ++I) {
        ASSERT_EQ(Page[40 + 5 + I], 0xA1);
        ASSERT_EQ(Page[40 + 5 + 100 + I], 0xA2) << "a cleared slot keeps its bytes";
        ASSERT_EQ(Page[40 + 5 + 200 + I], 0xA3);
    }
    for (size_t I = 40 + 5 + 300; I < Page.size(); ++I) ASSERT_EQ(Page[I], 0) << I;
}

TEST_F(DiskRecords, The41stRecordTakesASecondPageOfTheTable) {
    const TVDBRecordID First = Insert(0);
    for (int I = 1; I < 40; ++I) Insert(static_cast<uint8_t>(I));
    const TVDBRecordID Next = Insert(200);
    EXPECT_NE(RecordIDPageNo(First), RecordIDPageNo(Next));
    EXPECT_EQ(RecordIDSlot(Next), 0);
    Pages->Commit(TestSession);
    EXPECT_EQ(LoadInt32(FilePage(RecordIDPageNo(Next)).data() + 22), TestTableID);
    EXPECT_EQ(Records->RecordCount, 41);
    Records->CheckPageIndex(TestSession);
}

TEST_F(DiskRecords, UpdateRewritesInPlaceAndRefusesAFreeSlot) {
    const TVDBRecordID ID = Insert(1);
    const int32_t Before = Records->ChangeCounter;
    EXPECT_TRUE(Records->UpdateRecord(TestSession, Record(9).data(), ID));
    EXPECT_EQ(Records->ChangeCounter, Before + 1);
    TVDBRecordID At = ID;
    EXPECT_EQ(Step(GetModeCurrent, At), 9);
    const TVDBRecordID Free = MakeRecordID(RecordIDPageNo(ID), 5);
    EXPECT_FALSE(Records->UpdateRecord(TestSession, Record(3).data(), Free));
    EXPECT_FALSE(Records->DeleteRecord(TestSession, Free));
    EXPECT_EQ(Records->ChangeCounter, Before + 1);
}

TEST_F(DiskRecords, NavigationOverEmptyTableAndEnds) {
    TVDBRecordID At{};
    EXPECT_EQ(Step(GetModeNext, At, true), -GetResultEOF);
    EXPECT_EQ(Step(GetModePrior, At, false, true), -GetResultEOF);
    const TVDBRecordID A = Insert(1);
    Insert(2);
    const TVDBRecordID C = Insert(3);
    At = C;
    EXPECT_EQ(Step(GetModeNext, At), -GetResultEOF);
    At = A;
    EXPECT_EQ(Step(GetModePrior, At), -GetResultBOF);
    EXPECT_EQ(Step(GetModePrior, At, true), -GetResultBOF);
    EXPECT_EQ(Step(GetModeNext, At, false, true), -GetResultEOF);
    EXPECT_EQ(Step(GetModeCurrent, At, true), -GetResultError);
    EXPECT_EQ(Forward(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Backward(), (std::vector<int>{3, 2, 1}));
}

TEST_F(DiskRecords, NavigationSkipsDeletedNeighboursAcrossPages) {
    std::vector<TVDBRecordID> IDs;
    for (int I = 0; I < 100; ++I) IDs.push_back(Insert(static_cast<uint8_t>(I)));
    // Keep 0, 39, 40, 99 only; page 2 (40..79) keeps only its first slot.
    for (int I = 0; I < 100; ++I) {
        if (I != 0 && I != 39 && I != 40 && I != 99) {
            ASSERT_TRUE(Records->DeleteRecord(TestSession, IDs[static_cast<size_t>(I)]));
        }
    }
    EXPECT_EQ(Forward(), (std::vector<int>{0, 39, 40, 99}));
    EXPECT_EQ(Backward(), (std::vector<int>{99, 40, 39, 0}));
    TVDBRecordID At = IDs[5];  // deleted: next and prior still find the neighbours
    EXPECT_EQ(Step(GetModeNext, At), 39);
    At = IDs[5];
    EXPECT_EQ(Step(GetModePrior, At), 0);
    At = IDs[5];
    EXPECT_EQ(Step(GetModeCurrent, At), -GetResultError);
    Records->CheckPageIndex(TestSession);
}

// A stale record ID whose page another table took over: update and delete
// refuse it instead of writing into the other table's record.
TEST_F(DiskRecords, UpdateAndDeleteLeaveAnotherTablesPageAlone) {
    TVDBDiskRecordManager Other(Pages.get(), TestTableID + 1, nullptr);
    Other.InitLayout(RecordSize, RecordSize, 1);
    Other.CreatePageIndex(TestSession);
    const TVDBRecordID Mine = Insert(1);
    ASSERT_TRUE(Records->DeleteRecord(TestSession, Mine));
    Pages->Commit(TestSession);
    TVDBRecordID Theirs{};
    ASSERT_TRUE(Other.InsertRecord(TestSession, Record(9).data(), Theirs));
    Pages->Commit(TestSession);
    ASSERT_EQ(Theirs, Mine) << "the freed page and slot went to the other table";
    EXPECT_FALSE(Records->UpdateRecord(TestSession, Record(2).data(), Mine));
    EXPECT_FALSE(Records->DeleteRecord(TestSession, Mine));
    TVDBRecordID At = Mine;
    EXPECT_LT(Step(GetModeCurrent, At), 0);
    std::vector<uint8_t> Back(static_cast<size_t>(RecordSize));
    ASSERT_TRUE(Other.ReadStoredRecord(TestSession, Theirs, Back.data()));
    EXPECT_EQ(Back, Record(9));
    EXPECT_EQ(Other.RecordCount, 1);
}

TEST_F(DiskRecords, NavigationWithoutABufferOnlyMoves) {
    Insert(1);
    const TVDBRecordID B = Insert(2);
    TVDBRecordNavigation Nav;
    Nav.GetMode = GetModeNext;
    Nav.AtBOF = true;
    Records->GetRecord(TestSession, Nav);
    EXPECT_EQ(Nav.Result, GetResultOK);
    EXPECT_FALSE(Nav.AtBOF);
    Records->GetRecord(TestSession, Nav);
    EXPECT_EQ(Nav.Result, GetResultOK);
    EXPECT_EQ(Nav.RecordID, B);
}

// A cursor on a record whose page was emptied by another cursor and freed
// at commit: next and prior go on from the page's neighbours in the index,
// instead of answering EOF at once or jumping to the end.
TEST_F(DiskRecords, NextAndPriorContinueFromAFreedPage) {
    std::vector<TVDBRecordID> IDs;
    for (int I = 0; I < 120; ++I) IDs.push_back(Insert(static_cast<uint8_t>(I)));
    Pages->Commit(TestSession);
    const TVDBRecordID Stood = IDs[50];
    for (int I = 40; I < 80; ++I) {
        ASSERT_TRUE(Records->DeleteRecord(TestSession, IDs[static_cast<size_t>(I)]));
    }
    Pages->Commit(TestSession);
    TVDBRecordID At = Stood;
    EXPECT_EQ(Step(GetModeNext, At), 80);
    At = Stood;
    EXPECT_EQ(Step(GetModePrior, At), 39);

    // The page number is then reused by something else entirely.
    TVDBPage* Reused = Pages->AddNewPage(TestSession, ptTableIndex);
    EXPECT_EQ(Reused->PageNo, RecordIDPageNo(Stood));
    Pages->ReleasePage(Reused);
    Pages->Commit(TestSession);
    At = Stood;
    EXPECT_EQ(Step(GetModeNext, At), 80);
    At = Stood;
    EXPECT_EQ(Step(GetModePrior, At), 39);
    At = Stood;
    EXPECT_EQ(Step(GetModeCurrent, At), -GetResultError);
}

// A walk reads the rows of one page without looking the page up again while
// nothing moved; between two of its rows every change by this session,
// another session, a commit, a rollback or an eviction is seen as the
// session must see it.
TEST_F(DiskRecords, AWalkSeesEveryChangeMadeBetweenTwoOfItsRows) {
    constexpr int32_t OtherSession = 1;
    std::vector<TVDBRecordID> IDs;
    for (int I = 0; I < 12; ++I) IDs.push_back(Insert(static_cast<uint8_t>(I)));
    Pages->Commit(TestSession);
    TVDBRecordID At{};
    ASSERT_EQ(Step(GetModeNext, At, true), 0);
    ASSERT_EQ(Step(GetModeNext, At), 1);
    // Another session's change is its own until it commits.
    ASSERT_TRUE(Records->UpdateRecord(OtherSession, Record(99).data(), IDs[2]));
    EXPECT_EQ(Step(GetModeNext, At), 2);
    Pages->Commit(OtherSession);
    EXPECT_EQ(Step(GetModeCurrent, At), 99);
    // This session's own change, then its rollback.
    ASSERT_TRUE(Records->UpdateRecord(TestSession, Record(77).data(), IDs[3]));
    EXPECT_EQ(Step(GetModeNext, At), 77);
    Pages->Rollback(TestSession);
    EXPECT_EQ(Step(GetModeCurrent, At), 3);
    // The page evicted between two rows is read again.
    int32_t FirstPage = 0;
    Pages->MaxCachedPages = 1;
    ASSERT_TRUE(Records->GetPageIndex().GetFirstPage(TestSession, FirstPage));
    Pages->MaxCachedPages = 1000;
    EXPECT_EQ(Step(GetModeNext, At), 4);
    // Another cursor deletes the next row; another session's rolled-back
    // delete leaves the one after it.
    ASSERT_TRUE(Records->DeleteRecord(TestSession, IDs[5]));
    ASSERT_TRUE(Records->DeleteRecord(OtherSession, IDs[6]));
    Pages->Rollback(OtherSession);
    EXPECT_EQ(Step(GetModeNext, At), 6);
    EXPECT_EQ(Step(GetModePrior, At), 4);
    Pages->Commit(TestSession);
    EXPECT_EQ(Forward(), (std::vector<int>{0, 1, 99, 3, 4, 6, 7, 8, 9, 10, 11}));
}

TEST_F(DiskRecords, PositionsOnPagesTheFileDoesNotHaveNavigateFromTheIndex) {
    for (int I = 0; I < 50; ++I) Insert(static_cast<uint8_t>(I));
    struct {
        TVDBRecordID At;
        int Next, Prior;
    } Cases[] = {
        {MakeRecordID(100000, 3), -GetResultEOF, 49},  // past the end of the file
        {MakeRecordID(0, 0), 0, -GetResultBOF},        // a free-space map page
        {MakeRecordID(-7, 0), 0, -GetResultBOF},
    };
    for (const auto& C : Cases) {
        TVDBRecordID At = C.At;
        EXPECT_EQ(Step(GetModeNext, At), C.Next) << RecordIDPageNo(C.At);
        At = C.At;
        EXPECT_EQ(Step(GetModePrior, At), C.Prior) << RecordIDPageNo(C.At);
        At = C.At;
        EXPECT_EQ(Step(GetModeCurrent, At), -GetResultError) << RecordIDPageNo(C.At);
    }
}

TEST_F(DiskRecords, DeletingAPagesLastRecordHandsThePageBackAtCommit) {
    const TVDBRecordID Only = Insert(1);
    ASSERT_TRUE(Records->DeleteRecord(TestSession, Only));
    int32_t PageNo = 0;
    EXPECT_FALSE(Records->GetPageIndex().GetFirstPage(TestSession, PageNo));
    Pages->Commit(TestSession);
    EXPECT_FALSE(Pages->GetFreeSpaceManager()->IsPageUsed(RecordIDPageNo(Only)));
    EXPECT_EQ(Forward(), std::vector<int>{});
}

// Inserts go on filling the last insert's page without asking the index;
// a page emptied meanwhile, or one a rollback took back, is never written
// into again.
TEST_F(DiskRecords, InsertsNeverReuseAnEmptiedOrRolledBackPage) {
    const TVDBRecordID A = Insert(1);
    const TVDBRecordID B = Insert(2);
    ASSERT_TRUE(Records->DeleteRecord(TestSession, A));
    ASSERT_TRUE(Records->DeleteRecord(TestSession, B));
    const TVDBRecordID C = Insert(3);
    EXPECT_NE(RecordIDPageNo(C), RecordIDPageNo(A));
    Pages->Commit(TestSession);
    EXPECT_FALSE(Pages->GetFreeSpaceManager()->IsPageUsed(RecordIDPageNo(A)));
    EXPECT_EQ(Forward(), std::vector<int>{3});

    for (int I = 0; I < 39; ++I) Insert(4);
    Pages->Commit(TestSession);
    uint8_t State[8];
    int32_t Offset = 0;
    Records->SaveState(State, sizeof State, Offset);
    const TVDBRecordID OnNewPage = Insert(5);
    EXPECT_NE(RecordIDPageNo(OnNewPage), RecordIDPageNo(C));
    Pages->Rollback(TestSession);
    Offset = 0;
    Records->LoadState(State, sizeof State, Offset);  // as the table does after a rollback
    const TVDBRecordID Again = Insert(6);
    EXPECT_NE(RecordIDPageNo(Again), RecordIDPageNo(C));
    Pages->Commit(TestSession);
    EXPECT_EQ(Records->RecordCount, 41);
    EXPECT_EQ(Forward().size(), 41u);
    const std::vector<int> Tags = Forward();
    EXPECT_EQ(std::count(Tags.begin(), Tags.end(), 5), 0);
    EXPECT_EQ(std::count(Tags.begin(), Tags.end(), 6), 1);
    Records->CheckPageIndex(TestSession);
}

TEST_F(DiskRecords, OrdinalsCountInPhysicalOrder) {
    std::vector<TVDBRecordID> IDs;
    for (int I = 0; I < 90; ++I) IDs.push_back(Insert(static_cast<uint8_t>(I)));
    for (int I : {0, 3, 41, 89}) ASSERT_TRUE(Records->DeleteRecord(TestSession, IDs[I]));
    const std::vector<int> Order = Forward();
    for (size_t N = 0; N < Order.size(); ++N) {
        TVDBRecordID ID{};
        Records->GoToOrdinal(TestSession, ID, static_cast<int64_t>(N) + 1);
        EXPECT_EQ(ID, IDs[static_cast<size_t>(Order[N])]);
        int64_t Position = 0;
        Records->GetOrdinal(TestSession, ID, Position);
        EXPECT_EQ(Position, static_cast<int64_t>(N) + 1);
    }
    TVDBRecordID ID{};
    EXPECT_EQ(NativeErrorOf([&] { Records->GoToOrdinal(TestSession, ID, 87); }),
              VDBError::PageIndexRecNoPastEnd);
    EXPECT_EQ(Records->GetApproximateRecNo(TestSession, IDs[1]), 43);
}

TEST_F(DiskRecords, CompareRecordIDsByPageThenSlot) {
    EXPECT_EQ(Records->CompareRecordIDs(MakeRecordID(2, 0), MakeRecordID(1, 9)), 1);
    EXPECT_EQ(Records->CompareRecordIDs(MakeRecordID(-1, 0), MakeRecordID(1, 0)), -1);
    EXPECT_EQ(Records->CompareRecordIDs(MakeRecordID(3, 40000), MakeRecordID(3, 2)), 1);
    EXPECT_EQ(Records->CompareRecordIDs(MakeRecordID(3, 2), MakeRecordID(3, 2)), 0);
}

TEST_F(DiskRecords, RebuildEntersOnlyThisTablesPages) {
    TVDBDiskRecordManager Other(Pages.get(), TestTableID + 1, nullptr);
    Other.InitLayout(RecordSize, RecordSize, 1);
    Other.CreatePageIndex(TestSession);
    for (int I = 0; I < 85; ++I) {
        Insert(static_cast<uint8_t>(I));
        TVDBRecordID ID{};
        ASSERT_TRUE(Other.InsertRecord(TestSession, Record(7).data(), ID));
    }
    Pages->Commit(TestSession);
    Records->RecordCount = 3;  // a header out of step with the pages
    EXPECT_EQ(NativeErrorOf([&] { Records->CheckPageIndex(TestSession); }),
              VDBError::PageIndexRecordCount);
    const int32_t Counter = Records->ChangeCounter;
    Records->RebuildPageIndex(TestSession);
    EXPECT_EQ(Records->RecordCount, 85);
    EXPECT_GT(Records->ChangeCounter, Counter);
    Records->CheckPageIndex(TestSession);
    std::vector<int> Expected;
    for (int I = 0; I < 85; ++I) Expected.push_back(I);
    EXPECT_EQ(Forward(), Expected);
}

// Emptying a table must never take the change counter back: a stamp taken
// before (a record bitmap, another process's cached view) would match the
// refilled table again.
TEST_F(DiskRecords, EmptyingMovesTheChangeCounterOn) {
    for (int I = 0; I < 50; ++I) Insert(1);
    const int32_t Before = Records->ChangeCounter;
    Records->DeleteAllRecords(TestSession);
    EXPECT_EQ(Records->RecordCount, 0);
    EXPECT_GT(Records->ChangeCounter, Before);
    EXPECT_EQ(Forward(), std::vector<int>{});
    Pages->Commit(TestSession);
    Insert(5);
    EXPECT_EQ(Forward(), std::vector<int>{5});
    Records->CheckPageIndex(TestSession);

    Records->ChangeCounter = INT32_MAX;
    Insert(6);
    EXPECT_EQ(Records->ChangeCounter, 1);
}

TEST_F(DiskRecords, StateRoundTripsAndRefusesDamage) {
    Records->ChangeCounter = 12345;
    Records->RecordCount = 678;
    uint8_t Image[12] = {};
    int32_t Offset = 2;
    Records->SaveState(Image, sizeof Image, Offset);
    EXPECT_EQ(Offset, 10);
    EXPECT_EQ(LoadInt32(Image + 2), 12345);
    EXPECT_EQ(LoadInt32(Image + 6), 678);
    Records->ChangeCounter = 0;
    Records->RecordCount = 0;
    Offset = 2;
    Records->LoadState(Image, sizeof Image, Offset);
    EXPECT_EQ(Records->ChangeCounter, 12345);
    EXPECT_EQ(Records->RecordCount, 678);
    Offset = 5;
    EXPECT_EQ(NativeErrorOf([&] { Records->LoadState(Image, sizeof Image, Offset); }),
              VDBError::RecordStateDamaged);
    StoreInt32(Image + 6, -4);
    Offset = 2;
    EXPECT_EQ(NativeErrorOf([&] { Records->LoadState(Image, sizeof Image, Offset); }),
              VDBError::RecordStateDamaged);
    EXPECT_EQ(Records->RecordCount, 678);
}

// A page store whose reads fail once a page was allocated: the insert that
// needs a new page fails in the index after taking the page.
class TFailAfterAllocate : public TVDBDiskPageManager {
public:
    void AllocatePage(TVDBPage* Page) override {
        TVDBDiskPageManager::AllocatePage(Page);
        Allocated = Armed;
    }
    TVDBPage* GetPage(int32_t SessionID, int32_t PageNo, bool CheckVersion,
                      uint16_t PageType) override {
        if (Allocated) throw EVDBException(1, "injected");
        return TVDBDiskPageManager::GetPage(SessionID, PageNo, CheckVersion, PageType);
    }
    bool Armed = false;
    bool Allocated = false;
};

TEST_F(DiskRecords, AFailedInsertLeavesNothingBehind) {
    Records.reset();
    auto Failing = std::make_unique<TFailAfterAllocate>();
    Failing->CreateDatabase(PathOf("failing.vdb"), TVDBPassword{}, 8, 4096);
    TFailAfterAllocate* Store = Failing.get();
    Pages = std::move(Failing);
    Records = std::make_unique<TVDBDiskRecordManager>(Pages.get(), TestTableID, nullptr);
    Records->InitLayout(RecordSize, RecordSize, 1);
    Records->CreatePageIndex(TestSession);
    for (int I = 0; I < 40; ++I) Insert(static_cast<uint8_t>(I));
    Pages->Commit(TestSession);
    const int32_t Total = Pages->GetTotalPageCount();
    const int32_t Counter = Records->ChangeCounter;

    Store->Armed = true;
    TVDBRecordID ID{};
    EXPECT_FALSE(Records->InsertRecord(TestSession, Record(99).data(), ID));
    Store->Armed = Store->Allocated = false;
    EXPECT_EQ(Records->RecordCount, 40);
    EXPECT_EQ(Records->ChangeCounter, Counter);
    Pages->Commit(TestSession);
    EXPECT_EQ(Pages->GetTotalPageCount(), Total);
    for (int32_t PageNo = 1; PageNo < Total; ++PageNo) {
        if (Pages->GetFreeSpaceManager()->IsMapPage(PageNo)) continue;
        if (!Pages->GetFreeSpaceManager()->IsPageUsed(PageNo)) continue;
        TBorrowedPage Page(Pages.get(), Pages->GetPage(TestSession, PageNo, true, AnyPageType));
        if (Page->GetPageType() == ptTableRecord) {
            EXPECT_NE(TVDBSmallRecordPage(Page.Get(), 40, RecordSize).GetUsedCount(), 0)
                << "an empty record page was left at " << PageNo;
        }
    }
    Records->CheckPageIndex(TestSession);
    EXPECT_TRUE(Records->InsertRecord(TestSession, Record(99).data(), ID));
    EXPECT_EQ(Forward().size(), 41u);
}

}  // namespace

namespace {

// A record of 100 bytes naming Number in its first two.
std::vector<uint8_t> Numbered(int32_t Number) {
    std::vector<uint8_t> Bytes(100, 0x5A);
    Bytes[0] = static_cast<uint8_t>(Number & 0xFF);
    Bytes[1] = static_cast<uint8_t>(Number >> 8);
    return Bytes;
}

}  // namespace

// Reads in the order of another index come back to many pages of the table
// in turn, each kept for the next read that finds it (pages whose numbers
// share a slot take turns; the slots grow with the table up to a bound a
// table of 1,200 pages passes). Every read must give the record as the
// session then sees it: after this session's change, another session's
// change before and after its commit, a rollback, a delete, an eviction and
// records added (the table growing, its slots with it, between two reads).
class DiskRecordsRandomReads : public TDiskTableTest,
                               public ::testing::WithParamInterface<int32_t> {};

TEST_P(DiskRecordsRandomReads, SeeEveryChangeMadeBetweenThem) {
    constexpr int32_t OtherSession = 1;
    const int32_t Count = GetParam();  // 40 records a page
    std::vector<TVDBRecordID> IDs;
    std::vector<int32_t> Model;  // what each record holds; -1 deleted
    std::map<TVDBRecordID, size_t> Where;
    int32_t Next = 0;  // new contents get new numbers
    const auto Add = [&](int32_t Many) {
        for (int32_t I = 0; I < Many; ++I) {
            TVDBRecordID ID{};
            ASSERT_TRUE(Records->InsertRecord(TestSession, Numbered(Next).data(), ID));
            // A deleted record's slot is taken again: its entry holds the
            // new record.
            const auto [At, New] = Where.emplace(ID, IDs.size());
            if (!New) {
                ASSERT_EQ(Model[At->second], -1);
                Model[At->second] = Next++;
                continue;
            }
            IDs.push_back(ID);
            Model.push_back(Next++);
        }
    };
    Add(Count);
    Pages->Commit(TestSession);
    const auto Read = [&](size_t I) {
        std::vector<uint8_t> Buffer(100);
        TVDBRecordNavigation Nav;
        Nav.RecordID = IDs[I];
        Nav.RecordBuffer = Buffer.data();
        Records->GetRecord(TestSession, Nav);
        if (Nav.Result != GetResultOK) return -1;
        return Buffer[0] | Buffer[1] << 8;
    };
    std::mt19937 Random(3);
    const auto Any = [&] { return static_cast<size_t>(Random() % IDs.size()); };
    for (int32_t Round = 0; Round < 8000; ++Round) {
        const size_t I = Any();
        ASSERT_EQ(Read(I), Model[I]) << "round " << Round;
        if (Round % 97 == 5 && Model[I] >= 0) {
            ASSERT_TRUE(Records->UpdateRecord(TestSession, Numbered(Next).data(), IDs[I]));
            Model[I] = Next++;
        } else if (Round % 97 == 20 && Model[I] >= 0) {
            ASSERT_TRUE(Records->UpdateRecord(OtherSession, Numbered(Next).data(), IDs[I]));
            ASSERT_EQ(Read(I), Model[I]) << "round " << Round;
            Pages->Commit(OtherSession);
            Model[I] = Next++;
        } else if (Round % 97 == 40 && Model[I] >= 0) {
            ASSERT_TRUE(Records->DeleteRecord(TestSession, IDs[I]));
            Model[I] = -1;
        } else if (Round % 97 == 60) {
            Pages->Commit(TestSession);
            // This session's change taken back: the page as committed.
            const size_t J = Any();
            if (Model[J] >= 0) {
                ASSERT_TRUE(Records->UpdateRecord(TestSession, Numbered(Next++).data(), IDs[J]));
                Pages->Rollback(TestSession);
            }
        } else if (Round % 97 == 80) {
            // Every page but one evicted between two reads.
            int32_t First = 0;
            Pages->Commit(TestSession);
            Pages->MaxCachedPages = 1;
            ASSERT_TRUE(Records->GetPageIndex().GetFirstPage(TestSession, First));
            Pages->MaxCachedPages = 1000;
        } else if (Round % 97 == 90) {
            // Two pages more (or deleted slots again), committed so the
            // other session finds them, then read at random.
            Add(80);
            Pages->Commit(TestSession);
        }
    }
}

// 75 pages, then 157; 1,200 pages, more than the slots a table gets.
INSTANTIATE_TEST_SUITE_P(Sizes, DiskRecordsRandomReads, ::testing::Values(3000, 48000));

// A forward walk over pages that follow one another in the file reads the
// pages after the one it arrived at ahead, into the cache, before it gets
// there; the records it reads from a file just opened are every record, in
// order.
TEST_F(DiskRecords, AForwardWalkReadsTheFollowingPagesAhead) {
    std::vector<int32_t> PageOf;
    for (int Tag = 0; Tag < 400; ++Tag) {
        PageOf.push_back(RecordIDPageNo(Insert(static_cast<uint8_t>(Tag))));
    }
    Pages->Commit(TestSession);
    ASSERT_GE(PageOf.back() - PageOf.front(), 8);
    for (size_t I = 1; I < PageOf.size(); ++I) {
        ASSERT_LE(PageOf[I] - PageOf[I - 1], 1) << "the test needs a run of record pages";
    }
    const int32_t Root = Records->GetPageIndex().GetRootPageNo();
    const int64_t Count = Records->RecordCount;
    // A file just opened: none of its pages in the cache.
    const auto Reopen = [&] {
        Records.reset();
        Pages->CloseDatabase();
        bool MultiUser = false, Repair = false, ReadOnly = false;
        Pages->OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
        Records = std::make_unique<TVDBDiskRecordManager>(Pages.get(), TestTableID, nullptr);
        Records->InitLayout(RecordSize, RecordSize, 1);
        Records->GetPageIndex().SetRootPageNo(Root);
        Records->RecordCount = Count;
    };
    Reopen();
    const int32_t Second = PageOf.front() + 1;
    TVDBRecordID At{};
    std::vector<int> Tags;
    bool AheadOfTheWalk = false;
    for (int Tag = Step(GetModeNext, At, true); Tag >= 0; Tag = Step(GetModeNext, At)) {
        Tags.push_back(Tag);
        if (RecordIDPageNo(At) == Second) {
            AheadOfTheWalk = AheadOfTheWalk || Pages->SharedCache.Find(Second + 2) != nullptr;
        }
    }
    EXPECT_TRUE(AheadOfTheWalk);
    ASSERT_EQ(Tags.size(), 400u);
    for (int Tag = 0; Tag < 400; ++Tag) ASSERT_EQ(Tags[static_cast<size_t>(Tag)], Tag % 256);
}
