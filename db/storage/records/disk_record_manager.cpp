// The record store of a disk table: record pages found, walked and counted
// through the record-page index.
#include "db/storage/records/disk_record_manager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/records/record_page.h"
#include "db/storage/records/records_errors.h"
#include "db/storage/table/definition_stream.h"
#include "db/storage/table/field_manager.h"
#include "db/storage/table/record_navigation.h"
#include "platform/scope/scope_exit.h"

TVDBDiskRecordManager::TVDBDiskRecordManager(TVDBPageManager* PageManager, int32_t TableID,
                                             TVDBBaseFieldManager* FieldManager)
    : PageIndex(PageManager),
      PageManager(PageManager),
      DiskPages(dynamic_cast<TVDBDiskPageManager*>(PageManager)),
      FieldManager(FieldManager),
      TableID(TableID) {}

TVDBDiskRecordManager::~TVDBDiskRecordManager() {
    LogIfRaises([this] {
        if (Image != nullptr) MemoryManager.FreeAndNillMem(Image);
    });
}

void TVDBDiskRecordManager::InitLayout(int32_t NewRecordBufferSize, int32_t NewStoredRecordSize,
                                       int32_t) {
    const int32_t PerPage = RecordsPerPageFor(PageManager->PageDataSize, NewStoredRecordSize);
    if (PerPage == 0) {
        throw EVDBException(
            VDBError::RecordTooLargeForPage,
            "Cannot create table. Record is too large to fit in current database page. Please "
            "increase page size of database file or decrease record size");
    }
    uint8_t* NewImage = static_cast<uint8_t*>(MemoryManager.AllocMem(NewStoredRecordSize));
    if (Image != nullptr) MemoryManager.FreeAndNillMem(Image);
    Image = NewImage;
    RecordBufferSize = NewRecordBufferSize;
    StoredRecordSize = NewStoredRecordSize;
    RecordsPerPage = PerPage;
    LastBitmapByte = (PerPage - 1) / 8;
    PastLastSlotBits = static_cast<uint8_t>(PerPage % 8 == 0 ? 0 : 0xFF << (PerPage % 8));
    PageIndex.RecordsPerPage = PerPage;
    RecordCount = 0;
    ChangeCounter = 0;
    ForgetPages();
}

void TVDBDiskRecordManager::BumpChangeCounter() {
    ChangeCounter = ChangeCounter == INT32_MAX ? 1 : ChangeCounter + 1;
}

// --- State ----------------------------------------------------------------

void TVDBDiskRecordManager::LoadState(const void* Buffer, int32_t BufferSize, int32_t& Offset) {
    if (Buffer == nullptr || Offset < 0 || int64_t{Offset} + StateSize > BufferSize) {
        throw EVDBException(VDBError::RecordStateDamaged, "Invalid table header data");
    }
    const auto* At = static_cast<const uint8_t*>(Buffer) + Offset;
    const int32_t Count = LoadInt32(At + 4);
    if (Count < 0) throw EVDBException(VDBError::RecordStateDamaged, "Invalid table header data");
    ChangeCounter = LoadInt32(At);
    RecordCount = Count;
    Offset += StateSize;
    ForgetPages();
}

void TVDBDiskRecordManager::SaveState(void* Buffer, int32_t BufferSize, int32_t& Offset) const {
    if (Buffer == nullptr || Offset < 0 || int64_t{Offset} + StateSize > BufferSize) {
        throw EVDBException(VDBError::RecordStateDamaged, "Invalid table header data");
    }
    auto* At = static_cast<uint8_t*>(Buffer) + Offset;
    StoreInt32(At, ChangeCounter);
    StoreInt32(At + 4, static_cast<int32_t>(RecordCount));
    Offset += StateSize;
}

void TVDBDiskRecordManager::LoadIndexRoot(TVDBStream& Stream) {
    PageIndex.SetRootPageNo(LoadI32(Stream, VDBError::RecordIndexRootRead));
    ForgetPages();
}

void TVDBDiskRecordManager::SaveIndexRoot(TVDBStream& Stream) const {
    SaveI32(Stream, PageIndex.GetRootPageNo(), VDBError::RecordIndexRootWrite);
}

