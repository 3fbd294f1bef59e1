// TVDBPageManager: the abstract page store with one shared cache of clean
// pages and a private transaction per session.
//
// A session's changed and new pages wait in its dirty list, invisible to the
// other sessions, until Commit writes them (in ascending page order) or
// Rollback drops them. Page numbers a session allocates are given back at
// rollback; page numbers it removes are freed only at commit, after every
// dirty page is written, so an interrupted commit can leak a page but never
// leave a written structure pointing at a freed one.
//
// The disk, in-memory and temporary page managers derive from it and supply
// the store: allocation, freeing, reading and writing whole pages.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/pages/page.h"
#include "db/storage/pages/page_list.h"
#include "db/storage/pages/page_number_set.h"
#include "db/storage/pages/passing_pages.h"
#include "db/storage/pages/spill_file.h"

class TVDBStream;

// The engine's own session for system files, table creation and map pages.
inline constexpr int32_t SystemSessionID = -2;
inline constexpr int32_t NoSessionID = -1;
// Upper bound of the shared cache, in pages.
inline constexpr int32_t MaxSharedCachePages = 1000;
// Upper bound of the changed pages a session keeps in memory before its
// least recently used are written ahead of the commit: 64 MiB of 4 KB
// pages, 16 times the shared cache. An insert in one transaction changes a
// leaf of every index of the table, and the leaves of an index in another
// order than the rows (a customer number beside the running key) are
// changed again and again all over the index: at 1,000,000 rows of the
// benchmark's table such an index has 6,752 leaves, and a session that kept
// the cache's 1,000 changed pages wrote and read one of them back for
// nearly every row (twice the insert's time). Past this many the index
// still outgrows memory, as SQLite's does at its 1,000 pages.
inline constexpr int32_t MaxChangedPagesKept = 16384;
// Index pages used again that one eviction spares at most, and the passes
// of eviction an index page can earn by its look-ups (see
// TVDBPageManager::EvictFromSharedCache).
inline constexpr int32_t MaxSparedPerEviction = 8;
inline constexpr uint8_t MaxSpareCredit = 3;

class TVDBPageManager : public TVDBPageGeometry {
public:
    // The buffers of this manager's pages; first, so that it outlives every
    // page the members below may still hold.
    TVDBPageBufferPool BufferPool;

    TVDBPageManager();
    // Frees every page; use CheckNoUncommittedPages first to learn whether
    // a session still had changes (destructors never raise: a session's
    // changes still open here are logged, 20097).
    virtual ~TVDBPageManager();
    TVDBPageManager(const TVDBPageManager&) = delete;
    TVDBPageManager& operator=(const TVDBPageManager&) = delete;

    virtual int32_t GetTotalPageCount();
    virtual bool IsPageCacheValid(int32_t SessionID, TVDBPage* Page);
    virtual void UpdatePageCacheVersion(int32_t SessionID, TVDBPage* Page);
    virtual void LoadFromStream(TVDBStream& Stream);
    virtual void SaveToStream(TVDBStream& Stream);
    // Gives the page a number (PageNo -1 when none could be had) and a buffer.
    virtual void AllocatePage(TVDBPage* Page) = 0;
    virtual void FreePage(int32_t PageNo) = 0;
    virtual bool ReadPage(TVDBPage* Page) = 0;
    virtual void WritePage(TVDBPage* Page) = 0;
    // Writes pages of consecutive numbers, in order. A store that can write
    // them with one call does; this one writes them page by page. After a
    // failure the caller counts none of them written.
    virtual void WritePageRun(TVDBPage* const* Pages, size_t Count);
    // Bytes a commit hands to one WritePageRun at most.
    static constexpr int64_t MaxPageRunBytes = int64_t{1} << 20;
    // Reads into the shared cache, ahead of their look-ups, those of the
    // Count pages from PageNo on that no list holds, with one read of the
    // store per run of two or more: the pages of a large BLOB value were
    // written one after another, and reading each alone costs a system call
    // each. A page is kept only when it reads whole, passes the checks a
    // look-up makes and is of PageType; any other is left to its look-up,
    // which reads and checks it as always, so what a look-up answers or
    // raises stays the same. Nothing is read by this default (a store in
    // memory) nor by a multi-user store, whose cached pages are trusted only
    // under the lock span that read them. At most MaxReadAheadPages.
    //
    // Under a look that uses its pages once (a TVDBPassingLook over
    // PassingPages: a large BLOB value's read), full cache or not, the pages
    // go into PassingPages instead, which the look asks first
    // (PassingPages.Find) and which no other look-up answers: a value read
    // then pushes none of the cached pages out and takes none of the room
    // for pages it reads once, and costs no page made, cached and evicted.
    virtual void ReadAhead(int32_t SessionID, int32_t PageNo, int32_t Count, uint16_t PageType);
    // What a look of the session opens PassingPages with: passing pages
    // read under one stamp are what that session's look-ups read under the
    // same one. 0 (nothing kept) here: a store in memory reads nothing
    // ahead.
    virtual uint64_t PassingStamp(int32_t SessionID);
    static constexpr int32_t MaxReadAheadPages = 64;
    static_assert(2 * MaxReadAheadPages <= TVDBPassingPages::Capacity);
    virtual void RemovePage(int32_t SessionID, int32_t PageNo);
    virtual TVDBPage* GetPage(int32_t SessionID, int32_t PageNo, bool CheckVersion,
                              uint16_t PageType);
    // Writes the session's transaction; with Flush the written pages reach
    // the disk before the commit counts as done.
    virtual void Commit(int32_t SessionID, bool Flush = false);
    // Re-reads a cached page that another process changed (multi-user disk
    // stores only).
    virtual void RefreshPageIfChangedOnDisk(TVDBPage* Page);

