// The BLOB cache's handles: an entry stays where it is while others come
// and go, and a freed entry's handle never finds its slot's next entry.
#include "db/storage/records/blob_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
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

// A freed entry's block serves the next small value only when nothing
// shares it any more: a stream reading the old value keeps it.
TEST(BlobCache, AKeptBlockIsNeverOneAStreamStillReads) {
    TVDBBlobCache Cache;
    const std::vector<uint8_t> Old(100, 1), New(90, 2);
    TVDBBlobCacheEntry* First = nullptr;
    const TVDBBlobHandle FirstHandle = Cache.NewEntry(First);
    Cache.CopyData(*First, Old.data(), 100);
    const TVDBSharedBlobBytes Reader = First->Bytes;
    Cache.Free(FirstHandle);
    EXPECT_EQ(Cache.GetSpareCount(), 0u);

    TVDBBlobCacheEntry* Second = nullptr;
    const TVDBBlobHandle SecondHandle = Cache.NewEntry(Second);
    Cache.CopyData(*Second, New.data(), 90);
    EXPECT_NE(Second->Data, Reader.get());
    EXPECT_EQ(std::vector<uint8_t>(Reader.get(), Reader.get() + 100), Old);
    EXPECT_EQ(std::vector<uint8_t>(Second->Data, Second->Data + Second->StoredSize), New);
    Cache.Free(SecondHandle);
    EXPECT_EQ(Cache.GetSpareCount(), 1u);
}

// Kept blocks serve values that fit them, exactly sized; a larger value
// gets a block of its own, and one past the kept size is never kept.
TEST(BlobCache, KeptBlocksServeTheValuesThatFitThem) {
    TVDBBlobCache Cache;
    struct TCase {
        int64_t Size;
        bool FromKeptBlock;
        size_t KeptAfter;
    };
    // Each value is freed before the next one is copied.
    const TCase Cases[] = {{100, false, 1}, {120, true, 1},   {128, true, 1},   {129, false, 2},
                           {1, true, 2},    {4096, false, 3}, {4097, false, 3}, {64, true, 3}};
    std::set<const uint8_t*> Blocks;
    uint8_t Seed = 0;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Size);
        const std::vector<uint8_t> Bytes(static_cast<size_t>(Case.Size), ++Seed);
        TVDBBlobCacheEntry* Entry = nullptr;
        const TVDBBlobHandle Handle = Cache.NewEntry(Entry);
        Cache.CopyData(*Entry, Bytes.data(), Case.Size);
        EXPECT_EQ(Blocks.count(Entry->Data) == 1, Case.FromKeptBlock);
        EXPECT_EQ(Entry->StoredSize, Case.Size);
        EXPECT_EQ(std::vector<uint8_t>(Entry->Data, Entry->Data + Entry->StoredSize), Bytes);
        Blocks.insert(Entry->Data);
        Cache.Free(Handle);
        EXPECT_EQ(Cache.GetSpareCount(), Case.KeptAfter);
    }

    // A kept block whose entry then takes other bytes goes with them.
    TVDBBlobCacheEntry* Replaced = nullptr;
    const TVDBBlobHandle Handle = Cache.NewEntry(Replaced);
    const uint8_t Byte = 7;
    Cache.CopyData(*Replaced, &Byte, 1);
    TVDBBlobCache::SetData(*Replaced, &Byte, 1);
    Cache.Free(Handle);
    EXPECT_EQ(Cache.GetSpareCount(), 2u);
}

// A block the caller fills (a value read from several pages) comes from
// the kept blocks as a copied value does, and only a block of a kept size
// is kept again when its entry goes.
TEST(BlobCache, BlocksFilledByTheCallerAreKeptAsCopiedOnes) {
    TVDBBlobCache Cache;
    const uint8_t Byte = 9;
    TVDBBlobCacheEntry* First = nullptr;
    const TVDBBlobHandle FirstHandle = Cache.NewEntry(First);
    Cache.CopyData(*First, &Byte, 1);
    const uint8_t* KeptBlock = First->Data;
    Cache.Free(FirstHandle);
    const struct {
        int64_t Size;
        bool FromKeptBlock;
        size_t KeptAfter;
    } Cases[] = {{0, false, 1},
                 {TVDBBlobCache::MaxSpareSize + 1, false, 1},
                 {64, true, 1},
                 {TVDBBlobCache::MaxSpareSize, false, 2}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Size);
        TVDBBlobCache::TBlock Block = Cache.TakeBlock(Case.Size);
        EXPECT_EQ(Block.Data() == KeptBlock, Case.FromKeptBlock);
        if (Case.Size > 0) std::memset(Block.Data(), 5, static_cast<size_t>(Case.Size));
        TVDBBlobCacheEntry* Entry = nullptr;
        const TVDBBlobHandle Handle = Cache.NewEntry(Entry);
        TVDBBlobCache::PutBlock(*Entry, std::move(Block), Case.Size);
        EXPECT_EQ(Entry->StoredSize, Case.Size);
        EXPECT_EQ(Entry->Data == nullptr, Case.Size == 0);
        Cache.Free(Handle);
        EXPECT_EQ(Cache.GetSpareCount(), Case.KeptAfter);
    }
}

// A modified entry stays when the caller keeps modified ones; a stale
// handle frees nothing and counts as done.
TEST(BlobCache, FreeingKeepsAModifiedEntryOnlyWhenAsked) {
    struct TCase {
        bool Modified, KeepModified, Stale;
        bool Freed;
    };
    const TCase Cases[] = {{false, false, false, true},
                           {false, true, false, true},
                           {true, false, false, true},
                           {true, true, false, false},
                           {true, true, true, true}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Modified << Case.KeepModified << Case.Stale);
        TVDBBlobCache Cache;
        TVDBBlobCacheEntry* Entry = nullptr;
        const TVDBBlobHandle Handle = Cache.NewEntry(Entry);
        Entry->Modified = Case.Modified;
        if (Case.Stale) {
            Cache.Free(Handle);
            TVDBBlobCacheEntry* Other = nullptr;
            Cache.NewEntry(Other);
            Other->Modified = true;
        }
        const int32_t Before = Cache.GetCount();
        EXPECT_EQ(Cache.FreeUnlessModified(Handle, Case.KeepModified), Case.Freed);
        EXPECT_EQ(Cache.GetCount(), Before - (Case.Freed && !Case.Stale ? 1 : 0));
        EXPECT_EQ(Cache.Find(Handle) != nullptr, !Case.Freed);
    }
}

// No more than MaxSpares blocks stay kept.
TEST(BlobCache, OnlyAFewBlocksAreKept) {
    TVDBBlobCache Cache;
    std::vector<TVDBBlobHandle> Handles;
    const uint8_t Byte = 1;
    for (size_t I = 0; I < TVDBBlobCache::MaxSpares + 5; ++I) {
        TVDBBlobCacheEntry* Entry = nullptr;
        Handles.push_back(Cache.NewEntry(Entry));
        Cache.CopyData(*Entry, &Byte, 1);
    }
    for (const TVDBBlobHandle Handle : Handles) Cache.Free(Handle);
    EXPECT_EQ(Cache.GetSpareCount(), TVDBBlobCache::MaxSpares);
}

}  // namespace
