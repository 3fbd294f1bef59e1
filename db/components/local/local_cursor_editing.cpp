// The local cursor's record protocol: table and record locks, begin edit,
// cancel, post and delete with their conflict checks, the automatic
// transactions and the constraint check.
#include <cstring>
#include <exception>
#include <vector>

#include "db/components/local/cursor_lock.h"
#include "db/components/local/disk_database_access.h"
#include "db/components/local/engine_error.h"
#include "db/components/local/local_cursor.h"
#include "db/components/local/lock_waits.h"
#include "db/components/local/table_blobs.h"
#include "db/foundation/containers/index_position_cache.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/btree/key_path.h"
#include "db/storage/table/constraint_manager.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_data.h"
#include "platform/scope/scope_exit.h"

namespace R = VDBEngineResult;

namespace {

// Lock types of the record protocol.
constexpr uint8_t LockEdit = 2;
// Taken in place of both LockEdit and LockWrite while the session is in a transaction. The cancel,
// post and delete here do not release it once the operation has run.
constexpr uint8_t LockInTransaction = 3;
// Held for the length of one post or delete outside a transaction; for an update it comes on top
// of the LockEdit kept since BeginEdit.
constexpr uint8_t LockWrite = 4;

// Bookmark flag of a record buffer whose record was just inserted.
constexpr uint8_t BookmarkInserted = 3;

}  // namespace

// Without a session the number is 0.
int32_t TVDBLocalCursor::SessionIDValue() const {
    return Session != nullptr ? Session->SessionID : 0;
}

bool TVDBLocalCursor::InTransaction() const {
    return Session != nullptr && Session->InTransaction;
}

// Tells whether the record protocol needs session locks at all. The null tests come first, so it
// also answers false on a closed cursor.
bool TVDBLocalCursor::MultiUserDiskTable() const {
    return Session != nullptr && Session->MultiUser && TableData != nullptr &&
           DiskDatabaseAccess().IsDiskTable(*TableData);
}

// True means the caller may go on: either the lock was taken or the table is not on disk and needs
// none. False means it was not had within Wait.
bool TVDBLocalCursor::LockTable(uint8_t LockType, TVDBLockWait Wait, TVDBEditLocks EditLocks) {
    if (TableData == nullptr) {
        throw EVDBException(VDBError::CursorLockTableNoTable, VDBMsg::PointerIsNil);
    }
    if (!DiskDatabaseAccess().IsDiskTable(*TableData)) return true;
    return DiskDatabaseAccess().LockTable(*TableData, SessionIDValue(), LockType, EditLocks, Wait);
}

// NotHeld says what a lock that is not held means: Raise makes it an error, Ignore lets it pass.
bool TVDBLocalCursor::UnlockTable(uint8_t LockType, TVDBNotHeld NotHeld) {
    if (TableData == nullptr) {
        throw EVDBException(VDBError::CursorUnlockTableNoTable, VDBMsg::PointerIsNil);
    }
    if (!DiskDatabaseAccess().IsDiskTable(*TableData)) return true;
    return DiskDatabaseAccess().UnlockTable(*TableData, SessionIDValue(), LockType, NotHeld);
}

// Single tries with the cursor's lock left during each sleep, so that the
// other cursors of the process go on meanwhile.
bool TVDBLocalCursor::LockTableReleasingBetweenTries(uint8_t LockType, TVDBLockWait Wait) {
    // With Tries at 3 there are three attempts and two sleeps. The break after the last attempt
    // comes before Unlock, so the cursor's lock is held on return whether or not the table lock
    // was had.
    for (int32_t Try = 1; Try <= Wait.Tries; ++Try) {
        if (LockTable(LockType, LockWaitOnce)) return true;
        if (Try == Wait.Tries) break;
        // The caller must hold the cursor's lock on entry. While it is left, others may change the
        // table, so nothing learned about the record before this call can be relied on; post and
        // delete read it again afterwards.
        Unlock();
        LockWaitSleep(Wait.DelayMs);
        Lock();
    }
    return false;
}

