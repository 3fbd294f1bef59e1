// The disk page manager's page journal: before-images kept ahead of a
// commit, and putting them back after a commit that was cut off or failed,
// at an open, under the header lock and at a rollback.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/storage_errors.h"
#include "platform/scope/scope_exit.h"

void TVDBDiskPageManager::BeginJournal(const std::array<uint8_t, MainHeaderSize>& Before) {
    // The last unflushed commit's header, its commit point, reaches the
    // disk before the journal that could put that commit back is written
    // over: a power cut then finds either that commit whole or this one's
    // journal for it, never that commit's pages under an older header.
    if (HeaderSyncOwed) {
        DatabaseFile.FlushFileBuffers();
        HeaderSyncOwed = false;
    }
    TVDBJournalHead Head;
    Head.PageSize = PageSize;
    Head.CommitCounter = LoadInt32(Before.data() + MainHeader::CommitCounter);
    Head.FileSize = DatabaseFile.GetSize();
    Head.HeaderPos = HeaderPos;
    Head.PagesPos = PagesPos;
    Head.Header = Before;
    Journal.WaitTries = LockTries;
    Journal.WaitDelayMs = LockDelayMs;
    // A journal that cannot be had (looked for, made, opened, its folder
    // synced) fails the commit before anything is written: written in place
    // without one, a kill would leave the file for the repair and a power
    // cut could tear records committed long before.
    Journal.Begin(Head);
    const int64_t Pages = Head.FileSize > PagesPos ? (Head.FileSize - PagesPos) / PageSize : 0;
    JournalPageLimit = static_cast<int32_t>(std::min<int64_t>(Pages, INT32_MAX));
}

void TVDBDiskPageManager::MoveChangeCount() {
    if (!MultiUser || HeaderLockCount == 0 || ChangeCountMoved || Settling || Journal.IsActive() ||
        !PositionsKnown || !DatabaseFile.CanWrite()) {
        return;
    }
    // A commit its last holder left cut off (state 1) is put back before
    // anything else is written: its journal is still the file's.
    if (SettleOnHeaderRead) {
        SettleOnHeaderRead = false;
        if (StateByteOnFile() == StateCommitting) SettleJournal();
    }
    uint8_t Bytes[4];
    const int64_t At = HeaderPos + MainHeader::ChangeCount;
    if (CountReadUnderLock) {
        std::memcpy(Bytes, Header.data() + MainHeader::ChangeCount, 4);
    } else {
        DatabaseFile.ReadBufferOrRaise(Bytes, VDBError::HeaderRead, At, 4);
    }
    const uint32_t Moved = LoadUInt32(Bytes) + 1u;
    StoreUInt32(Bytes, Moved);
    DatabaseFile.WriteBuffer(Bytes, VDBError::HeaderWrite, At, 4);
    StoreUInt32(Header.data() + MainHeader::ChangeCount, Moved);
    StoreUInt32(FileHeader.data() + MainHeader::ChangeCount, Moved);
    ChangeCountMoved = true;
}

uint8_t TVDBDiskPageManager::StateByteOnFile() {
    uint8_t State = StateConsistent;
    DatabaseFile.ReadBufferOrRaise(&State, VDBError::HeaderRead, HeaderPos + MainHeader::State, 1);
    return State;
}

