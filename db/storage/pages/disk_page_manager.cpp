// The disk page manager: database files, header structures, page I/O with
// encryption, the header lock and the commit state byte.
#include "db/storage/pages/disk_page_manager.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "db/foundation/compression/block_compression.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/protection/cipher_types.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/storage_errors.h"
#include "platform/scope/scope_exit.h"

namespace {

std::mt19937& RandomGenerator() {
    static std::mt19937 Generator{std::random_device{}()};
    return Generator;
}

int32_t RandomBelow(int32_t Bound) {
    return std::uniform_int_distribution<int32_t>(0, Bound - 1)(RandomGenerator());
}

// A write that a kill cuts short stops at a multiple of this many bytes of
// the file: the system copies a write into its cache of the file 4 KB at a
// time and looks for a kill between two of them. The pages of a database
// file start 380 bytes past such a boundary, so a page of 4 KB or more has
// at least one inside it.
constexpr int64_t FileCutUnit = 4096;

uint32_t DataCRC(const void* Data, int32_t Size) {
    return CRC32(0, Data, Size);
}

// A page must have room for its header and an extent for one page, and the
// pages one EAM page maps (4 extents per data byte) must be numberable by an
// int32, or every free-space computation overflows.
bool IsUsablePageGeometry(uint16_t PageSize, uint16_t PagesPerExtent) {
    if (PageSize <= DiskPageHeaderSize || PagesPerExtent == 0) return false;
    const int64_t EAMInterval = int64_t{PageSize - DiskPageHeaderSize} * 4 * PagesPerExtent;
    return EAMInterval <= INT32_MAX;
}

}  // namespace

TVDBDiskPageManager::TVDBDiskPageManager(const TFileHandleFactory& FileLayer)
    : DatabaseFile(FileLayer), Journal(FileLayer) {
    InitDatabaseHeader();
    StoreInt16(Cipher.data() + CipherBlock::BlockSize, CipherBlockSize);
    StoreInt16(Locks.data(), LockAreaSize);
}

TVDBDiskPageManager::~TVDBDiskPageManager() {
    try {
        CloseDatabase();
    } catch (...) {
        // Destructors never raise; the handle is gone either way.
    }
}

void TVDBDiskPageManager::InitDatabaseHeader() {
    Header.fill(0);
    std::memcpy(Header.data() + MainHeader::Signature, DatabaseSignature, DatabaseSignatureSize);
    StoreInt16(Header.data() + MainHeader::HeaderSize, MainHeaderSize);
    StoreDouble(Header.data() + MainHeader::FormatVersion, DatabaseFormatVersion);
    StoreInt32(Header.data() + MainHeader::TotalPageCount, 0);
    StoreInt32(Header.data() + MainHeader::LastUsedPageNo, -1);
    Header[MainHeader::State] = StateConsistent;
}

uint16_t TVDBDiskPageManager::HeaderPagesPerExtent() const {
    return LoadUInt16(Header.data() + MainHeader::PagesPerExtent);
}
int32_t TVDBDiskPageManager::HeaderTotalPageCount() const {
    return LoadInt32(Header.data() + MainHeader::TotalPageCount);
}
void TVDBDiskPageManager::SetHeaderTotalPageCount(int32_t Count) {
    StoreInt32(Header.data() + MainHeader::TotalPageCount, Count);
}
int32_t TVDBDiskPageManager::HeaderLastUsedPageNo() const {
    return LoadInt32(Header.data() + MainHeader::LastUsedPageNo);
}
void TVDBDiskPageManager::SetHeaderLastUsedPageNo(int32_t PageNo) {
    StoreInt32(Header.data() + MainHeader::LastUsedPageNo, PageNo);
}
int32_t TVDBDiskPageManager::HeaderCommitCounter() const {
    return LoadInt32(Header.data() + MainHeader::CommitCounter);
}
double TVDBDiskPageManager::HeaderFormatVersion() const {
    return LoadDouble(Header.data() + MainHeader::FormatVersion);
}

void TVDBDiskPageManager::SetSoleWriter(bool Sole) {
    if (Sole == SoleWriter) return;
    // Another writer would read the pages written over ahead of a commit.
    if (!Sole && InPlaceSession != NoSessionID) BringBackWrittenInPlace();
    SoleWriter = Sole;
    FileHeaderKnown = false;
    MapPageImages.clear();
    if (!FreeSpaceManager) return;
    // The map pages and counters held back reach the file before another
    // writer may read them; what was kept is dropped whatever happens.
    TScopeExit Forget([this] { FreeSpaceManager->ForgetKeptState(); });
    FreeSpaceManager->WriteHeldBack();
}

