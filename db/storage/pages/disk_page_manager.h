// TVDBDiskPageManager: the page manager that keeps its pages in a database
// file.
//
// It creates and opens database files (checking the password against the
// enciphered check block), reads and writes the header structures, reads and
// writes whole pages with per-page encryption and a data checksum, hands out
// object IDs, and serialises allocation and commit between processes through
// the header lock byte.
//
// Commit brackets its page writes with the header state byte: 1 while pages
// are being written, 2 when the file is consistent. Before the first page the
// file holds is written over, its before-image goes to the page journal
// beside the file (page_journal.h, docs/journal.md): a commit cut off by a
// kill or a power cut is put back to its start by whoever takes the header
// lock next, or opens the file, without a repair. A file found in state 1
// with no journal for it (left by a writer without one) is reported as
// needing repair; later commits keep it at 1, so the repair prompt is not
// lost.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/storage/pages/database_file.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/pages/page_journal.h"
#include "db/storage/pages/page_manager.h"
#include "db/storage/pages/page_number_set.h"
#include "db/storage/pages/table_pages_cache.h"

class TVDBDatabaseFreeSpaceManager;

class TVDBDiskPageManager : public TVDBPageManager {
public:
    // The file layer under the database file: the real one when empty; crash
    // and fault tests plug in one that fails chosen operations.
    explicit TVDBDiskPageManager(const TFileHandleFactory& FileLayer = {});
    ~TVDBDiskPageManager() override;

    void CreateDatabase(const std::string& FileName, const TVDBPassword& Password,
                        uint16_t PagesPerExtent, uint16_t PageSize);
    void OpenDatabase(const std::string& FileName, const TVDBPassword& Password, bool& MultiUser,
                      bool Exclusive, bool& RepairNeeded, bool& ReadOnly);
    void CloseDatabase();

    const uint8_t* GetDatabaseHeader() const { return Header.data(); }
    const TVDBPassword& GetPassword() const { return Password; }
    bool IsEncrypted() const { return Header[MainHeader::Encrypted] != 0; }
    bool GetExclusive() const { return Exclusive; }
    // No other process can change the file: it was created or opened
    // exclusively, or the database holds every session slot of single-user
    // work. Then the free-space manager keeps the map pages it read. Changing
    // it drops what was kept, since another writer may have come or gone.
    bool IsSoleWriter() const { return SoleWriter; }
    void SetSoleWriter(bool Sole);

    void ReadDatabaseHeader();
    void WriteDatabaseHeader();
    // Damage found in the file's structures: the header's state byte becomes
    // that of an interrupted commit, here and in the file (a file opened
    // for writing), so that the next open asks for a repair, and commits
    // keep the mark until one replaces the file.
    void MarkForRepair();
    void ReadCipherBlock();
    void WriteCipherBlock();
    void ReadLockArea();
    void WriteLockArea();

    int32_t GetNextObjectID();

    void AddPages(int32_t Count);
    void RemovePages(int32_t Count);
    void TruncateUnusedPages();
    // Of the file's first Count pages, those whose own header proves them
    // in use: a page of a system file, of a table's internal files, a
    // record, BLOB or index page, not carrying the version a freed page
    // gets. A page that cannot be read proves nothing.
    std::vector<bool> PagesInUseByContent(int32_t Count);
    // A repair's free-space map: rebuilt from PagesInUseByContent once while
    // this manager has the file open, where nothing else may be changing it
    // (sole writer, no session with uncommitted pages). A damaged map would
    // hand the repair's new trees a page another table still uses, or
    // refuse them any. True when the map stands rebuilt.
    bool RebuildFreeSpaceMapForRepair();

    int64_t GetPagePosition(int32_t PageNo) const;
    void ReadPageBytes(void* Buffer, int32_t PageNo, int32_t Count, int32_t Offset);
    void WritePageBytes(const void* Buffer, int32_t PageNo, int32_t Count, int32_t Offset);
    int32_t ReadPageVersion(int32_t PageNo);
    void WritePageVersion(int32_t PageNo, int32_t Version);

    // Single attempts; callers wait with RetryUntil.
    bool LockTables();
    bool UnlockTables();
    bool LockHeader();
    bool UnlockHeader();
    bool LockNextObjectID();
    bool UnlockNextObjectID();
    bool LockPageByte(int32_t PageNo, int32_t Offset);
    bool UnlockPageByte(int32_t PageNo, int32_t Offset);
    bool IsPageByteLocked(int32_t PageNo, int32_t Offset);
    bool IsPageRegionLocked(int32_t PageNo, int32_t Offset, int32_t Count);

