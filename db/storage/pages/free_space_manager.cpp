// PFS and EAM bitmaps: allocation, freeing and the file's growth and shrinking.
#include "db/storage/pages/free_space_manager.h"

#include <algorithm>
#include <cstring>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/storage_errors.h"
#include "platform/scope/scope_exit.h"

namespace {

// Zeroes [From, To); true when a byte there was set. Run on every growth of
// the file over nearly a whole map page, where a byte-by-byte look cost
// some 30,000 instructions: the range is zero when its first byte is and
// every byte equals the next, which one vectorised compare answers.
bool ClearBytes(uint8_t* From, uint8_t* To) {
    if (From >= To) return false;
    const auto Count = static_cast<size_t>(To - From);
    if (*From == 0 && std::memcmp(From, From + 1, Count - 1) == 0) return false;
    std::memset(From, 0, Count);
    return true;
}

// The first byte of Data[0, Size) that is not 255, Size when none: eight at
// a time, since the search for a free page walks the bytes of the pages in
// use (from where a map page's bytes were last known full).
int32_t FirstNotFullByte(const uint8_t* Data, int32_t Size) {
    int32_t B = 0;
    for (; B + 8 <= Size; B += 8) {
        uint64_t Word = 0;
        std::memcpy(&Word, Data + B, 8);
        if (Word != ~uint64_t{0}) break;
    }
    while (B < Size && Data[B] == 255) ++B;
    return B;
}

// Whether bits [From, To) of Data are all set: the whole bytes between at
// once. An extent's pages span five bytes of its PFS page, and looking at
// them bit by bit was a fifth of taking a page.
bool AllBitsSet(const uint8_t* Data, int64_t From, int64_t To) {
    const auto Bit = [Data](int64_t At) { return (Data[At / 8] & (1u << (At % 8))) != 0; };
    for (; From < To && From % 8 != 0; ++From) {
        if (!Bit(From)) return false;
    }
    for (; From + 8 <= To; From += 8) {
        if (Data[From / 8] != 255) return false;
    }
    for (; From < To; ++From) {
        if (!Bit(From)) return false;
    }
    return true;
}

}  // namespace

TVDBDatabaseFreeSpaceManager::TVDBDatabaseFreeSpaceManager(TVDBDiskPageManager* Manager)
    : PagesPerExtent(Manager->HeaderPagesPerExtent()),
      PFSInterval(Manager->PageDataSize * 8),
      ExtentsPerEAMPage(Manager->PageDataSize * 4),
      EAMInterval(ExtentsPerEAMPage * PagesPerExtent),
      LastUsedPageNo(Manager->HeaderLastUsedPageNo()),
      TotalPageCount(Manager->HeaderTotalPageCount()),
      PageManager(Manager),
      OfPFSInterval(PFSInterval),
      OfEAMInterval(EAMInterval) {}

int32_t TVDBDatabaseFreeSpaceManager::GetPFSPageNo(int32_t Index) const {
    return Index * PFSInterval;
}

int32_t TVDBDatabaseFreeSpaceManager::GetPFSPageFor(int32_t PageNo) const {
    return PageNo / PFSInterval * PFSInterval;
}

int32_t TVDBDatabaseFreeSpaceManager::GetEAMPageNo(int32_t Group) const {
    const int32_t PageNo = Group * EAMInterval;
    return PageNo % PFSInterval == 0 ? PageNo + 1 : PageNo;
}

int32_t TVDBDatabaseFreeSpaceManager::GetEAMGroupIndex(int32_t PageNo) const {
    return PageNo / EAMInterval;
}

int32_t TVDBDatabaseFreeSpaceManager::GetEAMPageFor(int32_t PageNo) const {
    return GetEAMPageNo(GetEAMGroupIndex(PageNo));
}

int32_t TVDBDatabaseFreeSpaceManager::GetLastPFSIndex() const {
    return std::max(TotalPageCount - 1, 0) / PFSInterval;
}

int32_t TVDBDatabaseFreeSpaceManager::GetLastEAMGroup() const {
    return std::max(TotalPageCount - 1, 0) / EAMInterval;
}

int32_t TVDBDatabaseFreeSpaceManager::GetExtendStep() const {
    return TotalPageCount == 0 ? 6 : std::max(TotalPageCount / 10, PagesPerExtent);
}

bool TVDBDatabaseFreeSpaceManager::IsNegativeMapPage(int32_t PageNo) const {
    if (PageNo % PFSInterval == 0 || PageNo % EAMInterval == 0) return true;
    return PageNo != INT32_MIN && (PageNo - 1) % PFSInterval == 0 &&
           (PageNo - 1) % EAMInterval == 0;
}