void TVDBDiskPageManager::ResetPositions() {
    HeaderLockCount = 0;
    SoleWriter = false;
    HeaderPos = DefaultHeaderPos;
    CipherBlockPos = DefaultCipherBlockPos;
    LockAreaPos = DefaultLockAreaPos;
    NextObjectIDPos = DefaultNextObjectIDPos;
    PagesPos = DefaultPagesPos;
    PositionsKnown = false;
    JournalLeftHot = false;
    SettleOnHeaderRead = false;
    FileHeaderKnown = false;
    MapPageImages.clear();
    InPlaceSession = NoSessionID;
    WrittenInPlace.Clear();
    AheadLockHeld = false;
    InPlaceRollbackCut = false;
    ForgetSkip();
}

void TVDBDiskPageManager::SetPageGeometry(uint16_t NewPageSize) {
    PageSize = NewPageSize;
    PageHeaderSize = DiskPageHeaderSize;
    PageDataSize = static_cast<uint16_t>(NewPageSize - DiskPageHeaderSize);
}

void TVDBDiskPageManager::RequireOpen(int32_t ErrorCode) const {
    if (!DatabaseFile.GetIsOpen()) throw EVDBException(ErrorCode, VDBMsg::DatabaseFileNotOpened);
}

void TVDBDiskPageManager::RequireFreeSpaceManager() const {
    if (!FreeSpaceManager) {
        throw EVDBException(VDBError::NextObjectIDClosed, VDBMsg::DatabaseFileNotOpened);
    }
}

bool TVDBDiskPageManager::RetryUntil(int32_t Count, int32_t DelayMs,
                                     const std::function<bool()>& Operation) {
    for (int32_t Attempt = 0; Attempt < Count; ++Attempt) {
        if (Operation()) return true;
        if (Attempt + 1 < Count && DelayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
        }
    }
    return false;
}

void TVDBDiskPageManager::WaitForHeaderLock(int32_t ErrorCode) {
    if (!RetryUntil(LockTries, LockDelayMs, [this] { return LockHeader(); })) {
        throw EVDBException(ErrorCode, VDBMsg::DatabaseIsLocked);
    }
}

bool TVDBDiskPageManager::EncryptPageData(uint8_t CipherType, void* Buffer, int32_t Size,
                                          const std::string& Key) {
    if (CipherType >= EngineCipherTypeCount) return true;
    return EncipherWithCipherType(CipherType, Buffer, Size, Key);
}

bool TVDBDiskPageManager::DecryptPageData(uint8_t CipherType, void* Buffer, int32_t Size,
                                          const std::string& Key) {
    if (CipherType >= EngineCipherTypeCount) return true;
    return DecipherWithCipherType(CipherType, Buffer, Size, Key);
}

// --- Database file --------------------------------------------------------

