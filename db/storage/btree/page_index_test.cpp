#include "db/storage/btree/page_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <stdexcept>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/pages/memory_page_manager.h"
#include "db/storage/testing/btree_test_util.h"

namespace {

// Memory pages laid out like database-file pages: a 40-byte page header
// leaves 4056 bytes of data, which hold exactly 673 entries of 6 bytes.
class TDiskShapedPages : public TVDBMemoryPageManager {
public:
    TDiskShapedPages() {
        PageHeaderSize = 40;
        PageDataSize = 4056;
    }
};

class PageIndex : public ::testing::Test {
protected:
    void SetUp() override {
        Index.RecordsPerPage = 10;
        Index.CreateRoot(0);
    }
    int32_t LeafCount() {
        TVDBKeyPath Path;
        if (!Index.GoFirst(0, Path)) return 0;
        int32_t Leaves = 1;
        int32_t Page = Path.Deepest().PageNo;
        while (Index.Next(0, Path)) {
            if (Path.Deepest().PageNo != Page) ++Leaves;
            Page = Path.Deepest().PageNo;
        }
        return Leaves;
    }
    void Check() {
        TVDBKeyPath Path;
        TVDBBTreePage::LoadPage(&Pages, &Key, 0, Index.GetRootPageNo())->CheckIntegrity(0, Path);
    }

