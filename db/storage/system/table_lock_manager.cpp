/*
 * Grants and releases table and record locks by keeping two records in step: the session's
 * in-memory list and the locked bytes in the table's lock file. A request is answered from the
 * list where that is possible; otherwise it is tested and locked in the file and then entered as
 * physical. Releasing first gives the weaker locks that lived only in the list a byte of their
 * own. The commit and transaction steps at the end are built on LockTable and UnlockTable.
 */
#include "db/storage/system/table_lock_manager.h"

#include <chrono>
#include <random>
#include <thread>
#include <utility>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/system/system_file_errors.h"
#include "platform/scope/scope_exit.h"

// The manager's critical section for one call: entered unless the caller
// already holds it, left on every path out, and left while sleeping.
class TLockManagerSection {
public:
    // With Enter false the caller keeps its hold on the section, and neither Pause nor the
    // destructor touches the mutex. The class is not in the unnamed namespace because the header
    // names it.
    TLockManagerSection(TVDBDatabaseTableLockManager& Manager, bool Enter)
        : Manager(Manager), Owned(Enter) {
        if (Owned) Manager.Enter();
    }
    ~TLockManagerSection() {
        if (Owned) Manager.Leave();
    }
    TLockManagerSection(const TLockManagerSection&) = delete;
    TLockManagerSection& operator=(const TLockManagerSection&) = delete;

    void Pause(int32_t Milliseconds) {
        if (Owned) Manager.Leave();
        // Set up before the sleep so that the section is entered again even if Sleep raises;
        // otherwise the destructor would leave a mutex that this thread no longer holds.
        TScopeExit ReEnter([this] {
            if (Owned) Manager.Enter();
        });
        Manager.Sleep(Milliseconds);
    }

private:
    TVDBDatabaseTableLockManager& Manager;
    bool Owned;
};

namespace {

// A lock file opened on a table's identity for one step of a transaction.
class TOpenedLocksFile {
public:
    TOpenedLocksFile(TVDBDiskPageManager* PageManager, int32_t TableID) : File(PageManager) {
        File.OpenFile(TableID);
    }
    TVDBTableLocksFile File;
};

}  // namespace

TVDBDatabaseTableLockManager::TVDBDatabaseTableLockManager(int32_t Sessions,
                                                           TVDBDiskPageManager* Manager)
    : SessionLocks(static_cast<size_t>(std::max(Sessions, 0))),
      MaxSessions(std::max(Sessions, 0)),
      PageManager(Manager) {
    Sleep = [](int32_t Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); };
    NowMs = [] {
        // A steady clock, so that a change of the system time cannot stretch or cut the limit in
        // LockRecord.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // Seeded per manager so that processes refused at the same moment do not retry in step. The
    // remainder stays below Bound: for 50 it is 0 to 49.
    RandomBelow = [Generator = std::minstd_rand(std::random_device{}())](int32_t Bound) mutable {
        if (Bound <= 0) return 0;
        return static_cast<int32_t>(Generator() % static_cast<uint32_t>(Bound));
    };
}

bool TVDBDatabaseTableLockManager::IsExclusiveDatabase() const {
    return PageManager != nullptr && PageManager->GetExclusive();
}

// With 10 slots the valid IDs are 0 to 9; a negative slot count was clamped to 0, which leaves no
// valid ID. The reference points into shared state, so the list is read and changed inside the
// critical section.
TVDBTableLockList& TVDBDatabaseTableLockManager::SessionLockList(int32_t SessionID) {
    if (SessionID < 0 || SessionID >= MaxSessions) {
        throw EVDBException(VDBError::TableLockSessionRange,
                            "Cannot set table lock. Try to repair database or to increase number "
                            "of allowed connections");
    }
    return SessionLocks[static_cast<size_t>(SessionID)];
}

