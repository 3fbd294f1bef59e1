// The disk page manager's pages: reading and writing them (decrypted and
// checked on the way in, checked and encrypted on the way out), allocating
// and freeing them, the cache check against the file, and the commit.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/protection/cipher_types.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/disk_page_manager_internal.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/storage_errors.h"
#include "platform/scope/scope_exit.h"

namespace {

// A write that a kill cuts short stops at a multiple of this many bytes of
// the file: the system copies a write into its cache of the file 4 KB at a
// time and looks for a kill between two of them. The pages of a database
// file start 380 bytes past such a boundary, so a page of 4 KB or more has
// at least one inside it.
constexpr int64_t FileCutUnit = 4096;

}  // namespace

int64_t TVDBDiskPageManager::GetPagePosition(int32_t PageNo) const {
    if (PageNo < 0) {
        throw EVDBException::CreateFmt(VDBError::InvalidPageNo, "Invalid PageNo = %d", PageNo);
    }
    return PagesPos + int64_t{PageNo} * PageSize;
}

void TVDBDiskPageManager::ReadPageBytes(void* Buffer, int32_t PageNo, int32_t Count,
                                        int32_t Offset) {
    if (Offset < 0 || Count < 0 || int64_t{Offset} + Count > PageSize) {
        throw EVDBException::CreateFmt(VDBError::PageBytesReadOffset,
                                       "Error - invalid page offset = %d, page size = %d",
                                       int64_t{Offset} + Count, PageSize);
    }
    DatabaseFile.ReadBufferOrRaise(Buffer, VDBError::PageBytesRead,
                                   GetPagePosition(PageNo) + Offset, Count);
}

void TVDBDiskPageManager::WritePageBytes(const void* Buffer, int32_t PageNo, int32_t Count,
                                         int32_t Offset) {
    if (Offset < 0 || Count < 0 || int64_t{Offset} + Count > PageSize) {
        throw EVDBException::CreateFmt(VDBError::PageBytesWriteOffset,
                                       "Error - invalid page offset = %d, page size = %d",
                                       int64_t{Offset} + Count, PageSize);
    }
    ForgetPageImages(PageNo, 1);
    DatabaseFile.WriteBuffer(Buffer, VDBError::PageBytesWrite, GetPagePosition(PageNo) + Offset,
                             Count);
}

int32_t TVDBDiskPageManager::ReadPageVersion(int32_t PageNo) {
    const int64_t Position = GetPagePosition(PageNo) + PageHeader::Version;
    uint8_t Bytes[4];
    if (DatabaseFile.ReadBuffer(Bytes, Position, 4)) return LoadInt32(Bytes);
    // A page past the end was freed and then cut off the file, and a freed
    // page's version is unknown. Any other failure raises: answering
    // "unknown" for it would let the cache check keep a copy that another
    // process may have changed.
    if (DatabaseFile.GetLastIOError() == ErrorShortRead) return UnknownPageVersion;
    DatabaseFile.RaiseLastReadFailure(VDBError::PageVersionRead, Position, 4);
}

void TVDBDiskPageManager::WritePageVersion(int32_t PageNo, int32_t Version) {
    uint8_t Bytes[4];
    StoreInt32(Bytes, Version);
    if (Journal.IsActive() && !Settling) {
        JournalBeforeWrite(PageNo, 1);
    } else {
        MoveChangeCount();
    }
    ForgetPageImages(PageNo, 1);
    DatabaseFile.WriteBuffer(Bytes, VDBError::PageVersionWrite,
                             GetPagePosition(PageNo) + PageHeader::Version, 4);
}

bool TVDBDiskPageManager::ReadPage(TVDBPage* Page) {
    if (Page->SessionID != InPlaceSession && WrittenInPlace.Contains(Page->PageNo)) {
        ReadCommittedImage(Page);
        return true;
    }
    ReadPageOrRaise(Page, VDBError::PageReadFailed);
    return true;
}

void TVDBDiskPageManager::ReadCommittedImage(TVDBPage* Page) {
    if (Page->Buffer == nullptr) Page->AllocPageBuffer(false);
    if (!Journal.ReadBeforeImage(Page->PageNo, Page->Buffer) || !MakeReadPagePlain(Page)) {
        throw EVDBException::CreateFmt(
            VDBError::WrittenAheadPageUnreadable,
            "Cannot read page %d: its committed bytes are not whole in the journal '%s'",
            Page->PageNo, Journal.GetPath());
    }
    Page->JustRead = true;
}