    TDiskShapedPages Pages;
    TVDBPageKeyRef Key;
    TVDBBTreeRecordPageIndex Index{&Pages};
};

TEST_F(PageIndex, OneDiskPageHolds673Entries) {
    for (int32_t I = 0; I < 673; ++I) Index.AddRecords(0, I, 1);
    EXPECT_EQ(LeafCount(), 1);
    Index.AddRecords(0, 673, 1);
    EXPECT_EQ(LeafCount(), 2);
    Check();
}

TEST_F(PageIndex, EmptyIndexHasNoPages) {
    int32_t PageNo = 0;
    EXPECT_FALSE(Index.FindPageWithFreeSlot(0, PageNo));
    EXPECT_FALSE(Index.GetFirstPage(0, PageNo));
    EXPECT_EQ(Index.CheckRecordCount(0, 0), 0);
    int32_t IndexInPage = 0;
    EXPECT_EQ(NativeErrorOf([&] { Index.RecNoToPage(0, PageNo, IndexInPage, 0); }),
              VDBError::PageIndexRecNoPastEnd);
}

TEST_F(PageIndex, CountsFollowAddsAndSets) {
    Index.AddRecords(0, 7, 3);
    Index.AddRecords(0, 7, 1);
    Index.AddRecords(0, 3, 10);
    EXPECT_EQ(NativeErrorOf([&] { Index.AddRecords(0, 3, 1); }), VDBError::PageIndexPageFull);
    int32_t PageNo = -1;
    ASSERT_TRUE(Index.FindPageWithFreeSlot(0, PageNo));
    EXPECT_EQ(PageNo, 7);
    EXPECT_EQ(Index.CheckRecordCount(0, 14), 14);
    EXPECT_EQ(NativeErrorOf([&] { Index.CheckRecordCount(0, 15); }),
              VDBError::PageIndexRecordCount);

    Index.SetRecordCount(0, 7, 0);
    int32_t Next = 0;
    EXPECT_EQ(NativeErrorOf([&] { Index.GetNextPage(0, 7, Next); }),
              VDBError::PageIndexNextPageUnknown);
    EXPECT_FALSE(Index.GetNextPage(0, 3, Next));
    EXPECT_EQ(NativeErrorOf([&] { Index.SetRecordCount(0, 99, 1); }),
              VDBError::PageIndexSubtractUnknown);
}

TEST_F(PageIndex, NoRootIsRefusedPerOperation) {
    TVDBBTreeRecordPageIndex Bare(&Pages);
    TVDBKeyPath Path;
    int32_t PageNo = 0;
    EXPECT_EQ(NativeErrorOf([&] { Bare.GoFirst(0, Path); }), VDBError::PageIndexGoFirstNoRoot);
    EXPECT_EQ(NativeErrorOf([&] { Bare.GoLast(0, Path); }), VDBError::PageIndexGoLastNoRoot);
    EXPECT_EQ(NativeErrorOf([&] { Bare.FindPage(0, 1, Path); }), VDBError::PageIndexFindNoRoot);
    EXPECT_EQ(NativeErrorOf([&] { Bare.AddRecords(0, 1, 1); }), VDBError::PageIndexAddNoRoot);
    EXPECT_EQ(NativeErrorOf([&] { Bare.SetRecordCount(0, 1, 0); }),
              VDBError::PageIndexSubtractNoRoot);
    EXPECT_EQ(NativeErrorOf([&] { Bare.Next(0, Path); }), VDBError::PageIndexNextNoPosition);
    EXPECT_EQ(NativeErrorOf([&] { Bare.Prior(0, Path); }), VDBError::PageIndexPriorNoPosition);
    EXPECT_EQ(NativeErrorOf([&] { Bare.GetValue(0, Path); }), VDBError::PageIndexGetValuePosition);
    EXPECT_EQ(NativeErrorOf([&] { Bare.FindPageWithFreeSlot(0, PageNo); }),
              VDBError::PageIndexGoLastNoRoot);
}

TEST_F(PageIndex, RecordNumbersMapToPagesAcrossLeaves) {
    std::map<int32_t, int32_t> Model;
    std::mt19937 Random(5);
    for (int32_t I = 0; I < 3000; ++I) {
        const int32_t Page = static_cast<int32_t>(Random() % 5000);
        if (Model[Page] == Index.RecordsPerPage) continue;
        Index.AddRecords(0, Page, 1);
        ++Model[Page];
    }
    ASSERT_GT(LeafCount(), 2);
    Check();
    // Both walks are linear in the pages before: every 40th page is enough.
    int64_t RecNo = 0;
    int64_t Before = 0;
    int32_t Visited = 0;
    for (const auto& [Page, Count] : Model) {
        if (Visited++ % 40 != 0) {
            RecNo += Count;
            Before += Count;
            continue;
        }
        int64_t Counted = 0;
        Index.CountRecordsBefore(0, Page, Counted, 2);
        EXPECT_EQ(Counted, Before + 2);
        for (int32_t Slot = 0; Slot < Count; Slot += 3) {
            int32_t Found = -1;
            int32_t InPage = -1;
            Index.RecNoToPage(0, Found, InPage, RecNo + Slot);
            EXPECT_EQ(Found, Page);
            EXPECT_EQ(InPage, Slot);
        }
        RecNo += Count;
        Before += Count;
    }
    int32_t PageNo = 0;
    int32_t InPage = 0;
    EXPECT_EQ(NativeErrorOf([&] { Index.RecNoToPage(0, PageNo, InPage, RecNo); }),
              VDBError::PageIndexRecNoPastEnd);
    EXPECT_EQ(Index.CheckRecordCount(0, static_cast<int32_t>(RecNo)), RecNo);
    int32_t Walk = 0;
    ASSERT_TRUE(Index.GetLastPage(0, Walk));
    EXPECT_EQ(Walk, Model.rbegin()->first);
    int32_t Prior = 0;
    ASSERT_TRUE(Index.GetPriorPage(0, Walk, Prior));
    EXPECT_EQ(Prior, std::next(Model.rbegin())->first);
}

TEST_F(PageIndex, RoomIsLookedForOnlyInTheFirstAndLastLeaf) {
    for (int32_t I = 0; I < 3 * 673; ++I) Index.AddRecords(0, I, 10);
    // Growing page numbers fill every leaf but the last: three full ones,
    // page 1000 in the middle one.
    ASSERT_GE(LeafCount(), 3);
    int32_t PageNo = 0;
    EXPECT_FALSE(Index.FindPageWithFreeSlot(0, PageNo));
    // A page with room in an inner leaf is not offered.
    Index.SetRecordCount(0, 1000, 4);
    EXPECT_FALSE(Index.FindPageWithFreeSlot(0, PageNo));
    Index.SetRecordCount(0, 5, 4);
    ASSERT_TRUE(Index.FindPageWithFreeSlot(0, PageNo));
    EXPECT_EQ(PageNo, 5);
    Index.SetRecordCount(0, 3 * 673 - 2, 9);
    ASSERT_TRUE(Index.FindPageWithFreeSlot(0, PageNo));
    EXPECT_EQ(PageNo, 3 * 673 - 2);
}

// Adds to the page of the last add start at the entry where that page stood
// on a one-leaf tree: pages entering or leaving before it move its entry, and
// the add must still reach the page it names and no other.
TEST_F(PageIndex, AddsFollowTheirPageWhenEntriesMoveBeforeIt) {
    std::map<int32_t, int32_t> Model;
    auto Add = [&](int32_t PageNo, int32_t Count) {
        Index.AddRecords(0, PageNo, Count);
        Model[PageNo] += Count;
    };
    auto Set = [&](int32_t PageNo, int32_t Count) {
        Index.SetRecordCount(0, PageNo, Count);
        if (Count == 0) {
            Model.erase(PageNo);
        } else {
            Model[PageNo] = Count;
        }
    };
    Add(50, 1);
    Add(50, 1);
    Add(20, 1);  // enters before page 50
    Add(50, 1);
    Add(10, 2);
    Add(30, 1);
    Add(50, 1);
    Set(10, 0);  // leaves before page 50
    Add(50, 1);
    Set(20, 0);
    Set(30, 0);
    Add(50, 1);  // page 50 is now the only entry
    Add(60, 1);
    Set(50, 0);
    Add(60, 1);  // the entry of page 60 moved into the place of page 50
    int64_t Total = 0;
    for (const auto& [PageNo, Count] : Model) {
        TVDBKeyPath Path;
        ASSERT_TRUE(Index.FindPage(0, PageNo, Path)) << PageNo;
        EXPECT_EQ(Index.GetValue(0, Path), Count) << PageNo;
        Total += Count;
    }
    EXPECT_EQ(Index.CheckRecordCount(0, static_cast<int32_t>(Total)), Total);
    EXPECT_EQ(LeafCount(), 1);
    Check();
}

// Once the tree has more than one leaf the adds go through the search again,
// the entry of the last add on the old root notwithstanding.
TEST_F(PageIndex, AddsStayRightWhenTheRootSplits) {
    for (int32_t I = 0; I < 673; ++I) Index.AddRecords(0, I, 1);
    Index.AddRecords(0, 672, 1);
    Index.AddRecords(0, 673, 1);  // the root splits
    ASSERT_EQ(LeafCount(), 2);
    for (const int32_t PageNo : {672, 673, 0, 672}) Index.AddRecords(0, PageNo, 1);
    for (const auto& [PageNo, Count] :
         std::map<int32_t, int32_t>{{0, 2}, {1, 1}, {671, 1}, {672, 4}, {673, 2}}) {
        TVDBKeyPath Path;
        ASSERT_TRUE(Index.FindPage(0, PageNo, Path)) << PageNo;
        EXPECT_EQ(Index.GetValue(0, Path), Count) << PageNo;
    }
    EXPECT_EQ(Index.CheckRecordCount(0, 673 + 6), 673 + 6);
    Check();
}

// On a one-leaf tree the room is looked for from the last entry back, as on
// a larger tree's last leaf: the last page with room is offered.
TEST_F(PageIndex, OneLeafOffersTheLastPageWithRoom) {
    for (const int32_t PageNo : {4, 8, 12, 16}) Index.AddRecords(0, PageNo, 10);
    int32_t PageNo = -1;
    EXPECT_FALSE(Index.FindPageWithFreeSlot(0, PageNo));
    Index.SetRecordCount(0, 4, 3);
    ASSERT_TRUE(Index.FindPageWithFreeSlot(0, PageNo));
    EXPECT_EQ(PageNo, 4);
    Index.SetRecordCount(0, 12, 9);
    ASSERT_TRUE(Index.FindPageWithFreeSlot(0, PageNo));
    EXPECT_EQ(PageNo, 12);
    TVDBPageIndexSpot Spot;
    ASSERT_TRUE(Index.FindPageWithSpace(0, 1, Spot));
    EXPECT_EQ(Spot.PageNo, 12);
    EXPECT_EQ(Spot.Value, 9);
    EXPECT_EQ(Spot.Path.Deepest().PageNo, Index.GetRootPageNo());
    EXPECT_EQ(Spot.Path.Deepest().EntryNo, 2);
}

// Regression: a leaf emptied beside a leaf of exactly 673 entries can merge
// with neither by the size rule alone; it must still go, or the index would
// report no first page while it holds hundreds.
TEST_F(PageIndex, EmptiedLeafBesideAFullOneLeavesTheTree) {
    for (int32_t I = 0; I < 674; ++I) Index.AddRecords(0, I * 10, 1);
    ASSERT_EQ(LeafCount(), 2);
    TVDBKeyPath Path;
    ASSERT_TRUE(Index.GoLast(0, Path));
    const int32_t RightFirst = [&] {
        TVDBKeyPath First;
        Index.GoLast(0, First);
        First.Deepest().EntryNo = 0;
        return Index.GetPageNo(0, First);
    }();
    // Fill the right leaf to exactly 673 entries inside its key range.
    for (int32_t Page = RightFirst + 1; Path.Deepest().EntryCount < 673; ++Page) {
        if (Page % 10 == 0) continue;
        Index.AddRecords(0, Page, 1);
        Path.Clear();
        Index.GoLast(0, Path);
    }
    for (int32_t Page = 0; Page < RightFirst; Page += 10) Index.SetRecordCount(0, Page, 0);
    int32_t First = -1;
    ASSERT_TRUE(Index.GetFirstPage(0, First));
    EXPECT_EQ(First, RightFirst);
    EXPECT_EQ(LeafCount(), 1);
    Check();
}

TEST(BlobPageIndex, BytesUsedPerPage) {
    TVDBMemoryPageManager Pages;
    TVDBBTreeBlobPageIndex Index(&Pages);
    Index.CreateRoot(0);
    EXPECT_EQ(Index.GetUsedBytes(0, 4), -1);
    Index.AddBytes(0, 1000, 4);
    Index.AddBytes(0, 3000, 4);
    EXPECT_EQ(Index.GetUsedBytes(0, 4), 4000);
    // 4096 - 2 is the limit: 4000 + 93 fits, 4000 + 94 does not.
    int32_t PageNo = -1;
    EXPECT_TRUE(Index.FindPageWithSpace(0, 93, PageNo));
    EXPECT_FALSE(Index.FindPageWithSpace(0, 94, PageNo));
    EXPECT_EQ(NativeErrorOf([&] { Index.AddBytes(0, 94, 4); }), VDBError::PageIndexPageFull);
    Index.RemoveBytes(0, 1000, 4);
    EXPECT_EQ(Index.GetUsedBytes(0, 4), 3000);
    EXPECT_EQ(NativeErrorOf([&] { Index.RemoveBytes(0, 3001, 4); }),
              VDBError::PageIndexSubtractEmpty);
    Index.RemoveBytes(0, 3000, 4);
    EXPECT_EQ(Index.GetUsedBytes(0, 4), -1);
}

// On a tree of several leaves the room is looked for in the last leaf from
// its end, then in the first from its start, to the byte: a page one byte
// short is passed over, wherever it stands.
TEST(BlobPageIndex, RoomAcrossLeavesIsFoundToTheByte) {
    TVDBMemoryPageManager Pages;
    TVDBBTreeBlobPageIndex Index(&Pages);
    Index.CreateRoot(0);
    // A page takes 11 more bytes while its bytes and the 11 stay below Limit.
    const int32_t Limit = Pages.PageSize - Pages.PageHeaderSize - 2;
    const int32_t Full = Limit - 11;
    const int32_t Pages3 = 3 * 673;
    for (int32_t PageNo = 0; PageNo < Pages3; ++PageNo) Index.AddBytes(0, Full, PageNo);
    struct TCase {
        int32_t PageNo;
        int32_t Used;
        bool Offered;
    };
    const TCase Cases[] = {
        {Pages3 - 1, Full - 1, true},    // the last page, with one byte to spare
        {Pages3 - 1, Full, false},       // the last page, exactly one byte short
        {Pages3 - 300, Full - 1, true},  // inside the last leaf
        {3, Full - 1, true},             // inside the first leaf
        {3, Full, false},
        {1000, Full - 1, false},  // an inner leaf is not searched
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.PageNo);
        SCOPED_TRACE(Case.Used);
        Index.RemoveBytes(0, Full - Case.Used, Case.PageNo);
        int32_t PageNo = -1;
        EXPECT_EQ(Index.FindPageWithSpace(0, 11, PageNo), Case.Offered);
        if (Case.Offered) {
            EXPECT_EQ(PageNo, Case.PageNo);
        }
        Index.AddBytes(0, Full - Case.Used, Case.PageNo);
    }
}

