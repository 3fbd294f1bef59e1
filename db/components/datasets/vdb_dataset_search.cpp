// Locate and Lookup of the engine dataset: the cursor searches under the
// current filter and range with a condition made from the key fields and
// values, and stays on the record it found.
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/local_cursor.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/cursor.h"

bool TVDBDataSet::LocateRecord(const std::string& KeyFields, const TVariant& KeyValues,
                               TLocateOptions Options) {
    auto* Local = dynamic_cast<TVDBLocalCursor*>(Cursor);
    if (Local == nullptr) {
        throw EVDBException(10271, "Cannot perform LOCATE on a closed dataset");
    }
    CheckBrowseMode();
    CursorPosChanged();
    TFilterScope Scope(*this, TempBuffer());
    // The record the cursor reads while searching lands in the scratch
    // buffer, so the ring keeps its records.
    Cursor->RecordBuffer = TempBuffer();
    return Local->Locate(KeyFields, KeyValues, (Options & loCaseInsensitive) != 0,
                         (Options & loPartialKey) != 0);
}

bool TVDBDataSet::Locate(const std::string& KeyFields, const TVariant& KeyValues,
                         TLocateOptions Options) {
    DoBeforeScroll();
    const bool Found = LocateRecord(KeyFields, KeyValues, Options);
    if (Found) {
        Resync(rmExact | rmCenter);
        DoAfterScroll();
    }
    return Found;
}

TVariant TVDBDataSet::Lookup(const std::string& KeyFields, const TVariant& KeyValues,
                             const std::string& ResultFields) {
    if (!LocateRecord(KeyFields, KeyValues, 0)) return TVariant();
    // The dataset's own position is not brought to the found record.
    GetCalcFields(TempBuffer());
    TFilterScope Scope(*this, TempBuffer());
    return FieldValues(ResultFields);
}
