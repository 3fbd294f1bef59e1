/*
 * Implements table and record locks that several sessions share through byte-range locks on one
 * file, plus the in-memory list that counts what a session holds. One compatibility table drives
 * both halves: the file side uses it to decide which other sessions' bytes block a request, and
 * the list side uses it to decide when one lock makes another redundant. Testing for a conflict
 * and taking a byte are separate calls, and neither takes the file lock itself, so a caller has to
 * hold that lock across both. The list does no file access; it reports whether a removed entry had
 * a byte behind it.
 */
#include "db/storage/system/table_locks.h"

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/system/system_file_errors.h"
#include "platform/scope/scope_exit.h"

namespace {

// Row: the type another session holds; column: the type requested.
constexpr bool Compatibility[TableLockTypeCount][TableLockTypeCount] = {
    {1, 1, 1, 1, 1, 1, 0},  //
    {1, 1, 1, 1, 0, 1, 0},  //
    {1, 1, 1, 0, 1, 1, 0},  //
    {1, 1, 0, 0, 0, 1, 0},  //
    {1, 0, 1, 0, 0, 1, 0},  //
    {1, 1, 1, 1, 1, 1, 0},  //
    {0, 0, 0, 0, 0, 0, 0},  //
};

// Six lock bytes, for types 0 to 5, plus one six-byte record ID. With 10 sessions the file is 120
// bytes: lock bytes at 0..59, record IDs at 60..119.
constexpr int32_t LocksFileBytesPerSession = 12;
constexpr int32_t LockedRecordIDSize = 6;

}  // namespace

bool LockTypesCompatible(uint8_t Held, uint8_t Requested) {
    if (Held >= TableLockTypeCount || Requested >= TableLockTypeCount) return false;
    return Compatibility[Held][Requested];
}

// Compares whole rows of the table. Write allows open, read and record, which read and edit also
// allow, so write covers both; it does not cover commit, which refuses read. Each valid type
// covers itself, exclusive covers all types because it allows none, and open and record cover each
// other because their rows are equal.
bool LockTypeCovers(uint8_t Held, uint8_t Requested) {
    if (Held >= TableLockTypeCount || Requested >= TableLockTypeCount) return false;
    for (uint8_t Other = 0; Other < TableLockTypeCount; ++Other) {
        if (LockTypesCompatible(Held, Other) && !LockTypesCompatible(Requested, Other))
            return false;
    }
    return true;
}

TVDBRecordID MakeRecordID(int32_t PageNo, uint16_t Slot) {
    TVDBRecordID ID{};
    StoreInt32(ID.data(), PageNo);
    StoreUInt16(ID.data() + 4, Slot);
    return ID;
}

// ---------------------------------------------------------------------------

TVDBTableLocksFile::TVDBTableLocksFile(TVDBDiskPageManager* Manager) : PageManager(Manager) {}

int32_t TVDBTableLocksFile::CreateFile(int32_t Sessions) {
    TVDBInternalDBDirectAccessFile Fresh(PageManager, ptTableLocks);
    return Fresh.CreateFile(LocksFileBytesPerSession * Sessions);
}

void TVDBTableLocksFile::DeleteFile() {
    if (!File) return;
    File->DeleteFile(-1);
    CloseFile();
}

void TVDBTableLocksFile::OpenFile(int32_t FirstPageNo) {
    // Opened through a local pointer, so a failure to open leaves the current File and MaxSessions
    // as they were.
    auto Opening = std::make_unique<TVDBInternalDBDirectAccessFile>(PageManager, ptTableLocks);
    Opening->OpenFile(FirstPageNo);
    // Never more slots than the pages actually hold.
    MaxSessions = std::min(Opening->GetSize(), Opening->GetFileSize()) / LocksFileBytesPerSession;
    File = std::move(Opening);
}

void TVDBTableLocksFile::CloseFile() {
    File.reset();
    MaxSessions = 0;
}

// Called first by the operations below, so a closed file raises the operation's own error code
// before any argument is checked.
TVDBInternalDBDirectAccessFile& TVDBTableLocksFile::Opened(int32_t ErrorCode) const {
    if (!File) throw EVDBException(ErrorCode, "Nil pointer occured");
    return *File;
}

// Only taking a lock raises for a bad session number; unlocking returns false for it instead.
void TVDBTableLocksFile::CheckSession(int32_t Session, int32_t ErrorCode,
                                      const char* Message) const {
    if (Session < 0 || Session >= MaxSessions) throw EVDBException(ErrorCode, Message);
}

int32_t TVDBTableLocksFile::GetFirstPageNo() const {
    return Opened(VDBError::LocksFileNil).GetFirstPageNo();
}

bool TVDBTableLocksFile::LockFile() {
    return Opened(VDBError::LocksFileNil).LockFile();
}
bool TVDBTableLocksFile::UnlockFile() {
    return Opened(VDBError::LocksFileNil).UnlockFile();
}

