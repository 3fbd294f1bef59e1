// The append of a record made where a TEMP table keeps it, over a writer
// the caller names. A result's fill appends every row this way; through a
// function pointer and the table's virtual call, the layers between the
// row plan and the store cost about 50 instructions a row, so a caller
// that knows its writer takes this template and has the writer inline.
#pragma once

#include <cstdint>

#include "db/storage/databases/temporary_record_manager.h"
#include "db/storage/databases/temporary_table_data.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/record_bitmap.h"

// Asked on every row appended: inline, the field manager's counts inline too.
inline bool TVDBTemporaryTableData::AppendsOnlyRecords(const TVDBCursor* Cursor) const {
    // Each of these is kept by InsertCursorRecord beside the record (index
    // keys and the pages they change, the bitmap's bit) or by the cursor's
    // post before it (counter values, BLOB streams).
    return RecordManager && IndexManager->IndexDefs.GetCount() == 0 &&
           !FieldManager->HasAutoincFields() && !FieldManager->HasBlobFields() &&
           (Cursor->RecordBitmap == nullptr || !Cursor->RecordBitmap->Built);
}

template <class TWrite>
TVDBTableData::TPlainAppend TVDBTemporaryTableData::AppendInPlaceBy(TVDBCursor* Cursor,
                                                                    int32_t RecordSize,
                                                                    const TWrite& Write) {
    static_assert(noexcept(Write(static_cast<unsigned char*>(nullptr))),
                  "the writer runs under the table's lock and must not raise");
    TTableLock Guard(*this);
    if (!AppendsOnlyRecords(Cursor)) return TPlainAppend::NotPlain;
    auto& Store = static_cast<TVDBTemporaryRecordManager&>(*RecordManager);
    if (RecordSize != Store.GetRecordSize()) return TPlainAppend::NotPlain;
    unsigned char* Record = Store.FreeMemoryRoom();
    if (Record == nullptr) return TPlainAppend::NotPlain;
    Write(Record);
    Cursor->RecordID = Store.CountWrittenRecord();
    Cursor->AtBOF = false;
    Cursor->AtEOF = false;
    return TPlainAppend::Appended;
}
