#include "db/storage/pages/free_space_manager.h"

#include <cstdio>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/storage_errors.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

namespace {

// The checks read the allocator's own counters: a file's sole writer holds
// the header's last used page back until a commit.
class FreeSpaceTest : public TScratchFolderTest {
protected:
    TVDBDatabaseFreeSpaceManager& Create(uint16_t PagesPerExtent, uint16_t PageSize) {
        Manager.CreateDatabase(PathOf("fs.vdb"), TVDBPassword{}, PagesPerExtent, PageSize);
        return *Manager.GetFreeSpaceManager();
    }
    // Closes the file and opens it again, exclusively.
    TVDBDatabaseFreeSpaceManager& Reopen() {
        Manager.CloseDatabase();
        bool MultiUser = false, Repair = false, ReadOnly = false;
        Manager.OpenDatabase(PathOf("fs.vdb"), TVDBPassword{}, MultiUser, true, Repair, ReadOnly);
        return *Manager.GetFreeSpaceManager();
    }
    // A map byte as the file holds it once the changes the sole writer holds
    // back for the next commit are written.
    uint8_t MapByte(int32_t PageNo, int32_t Byte) {
        Manager.GetFreeSpaceManager()->WriteHeldMapPages();
        uint8_t Value = 0;
        Manager.ReadPageBytes(&Value, PageNo, 1, DiskPageHeaderSize + Byte);
        return Value;
    }
    TVDBDiskPageManager Manager;
};

TEST_F(FreeSpaceTest, NumberingOfMapPages) {
    struct TCase {
        uint16_t PageSize, PagesPerExtent;
        int32_t PFSInterval, ExtentsPerEAM, EAMInterval, SecondEAMPage;
    };
    for (const TCase& C :
         {TCase{4096, 8, 32448, 16224, 129792, 129793}, TCase{4096, 1, 32448, 16224, 16224, 16224},
          TCase{1024, 3, 7872, 3936, 11808, 11808}, TCase{48, 3, 64, 32, 96, 96}}) {
        TVDBDiskPageManager M;
        M.CreateDatabase(PathOf("n.vdb"), TVDBPassword{}, C.PagesPerExtent, C.PageSize);
        const TVDBDatabaseFreeSpaceManager& F = *M.GetFreeSpaceManager();
        EXPECT_EQ(F.PFSInterval, C.PFSInterval);
        EXPECT_EQ(F.ExtentsPerEAMPage, C.ExtentsPerEAM);
        EXPECT_EQ(F.EAMInterval, C.EAMInterval);
        EXPECT_EQ(F.GetEAMPageNo(0), 1);
        EXPECT_EQ(F.GetEAMPageNo(1), C.SecondEAMPage);
        EXPECT_EQ(F.GetPFSPageNo(2), 2 * C.PFSInterval);
        EXPECT_EQ(F.GetPFSPageFor(C.PFSInterval + 5), C.PFSInterval);
        EXPECT_EQ(F.GetEAMPageFor(C.EAMInterval + 7), C.SecondEAMPage);
        for (int32_t P : {0, 1, C.PFSInterval, C.SecondEAMPage}) EXPECT_TRUE(F.IsMapPage(P)) << P;
        for (int32_t P : {2, C.PFSInterval + 2}) EXPECT_FALSE(F.IsMapPage(P)) << P;
    }
}

// The multiplication stands for the remainder over every divisor shape (one,
// two, odd, even, the page geometries' intervals, the largest) and the
// numbers where it could part from it: around multiples and near the ends
// of the range.
TEST(MultipleTest, AgreesWithTheRemainder) {
    const std::vector<int32_t> Divisors{1,     2,      3,      7,          64,         96,
                                        7872,  11808,  16224,  32448,      129792,     65536,
                                        99991, 1 << 30, 1000000007, INT32_MAX - 1, INT32_MAX};
    for (const int32_t D : Divisors) {
        const TVDBMultipleTest Test(D);
        std::vector<int64_t> Numbers{0, 1, 2, INT32_MAX, INT32_MAX - 1, UINT32_MAX,
                                     UINT32_MAX - 1};
        for (const int64_t K : {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{INT32_MAX} / D,
                                int64_t{INT32_MAX} / D - 1, int64_t{UINT32_MAX} / D,
                                int64_t{UINT32_MAX} / D - 1}) {
            for (const int64_t Near : {int64_t{-1}, int64_t{0}, int64_t{1}}) {
                Numbers.push_back(K * D + Near);
            }
        }
        for (const int64_t N : Numbers) {
            if (N < 0 || N > UINT32_MAX) continue;
            const auto Page = static_cast<uint32_t>(N);
            EXPECT_EQ(Test.IsMultiple(Page), Page % static_cast<uint32_t>(D) == 0)
                << Page << " by " << D;
        }
    }
}

// Every page next to a map page of each geometry, with the numbering's own
// definition beside it.
TEST_F(FreeSpaceTest, MapPagesAgreeWithTheirNumbering) {
    struct TCase {
        uint16_t PageSize, PagesPerExtent;
    };
    for (const TCase& C : {TCase{4096, 8}, TCase{4096, 1}, TCase{1024, 3}, TCase{48, 3}}) {
        TVDBDiskPageManager M;
        M.CreateDatabase(PathOf("m.vdb"), TVDBPassword{}, C.PagesPerExtent, C.PageSize);
        const TVDBDatabaseFreeSpaceManager& F = *M.GetFreeSpaceManager();
        auto Defined = [&](int64_t P) {
            return P % F.PFSInterval == 0 || P % F.EAMInterval == 0 ||
                   ((P - 1) % F.PFSInterval == 0 && (P - 1) % F.EAMInterval == 0);
        };
        std::vector<int64_t> Pages{INT32_MIN, INT32_MIN + 1, -3, -1, 0, 1, 2, 3, INT32_MAX, INT32_MAX - 1};
        for (int64_t K = 0; K <= 8; ++K) {
            for (const int64_t Base : {K * F.PFSInterval, K * F.EAMInterval,
                                       K * F.PFSInterval * F.EAMInterval}) {
                for (int64_t Near = -2; Near <= 2; ++Near) Pages.push_back(Base + Near);
            }
        }
        int32_t MapPages = 0;
        for (const int64_t P : Pages) {
            if (P < INT32_MIN || P > INT32_MAX) continue;
            const bool Map = F.IsMapPage(static_cast<int32_t>(P));
            EXPECT_EQ(Map, Defined(P)) << P << " of " << C.PageSize << "/" << C.PagesPerExtent;
            MapPages += Map ? 1 : 0;
        }
        EXPECT_GT(MapPages, 8);
    }
}

TEST_F(FreeSpaceTest, FirstAllocationMakesSixPages) {
    TVDBDatabaseFreeSpaceManager& F = Create(8, 4096);
    EXPECT_EQ(F.GetExtendStep(), 6);
    EXPECT_EQ(F.AllocatePage(), 2);
    EXPECT_EQ(Manager.HeaderTotalPageCount(), 6);
    EXPECT_EQ(F.LastUsedPageNo, 2);
    EXPECT_EQ(Manager.GetDatabaseFile().GetSize(), 380 + 6 * 4096);
    EXPECT_EQ(MapByte(0, 0), 0x07);
    EXPECT_EQ(MapByte(1, 0), 0x01);
    EXPECT_TRUE(F.IsPageUsed(2));
    EXPECT_FALSE(F.IsPageUsed(3));
    // Freeing it empties the database but keeps the six pages: the gap is
    // below one step of max(6 / 10, 8).
    F.FreePage(2);
    EXPECT_EQ(F.LastUsedPageNo, -1);
    EXPECT_EQ(Manager.HeaderTotalPageCount(), 6);
    EXPECT_EQ(MapByte(0, 0), 0x03);
}

TEST_F(FreeSpaceTest, MarkingErrors) {
    TVDBDatabaseFreeSpaceManager& F = Create(8, 4096);
    // The map bytes are changed behind the manager's back below, as another
    // writer would: the manager must not count on keeping them.
    Manager.SetSoleWriter(false);
    F.AllocatePage();
    EXPECT_EQ(NativeErrorOf([&] { F.FreePage(3); }), VDBError::PageAlreadyFree);
    EXPECT_EQ(NativeErrorOf([&] { F.FreePage(6); }), VDBError::PageNotAddressable);
    EXPECT_EQ(NativeErrorOf([&] { F.FreePage(1); }), VDBError::MapPageAccess);
    EXPECT_EQ(F.LastUsedPageNo, 2);  // the counters survived the failures
    // Marking a used page used again: write a PFS page with page 3 set while
    // the EAM page still says extent 0 has room.
    uint8_t Byte = 0x0F;
    Manager.WritePageBytes(&Byte, 0, 1, DiskPageHeaderSize);
    EXPECT_EQ(NativeErrorOf([&] { F.AllocatePage(); }), 0);  // page 4: 3 is skipped
    Byte = 0x07;                                             // now 3 reads free, 4 used
    Manager.WritePageBytes(&Byte, 0, 1, DiskPageHeaderSize);
    EXPECT_EQ(F.AllocatePage(), 3);
    // A PFS page of the wrong type is reported as such.
    uint16_t Type = ptTableRecord;
    Manager.WritePageBytes(&Type, 0, 2, PageHeader::PageType);
    try {
        F.AllocatePage();
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, VDBError::FindFreePageRead);
        EXPECT_NE(E.Message().find("Found 'TableRecord Page', but wanted: 'PFS Page'"),
                  std::string::npos);
    }
}

