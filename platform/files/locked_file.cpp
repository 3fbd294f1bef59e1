// Handle-owned byte-range locks on OFD locks plus a process-wide lock table.
#include "platform/files/locked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
bool AnyOverlaps(const TFileLocks& locks, int64_t offset, int64_t length) {
    auto after = locks.lower_bound(offset + length);
    if (after == locks.begin()) return false;
    const TLockEntry& entry = std::prev(after)->second;
    return offset < entry.Offset + entry.Length;
}

struct flock MakeFlock(short type, int64_t offset, int64_t length) {
    struct flock lock;
    std::memset(&lock, 0, sizeof(lock));
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    lock.l_pid = 0;  // required by OFD locks
    return lock;
}

bool IsConflictErrno(int error) {
    return error == EAGAIN || error == EACCES;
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
int TransferAll(TBytes* bytes, int64_t position, int64_t count, int atEnd, TCall call) {
    if (position < 0 || count < 0) return EINVAL;
    while (count > 0) {
        const ssize_t done = call(bytes, static_cast<size_t>(count), position);
        if (done < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (done == 0) return atEnd;
        bytes += done;
        position += done;
        count -= done;
    }
    return 0;
}

int IdentityOfDescriptor(int descriptor, TFileIdentity& identity) {
    struct stat info;
    if (fstat(descriptor, &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    identity = TFileIdentity{info.st_dev, info.st_ino};
    return 0;
}

}  // namespace

bool FileIdentityOf(const std::string& path, TFileIdentity& identity) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return false;
    struct stat info;
    const bool found = stat(resolved, &info) == 0;
    std::free(resolved);
    if (!found) return false;
    identity = TFileIdentity{info.st_dev, info.st_ino};
    return true;
}

bool IsConnectionLostErrno(int error) {
    switch (error) {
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

std::string SystemErrorMessage(int error) {
    if (error == ErrorShortRead) return "Unexpected end of file";
    if (error == ErrorSharingViolation) {
        return "The process cannot access the file because it is being used by another process";
    }
    char buffer[256];
    // GNU strerror_r returns the text, which need not be in our buffer.
    return strerror_r(error, buffer, sizeof(buffer));
}

bool IsPathReadOnly(const std::string& path) {
    return access(path.c_str(), W_OK) != 0;
}

TLockedFile::~TLockedFile() {
    Close();
}

int TLockedFile::TakeShareLock(TFileShare share) {
    const bool exclusive = share == TFileShare::Exclusive;
    const short type = exclusive && Access == TFileAccess::ReadWrite ? F_WRLCK : F_RDLCK;
    struct flock lock = MakeFlock(type, ShareLockOffset, 1);
    if (fcntl(Descriptor, F_OFD_SETLK, &lock) != 0) {
        return IsConflictErrno(errno) ? ErrorSharingViolation : errno;
    }
    if (type == F_WRLCK) return 0;
    // A read-only descriptor cannot take a write lock, so read locks alone
    // cannot keep an exclusive read-only open and other opens apart. Such an
    // open also marks the byte after the share byte and then refuses when
    // anyone else holds the share byte; every shared open refuses when the
    // mark is held. Marking before looking means one of two racing opens
    // always sees the other.
    if (exclusive) {
        struct flock mark = MakeFlock(F_RDLCK, ShareMarkOffset, 1);
        if (fcntl(Descriptor, F_OFD_SETLK, &mark) != 0) {
            return IsConflictErrno(errno) ? ErrorSharingViolation : errno;
        }
    }
    const int others =
        KernelRangeLocked(Descriptor, exclusive ? ShareLockOffset : ShareMarkOffset, 1);
    if (others < 0) return -others;
    return others == 0 ? 0 : ErrorSharingViolation;
}

int TLockedFile::Create(const std::string& path) {
    if (IsOpen()) return EBUSY;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        // Look before touching: a file someone has open keeps its contents
        // and its name.
        const int probe = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (probe >= 0) {
            const int locked = KernelRangeLocked(probe, ShareLockOffset, 1);
            close(probe);
            if (locked != 0) return locked > 0 ? ErrorSharingViolation : -locked;
        }
        // A read-only file is replaced like any other.
        if ((info.st_mode & S_IWUSR) == 0 && S_ISREG(info.st_mode)) {
            chmod(path.c_str(), info.st_mode | S_IWUSR);
        }
    }
    Descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (Descriptor < 0) return errno;
    Access = TFileAccess::ReadWrite;
    int error = IdentityOfDescriptor(Descriptor, Id);
    if (error == 0) error = TakeShareLock(TFileShare::Exclusive);
    if (error == 0 && ftruncate(Descriptor, 0) != 0) error = errno;
    if (error != 0) {
        close(Descriptor);
        Descriptor = -1;
    }
    return error;
}

int TLockedFile::Open(const std::string& path, TFileAccess access, TFileShare share) {
    if (IsOpen()) return EBUSY;
    const int flags = (access == TFileAccess::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    Descriptor = open(path.c_str(), flags);
    if (Descriptor < 0) return errno;
    Access = access;
    int error = IdentityOfDescriptor(Descriptor, Id);
    if (error == 0) error = TakeShareLock(share);
    if (error != 0) {
        close(Descriptor);
        Descriptor = -1;
    }
    return error;
}

void TLockedFile::ForgetLocks() {
    auto& table = LockTable();
    auto found = table.find(Id);
    if (found == table.end()) return;
    std::erase_if(found->second, [this](const auto& held) { return held.second.Owner == this; });
    if (found->second.empty()) table.erase(found);
}

int TLockedFile::Close() {
    if (!IsOpen()) return 0;
    // The table entries and the kernel's locks go in one step under the
    // mutex: forgetting the entries first would let another handle of this
    // process find the table free, ask the kernel, and meet the locks this
    // description still holds until its close, a conflict with no holder.
    std::lock_guard guard(LockTableMutex);
    ForgetLocks();
    // The kernel drops the description's locks with its last descriptor.
    const int result = close(Descriptor);
    const int error = result == 0 || errno == EINTR ? 0 : errno;
    Descriptor = -1;
    return error;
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

int TLockedFile::ReadAt(void* buffer, int64_t position, int64_t count) {
    return TransferAll(static_cast<unsigned char*>(buffer), position, count, ErrorShortRead,
                       [this](unsigned char* at, size_t size, int64_t offset) {
                           return pread(Descriptor, at, size, offset);
                       });
}

int TLockedFile::WriteAt(const void* buffer, int64_t position, int64_t count) {
    return TransferAll(static_cast<const unsigned char*>(buffer), position, count, EIO,
                       [this](const unsigned char* at, size_t size, int64_t offset) {
                           return pwrite(Descriptor, at, size, offset);
                       });
}

int TLockedFile::WritePiecesAt(const TFileWritePiece* pieces, size_t count, int64_t position) {
    return WriteGathered(pieces, count, position,
                         [this](const iovec* vector, int used, int64_t offset) {
                             return pwritev(Descriptor, vector, used, offset);
                         });
}

int TLockedFile::ReadPiecesAt(const TFileReadPiece* pieces, size_t count, int64_t position) {
    return ReadScattered(pieces, count, position,
                         [this](const iovec* vector, int used, int64_t offset) {
                             return preadv(Descriptor, vector, used, offset);
                         });
}

int TLockedFile::Truncate(int64_t size) {
    if (size < 0) return EINVAL;
    while (ftruncate(Descriptor, size) != 0) {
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

int TLockedFile::GetSize(int64_t& size) {
    struct stat info;
    if (fstat(Descriptor, &info) != 0) return errno;
    size = info.st_size;
    return 0;
}

TLockedFile::TLockResult TLockedFile::Lock(int64_t offset, int64_t length) {
    LastError = 0;
    if (!RangeIsValid(offset, length)) {
        LastError = EINVAL;
        return TLockResult::Conflict;
    }
    std::lock_guard guard(LockTableMutex);
    TFileLocks& locks = LockTable()[Id];
    if (AnyOverlaps(locks, offset, length)) return TLockResult::Conflict;
    auto failed = [this](int error) {
        if (IsConflictErrno(error)) return TLockResult::Conflict;
        LastError = error;
        if (IsConnectionLostErrno(error)) {
            // The description is gone and its locks with it.
            ForgetLocks();
            return TLockResult::Lost;
        }
        return TLockResult::Conflict;
    };
    struct flock lock = MakeFlock(CanWrite() ? F_WRLCK : F_RDLCK, offset, length);
    if (fcntl(Descriptor, F_OFD_SETLK, &lock) != 0) return failed(errno);
    if (!CanWrite()) {
        // A read lock lets another process's read lock in, yet a lock must
        // keep out every other handle. Look after taking it, so that of two
        // racing read-only handles at least one sees the other, and step back
        // when anyone else holds the range.
        const int others = KernelRangeLocked(Descriptor, offset, length);
        if (others != 0) {
            struct flock undo = MakeFlock(F_UNLCK, offset, length);
            fcntl(Descriptor, F_OFD_SETLK, &undo);
            return others < 0 ? failed(-others) : TLockResult::Conflict;
        }
    }
    locks.emplace(offset, TLockEntry{this, offset, length});
    return TLockResult::Locked;
}

bool TLockedFile::Unlock(int64_t offset, int64_t length) {
    LastError = 0;
    std::lock_guard guard(LockTableMutex);
    auto& table = LockTable();
    auto found = table.find(Id);
    if (found == table.end()) return false;
    TFileLocks& locks = found->second;
    auto entry = locks.find(offset);
    if (entry == locks.end() || entry->second.Owner != this || entry->second.Length != length) {
        return false;
    }
    struct flock lock = MakeFlock(F_UNLCK, offset, length);
    if (fcntl(Descriptor, F_OFD_SETLK, &lock) != 0) {
        LastError = errno;
        if (IsConnectionLostErrno(LastError)) ForgetLocks();
        return false;
    }
    locks.erase(entry);
    if (locks.empty()) table.erase(found);
    return true;
}

bool TLockedFile::IsRegionLocked(int64_t offset, int64_t length) {
    LastError = 0;
    if (!RangeIsValid(offset, length)) {
        LastError = EINVAL;
        return true;
    }
    std::lock_guard guard(LockTableMutex);
    auto& table = LockTable();
    auto found = table.find(Id);
    if (found != table.end() && AnyOverlaps(found->second, offset, length)) return true;
    const int locked = KernelRangeLocked(Descriptor, offset, length);
    if (locked < 0) {
        LastError = -locked;
        if (IsConnectionLostErrno(LastError)) ForgetLocks();
        return true;
    }
    return locked == 1;
}
