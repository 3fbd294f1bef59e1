#include "db/storage/pages/page_buffer_pool.h"

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/error_codes.h"
#include "db/storage/pages/page_manager.h"
#include "db/storage/testing/storage_test_util.h"

namespace page_pool {

// New pages numbered one after the other, in pooled buffers.
class TCountingPages : public TVDBPageManager {
public:
    TCountingPages() {
        PageSize = 4096;
        PageHeaderSize = DiskPageHeaderSize;
        PageDataSize = 4096 - DiskPageHeaderSize;
        MaxCachedPages = 10;
    }
    void AllocatePage(TVDBPage* Page) override {
        Page->PageNo = Next++;
        Page->AllocPageBuffer(Page->ZeroFill);
    }
    void FreePage(int32_t) override {}
    bool ReadPage(TVDBPage*) override { return false; }
    void WritePage(TVDBPage*) override {}
    int32_t Next = 0;
};

// Sets the memory manager's limit for one test and puts the old one back.
class TLimit {
public:
    explicit TLimit(int64_t Limit) : Old(MemoryManager.Limit) { MemoryManager.Limit = Limit; }
    ~TLimit() { MemoryManager.Limit = Old; }

private:
    int64_t Old;
};

TEST(PageBufferPool, BuffersAreDistinctAndAGivenBackOneServesTheNext) {
    TVDBPageBufferPool Pool;
    std::vector<std::pair<uint8_t*, TVDBPageBufferPool::TSlab*>> Taken;
    std::set<uint8_t*> Seen;
    // Past the first slabs, so buffers of several slabs are handed out.
    for (int I = 0; I < 100; ++I) {
        TVDBPageBufferPool::TSlab* Slab = nullptr;
        uint8_t* Buffer = Pool.Take(64, Slab);
        ASSERT_NE(Buffer, nullptr);
        ASSERT_NE(Slab, nullptr);
        std::memset(Buffer, I, 64);  // ASan: all 64 bytes are there
        EXPECT_TRUE(Seen.insert(Buffer).second) << "handed out twice at " << I;
        Taken.emplace_back(Buffer, Slab);
    }
    EXPECT_EQ(Pool.GetBuffersInUse(), 100);
    for (const auto& [Buffer, Slab] : Taken) {
        for (int B = 0; B < 64; ++B) ASSERT_EQ(Buffer[B], Buffer[0]);  // no overlap
    }
    // Fill the last slab: the next buffer is the one given back.
    const int32_t Room = 8 + 16 + 32 + 64 - 100;
    for (int I = 0; I < Room; ++I) {
        TVDBPageBufferPool::TSlab* Slab = nullptr;
        uint8_t* Buffer = Pool.Take(64, Slab);
        Taken.emplace_back(Buffer, Slab);
    }
    Pool.Give(Taken[37].first, Taken[37].second);
    TVDBPageBufferPool::TSlab* Slab = nullptr;
    EXPECT_EQ(Pool.Take(64, Slab), Taken[37].first);
    EXPECT_EQ(Slab, Taken[37].second);
    for (const auto& [Buffer, Slab] : Taken) Pool.Give(Buffer, Slab);
    EXPECT_EQ(Pool.GetBuffersInUse(), 0);
    // Every slab emptied goes back but one, kept for the next pages.
    EXPECT_EQ(Pool.GetSlabCount(), 1u);
}

TEST(PageBufferPool, ASlabServesOnlyItsOwnBufferSize) {
    TVDBPageBufferPool Pool;
    TVDBPageBufferPool::TSlab* Small = nullptr;
    TVDBPageBufferPool::TSlab* Large = nullptr;
    uint8_t* A = Pool.Take(64, Small);
    uint8_t* B = Pool.Take(256, Large);
    EXPECT_NE(Small, Large);
    std::memset(B, 1, 256);
    Pool.Give(A, Small);
    TVDBPageBufferPool::TSlab* Slab = nullptr;
    uint8_t* C = Pool.Take(256, Slab);
    EXPECT_NE(C, A);
    EXPECT_EQ(Slab, Large);
    Pool.Give(B, Large);
    Pool.Give(C, Slab);
}

// The memory manager counts the slabs, and a transaction's buffers go back
// to it when the transaction ends.
TEST(PageBufferPool, ATransactionsBuffersGoBackAtCommitAndRollback) {
    TCountingPages Pages;
    const int64_t Before = MemoryManager.InUse;
    // The ten pages the shared cache keeps after the commit are the first
    // ones (the first two slabs); the one empty slab kept may be a full-size one.
    const int64_t Kept = (8 + 16 + TVDBPageBufferPool::MaxSlabPages) * int64_t{4096} + 64 * 1024;
    for (const bool Commit : {true, false}) {
        const int64_t Start = MemoryManager.InUse;
        const int64_t Cached = Pages.SharedCache.GetCount();
        for (int I = 0; I < 2000; ++I) Pages.ReleasePage(Pages.AddNewPage(3, ptTableBlob));
        EXPECT_EQ(Pages.BufferPool.GetBuffersInUse(), 2000 + Cached);
        // 2,000 pages cost their bytes and less than a slab more.
        EXPECT_GE(MemoryManager.InUse - Before, 2000 * 4096);
        EXPECT_LT(MemoryManager.InUse - Start,
                  (2000 + TVDBPageBufferPool::MaxSlabPages) * int64_t{4096});
        if (Commit) {
            Pages.Commit(3);
        } else {
            Pages.Rollback(3);
        }
        EXPECT_EQ(Pages.BufferPool.GetBuffersInUse(), Pages.SharedCache.GetCount()) << Commit;
        EXPECT_LE(Pages.BufferPool.GetSlabCount(), 3u) << Commit;
        EXPECT_LE(MemoryManager.InUse - Before, Kept) << Commit;
    }
}

// A closed store's mapped slab serves the next store's first mapped slab,
// so its pages need not be touched afresh; kept between the two, it is not
// counted.
TEST(PageBufferPool, ANewPoolStartsOnTheMappedSlabAClosedOneGaveBack) {
    // The slabs below the mapped size, then the first mapped one.
    const int32_t HeapPages = 8 + 16 + 32;
    ASSERT_GE(int64_t{64} * 4096, TVDBPageBufferPool::MappedSlabBytes);
    // Whatever another test left kept goes, so the closed store's slab is
    // the one kept.
    MemoryManager.ReleaseKeptMapped();
    const int64_t Before = MemoryManager.InUse;
    // The first buffer of the first mapped slab, taken and given back.
    const auto FirstMapped = [](TVDBPageBufferPool& Pool) {
        std::vector<std::pair<uint8_t*, TVDBPageBufferPool::TSlab*>> Taken(HeapPages + 1);
        for (auto& [Buffer, Slab] : Taken) {
            Buffer = Pool.Take(4096, Slab);
            std::memset(Buffer, 0x33, 4096);
        }
        EXPECT_EQ(Pool.GetSlabCount(), 4u);
        for (const auto& [Buffer, Slab] : Taken) Pool.Give(Buffer, Slab);
        return Taken.back().first;
    };
    uint8_t* Closed = nullptr;
    {
        TVDBPageBufferPool Pool;
        Closed = FirstMapped(Pool);
    }
    EXPECT_EQ(MemoryManager.InUse, Before);
    TVDBPageBufferPool Pool;
    std::vector<std::pair<uint8_t*, TVDBPageBufferPool::TSlab*>> Held(HeapPages + 1);
    for (auto& [Buffer, Slab] : Held) Buffer = Pool.Take(4096, Slab);
    EXPECT_EQ(Held.back().first, Closed);
    EXPECT_GE(MemoryManager.InUse - Before, int64_t{HeapPages + 64} * 4096);
    for (const auto& [Buffer, Slab] : Held) Pool.Give(Buffer, Slab);
}

// A large transaction's slabs, given back at its commit, serve the next
// large transaction: every buffer it takes is one the first touched.
TEST(PageBufferPool, ALargeTransactionsSlabsServeTheNextOne) {
    MemoryManager.ReleaseKeptMapped();
    TCountingPages Pages;
    // Every buffer of nine slabs (8 to 2,048 pages) touched.
    constexpr int Count = (8 << 9) - 8;
    std::set<uint8_t*> Touched;
    for (int I = 0; I < Count; ++I) {
        TVDBPage* Page = Pages.AddNewPage(3, ptTableBlob);
        Touched.insert(Page->Buffer);
        Pages.ReleasePage(Page);
    }
    EXPECT_EQ(Pages.BufferPool.GetSlabCount(), 9u);
    Pages.Commit(3);
    EXPECT_GT(MemoryManager.GetKeptMappedCount(), 1);
    int Fresh = 0;
    for (int I = 0; I < Count - 100; ++I) {
        TVDBPage* Page = Pages.AddNewPage(3, ptTableBlob);
        if (Touched.count(Page->Buffer) == 0) ++Fresh;
        Pages.ReleasePage(Page);
    }
    EXPECT_EQ(Fresh, 0);
    Pages.Rollback(3);
}

// A slab the limit refuses leaves the page its own block while that fits:
// the pool never makes a page fail that fits on its own.
TEST(PageBufferPool, UnderTheMemoryLimitAPageStillGetsABlockOfItsOwn) {
    TCountingPages Pages;
    std::vector<TVDBPage*> Held;
    {
        TLimit Limit(MemoryManager.InUse + 3 * 4096 + 100);
        for (int I = 0; I < 3; ++I) Held.push_back(Pages.AddNewPage(1, ptTableBlob));
        EXPECT_EQ(Pages.BufferPool.GetSlabCount(), 0u);
        for (TVDBPage* Page : Held) {
            EXPECT_EQ(Page->BufferSlab, nullptr);
            EXPECT_EQ(MemoryManager.GetMemSize(Page->Buffer), 4096);
        }
        // The fourth page passes the limit, with the memory manager's code.
        EXPECT_EQ(NativeErrorOf([&] { Pages.AddNewPage(1, ptTableBlob); }),
                  VDBError::MemoryLimitExceeded);
    }
    for (TVDBPage* Page : Held) Pages.ReleasePage(Page);
    Pages.Rollback(1);
}

TEST(PageBufferPool, APooledBufferGrowsIntoABlockOfItsOwn) {
    TCountingPages Pages;
    TVDBPage* Page = Pages.AddNewPage(1, ptTableIndex);
    ASSERT_NE(Page->BufferSlab, nullptr);
    Page->GetPageData()[5] = 42;
    Page->GetPageBuffer()[4095] = 7;
    Page->ExpandBuffer(5000);
    EXPECT_EQ(Page->BufferSlab, nullptr);
    EXPECT_EQ(MemoryManager.GetMemSize(Page->Buffer), 5000);
    EXPECT_EQ(Page->GetPageData()[5], 42);
    EXPECT_EQ(Page->GetPageBuffer()[4095], 7);
    EXPECT_EQ(Pages.BufferPool.GetBuffersInUse(), 0);
    Pages.ReleasePage(Page);
    Pages.Rollback(1);
}

}  // namespace page_pool