TEST_F(FreeSpaceTest, BitsLeftByAnInterruptedAllocationNeverStopGrowth) {
    TVDBDatabaseFreeSpaceManager& F = Create(8, 4096);
    F.AllocatePage();
    // An allocation killed before its header write: the PFS page claims
    // pages 3-7 (6 and 7 lie past the end) while the header says 2 is the
    // last used page. Growing the file must neither hand out 3-5 again nor
    // trip over the stale bits. The writer that left them is gone: the file
    // is opened afresh.
    F.WriteHeldMapPages();
    uint8_t Byte = 0xFF;
    Manager.WritePageBytes(&Byte, 0, 1, DiskPageHeaderSize);
    TVDBDatabaseFreeSpaceManager& Reopened = Reopen();
    EXPECT_EQ(Reopened.AllocatePage(), 6);
    EXPECT_EQ(Reopened.AllocatePage(), 7);
    EXPECT_EQ(MapByte(0, 0), 0xFF);
}

// The same for whole map bytes far past the end, in the PFS page (pages
// 800-807 and the last eight it maps) and in the EAM page (extents 400-403):
// growing the file clears each of them and leaves the bytes inside the file.
TEST_F(FreeSpaceTest, StaleWholeMapBytesPastTheEndAreClearedByGrowth) {
    TVDBDatabaseFreeSpaceManager& F = Create(8, 4096);
    F.AllocatePage();
    F.WriteHeldMapPages();
    const uint8_t Byte = 0xFF;
    for (const int32_t At : {100, 4055}) Manager.WritePageBytes(&Byte, 0, 1, DiskPageHeaderSize + At);
    Manager.WritePageBytes(&Byte, 1, 1, DiskPageHeaderSize + 100);
    TVDBDatabaseFreeSpaceManager& Reopened = Reopen();
    const uint8_t UsedBefore = MapByte(0, 0);
    const int32_t Total = Manager.HeaderTotalPageCount();
    while (Manager.HeaderTotalPageCount() == Total) Reopened.AllocatePage();
    EXPECT_EQ(MapByte(0, 100), 0);
    EXPECT_EQ(MapByte(0, 4055), 0);
    EXPECT_EQ(MapByte(1, 100), 0);
    EXPECT_EQ(MapByte(0, 0) & UsedBefore, UsedBefore);
}

