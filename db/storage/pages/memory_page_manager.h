// TVDBMemoryPageManager: the page store of in-memory tables and of the memory
// part of the temporary database.
//
// Pages are 4096-byte buffers with no page header. The store's capacity
// grows 50 page numbers at a time, its buffers one at a time as the pages
// are first taken: a join or an ordering makes a store for every temporary
// table and index of a statement, most of which hold a page or two, and
// zeroing 50 fresh pages for each was most of a small join's cost. A page
// object is handed the store's buffer itself, so a change is in place at
// once; only a page whose buffer was enlarged (a B-tree page holding the
// entry that makes it split) owns a copy, which WritePage copies back. A
// freed page keeps its buffer for the next page that takes its number.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/foundation/containers/bits_array.h"
#include "db/storage/pages/page_manager.h"

inline constexpr uint16_t MemoryPageSize = 4096;
inline constexpr int32_t MemoryPageGrowBy = 50;
// A stored page store larger than this is refused before anything is
// allocated (2 GiB of pages).
inline constexpr int32_t MaxMemoryPageCapacity = 524288;

namespace VDBError {
inline constexpr int32_t MemoryPageNotAllocatedRead = 10392;
inline constexpr int32_t MemoryPageNotAllocatedWrite = 10393;
inline constexpr int32_t MemoryPageAlreadyAllocated = 20037;
inline constexpr int32_t MemoryPagesWriteCapacity = 10362;
inline constexpr int32_t MemoryPagesWriteMaxPageNo = 10363;
inline constexpr int32_t MemoryPagesWriteGrowBy = 10364;
inline constexpr int32_t MemoryPagesWritePageSize = 10365;
inline constexpr int32_t MemoryPagesWriteHeaderSize = 10366;
inline constexpr int32_t MemoryPagesWriteInUse = 10367;
inline constexpr int32_t MemoryPagesWritePage = 10368;
inline constexpr int32_t MemoryPagesReadCapacity = 10369;
inline constexpr int32_t MemoryPagesReadMaxPageNo = 10370;
inline constexpr int32_t MemoryPagesReadGrowBy = 10371;
inline constexpr int32_t MemoryPagesReadPageSize = 10372;
inline constexpr int32_t MemoryPagesReadHeaderSize = 10373;
inline constexpr int32_t MemoryPagesReadInUse = 10374;
inline constexpr int32_t MemoryPagesReadPage = 10375;
}  // namespace VDBError

class TVDBMemoryPageManager : public TVDBPageManager {
public:
    TVDBMemoryPageManager();
    ~TVDBMemoryPageManager() override;

    void AllocatePage(TVDBPage* Page) override;
    void FreePage(int32_t PageNo) override;
    bool ReadPage(TVDBPage* Page) override;
    void WritePage(TVDBPage* Page) override;
    // Stream form: int32 Capacity, int32 MaxPageNo, int32 GrowBy, uint16 page
    // size, uint16 page header size, int32 pages in use, the allocation
    // bitmap, then Capacity page buffers.
    void SaveToStream(TVDBStream& Stream) override;
    // Expects an empty store; a stream whose shape does not hold together is
    // refused before the store changes.
    void LoadFromStream(TVDBStream& Stream) override;

    bool IsPageAllocated(int32_t PageNo) const;
    int32_t GetCapacity() const { return Capacity; }
    int32_t GetMaxPageNo() const { return MaxPageNo; }

private:
    void CheckAllocated(int32_t PageNo, int32_t ErrorCode) const;
    // Buffers for the pages numbered below Count.
    void GrowPages(int32_t Count);

    TVDBBitsArray AllocatedPages;
    int32_t Capacity = 0;
    int32_t GrowBy = MemoryPageGrowBy;
    int32_t MaxPageNo = -1;
    std::vector<std::unique_ptr<uint8_t[]>> Pages;
};
