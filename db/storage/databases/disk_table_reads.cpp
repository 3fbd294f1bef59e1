// A disk table's reads (each under a table read lock in multi-user mode)
// and its physical record numbers.
#include "db/foundation/streams/endian.h"
#include "db/storage/databases/disk_table_scopes.h"
#include "db/storage/databases/stored_damage.h"
#include "db/storage/records/disk_blob_manager.h"
#include "db/storage/records/disk_record_manager.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/field_manager.h"
#include "db/storage/table/index_manager.h"
#include "platform/scope/scope_exit.h"

// --- Physical record numbers -----------------------------------------------

int64_t TVDBDiskTableData::GetRecordCountUpToPage(int32_t SessionID) {
    TTableLock Guard(*this);
    int32_t LastPage = 0;
    // When no last record page is found the result is 1 rather than 0, and the page arithmetic
    // below is skipped.
    if (!Records().GetLastRecordPage(SessionID, LastPage)) return 1;
    // Pages count from zero, so a last page of 4 with 10 records to a page gives (4 + 1) * 10 =
    // 50. That counts slots, filled or not, so it bounds the record count from above.
    return (int64_t{LastPage} + 1) * Records().GetRecordsPerPage();
}

// The ID holds a 32-bit page number, then a 16-bit slot at byte 4. With 10 records to a page, page
// 3 slot 4 becomes 3 * 10 + 4 = 34; widening to 64 bits before multiplying keeps large page
// numbers from overflowing.
int64_t TVDBDiskTableData::RecordIDToRecNo(const TVDBRecordID& RecordID) {
    return int64_t{LoadInt32(RecordID.data())} * Records().GetRecordsPerPage() +
           LoadUInt16(RecordID.data() + 4);
}

// Inverse of RecordIDToRecNo: at 10 records to a page, 34 splits into page 34 / 10 = 3 and slot 34
// % 10 = 4. RecNo must not be negative and its page must fit 32 bits, since the casts narrow
// without a check.
void TVDBDiskTableData::RecNoToRecordID(TVDBRecordID& RecordID, int64_t RecNo) {
    const int64_t PerPage = Records().GetRecordsPerPage();
    RecordID =
        MakeRecordID(static_cast<int32_t>(RecNo / PerPage), static_cast<uint16_t>(RecNo % PerPage));
}

// --- Reads -----------------------------------------------------------------

void TVDBDiskTableData::RefreshTemporaryIndexes(TVDBCursor* Cursor) {
    bool Rebuilt = false;
    IndexManager->RebuildTemporaryIndexes(Cursor, Rebuilt);
    if (Rebuilt && TemporaryPages) TemporaryPages->Commit(SessionIDOf(Cursor));
}

uint8_t TVDBDiskTableData::GetRecord(TVDBCursor* Cursor, uint8_t GetMode) {
    return MarkingStoredDamage([&] { return GetRecordUnmarked(Cursor, GetMode); },
                               [this] { MarkForRepair(); });
}

uint8_t TVDBDiskTableData::GetRecordUnmarked(TVDBCursor* Cursor, uint8_t GetMode) {
    TTableLock Guard(*this);
    // The record about to be read overwrites the buffer's BLOB handles, so
    // the values cached for the record it held go first; otherwise every
    // value read while walking a table stays in memory until it closes.
    // Values an edit changed stay. A table without BLOB fields has none.
    if (BlobManager && Cursor->RecordBuffer != nullptr &&
        BlobManager->GetFieldManager()->HasBlobFields())
        BlobManager->FreeRecordBlobs(Cursor->RecordBuffer, false);
    // Single-user mode needs neither the read lock nor the refresh of temporary indexes.
    if (!IsMultiUser()) return GetRecordUnderLock(Cursor, GetMode);
    TTableReadLock Read(*this, SessionIDOf(Cursor));
    // A lock that cannot be had comes back as a result code here, whereas Locate, FindKey and the
    // record number methods raise an error.
    if (!Read.Acquire()) return GetResultError;
    // Must follow the lock and precede the read, so that a walk by a temporary index uses the
    // rebuilt one.
    RefreshTemporaryIndexes(Cursor);
    return GetRecordUnderLock(Cursor, GetMode);
}

bool TVDBDiskTableData::Locate(TVDBCursor* Cursor, TVDBExpression* Expression) {
    return MarkingStoredDamage([&] { return LocateUnmarked(Cursor, Expression); },
                               [this] { MarkForRepair(); });
}

