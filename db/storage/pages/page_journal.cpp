// The rollback journal: its file, its head and records, written and read.
#include "db/storage/pages/page_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <random>
#include <thread>

#include "db/foundation/compression/crc32c.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/storage_errors.h"
#include "platform/files/locked_file.h"
#include "platform/scope/scope_exit.h"

namespace {

constexpr char JournalMagic[8] = {'V', 'D', 'B', 'J', 'R', 'N', 'L', '2'};

namespace Head {
constexpr int Magic = 0;
constexpr int Salt = 8;
constexpr int PageSize = 12;
constexpr int CommitCounter = 16;
constexpr int FileSize = 20;
constexpr int HeaderPos = 28;
constexpr int PagesPos = 36;
constexpr int Header = 44;
constexpr int CRC = Header + MainHeaderSize;
}  // namespace Head
static_assert(Head::CRC + 8 <= JournalHeadSize);

// A record listing new pages: owner, run count, then the runs.
namespace NewPages {
constexpr int Owner = 0;
constexpr int RunCount = 4;
constexpr int Runs = 8;
constexpr int RunSize = 8;
constexpr int32_t MaxRuns(int32_t PageSize) { return (PageSize - Runs) / RunSize; }
}  // namespace NewPages

constexpr std::array<uint8_t, JournalHeadSize> ZeroHead{};

uint32_t NewSalt() {
    static std::mt19937 Generator{std::random_device{}()};
    return static_cast<uint32_t>(Generator());
}

}  // namespace

TVDBPageJournal::TVDBPageJournal(const TFileHandleFactory& FileLayer)
    : File(FileLayer), Layer(FileLayer) {}

TVDBPageJournal::~TVDBPageJournal() {
    try {
        Close();
    } catch (...) {
        // Destructors never raise; the handle is gone either way.
    }
}

std::string TVDBPageJournal::PathFor(const std::string& DatabaseFileName) {
    return DatabaseFileName + JournalFileSuffix;
}

void TVDBPageJournal::SetDatabaseFile(const std::string& DatabaseFileName, bool ReadOnlyAccess) {
    Close();
    Path = PathFor(DatabaseFileName);
    ReadOnly = ReadOnlyAccess;
    FolderSynced = false;
    FolderSyncFailed = false;
}

void TVDBPageJournal::Forget() {
    Active = false;
    WrittenImages = 0;
    HeadWritten = false;
    HeadTried = false;
    Journaled.Clear();
    WrittenPages.clear();
    WrittenRecords.Clear();
    DropQueue();
}

void TVDBPageJournal::DropQueue() {
    QueueBytes = 0;
    QueuedPages.clear();
    QueuedCount = 0;
}

void TVDBPageJournal::Close() {
    Forget();
    if (File.GetIsOpen()) File.CloseFile();
}

void TVDBPageJournal::RemoveIfUnused() {
    if (Path.empty()) return;
    Close();
    // Only a journal no handle of any process has open may go: one that
    // another process still writes would be cut off from the path the
    // recovery reads. An exclusive open answers that.
    TFileLayer& Files = FileLayerOf(Layer);
    std::unique_ptr<TFileHandle> Probe = Files.NewHandle();
    if (Probe->Open(Path, TFileAccess::ReadWrite, TFileShare::Exclusive) != 0) return;
    TVDBJournalHead Head;
    uint8_t Bytes[JournalHeadSize];
    int64_t Size = 0;
    const bool Whole = Probe->GetSize(Size) == 0 && Size >= JournalHeadSize &&
                       Probe->ReadAt(Bytes, 0, JournalHeadSize) == 0 && DecodeHead(Bytes, Head);
    // A whole head is for the next open to judge. A journal that stays
    // for want of a removal is stale and emptied by the next open.
    if (!Whole) Files.Remove(Path);
    Probe->Close();
}

void TVDBPageJournal::RemoveFile() {
    Close();
    if (const int Error = FileLayerOf(Layer).Remove(Path)) {
        throw EVDBException::CreateFmt(
            VDBError::JournalRemoveFailed,
            "Cannot remove journal file: '%s' Error code: %d. ErrorMessage: %s", Path, Error,
            SystemErrorMessage(Error));
    }
}

