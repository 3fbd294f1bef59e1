// TVDBTemporaryPageManager: the page store of "TEMP" tables (and of the
// temporary indexes of disk tables). The first pages, up to a tenth of the
// free memory, live in a memory page store; the rest in an unlinked
// temporary file at page number x 4096. With DisableTempFiles every page
// stays in memory. File space of freed pages is not reused. Each page
// taken, in memory or in the file, is charged to the result budget
// (result_budget.h) before it is used and given back as it is freed: an
// index over a result may hold as much again as the result.
#pragma once

#include <cstdint>
#include <memory>

#include "db/foundation/containers/bits_array.h"
#include "db/foundation/streams/file_stream.h"
#include "db/storage/pages/memory_page_manager.h"
#include "db/storage/pages/page_manager.h"

class TVDBTemporaryPageManager : public TVDBPageManager {
public:
    // A negative AvailableMemory asks the memory manager.
    explicit TVDBTemporaryPageManager(bool DisableTempFiles, int64_t AvailableMemory = -1);
    ~TVDBTemporaryPageManager() override;

    void AllocatePage(TVDBPage* Page) override;
    void FreePage(int32_t PageNo) override;
    bool ReadPage(TVDBPage* Page) override;
    void WritePage(TVDBPage* Page) override;

    int32_t GetMemoryPageLimit() const { return MemoryPageLimit; }
    bool HasTemporaryFile() const { return TempFile != nullptr; }
    // No page was ever allocated: the store is as new.
    bool NeverUsed() const { return PageNumberCount == 0; }

private:
    bool IsMemoryPage(int32_t PageNo) const { return DisableTempFiles || PageNo < MemoryPageLimit; }
    void CheckAllocated(int32_t PageNo, int32_t ErrorCode) const;
    void OwnBuffer(TVDBPage* Page);

    TVDBBitsArray AllocatedPages;
    int32_t PageNumberCount = 0;
    std::unique_ptr<TVDBFileStream> TempFile;
    int32_t MemoryPageLimit;
    std::unique_ptr<TVDBMemoryPageManager> MemoryPages;
    bool DisableTempFiles;
    // What is charged to the result budget for the pages held.
    int64_t Charged = 0;
};
