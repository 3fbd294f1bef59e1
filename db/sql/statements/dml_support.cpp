/*
 * Gives a statement that changes several rows the pieces to act as one unit: the table locks, a
 * transaction around the work, a test for errors worth a retry, and a manual undo. The lock holder
 * and the transaction wrapper each tie their clean-up to a scope, and a clean-up that fails goes
 * through LogIfRaises, so it cannot replace the error that caused it. The undo has a fixed order
 * of calls: NoteBeforeChange, then the change, then NoteUpdated or NoteDeleted, and TakeBack after
 * a failure. The pause function is one pointer shared by the whole process.
 */
#include "db/sql/statements/dml_support.h"

#include <chrono>
#include <exception>
#include <thread>

#include "db/components/datasets/vdb_table.h"
#include "db/components/local/disk_database_access.h"
#include "db/components/local/engine_error.h"
#include "db/components/local/local_cursor.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/session.h"
#include "platform/scope/scope_exit.h"

namespace {
constexpr uint8_t CommitLockType = 3;
constexpr uint8_t WriteLockType = 4;

void DefaultPause(int32_t Milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

// One try of a table lock, without waiting.
bool TryTableLock(TVDBCursor& Cursor, uint8_t LockType, TVDBEditLocks EditLocks) {
    // Only a local cursor is told to try once and how to treat edit locks; for another kind of
    // cursor EditLocks has no effect.
    if (auto* Local = dynamic_cast<TVDBLocalCursor*>(&Cursor)) {
        return Local->LockTable(LockType, LockWaitOnce, EditLocks);
    }
    return Cursor.LockTable(LockType);
}
}  // namespace

// Called without a null test, so whoever replaces it must put a real function here.
void (*TVDBDMLWaits::Pause)(int32_t) = DefaultPause;

bool CursorInTransaction(const TVDBCursor& Cursor) {
    return Cursor.Session != nullptr && Cursor.Session->InTransaction;
}

TVDBStatementTableLocks::TVDBStatementTableLocks(TVDBCursor& ACursor, int32_t FailCode,
                                                 bool ReleaseCursorLock)
    : Cursor(ACursor) {
    bool Locked = false;
    // With 1125 tries and 80 ms after each refusal but the last, the pauses add up to 1124 * 80 =
    // 89920 ms, about 90 seconds, before the statement gives up.
    for (int32_t Try = 0; Try < TVDBDMLWaits::TableLockTries; ++Try) {
        if (TryTableLock(Cursor, WriteLockType, TVDBEditLocks::Ignore)) {
            Locked = true;
            break;
        }
        // Leaving before the unlock below means the caller's cursor lock is held again however the
        // loop ends.
        if (Try + 1 == TVDBDMLWaits::TableLockTries) break;
        if (ReleaseCursorLock) Cursor.Unlock();
        TVDBDMLWaits::Pause(TVDBDMLWaits::TableLockPauseMs);
        if (ReleaseCursorLock) Cursor.Lock();
    }
    if (!Locked) throw EVDBException(FailCode, VDBMsg::TableIsLocked);
    // The commit lock's failure is the one reported; an unlock that fails
    // after it goes to the engine's log, as it does when the destructor
    // unlocks.
    TScopeFail Unlock([&] { LogIfRaises([&] { Cursor.UnlockTable(WriteLockType); }); });
    // A refusal here is no error: the flag stays false and the destructor skips this lock. If the
    // call raises, the destructor does not run for the half-built object, so the guard above has
    // to release the write lock.
    HoldsCommitLock = TryTableLock(Cursor, CommitLockType, TVDBEditLocks::Respect);
}

TVDBStatementTableLocks::~TVDBStatementTableLocks() {
    // Two separate guards, so that a failing unlock of the commit lock does not skip the write
    // lock. Nothing may escape a destructor.
    LogIfRaises([this] {
        if (HoldsCommitLock) Cursor.UnlockTable(CommitLockType);
    });
    LogIfRaises([this] { Cursor.UnlockTable(WriteLockType); });
}

void RunInAutoTransaction(TVDBCursor& Cursor, const std::function<void()>& Work) {
    // Started before the guard exists: if the start itself raises, no rollback is tried.
    Cursor.StartAutoTransaction();
    {
        // Work's error is the one reported; a rollback that fails after it
        // goes to the engine's log.
        TScopeFail Rollback([&] { LogIfRaises([&] { Cursor.RollbackAutoTransaction(); }); });
        Work();
    }
    Cursor.CommitAutoTransaction();
}

bool IsLockConflict(const std::exception_ptr& Error) {
    try {
        // Rethrowing is the way to learn the type of the stored error. Error must not be null.
        std::rethrow_exception(Error);
    } catch (const EVDBEngineError& E) {
        return E.ErrorCode == VDBEngineResult::RecordLocked ||
               E.ErrorCode == VDBEngineResult::TableLocked ||
               E.ErrorCode == VDBEngineResult::ModifiedOnUpdate ||
               E.ErrorCode == VDBEngineResult::DeletedOnUpdate;
    } catch (...) {
        return false;
    }
}

bool CursorRollsBack(TVDBCursor& Cursor) {
    auto* Local = dynamic_cast<TVDBLocalCursor*>(&Cursor);
    // A cursor that is not local, or has no table data, answers false, which makes TVDBRowUndo
    // record its rows.
    return Local != nullptr && Local->TableData != nullptr &&
           DiskDatabaseAccess().IsDiskTable(*Local->TableData);
}

TVDBRowUndo::TVDBRowUndo(TVDBTable& ATable) : Table(ATable) {
    TVDBCursor* Cursor = Table.GetCursor();
    // Decided once, so the table needs its cursor before this object is built; without one nothing
    // is recorded.
    Active = Cursor != nullptr && !CursorRollsBack(*Cursor);
}

TVDBRowUndo::~TVDBRowUndo() = default;

void TVDBRowUndo::NoteInsert() {
    if (Active) Inserted.push_back(Table.GetBookmark());
}

void TVDBRowUndo::NoteBeforeChange() {
    if (!Active) return;
    // Holds one row at a time: a second call before NoteUpdated or NoteDeleted replaces the values
    // of the first.
    Pending.Bookmark = Table.GetBookmark();
    Pending.Values.clear();
    const int32_t Count = Table.GetCursor()->FieldDefs.GetCount();
    for (int32_t I = 0; I < Count; ++I) {
        auto Value = std::make_unique<TVDBVariant>();
        Table.GetFieldAsVariant(*Value, I, false);
        Pending.Values.push_back(std::move(Value));
    }
}

void TVDBRowUndo::TakeBack() noexcept {
    if (!Active) return;
    auto Quietly = [this](const auto& Step) {
        try {
            Step();
        } catch (...) {
            // The step's own failure leaves this row as the statement made
            // it: the undo goes on with the next, and a cancel that fails
            // too is logged.
            LogIfRaises([this] {
                if (Table.State() == dsInsert || Table.State() == dsEdit) Table.Cancel();
            });
        }
    };
    auto Restore = [this](const TRecordValues& Record) {
        for (size_t I = 0; I < Record.Values.size(); ++I) {
            Table.SetFieldAsVariant(*Record.Values[I], static_cast<int32_t>(I), false);
        }
        Table.Post();
    };
    // Each list is walked backwards. If ID + 1 turned 3, 2, 1 into 4, 3, 2 in that order, going
    // back starts with 2 to 1, then 3 to 2, so each old key is free when it is needed.
    for (auto It = Inserted.rbegin(); It != Inserted.rend(); ++It) {
        Quietly([&] {
            if (!Table.BookmarkValid(*It)) return;
            Table.GotoBookmark(*It);
            Table.Delete();
        });
    }
    for (auto It = Updated.rbegin(); It != Updated.rend(); ++It) {
        Quietly([&] {
            if (!Table.BookmarkValid(It->Bookmark)) return;
            Table.GotoBookmark(It->Bookmark);
            Table.Edit();
            Restore(*It);
        });
    }
    for (auto It = Deleted.rbegin(); It != Deleted.rend(); ++It) {
        // A deleted row comes back as a new record holding the old values; its old bookmark is not
        // used.
        Quietly([&] {
            Table.Append();
            Restore(*It);
        });
    }
    Inserted.clear();
    Updated.clear();
    Deleted.clear();
}