bool TVDBPageJournal::OpenFile(bool Create) {
    if (File.GetIsOpen()) {
        // However the handle was opened (a look for a hot journal opens it
        // to read), a commit relies on its entry only once the folder holds
        // it on the disk.
        if (Create) SyncFolderOnce();
        return true;
    }
    if (Path.empty()) {
        throw EVDBException(VDBError::JournalOpenFailed, "Cannot open journal file: no database");
    }
    TFileLayer& Files = FileLayerOf(Layer);
    for (int32_t Attempt = 1;; ++Attempt) {
        const int Look = Files.Look(Path);
        if (Look != 0 && Look != ENOENT && Look != ENOTDIR) {
            // Taken for no journal, a hot one would go unseen; a commit
            // without one could not be put back.
            throw EVDBException::CreateFmt(
                VDBError::JournalOpenFailed,
                "Cannot look for journal file: '%s' Error code: %d. ErrorMessage: %s", Path, Look,
                SystemErrorMessage(Look));
        }
        if (Look != 0) {
            if (!Create || ReadOnly) return false;
            // Made to be shared, as the database: every process that commits
            // to the database writes the same journal, one at a time.
            if (const int Error = Files.MakeIfMissing(Path)) {
                throw EVDBException::CreateFmt(
                    VDBError::JournalOpenFailed,
                    "Cannot create journal file: '%s' Error code: %d. ErrorMessage: %s", Path,
                    Error, SystemErrorMessage(Error));
            }
        }
        try {
            File.OpenFile(Path, ReadOnly ? TFileAccess::ReadOnly : TFileAccess::ReadWrite,
                          TFileShare::ReadWrite);
            FolderSynced = false;
            if (Create) SyncFolderOnce();
            return true;
        } catch (const EVDBException&) {
            // Held a moment by another process (a close looking whether it
            // may remove it), or removed by one between the look and the
            // open: waited for as a lock is. Anything else fails the open.
            const int Error = File.GetLastIOError();
            if (Error != ErrorSharingViolation && Error != ENOENT) {
                throw EVDBException::CreateFmt(
                    VDBError::JournalOpenFailed,
                    "Cannot open journal file: '%s' Error code: %d. ErrorMessage: %s", Path,
                    Error, SystemErrorMessage(Error));
            }
            if (Attempt >= std::max(WaitTries, 1)) {
                throw EVDBException::CreateFmt(
                    VDBError::JournalBusy,
                    "Cannot open journal file: '%s': another process kept it for %d tries", Path,
                    Attempt);
            }
            if (WaitDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(WaitDelayMs));
        }
    }
}

void TVDBPageJournal::SyncFolderOnce() {
    if (FolderSynced || ReadOnly) return;
    TFileLayer& Files = FileLayerOf(Layer);
    // After a failed folder sync the system may have marked the folder's
    // blocks clean without writing them, and a second sync answers 0 with
    // the entry still off the disk. The entry is made again instead (moved
    // away and back, the same file, so other processes' handles stay on
    // it): the sync that follows has it to write. The journal holds nothing
    // to put back here, a commit being about to begin it under the lock.
    if (FolderSyncFailed) {
        const std::string Aside = Path + "-resync";
        int Error = Files.Rename(Path, Aside);
        if (Error == 0) Error = Files.Rename(Aside, Path);
        if (Error != 0) {
            throw EVDBException::CreateFmt(
                VDBError::JournalEntryRemakeFailed,
                "Cannot make the folder entry of journal file '%s' again. Error code: %d. "
                "ErrorMessage: %s",
                Path, Error, SystemErrorMessage(Error));
        }
    }
    if (const int Error = Files.SyncFolderOf(Path)) {
        FolderSyncFailed = true;
        throw EVDBException::CreateFmt(VDBError::JournalFolderSyncFailed,
                                       "Cannot sync the folder of journal file: '%s' Error code: "
                                       "%d. ErrorMessage: %s",
                                       Path, Error, SystemErrorMessage(Error));
    }
    FolderSyncFailed = false;
    FolderSynced = true;
}

