// Guarded allocation, accounting and limits of the engine's allocator.
#include "db/foundation/containers/memory_manager.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "platform/files/plain_file.h"

TVDBMemoryManager MemoryManager;

void TMemoryBlockFree::operator()(void* P) const noexcept {
    try {
        MemoryManager.FreeAndNillMem(P);
    } catch (...) {
        // The exception that unwinds is the one to report.
    }
}

void FreeMemoryBlock(TMemoryBlock& Block) {
    void* P = Block.release();
    MemoryManager.FreeAndNillMem(P);
}

namespace {

// Size-to-method table: the total block size (data plus guards) up to which a
// method is taken. Small and middle blocks come from the heap, the two "system"
// rows from the heap as well (method 2); method 1, mapped pages, is only ever
// released, never chosen, but a header that names it is honoured.
struct TMethodRow {
    int64_t UpTo;
    uint8_t Method;
};
constexpr TMethodRow MethodTable[] = {{726, 0}, {64500, 2}, {1048576, 0}, {2147483647, 2}};

constexpr uint8_t NoMethod = 255;

unsigned char* BlockOf(const void* P) {
    return const_cast<unsigned char*>(static_cast<const unsigned char*>(P)) - MemoryHeaderSize;
}

bool HeaderIsValid(const void* P) {
    return P && LoadUInt32(BlockOf(P) + 5) == MemoryHeaderSignature;
}

// Obtains Total bytes by Method. Throws a plain runtime_error; GetMem wraps it.
unsigned char* ObtainBlock(uint8_t Method, int64_t Total) {
    void* Block = nullptr;
    switch (Method) {
        case 0:
        case 2:
            Block = std::malloc(static_cast<std::size_t>(Total));
            break;
        case 1: {
            void* Map = mmap(nullptr, static_cast<std::size_t>(Total), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            Block = Map == MAP_FAILED ? nullptr : Map;
            break;
        }
        default:
            throw EVDBException::CreateFmt(VDBError::UnknownGetMemMethod,
                                           "Unknown GetMem method type: %d", Method);
    }
    if (!Block) throw std::bad_alloc();
    return static_cast<unsigned char*>(Block);
}

}  // namespace

uint8_t TVDBMemoryManager::SelectAllocationMethod(int64_t Size) {
    for (const TMethodRow& Row : MethodTable)
        if (Size <= Row.UpTo) return Row.Method;
    return NoMethod;
}

void TVDBMemoryManager::CheckRequest(int64_t Size) {
    if (Size == 0) throw EVDBException(VDBError::AllocateZeroBytes, "Cannot allocate 0 bytes");
    const int64_t Max = Limit.load(std::memory_order_relaxed);
    if (Max != 0 && Size > 0 && Size > Max - InUse.load(std::memory_order_relaxed))
        throw EVDBException::CreateFmt(VDBError::MemoryLimitExceeded,
                                       "Memory limit exceeded (Limit = %d bytes)", Max);
    // The header keeps the size in 32 bits: a larger request must be
    // refused here, not truncated into a block smaller than asked for.
    if (Size < 0 || Size > INT32_MAX)
        throw EVDBException::CreateFmt(
            VDBError::GetMemFailed, "GetMem error: %s",
            ("Cannot allocate " + std::to_string(Size) + " bytes: a block holds less than 2 GiB")
                .c_str());
}

unsigned char* TVDBMemoryManager::MarkBlock(unsigned char* Block, uint8_t Method, int64_t Size) {
    StoreInt32(Block, static_cast<int32_t>(Size));
    StoreUInt8(Block + 4, Method);
    StoreUInt32(Block + 5, MemoryHeaderSignature);
    StoreUInt32(Block + MemoryHeaderSize + Size, MemoryTrailerSignature);
    InUse.fetch_add(Size, std::memory_order_relaxed);
    return Block + MemoryHeaderSize;
}

void* TVDBMemoryManager::GetMem(int64_t Size) {
    CheckRequest(Size);
    const int64_t Total = Size + MemoryBlockOverhead;
    const uint8_t Method = SelectAllocationMethod(Total);
    unsigned char* Block = TakeKeptBlock(Total);
    if (Block != nullptr) return MarkBlock(Block, Method, Size);
    try {
        Block = ObtainBlock(Method, Total);
    } catch (const std::exception& E) {
        throw EVDBException::CreateFmt(VDBError::GetMemFailed, "GetMem error: %s", E.what());
    }
    return MarkBlock(Block, Method, Size);
}

void* TVDBMemoryManager::GetMappedMem(int64_t Size, int64_t MaxSize, int64_t MinSize) {
    CheckRequest(Size);
    if (MaxSize >= Size) {
        const int64_t From = MinSize > 0 ? std::min(MinSize, Size) : Size;
        if (unsigned char* Kept = TakeKeptMapped(From, MaxSize))
            return MarkBlock(Kept, 1, LoadInt32(Kept));
    }
    unsigned char* Data = MapAtLargePage(static_cast<uintptr_t>(Size) + 4, 0);
    return MarkBlock(Data - MemoryHeaderSize, 1, Size);
}

unsigned char* TVDBMemoryManager::MapAtLargePage(uintptr_t Bytes, int Flags) {
    // The data starts at a large-page boundary A, the header in the small
    // page before it: map enough to find A, then give back the head and the
    // tail around [A - page, end of trailer).
    const auto Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t Large = uintptr_t{2} << 20;
    const uintptr_t Length = Bytes + Large + 2 * Page;
    void* Map = mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | Flags, -1, 0);
    if (Map == MAP_FAILED) {
        throw EVDBException::CreateFmt(VDBError::GetMemFailed, "GetMem error: %s",
                                       std::strerror(errno));
    }
    const auto Start = reinterpret_cast<uintptr_t>(Map);
    const uintptr_t Data = (Start + Page + Large - 1) & ~(Large - 1);
    const uintptr_t Head = Data - Page;
    const uintptr_t End = (Data + Bytes + Page - 1) & ~(Page - 1);
    if (Head > Start) munmap(Map, Head - Start);
    if (Start + Length > End) munmap(reinterpret_cast<void*>(End), Start + Length - End);
    madvise(reinterpret_cast<void*>(Data), End - Data, MADV_HUGEPAGE);
    // The head page's start keeps the mapping's length for a block that
    // grows in place (its header, at the page's end, holds only the size).
    StoreInt64(reinterpret_cast<unsigned char*>(Head), static_cast<int64_t>(End - Head));
    return reinterpret_cast<unsigned char*>(Data);
}