void TVDBDiskPageManager::ReadPageOrRaise(TVDBPage* Page, int32_t ErrorCode) {
    // The read fills every byte, and a page whose read fails is never handed
    // out.
    if (Page->Buffer == nullptr) Page->AllocPageBuffer(false);
    if (!DatabaseFile.ReadBuffer(Page->Buffer, GetPagePosition(Page->PageNo), PageSize)) {
        // Raised here rather than answered false, so that the system's
        // reason reaches the message.
        Page->SetVersion(UnknownPageVersion);
        const int Error = DatabaseFile.GetLastIOError();
        throw EVDBException::CreateFmt(ErrorCode,
                                       "Cannot read page %d. ErrorCode:%d. ErrorMessage: %s",
                                       Page->PageNo, Error, SystemErrorMessage(Error));
    }
    if (!MakeReadPagePlain(Page)) {
        throw EVDBException::CreateFmt(VDBError::PageCRCFailed,
                                       "Decrypt page error. Check CRC failed. PageNo: %d",
                                       Page->PageNo);
    }
    Page->JustRead = true;
    KnowMapPageImage(Page);
}

void TVDBDiskPageManager::KnowMapPageImage(const TVDBPage* Page) {
    // Map pages are never enciphered: the buffer is the file's bytes.
    if (!CanWriteAhead() || !FreeSpaceManager || !FreeSpaceManager->IsMapPage(Page->PageNo)) {
        return;
    }
    std::vector<uint8_t>& Image = MapPageImages[Page->PageNo];
    Image.assign(Page->Buffer, Page->Buffer + PageSize);
}

void TVDBDiskPageManager::ForgetPageImages(int32_t First, int64_t Count) {
    if (MapPageImages.empty()) return;
    std::erase_if(MapPageImages, [&](const auto& Known) {
        return Known.first >= First && Known.first - int64_t{First} < Count;
    });
}

bool TVDBDiskPageManager::MakeReadPagePlain(TVDBPage* Page) {
    RequireFreeSpaceManager();
    if (!IsEncrypted() || FreeSpaceManager->IsMapPage(Page->PageNo)) return true;
    // A type without a cipher (a damaged or forged header) fails like a bad
    // checksum: the bytes are never taken as they lie.
    return DecryptPageData(Page->GetCipherType(), Page->GetPageData(), PageDataSize,
                           Password.Password) &&
           disk_page_detail::DataCRC(Page->GetPageData(), PageDataSize) == Page->GetDataCRC();
}

bool TVDBDiskPageManager::PrepareForWrite(TVDBPage* Page) {
    RequireFreeSpaceManager();
    const int64_t Next = int64_t{Page->GetVersion()} + 1;
    Page->SetVersion(Next >= PageVersionWrap ? 0 : static_cast<int32_t>(Next));
    const bool Encipher =
        IsEncrypted() && !FreeSpaceManager->IsMapPage(Page->PageNo) && Page->Encipherable;
    if (Encipher) {
        Page->SetCipherType(Password.CipherType);
        Page->SetDataCRC(disk_page_detail::DataCRC(Page->GetPageData(), PageDataSize));
        // The cipher runs in place: a failure leaves the cached page neither
        // plain nor enciphered, and it must not reach the file.
        if (!EncryptPageData(Password.CipherType, Page->GetPageData(), PageDataSize,
                             Password.Password)) {
            RaiseCipherFailed(Page->PageNo);
        }
    }
    return Encipher;
}

void TVDBDiskPageManager::PlainAgain(TVDBPage* Page) {
    DecryptPageData(Password.CipherType, Page->GetPageData(), PageDataSize, Password.Password);
}