void TVDBDiskPageManager::CreateDatabase(const std::string& FileName, const TVDBPassword& Pass,
                                         uint16_t PagesPerExtent, uint16_t NewPageSize) {
    if (DatabaseFile.GetIsOpen()) {
        throw EVDBException::CreateFmt(VDBError::DatabaseInUseCreate, VDBMsg::DatabaseFileInUse,
                                       FileName);
    }
    if (!IsUsablePageGeometry(NewPageSize, PagesPerExtent)) {
        throw EVDBException(VDBError::InvalidDatabaseFormat, "Invalid database format");
    }
    SetPageGeometry(NewPageSize);
    Password = Pass;
    MultiUser = false;
    Exclusive = true;
    ResetPositions();

    DatabaseFile.CreateFile(FileName);
    // A journal beside the name belongs to a file that is gone: its pages
    // would be put into the new one.
    Journal.SetDatabaseFile(FileName);
    std::remove(Journal.GetPath().c_str());
    try {
        InitDatabaseHeader();
        const bool Encrypted = !Password.Password.empty();
        Header[MainHeader::Encrypted] = Encrypted ? EncryptedMark : 0;
        StoreUInt16(Header.data() + MainHeader::PageSize, NewPageSize);
        StoreUInt16(Header.data() + MainHeader::PagesPerExtent, PagesPerExtent);
        Cipher.fill(0);
        StoreInt16(Cipher.data() + CipherBlock::BlockSize, CipherBlockSize);
        if (Encrypted) {
            Cipher[CipherBlock::CipherType] = Password.CipherType;
            uint8_t* Check = Cipher.data() + CipherBlock::CheckBlock;
            for (int I = 0; I < CipherBlock::CheckBlockSize; ++I) {
                Check[I] = static_cast<uint8_t>(RandomBelow(255));
            }
            StoreUInt32(Cipher.data() + CipherBlock::CheckCRC,
                        DataCRC(Check, CipherBlock::CheckBlockSize));
            EncryptPageData(Password.CipherType, Check, CipherBlock::CheckBlockSize,
                            Password.Password);
        }
        Locks.fill(0);
        StoreInt16(Locks.data(), LockAreaSize);
        WriteDatabaseHeader();
        WriteCipherBlock();
        WriteLockArea();
        if (!RetryUntil(LockTries, LockDelayMs, [this] { return LockNextObjectID(); })) {
            throw EVDBException(VDBError::NextObjectIDLocked,
                                "Cannot get NextObjectID. File area is Locked.");
        }
        uint8_t Zero[4] = {};
        try {
            DatabaseFile.WriteBuffer(Zero, VDBError::NextObjectIDCreate, NextObjectIDPos, 4);
        } catch (...) {
            UnlockNextObjectID();
            throw;
        }
        UnlockNextObjectID();
        FreeSpaceManager = std::make_unique<TVDBDatabaseFreeSpaceManager>(this);
        SoleWriter = true;  // the file is created under an exclusive share lock
        PositionsKnown = true;
    } catch (...) {
        DatabaseFile.CloseFile();
        throw;
    }
}

