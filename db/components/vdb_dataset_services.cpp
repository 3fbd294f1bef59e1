// What the SQL layer and the table component ask of any engine dataset:
// conditions and projections pushed into the cursor, single field values,
// field copies and indexes over field lists.
#include "db/components/database_component.h"
#include "db/components/local_cursor.h"
#include "db/components/vdb_dataset.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/field_defs.h"

// Passes requests for filters, projections, field values and indexes on to the dataset's cursor.
// Apart from FieldDefOf, the methods check the cursor first, under an error code that tells which
// request failed. Reads and writes of a field also point the cursor at the active record's buffer
// before touching the value. SetProjection differs from the rest: it closes and reopens the
// dataset around the same cursor.
void TVDBDataSet::SetFilterExpression(TVDBExpression* Expression, TVDBAO* AO,
                                      TVDBCursor* OuterCursor) {
    CheckCursor(10300);
    Cursor->SetFilterExpression(Expression, AO, OuterCursor);
}

void TVDBDataSet::SetProjection(const std::vector<std::string>& DisplayNames,
                                const std::vector<std::string>& FieldNames) {
    CheckCursor(10320);
    // Close drops the dataset's own pointer, so the cursor is remembered here for the reopen.
    TVDBCursor* Kept = Cursor;
    Kept->SetProjection(FieldNames, DisplayNames);
    Kept->Projected = true;
    // Closing forgets a borrowed cursor without freeing it; the reopen
    // takes it back.
    BorrowedCursor = Kept;
    Close();
    BorrowedCursor = Kept;
    try {
        Open();
    } catch (...) {
        // A failed reopen is undone by opening the same cursor once more without the projection
        // mark, and the first error then goes on to the caller.
        Close();
        Kept->Projected = false;
        BorrowedCursor = Kept;
        Open();
        BorrowedCursor = nullptr;
        throw;
    }
    if (GetDatabase() != nullptr) Cursor->Session = GetDatabase()->GetHandle();
    Cursor->Projected = false;
    BorrowedCursor = nullptr;
}

void TVDBDataSet::UseActiveBuffer(int32_t Code) {
    CheckCursor(Code);
    TRecordBuffer Buffer = GetActiveRecordBuffer();
    CheckBuffer(Buffer, Code);
    Cursor->RecordBuffer = Buffer;
}

const TVDBFieldDef& TVDBDataSet::FieldDefOf(int32_t FieldNo, bool UseTableFields) const {
    const TVDBFieldDefs& Defs = UseTableFields ? Cursor->TableFieldDefs : Cursor->FieldDefs;
    // Field numbers start at 0: with three fields, 0 to 2 pass and 3 is refused.
    if (FieldNo < 0 || FieldNo >= Defs.GetCount()) {
        throw EVDBException::CreateFmt(10005,
                                       "Invalid field number - FieldNo = %d, FieldCount = %d",
                                       FieldNo, Defs.GetCount());
    }
    return Defs.GetFieldDef(FieldNo);
}

void TVDBDataSet::GetFieldAsVariant(TVDBVariant& Value, int32_t FieldNo, bool UseTableFields) {
    UseActiveBuffer(10315);
    // FieldDefOf also rejects a number out of range before the cursor sees it.
    if (IsBLOBType(FieldDefOf(FieldNo, UseTableFields).BaseType)) {
        throw EVDBException(VDBError::BlobNeedsStream,
                            "A BLOB field is read through the dataset's BLOB stream");
    }
    Cursor->GetFieldValue(Value, FieldNo, UseTableFields);
}

void TVDBDataSet::SetFieldAsVariant(const TVDBVariant& Value, int32_t FieldNo,
                                    bool UseTableFields) {
    UseActiveBuffer(10316);
    // Null needs no stream, so it goes to the cursor even for a BLOB field.
    if (IsBLOBType(FieldDefOf(FieldNo, UseTableFields).BaseType) && !Value.IsNull()) {
        throw EVDBException(VDBError::BlobNeedsStream,
                            "A BLOB field is written through the dataset's BLOB stream");
    }
    Cursor->SetFieldValue(Value, FieldNo, nullptr, UseTableFields);
}

void TVDBDataSet::CopyFieldValueTo(int32_t FieldNo, bool UseTableFields, int32_t TargetFieldNo,
                                   TVDBDataSet* Target) {
    CheckCursor(10500);
    if (Target == nullptr) throw EVDBException(10503, VDBMsg::NilPointer);
    if (Target->Cursor == nullptr) throw EVDBException(10504, VDBMsg::NilPointer);
    UseActiveBuffer(10500);
    // Both cursors need their buffer set, since the copy reads from one record and writes into the
    // other.
    Target->UseActiveBuffer(10504);
    if (auto* Local = dynamic_cast<TVDBLocalCursor*>(Cursor)) {
        // Here the target field number comes before the target cursor; in the call below it comes
        // after.
        Local->CopyFieldValueTo(FieldNo, UseTableFields, TargetFieldNo, *Target->Cursor);
    } else {
        Cursor->CopyFieldValueTo(FieldNo, *Target->Cursor, TargetFieldNo);
    }
}

void TVDBDataSet::FindOrCreateIndexForFields(const TVDBFieldOrder& Order, std::string& IndexName,
                                             bool& Created) {
    CheckCursor(10311);
    Cursor->FindOrCreateIndexForFields(Order, IndexName, Created);
}

bool TVDBDataSet::IndexExistsForFields(const TVDBFieldOrder& Order) {
    CheckCursor(10514);
    return Cursor->IndexExistsForFields(Order);
}

bool TVDBDataSet::IsSortedByFields() const {
    CheckCursor(10326);
    // A cursor with no index fields counts as unsorted.
    return Cursor->IndexFieldCount > 0;
}
