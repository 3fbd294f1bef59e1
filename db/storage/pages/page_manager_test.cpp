#include "db/storage/pages/page_manager.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/foundation/testing/engine_log_test_util.h"
#include "db/storage/storage_errors.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

// A page store in memory that records what the page manager asks of it.
class TFakePageManager : public TVDBPageManager {
public:
    TFakePageManager() {
        PageSize = 64;
        PageHeaderSize = 40;
        PageDataSize = 24;
        MaxCachedPages = 1000;
    }
    void AllocatePage(TVDBPage* Page) override {
        Page->PageNo = NextFree++;
        Page->AllocPageBuffer();
        Log.push_back("alloc " + std::to_string(Page->PageNo));
    }
    void FreePage(int32_t PageNo) override {
        Store.erase(PageNo);
        Log.push_back("free " + std::to_string(PageNo));
    }
    bool ReadPage(TVDBPage* Page) override {
        if (Page->Buffer == nullptr) Page->AllocPageBuffer();
        auto Found = Store.find(Page->PageNo);
        if (Found == Store.end()) return false;
        std::memcpy(Page->Buffer, Found->second.data(), PageSize);
        Page->JustRead = true;
        return true;
    }
    void WritePage(TVDBPage* Page) override {
        if (FailWriteOf == Page->PageNo) throw EVDBException(99999, "injected write failure");
        Store[Page->PageNo].assign(Page->Buffer, Page->Buffer + PageSize);
        Log.push_back("write " + std::to_string(Page->PageNo));
    }

    // Puts a committed page of the given type and first data byte in the store.
    void Seed(int32_t PageNo, uint16_t Type, uint8_t Data) {
        TVDBPage Page(this);
        Page.PageNo = PageNo;
        Page.AllocPageBuffer();
        Page.SetPageType(Type);
        Page.GetPageData()[0] = Data;
        Store[PageNo].assign(Page.Buffer, Page.Buffer + PageSize);
        NextFree = std::max(NextFree, PageNo + 1);
    }
    uint8_t StoredData(int32_t PageNo) { return Store.at(PageNo)[40]; }

    std::map<int32_t, std::vector<uint8_t>> Store;
    std::vector<std::string> Log;
    int32_t NextFree = 0;
    int32_t FailWriteOf = -1;
};

TEST(PageManager, GetPageChecksSessionTypeAndSharing) {
    TFakePageManager M;
    M.Seed(5, ptTableRecord, 1);
    M.Seed(6, ptTableIndex, 2);
    EXPECT_EQ(NativeErrorOf([&] { M.GetPage(NoSessionID, 5, false, AnyPageType); }),
              VDBError::InvalidSessionID);
    TVDBPage* A = M.GetPage(0, 5, false, ptTableRecord);
    TVDBPage* B = M.GetPage(0, 5, false, AnyPageType);
    EXPECT_EQ(A, B);
    EXPECT_EQ(A->UseCount, 2);
    EXPECT_EQ(NativeErrorOf([&] { M.GetPage(1, 5, false, AnyPageType); }),
              VDBError::PageUsedByOtherSession);
    try {
        M.GetPage(0, 6, false, ptTableRecord);
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, VDBError::InvalidPageType);
        EXPECT_NE(E.Message().find("Expected type 10, but found 12"), std::string::npos);
    }
    M.ReleasePage(A);
    M.ReleasePage(B);
    EXPECT_EQ(M.GetPage(1, 5, false, AnyPageType)->UseCount, 1);
}

TEST(PageManager, GetPageRaisesWhenThePageCannotBeRead) {
    TFakePageManager M;
    EXPECT_EQ(NativeErrorOf([&] { M.GetPage(0, 42, false, AnyPageType); }),
              VDBError::PageReadFailed);
    EXPECT_EQ(M.SharedCache.GetCount(), 0);  // nothing half-read stays cached
}