void TVDBDiskPageManager::OpenDatabase(const std::string& FileName, const TVDBPassword& Pass,
                                       bool& MultiUserMode, bool ExclusiveMode, bool& RepairNeeded,
                                       bool& ReadOnly) {
    if (DatabaseFile.GetIsOpen()) {
        throw EVDBException::CreateFmt(VDBError::DatabaseInUseOpen, VDBMsg::DatabaseFileInUse,
                                       FileName);
    }
    MapRebuiltForRepair = false;
    Password = Pass;
    if (!ReadOnly && access(FileName.c_str(), F_OK) == 0) {
        ReadOnly = IsFileReadOnly(FileName, MultiUserMode);
    }
    if (ReadOnly) MultiUserMode = false;
    MultiUser = MultiUserMode;
    Exclusive = ExclusiveMode;
    ResetPositions();
    Journal.SetDatabaseFile(FileName, ReadOnly);

    if (ReadOnly) {
        DatabaseFile.OpenFile(FileName, 0, 1);
    } else if (Exclusive) {
        DatabaseFile.OpenFile(FileName, 1, 0);
        MultiUser = false;
    } else {
        DatabaseFile.OpenFile(FileName, 1, 1);
    }
    try {
        const auto NeedsRepair = [this] {
            return Header[MainHeader::State] != StateConsistent ||
                   !(HeaderFormatVersion() >= OldestCurrentFormatVersion);
        };
        {
            THeaderLockGuard Lock(*this, VDBError::OpenDatabaseLocked);
            int64_t Found = 0;
            HeaderPos = DatabaseFile.FindDatabaseHeader(Found) ? Found : 0;
            ReadDatabaseHeader();
            RepairNeeded = NeedsRepair();
        }
        if (std::memcmp(Header.data(), DatabaseSignature, DatabaseSignatureSize) != 0) {
            throw EVDBException::CreateFmt(
                VDBError::InvalidSignature,
                "Invalid file format. Found signature: '%s', expected: '%s'",
                std::string(reinterpret_cast<const char*>(Header.data()), DatabaseSignatureSize),
                DatabaseSignature);
        }
        const uint16_t StoredPageSize = LoadUInt16(Header.data() + MainHeader::PageSize);
        const int16_t HeaderSize = LoadInt16(Header.data() + MainHeader::HeaderSize);
        // Sizes from an untrusted file: a page must have room for its header
        // and an extent for one page, or every later computation goes wrong.
        if (!IsUsablePageGeometry(StoredPageSize, HeaderPagesPerExtent()) ||
            HeaderSize < MainHeaderSize || HeaderTotalPageCount() < 0 ||
            HeaderLastUsedPageNo() < -1) {
            throw EVDBException(VDBError::InvalidDatabaseFormat, "Invalid database format");
        }
        // Counters that contradict each other are a damaged file, not a
        // reason to refuse it: the repair sorts them out.
        if (HeaderLastUsedPageNo() >= HeaderTotalPageCount()) RepairNeeded = true;
        SetPageGeometry(StoredPageSize);
        CipherBlockPos = HeaderPos + HeaderSize;
        LockAreaPos = CipherBlockPos + CipherBlockSize;
        ReadCipherBlock();
        if (IsEncrypted()) {
            Password.CipherType = Cipher[CipherBlock::CipherType];
            uint8_t Check[CipherBlock::CheckBlockSize];
            std::memcpy(Check, Cipher.data() + CipherBlock::CheckBlock, sizeof(Check));
            DecryptPageData(Password.CipherType, Check, sizeof(Check), Password.Password);
            if (DataCRC(Check, sizeof(Check)) !=
                LoadUInt32(Cipher.data() + CipherBlock::CheckCRC)) {
                throw EVDBException(VDBError::IncorrectPassword,
                                    "Cannot open database because incorrect password");
            }
        }
        if (CipherBlockPos + LoadInt16(Cipher.data() + CipherBlock::BlockSize) != LockAreaPos) {
            throw EVDBException(VDBError::InvalidDatabaseFormat, "Invalid database format");
        }
        ReadLockArea();
        const int16_t AreaSize = LoadInt16(Locks.data());
        // The header lock byte must lie inside the area, before NextObjectID.
        if (AreaSize <= LockArea::HeaderLock) {
            throw EVDBException(VDBError::InvalidDatabaseFormat, "Invalid database format");
        }
        NextObjectIDPos = LockAreaPos + AreaSize;
        PagesPos = NextObjectIDPos + 4;
        FreeSpaceManager = std::make_unique<TVDBDatabaseFreeSpaceManager>(this);
        PositionsKnown = true;
        // A commit cut off by a kill or a power cut is put back before
        // anything reads the file (whatever the state byte says: a power
        // cut may have lost the mark but kept pages written after it).
        if (ReadOnly && UseJournal) {
            if (SettleForReadOnlyOpen(FileName)) {
                THeaderLockGuard Lock(*this, VDBError::OpenDatabaseLocked);
                ReadDatabaseHeader();
                RepairNeeded = NeedsRepair() || HeaderLastUsedPageNo() >= HeaderTotalPageCount();
            }
        } else if (UseJournal) {
            // The lock itself settles a file others share when its state
            // byte says so; this settles it whatever the byte says.
            THeaderLockGuard Lock(*this, VDBError::OpenDatabaseLocked);
            SettleJournal();
            ReadDatabaseHeader();
            RepairNeeded = NeedsRepair() || HeaderLastUsedPageNo() >= HeaderTotalPageCount();
        }
        SoleWriter = Exclusive && !ReadOnly;
    } catch (...) {
        if (DatabaseFile.GetIsOpen()) DatabaseFile.CloseFile();
        throw;
    }
}

void TVDBDiskPageManager::CloseDatabase() {
    if (FreeSpaceManager && DatabaseFile.GetIsOpen() && DatabaseFile.CanWrite()) {
        // A transaction never committed gives its pages back first: the
        // held map pages written below would otherwise mark them used for
        // good, with nothing using them. Pages it wrote over in place get
        // their committed bytes back; where that fails the journal stays hot
        // for the next open.
        std::vector<int32_t> Open;
        for (const auto& Session : Sessions) {
            if (HasPendingChanges(Session->SessionID)) Open.push_back(Session->SessionID);
        }
        for (const int32_t SessionID : Open) LogIfRaises([&] { Rollback(SessionID); });
        try {
            FreeSpaceManager->WriteHeldBack();
        } catch (...) {
            // As a writer killed here: the file tolerates a last page too low
            // and map bits missing for pages no commit refers to.
        }
    }
    // A journal no other process has open goes with the last user, so no
    // empty one is left beside the file.
    if (DatabaseFile.GetIsOpen() && DatabaseFile.CanWrite() && !JournalLeftHot &&
        !Journal.IsActive()) {
        Journal.RemoveIfUnused();
    }
    Journal.Close();
    InPlaceSession = NoSessionID;
    WrittenInPlace.Clear();
    AheadLockHeld = false;
    InPlaceRollbackCut = false;
    if (DatabaseFile.GetIsOpen()) {
        HeaderLockCount = 0;
        SettleOnHeaderRead = false;
        DatabaseFile.CloseFile();
    }
    SoleWriter = false;
    FreeSpaceManager.reset();
    // Cached pages belong to the file that was open.
    DropAllPages();
}

