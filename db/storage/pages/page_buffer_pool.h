// TVDBPageBufferPool: the page buffers of one page manager, cut from slabs.
//
// A transaction holds every page it changes or adds until its commit, so a
// large one holds thousands of page buffers at once. As single heap blocks
// they made the heap slow: each new page searched the allocator's free lists
// among thousands of page-sized blocks. The pool takes memory-manager blocks
// of many pages at once (the first small, each further one twice the last, up
// to MaxSlabPages) and hands out their pages; a buffer given back serves the
// next page, and a slab none of whose pages is in use goes back to the memory
// manager (one empty slab is kept for the next transaction). So a committed
// or rolled-back transaction returns its memory, and the memory manager's
// count and limit see every byte the pool holds. Mapped slabs freed are kept
// by the memory manager (uncounted, a few) and serve the next mapped slabs of
// this or another pool at their own sizes, so the next large transaction, or
// a store opened after another was closed, reuses touched memory.
//
// A buffer handed out keeps the bytes of the page that had it last: the
// caller clears what it does not write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TVDBPageBufferPool {
public:
    // Pages of the first slab and the most pages of one slab.
    static constexpr int32_t FirstSlabPages = 8;
    static constexpr int32_t MaxSlabPages = 2048;
    // Slabs from this size on are mapped pages of their own (malloc would map
    // them too, and its trimming of them repeats first touches).
    static constexpr int64_t MappedSlabBytes = int64_t{256} << 10;

    TVDBPageBufferPool();
    ~TVDBPageBufferPool();
    TVDBPageBufferPool(const TVDBPageBufferPool&) = delete;
    TVDBPageBufferPool& operator=(const TVDBPageBufferPool&) = delete;

    struct TSlab;
    // A buffer of BufferSize bytes and the slab it belongs to; nullptr when
    // the memory manager refuses a new slab (its limit): the caller then
    // asks the memory manager for the one buffer, which may still fit.
    uint8_t* Take(int32_t BufferSize, TSlab*& Slab);
    // Gives back a buffer Take handed out.
    void Give(uint8_t* Buffer, TSlab* Slab);

    // For tests: slabs held, buffers handed out and not given back.
    size_t GetSlabCount();
    int64_t GetBuffersInUse();

private:
    TSlab* NewSlab(int32_t BufferSize);
    void FreeSlab(TSlab* Slab);

    std::mutex Lock;
    std::vector<std::unique_ptr<TSlab>> Slabs;
    // A slab with a free buffer, tried first (nullptr: search).
    TSlab* Current = nullptr;
    int64_t InUse = 0;
};