// Moves the caller's record to Saved and reads the stored one over RecordBuffer. After comparing
// the two, the caller has to copy Saved back if it still needs its own values.
uint8_t TVDBLocalCursor::RereadCurrent(std::vector<unsigned char>& Saved) {
    Saved.assign(RecordBuffer, RecordBuffer + RecordBufferSize);
    return TableData->GetRecord(this, GetModeCurrent);
}

// Reports refusals through LastErrorCode, not by raising. On success with a multi-user disk table,
// the table and record locks stay held until PostRecord or CancelEdit gives them back.
void TVDBLocalCursor::BeginEdit() {
    TCursorLock Guard(*this);
    LastErrorCode = R::OK;
    Inserting = false;
    if (IsTemporaryTable(*TableData)) {
        LastErrorCode = R::TemporaryUpdate;
        return;
    }
    if (!MultiUserDiskTable()) return;
    TVDBDiskDatabaseAccess& Disk = DiskDatabaseAccess();
    const int32_t SessionID = SessionIDValue();
    const uint8_t Type = InTransaction() ? LockInTransaction : LockEdit;
    if (!Disk.LockTable(*TableData, SessionID, Type, TVDBEditLocks::Ignore,
                        TVDBCursorLockWaits::EditTable)) {
        LastErrorCode = R::TableLocked;
        return;
    }
    // The table lock comes first and the record lock second, as in DeleteRecord. If the record is
    // held elsewhere, the table lock just taken is returned, so a refused edit leaves neither
    // behind.
    if (!Disk.LockRecord(*TableData, SessionID, RecordID, TVDBCursorLockWaits::EditRecord)) {
        Disk.UnlockTable(*TableData, SessionID, Type, TVDBNotHeld::Raise);
        LastErrorCode = R::RecordLocked;
        return;
    }
    const auto Unlock = [&] {
        Disk.UnlockRecord(*TableData, SessionID, RecordID);
        Disk.UnlockTable(*TableData, SessionID, Type, TVDBNotHeld::Raise);
    };
    TScopeExit UnlockAfterFailure([&Unlock] { LogIfRaises(Unlock); });
    std::vector<unsigned char> Saved;
    // The record is compared only once it is locked, so no other session can change it between
    // this check and the edit. A record that is gone gives DeletedOnUpdate, one that differs from
    // what the cursor showed gives ModifiedOnUpdate.
    if (RereadCurrent(Saved) != GetResultOK) {
        LastErrorCode = R::DeletedOnUpdate;
    } else if (!TableData->FieldManager->RecordBuffersEqual(Saved.data(), RecordBuffer)) {
        LastErrorCode = R::ModifiedOnUpdate;
    }
    // After a refusal the buffer shows the record as the cursor had it before.
    if (LastErrorCode != R::OK) std::memcpy(RecordBuffer, Saved.data(), Saved.size());
    // From here the unlock is done openly, so that its errors reach the caller, and only after a
    // refusal: a successful edit keeps its locks.
    UnlockAfterFailure.Release();
    if (LastErrorCode != R::OK) Unlock();
}

// Gives up an insert or an edit: closes the writable streams, frees the BLOB values and, for an
// edit, returns the locks of BeginEdit.
void TVDBLocalCursor::CancelEdit(bool IsInsert) {
    TCursorLock Guard(*this);
    LastErrorCode = R::OK;
    Inserting = false;
    // Must come before the BLOBs are cleared, since closing a writable stream saves its value into
    // the record.
    FreeBlobStreams(true);
    TVDBDiskDatabaseAccess& Disk = DiskDatabaseAccess();
    if (Disk.IsDiskTable(*TableData)) Disk.ClearRecordBlobs(*TableData, RecordBuffer);
    if (IsInsert) {
        TableData->FreeRecordBlobs(RecordBuffer);
    } else {
        // The values the edit wrote and no stored record holds go now.
        CancelTableRecordBlobs(*TableData, this);
    }
    // In a transaction BeginEdit took LockInTransaction instead of LockEdit, so only the record
    // lock is returned here.
    if (MultiUserDiskTable() && !IsInsert) {
        Disk.UnlockRecord(*TableData, SessionIDValue(), RecordID);
        if (!InTransaction())
            Disk.UnlockTable(*TableData, SessionIDValue(), LockEdit, TVDBNotHeld::Raise);
    }
}

