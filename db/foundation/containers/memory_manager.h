// The engine's one allocator.
//
// Every engine buffer (record buffers, page images, value data, memory
// streams, compression buffers, key buffers) comes from MemoryManager. Each
// block carries 13 bytes of bookkeeping, laid out without gaps:
//
//   offset 0      int32   requested size (low 32 bits)
//   offset 4      uint8   allocation method (0 heap, 1 mapped pages, 2 system heap,
//                         3 mapped pages with room to grow in place)
//   offset 5      uint32  header signature 0xACCACCAC
//   offset 9      size    the caller's data   <- the pointer handed out
//   offset 9+size uint32  trailer signature 0xACCEACCE
//
// So a bad pointer is caught by the header test and a write past the end by
// the trailer test when the block is freed. The caller's pointer is 9 bytes
// past the allocation and therefore unaligned: read and write typed values in
// it only through endian.h.
//
// InUse counts the requested sizes of the live blocks (not the guards); a
// non-zero Limit refuses allocations that would push InUse past it. Blocks are
// at most 2 GiB - 14 bytes: the header holds a 32-bit size.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/scope/scope_exit.h"

inline constexpr uint32_t MemoryHeaderSignature = 0xACCACCACu;
inline constexpr uint32_t MemoryTrailerSignature = 0xACCEACCEu;
inline constexpr int MemoryHeaderSize = 9;
inline constexpr int MemoryBlockOverhead = 13;

class TVDBMemoryManager {
public:
    constexpr TVDBMemoryManager() = default;
    ~TVDBMemoryManager();
    TVDBMemoryManager(const TVDBMemoryManager&) = delete;
    TVDBMemoryManager& operator=(const TVDBMemoryManager&) = delete;

    // The method for a block of Size bytes in total (data plus 13): the first
    // row of the size table whose threshold is at least Size; 255 when the
    // block is larger than any row allows.
    static uint8_t SelectAllocationMethod(int64_t Size);

    // Size fresh bytes, contents undefined.
    void* GetMem(int64_t Size);
    // Size zero bytes.
    void* AllocMem(int64_t Size);
    // Size fresh bytes (contents undefined) in pages mapped for this block
    // alone (method 1), starting at a 2 MiB boundary, with the system asked
    // to back them with large pages. For big pools of buffers that are
    // filled at once: on virtual machines that map guest memory in
    // software, each first touch of a small page costs tens of microseconds,
    // a large page once per 2 MiB. Limit, count and freeing as GetMem.
    // With MaxSize above Size, the largest mapped block kept from an earlier
    // free (see KeptMappedMax) that holds MinSize (Size when 0) to MaxSize
    // bytes and that the limit lets be counted serves instead: the block
    // then has the kept block's size, which the caller reads with
    // GetMemSize.
    void* GetMappedMem(int64_t Size, int64_t MaxSize = 0, int64_t MinSize = 0);
    // Size bytes (contents undefined) at a large-page boundary, as
    // GetMappedMem's, in a mapping of at least Reserve bytes (method 3)
    // that GrowReservedMem lets the block grow into without moving or
    // copying it. Only the block's size
    // counts against the limit and in InUse; the system backs the rest of
    // the mapping with pages only as they are first written. A store that
    // grows by copying its block into a larger one touches fresh pages for
    // every copy, which was most of a large result's time. nullptr when
    // the system refuses the mapping (the caller takes a plain block).
    void* GetReservedMem(int64_t Size, int64_t Reserve);
    // The block of GetReservedMem at NewSize, in place: 30004 past the
    // limit; false when NewSize passes its reserve or the block is not one
    // of GetReservedMem's. The block is unchanged but for a true answer.
    bool GrowReservedMem(void* P, int64_t NewSize);
    // Whether P is a block of GetReservedMem (one GrowReservedMem may grow).
    bool IsReservedMem(const void* P) const;
    // The size the block was allocated with; 0 for nil.
    int64_t GetMemSize(const void* P) const;
    // Frees the block and clears the caller's pointer.
    void FreeAndNillMem(void*& P);
    template <class T>
    void FreeAndNillMem(T*& P) {
        void* Raw = P;
        TScopeExit Back([&] { P = static_cast<T*>(Raw); });
        FreeAndNillMem(Raw);
    }
    // Replaces the block with one of NewSize bytes holding the old contents;
    // with ZeroFillGrowth the bytes past the old size are zero.
    void ReallocMem(void*& P, int64_t NewSize, bool ZeroFillGrowth);
    template <class T>
    void ReallocMem(T*& P, int64_t NewSize, bool ZeroFillGrowth) {
        void* Raw = P;
        TScopeExit Back([&] { P = static_cast<T*>(Raw); });
        ReallocMem(Raw, NewSize, ZeroFillGrowth);
    }
    template <class T>
    void ReallocMemZeroed(T*& P, int64_t NewSize) {
        ReallocMem(P, NewSize, true);
    }

    // Free physical memory (MemAvailable), or Limit when a smaller limit is set.
    int64_t GetAvailableMemory();

