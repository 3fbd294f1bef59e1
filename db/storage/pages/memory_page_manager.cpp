// The in-memory page store: allocation by lowest free slot, buffers lent to
// page objects, and the stream form of a whole store.
#include "db/storage/pages/memory_page_manager.h"

#include <algorithm>
#include <cstring>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/streams/stream.h"

namespace {

// It always throws, so the checks in LoadFromStream need no return after it. Each caller passes
// the code of the field it was reading, the same code a failed read of that field raises.
void RefuseStoredStore(int32_t ErrorCode, const char* What) {
    throw EVDBException::CreateFmt(ErrorCode, "Invalid memory page store: %s", What);
}

}  // namespace

// With a header size of 0 a page's data starts at the first byte of its buffer, and InitPageHeader
// returns without writing anything.
TVDBMemoryPageManager::TVDBMemoryPageManager() {
    PageSize = MemoryPageSize;
    PageHeaderSize = 0;
    PageDataSize = MemoryPageSize;
}

TVDBMemoryPageManager::~TVDBMemoryPageManager() {
    // The page objects borrow the buffers: they go first.
    DropAllPages();
}

// The range is tested before the bitmap, so -1 or a number past the capacity answers false instead
// of reaching GetBit.
bool TVDBMemoryPageManager::IsPageAllocated(int32_t PageNo) const {
    return PageNo >= 0 && PageNo < AllocatedPages.GetBitCount() && AllocatedPages.GetBit(PageNo);
}

void TVDBMemoryPageManager::CheckAllocated(int32_t PageNo, int32_t ErrorCode) const {
    if (!IsPageAllocated(PageNo)) {
        throw EVDBException(ErrorCode, "Not released page is allocated");
    }
}

// make_unique fills each new array with zeros. When the vector grows it moves only the owning
// pointers, so buffers already lent to page objects keep their addresses.
void TVDBMemoryPageManager::GrowPages(int32_t Count) {
    while (Pages.size() < static_cast<size_t>(Count)) {
        Pages.push_back(std::make_unique<uint8_t[]>(PageSize));
    }
}

// A store that cannot grow any more reports it by PageNo -1, not by an exception, and leaves the
// page's buffer as it was.
void TVDBMemoryPageManager::AllocatePage(TVDBPage* Page) {
    int32_t PageNo = -1;
    if (!AllocatedPages.FindFirstBit(false, PageNo) || PageNo >= Capacity) {
        // No free number lies below the capacity. With 50 pages taken MaxPageNo is 49, so the page
        // gets 50 and the capacity goes to 100.
        PageNo = Capacity == 0 ? 0 : MaxPageNo + 1;
        if (PageNo >= Capacity) {
            // Comparing with the difference keeps the sum from overflowing. In steps of 50 the
            // capacity stops at 524250, since 524250 is above 524288 - 50 = 524238.
            if (Capacity > MaxMemoryPageCapacity - GrowBy) {
                Page->PageNo = -1;
                return;
            }
            Capacity += GrowBy;
            AllocatedPages.SetSize(Capacity);
        }
    }
    // The lowest clear bit was taken, so a set bit means the bitmap and the
    // count disagree: handing the page out twice would corrupt both users.
    if (AllocatedPages.GetBit(PageNo)) {
        throw EVDBException(VDBError::MemoryPageAlreadyAllocated, "Not released page is allocated");
    }
    ++TotalPageCount;
    AllocatedPages.SetBit(PageNo, true);
    if (static_cast<size_t>(PageNo) >= Pages.size()) GrowPages(PageNo + 1);
    MaxPageNo = std::max(MaxPageNo, PageNo);
    // An owned buffer must go before Buffer is overwritten, or nothing would point to it any more.
    // The store's buffer is lent as it is: a reused number still shows the bytes its last page
    // left there.
    if (Page->OwnsBuffer) Page->FreePageBuffer();
    Page->PageNo = PageNo;
    Page->Buffer = Pages[static_cast<size_t>(PageNo)].get();
    Page->OwnsBuffer = false;
}

void TVDBMemoryPageManager::FreePage(int32_t PageNo) {
    // Freeing a page twice must not count it out twice.
    if (!IsPageAllocated(PageNo)) return;
    --TotalPageCount;
    // Only the bit is cleared. MaxPageNo stays, so it is the highest number ever taken, not the
    // highest in use.
    AllocatedPages.SetBit(PageNo, false);
}

// Nothing is copied: the page is pointed at the store's bytes, and an enlarged copy it owned is
// dropped with any changes not yet written. Refusal comes as an exception, so a return is always
// true.
bool TVDBMemoryPageManager::ReadPage(TVDBPage* Page) {
    CheckAllocated(Page->PageNo, VDBError::MemoryPageNotAllocatedRead);
    if (Page->OwnsBuffer) Page->FreePageBuffer();
    Page->Buffer = Pages[static_cast<size_t>(Page->PageNo)].get();
    Page->OwnsBuffer = false;
    return true;
}

void TVDBMemoryPageManager::WritePage(TVDBPage* Page) {
    CheckAllocated(Page->PageNo, VDBError::MemoryPageNotAllocatedWrite);
    uint8_t* Stored = Pages[static_cast<size_t>(Page->PageNo)].get();
    // A borrowed buffer already is the stored one, and memcpy must not be given overlapping
    // ranges. From an enlarged buffer only the first PageSize bytes go back.
    if (Page->Buffer != Stored) std::memcpy(Stored, Page->Buffer, PageSize);
}

