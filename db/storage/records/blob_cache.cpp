// The BLOB cache's entries and generation-counted handles.
#include "db/storage/records/blob_cache.h"

#include <cstring>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/records/records_errors.h"

TVDBBlobCache::~TVDBBlobCache() = default;

TVDBBlobHandle TVDBBlobCache::NewEntry(TVDBBlobCacheEntry*& Entry) {
    uint32_t Index = 0;
    if (FreeSlots.size() > ReuseAfter || (Slots.size() >= MaxSlots && !FreeSlots.empty())) {
        Index = FreeSlots.front();
        FreeSlots.pop_front();
    } else if (Slots.size() < MaxSlots) {
        Slots.emplace_back();
        Index = static_cast<uint32_t>(Slots.size() - 1);
    } else {
        throw EVDBException(VDBError::BlobCacheFull, "Blob cache is full");
    }
    TSlot& Slot = Slots[Index];
    Slot.Live = true;
    ++Count;
    Entry = &Slot.Entry;
    return static_cast<TVDBBlobHandle>(Slot.Generation) << 16 | (Index + 1);
}

TVDBBlobCacheEntry* TVDBBlobCache::Find(TVDBBlobHandle Handle) const {
    const uint32_t Index = (Handle & 0xFFFF) - 1;
    if ((Handle & 0xFFFF) == 0 || Index >= Slots.size()) return nullptr;
    const TSlot& Slot = Slots[Index];
    if (!Slot.Live || Slot.Generation != Handle >> 16) return nullptr;
    // Entries are handed out for change; the cache's own constness covers
    // its slots, not what callers do with an entry.
    return const_cast<TVDBBlobCacheEntry*>(&Slot.Entry);
}

bool TVDBBlobCache::FreeUnlessModified(TVDBBlobHandle Handle, bool KeepModified) {
    TVDBBlobCacheEntry* Entry = Find(Handle);
    if (Entry == nullptr) return true;
    if (KeepModified && Entry->Modified) return false;
    const uint32_t Index = (Handle & 0xFFFF) - 1;
    TSlot& Slot = Slots[Index];
    Slot.Live = false;
    KeepSpare(Slot.Entry);
    Slot.Entry = TVDBBlobCacheEntry{};
    // Generation 0 is skipped so that no live handle is ever 0 in its high
    // half by wrapping, which keeps handles easy to tell from old zeros.
    Slot.Generation = Slot.Generation == 0xFFFF ? 1 : static_cast<uint16_t>(Slot.Generation + 1);
    FreeSlots.push_back(Index);
    --Count;
    return true;
}

void TVDBBlobCache::SetData(TVDBBlobCacheEntry& Entry, const void* Source, int64_t Size) {
    TMemoryBlock Copy(Size > 0 ? MemoryManager.GetMem(Size) : nullptr);
    if (Size > 0) std::memcpy(Copy.get(), Source, static_cast<size_t>(Size));
    ShareData(Entry, ShareMemoryBlock(Copy), Size);
}

// Inlined: every small value read passes here.
[[gnu::always_inline]] inline void TVDBBlobCache::TakeSpare(int64_t Size, TBlock& Taken) {
    for (size_t I = SpareCount; I-- > 0;) {
        if (Spares[I].Capacity < Size) continue;
        Taken = std::move(Spares[I]);
        if (I != --SpareCount) Spares[I] = std::move(Spares[SpareCount]);
        return;
    }
    // Rounded up, so that a value a little longer than the last one still
    // fits the block it leaves.
    Taken.Capacity = static_cast<int32_t>((Size + 63) / 64 * 64);
    TMemoryBlock Block(MemoryManager.GetMem(Taken.Capacity));
    Taken.Bytes = ShareMemoryBlock(Block);
}

void TVDBBlobCache::CopyData(TVDBBlobCacheEntry& Entry, const void* Source, int64_t Size) {
    if (Size <= 0 || Size > MaxSpareSize) return SetData(Entry, Source, Size);
    TBlock Taken;
    TakeSpare(Size, Taken);
    std::memcpy(Taken.Data(), Source, static_cast<size_t>(Size));
    PutBlock(Entry, std::move(Taken), Size);
}

TVDBBlobCache::TBlock TVDBBlobCache::TakeBlock(int64_t Size) {
    TBlock Taken;
    if (Size > MaxSpareSize) {
        TMemoryBlock Block(MemoryManager.GetMem(Size));
        Taken.Bytes = ShareMemoryBlock(Block);
    } else if (Size > 0) {
        TakeSpare(Size, Taken);
    }
    return Taken;
}

void TVDBBlobCache::KeepSpare(TVDBBlobCacheEntry& Entry) {
    if (Entry.Capacity <= 0 || SpareCount == MaxSpares || Entry.Bytes.use_count() != 1) return;
    Spares[SpareCount++] = {std::move(Entry.Bytes), Entry.Capacity};
    FreeData(Entry);
}

void TVDBBlobCache::ShareData(TVDBBlobCacheEntry& Entry, TVDBSharedBlobBytes Bytes, int64_t Size) {
    Entry.Bytes = std::move(Bytes);
    Entry.Data = Entry.Bytes.get();
    Entry.StoredSize = Entry.Data != nullptr && Size > 0 ? Size : 0;
    Entry.Capacity = 0;
}

void TVDBBlobCache::FreeData(TVDBBlobCacheEntry& Entry) noexcept {
    Entry.Bytes.reset();
    Entry.Data = nullptr;
    Entry.StoredSize = 0;
    Entry.Capacity = 0;
}