void TVDBDatabaseFreeSpaceManager::RaiseMapPageAccess(int32_t PageNo) {
    throw EVDBException::CreateFmt(VDBError::MapPageAccess,
                                   "Cannot delete PFS or EAM page. PageNo=%d", PageNo);
}

void TVDBDatabaseFreeSpaceManager::CheckAddressable(int32_t PageNo, int32_t ErrorCode) const {
    if (PageNo < 0 || PageNo >= TotalPageCount) {
        throw EVDBException::CreateFmt(ErrorCode, "Page: %d cannot be addressed. TotalPageCount=%d",
                                       PageNo, TotalPageCount);
    }
}

// One locked run of allocation, freeing or truncation: map pages read in it
// are kept until it ends, on every path out.
class TVDBDatabaseFreeSpaceManager::TRun {
public:
    explicit TRun(TVDBDatabaseFreeSpaceManager& Manager) : Manager(Manager) { ++Manager.RunDepth; }
    ~TRun() {
        if (--Manager.RunDepth == 0 && !Manager.KeepsAcrossRuns()) Manager.ForgetKeptState();
    }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

private:
    TVDBDatabaseFreeSpaceManager& Manager;
};

bool TVDBDatabaseFreeSpaceManager::KeepsAcrossRuns() const {
    return PageManager->IsSoleWriter();
}

void TVDBDatabaseFreeSpaceManager::ForgetKeptState() {
    ForgetLastMapPages();
    RunMapPages.clear();
    HeldMapPages.clear();
    HeaderCountersKept = false;
}

void TVDBDatabaseFreeSpaceManager::ForgetUnheldState() {
    ForgetLastMapPages();
    std::erase_if(RunMapPages, [&](const auto& Kept) { return !HeldMapPages.contains(Kept.first); });
    HeaderCountersKept = false;
}

// The header lock of one run. Others may read the header and the file's
// size under it; the sole writer, whose counters are kept, takes it only
// when the run writes the header or changes the file's size (NeedHeaderLock).
class TVDBDatabaseFreeSpaceManager::TRunLock {
public:
    TRunLock(TVDBDatabaseFreeSpaceManager& Manager, int32_t ErrorCode, bool Now)
        : Manager(Manager), Outer(Manager.CurrentLock), ErrorCode(ErrorCode) {
        if (Now) Take();
        Manager.CurrentLock = this;
    }
    ~TRunLock() {
        Manager.CurrentLock = Outer;
        if (Held) Manager.PageManager->UnlockHeader();
    }
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;
    void Take() {
        if (Held) return;
        Manager.PageManager->WaitForHeaderLock(ErrorCode);
        Held = true;
    }

private:
    TVDBDatabaseFreeSpaceManager& Manager;
    TRunLock* Outer;
    int32_t ErrorCode;
    bool Held = false;
};

void TVDBDatabaseFreeSpaceManager::NeedHeaderLock() {
    if (CurrentLock != nullptr) CurrentLock->Take();
}

// Runs Body as one run under the header lock with the counters loaded; the
// counters are saved on every path out. A run that fails forgets what it
// kept: a write that did not reach the file, or one that reached it half,
// leaves only the file knowing the truth.
template <class TBody>
auto TVDBDatabaseFreeSpaceManager::InLockedRun(int32_t LockErrorCode, TBody&& Body) {
    TRunLock Lock(*this, LockErrorCode, !(HeaderCountersKept && KeepsAcrossRuns()));
    TRun Run(*this);
    // A last page held back reaches the file before the counters are
    // forgotten, if the file still takes writes.
    TScopeFail Forget([this] {
        LogIfRaises([this] { WriteHeldBackCounters(); });
        ForgetUnheldState();
    });
    LoadHeaderCounters();
    auto Result = [&] {
        // Saved after a failed body too; a failure of that save never hides
        // the body's.
        TScopeFail Save([this] { LogIfRaises([this] { SaveHeaderCounters(); }); });
        return Body();
    }();
    SaveHeaderCounters();
    HeaderCountersKept = KeepsAcrossRuns();
    return Result;
}

