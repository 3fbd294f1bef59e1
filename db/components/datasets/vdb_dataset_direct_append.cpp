// Rows appended through the cursor alone. Insert and Post of the dataset
// move the record ring, fire events and read the inserted record back for
// every row; a table that nobody shows while it is filled needs none of it,
// only what reaches the cursor: the fresh record image, the insert and its
// error.
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/local_cursor.h"
#include "db/storage/table/cursor.h"
#include "platform/dataset/field.h"

bool TVDBDataSet::CanAppendDirectly() {
    if (!Active() || State() != dsBrowse || !GetCanModify() || DirectRow != nullptr) return false;
    if (dynamic_cast<TVDBLocalCursor*>(Cursor) == nullptr) return false;
    // Post refuses a Null in a required field; the cursor alone would not.
    for (TField* Field : Fields()) {
        if (Field->Required) return false;
    }
    return true;
}

void TVDBDataSet::BeginDirectAppend() {
    if (DirectRow == nullptr) DirectRow = AllocRecordBuffer();
    // What Insert does to the new row's buffer and the cursor, less what
    // only the ring reads (calculated fields, the bookmark flag, which the
    // cursor's insert writes): the row never enters the ring.
    Cursor->InitRecordBuffer(DirectRow, true);
    TVDBRecordID None;
    None.fill(0xFF);  // no record yet, as InitRecord marks a new row
    Cursor->SetBufferRecordID(DirectRow, None);
    Cursor->RecordBuffer = DirectRow;
    Cursor->BeginInsert();
}

void TVDBDataSet::PostDirectAppend() {
    Cursor->RecordBuffer = DirectRow;
    Cursor->PostRecord();
    CheckCursorResult();
}

void TVDBDataSet::CancelDirectAppend() {
    Cursor->RecordBuffer = DirectRow;
    Cursor->CancelEdit();
}

void TVDBDataSet::EndDirectAppend() {
    if (DirectRow != nullptr) {
        FreeRecordBuffer(DirectRow);
        DirectRow = nullptr;
    }
    if (Active()) First();
}
