// The multi-user frames of a disk table's operations, and the lock waits
// the table uses: the read lock around reads, and the commit lock (or, in a
// transaction, the write lock) around changes. Both do nothing in a
// single-user database.
#pragma once

#include <cstdint>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/databases/database_errors.h"
#include "db/storage/databases/disk_table_data.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/system/lock_wait.h"
#include "db/storage/system/table_locks.h"
#include "platform/scope/scope_exit.h"

class TVDBCursor;

// Lock waits of a table's open, reads and writes.
namespace DiskTableLockWait {
inline constexpr TVDBLockWait Open{.Tries = 50, .DelayMs = 100};
inline constexpr TVDBLockWait Read{.Tries = 2250, .DelayMs = 40};
inline constexpr TVDBLockWait Write{.Tries = 900, .DelayMs = 100};
}  // namespace DiskTableLockWait

// Whether the cursor's session is inside a transaction.
bool InTransactionOf(const TVDBCursor* Cursor);

// The multi-user read wrapper: a table read lock, the header re-read and the
// table marked active for the page cache, all undone when the scope ends.
class TTableReadLock {
public:
    TTableReadLock(TVDBDiskTableData& Table, int32_t SessionID)
        : Table(Table), SessionID(SessionID) {}
    ~TTableReadLock() {
        if (Pushed) Table.DiskPages().TablePagesCache.RemoveActiveTable(SessionID, Table.TableID);
        if (Locked) {
            LogIfRaises([&] { Table.UnlockTable(SessionID, TableReadLock, TVDBNotHeld::Raise); });
        }
    }
    TTableReadLock(const TTableReadLock&) = delete;
    TTableReadLock& operator=(const TTableReadLock&) = delete;

    bool Acquire() {
        if (!Table.LockTable(SessionID, TableReadLock, TVDBEditLocks::Ignore,
                             DiskTableLockWait::Read)) {
            return false;
        }
        Locked = true;
        Table.RefreshMetadata(SessionID);
        Table.DiskPages().TablePagesCache.PushActiveTable(SessionID, Table.TableID);
        Pushed = true;
        return true;
    }
    void AcquireOrRaise(int32_t ErrorCode) {
        if (!Acquire()) throw EVDBException(ErrorCode, VDBMsg::TableIsLocked);
    }

private:
    TVDBDiskTableData& Table;
    int32_t SessionID;
    bool Locked = false;
    bool Pushed = false;
};

// The multi-user frame of a change: outside a transaction the table's commit
// lock for the whole change and its commit, so no other process writes the
// table meanwhile; inside one the write lock, kept until the transaction
// ends. Then the header is re-read (keeping the counters this process has
// already advanced for the change) and the table marked active.
class TTableWriteScope {
public:
    TTableWriteScope(TVDBDiskTableData& Table, int32_t SessionID, bool InTransaction,
                     bool KeepOwnCounters)
        : Table(Table), SessionID(SessionID) {
        if (!Table.IsMultiUser()) return;
        const uint8_t Type = InTransaction ? TableWriteLock : TableCommitLock;
        if (!Table.LockTable(SessionID, Type, TVDBEditLocks::Ignore, DiskTableLockWait::Write)) {
            throw EVDBException(VDBError::DiskCommitLocksFailed,
                                "Cannot commit changes. Locks of modified tables failed");
        }
        // The write lock belongs to the transaction and goes at its end;
        // taking it has read the header already.
        if (!InTransaction) {
            HeldType = Type;
            TScopeFail Unlock([this] { Release(); });
            Table.ReadTableHeader(SessionID, KeepOwnCounters);
        }
        Table.DiskPages().TablePagesCache.PushActiveTable(SessionID, Table.TableID);
        Pushed = true;
    }
    ~TTableWriteScope() { Release(); }
    TTableWriteScope(const TTableWriteScope&) = delete;
    TTableWriteScope& operator=(const TTableWriteScope&) = delete;

private:
    void Release() {
        if (Pushed) Table.DiskPages().TablePagesCache.RemoveActiveTable(SessionID, Table.TableID);
        Pushed = false;
        if (HeldType >= 0) {
            LogIfRaises([&] {
                Table.UnlockTable(SessionID, static_cast<uint8_t>(HeldType), TVDBNotHeld::Raise);
            });
        }
        HeldType = -1;
    }

    TVDBDiskTableData& Table;
    int32_t SessionID;
    int32_t HeldType = -1;
    bool Pushed = false;
};