void TVDBDiskPageManager::ReadDatabaseHeader() {
    RequireOpen(VDBError::HeaderReadClosed);
    FileHeaderKnown = false;
    DatabaseFile.ReadBufferOrRaise(Header.data(), VDBError::HeaderRead, HeaderPos, MainHeaderSize);
    // The first header read under a fresh header lock of a shared file: a
    // state 1 there was left by a holder that died inside a commit.
    if (SettleOnHeaderRead) {
        SettleOnHeaderRead = false;
        if (Header[MainHeader::State] == StateCommitting && SettleJournal()) {
            DatabaseFile.ReadBufferOrRaise(Header.data(), VDBError::HeaderRead, HeaderPos,
                                           MainHeaderSize);
        }
    }
    FileHeader = Header;
    FileHeaderKnown = true;
}

void TVDBDiskPageManager::WriteDatabaseHeader() {
    RequireOpen(VDBError::HeaderWriteClosed);
    FileHeaderKnown = false;
    DatabaseFile.WriteBuffer(Header.data(), VDBError::HeaderWrite, HeaderPos, MainHeaderSize);
    FileHeader = Header;
    FileHeaderKnown = true;
}

void TVDBDiskPageManager::MarkForRepair() {
    Header[MainHeader::State] = StateCommitting;
    if (!DatabaseFile.GetIsOpen() || !DatabaseFile.CanWrite()) return;
    // The state byte alone: the counters a sole writer holds back in the
    // header copy go out with its next commit, as always. Under the header
    // lock, so that no commit under way writes its end state over the mark.
    THeaderLockGuard Lock(*this, VDBError::MarkForRepairLocked);
    FileHeaderKnown = false;
    // An open journal (pages written over ahead of a commit) is hot on the
    // file: a kill now has the next open write its header back, so the mark
    // goes into that header first. A kill between the two writes then
    // asks for the repair one step early, never loses it.
    if (Journal.IsActive() && !Settling) Journal.SetHeaderState(StateCommitting);
    DatabaseFile.WriteBuffer(Header.data() + MainHeader::State, VDBError::HeaderWrite,
                             HeaderPos + MainHeader::State, 1);
}

void TVDBDiskPageManager::ReadCipherBlock() {
    RequireOpen(VDBError::CipherBlockReadClosed);
    DatabaseFile.ReadBufferOrRaise(Cipher.data(), VDBError::CipherBlockRead, CipherBlockPos,
                                   CipherBlockSize);
}

void TVDBDiskPageManager::WriteCipherBlock() {
    RequireOpen(VDBError::CipherBlockWriteClosed);
    DatabaseFile.WriteBuffer(Cipher.data(), VDBError::CipherBlockWrite, CipherBlockPos,
                             CipherBlockSize);
}

void TVDBDiskPageManager::ReadLockArea() {
    RequireOpen(VDBError::LockAreaReadClosed);
    DatabaseFile.ReadBufferOrRaise(Locks.data(), VDBError::LockAreaRead, LockAreaPos, 2);
}

void TVDBDiskPageManager::WriteLockArea() {
    RequireOpen(VDBError::LockAreaWriteClosed);
    DatabaseFile.WriteBuffer(Locks.data(), VDBError::LockAreaWrite, LockAreaPos, LockAreaSize);
}

int32_t TVDBDiskPageManager::GetNextObjectID() {
    RequireOpen(VDBError::NextObjectIDClosed);
    if (!RetryUntil(LockTries, LockDelayMs, [this] { return LockNextObjectID(); })) {
        throw EVDBException(VDBError::NextObjectIDLocked,
                            "Cannot get NextObjectID. File area is Locked.");
    }
    struct TUnlock {
        TVDBDiskPageManager* Manager;
        ~TUnlock() {
            try {
                Manager->UnlockNextObjectID();
            } catch (...) {
            }
        }
    } Unlock{this};
    uint8_t Bytes[4];
    DatabaseFile.ReadBufferOrRaise(Bytes, VDBError::NextObjectIDRead, NextObjectIDPos, 4);
    const int32_t Next = static_cast<int32_t>(static_cast<uint32_t>(LoadInt32(Bytes)) + 1u);
    if (!DatabaseFile.CanWrite()) return Next + RandomBelow(10000);
    StoreInt32(Bytes, Next);
    DatabaseFile.WriteBuffer(Bytes, VDBError::NextObjectIDWrite, NextObjectIDPos, 4);
    return Next;
}