TEST(PageManager, ChangesStayPrivateUntilCommit) {
    TFakePageManager M;
    M.Seed(3, ptTableRecord, 7);
    TVDBPage* Page = M.GetPage(0, 3, false, AnyPageType);
    Page->GetPageData()[0] = 8;
    Page->Dirty = true;
    M.ReleasePage(Page);
    EXPECT_EQ(M.SharedCache.Find(3), nullptr);
    TVDBPage* Other = M.GetPage(1, 3, false, AnyPageType);
    EXPECT_EQ(Other->GetPageData()[0], 7);
    M.ReleasePage(Other);
    M.Commit(0);
    EXPECT_EQ(M.StoredData(3), 8);
    // One object per page number: the reader's copy now shows the commit.
    Other = M.GetPage(1, 3, false, AnyPageType);
    EXPECT_EQ(Other->GetPageData()[0], 8);
    M.ReleasePage(Other);
    EXPECT_EQ(M.SharedCache.GetCount(), 1);
}

// Page visits switching between sessions, and sessions dropped and made
// again, each find their own session's pages (the session last asked for is
// remembered between visits).
TEST(PageManager, VisitsAlternatingSessionsKeepTheirOwnChanges) {
    TFakePageManager M;
    M.Seed(3, ptTableRecord, 7);
    for (int Round = 0; Round < 2; ++Round) {
        for (const int32_t SessionID : {0, 1, 0, SystemSessionID, 1}) {
            TVDBPage* Page = M.GetPage(SessionID, 3, false, AnyPageType);
            Page->GetPageData()[0] = static_cast<uint8_t>(Page->GetPageData()[0] + 1);
            Page->Dirty = true;
            M.ReleasePage(Page);
        }
        for (const auto& [SessionID, Expected] :
             {std::pair{0, 9}, {1, 9}, {SystemSessionID, 8}}) {
            TVDBPage* Page = M.GetPage(SessionID, 3, false, AnyPageType);
            EXPECT_EQ(Page->GetPageData()[0], Expected) << Round << " " << SessionID;
            EXPECT_EQ(M.SessionPages(SessionID).DirtyPages.Find(3), Page);
            M.ReleasePage(Page);
        }
        M.Rollback(0);
        M.Rollback(1);
        M.Rollback(SystemSessionID);
        M.DropAllPages();
        EXPECT_TRUE(M.Sessions.empty());
    }
}

TEST(PageManager, CommitWritesAscendingAndFreesRemovedPagesLast) {
    TFakePageManager M;
    M.Seed(2, ptTableRecord, 0);
    M.Seed(9, ptTableRecord, 0);
    for (int32_t No : {9, 2}) {
        TVDBPage* Page = M.GetPage(0, No, false, AnyPageType);
        Page->Dirty = true;
        M.ReleasePage(Page);
    }
    M.RemovePage(0, 9);
    M.ReleasePage(M.AddNewPage(0, ptTableRecord));  // page 10
    M.Log.clear();
    M.Commit(0);
    EXPECT_EQ(M.Log, (std::vector<std::string>{"write 2", "write 10", "free 9"}));
}

TEST(PageManager, FailedCommitKeepsRemovedPagesAndUnwrittenPages) {
    TFakePageManager M;
    M.Seed(2, ptTableRecord, 0);
    M.Seed(3, ptTableRecord, 0);
    M.Seed(4, ptTableRecord, 0);
    for (int32_t No : {2, 4}) {
        TVDBPage* Page = M.GetPage(0, No, false, AnyPageType);
        Page->Dirty = true;
        M.ReleasePage(Page);
    }
    M.RemovePage(0, 3);
    M.FailWriteOf = 4;
    M.Log.clear();
    EXPECT_EQ(NativeErrorOf([&] { M.Commit(0); }), 99999);
    // Nothing was freed while a structure pointing at page 3 might be unwritten.
    EXPECT_EQ(M.Log, (std::vector<std::string>{"write 2"}));
    EXPECT_EQ(M.Sessions[0]->DirtyPages.GetCount(), 1);
    M.FailWriteOf = -1;
    M.Log.clear();
    M.Commit(0);
    EXPECT_EQ(M.Log, (std::vector<std::string>{"write 4", "free 3"}));
}