// The outcome is left in LastErrorCode and LastErrorText. After CheckFailed the edit or insert is
// still open, with its streams and Inserting unchanged, so the values can be corrected and posted
// again.
void TVDBLocalCursor::PostRecord(bool IsInsert) {
    if (IsInsert && PostPlainAppend()) return;
    TCursorLock Guard(*this);
    LastErrorCode = R::OK;
    LastErrorText.clear();
    if (!MultiUserDiskTable()) {
        PostProper(IsInsert);
        if (LastErrorCode != R::CheckFailed) Inserting = false;
        return;
    }
    TVDBDiskDatabaseAccess& Disk = DiskDatabaseAccess();
    const int32_t SessionID = SessionIDValue();
    const uint8_t Type = InTransaction() ? LockInTransaction : LockWrite;
    if (!LockTableReleasingBetweenTries(Type, TVDBCursorLockWaits::PostTable)) {
        // The locks of begin edit stay: the dataset may post again or cancel.
        LastErrorCode = R::TableLocked;
        return;
    }
    auto ReleaseLocks = [&] {
        // A finished update, stored or refused, also ends the locks of BeginEdit. After
        // CheckFailed they stay with the open edit, and only the write lock of this attempt goes.
        if (!IsInsert && LastErrorCode != R::CheckFailed) {
            Disk.UnlockRecord(*TableData, SessionID, RecordID);
            // Within a transaction LockEdit was not what BeginEdit took, so its absence is ignored
            // there; outside one it is an error.
            Disk.UnlockTable(*TableData, SessionID, LockEdit,
                             InTransaction() ? TVDBNotHeld::Ignore : TVDBNotHeld::Raise);
        }
        if (!InTransaction())
            Disk.UnlockTable(*TableData, SessionID, LockWrite, TVDBNotHeld::Raise);
    };
    TScopeExit ReleaseAfterFailure([&ReleaseLocks] { LogIfRaises(ReleaseLocks); });
    PostProper(IsInsert);
    // On the normal path the locks are released directly, so a failing unlock is raised and not
    // just logged.
    ReleaseAfterFailure.Release();
    ReleaseLocks();
    if (LastErrorCode != R::CheckFailed) Inserting = false;
}

// A row into a temporary table that keeps nothing but its records (a
// result being filled): such a table has no session locks, and no counters,
// constraint checks or BLOB streams to see to, so its append is the whole
// post, under the one lock the table takes for it.
bool TVDBLocalCursor::PostPlainAppend() {
    // This runs before the cursor's lock is taken, so a closed cursor has to be tested for here;
    // PostRecord then goes on to the lock, which raises the proper error.
    if (TableData == nullptr || TableData->GetKind() != TVDBTableKind::Temporary) return false;
    // NotPlain hands the row back to the ordinary post. The other results, a failed append
    // included, complete the post here.
    const TVDBTableData::TPlainAppend Done = TableData->AppendPlainly(this);
    if (Done == TVDBTableData::TPlainAppend::NotPlain) return false;
    LastErrorCode = Done == TVDBTableData::TPlainAppend::Appended ? R::OK : R::InsertFailed;
    LastErrorText.clear();
    SetBufferRecordID(RecordBuffer, RecordID);
    // The flag is the byte right after the record ID: with an offset of 40 and a size of 8 it
    // would be byte 48.
    RecordBuffer[RecordIDOffset + RecordIDSize] = BookmarkInserted;
    Inserting = false;
    return true;
}