void TVDBDiskPageManager::WriteBehindMarksFirst(TVDBPage* Page) {
    // A kill can cut the page's own write at a boundary inside it: the marks
    // before the cut would reach the file, the slots after it would keep
    // what the file held there (zeros of a grown file, a deleted record's
    // bytes), and a mark would name a slot that was never written. So the
    // bytes from the first boundary past the marks on go first; a cut then
    // leaves old marks over new bytes, or new marks over the new bytes, and
    // every mark on the file names bytes written for it. Bytes between the
    // marks and that boundary share a block of the file with the marks and
    // go with them. An enciphered page is checked whole when read, so a cut
    // one is refused either way and is written in one piece.
    const int64_t Start = GetPagePosition(Page->PageNo);
    const int64_t End = Start + PageSize;
    const int64_t FirstCut = (Start / FileCutUnit + 1) * FileCutUnit;
    const int64_t From = std::max<int64_t>(FirstCut, Start + Page->NewMarksEnd);
    if (From >= End) return;
    DatabaseFile.WriteBuffer(Page->Buffer + (From - Start), VDBError::PageWrite, From, End - From);
}

void TVDBDiskPageManager::WritePage(TVDBPage* Page) {
    if (Journal.IsActive() && !Settling) {
        JournalBeforeWrite(Page->PageNo, 1);
    } else {
        MoveChangeCount();
    }
    ForgetPageImages(Page->PageNo, 1);
    const bool Enciphered = PrepareForWrite(Page);
    // The cached copy stays plain, written or not.
    TScopeExit Plain([&] {
        if (Enciphered) PlainAgain(Page);
    });
    if (Page->NewMarksEnd != 0 && !Enciphered) WriteBehindMarksFirst(Page);
    DatabaseFile.WriteBuffer(Page->Buffer, VDBError::PageWrite, GetPagePosition(Page->PageNo),
                             PageSize);
    if (!Enciphered) KnowMapPageImage(Page);
    Page->NewMarksEnd = 0;
}

void TVDBDiskPageManager::WritePageRun(TVDBPage* const* Pages, size_t Count) {
    if (Count == 1) {
        WritePage(Pages[0]);
        return;
    }
    for (size_t I = 1; I < Count; ++I) {
        if (Pages[I]->PageNo != Pages[I - 1]->PageNo + 1) {
            throw EVDBException::CreateFmt(
                VDBError::InvalidPageNo, "Invalid PageNo = %d in a run of pages", Pages[I]->PageNo);
        }
    }
    const int64_t At = Count == 0 ? 0 : GetPagePosition(Pages[0]->PageNo);
    if (Count > 0 && Journal.IsActive() && !Settling) {
        JournalBeforeWrite(Pages[0]->PageNo, static_cast<int32_t>(Count));
    } else if (Count > 0) {
        MoveChangeCount();
    }
    if (Count > 0) ForgetPageImages(Pages[0]->PageNo, static_cast<int64_t>(Count));
    // Kept between commits: a commit of a few pages allocates nothing here.
    RunPieces.resize(Count);
    RunEnciphered.assign(Count, 0);
    // Every page goes back to plain on every path out: the cached copies
    // are read as they are.
    TScopeExit Restore([&] {
        for (size_t I = 0; I < RunEnciphered.size(); ++I) {
            if (RunEnciphered[I] != 0) PlainAgain(Pages[I]);
        }
    });
    for (size_t I = 0; I < Count; ++I) {
        RunEnciphered[I] = PrepareForWrite(Pages[I]) ? 1 : 0;
        RunPieces[I] = {Pages[I]->Buffer, PageSize};
    }
    for (size_t I = 0; I < Count; ++I) {
        if (Pages[I]->NewMarksEnd != 0 && RunEnciphered[I] == 0) WriteBehindMarksFirst(Pages[I]);
    }
    DatabaseFile.WritePieces(RunPieces.data(), RunPieces.size(), VDBError::PageWrite, At);
    for (size_t I = 0; I < Count; ++I) Pages[I]->NewMarksEnd = 0;
}

void TVDBDiskPageManager::AllocatePage(TVDBPage* Page) {
    RequireFreeSpaceManager();
    // Beside other processes the map marks the page used on the file at
    // once, long before the commit: a process killed with the transaction
    // open would leave it marked used with nothing in it. The pending mark
    // tells whose it is (GiveBackPendingPages).
    const bool Marked = MultiUser && !SoleWriter && UseJournal && Page->SessionID >= 0 &&
                        DatabaseFile.CanWrite();
    if (Marked && !IsPendingNoted(Page->SessionID)) {
        if (PendingPagesNote) PendingPagesNote(Page->SessionID, true);
        PendingNoted.push_back(Page->SessionID);
    }
    PendingOwner = Marked ? Page->SessionID : NoSessionID;
    TScopeExit Done([this] { PendingOwner = NoSessionID; });
    Page->PageNo = FreeSpaceManager->AllocatePage();
    Page->AllocPageBuffer(Page->ZeroFill);
}