bool TVDBTableLocksFile::LockTableByte(int32_t Session, uint8_t Type) {
    TVDBInternalDBDirectAccessFile& F = Opened(VDBError::LockTableByteNil);
    // Exclusive has to be refused here: with 10 sessions, type 6 and session 2 would give byte 62,
    // which lies inside the record ID of session 0.
    if (Type == TableExclusiveLock || Type >= TableLockTypeCount) return false;
    CheckSession(Session, VDBError::TableLockSessionRange,
                 "Cannot set table lock. Try to repair database or to increase number of allowed "
                 "connections");
    return F.LockByte(Type * MaxSessions + Session);
}

bool TVDBTableLocksFile::UnlockTableByte(int32_t Session, uint8_t Type) {
    TVDBInternalDBDirectAccessFile& F = Opened(VDBError::UnlockTableByteNil);
    if (Type == TableExclusiveLock || Type >= TableLockTypeCount) return false;
    if (Session < 0 || Session >= MaxSessions) return false;
    return F.UnlockByte(Type * MaxSessions + Session);
}

bool TVDBTableLocksFile::IsLockedByOtherSessions(int32_t Session, uint8_t Type) {
    TVDBInternalDBDirectAccessFile& F = Opened(VDBError::OtherSessionsLockNil);
    if (Type == TableExclusiveLock || Type >= TableLockTypeCount) return false;
    const int32_t Base = Type * MaxSessions;
    // A session number outside the slots owns no byte here, so the whole row of the type counts as
    // other sessions.
    if (Session < 0 || Session >= MaxSessions) return F.IsRegionLocked(Base, MaxSessions);
    // The row is tested in two parts around the session's own byte. With 10 sessions, type 2 and
    // session 3, these are bytes 20..22 and 24..29.
    return F.IsRegionLocked(Base, Session) ||
           F.IsRegionLocked(Base + Session + 1, MaxSessions - Session - 1);
}

// Only tests and takes nothing, so the answer lasts only while other sessions are kept from taking
// bytes. An exclusive request conflicts with every type, so a byte of any type held by another
// session refuses it.
bool TVDBTableLocksFile::CanLock(int32_t Session, uint8_t Type, TVDBEditLocks EditLocks) {
    for (uint8_t Held = 0; Held < TableLockTypeCount; ++Held) {
        if (LockTypesCompatible(Held, Type)) continue;
        // Ignore lifts only the conflict between a write request and edit locks; write and commit
        // locks of other sessions still refuse it.
        if (Held == TableEditLock && EditLocks == TVDBEditLocks::Ignore && Type == TableWriteLock) {
            continue;
        }
        if (IsLockedByOtherSessions(Session, Held)) return false;
    }
    return true;
}

bool TVDBTableLocksFile::LockRecordByte(int32_t Session, const TVDBRecordID& RecordID) {
    TVDBInternalDBDirectAccessFile& F = Opened(VDBError::LockRecordByteNil);
    CheckSession(Session, VDBError::TableLockSessionRange,
                 "Cannot set table lock. Try to repair database or to increase number of allowed "
                 "connections");
    const int32_t Byte = RecordLock * MaxSessions + Session;
    if (!F.LockByte(Byte)) return false;
    // Without its record ID the byte would lock some other record.
    TScopeFail Unlock([&] { LogIfRaises([&] { F.UnlockByte(Byte); }); });
    // Each session has one ID slot, so a later record lock overwrites the earlier ID. With 10
    // sessions, session 3 writes bytes 78..83.
    F.DirectWriteBuffer(RecordID.data(), LockedRecordIDSize,
                        6 * MaxSessions + LockedRecordIDSize * Session);
    return true;
}

bool TVDBTableLocksFile::UnlockRecordByte(int32_t Session, const TVDBRecordID&) {
    TVDBInternalDBDirectAccessFile& F = Opened(VDBError::UnlockRecordByteNil);
    if (Session < 0 || Session >= MaxSessions) return false;
    // The record ID stays in the file; without the lock byte, readers skip it.
    return F.UnlockByte(RecordLock * MaxSessions + Session);
}

