// Page buffers cut from memory-manager slabs.
#include "db/storage/pages/page_buffer_pool.h"

#include <algorithm>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"

struct TVDBPageBufferPool::TSlab {
    uint8_t* Memory = nullptr;
    int32_t BufferSize = 0;
    int32_t Count = 0;
    // Buffers handed out and not given back.
    int32_t Used = 0;
    // Buffers from Fresh on were never handed out; given-back ones wait in
    // Free. A new slab is thus not walked (nor touched) before it is used.
    int32_t Fresh = 0;
    std::vector<uint8_t*> Free;

    bool HasRoom() const { return Fresh < Count || !Free.empty(); }
};

// Out of line: the slab type is complete only here.
TVDBPageBufferPool::TVDBPageBufferPool() = default;

TVDBPageBufferPool::~TVDBPageBufferPool() {
    // A damaged guard is logged: a destructor cannot raise.
    for (auto& Slab : Slabs) LogIfRaises([&] { MemoryManager.FreeAndNillMem(Slab->Memory); });
}

uint8_t* TVDBPageBufferPool::Take(int32_t BufferSize, TSlab*& Slab) {
    std::lock_guard<std::mutex> Guard(Lock);
    if (Current == nullptr || Current->BufferSize != BufferSize || !Current->HasRoom()) {
        Current = nullptr;
        for (auto& Each : Slabs) {
            if (Each->BufferSize == BufferSize && Each->HasRoom()) {
                Current = Each.get();
                break;
            }
        }
        if (Current == nullptr) Current = NewSlab(BufferSize);
        if (Current == nullptr) return nullptr;
    }
    uint8_t* Buffer = nullptr;
    if (!Current->Free.empty()) {
        Buffer = Current->Free.back();
        Current->Free.pop_back();
    } else {
        Buffer = Current->Memory + int64_t{Current->Fresh} * BufferSize;
        ++Current->Fresh;
    }
    ++Current->Used;
    ++InUse;
    Slab = Current;
    return Buffer;
}

void TVDBPageBufferPool::Give(uint8_t* Buffer, TSlab* Slab) {
    std::lock_guard<std::mutex> Guard(Lock);
    Slab->Free.push_back(Buffer);
    --Slab->Used;
    --InUse;
    if (Slab->Used > 0) {
        if (Current == nullptr || !Current->HasRoom()) Current = Slab;
        return;
    }
    // Emptied: kept when it is the only empty slab (the next transaction
    // starts on it), else the smaller of the two empty ones goes.
    TSlab* OtherEmpty = nullptr;
    for (auto& Each : Slabs) {
        if (Each.get() != Slab && Each->Used == 0) OtherEmpty = Each.get();
    }
    if (OtherEmpty == nullptr) {
        if (Current == nullptr || !Current->HasRoom()) Current = Slab;
        return;
    }
    FreeSlab(OtherEmpty->Count < Slab->Count ? OtherEmpty : Slab);
}

TVDBPageBufferPool::TSlab* TVDBPageBufferPool::NewSlab(int32_t BufferSize) {
    // A slab only of pages that the ones before it were too few for: a small
    // store holds one small slab, a large transaction a few big ones.
    const size_t Doublings = std::min<size_t>(Slabs.size(), 8);
    const int32_t Count = std::min(MaxSlabPages, FirstSlabPages << Doublings);
    auto Slab = std::make_unique<TSlab>();
    const int64_t Bytes = int64_t{Count} * BufferSize;
    try {
        // A big slab is filled page by page as a transaction
        // grows: pages mapped for it alone, in large pages where the system
        // has them, cost far fewer first-touch faults, and go back to the
        // system whole when the slab is freed. A mapped slab that this or
        // another store gave back, of any mapped size up to the largest,
        // serves instead: its pages are touched already, and fresh pages
        // cost the system's zeroing on first touch.
        Slab->Memory = static_cast<uint8_t*>(
            Bytes >= MappedSlabBytes
                ? MemoryManager.GetMappedMem(Bytes, int64_t{MaxSlabPages} * BufferSize,
                                             MappedSlabBytes)
                : MemoryManager.GetMem(Bytes));
    } catch (const EVDBException&) {
        // Refused (the memory limit): the caller asks for the one buffer.
        return nullptr;
    }
    Slab->BufferSize = BufferSize;
    Slab->Count = static_cast<int32_t>(MemoryManager.GetMemSize(Slab->Memory) / BufferSize);
    // Give then never allocates (it runs in page destructors).
    Slab->Free.reserve(static_cast<size_t>(Slab->Count));
    Slabs.push_back(std::move(Slab));
    return Slabs.back().get();
}

void TVDBPageBufferPool::FreeSlab(TSlab* Slab) {
    if (Current == Slab) Current = nullptr;
    const auto At = std::find_if(Slabs.begin(), Slabs.end(),
                                 [Slab](const std::unique_ptr<TSlab>& Each) { return Each.get() == Slab; });
    std::unique_ptr<TSlab> Gone = std::move(*At);
    Slabs.erase(At);
    // Runs while a page is destroyed: a damaged guard is logged, not raised.
    LogIfRaises([&] { MemoryManager.FreeAndNillMem(Gone->Memory); });
}

size_t TVDBPageBufferPool::GetSlabCount() {
    std::lock_guard<std::mutex> Guard(Lock);
    return Slabs.size();
}

int64_t TVDBPageBufferPool::GetBuffersInUse() {
    std::lock_guard<std::mutex> Guard(Lock);
    return InUse;
}