// An extent's EAM state says "full" (3) exactly when every one of its pages
// is in use, and "has room" (1) when one is free, with 4 KB pages of eight
// an extent and 48-byte pages of three. Extents holding a map page (every
// extent across two PFS pages holds one) are left out: a map page made
// before the last used page reached it counts as free until its extent
// changes again.
TEST_F(FreeSpaceTest, ExtentStatesFollowThePagesInUse) {
    struct TCase {
        uint16_t PagesPerExtent, PageSize;
        int32_t Pages;
    };
    for (const TCase& C : {TCase{8, 4096, 150}, TCase{3, 48, 150}}) {
        TVDBDiskPageManager Fresh;
        Fresh.CreateDatabase(PathOf("extents.vdb"), TVDBPassword{}, C.PagesPerExtent, C.PageSize);
        TVDBDatabaseFreeSpaceManager& F = *Fresh.GetFreeSpaceManager();
        std::vector<int32_t> Taken;
        for (int32_t I = 0; I < C.Pages; ++I) Taken.push_back(F.AllocatePage());
        for (size_t I = 0; I < Taken.size(); I += 13) F.FreePage(Taken[I]);
        F.WriteHeldMapPages();
        const int32_t Total = Fresh.HeaderTotalPageCount();
        int32_t Full = 0, WithRoom = 0;
        for (int32_t Extent = 0; (Extent + 1) * C.PagesPerExtent <= Total; ++Extent) {
            int32_t Used = 0, Map = 0;
            for (int32_t P = Extent * C.PagesPerExtent; P < (Extent + 1) * C.PagesPerExtent; ++P) {
                Used += F.IsPageUsed(P) ? 1 : 0;
                Map += F.IsMapPage(P) ? 1 : 0;
            }
            if (Map > 0) continue;
            const int32_t Slot = Extent % F.ExtentsPerEAMPage;
            uint8_t Byte = 0;
            Fresh.ReadPageBytes(&Byte, F.GetEAMPageNo(Extent / F.ExtentsPerEAMPage), 1,
                                DiskPageHeaderSize + Slot / 4);
            const int State = (Byte >> (2 * (Slot % 4))) & 3;
            if (Used == C.PagesPerExtent) {
                EXPECT_EQ(State, 3) << C.PageSize << " extent " << Extent;
                ++Full;
            } else if (Used > 0) {
                EXPECT_EQ(State, 1) << C.PageSize << " extent " << Extent;
                ++WithRoom;
            }
        }
        EXPECT_GT(Full, 0) << C.PageSize;
        EXPECT_GT(WithRoom, 0) << C.PageSize;
        Fresh.CloseDatabase();
        std::remove(PathOf("extents.vdb").c_str());
    }
}

// Regression: the sole writer holds changed map pages until the next
// commit. Pages a transaction took whose marks another session's commit has
// written meanwhile must be free in the file once the transaction rolls
// back, not only after a later commit: a writer ended before that commit
// would leave them marked used with nothing using them.
TEST_F(FreeSpaceTest, RolledBackPagesAreFreeInTheFileAtTheRollback) {
    TVDBDatabaseFreeSpaceManager& F = Create(8, 4096);
    ASSERT_TRUE(Manager.IsSoleWriter());
    auto Take = [&](int32_t SessionID) {
        TVDBPage* Page = Manager.AddNewPage(SessionID, ptTableRecord);
        const int32_t PageNo = Page->PageNo;
        Manager.ReleasePage(Page);
        return PageNo;
    };
    // The map bit of a page as the file holds it, the held pages unwritten.
    auto FileBit = [&](int32_t PageNo) {
        uint8_t Byte = 0;
        Manager.ReadPageBytes(&Byte, 0, 1, DiskPageHeaderSize + PageNo / 8);
        return (Byte >> (PageNo % 8)) & 1;
    };
    const int32_t RolledBack = Take(1);
    const int32_t Committed = Take(0);
    Manager.Commit(0);
    ASSERT_EQ(FileBit(RolledBack), 1);
    Manager.Rollback(1);
    EXPECT_EQ(FileBit(RolledBack), 0);
    EXPECT_EQ(FileBit(Committed), 1);
    EXPECT_FALSE(F.IsPageUsed(RolledBack));
    // A rollback that gave nothing back writes nothing and changes nothing.
    Manager.Rollback(1);
    EXPECT_EQ(FileBit(Committed), 1);
    EXPECT_EQ(Take(1), RolledBack);
}

TEST_F(FreeSpaceTest, AllocateFreeAndTruncateInWholeSteps) {
    TVDBDatabaseFreeSpaceManager& F = Create(8, 1024);
    std::set<int32_t> Pages;
    for (int I = 0; I < 200; ++I) {
        const int32_t P = F.AllocatePage();
        EXPECT_FALSE(F.IsMapPage(P));
        EXPECT_TRUE(Pages.insert(P).second) << "page handed out twice: " << P;
    }
    EXPECT_EQ(*Pages.rbegin(), F.LastUsedPageNo);
    const int32_t Grown = Manager.HeaderTotalPageCount();
    EXPECT_GE(Grown, 202);
    // A hole is reused before the file grows.
    F.FreePage(50);
    EXPECT_EQ(F.AllocatePage(), 50);
    // Free from the top: the file shrinks by whole steps only.
    for (auto It = Pages.rbegin(); It != Pages.rend(); ++It) {
        F.FreePage(*It);
        const int32_t Total = Manager.HeaderTotalPageCount();
        const int32_t Last = F.LastUsedPageNo;
        EXPECT_LT(Total - Last - 1, std::max(Total / 10, 8) + std::max(Total / 10, 8));
        EXPECT_EQ(Manager.GetDatabaseFile().GetSize(), 380 + int64_t{Total} * 1024);
    }
    EXPECT_EQ(F.LastUsedPageNo, -1);
    EXPECT_LT(Manager.HeaderTotalPageCount(), Grown);
    // And grows again from there.
    EXPECT_EQ(F.AllocatePage(), 2);
}