// A spot names the entry it was found at; adding through it must change
// that page's value only, and a spot the index has moved under (a split, a
// changed value, a page gone) must still reach its own page or refuse.
TEST(BlobPageIndex, AddingAtAFoundSpotChangesThatPageOnly) {
    TDiskShapedPages Pages;
    TVDBBTreeBlobPageIndex Index(&Pages);
    Index.CreateRoot(0);
    for (int32_t I = 0; I < 600; ++I) Index.AddBytes(0, 4000, I * 2);
    Index.AddBytes(0, 100, 1201);
    TVDBPageIndexSpot Spot;
    ASSERT_TRUE(Index.FindPageWithSpace(0, 500, Spot));
    EXPECT_EQ(Spot.PageNo, 1201);
    EXPECT_EQ(Spot.Value, 100);
    Index.AddAtSpot(0, Spot, 500);
    EXPECT_EQ(Index.GetUsedBytes(0, 1201), 600);
    EXPECT_EQ(Index.GetUsedBytes(0, 1198), 4000);

    // Stale: the value changed since the spot was found.
    ASSERT_TRUE(Index.FindPageWithSpace(0, 10, Spot));
    Index.AddBytes(0, 50, 1201);
    Index.AddAtSpot(0, Spot, 10);
    EXPECT_EQ(Index.GetUsedBytes(0, 1201), 660);

    // Stale: entries inserted before it (a split moves it to another leaf).
    ASSERT_TRUE(Index.FindPageWithSpace(0, 10, Spot));
    for (int32_t I = 0; I < 200; ++I) Index.AddBytes(0, 4000, I * 2 + 1);
    Index.AddAtSpot(0, Spot, 10);
    EXPECT_EQ(Index.GetUsedBytes(0, 1201), 670);
    EXPECT_EQ(Index.GetUsedBytes(0, 399), 4000);
    EXPECT_EQ(Index.GetUsedBytes(0, 1198), 4000);

    // A spot that cannot take the bytes is refused, the entry unchanged.
    ASSERT_TRUE(Index.FindPageWithSpace(0, 10, Spot));
    EXPECT_EQ(NativeErrorOf([&] { Index.AddAtSpot(0, Spot, 4000); }), VDBError::PageIndexPageFull);
    EXPECT_EQ(Index.GetUsedBytes(0, 1201), 670);
}