namespace {

// The head page of a mapped block's mapping: the page its header is in.
uintptr_t MappingHead(const unsigned char* Block) {
    const auto Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return reinterpret_cast<uintptr_t>(Block) & ~(Page - 1);
}

// The bytes a reserved block's mapping has room for past its data's start.
int64_t ReservedRoom(const unsigned char* Block) {
    const uintptr_t Head = MappingHead(Block);
    const auto Length = static_cast<uintptr_t>(LoadInt64(reinterpret_cast<const unsigned char*>(Head)));
    return static_cast<int64_t>(Head + Length - reinterpret_cast<uintptr_t>(Block)) -
           MemoryBlockOverhead;
}

void UnmapReserved(unsigned char* Block) {
    if (Block == nullptr) return;
    const uintptr_t Head = MappingHead(Block);
    munmap(reinterpret_cast<void*>(Head),
           static_cast<size_t>(LoadInt64(reinterpret_cast<unsigned char*>(Head))));
}

}  // namespace

void* TVDBMemoryManager::GetReservedMem(int64_t Size, int64_t Reserve) {
    CheckRequest(Size);
    if (Reserve < Size || Reserve > INT32_MAX) return nullptr;
    // Reserves in powers of two from 64 MiB: the kept one serves a request
    // that asks a little more than the last (the free memory the caller
    // sizes it by moves from one statement to the next).
    int64_t Rounded = int64_t{64} << 20;
    while (Rounded < Reserve) Rounded *= 2;
    Reserve = std::min<int64_t>(Rounded, INT32_MAX - MemoryBlockOverhead);
    unsigned char* Kept = KeptReserved.exchange(nullptr);
    if (Kept != nullptr) {
        if (ReservedRoom(Kept) >= Reserve) return MarkBlock(Kept, 3, Size);
        UnmapReserved(Kept);
    }
    unsigned char* Data = nullptr;
    try {
        Data = MapAtLargePage(static_cast<uintptr_t>(Reserve) + 4, MAP_NORESERVE);
    } catch (const EVDBException&) {
        return nullptr;
    }
    return MarkBlock(Data - MemoryHeaderSize, 3, Size);
}