TVDBDatabaseFreeSpaceManager::TMapPage TVDBDatabaseFreeSpaceManager::Keep(
    std::unique_ptr<TVDBPage> Page) {
    TMapPage Map;
    Map.Page = Page.get();
    if (RunDepth > 0 || KeepsAcrossRuns()) {
        // A page kept under the number before goes.
        ForgetLastMapPages();
        TLastMapPage& Last = LastMapPageOf(Page->GetPageType());
        RunMapPages[Page->PageNo] = std::move(Page);
        Last = {Map.Page, HeldMapPages.contains(Map.Page->PageNo)};
    } else
        Map.Owned = std::move(Page);
    return Map;
}

TVDBDatabaseFreeSpaceManager::TMapPage TVDBDatabaseFreeSpaceManager::ReadMapPage(
    int32_t PageNo, uint16_t PageType, int32_t ErrorCode) {
    // A kept page left dirty and not held back was changed by a step that
    // failed before writing it; only the file knows the truth then.
    TLastMapPage& Last = LastMapPageOf(PageType);
    if (Last.Page != nullptr && Last.Page->PageNo == PageNo && (!Last.Page->Dirty || Last.Held)) {
        CheckPageType(Last.Page->GetPageType(), PageType, ErrorCode);
        return TMapPage{Last.Page, nullptr};
    }
    auto Kept = RunMapPages.find(PageNo);
    if (Kept != RunMapPages.end()) {
        const bool Held = HeldMapPages.contains(PageNo);
        if (!Kept->second->Dirty || Held) {
            CheckPageType(Kept->second->GetPageType(), PageType, ErrorCode);
            Last = {Kept->second.get(), Held};
            return TMapPage{Kept->second.get(), nullptr};
        }
        ForgetLastMapPages();
        RunMapPages.erase(Kept);
    }
    auto Page = std::make_unique<TVDBPage>(PageManager);
    Page->PageNo = PageNo;
    Page->SessionID = SystemSessionID;
    PageManager->ReadPageOrRaise(Page.get(), ErrorCode);
    CheckPageType(Page->GetPageType(), PageType, ErrorCode);
    return Keep(std::move(Page));
}

TVDBDatabaseFreeSpaceManager::TMapPage TVDBDatabaseFreeSpaceManager::NewMapPage(int32_t PageNo,
                                                                                uint16_t PageType) {
    auto Page = std::make_unique<TVDBPage>(PageManager);
    Page->PageNo = PageNo;
    Page->SessionID = SystemSessionID;
    Page->AllocPageBuffer();
    Page->SetPageType(PageType);
    Page->GetPageData()[0] = 1;
    Page->Dirty = true;
    return Keep(std::move(Page));
}

void TVDBDatabaseFreeSpaceManager::ReleaseMapPage(TMapPage& Page, bool WriteNow) {
    if (Page->Dirty && !WriteNow && Page.Owned == nullptr && KeepsAcrossRuns()) {
        TLastMapPage& Last = LastMapPageOf(Page->GetPageType());
        if (Last.Page != Page.Page || !Last.Held) {
            HeldMapPages.insert(Page->PageNo);
            if (Last.Page == Page.Page) Last.Held = true;
        }
    } else if (Page->Dirty) {
        // A failed write leaves the page dirty: the next read goes to the file.
        PageManager->WritePage(Page.Page);
        Page->Dirty = false;
    }
    Page.Page = nullptr;
    Page.Owned.reset();
}

int32_t TVDBDatabaseFreeSpaceManager::FirstNotFullByteOf(const TMapPage& Map, uint16_t PageType) {
    const int32_t Size = PageManager->PageDataSize;
    const uint8_t* Data = Map->GetPageData();
    TLastMapPage& Last = LastMapPageOf(PageType);
    if (Last.Page != Map.Page) return FirstNotFullByte(Data, Size);
    const int32_t From = std::min(Last.FullBytes, Size);
    Last.FullBytes = From + FirstNotFullByte(Data + From, Size - From);
    return Last.FullBytes;
}

void TVDBDatabaseFreeSpaceManager::ByteCleared(const TMapPage& Map, uint16_t PageType,
                                               int32_t Byte) {
    TLastMapPage& Last = LastMapPageOf(PageType);
    if (Last.Page == Map.Page && Byte < Last.FullBytes) Last.FullBytes = Byte;
}