void TVDBDiskRecordManager::CreatePageIndex(int32_t SessionID) {
    PageIndex.CreateRoot(SessionID);
    ForgetPages();
}

void TVDBDiskRecordManager::DeleteAllPages(int32_t SessionID) {
    DeleteAllRecords(SessionID);
    PageIndex.Drop(SessionID);
}

// --- Pages ----------------------------------------------------------------

bool TVDBDiskRecordManager::IsValidRecordPage(const TVDBPage* Page) const {
    if (PageManager->PageHeaderSize == 0) return true;
    // A repair as much as any read: another table's page, a BLOB, index or
    // free page, or one of garbage, read as ours would hand out records
    // that are not the table's.
    if (Page->GetPageType() != ptTableRecord ||
        (Page->GetPageData()[LastBitmapByte] & PastLastSlotBits) != 0) {
        return false;
    }
    // Older files carry no owner or version worth checking.
    if (DiskPages != nullptr && !(DiskPages->HeaderFormatVersion() >= OldestCurrentFormatVersion)) {
        return true;
    }
    return Page->GetVersion() >= 0 && Page->GetVersion() <= PageVersionWrap &&
           Page->GetOwnerObject() == TableID;
}

bool TVDBDiskRecordManager::InRepair() const {
    const TVDBDatabaseFreeSpaceManager* Map =
        DiskPages != nullptr ? DiskPages->GetFreeSpaceManager() : nullptr;
    return Map != nullptr && Map->RepairMode;
}

void TVDBDiskRecordManager::GrowReadSlots() {
    const int64_t Pages = RecordsPerPage > 0 ? RecordCount / RecordsPerPage + 1 : 1;
    int Bits = ReadPageBits;
    while (Bits < MaxKeptReadPageBits && (int64_t{1} << Bits) < 2 * Pages) ++Bits;
    if (Bits > ReadPageBits) {
        // The pages kept go with the old slots; a table that cannot have
        // more slots now keeps on with those it has.
        try {
            std::vector<TKeptRecordPage> More(size_t{1} << Bits);
            ReadPages.swap(More);
            ReadPageBits = Bits;
        } catch (const std::bad_alloc&) {
        }
    }
    GrowReadSlotsAt = ReadPageBits < MaxKeptReadPageBits
                          ? (int64_t{1} << (ReadPageBits - 1)) * std::max(RecordsPerPage, 1)
                          : INT64_MAX;
}

TVDBPage* TVDBDiskRecordManager::GetRecordPage(int32_t SessionID, int32_t PageNo,
                                               uint16_t PageType) {
    TBorrowedPage Page(PageManager, PageManager->GetPage(SessionID, PageNo, true, PageType));
    if (!IsValidRecordPage(Page.Get())) return nullptr;
    return Page.Release();
}

TVDBPage* TVDBDiskRecordManager::GetListedRecordPage(int32_t SessionID, int32_t PageNo) {
    TVDBPage* Page = GetRecordPage(SessionID, PageNo, ptTableRecord);
    if (Page == nullptr) {
        throw EVDBException::CreateFmt(VDBError::RecordPageNotOurs,
                                       "Invalid table RecordPageIndex: page %d is not the "
                                       "table's record page",
                                       PageNo);
    }
    return Page;
}

TVDBPage* TVDBDiskRecordManager::GetPositionPage(int32_t SessionID, int32_t PageNo) {
    try {
        return GetRecordPage(SessionID, PageNo, AnyPageType);
    } catch (const EVDBException&) {
        // A position on a page the file no longer has (freed and cut off
        // its end) or never had as a data page holds no record; any other
        // failure to read is an error.
        const TVDBDatabaseFreeSpaceManager* Map =
            DiskPages != nullptr ? DiskPages->GetFreeSpaceManager() : nullptr;
        if (PageNo <= 0 || PageNo >= PageManager->GetTotalPageCount() ||
            (Map != nullptr && Map->IsMapPage(PageNo))) {
            return nullptr;
        }
        throw;
    }
}