TEST(PageManager, CommitWithAPageInUseWritesNothing) {
    TFakePageManager M;
    M.Seed(2, ptTableRecord, 0);
    M.ReleasePage(M.AddNewPage(0, ptTableRecord));
    TVDBPage* Held = M.GetPage(0, 2, false, AnyPageType);
    M.Log.clear();
    EXPECT_EQ(NativeErrorOf([&] { M.Commit(0); }), VDBError::SessionPagesNotReleased);
    EXPECT_TRUE(M.Log.empty());
    M.ReleasePage(Held);
    TVDBPage* Dirty = M.AddNewPage(0, ptTableRecord);
    EXPECT_EQ(NativeErrorOf([&] { M.Commit(0); }), VDBError::CannotWriteUsedPage);
    EXPECT_EQ(NativeErrorOf([&] { M.Rollback(0); }), VDBError::CannotRemoveUsedPage);
    M.ReleasePage(Dirty);
    EXPECT_EQ(NativeErrorOf([&] { M.CheckNoUncommittedPages(); }),
              VDBError::UncommittedPagesAtFree);
    M.Commit(0);
    M.CheckNoUncommittedPages();
}

// A commit is refused while its session borrows a page of the shared cache,
// however the page got there and whoever borrowed it before; another
// session's borrowed page does not stop it.
TEST(PageManager, CommitSeesEveryBorrowedSharedPageOfItsSession) {
    TFakePageManager M;
    for (int32_t No : {2, 3, 4}) M.Seed(No, ptTableRecord, 0);
    M.ReleasePage(M.AddNewPage(0, ptTableRecord));
    // Borrowed twice, released once: still borrowed.
    TVDBPage* A = M.GetPage(0, 2, false, AnyPageType);
    M.GetPage(0, 2, false, AnyPageType);
    M.ReleasePage(A);
    EXPECT_EQ(NativeErrorOf([&] { M.Commit(0); }), VDBError::SessionPagesNotReleased);
    M.ReleasePage(A);
    // Borrowed by session 1 before, by session 0 now.
    M.ReleasePage(M.GetPage(1, 3, false, AnyPageType));
    TVDBPage* B = M.GetPage(0, 3, false, AnyPageType);
    EXPECT_EQ(NativeErrorOf([&] { M.Commit(0); }), VDBError::SessionPagesNotReleased);
    M.ReleasePage(B);
    // A page session 1 holds does not concern session 0's commit.
    TVDBPage* Other = M.GetPage(1, 4, false, AnyPageType);
    // A page that turns dirty leaves the shared cache when released.
    TVDBPage* C = M.GetPage(0, 2, false, AnyPageType);
    C->Dirty = true;
    M.ReleasePage(C);
    M.Commit(0);
    EXPECT_EQ(NativeErrorOf([&] { M.Commit(1); }), VDBError::SessionPagesNotReleased);
    M.ReleasePage(Other);
    // Released more often than borrowed: nothing goes negative.
    M.ReleasePage(Other);
    TVDBPage* D = M.GetPage(1, 4, false, AnyPageType);
    EXPECT_EQ(NativeErrorOf([&] { M.Commit(1); }), VDBError::SessionPagesNotReleased);
    M.ReleasePage(D);
    M.Commit(1);
}

// Regression: freeing a page manager with a transaction still open could
// not be reported at all; the destructor now logs it, never raising.
TEST(PageManager, FreedWithUncommittedPagesLogsInsteadOfRaising) {
    TCapturedEngineLog Log;
    {
        TFakePageManager Committed;
        Committed.ReleasePage(Committed.AddNewPage(0, ptTableRecord));
        Committed.Commit(0);
    }
    EXPECT_TRUE(Log.Codes().empty());
    {
        TFakePageManager Open;
        Open.ReleasePage(Open.AddNewPage(0, ptTableRecord));
        Open.ReleasePage(Open.AddNewPage(1, ptTableRecord));
    }
    EXPECT_EQ(Log.Codes(), std::vector<int32_t>{VDBError::UncommittedPagesAtFree});
}