void TVDBDatabaseFreeSpaceManager::LoadHeaderCounters() {
    // Kept counters are the truth: the file may lack a last page held back.
    if (HeaderCountersKept && KeepsAcrossRuns()) return;
    HeaderCountersKept = false;
    PageManager->ReadDatabaseHeader();
    TotalPageCount = LoadedTotalPageCount = PageManager->HeaderTotalPageCount();
    // A damaged header may name a last page past the end of the file; growing
    // the file up to it would make it gigabytes long (or overflow the page
    // number). No page beyond the end can be in use, so the end bounds it.
    LastUsedPageNo = LoadedLastUsedPageNo =
        std::min(PageManager->HeaderLastUsedPageNo(), TotalPageCount - 1);
    // Map pages the sole writer still holds (a run failed after pages were
    // handed out) mark pages the header on the file does not count yet,
    // since the two are written together: the last of their marks is the
    // last used page, or pages would be handed out twice.
    if (!HeldMapPages.empty() && TotalPageCount > 0) {
        LastUsedPageNo = std::max(LastUsedPageNo, ScanLastUsedPage());
    }
}

void TVDBDatabaseFreeSpaceManager::SaveHeaderCounters() {
    const bool TotalChanged = TotalPageCount != LoadedTotalPageCount ||
                              PageManager->HeaderTotalPageCount() != TotalPageCount;
    if (!TotalChanged && LastUsedPageNo == LoadedLastUsedPageNo) return;
    // The sole writer holds a moved last page back for the next commit's
    // header: see the class comment.
    if (!TotalChanged && KeepsAcrossRuns()) return;
    NeedHeaderLock();
    PutCountersInHeader();
    // A file the sole writer grew: the map pages that mark the pages it
    // handed out are held back, so the header on the file keeps naming the
    // last page the file's map marks (a writer killed before its commit
    // leaves the two agreeing); the next commit writes both.
    const bool LastUsedHeldBack = KeepsAcrossRuns() && TotalPageCount > LoadedTotalPageCount &&
                                  LastUsedPageNo != LoadedLastUsedPageNo;
    if (LastUsedHeldBack) PageManager->SetHeaderLastUsedPageNo(LoadedLastUsedPageNo);
    PageManager->WriteDatabaseHeader();
    if (LastUsedHeldBack) {
        PageManager->SetHeaderLastUsedPageNo(LastUsedPageNo);
        LoadedTotalPageCount = TotalPageCount;
        return;
    }
    CountersWritten();
}

void TVDBDatabaseFreeSpaceManager::PutCountersInHeader() {
    if (!HeaderCountersKept && RunDepth == 0) return;
    PageManager->SetHeaderLastUsedPageNo(LastUsedPageNo);
    PageManager->SetHeaderTotalPageCount(TotalPageCount);
}

void TVDBDatabaseFreeSpaceManager::CountersWritten() {
    LoadedLastUsedPageNo = LastUsedPageNo;
    LoadedTotalPageCount = TotalPageCount;
}

bool TVDBDatabaseFreeSpaceManager::HasCountersHeldBack() const {
    return HeaderCountersKept &&
           (LastUsedPageNo != LoadedLastUsedPageNo || TotalPageCount != LoadedTotalPageCount);
}

void TVDBDatabaseFreeSpaceManager::WriteHeldMapPages() {
    while (!HeldMapPages.empty()) {
        const int32_t PageNo = *HeldMapPages.begin();
        const auto Kept = RunMapPages.find(PageNo);
        if (Kept != RunMapPages.end() && Kept->second->Dirty) {
            PageManager->WritePage(Kept->second.get());
            Kept->second->Dirty = false;
        }
        ForgetLastMapPages();
        HeldMapPages.erase(HeldMapPages.begin());
    }
}

void TVDBDatabaseFreeSpaceManager::WriteHeldBack() {
    WriteHeldMapPages();
    WriteHeldBackCounters();
}

void TVDBDatabaseFreeSpaceManager::WriteHeldBackCounters() {
    if (!HasCountersHeldBack()) return;
    THeaderLockGuard Lock(*PageManager, VDBError::FreeDatabaseLocked);
    // Only the counters are ours to write: the rest of the header is the
    // file's.
    PageManager->ReadDatabaseHeader();
    PutCountersInHeader();
    PageManager->WriteDatabaseHeader();
    CountersWritten();
}

int32_t TVDBDatabaseFreeSpaceManager::AllocatePage() {
    return InLockedRun(VDBError::AllocateDatabaseLocked, [&] {
        int32_t Result = FindFreePage();
        if (Result == -1) Result = ExtendFile();
        LastUsedPageNo = std::max(LastUsedPageNo, Result);
        return Result;
    });
}

void TVDBDatabaseFreeSpaceManager::FreePage(int32_t PageNo) {
    InLockedRun(VDBError::FreeDatabaseLocked, [&] {
        CheckNotMapPage(PageNo);
        MarkPage(PageNo, false);
        LastUsedPageNo = FindLastUsedPage();
        TruncateFile();
        return 0;
    });
}