    // Up to Count attempts of Operation, DelayMs apart; true at the first success.
    static bool RetryUntil(int32_t Count, int32_t DelayMs, const std::function<bool()>& Operation);
    // Waits for the header lock as every header user does; ErrorCode when it
    // cannot be had.
    void WaitForHeaderLock(int32_t ErrorCode);

    static bool EncryptPageData(uint8_t CipherType, void* Buffer, int32_t Size,
                                const std::string& Password);
    // 20237 naming the type.
    [[noreturn]] static void RaiseUnknownCipherType(uint8_t CipherType);
    // 30446: the cipher in force failed on PageNo's data (-1: the check
    // block).
    [[noreturn]] void RaiseCipherFailed(int32_t PageNo);
    static bool DecryptPageData(uint8_t CipherType, void* Buffer, int32_t Size,
                                const std::string& Password);

    int32_t GetTotalPageCount() override;
    // The file's change count, while it has no other writers and the
    // session has no changed page its look-ups would answer instead.
    uint64_t PassingStamp(int32_t SessionID) override;
    bool IsPageCacheValid(int32_t SessionID, TVDBPage* Page) override;
    void UpdatePageCacheVersion(int32_t SessionID, TVDBPage* Page) override;
    // In a shared file a session's page is marked its own on the file
    // (PendingPageVersion) before the map marks it used, and the session is
    // noted through PendingPagesNote first.
    void AllocatePage(TVDBPage* Page) override;
    // Called by the free-space manager under the header lock, just before
    // it marks PageNo used: the pending mark of the allocating session.
    void BeforePageTaken(int32_t PageNo);
    // The pages a session of a shared file allocated and never committed,
    // found by their pending mark, given back: the session is gone (its
    // process died with the transaction open), and its slot is held by the
    // caller so that no new session of that number allocates meanwhile.
    // The free pages after the last used one go with them. Answers how many
    // pages were given back.
    int32_t GiveBackPendingPages(int32_t SessionID);
    // Told (true) before a session's first page is marked pending in a
    // transaction, and (false) once its commit or rollback is over; the
    // owner keeps the note where a process that finds the session gone
    // looks (the session's slot). Empty: no note.
    std::function<void(int32_t SessionID, bool Pending)> PendingPagesNote;
    void FreePage(int32_t PageNo) override;
    // The map as this manager holds it tells: a free can fail before the
    // page's mark is cleared (its version write) or after (the map page's
    // write, the file cut short).
    bool StillAllocated(int32_t PageNo) noexcept override;
    // Raises PageReadFailed, with the system's reason, when the file cannot
    // be read; never answers false. A page another session wrote over in
    // place ahead of its commit is read as the committed file holds it,
    // from the journal, by every other session.
    bool ReadPage(TVDBPage* Page) override;
    // ReadPage raising ErrorCode instead.
    void ReadPageOrRaise(TVDBPage* Page, int32_t ErrorCode);
    // Runs of pages no list holds with one read each, into the shared cache
    // (see TVDBPageManager::ReadAhead); a single-user file only.
    void ReadAhead(int32_t SessionID, int32_t PageNo, int32_t Count, uint16_t PageType) override;
    void WritePage(TVDBPage* Page) override;
    // One write for the whole run; each page as WritePage prepares it. A
    // page whose marks gained a bit (NewMarksEnd) has the bytes behind them
    // written before, with a write of its own (WriteBehindMarksFirst).
    void WritePageRun(TVDBPage* const* Pages, size_t Count) override;
    void RemovePage(int32_t SessionID, int32_t PageNo) override;
    TVDBPage* GetPage(int32_t SessionID, int32_t PageNo, bool CheckVersion,
                      uint16_t PageType) override;
    void Commit(int32_t SessionID, bool Flush = false) override;
    // The sole writer's map pages changed by the pages given back reach the
    // file with the rollback; pages written over in place ahead of the
    // commit get their committed bytes back from the journal.
    void Rollback(int32_t SessionID) override;
    void RefreshPageIfChangedOnDisk(TVDBPage* Page) override;

    // Main header fields of the in-memory copy.
    uint16_t HeaderPagesPerExtent() const;
    int32_t HeaderTotalPageCount() const;
    void SetHeaderTotalPageCount(int32_t Count);
    int32_t HeaderLastUsedPageNo() const;
    void SetHeaderLastUsedPageNo(int32_t PageNo);
    int32_t HeaderCommitCounter() const;
    uint8_t HeaderState() const { return Header[MainHeader::State]; }
    double HeaderFormatVersion() const;