bool TVDBDiskPageManager::StartCommitJournal(int32_t SessionID,
                                             const std::array<uint8_t, MainHeaderSize>& Before,
                                             bool Flush) {
    ForgetSkip();
    int32_t Index = 0;
    if (!UseJournal || !DatabaseFile.CanWrite() || !FindSession(SessionID, Index)) return false;
    const TSessionPages& Session = *Sessions[static_cast<size_t>(Index)];
    if (!Journal.IsActive()) BeginJournal(Before);
    SkipNewPagesOf(Session);
    std::vector<int32_t>& Wanted = JournalWanted;
    Wanted.clear();
    for (const TVDBPage* Page = Session.DirtyPages.GetOldest(); Page != nullptr;
         Page = TVDBPageList::Newer(Page)) {
        Wanted.push_back(Page->PageNo);
    }
    // The parked pages are written with the others: journaled up front
    // with them, not one run at a time (each a sync with Flush).
    if (Session.Spill != nullptr) {
        const std::vector<int32_t> Parked = Session.Spill->SortedPageNos();
        Wanted.insert(Wanted.end(), Parked.begin(), Parked.end());
    }
    for (const int32_t PageNo : Session.RemovedPages) {
        Wanted.push_back(PageNo);
        if (PageNo < 0 || FreeSpaceManager->IsMapPage(PageNo)) continue;
        Wanted.push_back(FreeSpaceManager->GetPFSPageFor(PageNo));
        Wanted.push_back(FreeSpaceManager->GetEAMPageFor(PageNo));
    }
    for (const int32_t PageNo : FreeSpaceManager->HeldMapPageNumbers()) Wanted.push_back(PageNo);
    // A journal of pages written over ahead of the commit stays, for the
    // rollback or the next open to put them back.
    const bool Begun = InPlaceSession == NoSessionID;
    TScopeFail NoJournal([this, Begun] {
        ForgetSkip();
        if (Begun) Journal.End();
    });
    QueueBeforeImages(Wanted);
    // Beside other writers the session's new pages carry its pending marks
    // until this commit writes their bytes over them, and the journal holds
    // no image of a new page: listed, they are marked again when the commit
    // is put back, and the next connect gives them back as it does those of
    // a session killed before its commit.
    if (IsPendingNoted(SessionID)) Journal.AddNewPages(SessionID, Session.AllocatedPages);
    // The before-images are on the disk before the first write in place,
    // flushed commit or not: a power cut may otherwise keep a page written
    // over and lose the image that puts it back, and the records of earlier
    // commits on it with it. A commit that only adds pages writes over none.
    Journal.Write(Flush || Journal.HasRecords());
    return true;
}

void TVDBDiskPageManager::QueueBeforeImages(std::vector<int32_t>& PageNos) {
    std::erase_if(PageNos, [this](int32_t PageNo) {
        return PageNo < 0 || PageNo >= JournalPageLimit || JournalSkip.Contains(PageNo) ||
               Journal.Holds(PageNo);
    });
    std::sort(PageNos.begin(), PageNos.end());
    PageNos.erase(std::unique(PageNos.begin(), PageNos.end()), PageNos.end());
    // Map pages the sole writer read or wrote last: their bytes are known.
    std::erase_if(PageNos, [this](int32_t PageNo) {
        const auto Known = MapPageImages.find(PageNo);
        if (Known == MapPageImages.end()) return false;
        Journal.Add(PageNo, Known->second.data());
        return true;
    });
    constexpr size_t MaxRunPages = 64;
    for (size_t First = 0; First < PageNos.size();) {
        size_t End = First + 1;
        while (End < PageNos.size() && End - First < MaxRunPages &&
               PageNos[End] == PageNos[End - 1] + 1) {
            ++End;
        }
        const size_t Count = End - First;
        BeforeImages.resize(Count * PageSize);
        DatabaseFile.ReadBufferOrRaise(BeforeImages.data(), VDBError::JournalBeforeImageRead,
                                       GetPagePosition(PageNos[First]),
                                       static_cast<int32_t>(Count * PageSize));
        for (size_t I = 0; I < Count; ++I) {
            Journal.Add(PageNos[First + I], BeforeImages.data() + I * PageSize);
        }
        First = End;
        // A large transaction's before-images go out as they come rather
        // than all held in memory first; the caller's write syncs them.
        if (Journal.QueuedRecords() >= MaxQueuedBeforeImages) Journal.Write(false);
    }
}

void TVDBDiskPageManager::JournalBeforeWrite(int32_t First, int32_t Count) {
    std::vector<int32_t>& Wanted = JournalWanted;
    Wanted.clear();
    const int32_t End = std::min<int64_t>(int64_t{First} + Count, JournalPageLimit);
    for (int32_t PageNo = std::max(First, 0); PageNo < End; ++PageNo) {
        if (!JournalSkip.Contains(PageNo) && !Journal.Holds(PageNo)) Wanted.push_back(PageNo);
    }
    if (Wanted.empty()) return;
    QueueBeforeImages(Wanted);
    // On the disk before the write in place, as the commit's first ones.
    Journal.Write(true);
}