// TakeSpace adds only after its caller's check of the page passed: a
// check that raises, or no page with room, leaves every count as it was,
// on a tree of one leaf (searched and changed on one load) and on a taller
// one.
TEST(BlobPageIndex, TakingSpaceAddsOnlyAfterTheCheckPassed) {
    struct TCase {
        int32_t Pages;  // 4000 bytes used on each, then 100 on the page after
        int32_t Delta;
        bool CheckRaises;
        bool Taken;
    };
    const TCase Cases[] = {{5, 500, false, true},   {5, 500, true, false},
                           {5, 4000, false, false}, {800, 500, false, true},
                           {800, 500, true, false}, {800, 4000, false, false}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Pages << " pages, " << Case.Delta);
        TDiskShapedPages Pages;
        TVDBBTreeBlobPageIndex Index(&Pages);
        Index.CreateRoot(0);
        for (int32_t I = 0; I < Case.Pages; ++I) Index.AddBytes(0, 4000, I);
        const int32_t Last = Case.Pages;
        Index.AddBytes(0, 100, Last);
        int32_t Checked = -1;
        bool Taken = false;
        auto Take = [&] {
            Taken = Index.TakeSpace(0, Case.Delta, [&](const TVDBPageIndexSpot& Spot) {
                Checked = Spot.PageNo;
                EXPECT_EQ(Spot.Value, 100);
                if (Case.CheckRaises) throw std::runtime_error("the page is not what it says");
            });
        };
        if (Case.CheckRaises) {
            EXPECT_THROW(Take(), std::runtime_error);
        } else {
            Take();
        }
        EXPECT_EQ(Taken, Case.Taken);
        EXPECT_EQ(Checked, Case.Delta < 4000 ? Last : -1);
        EXPECT_EQ(Index.GetUsedBytes(0, Last), Case.Taken ? 100 + Case.Delta : 100);
        EXPECT_EQ(Index.GetUsedBytes(0, Last - 1), 4000);
    }
}