    // A new page of the session. Without ZeroFill the data bytes are left as
    // the buffer had them, and the caller writes every one of them.
    //
    // A store that allows it (CanWriteAhead) writes a session's changed
    // pages ahead of its commit once the session holds more of them than
    // MaxChangedPages (looked at here and in GetPage): the least recently
    // used ones that nobody holds, in runs, down to three quarters of that,
    // and lets them go with their buffers, so a transaction of any size
    // holds at most that many changed pages. New pages go as they
    // are (their numbers were free in the committed file, so nothing
    // committed points at them and a crash or a rollback leaves them free
    // pages with other bytes); a page the committed file holds goes only
    // once the store has kept what it held (PrepareWriteAhead), and is
    // parked where it cannot (see below). A page written ahead that the
    // session reads again comes back from the store: a new one into the shared cache
    // (nobody else knows its number), one written over in place into the
    // session's changes, never where another session would read it. A
    // write that fails raises here, before the new page is taken; the pages
    // it did not write stay changed pages for the commit.
    //
    // A store that may not write them ahead but can park them (CanSpill:
    // the disk store in a shared or a single-user open) puts those pages
    // in the session's spill file instead, from which a look-up of the
    // session reads them back into its changes and the commit writes them;
    // a rollback drops the file. Nothing of them reaches the store before
    // the commit. Where no spill file can be made (SpillFileCreate), a new
    // page raises; a look-up does not (see LetChangedPagesGoForLookUp).
    TVDBPage* AddNewPage(int32_t SessionID, uint16_t PageType, bool ZeroFill = true);
    void ReleasePage(TVDBPage* Page);
    // Borrows, without a look-up, a page the caller kept (TVDBKeptPage::Find
    // answered it) to change it in place: only one of the session's changed
    // pages that nobody holds and that was not given up (RemovePage) since,
    // since such a page stays listed until the commit. nullptr otherwise,
    // the caller then takes the page the usual way. Given back by
    // ReleasePage.
    TVDBPage* BorrowKeptChange(int32_t SessionID, TVDBPage* Kept);
    // Borrows, without the look-up, a page TVDBKeptPage::Find just answered
    // for this session: the very object GetPage would answer, as no page
    // entered or left a list since it was kept, lent the same way (a page
    // another session holds is refused as GetPage refuses it). nullptr for
    // nullptr and for a multi-user store, whose cached pages are checked
    // against the file on every look-up: the caller then takes the page the
    // usual way. Given back by ReleasePage.
    TVDBPage* BorrowKept(int32_t SessionID, TVDBPage* Kept);
    virtual void Rollback(int32_t SessionID);
    // 20097 when some session still has uncommitted pages.
    void CheckNoUncommittedPages() const;
    // Whether some session has anything to commit or roll back.
    bool HasUncommittedPages() const;

    struct TSessionPages {
        explicit TSessionPages(int32_t ID) : SessionID(ID) {}
        int32_t SessionID;
        TVDBPageList DirtyPages;
        // Pages of the shared cache this session holds borrowed (use count
        // above 0): a commit looks for them only when there are any.
        int32_t SharedBorrowed = 0;
        std::vector<int32_t> AllocatedPages;
        std::vector<int32_t> RemovedPages;
        // Changed pages parked out of memory until the commit (see
        // AddNewPage); made at the first one.
        std::unique_ptr<TVDBSpillFile> Spill;
        // The store refused this transaction the writing over of committed
        // pages ahead of its commit: it is not asked again before the
        // commit or the rollback.
        bool InPlaceRefused = false;
        // A look-up could not have its spill file made: it tries again once
        // the session holds this many changed pages (0: no such failure).
        int32_t LookUpSpillRetryAt = 0;
        // A commit of this transaction failed after it began writing: no
        // commit is taken until the rollback.
        bool CommitFailed = false;
        // RemovedPages as a set, for the write-ahead's look at every page:
        // the first RemovedKnown of them are in it.
        TVDBPageNumberSet RemovedSet;
        size_t RemovedKnown = 0;