// A long run of allocations and frees, beside other writers and as the
// file's sole writer in turn: every page taken was free, the map says what
// a model of the pages in use says (also in the file once reopened), and
// within one PFS page the lowest free page is taken before the file grows.
// The allocator keeps the map pages it looked up last between questions; a
// kept page that outlived a truncation, a commit's map write or another
// writer's turn fails here.
TEST_F(FreeSpaceTest, ARunOfChangesTakesTheLowestFreePageAsTheModelSays) {
    struct TCase {
        uint16_t PagesPerExtent, PageSize;
        bool OnePFSPage;  // the lowest free page is the one taken
    };
    for (const TCase& C : {TCase{28, 4096, true}, TCase{8, 4096, true}, TCase{3, 48, false}}) {
        SCOPED_TRACE(C.PageSize);
        TVDBDatabaseFreeSpaceManager* F = &Create(C.PagesPerExtent, C.PageSize);
        std::set<int32_t> Taken;
        const auto IsFree = [&](int32_t P) { return !F->IsMapPage(P) && !Taken.contains(P); };
        const auto CheckMap = [&] {
            // A map page past the last page in use answers "free".
            for (int32_t P = 0; P < F->TotalPageCount; ++P) {
                if (!F->IsMapPage(P)) {
                    ASSERT_EQ(F->IsPageUsed(P), !IsFree(P)) << "page " << P;
                }
            }
        };
        std::mt19937 Random(17);
        for (int Step = 0; Step < 3000; ++Step) {
            const uint32_t Roll = Random() % 100;
            if (Roll < 60 || Taken.empty()) {
                const int32_t Total = F->TotalPageCount;
                int32_t Lowest = 0;
                while (Lowest < Total && !IsFree(Lowest)) ++Lowest;
                const int32_t P = F->AllocatePage();
                ASSERT_TRUE(IsFree(P)) << "page handed out twice: " << P;
                if (C.OnePFSPage && Lowest < Total) {
                    ASSERT_EQ(P, Lowest);
                }
                Taken.insert(P);
            } else if (Roll < 94) {
                auto It = Taken.begin();
                std::advance(It, Random() % Taken.size());
                F->FreePage(*It);
                Taken.erase(It);
            } else if (Roll < 97) {
                F->WriteHeldMapPages();  // as a commit does
            } else if (Roll < 99) {
                Manager.SetSoleWriter(!Manager.IsSoleWriter());
            } else {
                F = &Reopen();
            }
            if (Step % 250 == 0) CheckMap();
        }
        CheckMap();
        F = &Reopen();
        CheckMap();
        Manager.CloseDatabase();
        std::remove(PathOf("fs.vdb").c_str());
    }
}

