// The change counter, read under the table's read lock as every other read
// of its header is, so a commit of another program is seen whole or not at
// all.
#include "db/components/datasets/change_counter.h"

#include <algorithm>

#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/local_cursor.h"
#include "db/foundation/errors/engine_log.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/databases/disk_table_data.h"
#include "db/storage/databases/disk_table_scopes.h"
#include "db/storage/table/record_manager.h"
#include "db/storage/table/table_data.h"
#include "platform/scope/scope_exit.h"

// Finds the stored table behind the dataset's cursor and returns its change counter, or 0 where
// there is none. For a multi-user disk table it first refreshes the metadata under the read lock.
// The in-memory table lock is held from before the refresh until the counter is read.
int32_t TableChangeCounter(TVDBDataSet& DataSet, int32_t Tries) {
    if (!DataSet.Active()) return 0;
    auto* Cursor = dynamic_cast<TVDBLocalCursor*>(DataSet.GetCursor());
    if (Cursor == nullptr || Cursor->TableData == nullptr) return 0;
    TVDBTableData& Table = *Cursor->TableData;
    TTableLock Guard(Table);
    if (!Table.RecordManager) return 0;
    auto* Disk = dynamic_cast<TVDBDiskTableData*>(&Table);
    if (Disk != nullptr && Disk->Database().MultiUser != 0) {
        const int32_t SessionID = SessionIDOf(Cursor);
        // A Tries of 0 or less still makes one attempt.
        if (Disk->LockTable(
                SessionID, TableReadLock, TVDBEditLocks::Ignore,
                {.Tries = std::max(Tries, 1), .DelayMs = DiskTableLockWait::Read.DelayMs})) {
            TScopeExit Unlock([&] {
                LogIfRaises(
                    [&] { Disk->UnlockTable(SessionID, TableReadLock, TVDBNotHeld::Raise); });
            });
            Disk->RefreshMetadata(SessionID);
            // Disarmed first, or the table would be unlocked twice. Here an unlock error reaches
            // the caller; during unwinding the guard only logs it, so the first error survives.
            Unlock.Release();
            Disk->UnlockTable(SessionID, TableReadLock, TVDBNotHeld::Raise);
        }
    }
    return Table.RecordManager->ChangeCounter;
}