bool TVDBDiskTableData::LocateUnmarked(TVDBCursor* Cursor, TVDBExpression* Expression) {
    TTableLock Guard(*this);
    // The qualified call reaches the base class; a plain Locate would enter this class's wrapper
    // again and recurse without end.
    if (!IsMultiUser()) return TVDBTableData::Locate(Cursor, Expression);
    TTableReadLock Read(*this, SessionIDOf(Cursor));
    Read.AcquireOrRaise(VDBError::DiskLocateLocked);
    return TVDBTableData::Locate(Cursor, Expression);
}

bool TVDBDiskTableData::FindKey(TVDBCursor* Cursor, uint8_t ConditionType) {
    return MarkingStoredDamage([&] { return FindKeyUnmarked(Cursor, ConditionType); },
                               [this] { MarkForRepair(); });
}

bool TVDBDiskTableData::FindKeyUnmarked(TVDBCursor* Cursor, uint8_t ConditionType) {
    TTableLock Guard(*this);
    if (!IsMultiUser()) return FindKeyUnderLock(Cursor, ConditionType);
    TTableReadLock Read(*this, SessionIDOf(Cursor));
    Read.AcquireOrRaise(VDBError::DiskFindKeyLocked);
    return FindKeyUnderLock(Cursor, ConditionType);
}

void TVDBDiskTableData::SetRecNo(TVDBCursor* Cursor, int64_t RecNo) {
    TTableLock Guard(*this);
    if (!IsMultiUser()) return TVDBTableData::SetRecNo(Cursor, RecNo);
    TTableReadLock Read(*this, SessionIDOf(Cursor));
    Read.AcquireOrRaise(VDBError::DiskSetRecNoLocked);
    TVDBTableData::SetRecNo(Cursor, RecNo);
}

int64_t TVDBDiskTableData::GetRecNo(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    if (!IsMultiUser()) return TVDBTableData::GetRecNo(Cursor);
    TTableReadLock Read(*this, SessionIDOf(Cursor));
    Read.AcquireOrRaise(VDBError::DiskGetRecNoLocked);
    return TVDBTableData::GetRecNo(Cursor);
}

void TVDBDiskTableData::InternalSetRecNo(TVDBCursor* Cursor, int64_t RecNo) {
    TTableLock Guard(*this);
    // Declared outside the mode test so that it lives until the method returns; inside the if
    // block it would be gone before GoToOrdinal ran.
    TTableReadLock Read(*this, SessionIDOf(Cursor));
    if (IsMultiUser()) Read.AcquireOrRaise(VDBError::DiskInternalSetRecNoLocked);
    Records().GoToOrdinal(SessionIDOf(Cursor), Cursor->RecordID, RecNo);
}

int64_t TVDBDiskTableData::InternalGetRecNo(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    TTableReadLock Read(*this, SessionIDOf(Cursor));
    if (IsMultiUser()) Read.AcquireOrRaise(VDBError::DiskInternalGetRecNoLocked);
    // Stays the answer if GetOrdinal sets no position.
    int64_t Position = -1;
    Records().GetOrdinal(SessionIDOf(Cursor), Cursor->RecordID, Position);
    return Position;
}

int64_t TVDBDiskTableData::InternalGetRecordCount(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    if (!RecordManager) {
        throw EVDBException(VDBError::DiskRecordCountLocked, VDBMsg::NilPointer);
    }
    if (IsMultiUser()) {
        const int32_t SessionID = SessionIDOf(Cursor);
        if (!LockTable(SessionID, TableReadLock, TVDBEditLocks::Ignore, DiskTableLockWait::Read)) {
            throw EVDBException(VDBError::DiskRecordCountLocked, VDBMsg::TableIsLocked);
        }
        {
            // Runs only when RefreshMetadata throws. An unlock error is logged instead of raised,
            // because a second exception escaping during unwinding would end the program. The
            // enclosing braces retire this guard before the normal unlock, which therefore cannot
            // trigger a second one.
            TScopeFail Unlock([&] {
                LogIfRaises([&] { UnlockTable(SessionID, TableReadLock, TVDBNotHeld::Raise); });
            });
            RefreshMetadata(SessionID);
        }
        UnlockTable(SessionID, TableReadLock, TVDBNotHeld::Raise);
    }
    // In multi-user mode this is the count just refreshed; in single-user mode it is the one
    // already in memory.
    return RecordManager->RecordCount;
}

int64_t TVDBDiskTableData::GetLastAutoincValue(int32_t FieldNo, TVDBBaseSession* Session) {
    TTableLock Guard(*this);
    return FieldManager->GetLastAutoincValue(Session, FieldNo);
}