TEST(BlobPageIndex, EmptyKeepsTheRootAndDropFreesEverything) {
    TVDBMemoryPageManager Pages;
    TVDBBTreeBlobPageIndex Index(&Pages);
    Index.CreateRoot(0);
    const int32_t Root = Index.GetRootPageNo();
    for (int32_t I = 0; I < 2000; ++I) Index.AddBytes(0, 10, I);
    Pages.Commit(0);
    EXPECT_GT(Pages.GetTotalPageCount(), 3);
    Index.Empty(0);
    Pages.Commit(0);
    EXPECT_EQ(Pages.GetTotalPageCount(), 1);
    EXPECT_EQ(Index.GetRootPageNo(), Root);
    EXPECT_EQ(Index.GetUsedBytes(0, 5), -1);
    Index.Drop(0);
    Pages.Commit(0);
    EXPECT_EQ(Pages.GetTotalPageCount(), 0);
    EXPECT_EQ(Index.GetRootPageNo(), -1);
}

}  // namespace

namespace {

TEST_F(PageIndex, NeighboursOfAPageNotInTheIndexAcrossLeaves) {
    for (int32_t I = 1; I <= 1500; ++I) Index.AddRecords(0, I * 2, 1);
    ASSERT_GT(LeafCount(), 2);
    for (int32_t PageNo : {-5, 0, 1, 2, 673, 1346, 1347, 2999, 3000, 3001}) {
        int32_t After = -1;
        const bool HasAfter = Index.GetPageAfter(0, PageNo, After);
        const int32_t ExpectedAfter = PageNo < 2 ? 2 : PageNo / 2 * 2 + 2;
        EXPECT_EQ(HasAfter, ExpectedAfter <= 3000) << PageNo;
        if (HasAfter) {
            EXPECT_EQ(After, ExpectedAfter) << PageNo;
        }
        int32_t Before = -1;
        const bool HasBefore = Index.GetPageBefore(0, PageNo, Before);
        const int32_t ExpectedBefore = std::min<int32_t>((PageNo + 1) / 2 * 2 - 2, 3000);
        EXPECT_EQ(HasBefore, ExpectedBefore >= 2) << PageNo;
        if (HasBefore) {
            EXPECT_EQ(Before, ExpectedBefore) << PageNo;
        }
    }
}

}  // namespace