void TVDBDatabaseFreeSpaceManager::TruncateUnusedPages() {
    InLockedRun(VDBError::FreeDatabaseLocked, [&] {
        const int32_t Unused = TotalPageCount - 1 - LastUsedPageNo;
        if (Unused > 0) {
            NeedHeaderLock();
            // The map reaches the file before the header moves its end.
            WriteHeldMapPages();
            PutCountersInHeader();
            PageManager->RemovePages(Unused);
            ForgetLastMapPages();
            RunMapPages.clear();  // pages past the cut are gone
            TotalPageCount = PageManager->HeaderTotalPageCount();
            CountersWritten();
            ClearBitsBeyondEnd();
        }
        return 0;
    });
}

int32_t TVDBDatabaseFreeSpaceManager::FindFreePage() {
    if (LastUsedPageNo == -1) return -1;
    const int32_t LastGroup = GetLastEAMGroup();
    int32_t Found = FindFreePageInGroup(GetEAMPageNo(LastGroup));
    for (int32_t Group = 0; Found == -1 && Group < LastGroup; ++Group) {
        Found = FindFreePageInGroup(GetEAMPageNo(Group));
    }
    if (Found != -1) {
        PageManager->BeforePageTaken(Found);
        MarkPage(Found, true);
    }
    return Found;
}

int32_t TVDBDatabaseFreeSpaceManager::FindFreePageInGroup(int32_t EAMPageNo) {
    const int32_t Group = GetEAMGroupIndex(EAMPageNo);
    int64_t Extent = -1;
    {
        TMapPage Map = ReadMapPage(EAMPageNo, ptEAM, VDBError::FindFreePageRead);
        const uint8_t* Data = Map->GetPageData();
        // Only the first byte that is not full is looked at.
        const int32_t B = FirstNotFullByteOf(Map, ptEAM);
        for (int J = 0; B < PageManager->PageDataSize && J < 4; ++J) {
            if ((Data[B] & (1u << (2 * J + 1))) == 0) {
                Extent = int64_t{Group} * ExtentsPerEAMPage + 4 * B + J;
                break;
            }
        }
    }
    if (Extent == -1) return -1;
    const int64_t First = Extent * PagesPerExtent / PFSInterval;
    int64_t Last = ((Extent + 1) * PagesPerExtent - 1) / PFSInterval;
    if (First * PFSInterval >= TotalPageCount) return -1;
    while (Last * PFSInterval >= TotalPageCount) --Last;
    for (int64_t Index = First; Index <= Last; ++Index) {
        const auto PFSPageNo = static_cast<int32_t>(Index * PFSInterval);
        TMapPage Map = ReadMapPage(PFSPageNo, ptPFS, VDBError::FindFreePageRead);
        const uint8_t* Data = Map->GetPageData();
        for (int32_t B = FirstNotFullByteOf(Map, ptPFS); B < PageManager->PageDataSize; ++B) {
            if (Data[B] == 255) continue;
            for (int J = 0; J < 8; ++J) {
                if ((Data[B] & (1u << J)) == 0) {
                    const int64_t PageNo = Index * PFSInterval + 8 * B + J;
                    return PageNo < TotalPageCount ? static_cast<int32_t>(PageNo) : -1;
                }
            }
        }
    }
    return -1;
}

