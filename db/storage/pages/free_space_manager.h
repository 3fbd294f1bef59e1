// TVDBDatabaseFreeSpaceManager: which page numbers of a database file are
// in use.
//
// Two levels of bitmaps live in dedicated map pages of the file: PFS pages
// hold one bit per page, EAM pages two bits per extent (a run of
// PagesPerExtent pages) telling whether the extent may still have a free
// page. Allocation finds a free page through them or grows the file by a
// tenth (at least one extent); freeing shrinks the file in whole steps once
// enough free pages gather at its end. Both run under the header lock and
// re-read the header counters first, so processes sharing the file never hand
// out the same page. Map pages are read and written straight from the file,
// never through the page cache. Within one such locked run no other process
// can change them, so each map page is read once per run and kept until the
// run ends (writes still go to the file at once, in the same order); outside
// a run every question reads the file.
//
// While the page manager is the file's sole writer (opened exclusively, or
// holding every session slot of single-user work), nobody else can change
// the map pages or the header counters at all: then the map pages and the
// counters stay kept from run to run, and a run reads the file only for what
// it has not seen yet. A run that fails, and any change of the sole-writer
// state, drop everything kept, so what is kept is always what the file holds.
//
// The sole writer also holds back the header write of a run that only moved
// the last used page (the file's page count unchanged): the next commit's
// first header write carries the counters, as do the end of sole writing and
// closing. A writer killed before leaves a header whose last used page is
// too low, which the file tolerates: only pages allocated since the last
// commit lie above it, and nothing committed refers to them; allocation
// skips their bits, and giving back the unused pages cuts them off. Such a
// run takes the header lock only if it writes the header or changes the
// file's size: the lock guards what others read, the header and the size.
//
//   PFS page i   = i * PFSInterval                 (PFSInterval = DataSize * 8)
//   EAM page k   = k * EAMInterval, + 1 when that is a PFS page
//                  (EAMInterval = DataSize * 4 * PagesPerExtent)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "db/storage/pages/page.h"

class TVDBDiskPageManager;

// Whether a whole number is a multiple of a fixed divisor, by one
// multiplication instead of a division: every page fetched is checked not to
// be a map page, three remainders each time, and a division takes some
// twenty cycles. For a divisor D in [1, 2^31) let C = floor((2^64 - 1) / D)
// + 1, taken modulo 2^64 (0 for D = 1); an N in [0, 2^32) is a multiple of D
// exactly when N * C is at most C - 1, both taken modulo 2^64.
class TVDBMultipleTest {
public:
    // A divisor below 1 makes every number a multiple (no division by it).
    explicit TVDBMultipleTest(int32_t Divisor)
        : Factor(Divisor > 0 ? UINT64_MAX / static_cast<uint64_t>(Divisor) + 1 : 0) {}
    bool IsMultiple(uint32_t N) const { return N * Factor <= Factor - 1; }

private:
    uint64_t Factor;
};

class TVDBDatabaseFreeSpaceManager {
public:
    explicit TVDBDatabaseFreeSpaceManager(TVDBDiskPageManager* Manager);

    int32_t AllocatePage();
    void FreePage(int32_t PageNo);
    // Gives back the free pages after the last used one (in whole steps).
    void TruncateUnusedPages();
    // Drops the map pages and header counters kept between runs; the next
    // question reads the file.
    void ForgetKeptState();
    // The counters held back by the sole writer: whether there are any,
    // putting them into the page manager's header copy (for a commit's
    // header write), noting them written, and writing them now.
    bool HasCountersHeldBack() const;
    void PutCountersInHeader();
    void CountersWritten();
    void WriteHeldBackCounters();
    // The map pages whose changes the sole writer holds back: writes them
    // (a commit does, inside its bracket); a page whose write fails stays
    // held for the next try.
    void WriteHeldMapPages();
    bool HasMapPagesHeldBack() const { return !HeldMapPages.empty(); }
    const std::set<int32_t>& HeldMapPageNumbers() const { return HeldMapPages; }
    // Map pages and counters held back, written now (closing, the end of
    // sole writing).
    void WriteHeldBack();

    // Asked for every page fetched: inline, without a division.
    bool IsMapPage(int32_t PageNo) const {
        if (PageNo < 0) return IsNegativeMapPage(PageNo);
        const auto N = static_cast<uint32_t>(PageNo);
        if (OfPFSInterval.IsMultiple(N) || OfEAMInterval.IsMultiple(N)) return true;
        return OfPFSInterval.IsMultiple(N - 1) && OfEAMInterval.IsMultiple(N - 1);
    }
    void CheckNotMapPage(int32_t PageNo) const {
        if (IsMapPage(PageNo)) RaiseMapPageAccess(PageNo);
    }
    bool IsPageUsed(int32_t PageNo);
    // Rewrites the whole map: the pages InUse (asked with the file's page
    // count) marks, and the map pages, in use; every other page free. A
    // repair rebuilds the map so from what the file's pages prove, since a
    // damaged map may hand out a page in use, or none at all. The map pages
    // are written at once; nothing may be held uncommitted meanwhile.
    void RebuildMap(const std::function<std::vector<bool>(int32_t TotalPageCount)>& InUse);