void TVDBDiskPageManager::BeforePageTaken(int32_t PageNo) {
    if (PendingOwner == NoSessionID) return;
    WritePendingMark(PageNo, PendingOwner);
}

void TVDBDiskPageManager::WritePendingMark(int32_t PageNo, int32_t Owner) {
    std::array<uint8_t, DiskPageHeaderSize> Head{};
    std::memcpy(Head.data() + PageHeader::Magic, "VDBP", 4);
    StoreInt32(Head.data() + PageHeader::Version, PendingPageVersion);
    StoreInt32(Head.data() + PageHeader::NextPage, -1);
    StoreInt32(Head.data() + PageHeader::OwnerObject, -1);
    StoreInt32(Head.data() + PageHeader::Reserved26, Owner);
    WritePageBytes(Head.data(), PageNo, DiskPageHeaderSize, 0);
}

void TVDBDiskPageManager::EndPendingNote(int32_t SessionID) {
    const auto Noted = std::find(PendingNoted.begin(), PendingNoted.end(), SessionID);
    if (Noted == PendingNoted.end()) return;
    PendingNoted.erase(Noted);
    if (PendingPagesNote) LogIfRaises([&] { PendingPagesNote(SessionID, false); });
}

int32_t TVDBDiskPageManager::GiveBackPendingPages(int32_t SessionID) {
    RequireFreeSpaceManager();
    if (SessionID < 0 || !DatabaseFile.CanWrite()) return 0;
    THeaderLockGuard Lock(*this, VDBError::FreeDatabaseLocked);
    ReadDatabaseHeader();
    const int32_t Total = HeaderTotalPageCount();
    // Allocation steps over marked pages, so a page the header's last used
    // page does not cover yet (a kill between the map's write and the
    // header's) may be marked too: the whole file is looked at.
    std::vector<int32_t> Dead;
    std::array<uint8_t, PageHeader::Reserved26 + 4> Head{};
    for (int32_t PageNo = 0; PageNo < Total; ++PageNo) {
        if (FreeSpaceManager->IsMapPage(PageNo)) continue;
        ReadPageBytes(Head.data(), PageNo, static_cast<int32_t>(Head.size()), 0);
        if (LoadInt32(Head.data() + PageHeader::Version) == PendingPageVersion &&
            LoadInt32(Head.data() + PageHeader::Reserved26) == SessionID &&
            FreeSpaceManager->IsPageUsed(PageNo)) {
            Dead.push_back(PageNo);
        }
    }
    // From the end down, so that the file shrinks as they go.
    for (auto PageNo = Dead.rbegin(); PageNo != Dead.rend(); ++PageNo) FreePage(*PageNo);
    if (!Dead.empty()) FreeSpaceManager->TruncateUnusedPages();
    return static_cast<int32_t>(Dead.size());
}

void TVDBDiskPageManager::FreePage(int32_t PageNo) {
    RequireFreeSpaceManager();
    // Only a page the file holds gets the "unknown" version that makes other
    // processes drop their cached copies; a bad number must not grow the file.
    if (PageNo >= 0 && PageNo < HeaderTotalPageCount() && !FreeSpaceManager->IsMapPage(PageNo)) {
        WritePageVersion(PageNo, UnknownPageVersion);
    }
    FreeSpaceManager->FreePage(PageNo);
}

bool TVDBDiskPageManager::StillAllocated(int32_t PageNo) noexcept {
    try {
        return FreeSpaceManager && FreeSpaceManager->IsPageUsed(PageNo);
    } catch (const std::exception& Error) {
        // A map that cannot be read tells nothing: the page is let go, lost
        // to the file until a repair, rather than freed again by every
        // rollback asked after, each refused as a double free.
        LogEngineError(VDBError::NewPageFreeUnknown, Error.what());
        return false;
    }
}

