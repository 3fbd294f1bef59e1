// The shared page cache and the per-session transactions of a page store.
#include "db/storage/pages/page_manager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/storage_errors.h"
#include "platform/scope/scope_exit.h"

namespace {

int32_t RandomNewPageVersion() {
    static std::mt19937 Generator{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>(0, NewPageVersionBound - 1)(Generator);
}

void FreeListedPages(TVDBPageList& List) {
    for (TVDBPage* Page : List.Pages()) List.Take(Page);
}

}  // namespace

TVDBPageManager::TVDBPageManager()
    : MaxCachedPages(static_cast<int32_t>(
          std::min<int64_t>(MemoryManager.GetAvailableMemory() / 65536, MaxSharedCachePages))),
      // A quarter of the memory available, in 4 KB pages, where that is less.
      MaxChangedPages(static_cast<int32_t>(std::max<int64_t>(
          MaxCachedPages,
          std::min<int64_t>(MemoryManager.GetAvailableMemory() / 16384, MaxChangedPagesKept)))) {
    // A look-up asks the session's changes first, then the cache.
    SharedCache.SetAskedLast();
}

TVDBPageManager::~TVDBPageManager() {
    // Changes of a transaction still open are lost here; the owner should
    // have asked CheckNoUncommittedPages first, a destructor can only tell.
    LogIfRaises([this] { CheckNoUncommittedPages(); });
    DropAllPages();
}

void TVDBPageManager::DropAllPages() {
    for (auto& Session : Sessions) FreeListedPages(Session->DirtyPages);
    LastSession = nullptr;
    Sessions.clear();
    FreeListedPages(SharedCache);
    SparePage.reset();
    PassingPages.Drop();
}

void TVDBPageManager::CheckNoUncommittedPages() const {
    for (const auto& Session : Sessions) {
        // A transaction whose pages were all written ahead holds only their
        // numbers.
        if (Session->DirtyPages.GetCount() > 0 || !Session->AllocatedPages.empty() ||
            Session->SpilledCount() > 0 || Session->SessionID == InPlaceSession) {
            throw EVDBException(VDBError::UncommittedPagesAtFree, "Cannot free not commited pages");
        }
    }
}

int32_t TVDBPageManager::GetTotalPageCount() {
    return TotalPageCount;
}
bool TVDBPageManager::IsPageCacheValid(int32_t, TVDBPage*) {
    return false;
}
void TVDBPageManager::UpdatePageCacheVersion(int32_t, TVDBPage*) {}
void TVDBPageManager::LoadFromStream(TVDBStream&) {}
void TVDBPageManager::SaveToStream(TVDBStream&) {}
void TVDBPageManager::RefreshPageIfChangedOnDisk(TVDBPage*) {}
uint64_t TVDBPageManager::PassingStamp(int32_t) {
    return 0;
}

bool TVDBPageManager::FindSession(int32_t SessionID, int32_t& Index) const {
    for (size_t I = 0; I < Sessions.size(); ++I) {
        if (Sessions[I]->SessionID == SessionID) {
            Index = static_cast<int32_t>(I);
            return true;
        }
    }
    return false;
}

int32_t TVDBPageManager::AddSession(int32_t SessionID) {
    Sessions.push_back(std::make_unique<TSessionPages>(SessionID));
    return static_cast<int32_t>(Sessions.size() - 1);
}

TVDBPageManager::TSessionPages& TVDBPageManager::SessionPages(int32_t SessionID) {
    // Nearly every page visit asks for its session, mostly the one before.
    if (LastSession != nullptr && LastSession->SessionID == SessionID) return *LastSession;
    int32_t Index = 0;
    if (!FindSession(SessionID, Index)) Index = AddSession(SessionID);
    LastSession = Sessions[static_cast<size_t>(Index)].get();
    return *LastSession;
}

bool TVDBPageManager::FindPageInList(const TVDBPageList* List, int32_t PageNo, TVDBPage*& Page) {
    Page = List != nullptr ? List->Find(PageNo) : nullptr;
    return Page != nullptr;
}

void TVDBPageManager::DeletePageFromList(TVDBPageList* List, int32_t PageNo) {
    TVDBPage* Page = nullptr;
    if (!FindPageInList(List, PageNo, Page)) return;
    // A copy someone still borrows stays listed until it is released; freeing
    // it here would pull the buffer from under its user.
    if (Page->UseCount > 0) return;
    List->Take(Page);
}

bool TVDBPageManager::HasUncommittedPages() const {
    for (const auto& Session : Sessions) {
        if (HasPendingChanges(Session->SessionID)) return true;
    }
    return false;
}

bool TVDBPageManager::HasPendingChanges(int32_t SessionID) const {
    int32_t Index = 0;
    if (!FindSession(SessionID, Index)) return false;
    const TSessionPages& S = *Sessions[static_cast<size_t>(Index)];
    return S.DirtyPages.GetCount() > 0 || !S.AllocatedPages.empty() || !S.RemovedPages.empty() ||
           S.SpilledCount() > 0 || SessionID == InPlaceSession;
}

void TVDBPageManager::ReadAhead(int32_t, int32_t, int32_t, uint16_t) {}

void TVDBPageManager::RemovePage(int32_t SessionID, int32_t PageNo) {
    SessionPages(SessionID).RemovedPages.push_back(PageNo);
}

TVDBPage* TVDBPageManager::GetPage(int32_t SessionID, int32_t PageNo, bool CheckVersion,
                                   uint16_t PageType) {
    if (SessionID == NoSessionID) {
        throw EVDBException(VDBError::InvalidSessionID, "Invalid Session ID");
    }
    TSessionPages& Session = SessionPages(SessionID);
    if (OverChangedLimit(Session)) LetChangedPagesGoForLookUp(Session);
    TVDBPage* Page = Session.DirtyPages.Find(PageNo);
    if (Page != nullptr) {
        // The changes written ahead are the ones used least lately.
        Session.DirtyPages.Touch(Page);
    } else if (Session.IsSpilled(PageNo)) {
        // Parked later than it was written over in place, if it was: the
        // spill file has its latest bytes.
        return ReadBackSpilled(Session, PageNo, PageType);
    } else if (SessionID == InPlaceSession && WrittenInPlace.Contains(PageNo)) {
        return ReadBackWrittenInPlace(Session, PageNo, PageType);
    } else {
        Page = SharedCache.Find(PageNo);
        if (Page != nullptr) {
            if (PageType == ptTableIndex) EarnSpareCredit(Page);
            if (CheckVersion && !IsPageCacheValid(SessionID, Page)) {
                Page->RefreshIfChangedOnDisk();
                UpdatePageCacheVersion(SessionID, Page);
            }
        } else {
            Page = ReadForLookUp(SessionID, PageNo, PageType).release();
            SharedCache.Add(Page);
            UpdatePageCacheVersion(SessionID, Page);
        }
        Page->OwnerList = &SharedCache;
    }
    return LendPage(Session, Page);
}

void TVDBPageManager::LetChangedPagesGoForLookUp(TSessionPages& Session) {
    if (Session.DirtyPages.GetCount() < Session.LookUpSpillRetryAt) return;
    try {
        WriteChangedPagesAhead(Session);
        Session.LookUpSpillRetryAt = 0;
    } catch (const EVDBException& Error) {
        // Nothing was parked: the pages are changed pages in memory still.
        if (Error.NativeError != SpillFileCreate) throw;
        LogEngineError(Error.NativeError, Error.what());
        // The next try looks at every page past three quarters of the
        // limit: it waits for as many new changed pages (a quarter of the
        // limit at least), so the tries together look at about one page
        // for each changed page.
        const int64_t Count = Session.DirtyPages.GetCount();
        const int64_t Looked = Count - (MaxChangedPages - MaxChangedPages / 4);
        const int64_t Wait = std::max<int64_t>({1, MaxChangedPages / 4, Looked});
        Session.LookUpSpillRetryAt = static_cast<int32_t>(
            std::min<int64_t>(std::numeric_limits<int32_t>::max(), Count + Wait));
    }
}

std::unique_ptr<TVDBPage> TVDBPageManager::ReadForLookUp(int32_t SessionID, int32_t PageNo,
                                                         uint16_t PageType) {
    std::unique_ptr<TVDBPage> Fresh = PageToRead();
    Fresh->PageNo = PageNo;
    Fresh->SessionID = SessionID;
    // A page that cannot be read is never handed out: its buffer would hold
    // zeros or another page's bytes.
    if (!ReadPage(Fresh.get())) {
        throw EVDBException::CreateFmt(VDBError::PageReadFailed, "Cannot read page %d", PageNo);
    }
    CheckLookUpType(*Fresh, PageType);
    return Fresh;
}

void TVDBPageManager::CheckLookUpType(const TVDBPage& Page, uint16_t PageType) const {
    if (PageHeaderSize > 0 && PageType != AnyPageType && Page.GetPageType() != PageType) {
        throw EVDBException::CreateFmt(
            VDBError::InvalidPageType,
            "Invalid page type. Possibly data is corrupted. Expected type %d, but found %d",
            PageType, Page.GetPageType());
    }
}

std::unique_ptr<TVDBPage> TVDBPageManager::LoadSpilled(TSessionPages& Session, int32_t PageNo) {
    auto Page = std::make_unique<TVDBPage>(this);
    Page->PageNo = PageNo;
    Page->SessionID = Session.SessionID;
    Page->AllocPageBuffer(false);
    const uint32_t Note = Session.Spill->Get(PageNo, Page->Buffer);
    OpenSpilledPage(Page->Buffer);
    Page->NewMarksEnd = static_cast<uint16_t>(Note & 0xFFFF);
    Page->Encipherable = (Note & SpilledEncipherable) != 0;
    Page->Dirty = true;
    Page->JustRead = false;
    return Page;
}

TVDBPage* TVDBPageManager::ReadBackSpilled(TSessionPages& Session, int32_t PageNo,
                                           uint16_t PageType) {
    std::unique_ptr<TVDBPage> Page = LoadSpilled(Session, PageNo);
    CheckLookUpType(*Page, PageType);
    // A changed page in memory again: parked anew when it is let go again.
    Session.Spill->Forget(PageNo);
    Page->OwnerList = &Session.DirtyPages;
    Session.DirtyPages.Add(Page.get());
    return LendPage(Session, Page.release());
}

void TVDBPageManager::SpillChangedPages(TSessionPages& Session,
                                        const std::vector<TVDBPage*>& Pages) {
    if (Pages.empty()) return;
    if (Session.Spill == nullptr) {
        Session.Spill = std::make_unique<TVDBSpillFile>(SpillFileLayer(), PageSize);
    }
    SpillScratch.resize(PageSize);
    for (TVDBPage* Page : Pages) {
        // Sealed in a copy: a write that fails leaves the page as it was,
        // a changed page in memory.
        std::memcpy(SpillScratch.data(), Page->Buffer, PageSize);
        SealSpilledPage(SpillScratch.data());
        Session.Spill->Put(Page->PageNo, SpillScratch.data(),
                           Page->NewMarksEnd | (Page->Encipherable ? SpilledEncipherable : 0));
        Session.DirtyPages.Take(Page);
    }
}

void TVDBPageManager::SealSpilledPage(uint8_t*) {}

void TVDBPageManager::OpenSpilledPage(uint8_t*) {}

const TVDBPageNumberSet& TVDBPageManager::RemovedSetOf(TSessionPages& Session) {
    const std::vector<int32_t>& Removed = Session.RemovedPages;
    // The list only grows until the commit or the rollback empties it.
    if (Session.RemovedKnown > Removed.size()) {
        Session.RemovedSet.Clear();
        Session.RemovedKnown = 0;
    }
    for (; Session.RemovedKnown < Removed.size(); ++Session.RemovedKnown) {
        Session.RemovedSet.Insert(Removed[Session.RemovedKnown]);
    }
    return Session.RemovedSet;
}

void TVDBPageManager::EndTransactionState(TSessionPages& Session) {
    Session.Spill.reset();
    Session.InPlaceRefused = false;
    Session.LookUpSpillRetryAt = 0;
    Session.RemovedSet.Clear();
    Session.RemovedKnown = 0;
}

TVDBPage* TVDBPageManager::ReadBackWrittenInPlace(TSessionPages& Session, int32_t PageNo,
                                                  uint16_t PageType) {
    // Its bytes on the file are the session's, not yet committed: the shared
    // cache, which every session reads, never holds them. A changed page
    // again, it is written with the commit or ahead once more.
    TVDBPage* Page = ReadForLookUp(Session.SessionID, PageNo, PageType).release();
    Page->Dirty = true;
    Page->JustRead = false;
    Page->OwnerList = &Session.DirtyPages;
    Session.DirtyPages.Add(Page);
    return LendPage(Session, Page);
}

void TVDBPageManager::EarnSpareCredit(TVDBPage* Page) {
    if (Page->SpareCredit < MaxSpareCredit) ++Page->SpareCredit;
}

TVDBPage* TVDBPageManager::LendPage(TSessionPages& Session, TVDBPage* Page) {
    if (Page->SessionID != Session.SessionID) {
        if (Page->UseCount > 0) {
            throw EVDBException(VDBError::PageUsedByOtherSession, "Page is used by other session");
        }
        // A page another session kept is not answered from its keeping any
        // more (TVDBKeptPage::Find): cheaper there than asking who holds it.
        Page->SessionID = Session.SessionID;
        Page->MoveGeneration();
    }
    // A shared page stays in the shared cache and with this session while
    // it is borrowed: it is neither evicted nor taken by another session.
    if (Page->UseCount == 0 && Page->OwnerList == &SharedCache) ++Session.SharedBorrowed;
    ++Page->UseCount;
    return Page;
}

TVDBPage* TVDBPageManager::BorrowKept(int32_t SessionID, TVDBPage* Kept) {
    if (Kept == nullptr || MultiUser) return nullptr;
    if (SessionID == NoSessionID) {
        throw EVDBException(VDBError::InvalidSessionID, "Invalid Session ID");
    }
    TSessionPages& Session = SessionPages(SessionID);
    // As the look-up marks a page it found in the shared cache (kept pages
    // are index pages).
    if (SharedCache.Contains(Kept)) {
        Kept->OwnerList = &SharedCache;
        EarnSpareCredit(Kept);
    }
    return LendPage(Session, Kept);
}

TVDBPage* TVDBPageManager::AddNewPage(int32_t SessionID, uint16_t PageType, bool ZeroFill) {
    TSessionPages& Session = SessionPages(SessionID);
    if (OverChangedLimit(Session)) WriteChangedPagesAhead(Session);
    auto Fresh = std::make_unique<TVDBPage>(this);
    Fresh->ZeroFill = ZeroFill;
    // The allocator may mark the page on the file as the session's.
    Fresh->SessionID = SessionID;
    AllocatePage(Fresh.get());
    if (Fresh->PageNo == -1) {
        throw EVDBException(VDBError::InvalidNewPageNumber, "Invalid page number");
    }
    TVDBPage* Page = Fresh.release();
    Page->UseCount = 1;
    Page->Dirty = true;
    Page->JustRead = false;
    if (PageHeaderSize > 0) {
        Page->SetPageType(PageType);
        Page->SetVersion(RandomNewPageVersion());
    }
    Page->OwnerList = &Session.DirtyPages;
    Page->SessionID = SessionID;
    // A cached copy of a number that was free is stale by definition.
    DeletePageFromList(&SharedCache, Page->PageNo);
    Session.DirtyPages.Add(Page);
    Session.AllocatedPages.push_back(Page->PageNo);
    return Page;
}

template <class TWritten>
void TVDBPageManager::WriteInRuns(const std::vector<TVDBPage*>& Sorted, TWritten&& Written) {
    const size_t RunPages = static_cast<size_t>(std::max<int64_t>(1, MaxPageRunBytes / PageSize));
    for (size_t First = 0; First < Sorted.size();) {
        size_t End = First + 1;
        while (End < Sorted.size() && End - First < RunPages &&
               Sorted[End]->PageNo == Sorted[End - 1]->PageNo + 1) {
            ++End;
        }
        WritePageRun(Sorted.data() + First, End - First);
        Written(Sorted.data() + First, End - First);
        First = End;
    }
}

void TVDBPageManager::PrepareWriteAhead(TSessionPages&, std::vector<TVDBPage*>&,
                                        std::vector<TVDBPage*>&) {}

bool TVDBPageManager::StillAllocated(int32_t) noexcept { return false; }

void TVDBPageManager::WriteChangedPagesAhead(TSessionPages& Session) {
    std::vector<TVDBPage*>& Ready = AheadPages;
    std::vector<TVDBPage*>& Parked = SpillPages;
    Ready.clear();
    Parked.clear();
    const TVDBPageNumberSet& Removed = RemovedSetOf(Session);
    const bool Ahead = CanWriteAhead();
    const bool Spills = CanSpill();
    // Down to three quarters of the limit: the next batch comes a quarter
    // of the limit of page accesses later, so the pages looked at here
    // cost each access a constant share, however many the transaction
    // changed.
    const int32_t Keep = MaxChangedPages - MaxChangedPages / 4;
    int32_t Left = Session.DirtyPages.GetCount();
    for (TVDBPage* Page = Session.DirtyPages.GetOldest(); Page != nullptr && Left > Keep;
         Page = TVDBPageList::Newer(Page)) {
        ++AheadPagesVisited;
        // Pages still held (a structure being changed) wait for the next
        // batch.
        if (Page->UseCount != 0 || !Page->Dirty) continue;
        if (Removed.Contains(Page->PageNo)) {
            // Given up: the commit drops it unwritten, so it is never
            // written ahead, but parked it costs no memory meanwhile.
            if (!Spills) continue;
            Parked.push_back(Page);
        } else if (Ahead) {
            Ready.push_back(Page);
        } else if (Spills) {
            Parked.push_back(Page);
        } else {
            continue;
        }
        --Left;
    }
    if (!Ready.empty()) {
        std::sort(Ready.begin(), Ready.end(),
                  [](const TVDBPage* A, const TVDBPage* B) { return A->PageNo < B->PageNo; });
        // What the store will not write ahead is parked, where the store
        // can park pages; else it stays a changed page in memory.
        std::vector<TVDBPage*> Kept;
        PrepareWriteAhead(Session, Ready, Kept);
        if (Spills) Parked.insert(Parked.end(), Kept.begin(), Kept.end());
        // The pages written leave the list run by run: a failure leaves the
        // rest for the commit.
        WriteInRuns(Ready, [&Session](TVDBPage* const* Run, size_t Count) {
            for (size_t I = 0; I < Count; ++I) Session.DirtyPages.Take(Run[I]);
        });
    }
    SpillChangedPages(Session, Parked);
}

TVDBPage* TVDBPageManager::BorrowKeptChange(int32_t SessionID, TVDBPage* Kept) {
    if (Kept == nullptr || !Kept->Dirty || Kept->UseCount != 0 || Kept->SessionID != SessionID) {
        return nullptr;
    }
    TSessionPages& Session = SessionPages(SessionID);
    if (Kept->OwnerList != &Session.DirtyPages) return nullptr;
    // Pages given up wait for the commit in a list; a long one (a large
    // delete) is not searched for every borrow.
    constexpr size_t SearchedRemovals = 16;
    const std::vector<int32_t>& Removed = Session.RemovedPages;
    if (Removed.size() > SearchedRemovals ||
        std::find(Removed.begin(), Removed.end(), Kept->PageNo) != Removed.end()) {
        return nullptr;
    }
    ++Kept->UseCount;
    return Kept;
}

void TVDBPageManager::ReleasePage(TVDBPage* Page) {
    if (Page == nullptr) return;
    const bool WasBorrowed = Page->UseCount > 0;
    if (Page->UseCount > 0) --Page->UseCount;
    if (Page->UseCount == 0) Page->JustRead = false;
    if (Page->UseCount == 0 && Page->OwnerList == &SharedCache) {
        if (WasBorrowed) {
            TSessionPages& Borrower = SessionPages(Page->SessionID);
            if (Borrower.SharedBorrowed > 0) --Borrower.SharedBorrowed;
        }
        if (Page->Dirty) {
            SharedCache.Remove(Page);
            TSessionPages& Session = SessionPages(Page->SessionID);
            Session.DirtyPages.Add(Page);
            Page->OwnerList = &Session.DirtyPages;
        } else {
            SharedCache.Touch(Page);
        }
    }
    if (Page->OwnerList != &SharedCache || SharedCache.GetCount() <= MaxCachedPages) return;
    EvictFromSharedCache();
}

void TVDBPageManager::EvictFromSharedCache() {
    // Pages in use are skipped, so the cache may stay above its capacity
    // while its oldest pages are borrowed.
    //
    // Key searches pass through index pages far more often than through
    // any one record page (a leaf holds the keys of a hundred records or
    // more, a record page a few dozen records), yet in plain use order a
    // run of searches over a table larger than the cache pushes the index
    // out with the records. So each look-up that finds an index page in the
    // cache earns it one more pass (up to MaxSpareCredit): reaching the
    // oldest end with credit, it is moved to the newest end for one credit
    // instead of dropped. A leaf that searches keep coming back to stays; a
    // page used once (a leaf a walk passed) goes in use order like every
    // record page. Few are spared per eviction, so a cache of index pages
    // with credit alone still gives one up.
    int32_t Spared = 0;
    for (TVDBPage* Page = SharedCache.GetLeastRecentlyUsed();
         Page != nullptr && SharedCache.GetCount() > MaxCachedPages;
         Page = SharedCache.GetNextLeastRecentlyUsed()) {
        if (Page->UseCount != 0) continue;
        if (Page->SpareCredit > 0 && Spared < MaxSparedPerEviction) {
            --Page->SpareCredit;
            SharedCache.Touch(Page);
            ++Spared;
            continue;
        }
        DropEvictedPage(SharedCache.Take(Page));
    }
}

void TVDBPageManager::DropEvictedPage(std::unique_ptr<TVDBPage> Page) {
    if (SparePage != nullptr || !Page->CanBeRecycled()) return;
    Page->Recycle();
    SparePage = std::move(Page);
    SparePageSize = PageSize;
}

std::unique_ptr<TVDBPage> TVDBPageManager::PageToRead() {
    // A store opened again may have another page size: a buffer cut for the
    // one before would be too short or too long.
    if (SparePage != nullptr && SparePageSize == PageSize) return std::move(SparePage);
    SparePage.reset();
    return std::make_unique<TVDBPage>(this);
}

void TVDBPageManager::CheckCommitPreconditions(int32_t SessionID) {
    int32_t Index = 0;
    if (!FindSession(SessionID, Index)) return;
    const TSessionPages& Session = *Sessions[static_cast<size_t>(Index)];
    // The cache holds up to a thousand pages and a commit seldom finds one
    // borrowed: it is walked only when the session holds some.
    if (Session.SharedBorrowed > 0) {
        for (const TVDBPage* Page = SharedCache.GetOldest(); Page != nullptr;
             Page = TVDBPageList::Newer(Page)) {
            if (Page->SessionID == SessionID && Page->UseCount > 0) {
                throw EVDBException(VDBError::SessionPagesNotReleased,
                                    "Some session pages are not released");
            }
        }
    }
    const TVDBPageList& Dirty = Session.DirtyPages;
    for (const TVDBPage* Page = Dirty.GetOldest(); Page != nullptr;
         Page = TVDBPageList::Newer(Page)) {
        if (!Page->Dirty) throw EVDBException(VDBError::InvalidDirtyPage, "Invalid dirty page");
        if (Page->UseCount > 0) {
            throw EVDBException(VDBError::CannotWriteUsedPage, "Cannot write used page");
        }
    }
}

void TVDBPageManager::Commit(int32_t SessionID, bool) {
    CheckCommitPreconditions(SessionID);
    CommitPages(SessionID);
}

void TVDBPageManager::CommitPages(int32_t SessionID) {
    int32_t Index = 0;
    if (!FindSession(SessionID, Index)) return;
    TSessionPages& Session = *Sessions[static_cast<size_t>(Index)];

    // Copies of removed pages are dropped unwritten.
    for (const int32_t PageNo : Session.RemovedPages) {
        DeletePageFromList(&Session.DirtyPages, PageNo);
        if (Session.Spill != nullptr) Session.Spill->Forget(PageNo);
    }
    // From here on the new pages belong to the written structures: a failure
    // below may leak them but must not give them back while something
    // written points at them.
    Session.AllocatedPages.clear();

    // In ascending page order, each run of consecutive page numbers (up to
    // MaxPageRunBytes) with one write: the file sees the same bytes in the
    // same order as page by page, in far fewer calls.
    std::vector<TVDBPage*> Written;
    Written.reserve(static_cast<size_t>(Session.DirtyPages.GetCount()));
    try {
        WriteChangesWithSpilled(Session, Written);
    } catch (...) {
        // The runs written so far leave the dirty list; the rest stay.
        for (TVDBPage* Page : Written) CacheCommittedPage(Session.DirtyPages.Take(Page));
        throw;
    }
    Session.DirtyPages.Clear();
    for (TVDBPage* Page : Written) CacheCommittedPage(std::unique_ptr<TVDBPage>(Page));

    // Freed last: every structure that pointed at these pages is written.
    while (!Session.RemovedPages.empty()) {
        const int32_t PageNo = Session.RemovedPages.front();
        FreePage(PageNo);
        Session.RemovedPages.erase(Session.RemovedPages.begin());
        DeletePageFromList(&SharedCache, PageNo);
    }
    EndTransactionState(Session);
}

void TVDBPageManager::WriteChangesWithSpilled(TSessionPages& Session,
                                              std::vector<TVDBPage*>& Written) {
    const std::vector<TVDBPage*> InMemory = Session.DirtyPages.SortedByPageNo();
    const std::vector<int32_t> Parked =
        Session.Spill != nullptr ? Session.Spill->SortedPageNos() : std::vector<int32_t>{};
    // The parked pages come back a window at a time, in page order with
    // the ones in memory: the commit holds no more of them at once.
    constexpr size_t WindowPages = 256;
    std::vector<std::unique_ptr<TVDBPage>> Loaded;
    std::vector<TVDBPage*> Window;
    size_t M = 0, P = 0;
    while (M < InMemory.size() || P < Parked.size()) {
        Window.clear();
        Loaded.clear();
        while ((M < InMemory.size() || P < Parked.size()) && Loaded.size() < WindowPages) {
            if (P == Parked.size() || (M < InMemory.size() && InMemory[M]->PageNo < Parked[P])) {
                Window.push_back(InMemory[M++]);
            } else {
                Loaded.push_back(LoadSpilled(Session, Parked[P++]));
                Window.push_back(Loaded.back().get());
            }
        }
        WriteInRuns(Window, [&](TVDBPage* const* Run, size_t Count) {
            for (size_t I = 0; I < Count; ++I) {
                TVDBPage* Page = Run[I];
                Page->Dirty = false;
                if (Page->OwnerList == &Session.DirtyPages) {
                    Written.push_back(Page);
                } else {
                    Session.Spill->Forget(Page->PageNo);
                }
            }
        });
        for (std::unique_ptr<TVDBPage>& Page : Loaded) CacheCommittedPage(std::move(Page));
    }
}

void TVDBPageManager::WritePageRun(TVDBPage* const* Pages, size_t Count) {
    for (size_t I = 0; I < Count; ++I) WritePage(Pages[I]);
}

void TVDBPageManager::CacheCommittedPage(std::unique_ptr<TVDBPage> Page) {
    if (TVDBPage* Existing = SharedCache.Find(Page->PageNo)) {
        std::memcpy(Existing->Buffer, Page->Buffer, PageSize);
        Existing->MoveGeneration();
        Existing->Dirty = false;
        Existing->SessionVersions.clear();
        SharedCache.Touch(Existing);
        return;
    }
    if (SharedCache.GetCount() < MaxCachedPages) {
        Page->OwnerList = &SharedCache;
        SharedCache.Add(Page.get());
        Page.release();
    }
}

void TVDBPageManager::Rollback(int32_t SessionID) {
    int32_t Index = 0;
    if (!FindSession(SessionID, Index)) return;
    TSessionPages& Session = *Sessions[static_cast<size_t>(Index)];
    // Checked before anything is dropped, so a refused rollback changes nothing.
    for (const TVDBPage* Page = Session.DirtyPages.GetOldest(); Page != nullptr;
         Page = TVDBPageList::Newer(Page)) {
        if (!Page->Dirty) throw EVDBException(VDBError::InvalidIndexPage, "Invalid index page");
        if (Page->UseCount > 0) {
            throw EVDBException(VDBError::CannotRemoveUsedPage, "Cannot remove used page");
        }
    }
    FreeListedPages(Session.DirtyPages);
    while (!Session.AllocatedPages.empty()) {
        const int32_t PageNo = Session.AllocatedPages.back();
        {
            // A free that fails before the store gave the page up leaves it
            // listed, so that the rollback asked again frees it; taken off
            // first, it stayed marked used in the file with nothing using it.
            TScopeFail StillListed([&] {
                if (!StillAllocated(PageNo)) Session.AllocatedPages.pop_back();
            });
            FreePage(PageNo);
        }
        Session.AllocatedPages.pop_back();
        // A page written ahead and read again is a free page's copy now.
        DeletePageFromList(&SharedCache, PageNo);
    }
    Session.RemovedPages.clear();
    EndTransactionState(Session);
    Session.CommitFailed = false;
}