        bool IsSpilled(int32_t PageNo) const { return Spill != nullptr && Spill->Contains(PageNo); }
        int64_t SpilledCount() const { return Spill != nullptr ? Spill->Count() : 0; }
    };

    bool FindSession(int32_t SessionID, int32_t& Index) const;
    int32_t AddSession(int32_t SessionID);
    TSessionPages& SessionPages(int32_t SessionID);
    static bool FindPageInList(const TVDBPageList* List, int32_t PageNo, TVDBPage*& Page);
    // Removes the entry and frees its page object, when present.
    static void DeletePageFromList(TVDBPageList* List, int32_t PageNo);
    // Forgets every cached page and every session's transaction (the store
    // behind them is going away).
    void DropAllPages();
    // Whether the session has anything to commit.
    bool HasPendingChanges(int32_t SessionID) const;

    int32_t MaxCachedPages;
    // The changed pages a session keeps in memory before its oldest are
    // written ahead of the commit (see AddNewPage).
    int32_t MaxChangedPages;
    TVDBPageList SharedCache;
    TVDBPassingPages PassingPages;
    std::vector<std::unique_ptr<TSessionPages>> Sessions;
    int32_t TotalPageCount = 0;
    bool MultiUser = false;
    // The changed pages the write-ahead looked at, all sessions together:
    // what tests count the work of a page access by.
    int64_t AheadPagesVisited = 0;

protected:
    // Whether a session's changed pages may reach the store before its
    // commit (see AddNewPage): only where no other process reads or writes
    // beside this one.
    virtual bool CanWriteAhead() const { return false; }
    // Whether the changed pages a session keeps in memory past
    // MaxChangedPages, and cannot write ahead, go to a spill file of its
    // own until the commit (see AddNewPage).
    virtual bool CanSpill() const { return false; }
    // The file layer of the spill files (empty: the real one).
    virtual TFileHandleFactory SpillFileLayer() const { return {}; }
    // A page's bytes as they go to the spill file and as they come back
    // from it: a store that enciphers its pages enciphers them there too.
    virtual void SealSpilledPage(uint8_t* Bytes);
    virtual void OpenSpilledPage(uint8_t* Bytes);
    // Called with the pages about to be written ahead (sorted by number):
    // the store keeps what it must to put back those the committed file
    // holds, or moves them from Pages to Kept, which then are not written
    // ahead. Raises when it cannot keep it; nothing is written then.
    virtual void PrepareWriteAhead(TSessionPages& Session, std::vector<TVDBPage*>& Pages,
                                   std::vector<TVDBPage*>& Kept);
    // After a FreePage that raised: whether the store still holds the page
    // as used, so that a rollback asked again must free it. False where it
    // cannot tell (a page lost to the store rather than one freed twice),
    // and in this default: the stores in memory raise only for a page that
    // is not theirs.
    virtual bool StillAllocated(int32_t PageNo) noexcept;
    // The session whose pages the store holds written over in place ahead
    // of its commit (NoSessionID: none), and those pages: a look-up of that
    // session reads them back into its changes, not into the shared cache.
    int32_t InPlaceSession = NoSessionID;
    TVDBPageNumberSet WrittenInPlace;
    // Every check that can refuse a commit, made before anything is written:
    // 20152 for a page of the session still in use in the shared cache,
    // 20085 for a clean page in the dirty list, 20086 for a dirty page in use.
    void CheckCommitPreconditions(int32_t SessionID);
    // The commit proper (writes, then frees); derived commits wrap it.
    void CommitPages(int32_t SessionID);

private:
    // The session SessionPages found last (sessions are only added, and
    // all dropped at once, so the pointer stays valid until DropAllPages).
    TSessionPages* LastSession = nullptr;

