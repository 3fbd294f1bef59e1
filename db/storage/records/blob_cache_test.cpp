// The BLOB cache's handles: an entry stays where it is while others come
// and go, and a freed entry's handle never finds its slot's next entry.
#include "db/storage/records/blob_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(BlobCache, AnEntryStaysInPlaceWhileManyOthersComeAndGo) {
    TVDBBlobCache Cache;
    TVDBBlobCacheEntry* First = nullptr;
    const TVDBBlobHandle Kept = Cache.NewEntry(First);
    const uint8_t Bytes[] = {1, 2, 3};
    TVDBBlobCache::SetData(*First, Bytes, 3);
    First->Modified = true;
    std::vector<TVDBBlobHandle> Others;
    for (int I = 0; I < 5000; ++I) {
        TVDBBlobCacheEntry* Entry = nullptr;
        Others.push_back(Cache.NewEntry(Entry));
        TVDBBlobCache::SetData(*Entry, Bytes, I % 3 + 1);
        if (I % 2 == 0) Cache.Free(Others[static_cast<size_t>(I / 2)]);
    }
    ASSERT_EQ(Cache.Find(Kept), First);
    EXPECT_TRUE(First->Modified);
    EXPECT_EQ(First->StoredSize, 3);
    EXPECT_EQ(std::vector<uint8_t>(First->Data, First->Data + 3),
              std::vector<uint8_t>(Bytes, Bytes + 3));
    EXPECT_EQ(Cache.GetCount(), 1 + 5000 - 2500);
}

// Slots come back after enough are free: the old handle must not find the
// new entry of its slot, which starts empty.
TEST(BlobCache, AFreedHandleNeverFindsItsSlotsNextEntry) {
    TVDBBlobCache Cache;
    std::vector<TVDBBlobHandle> Freed;
    const uint8_t Bytes[] = {9};
    for (size_t I = 0; I < TVDBBlobCache::ReuseAfter + 10; ++I) {
        TVDBBlobCacheEntry* Entry = nullptr;
        Freed.push_back(Cache.NewEntry(Entry));
        TVDBBlobCache::SetData(*Entry, Bytes, 1);
        Entry->Modified = true;
    }
    for (const TVDBBlobHandle Handle : Freed) Cache.Free(Handle);
    TVDBBlobCacheEntry* Reused = nullptr;
    const TVDBBlobHandle Fresh = Cache.NewEntry(Reused);
    EXPECT_EQ(Fresh & 0xFFFF, Freed.front() & 0xFFFF) << "the oldest free slot comes back";
    EXPECT_EQ(Cache.Find(Freed.front()), nullptr);
    EXPECT_EQ(Cache.Find(Fresh), Reused);
    EXPECT_EQ(Reused->Data, nullptr);
    EXPECT_EQ(Reused->StoredSize, 0);
    EXPECT_FALSE(Reused->Modified);
    Cache.Free(Freed.front());
    EXPECT_EQ(Cache.Find(Fresh), Reused) << "a stale handle frees nothing";
}

}  // namespace
