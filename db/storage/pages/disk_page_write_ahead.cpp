// Writing a large transaction's changed pages to the database file ahead of
// its commit, and taking them back at its rollback (see docs/journal.md).
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/spill_file.h"
#include "db/storage/storage_errors.h"
#include "platform/scope/scope_exit.h"

void TVDBDiskPageManager::ForgetSkip() {
    JournalSkip.Clear();
    SkipKnown = 0;
}

void TVDBDiskPageManager::SkipNewPagesOf(const TSessionPages& Session) {
    const std::vector<int32_t>& New = Session.AllocatedPages;
    // The list only grows until the commit or rollback clears it.
    if (SkipKnown > New.size()) ForgetSkip();
    for (; SkipKnown < New.size(); ++SkipKnown) JournalSkip.Insert(New[SkipKnown]);
}

void TVDBDiskPageManager::SealSpilledPage(uint8_t* Bytes) {
    // A page the cipher failed on would be parked half enciphered and read
    // back as garbage at the commit: the write fails instead.
    if (IsEncrypted() && !EncryptPageData(Password.CipherType, Bytes + PageHeaderSize,
                                          PageDataSize, Password.Password)) {
        throw EVDBException::CreateFmt(SpillSealFailed,
                                       "Cipher type %d failed on a page for the file for changed "
                                       "pages: nothing was parked",
                                       static_cast<int>(Password.CipherType));
    }
}

void TVDBDiskPageManager::OpenSpilledPage(uint8_t* Bytes) {
    if (IsEncrypted() && !DecryptPageData(Password.CipherType, Bytes + PageHeaderSize,
                                          PageDataSize, Password.Password)) {
        throw EVDBException::CreateFmt(SpillOpenFailed,
                                       "Cipher type %d failed on a page read back from the file "
                                       "for changed pages",
                                       static_cast<int>(Password.CipherType));
    }
}

void TVDBDiskPageManager::PrepareWriteAhead(TSessionPages& Session, std::vector<TVDBPage*>& Pages,
                                            std::vector<TVDBPage*>& Kept) {
    const bool Ours = Journal.IsActive() && InPlaceSession == Session.SessionID;
    if (Journal.IsActive() && !Ours) {
        // Another session writes over pages in place: its journal is not
        // this one's, and new pages are not told apart without it.
        Kept.insert(Kept.end(), Pages.begin(), Pages.end());
        Pages.clear();
        return;
    }
    if (!Ours) ForgetSkip();
    SkipNewPagesOf(Session);
    const int64_t FilePages =
        Ours ? JournalPageLimit
             : std::max<int64_t>(0, (DatabaseFile.GetSize() - PagesPos) / std::max<int>(PageSize, 1));
    const auto InCommittedFile = [&](const TVDBPage* Page) {
        return Page->PageNo < FilePages && !JournalSkip.Contains(Page->PageNo);
    };
    if (std::none_of(Pages.begin(), Pages.end(), InCommittedFile)) return;
    // Asked once a transaction: the answer holds until its end, and a
    // journal that could not be had is not tried for every batch.
    if (!Ours && (Session.InPlaceRefused || !StartAheadJournal(Session.SessionID))) {
        Session.InPlaceRefused = true;
        const auto New = std::stable_partition(Pages.begin(), Pages.end(), [&](const TVDBPage* P) {
            return !InCommittedFile(P);
        });
        Kept.insert(Kept.end(), New, Pages.end());
        Pages.erase(New, Pages.end());
        return;
    }
    std::vector<int32_t>& Wanted = JournalWanted;
    Wanted.clear();
    for (const TVDBPage* Page : Pages) {
        if (InCommittedFile(Page)) Wanted.push_back(Page->PageNo);
    }
    QueueBeforeImages(Wanted);
    // Synced whatever the commit will be: a power cut after the first write
    // in place must find every before-image.
    Journal.Write(true);
    for (const TVDBPage* Page : Pages) {
        if (InCommittedFile(Page)) WrittenInPlace.Insert(Page->PageNo);
    }
}