bool TVDBMemoryManager::KeepReserved(unsigned char* Block, int64_t Total) {
    // The pages it touched stay for the next large result, which would
    // otherwise have the system zero each of them again at first touch
    // (a third of reading 200,000 rows of 400 bytes); the system may take
    // them back meanwhile where it needs the memory.
    madvise(Block + MemoryHeaderSize, static_cast<size_t>(Total - MemoryBlockOverhead), MADV_FREE);
    UnmapReserved(KeptReserved.exchange(Block));
    return true;
}

void TVDBMemoryManager::ReleaseKeptReserved() { UnmapReserved(KeptReserved.exchange(nullptr)); }

bool TVDBMemoryManager::HasKeptReserved() const { return KeptReserved.load() != nullptr; }

bool TVDBMemoryManager::IsReservedMem(const void* P) const {
    return HeaderIsValid(P) && LoadUInt8(BlockOf(P) + 4) == 3;
}

bool TVDBMemoryManager::GrowReservedMem(void* P, int64_t NewSize) {
    if (!HeaderIsValid(P)) return false;
    unsigned char* Block = BlockOf(P);
    if (LoadUInt8(Block + 4) != 3) return false;
    const int64_t Size = LoadInt32(Block);
    const int64_t Room = ReservedRoom(Block);
    if (NewSize < Size || NewSize > Room || NewSize > INT32_MAX) return false;
    if (NewSize == Size) return true;
    CheckRequest(NewSize - Size);
    StoreUInt32(static_cast<unsigned char*>(P) + NewSize, MemoryTrailerSignature);
    StoreInt32(Block, static_cast<int32_t>(NewSize));
    InUse.fetch_add(NewSize - Size, std::memory_order_relaxed);
    return true;
}

namespace {

// The pages a mapped block of Total bytes at Block covers.
void UnmapBlock(unsigned char* Block, int64_t Total) {
    // A mapped block need not start on a page (GetMappedMem puts its data on
    // one).
    const auto Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto From = reinterpret_cast<uintptr_t>(Block) & ~(Page - 1);
    const uintptr_t To = reinterpret_cast<uintptr_t>(Block) + static_cast<uintptr_t>(Total);
    munmap(reinterpret_cast<void*>(From), To - From);
}

void UnmapKept(unsigned char* Block) {
    if (Block != nullptr) UnmapBlock(Block, LoadInt32(Block) + int64_t{MemoryBlockOverhead});
}

}  // namespace

TVDBMemoryManager::~TVDBMemoryManager() {
    std::free(KeptBlock.exchange(nullptr));
    ReleaseKeptMapped();
}

void TVDBMemoryManager::ReleaseKeptMapped() {
    ReleaseKeptReserved();
    unsigned char* Gone[KeptMappedCount] = {};
    int Count = 0;
    {
        std::lock_guard<std::mutex> Guard(KeptMappedLock);
        Count = KeptMappedUsed;
        std::copy(KeptMapped, KeptMapped + Count, Gone);
        KeptMappedUsed = 0;
    }
    for (int I = 0; I < Count; ++I) UnmapKept(Gone[I]);
}

int TVDBMemoryManager::GetKeptMappedCount() {
    std::lock_guard<std::mutex> Guard(KeptMappedLock);
    return KeptMappedUsed;
}

int64_t TVDBMemoryManager::GetKeptMappedBytes() {
    std::lock_guard<std::mutex> Guard(KeptMappedLock);
    int64_t Bytes = 0;
    for (int I = 0; I < KeptMappedUsed; ++I) Bytes += LoadInt32(KeptMapped[I]);
    return Bytes;
}

unsigned char* TVDBMemoryManager::TakeKeptMapped(int64_t MinSize, int64_t MaxSize) {
    const int64_t Max = Limit.load(std::memory_order_relaxed);
    const int64_t Room = Max == 0 ? INT64_MAX : Max - InUse.load(std::memory_order_relaxed);
    std::lock_guard<std::mutex> Guard(KeptMappedLock);
    // The largest that serves: a pool takes all of it, in fewer slabs.
    int Best = -1;
    for (int I = 0; I < KeptMappedUsed; ++I) {
        const int64_t KeptSize = LoadInt32(KeptMapped[I]);
        if (KeptSize >= MinSize && KeptSize <= MaxSize && KeptSize <= Room &&
            (Best < 0 || KeptSize > LoadInt32(KeptMapped[Best]))) {
            Best = I;
        }
    }
    if (Best < 0) return nullptr;
    unsigned char* Kept = KeptMapped[Best];
    KeptMapped[Best] = KeptMapped[--KeptMappedUsed];
    return Kept;
}