// The search for a free page starts past the map bytes it last found
// full. Two files take the same steps: on one the allocator keeps its map
// pages (and what it knows of them) from step to step; the other's are
// written and forgotten before every allocation, so its search starts at
// each map page's first byte. Both must take the same page every time:
// after a page freed below the bytes known full, a whole extent freed, a
// commit's map write, the file cut and grown again, another writer's turn.
TEST_F(FreeSpaceTest, TheKnownFullMapBytesTakeThePagesASearchFromTheStartTakes) {
    enum TKind { Take, Free, FreeExtent, FreeTop, WriteMaps, OtherWriter, RandomSteps };
    struct TStep {
        TKind Kind;
        int32_t N;  // pages taken or freed, a page number, random steps
    };
    struct TCase {
        const char* Name;
        uint16_t PagesPerExtent, PageSize;
        std::vector<TStep> Steps;
    };
    const std::vector<TCase> Cases = {
        {"the first page", 8, 1024, {{Take, 300}, {Free, 2}, {Take, 3}}},
        {"pages in scattered bytes", 8, 1024,
         {{Take, 300}, {Free, 200}, {Free, 9}, {Free, 77}, {Take, 4}}},
        {"the page at the known end", 8, 1024,
         {{Take, 300}, {Take, 1}, {Free, 150}, {Take, 1}, {Free, 149}, {Free, 151}, {Take, 3}}},
        {"a whole extent", 8, 1024, {{Take, 300}, {FreeExtent, 64}, {Take, 9}}},
        {"a whole extent of 28", 28, 4096, {{Take, 600}, {FreeExtent, 280}, {Take, 30}}},
        {"a commit's map write", 8, 1024,
         {{Take, 300}, {WriteMaps, 0}, {Free, 100}, {Take, 2}, {Free, 50}, {WriteMaps, 0},
          {Take, 2}}},
        {"the file cut and grown again", 8, 1024,
         {{Take, 300}, {Free, 40}, {FreeTop, 120}, {Take, 200}}},
        {"another writer's turn", 8, 1024,
         {{Take, 300}, {OtherWriter, 0}, {Free, 30}, {Take, 1}, {OtherWriter, 0}, {Free, 20},
          {Take, 2}}},
        {"several map pages", 3, 48,
         {{Take, 400}, {Free, 10}, {Free, 70}, {FreeExtent, 130}, {Take, 8}, {FreeTop, 60},
          {Take, 80}}},
        {"random steps, one map page", 8, 1024, {{RandomSteps, 3000}}},
        {"random steps, several map pages", 3, 48, {{RandomSteps, 3000}}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TVDBDiskPageManager Kept, Fresh;
        Kept.CreateDatabase(PathOf("kept.vdb"), TVDBPassword{}, C.PagesPerExtent, C.PageSize);
        Fresh.CreateDatabase(PathOf("fresh.vdb"), TVDBPassword{}, C.PagesPerExtent, C.PageSize);
        ASSERT_TRUE(Kept.IsSoleWriter());
        TVDBDatabaseFreeSpaceManager& K = *Kept.GetFreeSpaceManager();
        TVDBDatabaseFreeSpaceManager& F = *Fresh.GetFreeSpaceManager();
        std::set<int32_t> Taken;
        const auto TakeOne = [&] {
            F.WriteHeldBack();
            F.ForgetKeptState();
            const int32_t Expected = F.AllocatePage();
            const int32_t P = K.AllocatePage();
            ASSERT_EQ(P, Expected);
            ASSERT_TRUE(Taken.insert(P).second) << "page handed out twice: " << P;
        };
        const auto FreeOne = [&](int32_t P) {
            if (!Taken.contains(P)) return;
            K.FreePage(P);
            F.FreePage(P);
            Taken.erase(P);
        };
        std::mt19937 Random(29);
        for (const TStep& Step : C.Steps) {
            switch (Step.Kind) {
                case Take:
                    for (int32_t I = 0; I < Step.N; ++I) ASSERT_NO_FATAL_FAILURE(TakeOne());
                    break;
                case Free:
                    ASSERT_TRUE(Taken.contains(Step.N)) << Step.N;
                    FreeOne(Step.N);
                    break;
                case FreeExtent: {
                    const int32_t First = Step.N / C.PagesPerExtent * C.PagesPerExtent;
                    for (int32_t P = First; P < First + C.PagesPerExtent; ++P) FreeOne(P);
                    break;
                }
                case FreeTop:
                    for (int32_t I = 0; I < Step.N && !Taken.empty(); ++I) {
                        FreeOne(*Taken.rbegin());
                    }
                    ASSERT_EQ(Kept.HeaderTotalPageCount(), Fresh.HeaderTotalPageCount());
                    break;
                case WriteMaps:
                    K.WriteHeldMapPages();  // as a commit does
                    break;
                case OtherWriter:
                    Kept.SetSoleWriter(!Kept.IsSoleWriter());
                    break;
                case RandomSteps:
                    for (int32_t I = 0; I < Step.N; ++I) {
                        const uint32_t Roll = Random() % 100;
                        if (Roll < 55 || Taken.empty()) {
                            ASSERT_NO_FATAL_FAILURE(TakeOne());
                        } else if (Roll < 97) {
                            auto It = Taken.begin();
                            std::advance(It, Random() % Taken.size());
                            FreeOne(*It);
                        } else if (Roll < 99) {
                            K.WriteHeldMapPages();
                        } else {
                            Kept.SetSoleWriter(!Kept.IsSoleWriter());
                        }
                    }
                    break;
            }
        }
        for (int32_t P = 0; P < K.TotalPageCount; ++P) {
            if (!K.IsMapPage(P)) {
                ASSERT_EQ(K.IsPageUsed(P), Taken.contains(P)) << P;
            }
        }
        Kept.CloseDatabase();
        Fresh.CloseDatabase();
        std::remove(PathOf("kept.vdb").c_str());
        std::remove(PathOf("fresh.vdb").c_str());
    }
}

TEST_F(FreeSpaceTest, OddExtentSizeTruncateThenGrowAgain) {
    // 48-byte pages: PFS every 64 pages, EAM groups of 96 pages, so the second
    // EAM page (96) has its bit in the surviving PFS page 64.
    TVDBDatabaseFreeSpaceManager& F = Create(3, 48);
    std::vector<int32_t> Pages;
    while (Manager.HeaderTotalPageCount() <= 100) Pages.push_back(F.AllocatePage());
    ASSERT_TRUE(F.IsPageUsed(96));
    for (auto It = Pages.rbegin(); It != Pages.rend() && Manager.HeaderTotalPageCount() > 96;
         ++It) {
        F.FreePage(*It);
    }
    const int32_t Total = Manager.HeaderTotalPageCount();
    ASSERT_GT(Total, 64);
    ASSERT_LE(Total, 96);
    for (int32_t P = Total; P < 128; ++P) EXPECT_FALSE(F.IsPageUsed(P)) << P;
    // Growing past page 96 recreates the EAM page there.
    while (Manager.HeaderTotalPageCount() <= 100) F.AllocatePage();
    EXPECT_TRUE(F.IsPageUsed(96));
}

TEST_F(FreeSpaceTest, TruncateUnusedPagesKeepsTheLastUsedPage) {
    TVDBDatabaseFreeSpaceManager& F = Create(8, 1024);
    for (int I = 0; I < 30; ++I) F.AllocatePage();
    const int32_t Last = F.LastUsedPageNo;
    ASSERT_GT(Manager.HeaderTotalPageCount(), Last + 1);
    Manager.TruncateUnusedPages();
    EXPECT_EQ(Manager.HeaderTotalPageCount(), Last + 1);
    EXPECT_EQ(F.AllocatePage(), Last + 1);
}

// An allocation holds the header lock throughout, so it reads each map page
// once, however often it asks it (an extent's state looks at the PFS bit of
// every page of the extent). A map-page write that fails leaves nothing kept
// that the file does not hold: the next allocation reads the file again and
// finds the same free page.
class FreeSpaceRunTest : public TScratchFolderTest {
protected:
    std::shared_ptr<TFileFaultPlan> Plan = std::make_shared<TFileFaultPlan>();
    TVDBDiskPageManager Manager{FaultyFileFactory(Plan)};
};

// What one allocation after the first reads from and writes to the file: the
// header, the EAM page and the PFS page read and the header's change count,
// the PFS page and the header written when others may write the file too;
// nothing while the manager is its sole writer, which holds both back for
// the next commit.
TEST_F(FreeSpaceRunTest, SoleWriterKeepsMapPagesAndCountersBetweenRuns) {
    using TOp = TFileFaultPlan::TOperation;
    struct TCase {
        bool Exclusive;
        bool ClaimedSole;
        int64_t Reads, Writes;
    };
    for (const TCase& Case :
         {TCase{true, false, 0, 0}, TCase{false, false, 3, 3}, TCase{false, true, 0, 0}}) {
        SCOPED_TRACE(testing::Message()
                     << "exclusive " << Case.Exclusive << ", claimed " << Case.ClaimedSole);
        const std::string Path = PathOf("sole.vdb");
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
        EXPECT_TRUE(Manager.IsSoleWriter());
        Manager.CloseDatabase();
        bool MultiUser = !Case.Exclusive, Repair = false, ReadOnly = false;
        Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, Case.Exclusive, Repair, ReadOnly);
        EXPECT_EQ(Manager.IsSoleWriter(), Case.Exclusive);
        if (Case.ClaimedSole) Manager.SetSoleWriter(true);
        TVDBDatabaseFreeSpaceManager& F = *Manager.GetFreeSpaceManager();
        EXPECT_EQ(F.AllocatePage(), 2);
        Plan->Reset();
        EXPECT_EQ(F.AllocatePage(), 3);
        EXPECT_EQ(Plan->Count(TOp::Read), Case.Reads);
        // The PFS page and the header with the moved last page reach the
        // file at once only where others may write.
        EXPECT_EQ(Plan->Count(TOp::Write), Case.Writes);
        EXPECT_TRUE(F.IsPageUsed(3));
        Manager.CloseDatabase();
    }
}