void TVDBDiskPageManager::RemovePage(int32_t SessionID, int32_t PageNo) {
    RequireFreeSpaceManager();
    FreeSpaceManager->CheckNotMapPage(PageNo);
    TVDBPageManager::RemovePage(SessionID, PageNo);
}

TVDBPage* TVDBDiskPageManager::GetPage(int32_t SessionID, int32_t PageNo, bool CheckVersion,
                                       uint16_t PageType) {
    RequireFreeSpaceManager();
    FreeSpaceManager->CheckNotMapPage(PageNo);
    return TVDBPageManager::GetPage(SessionID, PageNo, CheckVersion, PageType);
}

int32_t TVDBDiskPageManager::GetTotalPageCount() {
    if (!LockHeader())
        throw EVDBException(VDBError::TotalPageCountLocked, VDBMsg::DatabaseIsLocked);
    struct TUnlock {
        TVDBDiskPageManager* Manager;
        ~TUnlock() { Manager->UnlockHeader(); }
    } Unlock{this};
    ReadDatabaseHeader();
    return HeaderTotalPageCount();
}

bool TVDBDiskPageManager::IsPageCacheValid(int32_t SessionID, TVDBPage* Page) {
    // Without other writers every cached page is current. With them, a page
    // is trusted only while the session holds the locked span that stamped it.
    return IsPageCacheValidUnder(TablePagesCache, MultiUser, SessionID, *Page);
}

void TVDBDiskPageManager::UpdatePageCacheVersion(int32_t SessionID, TVDBPage* Page) {
    UpdatePageCacheVersionUnder(TablePagesCache, MultiUser, SessionID, *Page);
}

void TVDBDiskPageManager::RefreshPageIfChangedOnDisk(TVDBPage* Page) {
    if (!MultiUser) return;
    const int32_t Stored = ReadPageVersion(Page->PageNo);
    if (Stored == UnknownPageVersion || Stored == Page->GetVersion()) {
        Page->SetVersion(Stored);
        return;
    }
    // Read beside the cached copy: a read that fails half-way must not leave
    // a torn page in the cache.
    TVDBPage Fresh(this);
    Fresh.PageNo = Page->PageNo;
    ReadPage(&Fresh);
    std::memcpy(Page->Buffer, Fresh.Buffer, PageSize);
    Page->MoveGeneration();
    Page->JustRead = true;
}