TVDBDiskPageManager::TJournalFound TVDBDiskPageManager::LookAtJournal(TVDBJournalHead& Head) {
    if (!Journal.ReadHead(Head)) return TJournalFound::None;
    std::array<uint8_t, MainHeaderSize> OnFile{};
    DatabaseFile.ReadBufferOrRaise(OnFile.data(), VDBError::HeaderRead, HeaderPos, MainHeaderSize);
    // Hot: written for this file's layout, the commit it was written for
    // never put its next counter on the file, and nobody has written the
    // file since outside that commit. A process killed after its journal
    // and before its commit marked the file wrote nothing in place, and
    // another process that went on allocating or freeing moved the change
    // count: putting that journal back would undo the other's work. A count
    // behind the journal's is a file that lost unsynced writes of before
    // the journal (a power cut), never one written since.
    const auto CountOf = [](const uint8_t* Header) {
        return LoadUInt32(Header + MainHeader::ChangeCount);
    };
    const bool WrittenSince =
        static_cast<int32_t>(CountOf(OnFile.data()) - CountOf(Head.Header.data())) > 0;
    const bool Hot = Head.HeaderPos == HeaderPos && Head.PagesPos == PagesPos &&
                     Head.PageSize == PageSize &&
                     LoadInt32(OnFile.data() + MainHeader::CommitCounter) == Head.CommitCounter &&
                     std::memcmp(OnFile.data(), Head.Header.data(), MainHeader::TotalPageCount) == 0 &&
                     !WrittenSince;
    return Hot ? TJournalFound::Hot : TJournalFound::Stale;
}

bool TVDBDiskPageManager::SettleJournal() {
    if (!UseJournal || Settling || Journal.IsActive() || !PositionsKnown ||
        !DatabaseFile.CanWrite()) {
        return false;
    }
    TVDBJournalHead Head;
    const TJournalFound Found = LookAtJournal(Head);
    if (Found != TJournalFound::Hot) {
        if (Found == TJournalFound::Stale) Journal.Discard(false);
        JournalLeftHot = false;
        return false;
    }
    PutBack(Head, false);
    return true;
}

bool TVDBDiskPageManager::SettleForReadOnlyOpen(const std::string& FileName) {
    {
        // Under the lock: a live writer's commit holds it, and its journal
        // is not ours to judge.
        THeaderLockGuard Lock(*this, VDBError::OpenDatabaseLocked);
        TVDBJournalHead Head;
        const TJournalFound Found = LookAtJournal(Head);
        // A handle left open would keep the writers from removing the
        // journal when they close.
        Journal.Close();
        if (Found != TJournalFound::Hot) return false;
    }
    // The pages may be those of a commit cut off: shown as they are, they
    // would pass for a committed file. The commit is put back through a
    // handle that may write, under the lock as any writer does; where the
    // file takes no writes the open is refused.
    const auto Refuse = [&] {
        throw EVDBException::CreateFmt(
            VDBError::JournalHotReadOnly,
            "Cannot open database file '%s' read-only: a commit to it was cut off and must "
            "first be put back from '%s' by a program that may write the file",
            FileName, Journal.GetPath());
    };
    DatabaseFile.CloseFile();
    Journal.SetDatabaseFile(FileName, false);
    try {
        DatabaseFile.OpenFile(FileName, TFileAccess::ReadWrite, TFileShare::ReadWrite);
    } catch (const EVDBException&) {
        DatabaseFile.OpenFile(FileName, TFileAccess::ReadOnly, TFileShare::ReadWrite);
        Journal.SetDatabaseFile(FileName, true);
        Refuse();
    }
    {
        // Back to the read-only handle on every path out.
        TScopeExit Reopen([&] {
            try {
                if (DatabaseFile.GetIsOpen()) DatabaseFile.CloseFile();
                Journal.SetDatabaseFile(FileName, true);
                DatabaseFile.OpenFile(FileName, TFileAccess::ReadOnly, TFileShare::ReadWrite);
            } catch (const EVDBException&) {
                // Left closed: the open fails at its next step, with that
                // step's message, rather than hide the one on its way out.
            }
        });
        THeaderLockGuard Lock(*this, VDBError::OpenDatabaseLocked);
        try {
            SettleJournal();
        } catch (const EVDBException& Error) {
            LogEngineError(Error.NativeError, Error.what());
            Refuse();
        }
    }
    // A writer may have cut off another commit since: that one is refused.
    THeaderLockGuard Lock(*this, VDBError::OpenDatabaseLocked);
    TVDBJournalHead Head;
    const TJournalFound Found = LookAtJournal(Head);
    Journal.Close();
    if (Found == TJournalFound::Hot) Refuse();
    return true;
}