void TVDBDiskPageManager::AddPages(int32_t Count) {
    if (Count <= 0) return;
    const int32_t NewTotal = HeaderTotalPageCount() + Count;
    // Sized from the page count, not from the current size, so bytes left
    // past the last page by an interrupted growth never shift the pages.
    DatabaseFile.SetSize(PagesPos + int64_t{NewTotal} * PageSize);
    SetHeaderTotalPageCount(NewTotal);
}

void TVDBDiskPageManager::RemovePages(int32_t Count) {
    const int32_t Total = HeaderTotalPageCount();
    if (Count <= 0 || Count > Total) return;
    // The header with the smaller count reaches the file before the file
    // shrinks: a writer killed in between leaves spare bytes past the last
    // page, which nothing reads, rather than a header that counts pages the
    // file no longer has.
    SetHeaderTotalPageCount(Total - Count);
    WriteDatabaseHeader();
    // Map pages cut off with the free pages come back with the file's size
    // when a commit is put back: their bytes go to the journal first.
    if (Journal.IsActive() && !Settling && FreeSpaceManager) {
        for (int32_t PageNo = Total - Count; PageNo < Total; ++PageNo) {
            if (FreeSpaceManager->IsMapPage(PageNo)) JournalBeforeWrite(PageNo, 1);
        }
    }
    ForgetPageImages(Total - Count, Count);
    DatabaseFile.SetSize(PagesPos + int64_t{Total - Count} * PageSize);
}

std::vector<bool> TVDBDiskPageManager::PagesInUseByContent(int32_t Count) {
    std::vector<bool> InUse(static_cast<size_t>(std::max(Count, 0)), false);
    // Page headers are never enciphered: runs of whole pages are read, and
    // only each header looked at.
    constexpr int32_t RunPages = 64;
    std::vector<uint8_t> Run(static_cast<size_t>(RunPages) * PageSize);
    for (int32_t First = 0; First < Count; First += RunPages) {
        const int32_t Pages = std::min(RunPages, Count - First);
        if (!DatabaseFile.ReadBuffer(Run.data(), GetPagePosition(First), Pages * PageSize)) {
            // A short file or a bad run: page by page, a header that cannot
            // be read as none (type 0).
            for (int32_t I = 0; I < Pages; ++I) {
                uint8_t* Header = Run.data() + static_cast<size_t>(I) * PageSize;
                if (!DatabaseFile.ReadBuffer(Header, GetPagePosition(First + I),
                                             DiskPageHeaderSize)) {
                    std::memset(Header, 0, DiskPageHeaderSize);
                }
            }
        }
        for (int32_t I = 0; I < Pages; ++I) {
            const uint8_t* Header = Run.data() + static_cast<size_t>(I) * PageSize;
            const uint16_t Type = LoadUInt16(Header + PageHeader::PageType);
            const int32_t Version = LoadInt32(Header + PageHeader::Version);
            InUse[static_cast<size_t>(First + I)] =
                Type >= ptFileSystemDirectory && Type <= ptTableIndex &&
                Version != UnknownPageVersion;
        }
    }
    return InUse;
}

bool TVDBDiskPageManager::RebuildFreeSpaceMapForRepair() {
    if (MapRebuiltForRepair) return true;
    RequireFreeSpaceManager();
    // Another process, or a transaction of this one, may have pages in use
    // that it has not written yet: their headers prove nothing.
    if (!IsSoleWriter() || !DatabaseFile.CanWrite() || HasUncommittedPages()) return false;
    FreeSpaceManager->RebuildMap([this](int32_t Count) { return PagesInUseByContent(Count); });
    MapRebuiltForRepair = true;
    return true;
}

void TVDBDiskPageManager::TruncateUnusedPages() {
    RequireFreeSpaceManager();
    FreeSpaceManager->TruncateUnusedPages();
}

// --- Pages ----------------------------------------------------------------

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
    if (Journal.IsActive() && !Settling) JournalBeforeWrite(PageNo, 1);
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
    DecryptPageData(Page->GetCipherType(), Page->GetPageData(), PageDataSize, Password.Password);
    return DataCRC(Page->GetPageData(), PageDataSize) == Page->GetDataCRC();
}

