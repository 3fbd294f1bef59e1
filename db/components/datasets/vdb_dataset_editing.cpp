// The edit protocol of the engine dataset: insert, edit, post, cancel and
// delete run through the cursor on the record buffers of the ring, and the
// cursor's record-level result comes back as an engine error.
#include <cstring>

#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/engine_error.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/session.h"
#include "platform/scope/scope_exit.h"

namespace {

const char* const NotOpened = "Dataset is not opened";
const char* const NotEditing = "Dataset is not in insert or edit mode";
const char* const ReadOnlyMode = "Dataset is in read only mode";

}  // namespace

void TVDBDataSet::CheckCursorResult() const {
    CheckEngineError(Cursor->LastErrorCode, Cursor->LastErrorText);
}

void TVDBDataSet::SetActive(bool Value) {
    // Closing in the middle of an edit gives the cursor's locks back first.
    if (!Value && (State() == dsEdit || State() == dsInsert)) InternalCancel();
    if (Value != Active()) FirstReadSkipped = false;
    TDataSet::SetActive(Value);
}

void TVDBDataSet::OpenWithoutFirstRead() {
    if (Active()) return;
    TScopeExit Reset([this] { SkipOpeningRead = false; });
    SkipOpeningRead = true;
    SetActive(true);
    SkipOpeningRead = false;
    FirstReadSkipped = Active();
    // Where other processes share the file, an opening's read waits for
    // another's commit of the table under the table's read lock, before its
    // owner takes any lock of a statement: that order stays.
    if (FirstReadSkipped && Cursor != nullptr && Cursor->Session != nullptr &&
        Cursor->Session->MultiUser) {
        // As an opening whose read fails: the dataset is left closed.
        TScopeFail Shut([this] { LogIfRaises([this] { Close(); }); });
        First();
    }
}

bool TVDBDataSet::GetCanModify() {
    return TDataSet::GetCanModify() && !ReadOnly;
}

void TVDBDataSet::InternalInsert() {
    if (ReadOnly) return;
    CheckCursor(10064);
    Cursor->BeginInsert();
}

void TVDBDataSet::InternalEdit() {
    if (ReadOnly) return;
    CheckCursor(10065);
    TRecordBuffer Active = GetActiveRecordBuffer();
    CheckBuffer(Active, 10067);
    FreeOldRecordBuffer();
    // The record as it was, for the cursor's changed-by-another-user check.
    OldRecordBuffer = AllocRecordBuffer();
    // Image, record ID (6 bytes) and bookmark flag; not the calculated area.
    std::memcpy(OldRecordBuffer, Active, static_cast<size_t>(Cursor->RecordIDOffset) + 7);
    Cursor->RecordBuffer = Active;
    Cursor->BeginEdit();
    TScopeFail Free([this] { LogIfRaises([this] { FreeOldRecordBuffer(); }); });
    CheckCursorResult();
}

void TVDBDataSet::InternalCancel() {
    CheckCursor(10066);
    FreeOldRecordBuffer();
    Cursor->RecordBuffer = GetActiveRecordBuffer();
    Cursor->CancelEdit();
    CheckCursorResult();
}

void TVDBDataSet::InternalPost() {
    TDataSet::InternalPost();
    if (!Active()) throw EVDBException(10029, NotOpened);
    const bool Inserting = State() == dsInsert;
    if (!Inserting && State() != dsEdit) throw EVDBException(10030, NotEditing);
    if (ReadOnly) throw EVDBException(10032, ReadOnlyMode);
    CheckCursor(10048);
    Cursor->RecordBuffer = GetActiveRecordBuffer();
    if (!Inserting) Cursor->OldRecordBuffer = OldRecordBuffer;
    Cursor->PostRecord();
    // A failed post keeps the old image, so that a later post or cancel
    // still compares against the record as it was read.
    if (!Inserting && Cursor->LastErrorCode == 0) FreeOldRecordBuffer();
    CheckCursorResult();
}

void TVDBDataSet::InternalAddRecord(TRecordBuffer Buffer, bool) {
    if (!Active()) throw EVDBException(10075, NotOpened);
    if (State() != dsInsert) throw EVDBException(10076, NotEditing);
    if (ReadOnly) throw EVDBException(10077, ReadOnlyMode);
    CheckCursor(10078);
    Cursor->RecordBuffer = Buffer;
    Cursor->BeginInsert();
    Cursor->PostRecord();
    if (Cursor->LastErrorCode == -1) DatabaseError("Error adding record", this);
}

void TVDBDataSet::InternalDelete() {
    if (!Active()) throw EVDBException(10068, NotOpened);
    if (ReadOnly) throw EVDBException(10069, ReadOnlyMode);
    CheckCursor(10070);
    TRecordBuffer Active = GetActiveRecordBuffer();
    CheckBuffer(Active, 10071);
    Cursor->RecordBuffer = Active;
    Cursor->DeleteRecord();
    CheckCursorResult();
}

void TVDBDataSet::FreeOldRecordBuffer() {
    if (OldRecordBuffer == nullptr) return;
    if (Cursor != nullptr && Cursor->OldRecordBuffer == OldRecordBuffer) {
        Cursor->OldRecordBuffer = nullptr;
    }
    FreeRecordBuffer(OldRecordBuffer);
    OldRecordBuffer = nullptr;
}