    TVDBDatabaseFreeSpaceManager* GetFreeSpaceManager() { return FreeSpaceManager.get(); }
    TVDBDatabaseFile& GetDatabaseFile() { return DatabaseFile; }
    TVDBPageJournal& GetJournal() { return Journal; }

    // Whether commits keep the page journal; without it a cut commit leaves
    // the file in state 1 for the repair (tests make such files).
    bool UseJournal = true;
    // Puts the file back to the start of a commit that was cut off, when the
    // journal beside it is hot (see page_journal.h); the caller holds the
    // header lock. True when it wrote the file; then every cached page and
    // the header copy are the file's again.
    bool SettleJournal();
    // A process that shares the file and takes the header lock, or a table
    // lock, after another process died inside a commit settles it first:
    // the state byte tells (1 only while a commit writes, under the header
    // lock). One byte read; the header lock is taken only when it says 1,
    // and waited for then (SettleCutCommitLocked when it cannot be had).
    void SettleIfCommitCutOff();

    // The lock waits (tests shorten them).
    int32_t LockTries = LockWaitTries;
    int32_t LockDelayMs = LockWaitDelayMs;

    int64_t HeaderPos = DefaultHeaderPos;
    int64_t CipherBlockPos = DefaultCipherBlockPos;
    int64_t LockAreaPos = DefaultLockAreaPos;
    int64_t NextObjectIDPos = DefaultNextObjectIDPos;
    int64_t PagesPos = DefaultPagesPos;
    bool MapRebuiltForRepair = false;

    // The table versions and locked spans that decide, in multi-user mode,
    // whether a cached page may be used without reading it again. The table
    // layer records its lock spans here.
    TVDBDiskTablePagesCacheManager TablePagesCache;

protected:
    // The sole writer of a file no other process shares: nobody reads the
    // free pages a session's new pages go to before its commit, and the
    // pages it writes over are read by this process alone, which serves the
    // other sessions their committed bytes from the journal.
    bool CanWriteAhead() const override { return SoleWriter && !MultiUser; }
    // In every open mode: a file shared with other processes, or one a
    // reader may have open, gets no page before the commit that the
    // session could not write ahead; those wait in the session's spill
    // file, enciphered as the file's pages are.
    bool CanSpill() const override { return true; }
    void SealSpilledPage(uint8_t* Bytes) override;
    void OpenSpilledPage(uint8_t* Bytes) override;
    // Pages the committed file holds are written ahead only once their
    // before-images are in the journal, synced (whether the commit will be
    // flushed is not known yet); the journal, and the header lock, stay
    // until the commit or the rollback. One session at a time writes over
    // pages in place; another one's, and any without a journal, keep them
    // (Kept). Whether a transaction may have such a journal is asked once.
    void PrepareWriteAhead(TSessionPages& Session, std::vector<TVDBPage*>& Pages,
                           std::vector<TVDBPage*>& Kept) override;

private:
    void InitDatabaseHeader();
    void RequireOpen(int32_t ErrorCode) const;
    void RequireFreeSpaceManager() const;
    void SetPageGeometry(uint16_t NewPageSize);
    // The positions of a file whose header starts at 0; no header lock held.
    void ResetPositions();
    // The next version, and the page enciphered when it is stored so (true
    // then); PlainAgain undoes the encipherment once the write is over.
    bool PrepareForWrite(TVDBPage* Page);
    // A page's data just read made plain where the file enciphers it; false
    // when its checksum then fails.
    bool MakeReadPagePlain(TVDBPage* Page);
    // ReadAhead's one read: the Count pages from First on that pass every
    // check a look-up makes go into the shared cache; nothing on a failure.
    void ReadRunIntoCache(int32_t SessionID, int32_t First, int32_t Count, uint16_t PageType);
    // ReadAhead's one read for a look that uses the pages once: into
    // PassingPages, those Wanted (a bit a page) that pass every check a
    // look-up makes answered there; nothing on a failure or when the set has
    // no room.
    void ReadRunPassing(int32_t First, int32_t Count, uint64_t Wanted, uint16_t PageType);
    // Whether a page just read, made plain here, is what a look-up of that
    // type would answer.
    bool KeepsReadPage(TVDBPage* Page, uint16_t PageType);
    void PlainAgain(TVDBPage* Page);
    // Before a page whose marks gained a bit is written: its bytes behind
    // the marks that a cut write could leave unwritten under them.
    void WriteBehindMarksFirst(TVDBPage* Page);