bool TVDBDatabaseTableLockManager::LockTable(int32_t SessionID, uint8_t LockType,
                                             TVDBEditLocks EditLocks, TVDBLockSection InSection,
                                             TVDBLockWait Wait, TVDBTableLocksFile& LocksFile) {
    if (IsExclusiveDatabase()) return true;
    TLockManagerSection Section(*this, InSection == TVDBLockSection::Enter);
    const int32_t Table = LocksFile.GetFirstPageNo();
    TVDBTableLockList& List = SessionLockList(SessionID);

    // A repeated lock adds another entry marked as not physical, so each grant can be matched by
    // its own unlock while the byte is locked once.
    if (List.HasLock(LockType, Table)) {
        // An edit lock is not re-entrant: a second edit of the session waits
        // for the first, as another session's would.
        if (LockType == TableEditLock) return false;
        List.AddLock(LockType, Table, EditLocks, false);
        return true;
    }
    if (List.HasCoveringLock(LockType, Table)) {
        List.AddLock(LockType, Table, TVDBEditLocks::Ignore, false);
        return true;
    }

    // With DelayMs 100 a wait is 50 plus 0 to 49, so 50 to 99 ms. No wait follows the last
    // attempt, and with Tries 0 the answer is false without asking the file.
    const int32_t HalfDelay = Wait.DelayMs / 2;
    for (int32_t Attempt = 0; Attempt < Wait.Tries; ++Attempt) {
        bool Granted = false;
        {
            TLocksFileLockGuard FileLock(LocksFile);
            // Test and byte lock happen under one hold of the file lock; otherwise two processes
            // could both find the table free and both lock conflicting bytes.
            if (FileLock.TryLock() && LocksFile.CanLock(SessionID, LockType, EditLocks)) {
                if (LockType == TableExclusiveLock) {
                    // The exclusive lock takes no session byte: it is the file lock itself, kept
                    // beyond the guard's life. While it is held, other sessions fail at TryLock,
                    // whatever type they ask for.
                    FileLock.Keep();
                } else if (!LocksFile.LockTableByte(SessionID, LockType)) {
                    throw EVDBException(VDBError::CannotSetTableLock, "Cannot set table lock");
                }
                Granted = true;
            }
        }
        if (Granted) {
            List.AddLock(LockType, Table, EditLocks, true);
            return true;
        }
        // The guard's block has ended by here, so the file lock is not held through the sleep.
        if (Attempt + 1 < Wait.Tries) Section.Pause(HalfDelay + RandomBelow(HalfDelay));
    }
    return false;
}

// Gives bytes to entries that so far relied on the lock being released. It has to run while that
// lock is still held: for a table held for write and read, the read byte is locked before the
// write byte goes, so no other session can slip in between.
bool TVDBDatabaseTableLockManager::MakeCoveredLocksPhysical(int32_t SessionID, uint8_t LockType,
                                                            TVDBTableLocksFile& LocksFile,
                                                            TLockManagerSection& Section) {
    TLocksFileLockGuard FileLock(LocksFile);
    // When the exclusive lock is being released the session already holds the file lock, so the
    // guard is left unused and the hold lasts until UnlockFile.
    if (LockType != TableExclusiveLock) {
        bool Held = false;
        // With the defaults of 4500 tries and 20 ms, this sleeps at most 4499 x 20 = 89980 ms,
        // about 90 seconds.
        for (int32_t Attempt = 0; Attempt < ReleaseTries && !Held; ++Attempt) {
            Held = FileLock.TryLock();
            if (!Held && Attempt + 1 < ReleaseTries) Section.Pause(ReleaseDelayMs);
        }
        if (!Held) return false;
    }
    const int32_t Table = LocksFile.GetFirstPageNo();
    TVDBTableLockList& List = SessionLockList(SessionID);
    bool Result = true;
    for (size_t I = 0; I < List.Locks.size(); ++I) {
        if (List.Locks[I].TableID != Table) continue;
        if (!List.IsCoveredLogicalLock(static_cast<int32_t>(I), LockType)) continue;
        const TVDBTableLockEntry& Entry = List.Locks[I];
        Result = Entry.LockType == RecordLock ? LocksFile.LockRecordByte(SessionID, Entry.RecordID)
                                              : LocksFile.LockTableByte(SessionID, Entry.LockType);
        if (Result) List.SetPhysical(static_cast<int32_t>(I));
    }
    return Result;
}

// Takes the entry off the list first and goes to the file only if that entry was physical and no
// other entry of the same type and table remains. False means the byte was not released and the
// entry is back in the list.
bool TVDBDatabaseTableLockManager::UnlockTable(int32_t SessionID, uint8_t LockType,
                                               TVDBUnlockCount Count, TVDBNotHeld NotHeld,
                                               TVDBTableLocksFile& LocksFile) {
    if (IsExclusiveDatabase()) return true;
    TLockManagerSection Section(*this, true);
    const int32_t Table = LocksFile.GetFirstPageNo();
    TVDBTableLockList& List = SessionLockList(SessionID);
    int32_t Index = 0;
    if (!List.FindLock(LockType, Table, Index)) {
        // With Raise the call goes on to RemoveLock, which reports the missing entry as
        // TableLockNotFound.
        if (NotHeld == TVDBNotHeld::Ignore) return true;
    }
    const TVDBTableLockEntry Removed = Index < static_cast<int32_t>(List.Locks.size())
                                           ? List.Locks[static_cast<size_t>(Index)]
                                           : TVDBTableLockEntry{};
    bool WasPhysical = false;
    List.RemoveLock(LockType, Table, Count, WasPhysical);
    if (!WasPhysical || List.HasLock(LockType, Table)) return true;

    // From here the entry is gone from the list while its byte is still
    // held: put it back on every path that does not release the byte (the
    // list has just given up its room, so the push allocates nothing).
    bool Released = false;
    // Declared after Section and so destroyed before it: the list is changed while the critical
    // section is still held.
    TScopeExit PutBack([&] {
        if (!Released) List.Locks.push_back(Removed);
    });
    if (MakeCoveredLocksPhysical(SessionID, LockType, LocksFile, Section)) {
        for (int32_t Attempt = 0; Attempt < ReleaseTries && !Released; ++Attempt) {
            if (LockType == TableExclusiveLock) {
                Released = LocksFile.UnlockFile();
            } else {
                TLocksFileLockGuard FileLock(LocksFile);
                if (FileLock.TryLock()) {
                    if (!LocksFile.UnlockTableByte(SessionID, LockType)) {
                        throw EVDBException(VDBError::CannotUnlockTable, "Cannot unlock table");
                    }
                    Released = true;
                }
            }
            if (!Released && Attempt + 1 < ReleaseTries) Section.Pause(ReleaseDelayMs);
        }
    }
    return Released;
}