namespace recent_path {

// Pages of 240 data bytes (the rest a header): 38 entries a leaf, so a few
// thousand pages give the index three levels and every add walks a node
// between root and leaf; copies of the stored pages, so that a rollback
// takes back every change.
class TSmallPages : public TCopiedMemoryPages {
public:
    TSmallPages() {
        PageHeaderSize = PageSize - 240;
        PageDataSize = 240;
    }
};

class DeepPageIndex : public ::testing::Test {
protected:
    void SetUp() override {
        Index.RecordsPerPage = 65535;
        Index.CreateRoot(Session);
    }
    void Add(int32_t PageNo, int32_t Count) {
        Index.AddRecords(Session, PageNo, Count);
        Model[PageNo] += Count;
    }
    void Remove(int32_t PageNo) {
        Index.SetRecordCount(Session, PageNo, 0);
        Model.erase(PageNo);
    }
    int32_t Levels() {
        TVDBKeyPath Path;
        return Index.GoLast(Session, Path) ? Path.Count : 0;
    }
    // Every page's count as the model has it, and nothing more.
    void Verify(const std::map<int32_t, int32_t>& Expected) {
        int64_t Total = 0;
        for (const auto& [PageNo, Count] : Expected) {
            TVDBKeyPath Path;
            ASSERT_TRUE(Index.FindPage(Session, PageNo, Path)) << PageNo;
            ASSERT_EQ(Index.GetValue(Session, Path), Count) << PageNo;
            Total += Count;
        }
        EXPECT_EQ(Index.CheckRecordCount(Session, static_cast<int32_t>(Total)), Total);
        TVDBKeyPath Path;
        TVDBBTreePage::LoadPage(&Pages, &Key, Session, Index.GetRootPageNo())
            ->CheckIntegrity(Session, Path);
    }

    int32_t Session = 0;
    TSmallPages Pages;
    TVDBPageKeyRef Key;
    TVDBBTreeRecordPageIndex Index{&Pages};
    std::map<int32_t, int32_t> Model;
};

}  // namespace recent_path

using DeepPageIndex = recent_path::DeepPageIndex;

// Adds to one page after another, as records fill a table, on a tree of
// three levels while other pages enter and leave around the page of the
// last add: its leaf splits, merges, moves; the add reaches its page alone.
TEST_F(DeepPageIndex, AddsReachTheirPageWhileTheTreeChangesAroundIt) {
    for (int32_t I = 0; I < 3000; ++I) Add(I * 4, 1);
    ASSERT_EQ(Levels(), 3);
    std::mt19937 Random(11);
    int32_t Hot = 2000;
    for (int32_t Step = 0; Step < 6000; ++Step) {
        const uint32_t Kind = Random() % 10;
        if (Kind < 6) {
            Add(Hot, 1);
        } else if (Kind < 8) {
            // Around the hot page, so its own leaf splits now and then.
            const int32_t Near = Hot - 40 + static_cast<int32_t>(Random() % 80);
            if (Near >= 0) Add(Near, 1);
        } else if (Kind < 9 && Model.size() > 100) {
            auto At = Model.lower_bound(Hot - 60 + static_cast<int32_t>(Random() % 120));
            if (At != Model.end() && At->first != Hot) Remove(At->first);
        } else {
            Hot = static_cast<int32_t>(Random() % 12000);
        }
        if (Step % 1500 == 0) {
            SCOPED_TRACE(Step);
            Verify(Model);
        }
    }
    // Empty whole stretches (their leaves merge and go), then add again.
    for (int32_t PageNo = 1000; PageNo < 9000; ++PageNo) {
        if (Model.count(PageNo) != 0 && PageNo != Hot) Remove(PageNo);
    }
    for (int32_t I = 0; I < 50; ++I) Add(Hot, 1);
    Verify(Model);
}