int32_t TVDBDatabaseFreeSpaceManager::ExtendFile() {
    const bool WasEmpty = LastUsedPageNo == -1;
    const int32_t OldLastPFS = WasEmpty ? -1 : GetLastPFSIndex();
    const int32_t OldLastEAM = WasEmpty ? -1 : GetLastEAMGroup();

    // An extension interrupted before its header write leaves bits set past
    // the end the header knows, and an interrupted marking a used page past
    // LastUsedPageNo. Either would make the page chosen here "already used"
    // on every later attempt, so the file could never grow again.
    if (!WasEmpty) ClearBitsBeyondEnd();
    int32_t NewPage = LastUsedPageNo + 1;
    while (IsMapPage(NewPage) || (NewPage < TotalPageCount && IsPageUsed(NewPage))) ++NewPage;
    int32_t Count = GetExtendStep();
    if (NewPage >= TotalPageCount + Count) Count = NewPage - TotalPageCount + 1;
    while (IsMapPage(TotalPageCount + Count - 1)) ++Count;

    NeedHeaderLock();
    PageManager->AddPages(Count);
    TotalPageCount = PageManager->HeaderTotalPageCount();

    const int32_t NewLastPFS = GetLastPFSIndex();
    const int32_t NewLastEAM = GetLastEAMGroup();
    // A new map page is written at once: the header counts its region now.
    for (int32_t Index = OldLastPFS + 1; Index <= NewLastPFS; ++Index) {
        TMapPage Map = NewMapPage(GetPFSPageNo(Index), ptPFS);
        ReleaseMapPage(Map, true);
    }
    for (int32_t Group = OldLastEAM + 1; Group <= NewLastEAM; ++Group) {
        TMapPage Map = NewMapPage(GetEAMPageNo(Group), ptEAM);
        ReleaseMapPage(Map, true);
    }
    LastUsedPageNo = NewPage;
    for (int32_t Group = OldLastEAM + 1; Group <= NewLastEAM; ++Group) {
        SetPFSBit(GetEAMPageNo(Group), true);
    }
    for (int32_t Index = OldLastPFS + 1; Index <= NewLastPFS; ++Index) {
        UpdateExtentState(GetPFSPageNo(Index));
    }
    PageManager->BeforePageTaken(NewPage);
    MarkPage(NewPage, true);
    return NewPage;
}

int32_t TVDBDatabaseFreeSpaceManager::FindLastUsedPage() {
    if (LastUsedPageNo == -1) return -1;
    return ScanLastUsedPage();
}

int32_t TVDBDatabaseFreeSpaceManager::ScanLastUsedPage() {
    for (int32_t Index = GetLastPFSIndex(); Index >= 0; --Index) {
        TMapPage Map = ReadMapPage(GetPFSPageNo(Index), ptPFS, VDBError::FindLastUsedRead);
        const uint8_t* Data = Map->GetPageData();
        for (int32_t B = PageManager->PageDataSize - 1; B >= 0; --B) {
            if (Data[B] == 0) continue;
            for (int J = 7; J >= 0; --J) {
                if ((Data[B] & (1u << J)) == 0) continue;
                const int64_t PageNo = int64_t{Index} * PFSInterval + 8 * B + J;
                // Bits past the end of the file belong to no page.
                if (PageNo >= TotalPageCount) continue;
                if (!IsMapPage(static_cast<int32_t>(PageNo))) return static_cast<int32_t>(PageNo);
            }
        }
    }
    return -1;
}

void TVDBDatabaseFreeSpaceManager::TruncateFile() {
    const int32_t Gap = TotalPageCount - LastUsedPageNo - 1;
    const int32_t Step = GetShrinkStep();
    if (Gap < Step) return;
    // RemovePages writes the header: it must already carry the new last page,
    // or an interruption would leave LastUsedPageNo beyond the end.
    NeedHeaderLock();
    // The map reaches the file before the header moves its end.
    WriteHeldMapPages();
    PutCountersInHeader();
    PageManager->RemovePages(Gap / Step * Step);
    ForgetLastMapPages();
    RunMapPages.clear();  // pages past the cut are gone
    TotalPageCount = PageManager->HeaderTotalPageCount();
    // RemovePages wrote the header already.
    CountersWritten();
    ClearBitsBeyondEnd();
}