bool TVDBDatabaseTableLockManager::LockRecord(int32_t SessionID, TVDBTableLocksFile& LocksFile,
                                              TVDBLockWait Wait, const TVDBRecordID& RecordID) {
    // An exclusively opened database takes no locks; nor may it write record
    // IDs into the lock file, which a read-only one could not.
    if (IsExclusiveDatabase()) return true;
    // Taken before entering the section, so time spent waiting for other threads counts towards
    // the limit.
    const int64_t Start = NowMs();
    TLockManagerSection Section(*this, true);
    const int32_t Table = LocksFile.GetFirstPageNo();
    TVDBTableLockList& List = SessionLockList(SessionID);
    // A session has one record lock per table, even for the same record. A second request is
    // refused at once, since waiting inside this call would not free the first.
    if (List.HasLock(RecordLock, Table)) return false;
    // A write lock taken with Ignore can stand beside another session's edit lock, so it does not
    // prove the record free. Only one taken with Respect, or the exclusive lock, lets the file
    // test be skipped.
    if (List.HasLock(TableExclusiveLock, Table) ||
        List.HasLockWithFlag(TableWriteLock, Table, TVDBEditLocks::Respect)) {
        List.AddLock(RecordLock, Table, TVDBEditLocks::Ignore, false);
        List.Locks.back().RecordID = RecordID;
        return true;
    }
    // Multiplied in 64 bits so that large waits do not overflow. With 15 tries of 100 ms the limit
    // is 1500 ms, which slow attempts can use up before the tries run out.
    const int64_t Limit = int64_t{Wait.DelayMs} * Wait.Tries;
    for (int32_t Attempt = 0; Attempt < Wait.Tries; ++Attempt) {
        bool Granted = false;
        {
            TLocksFileLockGuard FileLock(LocksFile);
            if (FileLock.TryLock() && !LocksFile.IsRecordLockedByOthers(SessionID, RecordID)) {
                if (!LocksFile.LockRecordByte(SessionID, RecordID)) {
                    throw EVDBException(VDBError::CannotLockRecord, "Cannot lock record");
                }
                Granted = true;
            }
        }
        if (Granted) {
            List.AddLock(RecordLock, Table, TVDBEditLocks::Ignore, true);
            List.Locks.back().RecordID = RecordID;
            return true;
        }
        if (Attempt + 1 >= Wait.Tries) break;
        Section.Pause(Wait.DelayMs);
        if (NowMs() - Start >= Limit) break;
    }
    return false;
}

// The entry is found by type and table alone, which is enough because LockRecord allows one record
// lock per session and table.
bool TVDBDatabaseTableLockManager::UnlockRecord(int32_t SessionID, TVDBTableLocksFile& LocksFile,
                                                const TVDBRecordID& RecordID) {
    if (IsExclusiveDatabase()) return true;
    TLockManagerSection Section(*this, true);
    const int32_t Table = LocksFile.GetFirstPageNo();
    TVDBTableLockList& List = SessionLockList(SessionID);
    int32_t Index = 0;
    if (!List.FindLock(RecordLock, Table, Index)) return false;
    const TVDBTableLockEntry Removed = List.Locks[static_cast<size_t>(Index)];
    bool WasPhysical = false;
    List.RemoveLock(RecordLock, Table, TVDBUnlockCount::One, WasPhysical);
    if (!WasPhysical) return true;
    // Back into the list unless the byte is released (no allocation: the
    // list has just given up its room).
    TScopeExit PutBack([&] { List.Locks.push_back(Removed); });
    for (int32_t Attempt = 0; Attempt < ReleaseTries; ++Attempt) {
        TLocksFileLockGuard FileLock(LocksFile);
        if (FileLock.TryLock()) {
            if (!LocksFile.UnlockRecordByte(SessionID, RecordID)) {
                throw EVDBException(VDBError::CannotUnlockRecord, "Cannot unlock record");
            }
            // Disarmed only once the byte is free; a raise or running out of attempts puts the
            // entry back.
            PutBack.Release();
            return true;
        }
        if (Attempt + 1 < ReleaseTries) Section.Pause(ReleaseDelayMs);
    }
    return false;
}

