// A row appended through a dataset with its record made where the TEMP
// table keeps it, the writer known to the caller: the dataset's and the
// cursor's steps down to the table inline around it (a result's fill makes
// one such append a row).
#pragma once

#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/engine_error.h"
#include "db/components/local/local_cursor.h"
#include "db/storage/databases/temporary_append_in_place.h"

template <class TWrite>
bool TVDBLocalCursor::AppendInPlace(const TWrite& Write) {
    if (TableData == nullptr || TableData->GetKind() != TVDBTableKind::Temporary) return false;
    // Only the TEMP database's tables are of that kind.
    auto& Table = static_cast<TVDBTemporaryTableData&>(*TableData);
    if (Table.AppendInPlaceBy(this, RecordDataSize, Write) != TVDBTableData::TPlainAppend::Appended) {
        return false;
    }
    LastErrorCode = VDBEngineResult::OK;
    LastErrorText.clear();
    Inserting = false;
    return true;
}

template <class TWrite>
bool TVDBDataSet::AppendDirectlyInPlace(const TWrite& Write) {
    // CanAppendDirectly found the local cursor.
    return static_cast<TVDBLocalCursor*>(Cursor)->AppendInPlace(Write);
}
