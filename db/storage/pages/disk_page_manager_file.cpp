// The disk page manager's database file and its header structures: creating,
// opening and closing the file, the main header, the cipher block and the
// lock area, page geometry, the next object ID, growing and shrinking the
// file, and page encryption.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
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

std::mt19937& RandomGenerator() {
    static std::mt19937 Generator{std::random_device{}()};
    return Generator;
}

int32_t RandomBelow(int32_t Bound) {
    return std::uniform_int_distribution<int32_t>(0, Bound - 1)(RandomGenerator());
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
    : FileLayer(FileLayer), DatabaseFile(FileLayer), Journal(FileLayer) {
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

// A type without a cipher answers false: a buffer that asked for one is
// never taken or written as it is.
bool TVDBDiskPageManager::EncryptPageData(uint8_t CipherType, void* Buffer, int32_t Size,
                                          const std::string& Key) {
    return EncipherWithCipherType(CipherType, Buffer, Size, Key);
}

bool TVDBDiskPageManager::DecryptPageData(uint8_t CipherType, void* Buffer, int32_t Size,
                                          const std::string& Key) {
    return DecipherWithCipherType(CipherType, Buffer, Size, Key);
}

void TVDBDiskPageManager::RaiseUnknownCipherType(uint8_t CipherType) {
    throw EVDBException::CreateFmt(
        VDBError::InvalidDatabaseFormat,
        "Invalid database format: cipher type %d is not one of the cipher types 0 to %d",
        static_cast<int>(CipherType), EngineCipherTypeCount - 1);
}

void TVDBDiskPageManager::RaiseCipherFailed(int32_t PageNo) {
    throw EVDBException::CreateFmt(VDBError::PageCRCFailed,
                                   "Cipher type %d failed on page %d: nothing was written",
                                   static_cast<int>(Password.CipherType), PageNo);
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
    // Refused before the file exists: a file marked encrypted must be
    // enciphered with a cipher the format names.
    if (!Pass.Password.empty() && Pass.CipherType >= EngineCipherTypeCount) {
        RaiseUnknownCipherType(Pass.CipherType);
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
    try {
        Journal.RemoveFile();
    } catch (...) {
        DatabaseFile.CloseFile();
        throw;
    }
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
                        disk_page_detail::DataCRC(Check, CipherBlock::CheckBlockSize));
            if (!EncryptPageData(Password.CipherType, Check, CipherBlock::CheckBlockSize,
                                 Password.Password)) {
                RaiseCipherFailed(-1);
            }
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
    if (!ReadOnly && FileLayerOf(FileLayer).Look(FileName) == 0) {
        ReadOnly = IsFileReadOnly(FileName, MultiUserMode);
    }
    if (ReadOnly) MultiUserMode = false;
    MultiUser = MultiUserMode;
    Exclusive = ExclusiveMode;
    ResetPositions();
    Journal.SetDatabaseFile(FileName, ReadOnly);

    if (ReadOnly) {
        DatabaseFile.OpenFile(FileName, TFileAccess::ReadOnly, TFileShare::ReadWrite);
    } else if (Exclusive) {
        DatabaseFile.OpenFile(FileName, TFileAccess::ReadWrite, TFileShare::Exclusive);
        MultiUser = false;
    } else {
        DatabaseFile.OpenFile(FileName, TFileAccess::ReadWrite, TFileShare::ReadWrite);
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
        // A state the format does not name is no commit cut off: the byte
        // holds something else, and so may the rest.
        const uint8_t State = Header[MainHeader::State];
        if (State != StateCommitting && State != StateConsistent) {
            throw EVDBException::CreateFmt(
                VDBError::InvalidDatabaseFormat,
                "Invalid database format: the header's state is %d, which is neither 1 nor 2",
                static_cast<int>(State));
        }
        // Counters that contradict each other are a damaged file, not a
        // reason to refuse it: the repair sorts them out.
        if (HeaderLastUsedPageNo() >= HeaderTotalPageCount()) RepairNeeded = true;
        SetPageGeometry(StoredPageSize);
        CipherBlockPos = HeaderPos + HeaderSize;
        LockAreaPos = CipherBlockPos + CipherBlockSize;
        ReadCipherBlock();
        // Whatever the password: a type no cipher has would let a file
        // marked encrypted be read in clear.
        if (Cipher[CipherBlock::CipherType] >= EngineCipherTypeCount) {
            RaiseUnknownCipherType(Cipher[CipherBlock::CipherType]);
        }
        if (IsEncrypted()) {
            Password.CipherType = Cipher[CipherBlock::CipherType];
            uint8_t Check[CipherBlock::CheckBlockSize];
            std::memcpy(Check, Cipher.data() + CipherBlock::CheckBlock, sizeof(Check));
            if (!DecryptPageData(Password.CipherType, Check, sizeof(Check), Password.Password) ||
                disk_page_detail::DataCRC(Check, sizeof(Check)) !=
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
    CountReadUnderLock = HeaderLockCount > 0;
}

void TVDBDiskPageManager::WriteDatabaseHeader() {
    RequireOpen(VDBError::HeaderWriteClosed);
    if (!Journal.IsActive()) MoveChangeCount();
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
    if (!Journal.IsActive()) {
        MoveChangeCount();
        Header[MainHeader::State] = StateCommitting;
    }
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
            LogIfRaises([this] { Manager->UnlockNextObjectID(); });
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
    if (!Journal.IsActive()) MoveChangeCount();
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