bool TVDBMemoryManager::KeepMapped(unsigned char* Block, int64_t Total) {
    if (Total > KeptMappedMax) return false;
    const int64_t Size = LoadInt32(Block);
    unsigned char* Gone[KeptMappedCount] = {};
    int GoneCount = 0;
    {
        std::lock_guard<std::mutex> Guard(KeptMappedLock);
        // The kept ones smallest first: those smaller than the block give way
        // while a bound would be passed; when that is not enough the block
        // goes instead, since the larger ones serve more requests.
        // At most KeptMappedCount of them: an insertion sort, which also
        // shows the optimiser the bound std::sort's unrolled paths lack.
        int Order[KeptMappedCount] = {};
        int64_t Bytes = Size;
        for (int I = 0; I < KeptMappedUsed && I < KeptMappedCount; ++I) {
            const int64_t Kept = LoadInt32(KeptMapped[I]);
            Bytes += Kept;
            int At = I;
            for (; At > 0 && LoadInt32(KeptMapped[Order[At - 1]]) > Kept; --At) {
                Order[At] = Order[At - 1];
            }
            Order[At] = I;
        }
        int Left = KeptMappedUsed;
        while ((Left >= KeptMappedCount || Bytes > KeptMappedTotal) && GoneCount < KeptMappedUsed &&
               LoadInt32(KeptMapped[Order[GoneCount]]) < Size) {
            Bytes -= LoadInt32(KeptMapped[Order[GoneCount]]);
            --Left;
            ++GoneCount;
        }
        if (Left >= KeptMappedCount || Bytes > KeptMappedTotal) return false;
        for (int I = 0; I < GoneCount; ++I) {
            Gone[I] = KeptMapped[Order[I]];
            KeptMapped[Order[I]] = nullptr;
        }
        // The survivors close up, the block after them.
        int To = 0;
        for (int I = 0; I < KeptMappedUsed; ++I) {
            if (KeptMapped[I] != nullptr) KeptMapped[To++] = KeptMapped[I];
        }
        KeptMapped[To++] = Block;
        KeptMappedUsed = To;
    }
    for (int I = 0; I < GoneCount; ++I) UnmapKept(Gone[I]);
    return true;
}

unsigned char* TVDBMemoryManager::TakeKeptBlock(int64_t Total) {
    if (Total < KeptBlockMin || Total > KeptBlockMax) return nullptr;
    unsigned char* Kept = KeptBlock.exchange(nullptr);
    if (Kept == nullptr) return nullptr;
    const auto Room = static_cast<int64_t>(malloc_usable_size(Kept));
    if (Room >= Total && Room / 2 <= Total) return Kept;
    // Not for this request: kept on, unless another was kept meanwhile.
    unsigned char* Expected = nullptr;
    if (!KeptBlock.compare_exchange_strong(Expected, Kept)) std::free(Kept);
    return nullptr;
}

bool TVDBMemoryManager::KeepBlock(unsigned char* Block, uint8_t Method, int64_t Total) {
    if (Method == 1) return KeepMapped(Block, Total);
    if (Method == 3) return KeepReserved(Block, Total);
    if (Total < KeptBlockMin || Total > KeptBlockMax) return false;
    std::free(KeptBlock.exchange(Block));
    return true;
}

void* TVDBMemoryManager::AllocMem(int64_t Size) {
    void* P = GetMem(Size);
    std::memset(P, 0, static_cast<std::size_t>(Size));
    return P;
}

int64_t TVDBMemoryManager::GetMemSize(const void* P) const {
    if (!P) return 0;
    if (!HeaderIsValid(P))
        throw EVDBException(VDBError::MemSizeInvalidPointer, VDBMsg::InvalidPointer);
    return LoadInt32(BlockOf(P));
}

void TVDBMemoryManager::ReleaseBlock(unsigned char* Block, uint8_t Method, int64_t Total) {
    switch (Method) {
        case 0:
        case 2:
            std::free(Block);
            break;
        case 1:
            UnmapBlock(Block, Total);
            break;
        case 3:
            // The whole mapping, its reserve too (its length kept in its head page).
            UnmapReserved(Block);
            break;
        default:
            break;  // a method we never wrote: releasing by guess would be worse
    }
}