    int32_t GetPFSPageNo(int32_t Index) const;
    int32_t GetPFSPageFor(int32_t PageNo) const;
    int32_t GetEAMPageNo(int32_t Group) const;
    int32_t GetEAMGroupIndex(int32_t PageNo) const;
    int32_t GetEAMPageFor(int32_t PageNo) const;
    int32_t GetLastPFSIndex() const;
    int32_t GetLastEAMGroup() const;
    int32_t GetExtendStep() const;
    int32_t GetShrinkStep() const { return GetExtendStep(); }

    const int32_t PagesPerExtent;
    const int32_t PFSInterval;
    const int32_t ExtentsPerEAMPage;
    const int32_t EAMInterval;
    int32_t LastUsedPageNo;
    int32_t TotalPageCount;
    // Set while the tables of a damaged file are copied out: a record walk
    // then passes over a listed page it cannot read instead of failing the
    // whole table. Pages keep every check: a damaged file proves least.
    bool RepairMode = false;

private:
    // A map page in use: kept by the run, or owned here outside a run.
    struct TMapPage {
        TVDBPage* operator->() const { return Page; }
        TVDBPage* Page = nullptr;
        std::unique_ptr<TVDBPage> Owned;
    };
    class TRun;
    class TRunLock;
    // No page number is negative; such a number takes the remainders the
    // numbering is defined by.
    bool IsNegativeMapPage(int32_t PageNo) const;
    [[noreturn]] static void RaiseMapPageAccess(int32_t PageNo);
    void NeedHeaderLock();
    bool KeepsAcrossRuns() const;
    template <class TBody>
    auto InLockedRun(int32_t LockErrorCode, TBody&& Body);
    TMapPage ReadMapPage(int32_t PageNo, uint16_t PageType, int32_t ErrorCode);
    TMapPage NewMapPage(int32_t PageNo, uint16_t PageType);
    TMapPage Keep(std::unique_ptr<TVDBPage> Page);
    // A changed map page is written at once, or held back for the next
    // commit when the sole writer keeps it and WriteNow is not asked.
    void ReleaseMapPage(TMapPage& Page, bool WriteNow = false);
    // After a failed run: drops what is kept but the held map pages.
    void ForgetUnheldState();
    // The kept map page a look-up of the type last answered, and whether it
    // is held back: taking a page asks for the same PFS and EAM page five
    // times, each a search of the kept and the held pages. Any change of
    // either list forgets both.
    //
    // With it, how many leading bytes of its data are known to be 255 (every
    // page or extent there in use): the search for a free page or extent
    // starts there instead of walking the pages in use from the start of the
    // map page for every page taken. Only a search raises it; a write that
    // clears a bit below it lowers it, and a new look-up starts again at 0.
    struct TLastMapPage {
        TVDBPage* Page = nullptr;
        bool Held = false;
        int32_t FullBytes = 0;
    };
    TLastMapPage& LastMapPageOf(uint16_t PageType) { return LastMapPages[PageType == ptEAM]; }
    void ForgetLastMapPages() { LastMapPages = {}; }
    // The first byte of Map's data (a map page of PageType) at or after its
    // known full bytes that is not 255 (the data size when none), the known
    // count raised to it.
    int32_t FirstNotFullByteOf(const TMapPage& Map, uint16_t PageType);
    // A bit of Map's byte Byte was cleared: the known full bytes end there.
    void ByteCleared(const TMapPage& Map, uint16_t PageType, int32_t Byte);

    void LoadHeaderCounters();
    void SaveHeaderCounters();
    int32_t FindFreePage();
    int32_t FindFreePageInGroup(int32_t EAMPageNo);
    int32_t ExtendFile();
    int32_t FindLastUsedPage();
    // The last page the PFS pages mark, whatever LastUsedPageNo says.
    int32_t ScanLastUsedPage();
    void TruncateFile();
    void ClearBitsBeyondEnd();
    void MarkPage(int32_t PageNo, bool Used);
    void SetPFSBit(int32_t PageNo, bool Used);
    void UpdateExtentState(int32_t PageNo);
    // Whether every page of the extent is in use.
    bool IsExtentFull(int64_t Extent);
    void CheckAddressable(int32_t PageNo, int32_t ErrorCode) const;

    TVDBDiskPageManager* PageManager;
    // IsMapPage's remainders by PFSInterval and EAMInterval.
    const TVDBMultipleTest OfPFSInterval;
    const TVDBMultipleTest OfEAMInterval;
    // The map pages read in the current locked run, or kept between runs while
    // sole writer; RunDepth > 0 while a run goes on.
    std::map<int32_t, std::unique_ptr<TVDBPage>> RunMapPages;
    // The kept pages whose changes wait for the next commit (sole writer).
    std::set<int32_t> HeldMapPages;
    std::array<TLastMapPage, 2> LastMapPages{};
    int32_t RunDepth = 0;
    int32_t LoadedLastUsedPageNo = -1;
    int32_t LoadedTotalPageCount = 0;
    // The header counters in memory are those of the file (sole writer only).
    bool HeaderCountersKept = false;
    TRunLock* CurrentLock = nullptr;
};