void TVDBDiskRecordManager::CopyOut(const uint8_t* Stored, TVDBRecordNavigation& Navigation) const {
    if (Navigation.RecordBuffer == nullptr) return;
    if (FieldManager != nullptr) {
        FieldManager->StoredToRecordBuffer(Stored, Navigation.RecordBuffer);
    } else {
        std::memcpy(Navigation.RecordBuffer, Stored, static_cast<size_t>(StoredRecordSize));
    }
}

// What CopyOut writes: the buffer form of the field definitions, or the
// stored bytes without them.
int32_t TVDBDiskRecordManager::ReadImageSize() const {
    return FieldManager != nullptr ? FieldManager->FieldDefs.GetRecordBufferSize()
                                   : StoredRecordSize;
}

bool TVDBDiskRecordManager::ReadStoredRecord(int32_t SessionID, const TVDBRecordID& RecordID,
                                             void* Target) {
    TBorrowedPage Page(PageManager,
                       GetRecordPage(SessionID, RecordIDPageNo(RecordID), AnyPageType));
    if (Page.Get() == nullptr) return false;
    return TVDBSmallRecordPage(Page.Get(), RecordsPerPage, StoredRecordSize)
        .ReadRecord(RecordID, Target);
}

bool TVDBDiskRecordManager::GetLastRecordPage(int32_t SessionID, int32_t& PageNo) {
    return PageIndex.GetLastPage(SessionID, PageNo);
}

// --- Changes --------------------------------------------------------------

void TVDBDiskRecordManager::DeleteAllRecords(int32_t SessionID) {
    std::vector<int32_t> Pages;
    int32_t PageNo = 0;
    if (PageIndex.GetFirstPage(SessionID, PageNo)) {
        TVDBKeyPath Path;
        PageIndex.GoFirst(SessionID, Path);
        do {
            const int32_t Next = PageIndex.GetPageNo(SessionID, Path);
            // Page numbers only grow along the index; a damaged one that
            // turns back would walk in a circle.
            if (!Pages.empty() && Next <= Pages.back()) {
                throw EVDBException(VDBError::RecordStateDamaged, "Invalid table RecordPageIndex");
            }
            Pages.push_back(Next);
        } while (PageIndex.Next(SessionID, Path));
    }
    // The index forgets the pages before they are handed back: a failure
    // in between leaks pages but never leaves the index naming a freed one.
    ForgetPages();
    PageIndex.Empty(SessionID);
    for (const int32_t Page : Pages) PageManager->RemovePage(SessionID, Page);
    RecordCount = 0;
    BumpChangeCounter();
}

bool TVDBDiskRecordManager::InsertRecord(int32_t SessionID, const void* RecordBuffer,
                                         TVDBRecordID& RecordID) {
    if (RecordBuffer == nullptr || Image == nullptr) return false;
    try {
        if (FieldManager != nullptr) {
            FieldManager->RecordBufferToStored(RecordBuffer, Image);
        } else {
            std::memcpy(Image, RecordBuffer, static_cast<size_t>(StoredRecordSize));
        }
        bool NewPage = false;
        TVDBPage* Raw = PageForInsert(SessionID, NewPage);
        if (Raw == nullptr) return false;
        TBorrowedPage Page(PageManager, Raw);
        if (NewPage) Page->SetOwnerObject(TableID);
        TVDBSmallRecordPage View(Page.Get(), RecordsPerPage, StoredRecordSize);
        int32_t Slot = 0;
        bool Added = false;
        {
            TScopeFail GiveBack([&] {
                if (NewPage) LogIfRaises([&] { PageManager->RemovePage(SessionID, Page->PageNo); });
            });
            if (View.FindFreeSlot(Slot)) {
                // The index learns of the record first: it is the step that
                // can fail, and the slot stays untouched until it succeeded.
                PageIndex.AddRecords(SessionID, Page->PageNo, 1);
                View.AddRecord(Image, RecordID);
                Added = true;
            }
        }
        if (!Added) {
            if (NewPage) PageManager->RemovePage(SessionID, Page->PageNo);
            return false;
        }
        ++RecordCount;
        BumpChangeCounter();
        InsertPageNo = Page->PageNo;
        InsertPage.Keep(*PageManager, SessionID, Page.Get());
        return true;
    } catch (...) {
        ForgetPages();
        return false;
    }
}