    // Writes the session's least recently used changed pages that nobody
    // holds, in runs, or parks them in its spill file, and frees them with
    // their buffers (see AddNewPage).
    void WriteChangedPagesAhead(TSessionPages& Session);
    // GetPage's WriteChangedPagesAhead. It only makes room, which the
    // look-up does not need: where no spill file can be made, the changed
    // pages stay in memory, as they were, and the look-up answers, so that
    // a cancel or a rollback, which reads pages, is not refused for want of
    // a file it would not use. It is tried again only after as many new
    // changed pages as the failed try looked at, so a failing file costs
    // each look-up no more work than a working one.
    void LetChangedPagesGoForLookUp(TSessionPages& Session);
    // Whether a look-up or a new page should first let changed pages go.
    bool OverChangedLimit(const TSessionPages& Session) const {
        return Session.DirtyPages.GetCount() > MaxChangedPages && (CanWriteAhead() || CanSpill());
    }
    // The pages into the session's spill file and out of memory.
    void SpillChangedPages(TSessionPages& Session, const std::vector<TVDBPage*>& Pages);
    // GetPage of a page the session parked: read back into its changes.
    TVDBPage* ReadBackSpilled(TSessionPages& Session, int32_t PageNo, uint16_t PageType);
    // The commit's writes: the changed pages in memory and the parked ones,
    // ascending, the parked ones read back a window at a time.
    void WriteChangesWithSpilled(TSessionPages& Session, std::vector<TVDBPage*>& Written);
    // The transaction is over: its spill file goes, and what it decided.
    static void EndTransactionState(TSessionPages& Session);
    static const TVDBPageNumberSet& RemovedSetOf(TSessionPages& Session);
    std::vector<TVDBPage*> SpillPages;
    std::vector<uint8_t> SpillScratch;
    // GetPage of a page the session wrote over in place: read from the
    // store into the session's changes.
    TVDBPage* ReadBackWrittenInPlace(TSessionPages& Session, int32_t PageNo, uint16_t PageType);
    // A page read from the store for a look-up; raises when it cannot be
    // read or is not of PageType.
    std::unique_ptr<TVDBPage> ReadForLookUp(int32_t SessionID, int32_t PageNo,
                                            uint16_t PageType);
    // Raises InvalidPageType when a page a look-up found is not of PageType.
    void CheckLookUpType(const TVDBPage& Page, uint16_t PageType) const;
    // A parked page, read back as a changed page in no list.
    std::unique_ptr<TVDBPage> LoadSpilled(TSessionPages& Session, int32_t PageNo);
    // The note a parked page keeps: where its new marks end (low 16 bits)
    // and whether it is enciphered when stored.
    static constexpr uint32_t SpilledEncipherable = 0x10000;
    // Writes pages sorted by number with one WritePageRun per run of
    // consecutive numbers, up to MaxPageRunBytes; Written takes each run
    // once it is written. A failure raises with the rest unwritten.
    template <class TWritten>
    void WriteInRuns(const std::vector<TVDBPage*>& Sorted, TWritten&& Written);
    // WriteChangedPagesAhead's pages, kept between batches.
    std::vector<TVDBPage*> AheadPages;

    // Puts a written page into the shared cache, keeping one object per page
    // number: a copy another session read meanwhile takes the new contents.
    void CacheCommittedPage(std::unique_ptr<TVDBPage> Page);
    void EvictFromSharedCache();
    // A page the eviction dropped is kept, with its buffer, for the next
    // page read into the cache: a read past the cache's capacity then costs
    // no page object and buffer made and freed (a lookup over a table larger
    // than the cache reads a page about every second time). One at most, of
    // the page size it was cut for; any other is freed.
    void DropEvictedPage(std::unique_ptr<TVDBPage> Page);
    // A page object for a page to be read: the dropped one, made new, or a
    // new one (whose read allocates its buffer).
    std::unique_ptr<TVDBPage> PageToRead();
    std::unique_ptr<TVDBPage> SparePage;
    uint16_t SparePageSize = 0;
    // GetPage's last step for the page found: refused when another session
    // holds it, else borrowed by the session.
    TVDBPage* LendPage(TSessionPages& Session, TVDBPage* Page);
    // An index page found in the shared cache earns one more pass of the
    // eviction.
    static void EarnSpareCredit(TVDBPage* Page);
};

// A page borrowed from a page manager, given back on every path out. Every
// layer that holds a page (internal files, records, B-trees) holds it through
// this guard, so an exception between GetPage and ReleasePage never leaks a
// pinned page into the cache.
class TBorrowedPage {
public:
    TBorrowedPage(TVDBPageManager* Manager, TVDBPage* Page) : Manager(Manager), Page(Page) {}
    ~TBorrowedPage() {
        if (Page != nullptr) Manager->ReleasePage(Page);
    }
    TBorrowedPage(const TBorrowedPage&) = delete;
    TBorrowedPage& operator=(const TBorrowedPage&) = delete;
    TBorrowedPage(TBorrowedPage&& Other) noexcept : Manager(Other.Manager), Page(Other.Page) {
        Other.Page = nullptr;
    }
    TVDBPage* operator->() const { return Page; }
    TVDBPage* Get() const { return Page; }
    // Hands the page to the caller, who releases it.
    TVDBPage* Release() {
        TVDBPage* Result = Page;
        Page = nullptr;
        return Result;
    }

private:
    TVDBPageManager* Manager;
    TVDBPage* Page;
};