TEST(PageManager, RollbackFreesNewPagesAndKeepsRemovedOnes) {
    TFakePageManager M;
    M.Seed(2, ptTableRecord, 5);
    TVDBPage* New = M.AddNewPage(0, ptTableRecord);
    EXPECT_EQ(New->PageNo, 3);
    EXPECT_TRUE(New->Dirty);
    EXPECT_GE(New->GetVersion(), 0);
    EXPECT_LT(New->GetVersion(), NewPageVersionBound);
    M.ReleasePage(New);
    M.RemovePage(0, 2);
    TVDBPage* Changed = M.GetPage(0, 2, false, AnyPageType);
    Changed->GetPageData()[0] = 6;
    Changed->Dirty = true;
    M.ReleasePage(Changed);
    M.Log.clear();
    M.Rollback(0);
    EXPECT_EQ(M.Log, (std::vector<std::string>{"free 3"}));
    EXPECT_EQ(M.StoredData(2), 5);
    EXPECT_FALSE(M.HasPendingChanges(0));
    M.Commit(0);
    EXPECT_EQ(M.Log, (std::vector<std::string>{"free 3"}));
}

TEST(PageManager, FullCacheEvictsTheLeastRecentlyUsedUnusedPage) {
    TFakePageManager M;
    M.MaxCachedPages = 3;
    for (int32_t No = 1; No <= 4; ++No) M.Seed(No, ptTableRecord, 0);
    for (int32_t No : {1, 2, 3}) M.ReleasePage(M.GetPage(0, No, false, AnyPageType));
    M.ReleasePage(M.GetPage(0, 1, false, AnyPageType));  // 2 is now the oldest
    TVDBPage* Held = M.GetPage(0, 2, false, AnyPageType);
    M.ReleasePage(M.GetPage(0, 4, false, AnyPageType));
    // 2 is in use and skipped; 3 goes.
    EXPECT_NE(M.SharedCache.Find(2), nullptr);
    EXPECT_EQ(M.SharedCache.Find(3), nullptr);
    EXPECT_EQ(M.SharedCache.GetCount(), 3);
    M.ReleasePage(Held);
}

