// A disk table's table and record locks, and the page-cache bookkeeping
// that goes with them.
#include "db/foundation/errors/engine_log.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/databases/disk_table_scopes.h"
#include "db/storage/system/table_lock_manager.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/session.h"

bool InTransactionOf(const TVDBCursor* Cursor) {
    return Cursor != nullptr && Cursor->Session != nullptr && Cursor->Session->InTransaction;
}

bool TVDBDiskTableData::LockTable(int32_t SessionID, uint8_t LockType, TVDBEditLocks EditLocks,
                                  TVDBLockWait Wait) {
    if (!IsMultiUser()) return true;
    TVDBDatabaseTableLockManager* Manager = DiskDatabase->GetTableLockManager();
    if (Manager == nullptr || !LocksFile) {
        throw EVDBException(VDBError::DiskRefreshNoHeaderFile, VDBMsg::PointerIsNil);
    }
    if (!Manager->LockTable(SessionID, LockType, EditLocks, TVDBLockSection::Enter, Wait,
                            *LocksFile)) {
        return false;
    }
    // A writer of this table that died inside its commit gave its locks up
    // with its life: its commit is put back before the table is read.
    try {
        DiskPages().SettleIfCommitCutOff();
    } catch (...) {
        // The table is not read: its lock goes again.
        LogIfRaises([&] {
            Manager->UnlockTable(SessionID, LockType, TVDBUnlockCount::One, TVDBNotHeld::Ignore,
                                 *LocksFile);
        });
        throw;
    }
    TVDBDiskTablePagesCacheManager& Cache = DiskPages().TablePagesCache;
    if (LockType == TableReadLock) Cache.IncReadLocks(SessionID, TableID);
    if (LockType == TableCommitLock) Cache.IncCommitLocks(SessionID, TableID);
    // An edit starts from the counters other processes have committed: the
    // AUTOINC values the caller assigns next must not repeat theirs.
    if ((LockType == TableEditLock || LockType == TableWriteLock) && HeaderFile) {
        ReadTableHeader(SessionID, true);
    }
    return true;
}

bool TVDBDiskTableData::UnlockTable(int32_t SessionID, uint8_t LockType, TVDBNotHeld NotHeld) {
    if (!IsMultiUser()) return true;
    TVDBDatabaseTableLockManager* Manager = DiskDatabase->GetTableLockManager();
    if (Manager == nullptr || !LocksFile) {
        throw EVDBException(VDBError::DiskRefreshNoHeaderFile, VDBMsg::PointerIsNil);
    }
    if (!Manager->UnlockTable(SessionID, LockType, TVDBUnlockCount::One, NotHeld, *LocksFile)) {
        return false;
    }
    TVDBDiskTablePagesCacheManager& Cache = DiskPages().TablePagesCache;
    if (LockType == TableReadLock) Cache.DecReadLocks(SessionID, TableID);
    if (LockType == TableCommitLock) Cache.DecCommitLocks(SessionID, TableID);
    return true;
}

bool TVDBDiskTableData::LockRecord(int32_t SessionID, const TVDBRecordID& RecordID,
                                   TVDBLockWait Wait) {
    if (!IsMultiUser()) return true;
    TVDBDatabaseTableLockManager* Manager = DiskDatabase->GetTableLockManager();
    if (Manager == nullptr || !LocksFile) {
        throw EVDBException(VDBError::DiskRefreshNoHeaderFile, VDBMsg::PointerIsNil);
    }
    return Manager->LockRecord(SessionID, *LocksFile, Wait, RecordID);
}

bool TVDBDiskTableData::UnlockRecord(int32_t SessionID, const TVDBRecordID& RecordID) {
    if (!IsMultiUser()) return true;
    TVDBDatabaseTableLockManager* Manager = DiskDatabase->GetTableLockManager();
    if (Manager == nullptr || !LocksFile) {
        throw EVDBException(VDBError::DiskRefreshNoHeaderFile, VDBMsg::PointerIsNil);
    }
    return Manager->UnlockRecord(SessionID, *LocksFile, RecordID);
}

bool TVDBDiskTableData::CursorHoldsOpenLock(const TVDBCursor* Cursor) const {
    return std::find(CursorsWithOpenLock.begin(), CursorsWithOpenLock.end(), Cursor) !=
           CursorsWithOpenLock.end();
}
