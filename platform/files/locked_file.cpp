// Handle-owned byte-range locks on OFD locks plus a process-wide lock table.
#include "platform/files/locked_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/files/gathered_write.h"

namespace {

struct TLockEntry {
    const TLockedFile* Owner;
    int64_t Offset;
    int64_t Length;
};

// The ranges held by the handles of this process on one file, by their
// first byte. They never overlap (a range overlapping a held one is
// refused), so one look-up answers whether a range is free, however many
// are held (a database open alone holds every session slot's byte).
using TFileLocks = std::map<int64_t, TLockEntry>;

// Every range held by a handle of this process, per file. Guarded by
// LockTableMutex; the kernel lock is taken and released under it too, so the
// table and the kernel never disagree for another thread.
std::mutex LockTableMutex;
std::map<TFileIdentity, TFileLocks>& LockTable() {
    static std::map<TFileIdentity, TFileLocks> Table;
    return Table;
}

bool RangeIsValid(int64_t offset, int64_t length) {
    return offset >= 0 && length > 0 && offset <= INT64_MAX - length;
}

// Only the last range that starts before the end of this one can reach
// into it: the ones before it end before it starts.
bool AnyOverlaps(const TFileLocks& Locks, int64_t offset, int64_t length) {
    auto After = Locks.lower_bound(offset + length);
    if (After == Locks.begin()) return false;
    const TLockEntry& Entry = std::prev(After)->second;
    return offset < Entry.Offset + Entry.Length;
}

struct flock MakeFlock(short Type, int64_t offset, int64_t length) {
    struct flock lock;
    std::memset(&lock, 0, sizeof(lock));
    lock.l_type = Type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    lock.l_pid = 0;  // required by OFD locks
    return lock;
}

bool IsConflictErrno(int Error) {
    return Error == EAGAIN || Error == EACCES;
}

// Whether some other open file description holds a lock overlapping the
// range: 0 no, 1 yes, or -errno.
int KernelRangeLocked(int descriptor, int64_t offset, int64_t length) {
    // A write-lock probe collides with read and write locks alike.
    struct flock lock = MakeFlock(F_WRLCK, offset, length);
    if (fcntl(descriptor, F_OFD_GETLK, &lock) != 0) return -errno;
    return lock.l_type == F_UNLCK ? 0 : 1;
}

// Moves Count bytes with a positioned call until done, restarting after
// signals and partial transfers. A call that moves nothing answers AtEnd.
template <class TBytes, class TCall>
int TransferAll(TBytes* Bytes, int64_t Position, int64_t Count, int AtEnd, TCall Call) {
    if (Position < 0 || Count < 0) return EINVAL;
    while (Count > 0) {
        const ssize_t Done = Call(Bytes, static_cast<size_t>(Count), Position);
        if (Done < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (Done == 0) return AtEnd;
        Bytes += Done;
        Position += Done;
        Count -= Done;
    }
    return 0;
}

int IdentityOfDescriptor(int descriptor, TFileIdentity& Identity) {
    struct stat Info;
    if (fstat(descriptor, &Info) != 0) return errno;
    if (!S_ISREG(Info.st_mode)) return S_ISDIR(Info.st_mode) ? EISDIR : EINVAL;
    Identity = TFileIdentity{Info.st_dev, Info.st_ino};
    return 0;
}

}  // namespace

bool FileIdentityOf(const std::string& Path, TFileIdentity& Identity) {
    char* Resolved = realpath(Path.c_str(), nullptr);
    if (Resolved == nullptr) return false;
    struct stat Info;
    const bool Found = stat(Resolved, &Info) == 0;
    std::free(Resolved);
    if (!Found) return false;
    Identity = TFileIdentity{Info.st_dev, Info.st_ino};
    return true;
}

bool IsConnectionLostErrno(int Error) {
    switch (Error) {
        case EBADF:
        case EIO:
        case ESTALE:
        case ENOTCONN:
        case ENETDOWN:
        case ENETUNREACH:
        case EHOSTDOWN:
        case ECONNRESET:
            return true;
        default:
            return false;
    }
}

std::string SystemErrorMessage(int Error) {
    if (Error == ErrorShortRead) return "Unexpected end of file";
    if (Error == ErrorSharingViolation) {
        return "The process cannot access the file because it is being used by another process";
    }
    char Buffer[256];
    // GNU strerror_r returns the text, which need not be in our buffer.
    return strerror_r(Error, Buffer, sizeof(Buffer));
}

bool IsPathReadOnly(const std::string& Path) {
    return access(Path.c_str(), W_OK) != 0;
}

TLockedFile::~TLockedFile() {
    Close();
}

int TLockedFile::TakeShareLock(TFileShare Share) {
    const bool exclusive = Share == TFileShare::Exclusive;
    const short Type = exclusive && Access == TFileAccess::ReadWrite ? F_WRLCK : F_RDLCK;
    struct flock lock = MakeFlock(Type, ShareLockOffset, 1);
    if (fcntl(Descriptor, F_OFD_SETLK, &lock) != 0) {
        return IsConflictErrno(errno) ? ErrorSharingViolation : errno;
    }
    if (Type == F_WRLCK) return 0;
    // A read-only descriptor cannot take a write lock, so read locks alone
    // cannot keep an exclusive read-only open and other opens apart. Such an
    // open also marks the byte after the share byte and then refuses when
    // anyone else holds the share byte; every shared open refuses when the
    // mark is held. Marking before looking means one of two racing opens
    // always sees the other.
    if (exclusive) {
        struct flock Mark = MakeFlock(F_RDLCK, ShareMarkOffset, 1);
        if (fcntl(Descriptor, F_OFD_SETLK, &Mark) != 0) {
            return IsConflictErrno(errno) ? ErrorSharingViolation : errno;
        }
    }
    const int Others =
        KernelRangeLocked(Descriptor, exclusive ? ShareLockOffset : ShareMarkOffset, 1);
    if (Others < 0) return -Others;
    return Others == 0 ? 0 : ErrorSharingViolation;
}

int TLockedFile::Create(const std::string& Path) {
    if (IsOpen()) return EBUSY;
    struct stat Info;
    if (stat(Path.c_str(), &Info) == 0) {
        // Look before touching: a file someone has open keeps its contents
        // and its name.
        const int Probe = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        if (Probe >= 0) {
            const int locked = KernelRangeLocked(Probe, ShareLockOffset, 1);
            close(Probe);
            if (locked != 0) return locked > 0 ? ErrorSharingViolation : -locked;
        }
        // A read-only file is replaced like any other.
        if ((Info.st_mode & S_IWUSR) == 0 && S_ISREG(Info.st_mode)) {
            chmod(Path.c_str(), Info.st_mode | S_IWUSR);
        }
    }
    Descriptor = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (Descriptor < 0) return errno;
    Access = TFileAccess::ReadWrite;
    int Error = IdentityOfDescriptor(Descriptor, Id);
    if (Error == 0) Error = TakeShareLock(TFileShare::Exclusive);
    if (Error == 0 && ftruncate(Descriptor, 0) != 0) Error = errno;
    if (Error != 0) {
        close(Descriptor);
        Descriptor = -1;
    }
    return Error;
}

int MakePrivateTemporaryFile(const std::string& Folder, bool ByName, int& Descriptor) {
    Descriptor = -1;
    if (!ByName) {
        Descriptor = open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (Descriptor >= 0) return 0;
        // A file system without such files answers one of these; any other
        // error is the folder's.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }
    // A name made of random bytes, made only when nothing has it: a link
    // or file planted there is never opened.
    for (int Try = 0; Try < 16; ++Try) {
        uint64_t Random[2] = {};
        if (getrandom(Random, sizeof(Random), 0) != static_cast<ssize_t>(sizeof(Random))) {
            return errno != 0 ? errno : EIO;
        }
        char Name[48];
        std::snprintf(Name, sizeof(Name), "/vdbtmp-%016llx%016llx",
                      static_cast<unsigned long long>(Random[0]),
                      static_cast<unsigned long long>(Random[1]));
        const std::string Path = Folder + Name;
        const int Made =
            open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (Made < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        if (unlink(Path.c_str()) != 0) {
            // A name left would leave the bytes to whoever can read the
            // folder later: no file rather than that one.
            const int Error = errno;
            close(Made);
            return Error;
        }
        Descriptor = Made;
        return 0;
    }
    return EEXIST;
}

int TLockedFile::CreateTemporary(const std::string& Folder) {
    if (IsOpen()) return EBUSY;
    int Made = -1;
    if (const int Error = MakePrivateTemporaryFile(Folder, false, Made)) return Error;
    Descriptor = Made;
    Access = TFileAccess::ReadWrite;
    const int Error = IdentityOfDescriptor(Descriptor, Id);
    if (Error != 0) {
        close(Descriptor);
        Descriptor = -1;
    }
    return Error;
}

int TLockedFile::Open(const std::string& Path, TFileAccess access, TFileShare Share) {
    if (IsOpen()) return EBUSY;
    const int Flags = (access == TFileAccess::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    Descriptor = open(Path.c_str(), Flags);
    if (Descriptor < 0) return errno;
    Access = access;
    int Error = IdentityOfDescriptor(Descriptor, Id);
    if (Error == 0) Error = TakeShareLock(Share);
    if (Error != 0) {
        close(Descriptor);
        Descriptor = -1;
    }
    return Error;
}

void TLockedFile::ForgetLocks() {
    auto& table = LockTable();
    auto Found = table.find(Id);
    if (Found == table.end()) return;
    std::erase_if(Found->second, [this](const auto& Held) { return Held.second.Owner == this; });
    if (Found->second.empty()) table.erase(Found);
}

int TLockedFile::Close() {
    if (!IsOpen()) return 0;
    // The table entries and the kernel's locks go in one step under the
    // mutex: forgetting the entries first would let another handle of this
    // process find the table free, ask the kernel, and meet the locks this
    // description still holds until its close, a conflict with no holder.
    std::lock_guard Guard(LockTableMutex);
    ForgetLocks();
    // The kernel drops the description's locks with its last descriptor.
    const int Result = close(Descriptor);
    const int Error = Result == 0 || errno == EINTR ? 0 : errno;
    Descriptor = -1;
    return Error;
}

std::unique_ptr<TFileHandle> MakeLockedFileHandle() {
    return std::make_unique<TLockedFile>();
}

void TLockedFile::SimulateLostDescriptorForTest() {
    if (!IsOpen()) return;
    close(Descriptor);
    // A descriptor number that is certainly not open: EBADF from now on.
    Descriptor = INT_MAX - 1;
}

int TLockedFile::ReadAt(void* Buffer, int64_t Position, int64_t Count) {
    return TransferAll(static_cast<unsigned char*>(Buffer), Position, Count, ErrorShortRead,
                       [this](unsigned char* At, size_t Size, int64_t offset) {
                           return pread(Descriptor, At, Size, offset);
                       });
}

int TLockedFile::WriteAt(const void* Buffer, int64_t Position, int64_t Count) {
    return TransferAll(static_cast<const unsigned char*>(Buffer), Position, Count, EIO,
                       [this](const unsigned char* At, size_t Size, int64_t offset) {
                           return pwrite(Descriptor, At, Size, offset);
                       });
}

int TLockedFile::WritePiecesAt(const TFileWritePiece* Pieces, size_t Count, int64_t Position) {
    return WriteGathered(Pieces, Count, Position,
                         [this](const iovec* Vector, int Used, int64_t offset) {
                             return pwritev(Descriptor, Vector, Used, offset);
                         });
}

int TLockedFile::ReadPiecesAt(const TFileReadPiece* Pieces, size_t Count, int64_t Position) {
    return ReadScattered(Pieces, Count, Position,
                         [this](const iovec* Vector, int Used, int64_t offset) {
                             return preadv(Descriptor, Vector, Used, offset);
                         });
}

int TLockedFile::Truncate(int64_t Size) {
    if (Size < 0) return EINVAL;
    while (ftruncate(Descriptor, Size) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int TLockedFile::Sync() {
    while (fdatasync(Descriptor) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int TLockedFile::GetSize(int64_t& Size) {
    struct stat Info;
    if (fstat(Descriptor, &Info) != 0) return errno;
    Size = Info.st_size;
    return 0;
}

TLockedFile::TLockResult TLockedFile::Lock(int64_t offset, int64_t length) {
    LastError = 0;
    if (!RangeIsValid(offset, length)) {
        LastError = EINVAL;
        return TLockResult::Conflict;
    }
    std::lock_guard Guard(LockTableMutex);
    TFileLocks& Locks = LockTable()[Id];
    if (AnyOverlaps(Locks, offset, length)) return TLockResult::Conflict;
    auto Failed = [this](int Error) {
        if (IsConflictErrno(Error)) return TLockResult::Conflict;
        LastError = Error;
        if (IsConnectionLostErrno(Error)) {
            // The description is gone and its locks with it.
            ForgetLocks();
            return TLockResult::Lost;
        }
        return TLockResult::Conflict;
    };
    struct flock lock = MakeFlock(CanWrite() ? F_WRLCK : F_RDLCK, offset, length);
    if (fcntl(Descriptor, F_OFD_SETLK, &lock) != 0) return Failed(errno);
    if (!CanWrite()) {
        // A read lock lets another process's read lock in, yet a lock must
        // keep out every other handle. Look after taking it, so that of two
        // racing read-only handles at least one sees the other, and step back
        // when anyone else holds the range.
        const int Others = KernelRangeLocked(Descriptor, offset, length);
        if (Others != 0) {
            struct flock Undo = MakeFlock(F_UNLCK, offset, length);
            fcntl(Descriptor, F_OFD_SETLK, &Undo);
            return Others < 0 ? Failed(-Others) : TLockResult::Conflict;
        }
    }
    Locks.emplace(offset, TLockEntry{this, offset, length});
    return TLockResult::Locked;
}

bool TLockedFile::Unlock(int64_t offset, int64_t length) {
    LastError = 0;
    std::lock_guard Guard(LockTableMutex);
    auto& table = LockTable();
    auto Found = table.find(Id);
    if (Found == table.end()) return false;
    TFileLocks& Locks = Found->second;
    auto Entry = Locks.find(offset);
    if (Entry == Locks.end() || Entry->second.Owner != this || Entry->second.Length != length) {
        return false;
    }
    struct flock lock = MakeFlock(F_UNLCK, offset, length);
    if (fcntl(Descriptor, F_OFD_SETLK, &lock) != 0) {
        LastError = errno;
        if (IsConnectionLostErrno(LastError)) ForgetLocks();
        return false;
    }
    Locks.erase(Entry);
    if (Locks.empty()) table.erase(Found);
    return true;
}

bool TLockedFile::IsRegionLocked(int64_t offset, int64_t length) {
    LastError = 0;
    if (!RangeIsValid(offset, length)) {
        LastError = EINVAL;
        return true;
    }
    std::lock_guard Guard(LockTableMutex);
    auto& table = LockTable();
    auto Found = table.find(Id);
    if (Found != table.end() && AnyOverlaps(Found->second, offset, length)) return true;
    const int locked = KernelRangeLocked(Descriptor, offset, length);
    if (locked < 0) {
        LastError = -locked;
        if (IsConnectionLostErrno(LastError)) ForgetLocks();
        return true;
    }
    return locked == 1;
}