TVDBPage* TVDBDiskRecordManager::PageForInsert(int32_t SessionID, bool& NewPage) {
    NewPage = false;
    if (InsertPageNo != -1) {
        // Only a page that still holds records of the table can be reused
        // unasked: an emptied page has left the index and goes back at
        // commit. The page the last insert changed is borrowed without the
        // look-up while it is one of the session's changes, not given up,
        // and no page list changed since: it is then still the table's
        // record page it was checked to be.
        TVDBPage* Raw =
            PageManager->BorrowKeptChange(SessionID, InsertPage.Find(SessionID, InsertPageNo));
        if (Raw == nullptr) {
            try {
                Raw = GetRecordPage(SessionID, InsertPageNo, ptTableRecord);
            } catch (const EVDBException&) {
                Raw = nullptr;
            }
        }
        if (Raw != nullptr) {
            TVDBSmallRecordPage View(Raw, RecordsPerPage, StoredRecordSize);
            int32_t Slot = 0;
            // Holding any record is all that matters here, not how many.
            if (View.UsedSlotFrom(0) >= 0 && View.FindFreeSlot(Slot)) return Raw;
            PageManager->ReleasePage(Raw);
        }
        InsertPageNo = -1;
    }
    int32_t PageNo = 0;
    if (!IndexKnownFull && PageIndex.FindPageWithFreeSlot(SessionID, PageNo)) {
        // The index offered a page that is not ours: a damaged index, which
        // a repair rebuilds; nothing is written over the page.
        return GetRecordPage(SessionID, PageNo, ptTableRecord);
    }
    IndexKnownFull = true;
    NewPage = true;
    return PageManager->AddNewPage(SessionID, ptTableRecord);
}

bool TVDBDiskRecordManager::UpdateRecord(int32_t SessionID, const void* RecordBuffer,
                                         const TVDBRecordID& RecordID) {
    if (RecordBuffer == nullptr || Image == nullptr) return false;
    TBorrowedPage Page(PageManager,
                       GetRecordPage(SessionID, RecordIDPageNo(RecordID), ptTableRecord));
    if (Page.Get() == nullptr) return false;
    TVDBSmallRecordPage View(Page.Get(), RecordsPerPage, StoredRecordSize);
    if (!View.IsSlotUsed(RecordIDSlot(RecordID))) return false;
    if (FieldManager != nullptr) {
        FieldManager->RecordBufferToStored(RecordBuffer, Image);
    } else {
        std::memcpy(Image, RecordBuffer, static_cast<size_t>(StoredRecordSize));
    }
    View.WriteRecord(Image, RecordID);
    BumpChangeCounter();
    return true;
}

bool TVDBDiskRecordManager::DeleteRecord(int32_t SessionID, const TVDBRecordID& RecordID) {
    const int32_t PageNo = RecordIDPageNo(RecordID);
    TBorrowedPage Page(PageManager, GetRecordPage(SessionID, PageNo, ptTableRecord));
    if (Page.Get() == nullptr) return false;
    TVDBSmallRecordPage View(Page.Get(), RecordsPerPage, StoredRecordSize);
    if (!View.IsSlotUsed(RecordIDSlot(RecordID))) return false;
    const int32_t Remaining = static_cast<int32_t>(View.GetUsedCount()) - 1;
    // Index first: when it fails, the slot still holds the record.
    PageIndex.SetRecordCount(SessionID, PageNo, Remaining);
    IndexKnownFull = false;
    if (Remaining == 0 && PageNo == InsertPageNo) InsertPageNo = -1;
    View.ClearSlot(RecordID);
    --RecordCount;
    BumpChangeCounter();
    // An empty page goes back at commit; should that fail, the page only
    // leaks (it is out of the index and holds nothing).
    if (Remaining == 0) LogIfRaises([&] { PageManager->RemovePage(SessionID, PageNo); });
    return true;
}

// --- Navigation -----------------------------------------------------------