    // --- The page journal ---------------------------------------------------
    // Starts the commit's journal with the pages it will write over: the
    // session's changed pages that the committed file holds, the removed
    // pages and their map pages, the map pages held back; synced with Flush.
    // False when no journal can be had (the commit then goes without).
    bool StartCommitJournal(int32_t SessionID, const std::array<uint8_t, MainHeaderSize>& Before,
                            bool Flush);
    // Begins the journal with the header Before (as the file has it); raises
    // when none can be had beside the file (see docs/journal.md).
    void BeginJournal(const std::array<uint8_t, MainHeaderSize>& Before);
    // The before-images of the pages given that are not journaled yet,
    // read from the file in runs and queued.
    void QueueBeforeImages(std::vector<int32_t>& PageNos);
    // Before-images queued at most before QueueBeforeImages writes them.
    static constexpr int64_t MaxQueuedBeforeImages = 4096;
    // Called before every write in place while a journal is active: pages
    // from First on that are not journaled yet go to it first (and reach
    // the disk first with a flushed commit).
    void JournalBeforeWrite(int32_t First, int32_t Count);
    // After a commit failed with its journal: the file put back from it
    // now, when the file can still be written; never raises (the journal
    // stays hot for the next open otherwise).
    void PutBackAfterFailedCommit(int32_t SessionID);
    // Writes the journal's before-images, file size and header back; the
    // caller holds the header lock.
    void PutBack(const TVDBJournalHead& Head, bool FromActiveJournal);
    // The put-back's part for the new pages a commit listed: each one in
    // the file of Pages pages, neither a map page nor in Taken (pages whose
    // image went back), gets its owner's pending mark again and joins Taken.
    void MarkNewPagesAgain(const std::vector<TVDBNewPageRun>& Runs, int64_t Pages,
                           TVDBPageNumberSet& Taken);
    // Cached copies no longer match the file (a commit put back): the
    // shared cache drops what nobody holds and re-reads the rest.
    void DropCachedCopies();
    // The header's state byte as the file has it.
    uint8_t StateByteOnFile();
    // Before a write to a shared file outside a commit's journal, under the
    // header lock: the header's change count on the file moves forward,
    // once a holding of the lock, after the settle a cut commit of a dead
    // holder gets first. A journal left by a process that died before its
    // commit marked the file is then never put back over what was written
    // since (LookAtJournal).
    void MoveChangeCount();
    bool ChangeCountMoved = false;
    // The header copy's change count is the file's: read under the header
    // lock held now (the move then needs no read of its own).
    bool CountReadUnderLock = false;
    // The session whose allocation is under way in a shared file (its pages
    // get the pending mark), and the sessions noted as having such pages.
    int32_t PendingOwner = NoSessionID;
    std::vector<int32_t> PendingNoted;
    // The note of a session whose transaction is over is taken back; a
    // failure only leaves a note that costs the next look a scan.
    void EndPendingNote(int32_t SessionID);
    // Whether the session's new pages carry its pending marks.
    bool IsPendingNoted(int32_t SessionID) const {
        return std::find(PendingNoted.begin(), PendingNoted.end(), SessionID) != PendingNoted.end();
    }
    // The header that marks PageNo as Owner's, not committed yet.
    void WritePendingMark(int32_t PageNo, int32_t Owner);
    // What the journal beside the file is to it: none (or no whole head),
    // hot (its commit was cut off: see page_journal.h) or stale. The caller
    // holds the header lock.
    enum class TJournalFound : uint8_t { None, Hot, Stale };
    TJournalFound LookAtJournal(TVDBJournalHead& Head);
    // A read-only open of a file with a hot journal puts the cut commit back
    // through a handle that may write, and reopens read-only; it raises
    // JournalHotReadOnly when the file cannot be written. True when it put
    // a commit back (the header copy is then to be read again).
    bool SettleForReadOnlyOpen(const std::string& FileName);