// A full cache spares an index page once for each time it was found in the
// cache (up to three times running); every other page, and an index page
// not used again, goes in use order. The cache never stays above its
// capacity for it, also when every page in it is an index page with credit.
TEST(PageManager, AFullCacheSparesIndexPagesThatSearchesCameBackTo) {
    struct TCase {
        const char* What;
        std::vector<std::pair<int32_t, uint16_t>> Reads;  // in order, all released
        std::vector<int32_t> Kept;
        std::vector<int32_t> Gone;
    };
    const uint16_t Index = ptTableIndex, Record = ptTableRecord;
    const TCase Cases[] = {
        {"an index page used again outlives newer record pages",
         {{1, Index}, {1, Index}, {2, Record}, {3, Record}, {4, Record}},
         {1, 3, 4},
         {2}},
        {"spared once, the next pass without use takes it",
         {{1, Index}, {1, Index}, {2, Record}, {3, Record}, {4, Record}, {5, Record},
          {2, Record}, {3, Record}},
         {5, 2, 3},
         {1, 4}},
        {"a record page used again is not spared",
         {{1, Record}, {1, Record}, {2, Record}, {3, Record}, {4, Record}},
         {2, 3, 4},
         {1}},
        {"an index page read once goes in use order",
         {{1, Index}, {2, Index}, {3, Record}, {4, Record}},
         {2, 3, 4},
         {1}},
        {"a page read without its type asked is not spared",
         {{1, AnyPageType}, {1, AnyPageType}, {2, Record}, {3, Record}, {4, Record}},
         {2, 3, 4},
         {1}},
        {"found twice, spared for two passes",
         {{1, Index}, {1, Index}, {1, Index}, {2, Record}, {3, Record}, {4, Record}, {5, Record},
          {2, Record}, {3, Record}},
         {2, 3, 1},
         {4, 5}},
        {"found twice, gone on the third pass",
         {{1, Index}, {1, Index}, {1, Index}, {2, Record}, {3, Record}, {4, Record}, {5, Record},
          {2, Record}, {3, Record}, {4, Record}, {5, Record}, {2, Record}},
         {4, 5, 2},
         {1, 3}},
        {"found often, spared for three passes at most",
         {{1, Index}, {1, Index}, {1, Index}, {1, Index}, {1, Index}, {1, Index}, {1, Index},
          {1, Index}, {2, Record}, {3, Record}, {4, Record}, {5, Record}, {2, Record},
          {3, Record}, {4, Record}, {5, Record}, {2, Record}, {3, Record}, {4, Record},
          {5, Record}},
         {3, 4, 5},
         {1, 2}},
        {"a cache of index pages used again still gives one up",
         {{1, Index}, {2, Index}, {3, Index}, {1, Index}, {2, Index}, {3, Index}, {4, Index}},
         {1, 2, 3},
         {4}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TFakePageManager M;
        M.MaxCachedPages = 3;
        for (int32_t No = 1; No <= 5; ++No) M.Seed(No, Record, 0);
        for (const auto& [No, Type] : Case.Reads) {
            // A page read under its own type: the seeded types match the reads.
            M.Store[No][8] = static_cast<uint8_t>(Type == AnyPageType ? Record : Type);
            M.ReleasePage(M.GetPage(0, No, false, Type));
            EXPECT_LE(M.SharedCache.GetCount(), 3);
        }
        for (const int32_t No : Case.Kept) EXPECT_NE(M.SharedCache.Find(No), nullptr) << No;
        for (const int32_t No : Case.Gone) EXPECT_EQ(M.SharedCache.Find(No), nullptr) << No;
    }
}

// A page read into a full cache takes the object and buffer of the page the
// eviction dropped last. It must come out as a new object would, holding its
// own bytes, whatever the dropped page carried: credit of its look-ups left
// (an eviction spares eight pages at most), a session's version, another
// page's bytes; a page whose buffer grew past the page size is freed, not
// taken again. The buffers held stay those of the cache and the one dropped
// page.
TEST(PageManager, APageReadIntoAFullCacheIsAsNewInTheDroppedPagesObject) {
    struct TRead {
        int32_t No;
        uint16_t Type;
        bool Hold;        // kept borrowed until after the next read
        bool GrowBuffer;  // the page's buffer enlarged before it is released
    };
    const uint16_t Index = ptTableIndex, Record = ptTableRecord;
    const std::vector<TRead> Reads = {
        // Three index pages with all the credit they can earn, then a fourth
        // held over its own second look-up: the eviction at its release
        // spares eight and drops page 3 with credit left.
        {1, Index, false, false}, {1, Index, false, false}, {1, Index, false, false},
        {1, Index, false, false}, {2, Index, false, false}, {2, Index, false, false},
        {2, Index, false, false}, {2, Index, false, false}, {3, Index, false, false},
        {3, Index, false, false}, {3, Index, false, false}, {3, Index, false, false},
        {4, Index, true, false},  {4, Index, false, false},
        // Record pages read once each, one with a grown buffer.
        {5, Record, false, false}, {6, Record, false, true}, {7, Record, false, false},
        {8, Record, false, false}, {9, Record, false, false}, {10, Index, false, false},
        {11, Record, false, false}, {12, Record, false, false}, {3, Record, false, false}};
    TFakePageManager M;
    M.MaxCachedPages = 3;
    for (int32_t No = 1; No <= 12; ++No) {
        M.Seed(No, Record, 0);
        std::vector<uint8_t>& Bytes = M.Store[No];
        std::fill(Bytes.begin() + 40, Bytes.end(), static_cast<uint8_t>(0x10 + No));
    }
    auto Cached = [&] {
        std::vector<const TVDBPage*> Pages;
        for (int32_t No = 1; No <= 12; ++No) {
            if (const TVDBPage* P = M.SharedCache.Find(No)) Pages.push_back(P);
        }
        return Pages;
    };
    // The object the last eviction gave up for the next read to take, and
    // the pages whose buffer grew in their present life: the cache frees
    // such a page's object, and the allocator may hand its address out
    // again for a new one, which is no object taken by the cache.
    const TVDBPage* Dropped = nullptr;
    std::set<int32_t> Grown;
    uint8_t DroppedCredit = 0;
    std::vector<uint8_t> DroppedCredits;
    TVDBPage* Held = nullptr;
    int32_t Misses = 0, Reused = 0;
    for (const TRead& Read : Reads) {
        SCOPED_TRACE(Read.No);
        M.Store[Read.No][8] = static_cast<uint8_t>(Read.Type);
        const bool WasCached = M.SharedCache.Find(Read.No) != nullptr;
        TVDBPage* Page = M.GetPage(0, Read.No, false, Read.Type);
        if (!WasCached) {
            ++Misses;
            Grown.erase(Read.No);
            EXPECT_EQ(std::vector<uint8_t>(Page->Buffer, Page->Buffer + M.PageSize),
                      M.Store[Read.No]);
            EXPECT_TRUE(Page->JustRead);
            EXPECT_FALSE(Page->Dirty);
            EXPECT_EQ(Page->UseCount, 1);
            EXPECT_EQ(Page->SpareCredit, 0);
            EXPECT_EQ(Page->OwnerList, &M.SharedCache);
            int32_t Version = 0;
            EXPECT_FALSE(Page->GetSessionVersion(0, Version));
            if (Page == Dropped) {
                ++Reused;
                DroppedCredits.push_back(DroppedCredit);
            }
        }
        // What the page carries into its next life, if it has one.
        Page->SetSessionVersion(0, 7);
        if (Read.GrowBuffer) {
            Page->ExpandBuffer(M.PageSize + 16);
            Grown.insert(Read.No);
        }
        const std::vector<const TVDBPage*> Before = Cached();
        std::vector<uint8_t> Credits;
        std::vector<int32_t> Numbers;
        for (const TVDBPage* P : Before) {
            Credits.push_back(P->SpareCredit);
            Numbers.push_back(P->PageNo);
        }
        TVDBPage* Previous = Held;
        Held = Read.Hold ? Page : nullptr;
        if (!Read.Hold) M.ReleasePage(Page);
        if (Previous != nullptr) M.ReleasePage(Previous);
        // A page held keeps the cache above its capacity until released.
        const int32_t Over = Held != nullptr ? 1 : 0;
        EXPECT_LE(M.SharedCache.GetCount(), 3 + Over);
        EXPECT_LE(M.BufferPool.GetBuffersInUse(), 4 + Over);
        const std::vector<const TVDBPage*> After = Cached();
        for (size_t I = 0; I < Before.size(); ++I) {
            if (std::find(After.begin(), After.end(), Before[I]) == After.end()) {
                Dropped = Grown.count(Numbers[I]) != 0 ? nullptr : Before[I];
                DroppedCredit = Credits[I];
            }
        }
    }
    // Thirteen reads missed the cache: the first four found nothing dropped,
    // the one after the grown page's eviction found it freed, every other
    // took the object dropped just before. The first object taken had nine
    // credits among its three pages before the eviction that dropped it,
    // more than the eight pages one eviction spares: it went with credit.
    EXPECT_EQ(Misses, 13);
    EXPECT_EQ(Reused, 8);
    ASSERT_FALSE(DroppedCredits.empty());
    EXPECT_EQ(DroppedCredits.front(), MaxSpareCredit);
}

}  // namespace