bool TVDBDiskRecordManager::FirstRecordFromPage(int32_t SessionID, int32_t StartPageNo,
                                                bool Forward, TVDBRecordNavigation& Navigation) {
    int32_t PageNo = StartPageNo;
    if (PageNo == -1) {
        if (!(Forward ? PageIndex.GetFirstPage(SessionID, PageNo)
                      : PageIndex.GetLastPage(SessionID, PageNo))) {
            return false;
        }
    }
    for (;;) {
        // A page that fails the check, or one the index still lists without
        // a record, holds no record of the table: the walk goes on past it.
        // So does a repair past a listed page that cannot be read at all.
        TVDBPage* Raw = nullptr;
        if (Forward) WalkArrivesAt(SessionID, PageNo);
        try {
            Raw = GetRecordPage(SessionID, PageNo, AnyPageType);
        } catch (const EVDBException&) {
            if (!InRepair()) throw;
        }
        TBorrowedPage Page(PageManager, Raw);
        if (Page.Get() != nullptr) {
            TVDBSmallRecordPage View(Page.Get(), RecordsPerPage, StoredRecordSize);
            const int32_t Slot =
                Forward ? View.UsedSlotFrom(0) : View.UsedSlotDownFrom(RecordsPerPage - 1);
            if (Slot >= 0) {
                CopyOut(View.RecordAt(Slot), Navigation);
                Navigation.RecordID = MakeRecordID(PageNo, static_cast<uint16_t>(Slot));
                KeepRecordPage(SessionID, PageNo, Page.Get());
                return true;
            }
        }
        const int32_t From = PageNo;
        if (!(Forward ? PageIndex.GetPageAfter(SessionID, From, PageNo)
                      : PageIndex.GetPageBefore(SessionID, From, PageNo))) {
            return false;
        }
        // A damaged index that answers a page not beyond the last one would
        // walk in a circle: its order ends there.
        if (Forward ? PageNo <= From : PageNo >= From) return false;
    }
}

void TVDBDiskRecordManager::WalkArrivesAt(int32_t SessionID, int32_t PageNo) {
    const int64_t AheadEnd = int64_t{AheadFrom} + AheadRun;
    const bool Follows = PageNo == int64_t{WalkPageNo} + 1 || (AheadRun > 0 && PageNo == AheadEnd);
    WalkPageNo = PageNo;
    if (DiskPages == nullptr || (PageNo >= AheadFrom && PageNo < AheadEnd)) return;
    if (!Follows) {
        AheadRun = 0;
        return;
    }
    constexpr int32_t FirstRun = 4;
    AheadRun = std::clamp(AheadRun * 2, FirstRun, TVDBPageManager::MaxReadAheadPages);
    AheadFrom = PageNo;
    PageManager->ReadAhead(SessionID, PageNo, AheadRun, ptTableRecord);
}