// A rollback takes back the leaves the transaction made: the path of the
// last add, through such a leaf, leads nowhere in the tree as committed.
TEST_F(DeepPageIndex, AddsAfterARollbackReachTheCommittedEntry) {
    for (int32_t I = 0; I < 2000; ++I) Add(I * 10, 1);
    ASSERT_EQ(Levels(), 3);
    Pages.Commit(Session);
    const std::map<int32_t, int32_t> Committed = Model;

    const int32_t Hot = 10000;
    Add(Hot, 1);
    // Enough new pages beside it to split its leaf and the node above.
    for (int32_t PageNo = Hot + 1; PageNo < Hot + 400; ++PageNo) {
        if (PageNo % 10 != 0) Add(PageNo, 1);
        Add(Hot, 1);
    }
    Pages.Rollback(Session);
    Model = Committed;
    for (int32_t I = 0; I < 5; ++I) Add(Hot, 1);
    Verify(Model);
}

// The leaf of the last add is changed again without the walk from the root
// while no page entered or left a list. Removing the entries around the
// page merges its leaf away without taking a page (the leaf keeps its old
// bytes, given up until the commit), and removing more moves the page's
// entry to other places of the leaf it went to: each add must still reach
// the entry in the tree.
TEST_F(DeepPageIndex, AddsAfterTheirLeafMergedAwayReachTheEntryWhereItWent) {
    for (int32_t I = 0; I < 3000; ++I) Add(I * 4, 1);
    ASSERT_EQ(Levels(), 3);
    const int32_t Hot = 6000;
    Add(Hot, 1);
    Add(Hot, 1);
    for (int32_t Step = 1; Step <= 120; ++Step) {
        // Alternately below and above the page, nearest first.
        const int32_t PageNo = Step % 2 == 0 ? Hot - 4 * (Step / 2) : Hot + 4 * ((Step + 1) / 2);
        Remove(PageNo);
        Add(Hot, 1);
        if (Step % 10 == 0) {
            SCOPED_TRACE(Step);
            Verify(Model);
        }
    }
    EXPECT_EQ(Model[Hot], 1 + 2 + 120);
    Verify(Model);
}