void TVDBDiskPageManager::PutBack(const TVDBJournalHead& Head, bool FromActiveJournal) {
    Settling = true;
    TScopeExit Settled([this] { Settling = false; });
    // The file changes under whatever was known of it.
    MapPageImages.clear();
    FileHeaderKnown = false;
    const int64_t Pages = Head.FileSize > PagesPos ? (Head.FileSize - PagesPos) / PageSize : 0;
    DatabaseFile.SetSize(Head.FileSize);
    std::vector<TVDBNewPageRun> NewPages;
    TVDBPageNumberSet Imaged;
    Journal.ForEachRecord(
        Head,
        [&](int32_t PageNo, const uint8_t* Bytes) {
            if (PageNo >= Pages) return;
            DatabaseFile.WriteBuffer(Bytes, VDBError::JournalPutBackWrite,
                                     GetPagePosition(PageNo), PageSize);
            Imaged.Insert(PageNo);
        },
        &NewPages);
    MarkNewPagesAgain(NewPages, Pages, Imaged);
    std::memcpy(Header.data(), Head.Header.data(), MainHeaderSize);
    WriteDatabaseHeader();
    // The file as it was reaches the disk before the journal that can make
    // it so again goes.
    DatabaseFile.FlushFileBuffers();
    Journal.Discard(false);
    if (FromActiveJournal) Journal.End();
    JournalLeftHot = false;
    if (FreeSpaceManager) FreeSpaceManager->ForgetKeptState();
    DropCachedCopies();
}

void TVDBDiskPageManager::MarkNewPagesAgain(const std::vector<TVDBNewPageRun>& Runs,
                                            int64_t Pages, TVDBPageNumberSet& Taken) {
    if (Runs.empty() || !FreeSpaceManager) return;
    for (const TVDBNewPageRun& Run : Runs) {
        const int64_t End = std::min(int64_t{Run.First} + Run.Count, Pages);
        for (int64_t At = Run.First; At < End; ++At) {
            const auto PageNo = static_cast<int32_t>(At);
            // A page whose image went back, a map page, is the put-back
            // file's own: a list that names one was not written by the
            // commit, and the mark would hand the page to the give-back.
            // Each page is marked once, however often a list names it.
            if (FreeSpaceManager->IsMapPage(PageNo) || !Taken.Insert(PageNo)) continue;
            WritePendingMark(PageNo, Run.Owner);
        }
    }
}

void TVDBDiskPageManager::PutBackAfterFailedCommit(int32_t SessionID) {
    ForgetSkip();
    // Put back with everything else, or left hot for the next header lock:
    // the header lock is not held for it any longer either way.
    TScopeExit NoLongerAhead([this] {
        if (InPlaceSession != NoSessionID) EndWriteAhead(false);
    });
    if (!Journal.IsActive()) return;
    // The sole writer's marks of the session's new pages were held back,
    // and what was held is dropped below: in the file put back those pages
    // are free already, and the rollback has none to give back.
    struct TForgetNewPages {
        TVDBDiskPageManager& Manager;
        int32_t SessionID;
        ~TForgetNewPages() {
            int32_t Index = 0;
            if (!Manager.SoleWriter || !Manager.FindSession(SessionID, Index)) return;
            TSessionPages& Session = *Manager.Sessions[static_cast<size_t>(Index)];
            Session.AllocatedPages.clear();
        }
    } Forget{*this, SessionID};
    bool PutBackDone = false;
    LogIfRaises([&] {
        PutBack(Journal.GetHead(), true);
        PutBackDone = true;
    });
    if (PutBackDone) return;
    // The journal stays on the file, hot: the next header lock here, or the
    // next process to open the file, puts the commit back.
    Journal.Close();
    JournalLeftHot = true;
    if (FreeSpaceManager) FreeSpaceManager->ForgetKeptState();
    LogIfRaises([this] { DropCachedCopies(); });
}