void TVDBMemoryPageManager::SaveToStream(TVDBStream& Stream) {
    uint8_t Word[4];
    auto Save32 = [&](int32_t Value, int32_t Code) {
        StoreInt32(Word, Value);
        SaveDataToStream(Word, 4, Stream, Code);
    };
    auto Save16 = [&](uint16_t Value, int32_t Code) {
        StoreUInt16(Word, Value);
        SaveDataToStream(Word, 2, Stream, Code);
    };
    // The six fields take 20 bytes: capacity at 0, highest page at 4, growth step at 8, the two
    // sizes at 12 and 14, pages in use at 16. The bitmap starts at 20.
    Save32(Capacity, VDBError::MemoryPagesWriteCapacity);
    Save32(MaxPageNo, VDBError::MemoryPagesWriteMaxPageNo);
    Save32(GrowBy, VDBError::MemoryPagesWriteGrowBy);
    Save16(PageSize, VDBError::MemoryPagesWritePageSize);
    Save16(PageHeaderSize, VDBError::MemoryPagesWriteHeaderSize);
    Save32(TotalPageCount, VDBError::MemoryPagesWriteInUse);
    AllocatedPages.SaveToStream(Stream);
    // A page number never taken has no buffer yet: it is stored as the
    // zeros its buffer would hold.
    const std::vector<uint8_t> Untouched(PageSize, 0);
    // One buffer is written for each number below the capacity, so a reader knows the count from
    // the capacity alone. Freed pages go out with their leftover bytes.
    for (int32_t I = 0; I < Capacity; ++I) {
        const bool Held = static_cast<size_t>(I) < Pages.size();
        SaveDataToStream(Held ? Pages[static_cast<size_t>(I)].get() : Untouched.data(), PageSize,
                         Stream, VDBError::MemoryPagesWritePage);
    }
}

void TVDBMemoryPageManager::LoadFromStream(TVDBStream& Stream) {
    uint8_t Word[4];
    auto Load32 = [&](int32_t Code) {
        LoadDataFromStream(Word, 4, Stream, Code);
        return LoadInt32(Word);
    };
    auto Load16 = [&](int32_t Code) {
        LoadDataFromStream(Word, 2, Stream, Code);
        return LoadUInt16(Word);
    };
    const int32_t NewCapacity = Load32(VDBError::MemoryPagesReadCapacity);
    // The bound is checked before the reserve below uses it. A capacity of 0 is accepted, and then
    // -1 is the only highest page that passes.
    if (NewCapacity < 0 || NewCapacity > MaxMemoryPageCapacity) {
        RefuseStoredStore(VDBError::MemoryPagesReadCapacity, "capacity out of range");
    }
    const int32_t NewMaxPageNo = Load32(VDBError::MemoryPagesReadMaxPageNo);
    if (NewMaxPageNo < -1 || NewMaxPageNo >= NewCapacity) {
        RefuseStoredStore(VDBError::MemoryPagesReadMaxPageNo, "highest page past the capacity");
    }
    const int32_t NewGrowBy = Load32(VDBError::MemoryPagesReadGrowBy);
    // A step of 0 would leave AllocatePage with a page number still past the capacity. The upper
    // bound keeps MaxMemoryPageCapacity - GrowBy from going negative there.
    if (NewGrowBy < 1 || NewGrowBy > MaxMemoryPageCapacity) {
        RefuseStoredStore(VDBError::MemoryPagesReadGrowBy, "growth step out of range");
    }
    if (Load16(VDBError::MemoryPagesReadPageSize) != MemoryPageSize) {
        RefuseStoredStore(VDBError::MemoryPagesReadPageSize, "page size");
    }
    if (Load16(VDBError::MemoryPagesReadHeaderSize) != 0) {
        RefuseStoredStore(VDBError::MemoryPagesReadHeaderSize, "page header size");
    }
    const int32_t NewInUse = Load32(VDBError::MemoryPagesReadInUse);
    TVDBBitsArray NewAllocated;
    NewAllocated.LoadFromStream(Stream);
    // TotalPageCount is later only counted up and down, never recounted, so it has to agree with
    // the set bits from the start.
    if (NewAllocated.GetBitCount() != NewCapacity || NewAllocated.GetSetBitCount() != NewInUse) {
        RefuseStoredStore(VDBError::MemoryPagesReadInUse, "page map does not match the counts");
    }
    std::vector<std::unique_ptr<uint8_t[]>> NewPages;
    NewPages.reserve(static_cast<size_t>(NewCapacity));
    // The pages are read into local buffers, so a stream that ends early throws while the store
    // still has its old ones.
    for (int32_t I = 0; I < NewCapacity; ++I) {
        NewPages.push_back(std::make_unique<uint8_t[]>(PageSize));
        LoadDataFromStream(NewPages.back().get(), PageSize, Stream, VDBError::MemoryPagesReadPage);
    }
    // Everything read and checked: only now does the store change.
    DropAllPages();
    Capacity = NewCapacity;
    MaxPageNo = NewMaxPageNo;
    GrowBy = NewGrowBy;
    TotalPageCount = NewInUse;
    // The loop below only sets bits and clears none, so it relies on starting from an empty map.
    AllocatedPages.SetSize(0);
    AllocatedPages.SetSize(NewCapacity);
    for (int32_t I = 0; I < NewCapacity; ++I) {
        if (NewAllocated.GetBit(I)) AllocatedPages.SetBit(I, true);
    }
    // The old buffers die here, after DropAllPages has let go of the page objects that borrowed
    // them. A loaded store has a buffer for every number below its capacity.
    Pages = std::move(NewPages);
}