void TVDBMemoryManager::FreeAndNillMem(void*& P) {
    if (!HeaderIsValid(P))
        throw EVDBException(VDBError::FreeInvalidPointer, VDBMsg::InvalidPointer);
    bool Overrun = false;
    try {
        unsigned char* Block = BlockOf(P);
        const int64_t Size = LoadInt32(Block);
        const uint8_t Method = LoadUInt8(Block + 4);
        Overrun = LoadUInt32(Block + MemoryHeaderSize + Size) != MemoryTrailerSignature;
        InUse.fetch_sub(Size, std::memory_order_relaxed);
        // A second free of the same pointer must fail the header test.
        StoreUInt32(Block + 5, 0);
        if (Overrun || !KeepBlock(Block, Method, Size + MemoryBlockOverhead))
            ReleaseBlock(Block, Method, Size + MemoryBlockOverhead);
        P = nullptr;
    } catch (const EVDBException&) {
        throw;
    } catch (const std::exception& E) {
        throw EVDBException::CreateFmt(VDBError::FreeFailed, "FreeAndNillMem error: %s", E.what());
    }
    if (Overrun) throw EVDBException(VDBError::MemoryOverrun, "Memory overrun detected");
}

void TVDBMemoryManager::ReallocMem(void*& P, int64_t NewSize, bool ZeroFillGrowth) {
    try {
        if (!HeaderIsValid(P))
            throw EVDBException(VDBError::ReallocInvalidPointer, VDBMsg::InvalidPointer);
        const int64_t OldSize = LoadInt32(BlockOf(P));
        void* New = GetMem(NewSize);
        std::memcpy(New, P, static_cast<std::size_t>(std::min(OldSize, NewSize)));
        if (ZeroFillGrowth && OldSize < NewSize)
            std::memset(static_cast<unsigned char*>(New) + OldSize, 0,
                        static_cast<std::size_t>(NewSize - OldSize));
        // The new block takes over even when freeing the old one reports an
        // overrun: the copy is made, and dropping it would leak it.
        void* Old = P;
        P = New;
        FreeAndNillMem(Old);
    } catch (const std::exception& E) {
        throw EVDBException::CreateFmt(VDBError::ReallocFailed, "ReallocMem error: %s", E.what());
    }
}

int64_t ParseMemAvailable(const char* MemInfoText) {
    const char* Line = std::strstr(MemInfoText, "MemAvailable:");
    if (!Line) return -1;
    long long KiB = 0;
    if (std::sscanf(Line + 13, "%lld", &KiB) != 1 || KiB < 0) return -1;
    return static_cast<int64_t>(KiB) * 1024;
}

namespace {

// The system's figure as last read, shared by every manager of the process.
// A reading younger than a second is used again: every page store and
// temporary table sizes itself by it as it is made, several times a
// statement, and each reading costs three system calls.
constexpr int64_t ReadingLifetimeMs = 1000;
std::atomic<int64_t> SharedReading{0};
std::atomic<int64_t> SharedReadingAt{-1};  // steady-clock ms; none yet below 0

}  // namespace

int64_t TVDBMemoryManager::GetAvailableMemory() {
    const int64_t Now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const int64_t ReadAt = SharedReadingAt.load(std::memory_order_acquire);
    int64_t Available = SharedReading.load(std::memory_order_relaxed);
    if (ReadAt < 0 || Now - ReadAt >= ReadingLifetimeMs) {
        Available = 0;
        char Text[8192];
        if (ReadSmallFile("/proc/meminfo", Text, sizeof Text) >= 0) {
            Available = std::max<int64_t>(0, ParseMemAvailable(Text));
        }
        SharedReading.store(Available, std::memory_order_relaxed);
        SharedReadingAt.store(Now, std::memory_order_release);
    }
    LastAvailable.store(Available, std::memory_order_relaxed);
    const int64_t Max = Limit.load(std::memory_order_relaxed);
    return (Max != 0 && Max < Available) ? Max : Available;
}

void SafeMove(const void* Source, void* Dest, int32_t Count) {
    if (Count > 0) std::memmove(Dest, Source, static_cast<std::size_t>(Count));
}
