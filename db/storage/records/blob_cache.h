// The BLOB cache of record buffers: one entry per BLOB field of a record
// buffer that has been read or set, and the 32-bit handles that record
// buffers hold instead of pointers.
//
// Record buffers are copied freely (the dataset keeps copies, cursors swap
// buffers), so the 4 bytes behind a BLOB field's address may be a copy of a
// handle whose entry is long gone. A handle is therefore never a pointer:
// its low 16 bits name a slot of the table, its high 16 bits the slot's
// generation when the entry was made. Freeing an entry moves the slot's
// generation on, so an old handle no longer matches and counts as "none".
// Freed slots are reused oldest first and only once many are free, so the
// same slot and generation come back only after millions of entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "db/storage/table/blob_work_stream.h"

struct TVDBBlobCacheEntry {
    int32_t BlockCount = 0;
    int64_t UncompressedSize = 0;
    // Set through the cursor and not yet stored.
    bool Modified = false;
    // The size of Bytes' block when the cache made it (CopyData), else 0:
    // only such a block can serve another value once the entry goes. (Here
    // it fills the gap after Modified: a slot of 64 bytes keeps finding an
    // entry by its handle a shift, not a division.)
    int32_t Capacity = 0;
    // The stored (compressed block) bytes, StoredSize of them; nullptr for
    // an empty value. Data points into Bytes, which BLOB streams opened
    // over the value may share: they are never changed in place, only
    // replaced (SetData, ShareData, FreeData).
    const uint8_t* Data = nullptr;
    int64_t StoredSize = 0;
    TVDBSharedBlobBytes Bytes;
};

using TVDBBlobHandle = uint32_t;
inline constexpr TVDBBlobHandle NoBlobHandle = 0;

class TVDBBlobCache {
public:
    TVDBBlobCache() = default;
    // Frees every entry still listed.
    ~TVDBBlobCache();
    TVDBBlobCache(const TVDBBlobCache&) = delete;
    TVDBBlobCache& operator=(const TVDBBlobCache&) = delete;

    // A new empty entry and its handle; 30681 when the table is full.
    TVDBBlobHandle NewEntry(TVDBBlobCacheEntry*& Entry);
    // The live entry of a handle, nullptr for a stale or unknown one.
    TVDBBlobCacheEntry* Find(TVDBBlobHandle Handle) const;
    // Frees the entry and its data; a stale handle does nothing.
    void Free(TVDBBlobHandle Handle) { FreeUnlessModified(Handle, false); }
    // The same, except that with KeepModified a modified entry stays; false
    // then, true otherwise. One look-up of the handle.
    bool FreeUnlessModified(TVDBBlobHandle Handle, bool KeepModified);
    // Replaces the entry's data with a copy of Size bytes (none for 0).
    static void SetData(TVDBBlobCacheEntry& Entry, const void* Source, int64_t Size);
    // The same for an entry of this cache: a small value goes into a block
    // a freed entry left, when one is large enough.
    void CopyData(TVDBBlobCacheEntry& Entry, const void* Source, int64_t Size);
    // A block for Size stored bytes that the caller fills and hands to
    // PutBlock; until then the entry is untouched, so a read that fails
    // half-way leaves it as it was. Up to MaxSpareSize a freed entry's block
    // serves when one is large enough; nothing else shares the block.
    struct TBlock {
        TVDBSharedBlobBytes Bytes;
        // The block's size when it may serve another value later, else 0.
        int32_t Capacity = 0;
        uint8_t* Data() const { return const_cast<uint8_t*>(Bytes.get()); }
    };
    TBlock TakeBlock(int64_t Size);
    // The entry's data becomes the first Size bytes of the filled block.
    static void PutBlock(TVDBBlobCacheEntry& Entry, TBlock&& Block, int64_t Size) {
        ShareData(Entry, std::move(Block.Bytes), Size);
        Entry.Capacity = Block.Capacity;
    }
    // Replaces the entry's data with Size of the shared bytes, no copy.
    static void ShareData(TVDBBlobCacheEntry& Entry, TVDBSharedBlobBytes Bytes, int64_t Size);
    static void FreeData(TVDBBlobCacheEntry& Entry) noexcept;

    int32_t GetCount() const { return Count; }

    // Slots the table can hold.
    static constexpr uint32_t MaxSlots = 65535;
    // Slots kept free before one is reused.
    static constexpr size_t ReuseAfter = 1024;
    // Blocks of freed entries kept for CopyData, and the largest kept.
    static constexpr size_t MaxSpares = 8;
    static constexpr int64_t MaxSpareSize = 4096;
    size_t GetSpareCount() const { return SpareCount; }

private:
    // The entry lives in its slot: a deque keeps it in place as slots are
    // added, so no entry is an allocation of its own.
    struct TSlot {
        TVDBBlobCacheEntry Entry;
        bool Live = false;
        uint16_t Generation = 1;
    };
    static_assert(sizeof(TSlot) == 64);
    // A record read loads its small value into an entry that goes again at
    // the next record: without spares each read made and freed two heap
    // blocks (the bytes and what shares them). A block is kept only when no
    // stream shares it any more, so a kept block is changed by no one else.
    using TSpare = TBlock;
    // A kept block of at least Size bytes (up to MaxSpareSize), else a new one.
    void TakeSpare(int64_t Size, TBlock& Taken);
    void KeepSpare(TVDBBlobCacheEntry& Entry);

    std::deque<TSlot> Slots;
    std::deque<uint32_t> FreeSlots;
    int32_t Count = 0;
    std::array<TSpare, MaxSpares> Spares;
    size_t SpareCount = 0;
};