// Two handles on one file stand for two processes. While A holds every
// session slot it keeps the map pages; once it lets them go, B allocates;
// when A takes the slots again, what it kept is gone and it reads the file:
// no page is handed out twice.
TEST_F(FreeSpaceRunTest, KeptMapPagesAreDroppedWhenAnotherWriterMayHaveWritten) {
    const std::string Path = PathOf("two.vdb");
    Manager.CreateDatabase(Path, TVDBPassword{}, 8, 1024);
    Manager.CloseDatabase();
    auto OpenShared = [&](TVDBDiskPageManager& M) {
        bool MultiUser = false, Repair = false, ReadOnly = false;
        M.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
    };
    TVDBDiskPageManager A, B;
    OpenShared(A);
    OpenShared(B);
    std::set<int32_t> Pages;
    auto Allocate = [&](TVDBDiskPageManager& M, int Count) {
        for (int I = 0; I < Count; ++I) {
            const int32_t P = M.GetFreeSpaceManager()->AllocatePage();
            EXPECT_TRUE(Pages.insert(P).second) << "page handed out twice: " << P;
        }
    };
    A.SetSoleWriter(true);
    Allocate(A, 20);
    A.SetSoleWriter(false);
    Allocate(B, 20);
    // B frees one of A's pages too: A must see the hole, not its kept bit.
    const int32_t Freed = *Pages.begin();
    B.GetFreeSpaceManager()->FreePage(Freed);
    Pages.erase(Freed);
    A.SetSoleWriter(true);
    EXPECT_FALSE(A.GetFreeSpaceManager()->IsPageUsed(Freed));
    Allocate(A, 20);
    EXPECT_TRUE(Pages.count(Freed));
    EXPECT_EQ(A.HeaderTotalPageCount(), B.GetTotalPageCount());
    // What A holds back reaches the file when it lets the slots go.
    A.SetSoleWriter(false);
    for (const int32_t P : Pages) EXPECT_TRUE(B.GetFreeSpaceManager()->IsPageUsed(P)) << P;
}

// The sole writer's header write of a moved last page waits for the next
// commit. A writer killed before it leaves the header's last page too low:
// the file opens without repair, the committed pages stay in use, and
// allocation and giving back the unused pages work from there.
TEST_F(FreeSpaceRunTest, LastUsedPageHeldBackUntilTheCommitAndAKillBeforeIsTolerated) {
    const std::string Path = PathOf("held.vdb");
    auto HeaderLastUsed = [&] {
        const std::vector<uint8_t> Bytes = FileBytes(Path);
        return LoadInt32(Bytes.data() + MainHeader::LastUsedPageNo);
    };
    auto NewPage = [&] {
        TVDBPage* Page = Manager.AddNewPage(SystemSessionID, ptTableRecord);
        const int32_t PageNo = Page->PageNo;
        Manager.ReleasePage(Page);
        return PageNo;
    };
    Manager.CreateDatabase(Path, TVDBPassword{}, 8, 1024);
    ASSERT_TRUE(Manager.IsSoleWriter());
    std::vector<int32_t> Committed;
    for (int I = 0; I < 3; ++I) Committed.push_back(NewPage());
    Manager.Commit(SystemSessionID);
    ASSERT_EQ(HeaderLastUsed(), Committed.back());
    // Within the file's page count: no growth, so no header write.
    const int32_t Held = NewPage();
    ASSERT_EQ(Manager.HeaderTotalPageCount(), Manager.GetTotalPageCount());
    EXPECT_EQ(HeaderLastUsed(), Committed.back());
    Manager.Commit(SystemSessionID);
    EXPECT_EQ(HeaderLastUsed(), Held);
    Committed.push_back(Held);

    // Pages of a transaction that never commits (the first grows the file,
    // which writes the header; the second is held back), then the writer
    // dies.
    using TOp = TFileFaultPlan::TOperation;
    const auto HeaderTotal = [&] {
        return LoadInt32(FileBytes(Path).data() + MainHeader::TotalPageCount);
    };
    const int32_t TotalBefore = HeaderTotal();
    NewPage();
    const int32_t Lost = NewPage();
    // The header of the grown file still names the last page the file's map
    // marks: the marks of the new pages wait for the commit.
    ASSERT_GT(HeaderTotal(), TotalBefore);
    EXPECT_EQ(HeaderLastUsed(), Committed.back());
    Plan->Reset();
    Plan->CrashAtFault = true;
    Plan->Fail(TOp::Write, 1);
    Manager.CloseDatabase();
    ASSERT_TRUE(Plan->HasFired());
    EXPECT_LT(HeaderLastUsed(), Lost);

    TVDBDiskPageManager Reader;
    bool MultiUser = false, Repair = true, ReadOnly = false;
    Reader.OpenDatabase(Path, TVDBPassword{}, MultiUser, true, Repair, ReadOnly);
    EXPECT_FALSE(Repair);
    TVDBDatabaseFreeSpaceManager& F = *Reader.GetFreeSpaceManager();
    std::set<int32_t> InUse(Committed.begin(), Committed.end());
    for (const int32_t P : Committed) EXPECT_TRUE(F.IsPageUsed(P)) << P;
    for (int I = 0; I < 5; ++I) {
        const int32_t P = F.AllocatePage();
        EXPECT_TRUE(InUse.insert(P).second) << "page handed out twice: " << P;
    }
    Reader.TruncateUnusedPages();
    for (const int32_t P : InUse) EXPECT_TRUE(F.IsPageUsed(P)) << P;
    EXPECT_EQ(Reader.HeaderLastUsedPageNo(), *InUse.rbegin());
}