void TVDBDiskRecordManager::GetRecord(int32_t SessionID, TVDBRecordNavigation& Navigation) {
    if (RecordCount == 0) {
        Navigation.Result = GetResultEOF;
        return;
    }
    const uint8_t Mode = Navigation.GetMode;
    bool Found = false;
    if (Navigation.AtBOF || Navigation.AtEOF) {
        const bool FromStart = Navigation.AtBOF;
        if (Mode == GetModeNext) {
            Found = FromStart && FirstRecordFromPage(SessionID, -1, true, Navigation);
            if (!Found) Navigation.Result = GetResultEOF;
        } else if (Mode == GetModePrior) {
            Found = !FromStart && FirstRecordFromPage(SessionID, -1, false, Navigation);
            if (!Found) Navigation.Result = GetResultBOF;
        } else {
            Navigation.Result = GetResultError;
        }
    } else {
        const int32_t PageNo = RecordIDPageNo(Navigation.RecordID);
        const int32_t Slot = RecordIDSlot(Navigation.RecordID);
        // Read where the row before was read when nothing has moved since;
        // else looked up, checked and kept for the next row.
        TVDBPage* const Kept = KeptRecordPage(SessionID, PageNo);
        TBorrowedPage Page(PageManager,
                           Kept != nullptr ? nullptr : GetPositionPage(SessionID, PageNo));
        if (Kept == nullptr) KeepRecordPage(SessionID, PageNo, Page.Get());
        TVDBPage* const Read = Kept != nullptr ? Kept : Page.Get();
        if (Mode == GetModeCurrent) {
            const uint8_t* Stored =
                Read == nullptr
                    ? nullptr
                    : TVDBSmallRecordPage(Read, RecordsPerPage, StoredRecordSize).RecordAt(Slot);
            if (Stored != nullptr) {
                CopyOut(Stored, Navigation);
                Found = true;
            } else {
                Navigation.Result = GetResultError;
            }
        } else if (Mode == GetModeNext || Mode == GetModePrior) {
            const bool Forward = Mode == GetModeNext;
            if (Read != nullptr) {
                TVDBSmallRecordPage View(Read, RecordsPerPage, StoredRecordSize);
                const int32_t Next =
                    Forward ? View.UsedSlotFrom(Slot + 1) : View.UsedSlotDownFrom(Slot - 1);
                if (Next >= 0) {
                    CopyOut(View.RecordAt(Next), Navigation);
                    Navigation.RecordID = MakeRecordID(PageNo, static_cast<uint16_t>(Next));
                    Found = true;
                }
            }
            PageManager->ReleasePage(Page.Release());
            if (!Found) {
                // On from the index, from where the record's page stands or
                // stood: a page freed or reused meanwhile is no longer
                // listed, and its neighbours in page order still are.
                int32_t Neighbour = 0;
                const bool HasNeighbour =
                    Forward ? PageIndex.GetPageAfter(SessionID, PageNo, Neighbour)
                            : PageIndex.GetPageBefore(SessionID, PageNo, Neighbour);
                Found = HasNeighbour && (Forward ? Neighbour > PageNo : Neighbour < PageNo) &&
                        FirstRecordFromPage(SessionID, Neighbour, Forward, Navigation);
                if (!Found) Navigation.Result = Forward ? GetResultEOF : GetResultBOF;
            }
        } else {
            Navigation.Result = GetResultError;
        }
    }
    if (!Found) return;
    Navigation.Result = GetResultOK;
    Navigation.AtBOF = false;
    Navigation.AtEOF = false;
}

int32_t TVDBDiskRecordManager::CompareRecordIDs(const TVDBRecordID& RecordID1,
                                                const TVDBRecordID& RecordID2) {
    const int32_t Page1 = RecordIDPageNo(RecordID1);
    const int32_t Page2 = RecordIDPageNo(RecordID2);
    if (Page1 != Page2) return Page1 > Page2 ? 1 : -1;
    const uint16_t Slot1 = RecordIDSlot(RecordID1);
    const uint16_t Slot2 = RecordIDSlot(RecordID2);
    return Slot1 > Slot2 ? 1 : Slot1 < Slot2 ? -1 : 0;
}

int64_t TVDBDiskRecordManager::GetApproximateRecNo(int32_t, const TVDBRecordID&) {
    return RecordCount / 2;
}

// --- Positions ------------------------------------------------------------

void TVDBDiskRecordManager::GoToOrdinal(int32_t SessionID, TVDBRecordID& RecordID, int64_t RecNo) {
    int32_t PageNo = 0;
    int32_t IndexInPage = 0;
    PageIndex.RecNoToPage(SessionID, PageNo, IndexInPage, RecNo - 1);
    TBorrowedPage Page(PageManager, GetListedRecordPage(SessionID, PageNo));
    TVDBSmallRecordPage(Page.Get(), RecordsPerPage, StoredRecordSize)
        .GetRecordByOrdinal(IndexInPage, RecordID);
}

void TVDBDiskRecordManager::GetOrdinal(int32_t SessionID, const TVDBRecordID& RecordID,
                                       int64_t& Position) {
    const int32_t PageNo = RecordIDPageNo(RecordID);
    int64_t Before = 0;
    PageIndex.CountRecordsBefore(SessionID, PageNo, Before, 0);
    TBorrowedPage Page(PageManager, GetListedRecordPage(SessionID, PageNo));
    int64_t OnPage = 0;
    TVDBSmallRecordPage(Page.Get(), RecordsPerPage, StoredRecordSize)
        .CountRecordsBefore(RecordID, OnPage);
    Position = Before + OnPage + 1;
}