bool TVDBDiskPageManager::PrepareForWrite(TVDBPage* Page) {
    RequireFreeSpaceManager();
    const int64_t Next = int64_t{Page->GetVersion()} + 1;
    Page->SetVersion(Next >= PageVersionWrap ? 0 : static_cast<int32_t>(Next));
    const bool Encipher =
        IsEncrypted() && !FreeSpaceManager->IsMapPage(Page->PageNo) && Page->Encipherable;
    if (Encipher) {
        Page->SetCipherType(Password.CipherType);
        Page->SetDataCRC(DataCRC(Page->GetPageData(), PageDataSize));
        EncryptPageData(Password.CipherType, Page->GetPageData(), PageDataSize, Password.Password);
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
    if (Journal.IsActive() && !Settling) JournalBeforeWrite(Page->PageNo, 1);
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
    Page->PageNo = FreeSpaceManager->AllocatePage();
    Page->AllocPageBuffer(Page->ZeroFill);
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
        });
        WriteDatabaseHeader();
    }
    {
        TScopeFail PutBackCut([&] {
            Header[MainHeader::State] = StateCommitting;
            if (Journaled) PutBackAfterFailedCommit(SessionID);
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
        if (Flush) DatabaseFile.FlushFileBuffers();
        StoreInt32(Header.data() + MainHeader::CommitCounter, HeaderCommitCounter() + 1);
        Header[MainHeader::State] = WasInterrupted ? StateCommitting : StateConsistent;
        WriteDatabaseHeader();
        FreeSpaceManager->CountersWritten();
        if (Flush) DatabaseFile.FlushFileBuffers();
    }
    ForgetSkip();
    if (Journaled) Journal.End();
    if (InPlaceSession == SessionID) EndWriteAhead(true);
}

// --- The page journal -----------------------------------------------------

bool TVDBDiskPageManager::BeginJournal(const std::array<uint8_t, MainHeaderSize>& Before) {
    TVDBJournalHead Head;
    Head.PageSize = PageSize;
    Head.CommitCounter = LoadInt32(Before.data() + MainHeader::CommitCounter);
    Head.FileSize = DatabaseFile.GetSize();
    Head.HeaderPos = HeaderPos;
    Head.PagesPos = PagesPos;
    Head.Header = Before;
    try {
        Journal.Begin(Head);
    } catch (const EVDBException& Error) {
        // No journal beside the file (a folder that cannot be written): a
        // commit goes as without one, a cut one then asks for the repair;
        // pages written ahead wait in memory for the commit.
        LogEngineError(Error.NativeError, Error.what());
        return false;
    }
    const int64_t Pages = Head.FileSize > PagesPos ? (Head.FileSize - PagesPos) / PageSize : 0;
    JournalPageLimit = static_cast<int32_t>(std::min<int64_t>(Pages, INT32_MAX));
    return true;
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
    CommitFlush = Flush;
    if (!Journal.IsActive() && !BeginJournal(Before)) return false;
    SkipNewPagesOf(Session);
    std::vector<int32_t>& Wanted = JournalWanted;
    Wanted.clear();
    for (const TVDBPage* Page = Session.DirtyPages.GetOldest(); Page != nullptr;
         Page = TVDBPageList::Newer(Page)) {
        Wanted.push_back(Page->PageNo);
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
    Journal.Write(Flush);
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
    Journal.Write(CommitFlush);
}

TVDBDiskPageManager::TJournalFound TVDBDiskPageManager::LookAtJournal(TVDBJournalHead& Head) {
    if (!Journal.ReadHead(Head)) return TJournalFound::None;
    std::array<uint8_t, MainHeaderSize> OnFile{};
    DatabaseFile.ReadBufferOrRaise(OnFile.data(), VDBError::HeaderRead, HeaderPos, MainHeaderSize);
    // Hot: written for this file's layout, and the commit it was written for
    // never put its next counter on the file.
    const bool Hot = Head.HeaderPos == HeaderPos && Head.PagesPos == PagesPos &&
                     Head.PageSize == PageSize &&
                     LoadInt32(OnFile.data() + MainHeader::CommitCounter) == Head.CommitCounter &&
                     std::memcmp(OnFile.data(), Head.Header.data(), MainHeader::TotalPageCount) == 0;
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
        DatabaseFile.OpenFile(FileName, 1, 1);
    } catch (const EVDBException&) {
        DatabaseFile.OpenFile(FileName, 0, 1);
        Journal.SetDatabaseFile(FileName, true);
        Refuse();
    }
    {
        // Back to the read-only handle on every path out.
        TScopeExit Reopen([&] {
            try {
                if (DatabaseFile.GetIsOpen()) DatabaseFile.CloseFile();
                Journal.SetDatabaseFile(FileName, true);
                DatabaseFile.OpenFile(FileName, 0, 1);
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
    Journal.ForEachRecord(Head, [&](int32_t PageNo, const uint8_t* Bytes) {
        if (PageNo >= Pages) return;
        DatabaseFile.WriteBuffer(Bytes, VDBError::JournalPutBackWrite, GetPagePosition(PageNo),
                                 PageSize);
    });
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
    try {
        PutBack(Journal.GetHead(), true);
        return;
    } catch (const EVDBException& Error) {
        LogEngineError(Error.NativeError, Error.what());
    } catch (...) {
    }
    // The journal stays on the file, hot: the next header lock here, or the
    // next process to open the file, puts the commit back.
    Journal.Close();
    JournalLeftHot = true;
    if (FreeSpaceManager) FreeSpaceManager->ForgetKeptState();
    try {
        DropCachedCopies();
    } catch (...) {
    }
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
    // A commit of a live process holds the lock and is no concern here; a
    // dead one's is settled by taking it.
    if (!LockHeader()) return;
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

// --- Locks ----------------------------------------------------------------

bool TVDBDiskPageManager::LockTables() {
    return DatabaseFile.LockByte(1, LockAreaPos + LockArea::TablesLock);
}
bool TVDBDiskPageManager::UnlockTables() {
    return DatabaseFile.UnlockByte(1, LockAreaPos + LockArea::TablesLock);
}

bool TVDBDiskPageManager::LockHeader() {
    if (HeaderLockCount > 0) {
        ++HeaderLockCount;
        return true;
    }
    if (!DatabaseFile.LockByte(1, LockAreaPos + LockArea::HeaderLock)) return false;
    HeaderLockCount = 1;
    if (!PositionsKnown || Settling || !UseJournal || !DatabaseFile.CanWrite()) return true;
    // Whoever held the lock before may have died inside a commit: the first
    // thing done under the lock is putting that commit back. Only a file
    // other processes write can have had such a holder since this one
    // opened it; every holder reads the header first, and state 1 there
    // tells (ReadDatabaseHeader). This process's own commit that could not
    // be put back is settled at once.
    if (JournalLeftHot) {
        try {
            SettleJournal();
        } catch (...) {
            UnlockHeader();
            throw;
        }
    } else if (MultiUser) {
        SettleOnHeaderRead = true;
    }
    return true;
}

bool TVDBDiskPageManager::UnlockHeader() {
    if (HeaderLockCount <= 0 || !DatabaseFile.GetIsOpen()) return false;
    if (--HeaderLockCount > 0) return true;
    SettleOnHeaderRead = false;
    return DatabaseFile.UnlockByte(1, LockAreaPos + LockArea::HeaderLock);
}

bool TVDBDiskPageManager::LockNextObjectID() {
    return DatabaseFile.LockByte(1, NextObjectIDPos);
}
bool TVDBDiskPageManager::UnlockNextObjectID() {
    return DatabaseFile.GetIsOpen() && DatabaseFile.UnlockByte(1, NextObjectIDPos);
}

bool TVDBDiskPageManager::LockPageByte(int32_t PageNo, int32_t Offset) {
    return DatabaseFile.LockByte(1, GetPagePosition(PageNo) + Offset);
}
bool TVDBDiskPageManager::UnlockPageByte(int32_t PageNo, int32_t Offset) {
    return DatabaseFile.UnlockByte(1, GetPagePosition(PageNo) + Offset);
}
bool TVDBDiskPageManager::IsPageByteLocked(int32_t PageNo, int32_t Offset) {
    return DatabaseFile.IsByteLocked(GetPagePosition(PageNo) + Offset);
}
bool TVDBDiskPageManager::IsPageRegionLocked(int32_t PageNo, int32_t Offset, int32_t Count) {
    return DatabaseFile.IsRegionLocked(Count, GetPagePosition(PageNo) + Offset);
}