// Does the post itself, once PostRecord holds whatever locks are needed: check, save the BLOBs,
// then store.
void TVDBLocalCursor::PostProper(bool IsInsert) {
    const int32_t SessionID = SessionIDValue();
    try {
        if (IsInsert) {
            // Order matters for an insert: metadata is refreshed before the automatic values are
            // assigned, and these are in the buffer before the constraints are checked.
            if (DiskDatabaseAccess().IsDiskTable(*TableData)) {
                DiskDatabaseAccess().RefreshMetadata(*TableData, SessionID);
            }
            TableData->FieldManager->AssignAutoincValues(Session, RecordBuffer);
        }
        if (!IsTemporaryTable(*TableData)) {
            TableData->ConstraintManager->CheckConstraints(SessionID, RecordBuffer, OldRecordBuffer,
                                                           IsInsert, RecordID, true);
        }
    } catch (const std::exception& E) {
        // Returning before the streams are freed keeps the writers open for another attempt.
        LastErrorCode = R::CheckFailed;
        LastErrorText = E.what();
        return;
    }
    // Closing the writers saves their values, which has to happen before the record is stored
    // below.
    FreeBlobStreams(true);
    if (IsInsert) {
        LastErrorCode = TableData->InsertRecord(this) ? R::OK : R::InsertFailed;
        SetBufferRecordID(RecordBuffer, RecordID);
        RecordBuffer[RecordIDOffset + RecordIDSize] = BookmarkInserted;
        // The cursor stands on its new record as stored.
        if (LastErrorCode == R::OK) KeepRecordImage();
        return;
    }
    // An update needs the copy from before the edit; without it a change by another session could
    // not be detected.
    if (OldRecordBuffer == nullptr) {
        throw EVDBException(VDBError::CursorPostNoBeforeEditBuffer, VDBMsg::NilPointer);
    }
    // The record to update is the one named in the buffer, so the read below fetches that one.
    RecordID = GetBufferRecordID(RecordBuffer);
    std::vector<unsigned char> Saved;
    // The stored record is compared with the copy from before the edit, not with Saved, which
    // holds the new values. If Ann was edited to Bob, a stored Ann passes and a stored Eve gives
    // ModifiedOnUpdate.
    const uint8_t Read = RereadCurrent(Saved);
    if (Read != GetResultOK) {
        LastErrorCode = R::DeletedOnUpdate;
    } else if (!TableData->FieldManager->RecordBuffersEqual(OldRecordBuffer, RecordBuffer)) {
        LastErrorCode = R::ModifiedOnUpdate;
    }
    // The edited values return to the buffer whatever the outcome: UpdateRecord needs them, and
    // after a refusal the user's input is not lost.
    std::memcpy(RecordBuffer, Saved.data(), Saved.size());
    if (LastErrorCode != R::OK) return;
    LastErrorCode = TableData->UpdateRecord(this) ? R::OK : R::UpdateFailed;
    // The cursor's own record may have a new key: its walk goes on from
    // where the record now stands, not from the key it had when walked.
    if (LastErrorCode == R::OK) {
        DropScanContinuation();
        if (PositionCache != nullptr) PositionCache->IndexID = -1;
        KeepRecordImage();
    }
}