// --- Repair ---------------------------------------------------------------

int64_t TVDBDiskRecordManager::RebuildPageIndex(int32_t SessionID) {
    ForgetPages();
    // Taken before the new root replaces it; its keys are page numbers.
    ReplacedTreePages = ProveOwnTree(
        SessionID,
        [&](const TVDBTreeShapeCheck& Check, std::vector<int32_t>& Pages) {
            return PageIndex.GetRootPageNo() >= 0 && PageIndex.ProveShape(SessionID, Check, Pages);
        },
        [](TVDBBTreePage& Leaf, int32_t Entry) { return LoadInt32(Leaf.EntryKey(Entry)); },
        [](int32_t) { return false; });
    int64_t Damaged = 0;
    PageIndex.CreateRoot(SessionID);
    RecordCount = 0;
    const int32_t Total = PageManager->GetTotalPageCount();
    for (int32_t PageNo = 1; PageNo < Total; ++PageNo) {
        try {
            if (DiskPages != nullptr && DiskPages->GetFreeSpaceManager() != nullptr &&
                DiskPages->GetFreeSpaceManager()->IsMapPage(PageNo)) {
                continue;
            }
            TBorrowedPage Page(PageManager,
                               PageManager->GetPage(SessionID, PageNo, true, ptTableRecord));
            if (Page->GetPageType() != ptTableRecord || Page->GetOwnerObject() != TableID) {
                continue;
            }
            // A page the table freed keeps its type and owner; a used one
            // that fails the checks is damaged.
            if (DiskPages != nullptr && DiskPages->GetFreeSpaceManager() != nullptr &&
                !DiskPages->GetFreeSpaceManager()->IsPageUsed(PageNo)) {
                continue;
            }
            if (!IsValidRecordPage(Page.Get())) {
                ++Damaged;
                continue;
            }
            const int64_t Used =
                TVDBSmallRecordPage(Page.Get(), RecordsPerPage, StoredRecordSize).GetUsedCount();
            if (Used == 0) continue;
            PageIndex.AddRecords(SessionID, PageNo, static_cast<int32_t>(Used));
            RecordCount += Used;
        } catch (const EVDBException&) {
            // A page that cannot be read or checked holds nothing we can use.
        }
    }
    BumpChangeCounter();
    return Damaged;
}

void TVDBDiskRecordManager::CheckPageIndex(int32_t SessionID) {
    PageIndex.CheckRecordCount(SessionID, static_cast<int32_t>(RecordCount));
}

bool TVDBDiskRecordManager::IsUsableTreePage(int32_t PageNo, int32_t Pages) {
    TVDBDatabaseFreeSpaceManager* Map =
        DiskPages != nullptr ? DiskPages->GetFreeSpaceManager() : nullptr;
    return PageNo > 0 && PageNo < Pages &&
           (Map == nullptr || (!Map->IsMapPage(PageNo) && Map->IsPageUsed(PageNo)));
}

bool TVDBDiskRecordManager::RecordPageOwner(int32_t SessionID, int32_t PageNo, int32_t& Owner) {
    if (!IsUsableTreePage(PageNo, PageManager->GetTotalPageCount())) return false;
    try {
        TBorrowedPage Page(PageManager,
                           PageManager->GetPage(SessionID, PageNo, true, ptTableRecord));
        if (Page->GetPageType() != ptTableRecord) return false;
        Owner = Page->GetOwnerObject();
        return true;
    } catch (const EVDBException&) {
        return false;
    }
}

