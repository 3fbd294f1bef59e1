// A file handle with handle-owned byte-range locks and share modes.
//
// The engine shares a database file between processes, and between sessions
// of one process, through locks on single bytes of the file. It relies on
// handle-owned locks: two handles conflict even inside one process, one
// handle cannot lock a byte twice, an unlock must name exactly a locked range,
// and closing some other descriptor of the file keeps the locks. Classic
// POSIX record locks give none of that (they belong to the process and vanish
// at any close), so every handle owns its own open file description
// (O_CLOEXEC) and locks with OFD locks, and a process-wide table keyed by
// (device, inode) records the ranges each handle holds. The table gives the
// in-process rules; the kernel gives the ones between processes and drops a
// dead process's locks.
//
// Share modes are emulated with a lock on one byte far beyond any file size:
// an exclusive open takes it for writing, a shared open for reading, so the
// opens exclude each other by their share modes. A
// read-only handle can only take read locks, so an exclusive read-only open
// also holds the next byte as a mark that shared opens look for.
//
// Everything answers with errno values; the engine turns them into its own
// exceptions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/file_handle.h"

// The identity of the file a path names, after resolving links; false when
// the file cannot be reached.
bool FileIdentityOf(const std::string& Path, TFileIdentity& identity);

// Errors after which the handle is gone (closed under us, I/O failure, a
// network file whose server went away); a lock conflict is never one of them.
bool IsConnectionLostErrno(int Error);

// The system's text for an errno value, and ours for the pseudo errors.
std::string SystemErrorMessage(int Error);

// True when the file cannot be written by this process (or does not exist
// in a writable way): probed with access(W_OK), never by writing to it.
bool IsPathReadOnly(const std::string& Path);

// How a private temporary file is made: an O_TMPFILE file where the folder's
// file system has them, else (or always, with ByName) a name nobody can
// guess made with O_EXCL and O_NOFOLLOW and unlinked at once. Mode 0600
// either way. The open descriptor into Descriptor; 0 or the error.
int MakePrivateTemporaryFile(const std::string& Folder, bool ByName, int& Descriptor);

// The offset of the share-mode lock byte: beyond any file the engine makes
// (pages are addressed with 32-bit numbers of at most 64 KiB each).
inline constexpr int64_t ShareLockOffset = int64_t{1} << 62;
// The byte an exclusive read-only open holds as well, for shared opens to see.
inline constexpr int64_t ShareMarkOffset = ShareLockOffset + 1;

// The real file layer (file_handle.h says what each operation answers).
class TLockedFile final : public TFileHandle {
public:
    TLockedFile() = default;
    ~TLockedFile() override;
    TLockedFile(const TLockedFile&) = delete;
    TLockedFile& operator=(const TLockedFile&) = delete;

    // Creates the file anew, read-write and exclusive. An existing file is
    // emptied in place, and only when no other handle has it open: then the
    // answer is ErrorSharingViolation and the file is left untouched (never
    // unlinked from under its user). Returns 0 or the error.
    int Create(const std::string& Path) override;
    // Opens an existing file. Returns 0, an errno value or ErrorSharingViolation.
    int Open(const std::string& Path, TFileAccess access, TFileShare Share) override;
    // MakePrivateTemporaryFile; no share lock, since nobody else can reach it.
    int CreateTemporary(const std::string& Folder) override;
    // Closes the handle and forgets its locks, both under the lock table's
    // mutex: no other handle of this process ever finds the table free while
    // the kernel still holds the ranges. Returns 0 or the error.
    int Close() override;

    bool IsOpen() const override { return Descriptor >= 0; }
    bool CanWrite() const { return Access == TFileAccess::ReadWrite; }
    const TFileIdentity& Identity() const override { return Id; }

    // Exactly Count bytes at Position; a short read is ErrorShortRead.
    int ReadAt(void* Buffer, int64_t Position, int64_t Count) override;
    int WriteAt(const void* Buffer, int64_t Position, int64_t Count) override;
    // One pwritev per batch of pieces.
    int WritePiecesAt(const TFileWritePiece* Pieces, size_t Count, int64_t Position) override;
    // One preadv per batch of pieces.
    int ReadPiecesAt(const TFileReadPiece* Pieces, size_t Count, int64_t Position) override;
    int Truncate(int64_t Size) override;
    int Sync() override;
    // The size in Size; returns 0 or the error.
    int GetSize(int64_t& Size) override;

    // Locks Length bytes at Offset. Conflict: another handle (of any process)
    // or this one already holds an overlapping range. Lost: the handle failed
    // with a connection-loss error; its locks are forgotten (LastError tells).
    TLockResult Lock(int64_t Offset, int64_t Length) override;
    // Releases a range that this handle locked with exactly these numbers;
    // false otherwise (or on a failure, with LastError set).
    bool Unlock(int64_t Offset, int64_t Length) override;
    // Whether any handle, this one included, holds a lock overlapping the
    // range. Never tests by locking. A failed query answers true (the safe
    // answer for a caller that is about to use the range) with LastError set.
    bool IsRegionLocked(int64_t Offset, int64_t Length) override;
    int LastLockError() const override { return LastError; }

    // The errno of the last failed lock operation (0 after a plain conflict).
    int LastError = 0;

    // Closes the descriptor behind the handle's back, leaving the handle
    // believing it is open: tests use it to stand for a dropped connection.
    void SimulateLostDescriptorForTest();

private:
    int TakeShareLock(TFileShare Share);
    void ForgetLocks();

    int Descriptor = -1;
    TFileAccess Access = TFileAccess::ReadOnly;
    TFileIdentity Id;
};