namespace {

// Answers a copy, because the callers lock and unlock inside their loops and so change the list. A
// table held twice appears twice.
std::vector<int32_t> TablesWithLock(const TVDBTableLockList& List, uint8_t Type) {
    std::vector<int32_t> Tables;
    for (const TVDBTableLockEntry& E : List.Locks) {
        if (E.LockType == Type) Tables.push_back(E.TableID);
    }
    return Tables;
}

}  // namespace

bool TVDBDatabaseTableLockManager::LockModifiedTablesForCommit(int32_t SessionID) {
    TLockManagerSection Section(*this, true);
    TVDBTableLockList& List = SessionLockList(SessionID);
    if (List.Locks.empty()) return true;
    auto ReleaseCommitLocks = [&] {
        for (const int32_t Table : TablesWithLock(List, TableCommitLock)) {
            TOpenedLocksFile Locks(PageManager, Table);
            UnlockTable(SessionID, TableCommitLock, TVDBUnlockCount::One, TVDBNotHeld::Raise,
                        Locks.File);
            // UnlockTable's answer is not needed: if the byte was not released, the entry was put
            // back and is found here.
            if (List.HasLock(TableCommitLock, Table)) {
                throw EVDBException(VDBError::CommitLocksStillExist,
                                    "Some table locks still exist");
            }
        }
    };
    bool Locked = true;
    {
        // The commit locks already taken would keep every reader of those
        // tables out until the transaction ends: give them back, then report
        // the first failure, not a follow-up one.
        TScopeFail GiveBack([&] { LogIfRaises([&] { ReleaseCommitLocks(); }); });
        for (const int32_t Table : TablesWithLock(List, TableWriteLock)) {
            if (List.HasCoveringLock(TableCommitLock, Table)) continue;
            TOpenedLocksFile Locks(PageManager, Table);
            // By default a request that stays refused sleeps 899 times for 50 to 99 ms, so about
            // 45 to 89 seconds for one table.
            Locked = LockTable(SessionID, TableCommitLock, TVDBEditLocks::Ignore,
                               TVDBLockSection::AlreadyHeld, TransactionLockWait, Locks.File);
            if (!Locked) break;
        }
    }
    if (Locked) return true;
    ReleaseCommitLocks();
    return false;
}

// The order matters: edit locks are secured before a write or commit lock is released. Where a
// lock still held covers the edit lock, it is entered in the list only, and UnlockTable gives it a
// byte when the covering lock goes. If an edit lock cannot be had, the write and commit locks all
// stay in place.
bool TVDBDatabaseTableLockManager::ReleaseTransactionLocks(int32_t SessionID) {
    TLockManagerSection Section(*this, true);
    TVDBTableLockList& List = SessionLockList(SessionID);

    // A record still being edited after the transaction keeps an edit lock
    // on its table.
    bool EditLocksKept = true;
    for (const int32_t Table : TablesWithLock(List, RecordLock)) {
        if (List.HasLock(TableEditLock, Table)) continue;
        TOpenedLocksFile Locks(PageManager, Table);
        EditLocksKept = LockTable(SessionID, TableEditLock, TVDBEditLocks::Ignore,
                                  TVDBLockSection::AlreadyHeld, TransactionLockWait, Locks.File);
        if (!EditLocksKept) break;
    }
    if (!EditLocksKept) return false;

    // One pass over the transaction's locks: an entry whose byte cannot be
    // released is put back by UnlockTable and reported, never retried
    // forever.
    bool AllReleased = true;
    std::vector<std::pair<uint8_t, int32_t>> Held;
    for (const TVDBTableLockEntry& E : List.Locks) {
        if (E.LockType == TableWriteLock || E.LockType == TableCommitLock) {
            Held.emplace_back(E.LockType, E.TableID);
        }
    }
    for (const auto& [Type, Table] : Held) {
        TOpenedLocksFile Locks(PageManager, Table);
        // All removes every entry of the type for this table at once. With two write entries for
        // one table, the second call finds none left, and Ignore makes that count as released.
        if (!UnlockTable(SessionID, Type, TVDBUnlockCount::All, TVDBNotHeld::Ignore, Locks.File)) {
            AllReleased = false;
        }
    }
    return AllReleased;
}