std::vector<int32_t> TVDBDiskRecordManager::ProveOwnTree(
    int32_t SessionID, const TTreeProof& ProveShape,
    const std::function<int32_t(TVDBBTreePage& Leaf, int32_t Entry)>& EntryPage,
    const std::function<bool(int32_t PageNo)>& IsListed) {
    const int32_t Total = PageManager->GetTotalPageCount();
    int64_t Entries = 0;
    bool NamesOwnPage = false;
    // Entries of one record page stand together: each page is read once.
    int32_t LastPage = -1;
    const TVDBTreeShapeCheck Check{
        [&](int32_t PageNo) { return IsUsableTreePage(PageNo, Total); },
        [&](TVDBBTreePage& Leaf) {
            const int32_t Count = Leaf.GetEntryCount();
            for (int32_t E = 0; E < Count; ++E) {
                const int32_t RecordPage = EntryPage(Leaf, E);
                if (RecordPage == LastPage) continue;
                LastPage = RecordPage;
                if (IsListed(RecordPage)) {
                    NamesOwnPage = true;
                    continue;
                }
                int32_t Owner = 0;
                if (!RecordPageOwner(SessionID, RecordPage, Owner)) continue;
                if (Owner != TableID) return false;
                NamesOwnPage = true;
            }
            Entries += Count;
            return true;
        }};
    std::vector<int32_t> Pages;
    if (!ProveShape(Check, Pages)) return {};
    if (Entries == 0) {
        if (Pages.size() == 1) return Pages;
        return {};
    }
    if (!NamesOwnPage) return {};
    return Pages;
}

std::vector<int32_t> TVDBDiskRecordManager::GetListedPages(int32_t SessionID) {
    std::vector<int32_t> Pages;
    int32_t PageNo = 0;
    if (!PageIndex.GetFirstPage(SessionID, PageNo)) return Pages;
    do {
        Pages.push_back(PageNo);
    } while (PageIndex.GetPageAfter(SessionID, Pages.back(), PageNo) && PageNo > Pages.back());
    return Pages;
}

bool TVDBDiskRecordManager::CheckListedPages(int32_t SessionID) {
    ForgetPages();
    const int32_t Pages = PageManager->GetTotalPageCount();
    // The walk below follows the leaves' links, a seek goes down through
    // the nodes: where the two could reach different pages, or pages of
    // another tree, the index is rebuilt.
    std::vector<int32_t> TreePages;
    if (!PageIndex.ProveShape(
            SessionID,
            {[&](int32_t PageNo) { return IsUsableTreePage(PageNo, Pages); },
             [](TVDBBTreePage&) { return true; }},
            TreePages)) {
        throw EVDBException(VDBError::RecordPageIndexShape,
                            "Invalid table RecordPageIndex: its tree is out of shape");
    }
    int32_t PageNo = 0;
    if (!PageIndex.GetFirstPage(SessionID, PageNo)) return true;
    bool Whole = true;
    bool First = true;
    int32_t Before = 0;
    TVDBKeyPath Path;
    PageIndex.GoFirst(SessionID, Path);
    do {
        const int32_t Listed = PageIndex.GetPageNo(SessionID, Path);
        // Page numbers only grow along the index; a damaged one that turns
        // back would walk in a circle.
        if (!First && Listed <= Before) {
            throw EVDBException(VDBError::RecordStateDamaged, "Invalid table RecordPageIndex");
        }
        if (!ListedPageHolds(SessionID, Listed, PageIndex.GetValue(SessionID, Path), Pages)) {
            Whole = false;
        }
        First = false;
        Before = Listed;
    } while (PageIndex.Next(SessionID, Path));
    return Whole;
}

bool TVDBDiskRecordManager::ListedPageHolds(int32_t SessionID, int32_t PageNo, int32_t Count,
                                            int32_t Pages) {
    TVDBDatabaseFreeSpaceManager* Map =
        DiskPages != nullptr ? DiskPages->GetFreeSpaceManager() : nullptr;
    try {
        // Past the file's end, its first page or a map page: no read at all.
        if (PageNo <= 0 || PageNo >= Pages || (Map != nullptr && Map->IsMapPage(PageNo))) {
            ++DroppedRecordPages;
            return false;
        }
        TBorrowedPage Page(PageManager, PageManager->GetPage(SessionID, PageNo, true, AnyPageType));
        if (!IsValidRecordPage(Page.Get()) || (Map != nullptr && !Map->IsPageUsed(PageNo))) {
            ++DroppedRecordPages;
            return false;
        }
        return TVDBSmallRecordPage(Page.Get(), RecordsPerPage, StoredRecordSize).GetUsedCount() ==
               Count;
    } catch (const EVDBException&) {
        ++DroppedRecordPages;
        return false;
    }
}