    std::unique_ptr<TVDBDatabaseFreeSpaceManager> FreeSpaceManager;
    // The file layer of the database file and its journal (empty: the real
    // one).
    TFileHandleFactory FileLayer;
    TVDBDatabaseFile DatabaseFile;
    std::array<uint8_t, MainHeaderSize> Header{};
    std::array<uint8_t, CipherBlockSize> Cipher{};
    TVDBPassword Password;
    std::array<uint8_t, LockAreaSize> Locks{};
    int32_t HeaderLockCount = 0;
    bool Exclusive = false;
    TVDBPageJournal Journal;
    // Page numbers at or past this were not in the file when the journal
    // started: nothing to put back there.
    int32_t JournalPageLimit = 0;
    // The new pages of the committing session (or of the one writing ahead
    // in place): free in the committed file, so written over without a
    // before-image. SkipKnown of the session's AllocatedPages are in it.
    TVDBPageNumberSet JournalSkip;
    size_t SkipKnown = 0;
    void ForgetSkip();
    void SkipNewPagesOf(const TSessionPages& Session);

    // --- Writing over committed pages ahead of the commit ---------------------
    // The journal for the session's pages written ahead in place: begun with
    // the header as the file has it, under the header lock, which stays
    // taken until EndWriteAhead. False when none can be had.
    bool StartAheadJournal(int32_t SessionID);
    // The committed bytes of the pages written over in place, from the
    // journal back onto the file, synced.
    void PutBackWrittenInPlace();
    // Another session commits, or the file gets other writers: the pages
    // written over in place come back into their session's changes, the
    // file gets their committed bytes, and the journal ends.
    void BringBackWrittenInPlace();
    // The transaction that wrote over pages in place is over (its journal
    // ended or put back): after a commit the shared copies of those pages
    // are stale and go.
    void EndWriteAhead(bool Committed);
    // A page of PageNo as the committed file holds it, for another session.
    void ReadCommittedImage(TVDBPage* Page);
    bool AheadLockHeld = false;
    // The in-place session's rollback raised before its pages were put back
    // and its journal ended.
    bool InPlaceRollbackCut = false;
    // An unflushed commit wrote over committed pages and left its header,
    // the commit point, unsynced: before a new journal is written over the
    // one that can put that commit back, the header reaches the disk.
    bool HeaderSyncOwed = false;
    // A journal is being written back: its writes are not journaled, and
    // the header lock taken inside does not settle again.
    bool Settling = false;
    // The positions after the header are known (the settle needs them).
    bool PositionsKnown = false;
    // A commit of this process failed and could not be put back at once:
    // the next header lock settles the journal first.
    bool JournalLeftHot = false;
    // The header lock of a shared file was just taken: the next header
    // read settles a commit its last holder left cut off.
    bool SettleOnHeaderRead = false;
    // The header as the file has it, when this handle read or wrote it last
    // and nothing since may have changed it: the sole writer's commit takes
    // it instead of reading the file.
    std::array<uint8_t, MainHeaderSize> FileHeader{};
    bool FileHeaderKnown = false;
    // The bytes the file holds of the map pages the sole writer read or
    // wrote last (a few pages: one PFS page maps some 32,000 pages): the
    // before-images of the map pages a commit writes come from here rather
    // than from a read each. Any other write to a page, a failed one, a
    // file cut short or put back, and a change of sole writing forget them.
    std::unordered_map<int32_t, std::vector<uint8_t>> MapPageImages;
    void KnowMapPageImage(const TVDBPage* Page);
    void ForgetPageImages(int32_t First, int64_t Count);
    // The committing session's new pages, for its rollback after a commit
    // that failed and was put back (kept between commits).
    std::vector<int32_t> CommitNewPages;
    // Scratch of the journal steps, kept between commits.
    std::vector<int32_t> JournalWanted;
    std::vector<uint8_t> BeforeImages;
    bool SoleWriter = false;
    // WritePageRun's pieces and which of its pages it enciphered.
    std::vector<TFileWritePiece> RunPieces;
    std::vector<uint8_t> RunEnciphered;
    // The pieces of ReadRunIntoCache and ReadRunPassing, kept between reads.
    std::vector<TFileReadPiece> ReadRunPieces;
};

// Holds the header lock for a scope; released on every path out.
class THeaderLockGuard {
public:
    THeaderLockGuard(TVDBDiskPageManager& Manager, int32_t ErrorCode) : Manager(Manager) {
        Manager.WaitForHeaderLock(ErrorCode);
    }
    ~THeaderLockGuard() { Manager.UnlockHeader(); }
    THeaderLockGuard(const THeaderLockGuard&) = delete;
    THeaderLockGuard& operator=(const THeaderLockGuard&) = delete;

private:
    TVDBDiskPageManager& Manager;
};
