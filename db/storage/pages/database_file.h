// TVDBDatabaseFile: the engine's one handle on a database file.
//
// It creates, opens and closes the file, reads and writes byte ranges at
// 64-bit positions, sizes and flushes it, and takes the byte-range locks
// through which sessions and processes share the database. The locks are
// handle-owned (platform/files): a second handle of this process conflicts,
// and the same handle cannot lock a byte twice, so IsByteLocked also sees
// this process's own locks.
//
// A failed read, write or size operation is tried once more after checking
// the handle and reopening the file when the handle is gone; a failed sync
// never is (see FlushFileBuffers). A lock request
// that finds the handle gone raises instead: the handle's other locks went
// with it, and silently carrying on would let another process take them.
//
// The operating system is reached through a TFileHandle (platform/files)
// made by the factory given at construction: the real locked file unless a
// test plugs in a layer that fails chosen operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/file_handle.h"
#include "platform/files/locked_file.h"

// The file signature that starts a database header, followed there by the
// 16-bit header size.
inline constexpr char DatabaseSignature[] = "DEZ0OZUZADIRIRAD";
inline constexpr int DatabaseSignatureSize = 16;
inline constexpr int MainHeaderSize = 76;
// The signature search reads windows of this many bytes.
inline constexpr int HeaderSearchWindow = 10000;

// Whether the file cannot be opened for writing, probed with the access
// rights (never by writing to it). A read-only file cannot be shared for
// writing either, so MultiUser becomes false then.
bool IsFileReadOnly(const std::string& FileName, bool& MultiUser);

class TVDBDatabaseFile {
public:
    // An empty factory means the real file layer.
    explicit TVDBDatabaseFile(const TFileHandleFactory& Factory = {});
    ~TVDBDatabaseFile();
    TVDBDatabaseFile(const TVDBDatabaseFile&) = delete;
    TVDBDatabaseFile& operator=(const TVDBDatabaseFile&) = delete;

    // A new file, read-write and exclusive. A file another process has open
    // is refused (30361) and left as it is.
    void CreateFile(const std::string& FileName);
    void OpenFile(const std::string& FileName, TFileAccess Access, TFileShare Share);
    void CloseFile();

    bool Seek(int64_t Position);
    void SetPosition(int64_t Position);
    int64_t GetPosition();
    void SetSize(int64_t Size);
    int64_t GetSize();

    // Exactly Count bytes at Position: a read past the end of the file is a
    // failure, never a partly filled buffer. GetLastIOError tells why (and
    // why the last OpenFile raised).
    bool ReadBuffer(void* Buffer, int64_t Position, int32_t Count);
    int GetLastIOError() const { return LastIOError; }
    // The pieces filled back to back from Position on, as one read where the
    // file layer can; false as ReadBuffer answers it, the pieces then undefined.
    bool ReadPieces(const TFileReadPiece* Pieces, size_t Count, int64_t Position);
    // Raises ErrorCode with the read message and the reason of the last
    // ReadBuffer that answered false.
    [[noreturn]] void RaiseLastReadFailure(int32_t ErrorCode, int64_t Position, int32_t Count);
    void ReadBufferOrRaise(void* Buffer, int32_t ErrorCode, int64_t Position, int32_t Count);
    void WriteBuffer(const void* Buffer, int32_t ErrorCode, int64_t Position, int32_t Count);
    // The pieces back to back from Position on, as one write where the file
    // layer can; ErrorCode with the whole range in the message when it fails.
    void WritePieces(const TFileWritePiece* Pieces, size_t Count, int32_t ErrorCode,
                     int64_t Position);
    // fdatasync. A failure raises at once and is never retried: the pages
    // it failed to write may be gone from the system's cache, so the caller
    // must treat what it wrote since its last good sync as not on the disk.
    void FlushFileBuffers();

    bool LockByte(int32_t Count, int64_t Offset);
    bool UnlockByte(int32_t Count, int64_t Offset);
    bool IsByteLocked(int64_t Offset);
    bool IsRegionLocked(int32_t Count, int64_t Offset);

    // The offset of the first signature followed by the header size 76.
    bool FindDatabaseHeader(int64_t& Offset);

    // Grows with every write, size change, open and close (from 1): bytes
    // read at one count are the file's while the count stays.
    uint64_t GetChangeCount() const { return ChangeCount; }
    bool GetIsOpen() const { return IsOpen; }
    bool CanWrite() const { return IsOpen && AccessMode == TFileAccess::ReadWrite; }
    const std::string& GetFileName() const { return FileName; }
    const TFileIdentity& GetIdentity() const { return Handle->Identity(); }

    std::string FileName;
    TFileAccess AccessMode = TFileAccess::ReadOnly;
    TFileShare ShareMode = TFileShare::Exclusive;
    bool IsOpen = false;
    int32_t OpenCount = 0;
    bool ConnectionLost = false;
    // Wait between two failed reopen attempts (tests shorten it).
    int32_t ReopenDelayMs = 1000;

    // Tests stand a dropped connection with this; only for the real layer.
    TLockedFile& GetHandleForTest() { return dynamic_cast<TLockedFile&>(*Handle); }

private:
    void CheckOpen(const char* Operation) const;
    void CheckClosed(const char* Operation) const;
    bool ReopenIfLost();
    // The file size for a message; -1 when it cannot be had.
    int64_t SizeForMessage();
    [[noreturn]] void RaiseIo(int32_t ErrorCode, const char* What, int64_t Position, int32_t Count,
                              int Error);

    std::unique_ptr<TFileHandle> Handle;
    int64_t Position = 0;
    // The error of the last ReadBuffer that answered false.
    int LastIOError = 0;
    uint64_t ChangeCount = 1;
};