void TVDBDiskPageManager::DropCachedCopies() {
    MapPageImages.clear();
    FileHeaderKnown = false;
    PassingPages.Drop();
    for (TVDBPage* Page : SharedCache.Pages()) {
        if (Page->UseCount == 0) {
            DeletePageFromList(&SharedCache, Page->PageNo);
            continue;
        }
        // Held by a caller: its bytes become the file's.
        TVDBPage Fresh(this);
        Fresh.PageNo = Page->PageNo;
        try {
            ReadPage(&Fresh);
            std::memcpy(Page->Buffer, Fresh.Buffer, PageSize);
        } catch (const EVDBException&) {
            Page->SetVersion(UnknownPageVersion);
        }
        Page->MoveGeneration();
        Page->SessionVersions.clear();
    }
}

void TVDBDiskPageManager::SettleIfCommitCutOff() {
    if (!MultiUser || !PositionsKnown || !UseJournal || !DatabaseFile.CanWrite() ||
        HeaderLockCount > 0) {
        return;
    }
    if (StateByteOnFile() != StateCommitting) return;
    // A busy lock proves no live committer: another process may hold it to
    // put a dead one's commit back, its pages half written. So the lock is
    // waited for; by then the commit is finished or put back, or still cut
    // off and settled here by the header read.
    WaitForHeaderLock(VDBError::SettleCutCommitLocked);
    struct TUnlock {
        TVDBDiskPageManager* Manager;
        ~TUnlock() { Manager->UnlockHeader(); }
    } Unlock{this};
    ReadDatabaseHeader();
}

void TVDBDiskPageManager::Rollback(int32_t SessionID) {
    int32_t Index = 0;
    const bool GivesBack = FindSession(SessionID, Index) &&
                           !Sessions[static_cast<size_t>(Index)]->AllocatedPages.empty();
    const bool InPlace = SessionID == InPlaceSession;
    // Cut short with its pages still written over in place, the transaction
    // is neither whole nor gone: a commit must not make those pages the
    // file's (see Commit).
    TScopeFail Cut([&] {
        if (InPlace && InPlaceSession == SessionID) InPlaceRollbackCut = true;
    });
    // The pages given back are freed without before-images: they were free
    // in the committed file.
    if (InPlace && GivesBack) SkipNewPagesOf(*Sessions[static_cast<size_t>(Index)]);
    TVDBPageManager::Rollback(SessionID);
    // Its new pages are free again (a page whose free failed stays on the
    // session's list, pending mark and all, for the rollback asked again).
    int32_t Left = 0;
    if (!FindSession(SessionID, Left) || Sessions[static_cast<size_t>(Left)]->AllocatedPages.empty()) {
        EndPendingNote(SessionID);
    }
    if (InPlace) {
        // A failure leaves the journal hot and the session's rollback to be
        // asked again (or the next open puts the file back).
        PutBackWrittenInPlace();
    }
    TScopeExit Ended([&] {
        if (!InPlace) return;
        Journal.End();
        EndWriteAhead(false);
    });
    // The sole writer holds changed map pages until the next commit. A
    // commit of another session may have written the marks of the pages
    // just given back meanwhile: a writer ended before its next commit
    // would leave them marked used in the file with nothing using them.
    if (!GivesBack || !FreeSpaceManager || !FreeSpaceManager->HasMapPagesHeldBack()) return;
    THeaderLockGuard Lock(*this, VDBError::FreeDatabaseLocked);
    FreeSpaceManager->WriteHeldMapPages();
}
