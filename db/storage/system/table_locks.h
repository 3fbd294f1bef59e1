// Table and record locks as bytes of a table's lock file, and the list of
// locks each session holds.
//
// A table's lock file is a direct-access internal file of 12 x S bytes
// (S = the database's session slots): the lock byte of type t for session s
// at t*S + s (t = 0..4), the record-lock byte of session s at 5*S + s, and the
// record ID session s has locked at 6*S + 6*s. A session holds a lock by
// holding the byte-range lock on its byte and tests other sessions' locks by
// looking at theirs. The exclusive type has no byte: it is held by keeping
// the file lock (byte 0 of the first page), which stops every other session
// from taking or testing any lock of the table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/system/internal_file.h"
#include "db/storage/system/lock_wait.h"

class TVDBDiskPageManager;

enum TVDBTableLockType : uint8_t {
    TableOpenLock = 0,
    TableReadLock = 1,
    TableEditLock = 2,
    TableWriteLock = 3,
    TableCommitLock = 4,
    RecordLock = 5,
    TableExclusiveLock = 6,
};
inline constexpr int TableLockTypeCount = 7;

// Whether a lock of type Held owned by another session allows Requested.
bool LockTypesCompatible(uint8_t Held, uint8_t Requested);
// Held covers Requested when every type compatible with Held is compatible
// with Requested: the stronger lock already keeps out what the weaker would.
bool LockTypeCovers(uint8_t Held, uint8_t Requested);

// The 6-byte record ID of a disk table: int32 page number, uint16 slot.
using TVDBRecordID = std::array<uint8_t, 6>;
TVDBRecordID MakeRecordID(int32_t PageNo, uint16_t Slot);

class TVDBTableLocksFile {
public:
    explicit TVDBTableLocksFile(TVDBDiskPageManager* PageManager);

    // Creates the file in the system session and answers its first page.
    int32_t CreateFile(int32_t MaxSessions);
    void DeleteFile();
    void OpenFile(int32_t FirstPageNo);
    void CloseFile();
    bool IsOpen() const { return File != nullptr; }

    // The table's identity in lock lists.
    int32_t GetFirstPageNo() const;

    // Single attempts.
    bool LockFile();
    bool UnlockFile();
    bool LockTableByte(int32_t Session, uint8_t Type);
    bool UnlockTableByte(int32_t Session, uint8_t Type);
    bool IsLockedByOtherSessions(int32_t Session, uint8_t Type);
    bool CanLock(int32_t Session, uint8_t Type, TVDBEditLocks EditLocks);
    bool LockRecordByte(int32_t Session, const TVDBRecordID& RecordID);
    bool UnlockRecordByte(int32_t Session, const TVDBRecordID& RecordID);
    bool IsRecordLockedByOthers(int32_t Session, const TVDBRecordID& RecordID);

    TVDBDiskPageManager* PageManager;
    std::unique_ptr<TVDBInternalDBDirectAccessFile> File;
    int32_t MaxSessions = 0;

private:
    TVDBInternalDBDirectAccessFile& Opened(int32_t ErrorCode) const;
    void CheckSession(int32_t Session, int32_t ErrorCode, const char* Message) const;
};

// Holds a lock file's file lock for a scope and releases it on every path
// out, unless the holder keeps it (the exclusive lock is the file lock).
class TLocksFileLockGuard {
public:
    explicit TLocksFileLockGuard(TVDBTableLocksFile& File) : File(File) {}
    ~TLocksFileLockGuard();
    TLocksFileLockGuard(const TLocksFileLockGuard&) = delete;
    TLocksFileLockGuard& operator=(const TLocksFileLockGuard&) = delete;

    bool TryLock();
    // Releases now; false when the release failed.
    bool Release();
    // The lock stays held after the guard.
    void Keep() { Held = false; }

private:
    TVDBTableLocksFile& File;
    bool Held = false;
};

struct TVDBTableLockEntry {
    uint8_t LockType = 0;
    int32_t TableID = 0;
    int32_t Count = 0;
    bool Physical = false;
    TVDBEditLocks EditLocks = TVDBEditLocks::Respect;
    // The record of a record lock: a lock granted without its byte needs it
    // when the byte is taken later (another session reads it to compare).
    TVDBRecordID RecordID{};
};

class TVDBTableLockList {
public:
    TVDBTableLockList() = default;
    // Entries still held when the list goes are logged (20201).
    ~TVDBTableLockList();
    // Moved with its session's slot (a moved-from list is empty and logs
    // nothing); a copy would report the same locks twice.
    TVDBTableLockList(TVDBTableLockList&&) noexcept = default;
    TVDBTableLockList& operator=(TVDBTableLockList&&) noexcept = default;
    TVDBTableLockList(const TVDBTableLockList&) = delete;
    TVDBTableLockList& operator=(const TVDBTableLockList&) = delete;

    bool FindLock(uint8_t Type, int32_t TableID, int32_t& Index) const;
    bool FindLockWithFlag(uint8_t Type, int32_t TableID, int32_t& Index,
                          TVDBEditLocks EditLocks) const;
    bool HasLock(uint8_t Type, int32_t TableID) const;
    bool HasLockWithFlag(uint8_t Type, int32_t TableID, TVDBEditLocks EditLocks) const;
    bool HasCoveringLock(uint8_t Type, int32_t TableID) const;
    static bool Covers(uint8_t Held, uint8_t Requested) { return LockTypeCovers(Held, Requested); }
    void AddLock(uint8_t Type, int32_t TableID, TVDBEditLocks EditLocks, bool Physical);
    void RemoveLock(uint8_t Type, int32_t TableID, TVDBUnlockCount Count, bool& WasPhysical);
    void SetPhysical(int32_t Index);
    bool IsCoveredLogicalLock(int32_t Index, uint8_t Type) const;
    // 20201 while entries remain (the destructor cannot raise).
    void CheckEmpty() const;

    std::vector<TVDBTableLockEntry> Locks;
};