// Takes its own table and record locks, since no BeginEdit precedes a delete, and reports refusals
// through LastErrorCode.
void TVDBLocalCursor::DeleteRecord() {
    TCursorLock Guard(*this);
    LastErrorCode = R::OK;
    if (!MultiUserDiskTable()) return DeleteProper();
    TVDBDiskDatabaseAccess& Disk = DiskDatabaseAccess();
    const int32_t SessionID = SessionIDValue();
    const uint8_t Type = InTransaction() ? LockInTransaction : LockWrite;
    if (!LockTableReleasingBetweenTries(Type, TVDBCursorLockWaits::DeleteTable)) {
        LastErrorCode = R::TableLocked;
        return;
    }
    if (!Disk.LockRecord(*TableData, SessionID, RecordID, TVDBCursorLockWaits::DeleteRecord)) {
        LastErrorCode = R::RecordLocked;
        Disk.UnlockTable(*TableData, SessionID, Type, TVDBNotHeld::Raise);
        return;
    }
    // The record number is copied when the lock is taken, because DeleteProper assigns RecordID;
    // the unlock must name the record that was locked.
    auto ReleaseLocks = [&, Locked = RecordID] {
        Disk.UnlockRecord(*TableData, SessionID, Locked);
        if (!InTransaction())
            Disk.UnlockTable(*TableData, SessionID, LockWrite, TVDBNotHeld::Raise);
    };
    TScopeExit ReleaseAfterFailure([&ReleaseLocks] { LogIfRaises(ReleaseLocks); });
    DeleteProper();
    ReleaseAfterFailure.Release();
    ReleaseLocks();
}

void TVDBLocalCursor::DeleteProper() {
    if (IsTemporaryTable(*TableData)) {
        LastErrorCode = R::TemporaryDelete;
        return;
    }
    // The record in the buffer is the one deleted, and it is read again to see whether it still
    // matches.
    RecordID = GetBufferRecordID(RecordBuffer);
    std::vector<unsigned char> Saved;
    const uint8_t Read = RereadCurrent(Saved);
    // Unlike the update, this compares the raw bytes of the buffers with what the cursor last
    // showed, there being no edited values.
    if (Read != GetResultOK) {
        LastErrorCode = R::DeletedOnDelete;
    } else if (!BuffersEqual(RecordBuffer, Saved.data(), RecordDataSize + RecordBufferExtraSize)) {
        LastErrorCode = R::ModifiedOnDelete;
    }
    // The buffer gets its former contents back before the delete as well as after a refusal.
    std::memcpy(RecordBuffer, Saved.data(), Saved.size());
    if (LastErrorCode != R::OK) return;
    LastErrorCode = TableData->DeleteRecord(this) ? R::OK : R::DeleteFailed;
}

// Only notes that a transaction is wanted; within an explicit one nothing is noted.
void TVDBLocalCursor::StartAutoTransaction() {
    if (!InTransaction()) AutoTransactionPending = true;
}

void TVDBLocalCursor::CommitAutoTransaction() {
    // Inside an explicit transaction the pending mark is left alone, and without a mark there is
    // nothing to commit.
    if (InTransaction() || !AutoTransactionPending) return;
    // With no table, or one not on disk, only the mark is cleared, which lets a closed cursor make
    // this call.
    if (TableData != nullptr && DiskDatabaseAccess().IsDiskTable(*TableData)) {
        TableData->AutoCommit(SessionIDValue(), false);
    }
    // Cleared last, so the mark survives if AutoCommit raises.
    AutoTransactionPending = false;
}

// Follows the same conditions as the commit, and clears the mark only after AutoRollback has
// returned.
void TVDBLocalCursor::RollbackAutoTransaction() {
    if (InTransaction() || !AutoTransactionPending) return;
    if (TableData != nullptr && DiskDatabaseAccess().IsDiskTable(*TableData)) {
        TableData->AutoRollback(SessionIDValue(), false);
    }
    AutoTransactionPending = false;
}

// Inserting decides whether the row is checked as a new one or as a change.
bool TVDBLocalCursor::CheckConstraints(bool RaiseOnViolation) {
    return CheckConstraintsFor(Inserting, RaiseOnViolation);
}

// The lock comes first and raises on a closed cursor, before TableData is used. PostProper calls
// the constraint manager itself with raising on, and turns the exception into CheckFailed.
bool TVDBLocalCursor::CheckConstraintsFor(bool IsInsert, bool RaiseOnViolation) {
    TCursorLock Guard(*this);
    return TableData->ConstraintManager->CheckConstraints(
        SessionIDValue(), RecordBuffer, OldRecordBuffer, IsInsert, RecordID, RaiseOnViolation);
}