void TVDBDatabaseFreeSpaceManager::ClearBitsBeyondEnd() {
    // Map pages past the cut are gone, but their bits may sit in map pages
    // that stay (an EAM page whose PFS bit lies in an earlier PFS page, when
    // PagesPerExtent is odd). Left set, they would make the recreated map
    // page count as "already used" and stop the file from ever growing again.
    if (TotalPageCount <= 0) return;
    const int32_t End = TotalPageCount;
    {
        const int32_t PFSPageNo = GetPFSPageFor(End - 1);
        TMapPage Map = ReadMapPage(PFSPageNo, ptPFS, VDBError::SetPFSBitRead);
        uint8_t* Data = Map->GetPageData();
        // Called on every extension: the bits of the partly used byte one
        // by one, then whole bytes.
        const int64_t Bits = int64_t{PageManager->PageDataSize} * 8;
        int64_t Bit = End - PFSPageNo;
        ByteCleared(Map, ptPFS, static_cast<int32_t>(Bit / 8));
        for (; Bit < Bits && Bit % 8 != 0; ++Bit) {
            const auto Mask = static_cast<uint8_t>(1u << (Bit % 8));
            if (Data[Bit / 8] & Mask) {
                Data[Bit / 8] = static_cast<uint8_t>(Data[Bit / 8] & ~Mask);
                Map->Dirty = true;
            }
        }
        if (ClearBytes(Data + Bit / 8, Data + Bits / 8)) Map->Dirty = true;
        ReleaseMapPage(Map);
    }
    {
        const int32_t Group = GetEAMGroupIndex(End - 1);
        TMapPage Map = ReadMapPage(GetEAMPageNo(Group), ptEAM, VDBError::UpdateExtentRead);
        uint8_t* Data = Map->GetPageData();
        // The first slot whose extent starts at or past the end; the slots
        // before it all start inside the file.
        const int64_t FirstExtentPast = (int64_t{End} + PagesPerExtent - 1) / PagesPerExtent;
        int64_t Slot = std::max<int64_t>(0, FirstExtentPast - int64_t{Group} * ExtentsPerEAMPage);
        ByteCleared(Map, ptEAM,
                    static_cast<int32_t>(std::min<int64_t>(Slot / 4, PageManager->PageDataSize)));
        for (; Slot < ExtentsPerEAMPage && Slot % 4 != 0; ++Slot) {
            const int Shift = static_cast<int>(2 * (Slot % 4));
            if (Data[Slot / 4] & (3u << Shift)) {
                Data[Slot / 4] = static_cast<uint8_t>(Data[Slot / 4] & ~(3u << Shift));
                Map->Dirty = true;
            }
        }
        const int64_t WholeEnd = Slot + (ExtentsPerEAMPage - Slot) / 4 * 4;
        if (ClearBytes(Data + Slot / 4, Data + WholeEnd / 4)) Map->Dirty = true;
        Slot = WholeEnd;
        for (; Slot < ExtentsPerEAMPage; ++Slot) {
            const int Shift = static_cast<int>(2 * (Slot % 4));
            if (Data[Slot / 4] & (3u << Shift)) {
                Data[Slot / 4] = static_cast<uint8_t>(Data[Slot / 4] & ~(3u << Shift));
                Map->Dirty = true;
            }
        }
        ReleaseMapPage(Map);
    }
    UpdateExtentState(End - 1);
}

void TVDBDatabaseFreeSpaceManager::MarkPage(int32_t PageNo, bool Used) {
    SetPFSBit(PageNo, Used);
    UpdateExtentState(PageNo);
}

void TVDBDatabaseFreeSpaceManager::SetPFSBit(int32_t PageNo, bool Used) {
    CheckAddressable(PageNo, VDBError::PageNotAddressable);
    TMapPage Map = ReadMapPage(GetPFSPageFor(PageNo), ptPFS, VDBError::SetPFSBitRead);
    const int32_t Bit = PageNo % PFSInterval;
    uint8_t& Byte = Map->GetPageData()[Bit / 8];
    const auto Mask = static_cast<uint8_t>(1u << (Bit % 8));
    if (Used) {
        if (Byte & Mask) {
            throw EVDBException::CreateFmt(VDBError::PageAlreadyUsed, "Page: %d already used",
                                           PageNo);
        }
        Byte = static_cast<uint8_t>(Byte | Mask);
    } else {
        if (!(Byte & Mask)) {
            throw EVDBException::CreateFmt(VDBError::PageAlreadyFree, "Page: %d already free",
                                           PageNo);
        }
        Byte = static_cast<uint8_t>(Byte & ~Mask);
        ByteCleared(Map, ptPFS, Bit / 8);
    }
    Map->Dirty = true;
    ReleaseMapPage(Map);
}

void TVDBDatabaseFreeSpaceManager::UpdateExtentState(int32_t PageNo) {
    CheckAddressable(PageNo, VDBError::UpdateExtentRange);
    const int64_t Extent = PageNo / PagesPerExtent;
    const int64_t Slot = Extent % ExtentsPerEAMPage;
    const int Shift = static_cast<int>(2 * (Slot % 4));
    TMapPage Map = ReadMapPage(GetEAMPageFor(PageNo), ptEAM, VDBError::UpdateExtentRead);
    const uint8_t State = IsExtentFull(Extent) ? 3 : 1;
    uint8_t& Byte = Map->GetPageData()[Slot / 4];
    const auto Updated = static_cast<uint8_t>((Byte & ~(3u << Shift)) | (State << Shift));
    if (Updated != Byte) {
        Byte = Updated;
        Map->Dirty = true;
        if (Updated != 255) ByteCleared(Map, ptEAM, static_cast<int32_t>(Slot / 4));
    }
    ReleaseMapPage(Map);
}