bool TVDBDiskPageManager::StartAheadJournal(int32_t SessionID) {
    if (!UseJournal || !DatabaseFile.CanWrite() || !PositionsKnown) return false;
    // Only a file opened exclusively has no reader beside this process. A
    // single-user open that holds every session slot is the sole writer, but
    // another process may still have the file open to read (its open got no
    // slot), and such a reader takes no lock before it reads a page: it would
    // read the bytes written over in place before they are committed. There
    // the committed pages stay in memory until the commit.
    if (!Exclusive) return false;
    // Held until the commit or the rollback: whoever takes it finds the
    // journal hot and would put the transaction's pages back.
    WaitForHeaderLock(VDBError::WriteAheadLocked);
    TScopeFail Unlock([this] { UnlockHeader(); });
    std::array<uint8_t, MainHeaderSize> Before{};
    if (FileHeaderKnown) {
        Before = FileHeader;
    } else {
        DatabaseFile.ReadBufferOrRaise(Before.data(), VDBError::WriteAheadHeaderRead, HeaderPos,
                                       MainHeaderSize);
    }
    if (!BeginJournal(Before)) {
        UnlockHeader();
        return false;
    }
    // Map pages written while it is open (another session's rollback) have
    // their before-images synced first as well.
    CommitFlush = true;
    AheadLockHeld = true;
    InPlaceSession = SessionID;
    return true;
}

void TVDBDiskPageManager::PutBackWrittenInPlace() {
    if (WrittenInPlace.Empty() || !Journal.IsActive()) return;
    Settling = true;
    TScopeExit Settled([this] { Settling = false; });
    int64_t Left = WrittenInPlace.Size();
    Journal.ForEachRecord(Journal.GetHead(), [&](int32_t PageNo, const uint8_t* Bytes) {
        if (!WrittenInPlace.Contains(PageNo)) return;
        DatabaseFile.WriteBuffer(Bytes, VDBError::WrittenAheadPutBackWrite, GetPagePosition(PageNo),
                                 PageSize);
        --Left;
    });
    if (Left > 0) {
        throw EVDBException::CreateFmt(VDBError::WrittenAheadPutBackIncomplete,
                                       "Cannot put back %d pages: their committed bytes are not "
                                       "whole in the journal '%s'",
                                       Left, Journal.GetPath());
    }
    // The committed bytes reach the disk before the journal that holds
    // them goes.
    DatabaseFile.FlushFileBuffers();
}

void TVDBDiskPageManager::BringBackWrittenInPlace() {
    TSessionPages& Owner = SessionPages(InPlaceSession);
    WrittenInPlace.ForEach([&](int32_t PageNo) {
        // A page changed again since, in memory or parked, is newer.
        if (Owner.DirtyPages.Find(PageNo) != nullptr || Owner.IsSpilled(PageNo)) return;
        auto Page = std::make_unique<TVDBPage>(this);
        Page->PageNo = PageNo;
        Page->SessionID = Owner.SessionID;
        ReadPageOrRaise(Page.get(), VDBError::WrittenAheadReadBack);
        Page->Dirty = true;
        Page->JustRead = false;
        Page->OwnerList = &Owner.DirtyPages;
        Owner.DirtyPages.Add(Page.release());
    });
    PutBackWrittenInPlace();
    Journal.End();
    EndWriteAhead(false);
}

void TVDBDiskPageManager::EndWriteAhead(bool Committed) {
    if (Committed) {
        // Shared copies read for other sessions hold the bytes committed
        // before: read again when next asked.
        WrittenInPlace.ForEach([this](int32_t PageNo) {
            TVDBPage* Page = SharedCache.Find(PageNo);
            if (Page == nullptr) return;
            if (Page->UseCount == 0) {
                SharedCache.Take(Page);
                return;
            }
            try {
                TVDBPage Fresh(this);
                Fresh.PageNo = PageNo;
                ReadPageOrRaise(&Fresh, VDBError::PageReadFailed);
                std::copy(Fresh.Buffer, Fresh.Buffer + PageSize, Page->Buffer);
            } catch (const EVDBException&) {
                Page->SetVersion(UnknownPageVersion);
            }
            Page->MoveGeneration();
            Page->SessionVersions.clear();
        });
    }
    WrittenInPlace.Clear();
    InPlaceSession = NoSessionID;
    InPlaceRollbackCut = false;
    if (!AheadLockHeld) return;
    AheadLockHeld = false;
    LogIfRaises([this] { UnlockHeader(); });
}
