// The disk page manager's locks: byte locks on the database file for the
// tables, the header (which settles a journal left behind by a holder that
// died inside a commit), the next object ID and page bytes.
#include "db/storage/pages/disk_page_manager.h"

bool TVDBDiskPageManager::LockTables() {
    return DatabaseFile.LockByte(1, LockAreaPos + LockArea::TablesLock);
}
bool TVDBDiskPageManager::UnlockTables() {
    return DatabaseFile.UnlockByte(1, LockAreaPos + LockArea::TablesLock);
}

bool TVDBDiskPageManager::LockHeader() {
    if (HeaderLockCount > 0) {
        ++HeaderLockCount;
        return true;
    }
    if (!DatabaseFile.LockByte(1, LockAreaPos + LockArea::HeaderLock)) return false;
    HeaderLockCount = 1;
    ChangeCountMoved = false;
    CountReadUnderLock = false;
    if (!PositionsKnown || Settling || !UseJournal || !DatabaseFile.CanWrite()) return true;
    // Whoever held the lock before may have died inside a commit: the first
    // thing done under the lock is putting that commit back. Only a file
    // other processes write can have had such a holder since this one
    // opened it; every holder reads the header first, and state 1 there
    // tells (ReadDatabaseHeader). This process's own commit that could not
    // be put back is settled at once.
    if (JournalLeftHot) {
        try {
            SettleJournal();
        } catch (...) {
            UnlockHeader();
            throw;
        }
    } else if (MultiUser) {
        SettleOnHeaderRead = true;
    }
    return true;
}

bool TVDBDiskPageManager::UnlockHeader() {
    if (HeaderLockCount <= 0 || !DatabaseFile.GetIsOpen()) return false;
    if (--HeaderLockCount > 0) return true;
    SettleOnHeaderRead = false;
    ChangeCountMoved = false;
    CountReadUnderLock = false;
    return DatabaseFile.UnlockByte(1, LockAreaPos + LockArea::HeaderLock);
}

bool TVDBDiskPageManager::LockNextObjectID() {
    return DatabaseFile.LockByte(1, NextObjectIDPos);
}
bool TVDBDiskPageManager::UnlockNextObjectID() {
    return DatabaseFile.GetIsOpen() && DatabaseFile.UnlockByte(1, NextObjectIDPos);
}

bool TVDBDiskPageManager::LockPageByte(int32_t PageNo, int32_t Offset) {
    return DatabaseFile.LockByte(1, GetPagePosition(PageNo) + Offset);
}
bool TVDBDiskPageManager::UnlockPageByte(int32_t PageNo, int32_t Offset) {
    return DatabaseFile.UnlockByte(1, GetPagePosition(PageNo) + Offset);
}
bool TVDBDiskPageManager::IsPageByteLocked(int32_t PageNo, int32_t Offset) {
    return DatabaseFile.IsByteLocked(GetPagePosition(PageNo) + Offset);
}
bool TVDBDiskPageManager::IsPageRegionLocked(int32_t PageNo, int32_t Offset, int32_t Count) {
    return DatabaseFile.IsRegionLocked(Count, GetPagePosition(PageNo) + Offset);
}