bool TVDBTableLocksFile::IsRecordLockedByOthers(int32_t Session, const TVDBRecordID& RecordID) {
    // Raises this method's own error code for a closed file, ahead of the one the next call would
    // raise, and makes File valid for the loop.
    Opened(VDBError::RecordLockedByOthersNil);
    // One test over the row avoids reading slot by slot when no other session has a record lock.
    if (!IsLockedByOtherSessions(Session, RecordLock)) return false;
    for (int32_t Other = 0; Other < MaxSessions; ++Other) {
        if (Other == Session) continue;
        // The slot's ID means something only while its byte is locked; otherwise it may be left
        // over from an earlier lock.
        if (!File->IsByteLocked(RecordLock * MaxSessions + Other)) continue;
        TVDBRecordID Held{};
        const int32_t Read = File->DirectReadBuffer(Held.data(), LockedRecordIDSize,
                                                    6 * MaxSessions + LockedRecordIDSize * Other);
        // An unreadable slot may name any record: treat it as this one.
        if (Read != LockedRecordIDSize || Held == RecordID) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------

TLocksFileLockGuard::~TLocksFileLockGuard() {
    if (!Held) return;
    try {
        File.UnlockFile();
    } catch (...) {
        // The handle is gone and its locks with it.
    }
}

bool TLocksFileLockGuard::TryLock() {
    Held = File.LockFile();
    return Held;
}

bool TLocksFileLockGuard::Release() {
    if (!Held) return true;
    // Cleared before unlocking, so the destructor does not unlock a second time if this attempt
    // fails or raises.
    Held = false;
    return File.UnlockFile();
}

// ---------------------------------------------------------------------------

bool TVDBTableLockList::FindLock(uint8_t Type, int32_t TableID, int32_t& Index) const {
    // AddLock keeps one entry per type and table, so the first match is the only one. Index is
    // left unchanged when nothing matches, and a found index goes stale once RemoveLock erases an
    // entry.
    for (size_t I = 0; I < Locks.size(); ++I) {
        if (Locks[I].LockType == Type && Locks[I].TableID == TableID) {
            Index = static_cast<int32_t>(I);
            return true;
        }
    }
    return false;
}

bool TVDBTableLockList::FindLockWithFlag(uint8_t Type, int32_t TableID, int32_t& Index,
                                         TVDBEditLocks EditLocks) const {
    for (size_t I = 0; I < Locks.size(); ++I) {
        if (Locks[I].LockType == Type && Locks[I].TableID == TableID &&
            Locks[I].EditLocks == EditLocks) {
            Index = static_cast<int32_t>(I);
            return true;
        }
    }
    return false;
}

bool TVDBTableLockList::HasLock(uint8_t Type, int32_t TableID) const {
    int32_t Index = 0;
    return FindLock(Type, TableID, Index);
}

bool TVDBTableLockList::HasLockWithFlag(uint8_t Type, int32_t TableID,
                                        TVDBEditLocks EditLocks) const {
    int32_t Index = 0;
    return FindLockWithFlag(Type, TableID, Index, EditLocks);
}

bool TVDBTableLockList::HasCoveringLock(uint8_t Type, int32_t TableID) const {
    for (const TVDBTableLockEntry& E : Locks) {
        // The same type is skipped because a type covers itself; HasLock answers for that case.
        if (E.TableID != TableID || E.LockType == Type) continue;
        if (Covers(E.LockType, Type)) return true;
    }
    return false;
}

void TVDBTableLockList::AddLock(uint8_t Type, int32_t TableID, TVDBEditLocks EditLocks,
                                bool Physical) {
    int32_t Index = 0;
    // A repeated lock only raises the count: the entry keeps the Physical and EditLocks values of
    // its first call.
    if (FindLock(Type, TableID, Index)) {
        ++Locks[static_cast<size_t>(Index)].Count;
        return;
    }
    Locks.push_back(TVDBTableLockEntry{Type, TableID, 1, Physical, EditLocks});
}

void TVDBTableLockList::RemoveLock(uint8_t Type, int32_t TableID, TVDBUnlockCount Count,
                                   bool& WasPhysical) {
    int32_t Index = 0;
    if (!FindLock(Type, TableID, Index)) {
        throw EVDBException(VDBError::TableLockNotFound,
                            "Cannot remove table lock. Lock not found");
    }
    TVDBTableLockEntry& E = Locks[static_cast<size_t>(Index)];
    --E.Count;
    WasPhysical = false;
    // With a count of 2, the first single removal leaves 1 and reports WasPhysical as false; the
    // second erases the entry and reports its Physical flag. All erases at once, whatever the
    // count.
    if (E.Count <= 0 || Count == TVDBUnlockCount::All) {
        // Must be read before the erase, which invalidates the reference to the entry.
        WasPhysical = E.Physical;
        Locks.erase(Locks.begin() + Index);
    }
}

void TVDBTableLockList::SetPhysical(int32_t Index) {
    Locks[static_cast<size_t>(Index)].Physical = true;
}

// Tables are not compared, so the caller must pass the index of an entry for the table it means.
// An entry of the same type as Type also counts as covered.
bool TVDBTableLockList::IsCoveredLogicalLock(int32_t Index, uint8_t Type) const {
    const TVDBTableLockEntry& E = Locks[static_cast<size_t>(Index)];
    return !E.Physical && Covers(Type, E.LockType);
}

TVDBTableLockList::~TVDBTableLockList() {
    // An exception leaving a destructor would end the program, so the check runs inside
    // LogIfRaises.
    LogIfRaises([this] { CheckEmpty(); });
}

void TVDBTableLockList::CheckEmpty() const {
    if (!Locks.empty())
        throw EVDBException(VDBError::TableLocksStillExist, "Some table locks still exist");
}