bool TVDBDatabaseFreeSpaceManager::IsExtentFull(int64_t Extent) {
    const int64_t First = Extent * PagesPerExtent;
    const int64_t End = First + PagesPerExtent;
    const int32_t PFSPageNo = GetPFSPageFor(static_cast<int32_t>(First));
    if (GetPFSPageFor(static_cast<int32_t>(End - 1)) != PFSPageNo) {
        for (int64_t P = First; P < End; ++P) {
            if (!IsPageUsed(static_cast<int32_t>(P))) return false;
        }
        return true;
    }
    // The usual extent lies inside one PFS page: its bits are read from that
    // page once instead of the page being looked up for each of them, which
    // was half the cost of taking a page.
    if (PFSPageNo > LastUsedPageNo || PFSPageNo >= TotalPageCount) return false;
    TMapPage Map = ReadMapPage(PFSPageNo, ptPFS, VDBError::PageNotAddressable);
    return AllBitsSet(Map->GetPageData(), First - PFSPageNo, End - PFSPageNo);
}

void TVDBDatabaseFreeSpaceManager::RebuildMap(
    const std::function<std::vector<bool>(int32_t TotalPageCount)>& InUse) {
    InLockedRun(VDBError::AllocateDatabaseLocked, [&] {
        NeedHeaderLock();
        // Whatever is kept describes the old map.
        HeldMapPages.clear();
        ForgetLastMapPages();
        RunMapPages.clear();
        if (TotalPageCount <= 0) return 0;
        std::vector<bool> Used = InUse(TotalPageCount);
        Used.resize(static_cast<size_t>(TotalPageCount), false);
        LastUsedPageNo = -1;
        for (int32_t PageNo = 0; PageNo < TotalPageCount; ++PageNo) {
            if (IsMapPage(PageNo)) {
                Used[static_cast<size_t>(PageNo)] = true;
            } else if (Used[static_cast<size_t>(PageNo)]) {
                LastUsedPageNo = PageNo;
            }
        }
        const auto UsedAt = [&](int64_t PageNo) {
            return PageNo < TotalPageCount && Used[static_cast<size_t>(PageNo)];
        };
        for (int32_t Index = 0; Index <= GetLastPFSIndex(); ++Index) {
            TMapPage Map = NewMapPage(GetPFSPageNo(Index), ptPFS);
            uint8_t* Data = Map->GetPageData();
            std::memset(Data, 0, static_cast<size_t>(PageManager->PageDataSize));
            for (int64_t Bit = 0; Bit < PFSInterval; ++Bit) {
                if (UsedAt(int64_t{Index} * PFSInterval + Bit)) {
                    Data[Bit / 8] = static_cast<uint8_t>(Data[Bit / 8] | (1u << (Bit % 8)));
                }
            }
            ReleaseMapPage(Map, true);
        }
        for (int32_t Group = 0; Group <= GetLastEAMGroup(); ++Group) {
            TMapPage Map = NewMapPage(GetEAMPageNo(Group), ptEAM);
            uint8_t* Data = Map->GetPageData();
            std::memset(Data, 0, static_cast<size_t>(PageManager->PageDataSize));
            for (int64_t Slot = 0; Slot < ExtentsPerEAMPage; ++Slot) {
                const int64_t First = (int64_t{Group} * ExtentsPerEAMPage + Slot) * PagesPerExtent;
                // An extent that starts past the end has no state.
                if (First >= TotalPageCount) break;
                bool Full = true;
                for (int64_t PageNo = First; Full && PageNo < First + PagesPerExtent; ++PageNo) {
                    Full = UsedAt(PageNo);
                }
                const uint8_t State = Full ? 3 : 1;
                Data[Slot / 4] = static_cast<uint8_t>(Data[Slot / 4] | State << (2 * (Slot % 4)));
            }
            ReleaseMapPage(Map, true);
        }
        ForgetLastMapPages();
        RunMapPages.clear();
        return 0;
    });
}

bool TVDBDatabaseFreeSpaceManager::IsPageUsed(int32_t PageNo) {
    const int32_t PFSPageNo = GetPFSPageFor(PageNo);
    if (PFSPageNo > LastUsedPageNo || PFSPageNo >= TotalPageCount) return false;
    TMapPage Map = ReadMapPage(PFSPageNo, ptPFS, VDBError::PageNotAddressable);
    const int32_t Bit = PageNo % PFSInterval;
    return (Map->GetPageData()[Bit / 8] & (1u << (Bit % 8))) != 0;
}