void TVDBPageJournal::EncodeHead(const TVDBJournalHead& H, uint8_t* Out) {
    std::memset(Out, 0, JournalHeadSize);
    std::memcpy(Out + Head::Magic, JournalMagic, sizeof(JournalMagic));
    StoreUInt32(Out + Head::Salt, H.Salt);
    StoreUInt16(Out + Head::PageSize, H.PageSize);
    StoreInt32(Out + Head::CommitCounter, H.CommitCounter);
    StoreInt64(Out + Head::FileSize, H.FileSize);
    StoreInt64(Out + Head::HeaderPos, H.HeaderPos);
    StoreInt64(Out + Head::PagesPos, H.PagesPos);
    std::memcpy(Out + Head::Header, H.Header.data(), MainHeaderSize);
    StoreUInt32(Out + Head::CRC, CRC32C(0, Out, Head::CRC));
}

bool TVDBPageJournal::DecodeHead(const uint8_t* In, TVDBJournalHead& H) {
    if (std::memcmp(In + Head::Magic, JournalMagic, sizeof(JournalMagic)) != 0) return false;
    if (LoadUInt32(In + Head::CRC) != CRC32C(0, In, Head::CRC)) return false;
    H.Salt = LoadUInt32(In + Head::Salt);
    H.PageSize = LoadUInt16(In + Head::PageSize);
    H.CommitCounter = LoadInt32(In + Head::CommitCounter);
    H.FileSize = LoadInt64(In + Head::FileSize);
    H.HeaderPos = LoadInt64(In + Head::HeaderPos);
    H.PagesPos = LoadInt64(In + Head::PagesPos);
    std::memcpy(H.Header.data(), In + Head::Header, MainHeaderSize);
    // Shapes no database has: a journal of something else.
    return H.PageSize > 0 && H.FileSize >= 0 && H.HeaderPos >= 0 && H.PagesPos > H.HeaderPos;
}

uint32_t TVDBPageJournal::RecordCRC(uint32_t Salt, int32_t PageNo, const uint8_t* Bytes,
                                    int32_t Size) {
    uint8_t Key[8];
    StoreUInt32(Key, Salt);
    StoreInt32(Key + 4, PageNo);
    return CRC32C(CRC32C(0, Key, sizeof(Key)), Bytes, static_cast<size_t>(Size));
}

void TVDBPageJournal::Begin(const TVDBJournalHead& Head) {
    OpenFile(true);
    Forget();
    Current = Head;
    Current.Salt = NewSalt();
    EncodeHead(Current, HeadBytes.data());
    HeadWritten = false;
    HeadTried = false;
    WrittenEnd = JournalHeadSize;
    Active = true;
}

void TVDBPageJournal::Add(int32_t PageNo, const uint8_t* Bytes) {
    QueueRecord(PageNo, Bytes);
    ++QueuedCount;
    Journaled.Insert(PageNo);
}

void TVDBPageJournal::AddNewPages(int32_t Owner, std::vector<int32_t> PageNos) {
    std::sort(PageNos.begin(), PageNos.end());
    PageNos.erase(std::unique(PageNos.begin(), PageNos.end()), PageNos.end());
    const int32_t MaxRuns = NewPages::MaxRuns(Current.PageSize);
    if (PageNos.empty() || MaxRuns <= 0) return;
    std::vector<uint8_t> Payload(Current.PageSize);
    int32_t Runs = 0;
    const auto Flush = [&] {
        StoreInt32(Payload.data() + NewPages::Owner, Owner);
        StoreInt32(Payload.data() + NewPages::RunCount, Runs);
        QueueRecord(NewPagesRecordNo, Payload.data());
        std::fill(Payload.begin(), Payload.end(), 0);
        Runs = 0;
    };
    for (size_t First = 0; First < PageNos.size();) {
        size_t End = First + 1;
        while (End < PageNos.size() && PageNos[End] == PageNos[End - 1] + 1) ++End;
        uint8_t* Run = Payload.data() + NewPages::Runs + Runs * NewPages::RunSize;
        StoreInt32(Run, PageNos[First]);
        StoreInt32(Run + 4, static_cast<int32_t>(End - First));
        if (++Runs == MaxRuns) Flush();
        First = End;
    }
    if (Runs > 0) Flush();
}