// The header lock guards what others read: the header and the file's size.
// While another handle holds it, a sole writer still hands out pages within
// the file but waits for the lock (here: gives up) before growing it; a
// writer beside others waits for it on every allocation.
TEST_F(FreeSpaceRunTest, SoleWriterTakesTheHeaderLockOnlyToGrowOrWriteTheHeader) {
    const std::string Path = PathOf("lock.vdb");
    Manager.CreateDatabase(Path, TVDBPassword{}, 8, 1024);
    Manager.CloseDatabase();
    for (const bool Sole : {true, false}) {
        SCOPED_TRACE(Sole ? "sole writer" : "beside others");
        TVDBDiskPageManager A, B;
        for (TVDBDiskPageManager* M : {&A, &B}) {
            bool MultiUser = false, Repair = false, ReadOnly = false;
            M->OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
            M->LockTries = 1;
            M->LockDelayMs = 0;
        }
        A.SetSoleWriter(Sole);
        TVDBDatabaseFreeSpaceManager& F = *A.GetFreeSpaceManager();
        std::set<int32_t> Pages{F.AllocatePage()};
        ASSERT_TRUE(B.LockHeader());
        const int32_t Total = A.HeaderTotalPageCount();
        if (Sole) {
            while (*Pages.rbegin() + 1 < Total) {
                EXPECT_TRUE(Pages.insert(F.AllocatePage()).second);
            }
        }
        EXPECT_EQ(NativeErrorOf([&] { F.AllocatePage(); }), VDBError::AllocateDatabaseLocked);
        EXPECT_EQ(B.GetTotalPageCount(), Total);
        ASSERT_TRUE(B.UnlockHeader());
        const int32_t Next = F.AllocatePage();
        EXPECT_TRUE(Pages.insert(Next).second) << "page handed out twice: " << Next;
        if (Sole) {
            EXPECT_GT(A.HeaderTotalPageCount(), Total);
        }
        A.SetSoleWriter(false);
        {
            TVDBDiskPageManager Reader;
            bool MultiUser = false, Repair = true, ReadOnly = false;
            Reader.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
            EXPECT_FALSE(Repair);
            for (const int32_t P : Pages) {
                EXPECT_TRUE(Reader.GetFreeSpaceManager()->IsPageUsed(P)) << P;
            }
        }
        for (int32_t P : Pages) F.FreePage(P);
    }
}

TEST_F(FreeSpaceRunTest, ReadsEachMapPageOnceAndForgetsAFailedWrite) {
    Manager.CreateDatabase(PathOf("run.vdb"), TVDBPassword{}, 8, 4096);
    TVDBDatabaseFreeSpaceManager& F = *Manager.GetFreeSpaceManager();
    EXPECT_EQ(F.AllocatePage(), 2);  // the file grows

    using TOp = TFileFaultPlan::TOperation;
    Plan->Reset();
    EXPECT_EQ(F.AllocatePage(), 3);
    EXPECT_EQ(Plan->Count(TOp::Read), 0);  // the sole writer kept everything

    // Beside other writers every map-page change is written at once.
    Manager.SetSoleWriter(false);
    Plan->Reset();
    Plan->Fail(TOp::Write, 1);  // the PFS page with page 4 marked, and its retry
    Plan->Fail(TOp::Write, 2);
    EXPECT_THROW(F.AllocatePage(), EVDBException);
    Plan->Reset();
    EXPECT_EQ(F.AllocatePage(), 4);
    EXPECT_EQ(Plan->Count(TOp::Read), 3);  // header, EAM page, PFS page afresh
    EXPECT_TRUE(F.IsPageUsed(3));
    EXPECT_TRUE(F.IsPageUsed(4));
    EXPECT_FALSE(F.IsPageUsed(5));
}

// The sole writer's map changes wait in memory for the next commit. A run
// that fails (here: the file cannot grow) must keep them: they are the pages
// already handed out, which the file does not know of yet.
TEST_F(FreeSpaceRunTest, AFailedRunKeepsTheMapChangesHeldBack) {
    using TOp = TFileFaultPlan::TOperation;
    Manager.CreateDatabase(PathOf("grow.vdb"), TVDBPassword{}, 8, 1024);
    TVDBDatabaseFreeSpaceManager& F = *Manager.GetFreeSpaceManager();
    std::set<int32_t> Pages;
    Plan->Reset();
    Plan->Fail(TOp::Truncate, 2);  // the second growth, and its retry
    Plan->Fail(TOp::Truncate, 3);
    int Failures = 0;
    for (int I = 0; I < 40; ++I) {
        try {
            const int32_t P = F.AllocatePage();
            EXPECT_TRUE(Pages.insert(P).second) << "page handed out twice: " << P;
        } catch (const EVDBException&) {
            ++Failures;
        }
    }
    EXPECT_EQ(Failures, 1);
    for (const int32_t P : Pages) EXPECT_TRUE(F.IsPageUsed(P)) << P;
}

