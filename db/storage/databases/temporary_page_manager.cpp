// Temporary pages: memory first, then an unlinked file.
#include "db/storage/databases/temporary_page_manager.h"

#include <algorithm>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/databases/database_errors.h"
#include "db/storage/databases/result_budget.h"
#include "db/storage/pages/page.h"

// Pages are numbered from one sequence, and the number decides the place: those below
// MemoryPageLimit go to the memory store, the rest to a temporary file created on first need,
// unless such files are disabled. AllocatePage sets the number's bit in AllocatedPages, and reads,
// writes and frees check that bit before touching either store. PageNumberCount only rises, so
// once it reaches the limit new pages go to the file even if memory pages have been freed.
TVDBTemporaryPageManager::TVDBTemporaryPageManager(bool DisableTempFiles, int64_t AvailableMemory)
    : MemoryPages(std::make_unique<TVDBMemoryPageManager>()), DisableTempFiles(DisableTempFiles) {
    PageSize = MemoryPageSize;
    PageHeaderSize = 0;
    PageDataSize = MemoryPageSize;
    const int64_t Memory =
        AvailableMemory < 0 ? MemoryManager.GetAvailableMemory() : AvailableMemory;
    // With 122880 bytes available, 122880 / 10 / 4096 gives 3 memory pages; below 40960 bytes the
    // limit is 0.
    MemoryPageLimit = static_cast<int32_t>(
        std::clamp<int64_t>(Memory / 10 / MemoryPageSize, 0, MaxMemoryPageCapacity));
}

TVDBTemporaryPageManager::~TVDBTemporaryPageManager() {
    // Cached page objects may borrow memory-store buffers: they go first.
    DropAllPages();
    TVDBResultBudget::Release(Charged);
}

void TVDBTemporaryPageManager::CheckAllocated(int32_t PageNo, int32_t ErrorCode) const {
    if (PageNo < 0 || PageNo >= AllocatedPages.GetBitCount() || !AllocatedPages.GetBit(PageNo)) {
        throw EVDBException(ErrorCode, "Not released page is allocated");
    }
}

// A buffer the page does not own is dropped without being freed, since loading file data into it
// would overwrite its owner's memory.
void TVDBTemporaryPageManager::OwnBuffer(TVDBPage* Page) {
    if (Page->Buffer != nullptr && Page->OwnsBuffer) return;
    Page->Buffer = nullptr;
    Page->AllocPageBuffer();
}

void TVDBTemporaryPageManager::AllocatePage(TVDBPage* Page) {
    if (!DisableTempFiles && PageNumberCount >= MemoryPageLimit) {
        TVDBResultBudget::Charge(MemoryPageSize);
        Charged += MemoryPageSize;
        if (!TempFile) TempFile = TVDBFileStream::CreateTemporaryFile("VDB");
        const int32_t PageNo = PageNumberCount;
        AllocatedPages.SetSize(PageNumberCount + 1);
        AllocatedPages.SetBit(PageNo, true);
        ++PageNumberCount;
        ++TotalPageCount;
        const int64_t Needed = int64_t{MemoryPageSize} * PageNumberCount;
        // Growing to half as much again spares a resize for each page: page 3 needs 16384 bytes
        // and sets 24576, which also covers pages 4 and 5.
        if (TempFile->GetSize() < Needed) TempFile->SetSize(Needed * 3 / 2);
        OwnBuffer(Page);
        Page->PageNo = PageNo;
        return;
    }
    MemoryPages->AllocatePage(Page);
    if (Page->PageNo < 0) return;
    // The memory store has already handed out the page, so a refused charge must return it and
    // reset the number; Charged, the bit and the counts are still unchanged here.
    try {
        TVDBResultBudget::Charge(MemoryPageSize);
    } catch (...) {
        MemoryPages->FreePage(Page->PageNo);
        Page->PageNo = -1;
        throw;
    }
    Charged += MemoryPageSize;
    if (Page->PageNo >= PageNumberCount) {

        PageNumberCount = Page->PageNo + 1;
        AllocatedPages.SetSize(PageNumberCount);
    }
    AllocatedPages.SetBit(Page->PageNo, true);
    ++TotalPageCount;
}

void TVDBTemporaryPageManager::FreePage(int32_t PageNo) {
    // The check comes before any change, so freeing a page twice throws instead of releasing its
    // charge twice.
    CheckAllocated(PageNo, VDBError::TempPageNotAllocatedWrite);
    --TotalPageCount;
    AllocatedPages.SetBit(PageNo, false);
    TVDBResultBudget::Release(MemoryPageSize);
    Charged -= MemoryPageSize;
    if (IsMemoryPage(PageNo)) MemoryPages->FreePage(PageNo);
}

bool TVDBTemporaryPageManager::ReadPage(TVDBPage* Page) {
    CheckAllocated(Page->PageNo, VDBError::TempPageNotAllocatedRead);
    if (IsMemoryPage(Page->PageNo)) return MemoryPages->ReadPage(Page);
    OwnBuffer(Page);
    if (!TempFile) throw EVDBException(VDBError::TempPageNoFile, "Invalid pointer");
    SetStreamPosition(*TempFile, VDBError::TempPageNoFile, int64_t{Page->PageNo} * MemoryPageSize);
    LoadDataFromStream(Page->Buffer, MemoryPageSize, *TempFile, VDBError::TempPageNoFile);
    return true;
}

void TVDBTemporaryPageManager::WritePage(TVDBPage* Page) {
    CheckAllocated(Page->PageNo, VDBError::TempPageNotAllocatedWrite);
    if (IsMemoryPage(Page->PageNo)) return MemoryPages->WritePage(Page);
    if (!TempFile) TempFile = TVDBFileStream::CreateTemporaryFile("VDB");
    SetStreamPosition(*TempFile, VDBError::TempPageNotAllocatedWrite,
                      int64_t{Page->PageNo} * MemoryPageSize);
    SaveDataToStream(Page->Buffer, MemoryPageSize, *TempFile, VDBError::TempPageNotAllocatedWrite);
}