bool TVDBPageJournal::DecodeNewPages(const uint8_t* Bytes, int32_t PageSize,
                                     std::vector<TVDBNewPageRun>& Runs) {
    if (NewPages::MaxRuns(PageSize) <= 0) return false;
    const int32_t Owner = LoadInt32(Bytes + NewPages::Owner);
    const int32_t Count = LoadInt32(Bytes + NewPages::RunCount);
    if (Owner < 0 || Count <= 0 || Count > NewPages::MaxRuns(PageSize)) return false;
    const size_t Before = Runs.size();
    for (int32_t I = 0; I < Count; ++I) {
        const uint8_t* Run = Bytes + NewPages::Runs + I * NewPages::RunSize;
        const int32_t First = LoadInt32(Run);
        const int32_t Pages = LoadInt32(Run + 4);
        if (First < 0 || Pages <= 0 || int64_t{First} + Pages > NewPagesRecordNo) {
            Runs.resize(Before);
            return false;
        }
        Runs.push_back({Owner, First, Pages});
    }
    return true;
}

void TVDBPageJournal::QueueRecord(int32_t PageNo, const uint8_t* Bytes) {
    const size_t RecordSize = JournalRecordHeadSize + size_t{Current.PageSize};
    const size_t At = QueueBytes;
    // The room stays from commit to commit: a record is written over, not
    // zeroed first.
    if (Queue.size() < At + RecordSize) Queue.resize(At + RecordSize);
    QueueBytes = At + RecordSize;
    uint8_t* Record = Queue.data() + At;
    StoreInt32(Record, PageNo);
    StoreUInt32(Record + 4, RecordCRC(Current.Salt, PageNo, Bytes, Current.PageSize));
    std::memcpy(Record + JournalRecordHeadSize, Bytes, Current.PageSize);
    QueuedPages.push_back(PageNo);
}

void TVDBPageJournal::Write(bool Sync) {
    if (!Active) return;
    // What was queued is not known to be on the file after a failure: its
    // pages count as not journaled, and the caller writes none of them in
    // place.
    TScopeFail Unqueue([this] {
        for (const int32_t PageNo : QueuedPages) Journaled.Erase(PageNo);
        DropQueue();
    });
    OpenFile(true);
    TFileWritePiece Pieces[2];
    size_t Count = 0;
    int64_t At = WrittenEnd;
    if (!HeadWritten) {
        Pieces[Count++] = {HeadBytes.data(), JournalHeadSize};
        At = 0;
        HeadTried = true;
    }
    if (QueueBytes > 0) Pieces[Count++] = {Queue.data(), static_cast<int64_t>(QueueBytes)};
    if (Count > 0) File.WritePieces(Pieces, Count, VDBError::JournalWriteFailed, At);
    if (Sync) File.FlushFileBuffers();
    WrittenEnd += static_cast<int64_t>(QueueBytes);
    WrittenImages += QueuedCount;
    HeadWritten = true;
    for (const int32_t PageNo : QueuedPages) {
        // Every record keeps its place in the list, so that a record's
        // number gives its position; only images are looked up.
        WrittenPages.push_back(PageNo);
        if (PageNo == NewPagesRecordNo) continue;
        WrittenRecords.Add(WrittenPages, static_cast<uint32_t>(WrittenPages.size() - 1));
    }
    DropQueue();
}

void TVDBPageJournal::SetHeaderState(uint8_t State) {
    if (!Active || Current.Header[MainHeader::State] == State) return;
    Current.Header[MainHeader::State] = State;
    EncodeHead(Current, HeadBytes.data());
    // A head not tried yet goes with the first records, as it is now.
    if (!HeadTried) return;
    OpenFile(true);
    File.WriteBuffer(HeadBytes.data(), VDBError::JournalHeadRewrite, 0, JournalHeadSize);
}