// A commit writes the map pages held back, inside its bracket. Whichever of
// its writes fails (with its retry), the transaction rolled back after it
// leaves no page handed out twice afterwards; before the commit marked the
// file, the rollback gives the new pages back (nothing leaked) and the file
// stays unmarked; from the mark on it stays marked for repair, however the
// allocator writes the header afterwards; and a file not marked lists
// exactly its committed pages as used. The commit goes without the page
// journal here, as where none can be made beside the file.
TEST_F(FreeSpaceRunTest, AFailedCommitLeavesNoPageTwiceAndNoneLeakedBeforeTheMark) {
    using TOp = TFileFaultPlan::TOperation;
    Manager.UseJournal = false;
    auto NewPages = [&](int Count) {
        std::vector<int32_t> Result;
        for (int I = 0; I < Count; ++I) {
            TBorrowedPage Page(&Manager, Manager.AddNewPage(0, ptTableRecord));
            Result.push_back(Page->PageNo);
        }
        return Result;
    };
    // The commit writes the header (state 1), the two new pages, the PFS
    // page and the header (state 2).
    for (int64_t Nth = 1; Nth <= 5; ++Nth) {
        SCOPED_TRACE(testing::Message() << "write " << Nth);
        const std::string Path = PathOf("commit.vdb");
        Plan->Reset();
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 1024);
        ASSERT_TRUE(Manager.IsSoleWriter());
        const std::vector<int32_t> Base = NewPages(3);
        Manager.Commit(0);
        const std::vector<int32_t> Lost = NewPages(2);
        Plan->Reset();
        Plan->Fail(TOp::Write, Nth);
        Plan->Fail(TOp::Write, Nth + 1);
        bool Failed = false;
        try {
            Manager.Commit(0);
        } catch (const EVDBException&) {
            Failed = true;
        }
        ASSERT_TRUE(Failed);
        // The commit's first write marks the file (state 1).
        const bool Marked = Nth > 1;
        Manager.Rollback(0);
        Plan->Reset();
        TVDBDatabaseFreeSpaceManager& F = *Manager.GetFreeSpaceManager();
        std::set<int32_t> InUse(Base.begin(), Base.end());
        for (const int32_t P : Lost) {
            // Given back only if the commit failed before it marked the file.
            EXPECT_EQ(F.IsPageUsed(P), Marked) << P;
            if (Marked) InUse.insert(P);
        }
        for (const int32_t P : NewPages(20)) {
            EXPECT_TRUE(InUse.insert(P).second) << "page handed out twice: " << P;
        }
        Manager.Commit(0);
        Manager.CloseDatabase();

        TVDBDiskPageManager Reader;
        bool MultiUser = false, Repair = false, ReadOnly = false;
        Reader.OpenDatabase(Path, TVDBPassword{}, MultiUser, true, Repair, ReadOnly);
        EXPECT_EQ(Repair, Marked);
        if (Repair) continue;
        TVDBDatabaseFreeSpaceManager& R = *Reader.GetFreeSpaceManager();
        for (int32_t P = 0; P < Reader.HeaderTotalPageCount(); ++P) {
            if (R.IsMapPage(P)) continue;
            EXPECT_EQ(R.IsPageUsed(P), InUse.contains(P)) << P;
        }
    }
}

// A file shrinks by writing its header with the smaller page count first and
// cutting the file after it. A writer that dies between the two leaves spare
// bytes past the last page, which nothing reads; the header never counts
// pages the file no longer has. Both ways a file shrinks are stopped there:
// freeing the pages at its end, and giving back the unused pages.
TEST_F(FreeSpaceRunTest, ShrinkStoppedBetweenHeaderAndCutLeavesAnOpenableFile) {
    using TOp = TFileFaultPlan::TOperation;
    struct TCase {
        const char* Name;
        bool ByTruncateUnused;
    };
    for (const TCase& Case :
         {TCase{"free the last pages", false}, TCase{"give back unused", true}}) {
        SCOPED_TRACE(Case.Name);
        const std::string Path =
            PathOf(std::string(Case.ByTruncateUnused ? "unused" : "free") + ".vdb");
        auto Plan = std::make_shared<TFileFaultPlan>();
        int32_t CountBefore = 0;
        int64_t SizeBefore = 0;
        std::vector<int32_t> Kept;
        {
            TVDBDiskPageManager Writer(FaultyFileFactory(Plan));
            Writer.CreateDatabase(Path, TVDBPassword{}, 8, 1024);
            TVDBDatabaseFreeSpaceManager& F = *Writer.GetFreeSpaceManager();
            std::vector<int32_t> Pages;
            for (int I = 0; I < 300; ++I) Pages.push_back(F.AllocatePage());
            CountBefore = Writer.HeaderTotalPageCount();
            SizeBefore = Writer.GetDatabaseFile().GetSize();
            Plan->Reset();
            Plan->CrashAtFault = true;
            Plan->Fail(TOp::Truncate, 1);
            if (Case.ByTruncateUnused) {
                for (int I = 0; I < 5; ++I) {
                    F.FreePage(Pages.back());
                    Pages.pop_back();
                }
                ASSERT_FALSE(Plan->HasFired()) << "the frees alone cut the file";
                EXPECT_THROW(Writer.TruncateUnusedPages(), EVDBException);
            } else {
                // Free from the top until a free cuts the file.
                while (!Plan->HasFired() && !Pages.empty()) {
                    try {
                        F.FreePage(Pages.back());
                    } catch (const EVDBException&) {
                    }
                    Pages.pop_back();
                }
            }
            ASSERT_TRUE(Plan->HasFired());
            Kept = Pages;
        }

        TVDBDiskPageManager Reader;
        bool MultiUser = false, ReadOnly = false, Repair = true;
        Reader.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
        EXPECT_FALSE(Repair);
        // The header with the smaller count reached the file; the cut did not.
        const int32_t CountWritten = Reader.HeaderTotalPageCount();
        const int32_t LastWritten = Reader.HeaderLastUsedPageNo();
        EXPECT_LT(CountWritten, CountBefore);
        EXPECT_LT(LastWritten, CountWritten);
        EXPECT_EQ(LastWritten, Kept.empty() ? -1 : Kept.back());
        EXPECT_EQ(Reader.GetDatabaseFile().GetSize(), SizeBefore);
        TVDBDatabaseFreeSpaceManager& F = *Reader.GetFreeSpaceManager();
        for (const int32_t P : Kept) ASSERT_TRUE(F.IsPageUsed(P)) << P;
        // The file grows again from its counted end, over the spare bytes.
        EXPECT_EQ(F.AllocatePage(), LastWritten + 1);
        while (Reader.HeaderTotalPageCount() == CountWritten) F.AllocatePage();
        EXPECT_EQ(Reader.GetDatabaseFile().GetSize(),
                  Reader.PagesPos + int64_t{Reader.HeaderTotalPageCount()} * 1024);
    }
}

}  // namespace
