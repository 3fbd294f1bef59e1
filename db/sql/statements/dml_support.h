// The table locks and the automatic transaction under which INSERT, UPDATE
// and DELETE change several rows outside an explicit transaction, and the
// undo of rows that a rollback cannot take back.
//
// Lock type 4 keeps other sessions from changing the table while the
// statement runs; lock type 3 is taken when it can be had at once, so that
// the commit of the automatic transaction does not wait for it. Both are
// released in every case.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dataset/dataset_types.h"

class TVDBCursor;
class TVDBTable;
class TVDBVariant;

struct TVDBDMLWaits {
    // Single tries of lock type 4 and the pause after a refused one.
    static constexpr int32_t TableLockTries = 1125;
    static constexpr int32_t TableLockPauseMs = 80;
    // UPDATE: attempts when rows meet a lock of another session, and the
    // pause after a failed attempt.
    static constexpr int32_t UpdateAttempts = 15;
    static constexpr int32_t UpdateRetryPauseMs = 100;
    // Sleeps; tests put a clock of their own here.
    static void (*Pause)(int32_t Milliseconds);
};

// True when the cursor's session is inside an explicit transaction.
bool CursorInTransaction(const TVDBCursor& Cursor);

class TVDBStatementTableLocks {
public:
    // Takes lock type 4 on the cursor's table or raises FailCode "Table is
    // locked". With ReleaseCursorLock the in-process lock of the cursor,
    // held by the caller, is left during each pause so that other threads
    // of the process can finish their work on the table.
    TVDBStatementTableLocks(TVDBCursor& Cursor, int32_t FailCode, bool ReleaseCursorLock);
    ~TVDBStatementTableLocks();
    TVDBStatementTableLocks(const TVDBStatementTableLocks&) = delete;
    TVDBStatementTableLocks& operator=(const TVDBStatementTableLocks&) = delete;

private:
    TVDBCursor& Cursor;
    bool HoldsCommitLock = false;
};

// Runs Work inside an automatic transaction of the cursor: committed when
// Work returns, rolled back when it raises (the error passes on).
void RunInAutoTransaction(TVDBCursor& Cursor, const std::function<void()>& Work);

// True for a refusal caused by another session's lock or change of the
// same rows: worth a new attempt, unlike a rule the values break.
bool IsLockConflict(const std::exception_ptr& Error);

// The rows one statement changed in a table whose automatic transaction
// cannot take them back (a table of the MEMORY database keeps its records
// in place at once). After a failure the statement undoes them here, so
// that it leaves nothing half-done there either. For a table of a database
// file it records nothing: the rollback does the work.
class TVDBRowUndo {
public:
    explicit TVDBRowUndo(TVDBTable& Table);
    ~TVDBRowUndo();
    TVDBRowUndo(const TVDBRowUndo&) = delete;
    TVDBRowUndo& operator=(const TVDBRowUndo&) = delete;

    bool Recording() const { return Active; }
    // The table's current record was just inserted.
    void NoteInsert();
    // The current record is about to be changed or deleted: its values now.
    void NoteBeforeChange();
    void NoteUpdated() { Updated.push_back(std::move(Pending)); }
    void NoteDeleted() { Deleted.push_back(std::move(Pending)); }
    // Takes every noted change back, the latest first; failures are
    // swallowed (the statement's own error is the one reported), so a scope
    // guard may call it.
    void TakeBack() noexcept;

private:
    struct TRecordValues {
        TBookmark Bookmark;
        std::vector<std::unique_ptr<TVDBVariant>> Values;
    };
    TVDBTable& Table;
    bool Active = false;
    std::vector<TBookmark> Inserted;
    TRecordValues Pending;
    std::vector<TRecordValues> Updated;
    std::vector<TRecordValues> Deleted;
};

// True when the cursor's automatic transaction takes its changes back.
bool CursorRollsBack(TVDBCursor& Cursor);