void TVDBPageJournal::Wipe(int64_t Size) {
    if (Size > MaxKeptJournalBytes) {
        File.SetSize(0);
        return;
    }
    File.WriteBuffer(ZeroHead.data(), VDBError::JournalWriteFailed, 0,
                     static_cast<int32_t>(std::min<int64_t>(Size, JournalHeadSize)));
}

void TVDBPageJournal::End() {
    if (!Active) return;
    const bool Tried = HeadTried;
    Forget();
    if (!Tried || !File.GetIsOpen()) return;
    // A head whose commit finished is stale by its commit counter already;
    // wiping it keeps a copy of the database restored from elsewhere, whose
    // counter may match, from being taken for that commit's file. A head
    // of a commit that stopped before its first write in place must go
    // too: the file goes on changing under it.
    try {
        Wipe(WrittenEnd);
    } catch (const EVDBException&) {
        // Left whole, it is stale by the counter once a commit finishes.
    }
}

bool TVDBPageJournal::ReadHead(TVDBJournalHead& H) {
    if (!OpenFile(false)) return false;
    if (File.GetSize() < JournalHeadSize) return false;
    uint8_t Bytes[JournalHeadSize];
    File.ReadBufferOrRaise(Bytes, VDBError::JournalReadFailed, 0, JournalHeadSize);
    return DecodeHead(Bytes, H);
}

int64_t TVDBPageJournal::ForEachRecord(const TVDBJournalHead& H,
                                       const std::function<void(int32_t, const uint8_t*)>& Apply,
                                       std::vector<TVDBNewPageRun>* NewPages) {
    if (!OpenFile(false)) return 0;
    const int64_t Size = File.GetSize();
    const int64_t RecordSize = JournalRecordHeadSize + int64_t{H.PageSize};
    std::vector<uint8_t> Record(static_cast<size_t>(RecordSize));
    int64_t Applied = 0;
    for (int64_t At = JournalHeadSize; At + RecordSize <= Size; At += RecordSize) {
        File.ReadBufferOrRaise(Record.data(), VDBError::JournalReadFailed, At,
                               static_cast<int32_t>(RecordSize));
        const int32_t PageNo = LoadInt32(Record.data());
        const uint8_t* Bytes = Record.data() + JournalRecordHeadSize;
        if (PageNo < 0 ||
            LoadUInt32(Record.data() + 4) != RecordCRC(H.Salt, PageNo, Bytes, H.PageSize)) {
            break;
        }
        if (PageNo == NewPagesRecordNo) {
            if (NewPages != nullptr) DecodeNewPages(Bytes, H.PageSize, *NewPages);
            continue;
        }
        Apply(PageNo, Bytes);
        ++Applied;
    }
    return Applied;
}

bool TVDBPageJournal::ReadBeforeImage(int32_t PageNo, uint8_t* Bytes) {
    if (!Active || !Journaled.Contains(PageNo)) return false;
    const int64_t Found = WrittenRecords.Find(WrittenPages, PageNo);
    if (Found < 0) return false;
    const int64_t RecordSize = JournalRecordHeadSize + int64_t{Current.PageSize};
    const int64_t At = JournalHeadSize + Found * RecordSize;
    std::vector<uint8_t>& Record = ReadRecord;
    Record.resize(static_cast<size_t>(RecordSize));
    File.ReadBufferOrRaise(Record.data(), VDBError::JournalBeforeImageLookup, At,
                           static_cast<int32_t>(RecordSize));
    const uint8_t* Image = Record.data() + JournalRecordHeadSize;
    if (LoadInt32(Record.data()) != PageNo ||
        LoadUInt32(Record.data() + 4) != RecordCRC(Current.Salt, PageNo, Image, Current.PageSize)) {
        return false;
    }
    std::memcpy(Bytes, Image, Current.PageSize);
    return true;
}

void TVDBPageJournal::Discard(bool Sync) {
    if (!OpenFile(false)) return;
    const int64_t Size = File.GetSize();
    if (Size == 0) return;
    Wipe(Size);
    if (Sync) File.FlushFileBuffers();
}