void TVDBDiskPageManager::Commit(int32_t SessionID, bool Flush) {
    // Checked first: a commit that failed after its first write may have
    // consumed every change, and a second one would then answer as if it
    // had committed them (or commit the part it still holds).
    int32_t Index = 0;
    if (FindSession(SessionID, Index) && Sessions[static_cast<size_t>(Index)]->CommitFailed) {
        throw EVDBException(VDBError::CommitAfterFailedCommit,
                            "Cannot commit a transaction whose commit failed: its changes are no "
                            "longer whole; roll it back");
    }
    if (!HasPendingChanges(SessionID)) return;
    // Its changes in memory and some of its new pages are gone: only the
    // rollback asked again can finish it.
    if (SessionID == InPlaceSession && InPlaceRollbackCut) {
        throw EVDBException(VDBError::CommitAfterCutRollback,
                            "Cannot commit a transaction whose rollback was cut short: roll it "
                            "back again");
    }
    // One journal at a time: the one of pages another session wrote over in
    // place ahead of its commit is given up first, since this commit's end
    // would make it stale while those pages stay written over.
    if (InPlaceSession != NoSessionID && InPlaceSession != SessionID) BringBackWrittenInPlace();
    // Everything that can refuse the commit is checked before the file is
    // marked, so a refused commit leaves neither state 1 nor the lock behind.
    CheckCommitPreconditions(SessionID);
    THeaderLockGuard Lock(*this, VDBError::CommitDatabaseLocked);
    // No other process writes a file its sole writer has open: the header
    // it wrote or read last is the file's.
    if (CanWriteAhead() && FileHeaderKnown) {
        Header = FileHeader;
    } else {
        ReadDatabaseHeader();
    }
    const std::array<uint8_t, MainHeaderSize> Before = Header;
    // The counters the sole writer held back go out with the first header
    // write, before any page that may use them.
    RequireFreeSpaceManager();
    FreeSpaceManager->PutCountersInHeader();
    // A file left in state 1 by an interrupted commit keeps it until a repair.
    const uint8_t StateBefore = Header[MainHeader::State];
    const bool WasInterrupted = StateBefore != StateConsistent;
    // Every page the committed file holds that this commit writes over is in
    // the journal, on the disk with Flush, before the first write in place.
    const bool Journaled = StartCommitJournal(SessionID, Before, Flush);
    // Pages the committed file holds are written over: they reach the disk
    // before the header that makes them committed, flushed commit or not,
    // or a power cut could keep that header over pages it lost while the
    // journal that would put them back counts as stale.
    const bool WritesOver = Journaled && Journal.HasRecords();
    // From the mark on, a failure may have consumed the transaction's
    // changes (written runs dropped to the cache, parked pages read back,
    // its new pages handed to the written structures), and the journal puts
    // back what was written: the session commits nothing more until its
    // rollback. (Without a journal the written runs stay on the file, marked
    // for the repair, and a second commit writes the rest.)
    CommitNewPages = SessionPages(SessionID).AllocatedPages;
    const auto RefuseUntilRollback = [&] {
        int32_t At = 0;
        if (!Journaled || !FindSession(SessionID, At)) return;
        TSessionPages& Session = *Sessions[static_cast<size_t>(At)];
        Session.CommitFailed = true;
        // Put back, the file has this commit's new pages as it had them
        // before it: beside other writers, allocated and marked on the file,
        // for the rollback to give back; a journal left on the file puts the
        // map back at the next header lock, before that rollback frees them.
        // (The sole writer's marks were held back and are gone with the
        // put-back.)
        if (SoleWriter) return;
        // The commit wrote their own bytes over their pending marks; the
        // journal lists them, and its put-back (now, or at the next header
        // lock or open) marks them again, so that a process dying before the
        // rollback has them given back at the next connect.
        Session.AllocatedPages = CommitNewPages;
    };
    // The header copy is written again by later header writes (the
    // allocator's, without reading the file first), so after a failure it
    // must carry the state the file may have: the old one when the mark did
    // not reach the file, state 1 from the mark on.
    Header[MainHeader::State] = StateCommitting;
    {
        // PutBackAfterFailedCommit never raises.
        TScopeFail Unmarked([&] {
            Header[MainHeader::State] = StateBefore;
            if (Journaled) PutBackAfterFailedCommit(SessionID);
            RefuseUntilRollback();
        });
        WriteDatabaseHeader();
    }
    {
        TScopeFail PutBackCut([&] {
            Header[MainHeader::State] = StateCommitting;
            if (Journaled) PutBackAfterFailedCommit(SessionID);
            RefuseUntilRollback();
        });
        FreeSpaceManager->CountersWritten();
        // The journal covers the mark: it need not reach the disk first.
        if (Flush && !Journaled) DatabaseFile.FlushFileBuffers();
        CommitPages(SessionID);
        // The map pages changed since the last commit, frees of this one
        // included.
        FreeSpaceManager->WriteHeldMapPages();
        // The frees moved the last used page after the mark was written; the
        // header that ends the commit carries where it is now.
        FreeSpaceManager->PutCountersInHeader();
        // The pages are on the disk before the header that makes them the
        // committed file's.
        if (Flush || WritesOver) DatabaseFile.FlushFileBuffers();
        StoreInt32(Header.data() + MainHeader::CommitCounter, HeaderCommitCounter() + 1);
        Header[MainHeader::State] = WasInterrupted ? StateCommitting : StateConsistent;
        WriteDatabaseHeader();
        FreeSpaceManager->CountersWritten();
        // Without FLUSH the header, the commit point, may still be lost to a
        // power cut (the journal then puts the commit back); it reaches the
        // disk before the next journal is begun over the one that can. Only
        // the sole writer knows it begins the next one: beside other
        // writers, whose next commit may begin it, the header goes now.
        const bool SyncHeader = Flush || (Journaled && !SoleWriter);
        if (SyncHeader) DatabaseFile.FlushFileBuffers();
        HeaderSyncOwed = !SyncHeader && (HeaderSyncOwed || Journaled);
    }
    ForgetSkip();
    if (Journaled) Journal.End();
    if (InPlaceSession == SessionID) EndWriteAhead(true);
    // Its new pages carry their own versions now.
    EndPendingNote(SessionID);
}