    // Heap blocks from KeptBlockMin to KeptBlockMax bytes in total: the last
    // one freed is kept back (not counted in InUse) and serves the next
    // request it fits at least half filled. A value written and stored one
    // after the other, each in a block of its own, otherwise makes the heap
    // give its memory back to the system and take fresh memory again for
    // every value, and first touches of fresh memory are slow.
    static constexpr int64_t KeptBlockMin = int64_t{64} << 10;
    static constexpr int64_t KeptBlockMax = int64_t{16} << 20;
    // Mapped blocks up to KeptMappedMax bytes in total each: up to
    // KeptMappedCount of those freed, KeptMappedTotal bytes together, are
    // kept back (not counted in InUse, their pages still touched) for
    // GetMappedMem callers that take any size in a range; when they would
    // pass either bound the smallest go first. A page store's buffer slabs
    // are mapped blocks, and a large transaction gives back several at its
    // end: the next one, or a store made after another was closed,
    // otherwise touches fresh pages for everything it holds, and the
    // system's zeroing of fresh pages was most of a large write's time.
    static constexpr int64_t KeptMappedMax = int64_t{16} << 20;
    static constexpr int KeptMappedCount = 8;
    static constexpr int64_t KeptMappedTotal = int64_t{32} << 20;
    // Gives the kept mapped blocks, the reserved one too, back to the
    // system (the process's memory is wanted elsewhere, or a test needs to
    // start without them).
    void ReleaseKeptMapped();
    // The last block of GetReservedMem freed is kept (not counted in InUse,
    // its touched pages left for the system to take back when it needs
    // them) for the next GetReservedMem it has room for. Gives it back.
    void ReleaseKeptReserved();
    bool HasKeptReserved() const;
    // The kept mapped blocks and their bytes, for tests.
    int GetKeptMappedCount();
    int64_t GetKeptMappedBytes();

    std::atomic<int64_t> Limit{0};  // 0: no limit
    std::atomic<int64_t> InUse{0};
    std::atomic<int64_t> LastAvailable{0};

private:
    // 30004 when Size more bytes would pass the limit; 30015 for a size a
    // block cannot hold.
    void CheckRequest(int64_t Size);
    unsigned char* MarkBlock(unsigned char* Block, uint8_t Method, int64_t Size);
    // Maps Bytes (mmap's Flags added) whose first byte is at a large-page
    // boundary, the small page before it mapped for the header; 30015
    // when the system refuses.
    static unsigned char* MapAtLargePage(uintptr_t Bytes, int Flags);
    void ReleaseBlock(unsigned char* Block, uint8_t Method, int64_t Total);
    // The kept block when it holds Total bytes and not twice as many; else
    // nullptr (and the block stays kept).
    unsigned char* TakeKeptBlock(int64_t Total);
    // Keeps a heap block of a size worth keeping; false when it is not kept.
    bool KeepBlock(unsigned char* Block, uint8_t Method, int64_t Total);
    // The largest kept mapped block that holds MinSize to MaxSize bytes and
    // that the limit lets be counted; else nullptr (and every block stays
    // kept).
    unsigned char* TakeKeptMapped(int64_t MinSize, int64_t MaxSize);
    // Keeps a freed mapped block of Total bytes, the smallest kept ones
    // making room; false when it is the one that gives way.
    bool KeepMapped(unsigned char* Block, int64_t Total);

    // Keeps a freed block of GetReservedMem in place of the one kept before.
    bool KeepReserved(unsigned char* Block, int64_t Total);

    std::atomic<unsigned char*> KeptBlock{nullptr};
    std::atomic<unsigned char*> KeptReserved{nullptr};
    // Kept mapped blocks (their headers' size fields stay, the signatures
    // are cleared), the first KeptMappedUsed of the array, under
    // KeptMappedLock: taken and given back only with whole slabs, so the
    // lock is rare.
    std::mutex KeptMappedLock;
    unsigned char* KeptMapped[KeptMappedCount] = {};
    int KeptMappedUsed = 0;
};

extern TVDBMemoryManager MemoryManager;

// Owner of a MemoryManager block that a caller only reads and lets go, so the
// block is given back when the code reading it throws. The deleter frees
// quietly, since it runs while another exception unwinds and destructors
// never throw; on the normal path free with FreeMemoryBlock, which still
// reports a damaged guard.
struct TMemoryBlockFree {
    void operator()(void* P) const noexcept;
};
using TMemoryBlock = std::unique_ptr<void, TMemoryBlockFree>;

// Frees the owned block now, raising as FreeAndNillMem does; the owner is
// empty afterwards either way.
void FreeMemoryBlock(TMemoryBlock& Block);

// Copies Count bytes between areas that may overlap (B-tree entry shifts).
void SafeMove(const void* Source, void* Dest, int32_t Count);

// Reads the MemAvailable line of a /proc/meminfo text, in bytes; -1 when absent.
int64_t ParseMemAvailable(const char* MemInfoText);