// Room for a value is taken many times in a row from the same page: the
// leaf the search looks at first is kept from one take to the next. Two
// indexes take the same steps; one forgets what it kept before every take,
// so its search starts at the root each time. Both must offer the same page
// with the same value, or none, while the tree around the kept leaf
// changes: new pages at the end split the last leaf (and the levels above),
// pages given back merge leaves, pages below enter the first leaves, a
// check that raises leaves every count, commits and rollbacks.
TEST(BlobPageIndexTakes, TheKeptLeafOffersWhatASearchFromTheRootOffers) {
    using recent_path::TSmallPages;
    struct TSide {
        TSmallPages Pages;
        TVDBBTreeBlobPageIndex Index{&Pages};
    };
    TSide Kept, Fresh;
    const int32_t Session = 0;
    Kept.Index.CreateRoot(Session);
    Fresh.Index.CreateRoot(Session);
    std::map<int32_t, int32_t> Model, Committed;
    int32_t NextPage = 100000;
    std::mt19937 Random(23);
    const auto Both = [&](auto&& Step) {
        Step(Kept);
        Step(Fresh);
    };
    // A take of Delta bytes on both sides: the same page offered, or none.
    const auto Take = [&](int32_t Delta, bool CheckRaises) {
        Fresh.Index.SetRootPageNo(Fresh.Index.GetRootPageNo());  // forgets kept leaves
        int32_t Offered[2] = {-1, -1};
        int32_t Values[2] = {-1, -1};
        bool Taken[2] = {false, false};
        int Side = 0;
        for (TSide* S : {&Kept, &Fresh}) {
            try {
                Taken[Side] = S->Index.TakeSpace(Session, Delta, [&](const TVDBPageIndexSpot& Spot) {
                    Offered[Side] = Spot.PageNo;
                    Values[Side] = Spot.Value;
                    if (CheckRaises) throw std::runtime_error("the page is not what it says");
                });
            } catch (const std::runtime_error&) {
            }
            ++Side;
        }
        ASSERT_EQ(Offered[0], Offered[1]);
        ASSERT_EQ(Values[0], Values[1]);
        ASSERT_EQ(Taken[0], Taken[1]);
        if (Offered[0] >= 0) {
            ASSERT_EQ(Values[0], Model[Offered[0]]) << Offered[0];
        }
        if (Taken[0]) {
            Model[Offered[0]] += Delta;
        } else if (!CheckRaises) {
            const int32_t PageNo = NextPage++;
            Both([&](TSide& S) { S.Index.AddBytes(Session, Delta, PageNo); });
            Model[PageNo] = Delta;
        }
    };
    const auto Verify = [&] {
        for (const auto& [PageNo, Used] : Model) {
            ASSERT_EQ(Kept.Index.GetUsedBytes(Session, PageNo), Used) << PageNo;
            ASSERT_EQ(Fresh.Index.GetUsedBytes(Session, PageNo), Used) << PageNo;
        }
        TVDBPageKeyRef Key;
        TVDBKeyPath Path;
        TVDBBTreePage::LoadPage(&Kept.Pages, &Key, Session, Kept.Index.GetRootPageNo())
            ->CheckIntegrity(Session, Path);
    };
    for (int32_t Step = 0; Step < 20000; ++Step) {
        const uint32_t Roll = Random() % 100;
        if (Roll < 70) {
            ASSERT_NO_FATAL_FAILURE(Take(10 + static_cast<int32_t>(Random() % 110), false));
        } else if (Roll < 72) {
            ASSERT_NO_FATAL_FAILURE(Take(10 + static_cast<int32_t>(Random() % 110), true));
        } else if (Roll < 80 && !Model.empty()) {
            // Bytes given back on a page near the end, or anywhere.
            auto At = Random() % 2 == 0 ? std::prev(Model.end(), 1 + Random() % std::min<size_t>(
                                                                         Model.size(), 40))
                                        : std::next(Model.begin(), Random() % Model.size());
            const int32_t Less = std::min<int32_t>(At->second, 5 + static_cast<int32_t>(Random() % 60));
            const int32_t PageNo = At->first;
            Both([&](TSide& S) { S.Index.RemoveBytes(Session, Less, PageNo); });
            if ((At->second -= Less) == 0) Model.erase(At);
        } else if (Step % 500 == 250 && Model.size() > 60) {
            // A stretch of pages given back whole: their leaves merge.
            auto At = std::next(Model.begin(), Random() % (Model.size() - 50));
            for (int I = 0; I < 45; ++I) {
                const int32_t PageNo = At->first;
                const int32_t Used = At->second;
                Both([&](TSide& S) { S.Index.RemoveBytes(Session, Used, PageNo); });
                At = Model.erase(At);
            }
        } else if (Roll < 86) {
            // A page below every other (a page number the file gave again).
            const int32_t PageNo = static_cast<int32_t>(Random() % 100000);
            if (Model.contains(PageNo)) continue;
            const int32_t Used = 10 + static_cast<int32_t>(Random() % 200);
            Both([&](TSide& S) { S.Index.AddBytes(Session, Used, PageNo); });
            Model[PageNo] = Used;
        } else if (Roll < 90) {
            Both([&](TSide& S) { S.Pages.Commit(Session); });
            Committed = Model;
        } else if (Roll == 90) {
            Both([&](TSide& S) { S.Pages.Rollback(Session); });
            Model = Committed;
        } else {
            ASSERT_NO_FATAL_FAILURE(Take(10 + static_cast<int32_t>(Random() % 110), false));
        }
        if (Step % 2000 == 0) {
            SCOPED_TRACE(Step);
            ASSERT_NO_FATAL_FAILURE(Verify());
        }
    }
    ASSERT_NO_FATAL_FAILURE(Verify());
    TVDBKeyPath Path;
    EXPECT_TRUE(Kept.Index.GoLast(Session, Path));
    EXPECT_GE(Path.Count, 3);  // the tree grew to three levels on the way
}
