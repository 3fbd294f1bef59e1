// The local cursor's index definitions, record buffers, positioning,
// filters and searches.
#include <cstring>

#include "db/components/local/cursor_lock.h"
#include "db/components/local/local_cursor.h"
#include "db/components/local/table_blobs.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/constraint_manager.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_data.h"
#include "platform/scope/scope_exit.h"

namespace {

// The comparison operator code of "equal".
constexpr uint8_t CompareEqual = 1;

}  // namespace

// The lock taken is the table's, not one of the cursor's own. Methods below use TableData right
// after taking it without a null check, so they rely on OpenTable to turn away a cursor that has
// no table.
void TVDBLocalCursor::Lock() {
    OpenTable().Lock();
}

void TVDBLocalCursor::Unlock() {
    if (TableData == nullptr) {
        throw EVDBException(VDBError::CursorUnlockNoTable, VDBMsg::NilPointer);
    }
    TableData->Unlock();
}

void TVDBLocalCursor::RenameField(const std::string& OldName, const std::string& NewName) {
    TCursorLock Guard(*this);
    TableData->RenameField(OldName, NewName);
}

// Takes no lock and does not check for a table: callers hold the cursor's lock, as the index
// methods below do. Any pointer into the old definitions is stale afterwards.
void TVDBLocalCursor::RefreshDefinitions() {
    IndexDefs.Assign(TableData->IndexManager->IndexDefs);
    ConstraintDefs.Assign(TableData->ConstraintManager->ConstraintDefs);
}

// With a table open, the copy is renewed under the lock first; a closed cursor returns the
// definitions it last had. The reference is to the cursor's own copy, which later refreshes
// overwrite.
TVDBIndexDefs& TVDBLocalCursor::GetIndexDefs() {
    if (TableData != nullptr) {
        TCursorLock Guard(*this);
        IndexDefs.Assign(TableData->IndexManager->IndexDefs);
    }
    return IndexDefs;
}

void TVDBLocalCursor::AddIndex(const TVDBIndexDef& IndexDef) {
    TCursorLock Guard(*this);
    if (IndexDefs.GetIndexDefByName(IndexDef.Name) != nullptr) {
        throw EVDBException::CreateFmt(VDBError::CursorAddIndexExists,
                                       "Cannot create index '%s'. Index already exists",
                                       IndexDef.Name);
    }
    // The table works on a local copy, so the caller's definition stays as it was passed.
    TVDBIndexDef Def;
    Def.Assign(IndexDef);
    TableData->AddIndex(Def, this);
    RefreshDefinitions();
}

void TVDBLocalCursor::DeleteIndex(const std::string& IndexName) {
    TCursorLock Guard(*this);
    const TVDBIndexDef* Def = IndexDefs.GetIndexDefByName(IndexName);
    if (Def == nullptr) {
        throw EVDBException::CreateFmt(VDBError::CursorDeleteIndexMissing,
                                       "Cannot delete index '%s'. Index not found", IndexName);
    }
    // Def points into IndexDefs, which the refresh on the next line replaces, so the ID has to be
    // read from it before then.
    TableData->DeleteIndex(Def->ObjectID, this);
    RefreshDefinitions();
}

void TVDBLocalCursor::DeleteAllIndexes() {
    TCursorLock Guard(*this);
    TableData->DeleteAllIndexes(this);
    RefreshDefinitions();
}

namespace {

// Visible field names become the names of the table fields they show.
TVDBFieldOrder ToTableFieldNames(const TVDBFieldOrder& Order, const TVDBFieldDefs& TableFields,
                                 const TVDBFieldDefs& Visible) {
    // Starts from a copy, so directions and case settings keep their places beside the names; only
    // names are replaced.
    TVDBFieldOrder Result = Order;
    for (std::string& Name : Result.FieldNames) {
        // A name the table itself knows is kept, even if a visible field bears it too. Otherwise,
        // a visible "Who" that shows table field 1, "Name", becomes "Name". A name that fits
        // neither list is passed on unchanged.
        if (TableFields.GetFieldDefByName(Name) != nullptr) continue;
        const TVDBFieldDef* Shown = Visible.GetFieldDefByName(Name);
        if (Shown == nullptr || Shown->FieldNo < 0 || Shown->FieldNo >= TableFields.GetCount()) {
            continue;
        }
        Name = TableFields.GetFieldDef(Shown->FieldNo).Name;
    }
    return Result;
}

}  // namespace

void TVDBLocalCursor::FindOrCreateIndexForFields(const TVDBFieldOrder& Order,
                                                 std::string& IndexName, bool& Created) {
    TCursorLock Guard(*this);
    TableData->FindOrCreateIndexForFields(this, ToTableFieldNames(Order, TableFieldDefs, FieldDefs),
                                          IndexName, Created);
    // The call may just have made an index, so the cursor's copy is renewed before the caller uses
    // the returned name.
    IndexDefs.Assign(TableData->IndexManager->IndexDefs);
}

bool TVDBLocalCursor::IndexExistsForFields(const TVDBFieldOrder& Order) {
    TCursorLock Guard(*this);
    return TableData->IndexExistsForFields(this,
                                           ToTableFieldNames(Order, TableFieldDefs, FieldDefs));
}

// The lock is held from finding the index to selecting it. FindOrCreateIndexForFields takes it
// again inside, so the table's lock must allow nesting.
void TVDBLocalCursor::SetIndexFieldNames(const TVDBFieldOrder& Order) {
    TCursorLock Guard(*this);
    std::string Name;
    bool Created = false;
    FindOrCreateIndexForFields(Order, Name, Created);
    SetIndexName(Name);
    // Counts the fields asked for, not those of the index found: an order by two names gives 2.
    IndexFieldCount = static_cast<int32_t>(Order.FieldNames.size());
    ResetRecordBitmap();
}

// FieldNo counts in the list UseTableFields picks, TargetFieldNo always in the target's visible
// fields. The value then goes one of four ways: a null as a flag only, equal non-blob types as raw
// bytes, a blob through both tables, and the rest by conversion through a variant.
void TVDBLocalCursor::CopyFieldValueTo(int32_t FieldNo, bool UseTableFields, int32_t TargetFieldNo,
                                       TVDBCursor& Target) {
    const TVDBFieldDefs& Source = UseTableFields ? TableFieldDefs : FieldDefs;
    if (FieldNo < 0 || FieldNo >= Source.GetCount()) {
        throw EVDBException::CreateFmt(VDBError::CursorCopySourceField, VDBMsg::InvalidFieldNumber,
                                       FieldNo, Source.GetCount());
    }
    if (TargetFieldNo < 0 || TargetFieldNo >= Target.FieldDefs.GetCount()) {
        throw EVDBException::CreateFmt(VDBError::CursorCopyTargetField, VDBMsg::InvalidFieldNumber,
                                       TargetFieldNo, Target.FieldDefs.GetCount());
    }
    // A projected cursor keeps its visible fields when it closes; its table
    // fields went with the table.
    TVDBTableData& Table = OpenTable();
    // Record buffers are laid out by table fields, so visible numbers are translated first: if
    // visible field 0 shows table field 2, the null flag and offset of field 2 count.
    const int32_t SourceTableNo = UseTableFields ? FieldNo : Source.GetFieldDef(FieldNo).FieldNo;
    const int32_t TargetTableNo = Target.FieldDefs.GetFieldDef(TargetFieldNo).FieldNo;
    const TVDBFieldDef& From = TableFieldDefs.GetFieldDef(SourceTableNo);
    const TVDBFieldDef& To = Target.TableFieldDefs.GetFieldDef(TargetTableNo);
    if (IsFieldNull(RecordBuffer, SourceTableNo)) {
        SetFieldNull(Target.RecordBuffer, TargetTableNo, true);
        return;
    }
    // Equal type and size mean equal layout, so the bytes need no conversion. Blobs are kept out
    // even when the types match, since their data has to be fetched from one table and stored in
    // the other.
    if (From.AdvancedType == To.AdvancedType && From.Size == To.Size && !From.IsBlob()) {
        SetFieldNull(Target.RecordBuffer, TargetTableNo, false);
        std::memcpy(Target.RecordBuffer + To.BufferOffset, RecordBuffer + From.BufferOffset,
                    static_cast<size_t>(From.BufferSize));
        return;
    }
    if (From.IsBlob()) {
        auto* TargetCursor = dynamic_cast<TVDBLocalCursor*>(&Target);
        if (TargetCursor == nullptr || TargetCursor->TableData == nullptr) {
            throw EVDBException(VDBError::CursorCopyTargetField, VDBMsg::NilPointer);
        }
        const void* Data = nullptr;
        TVDBBlobDescriptor Descriptor;
        GetTableBlobData(Table, SessionIDValue(), SourceTableNo, Data, Descriptor, RecordBuffer);
        const auto Free = [&] { FreeTableBlobData(Table, Data, RecordBuffer, SourceTableNo); };
        // Frees the blob data if storing it throws. An error while freeing is only logged there,
        // because a second exception during unwinding would end the program.
        TScopeExit FreeAfterFailure([&Free] { LogIfRaises(Free); });
        SetTableBlobData(*TargetCursor->TableData, TargetCursor->SessionIDValue(), TargetTableNo,
                         Data, Descriptor, Target.RecordBuffer);
        // Released before the direct call, so that the data is not freed twice if Free throws; on
        // this path its error reaches the caller.
        FreeAfterFailure.Release();
        Free();
        return;
    }
    TVDBVariant Value;
    GetFieldValue(Value, FieldNo, UseTableFields);
    Target.SetFieldValue(Value, TargetFieldNo, nullptr, false);
}

void TVDBLocalCursor::InitRecordBuffer(void* Buffer, bool ApplyDefaults) {
    auto* Bytes = static_cast<unsigned char*>(Buffer);
    const int32_t Bitmap = ::NullBitmapSize(TableFieldDefs.GetCount());
    // The null bitmap at the front is filled with ones and the data behind it with zeros. With a
    // 2-byte bitmap and a size of 40, bytes 0 and 1 become 0xFF and bytes 2 to 39 zero.
    std::memset(Bytes, 0xFF, static_cast<size_t>(Bitmap));
    // An open cursor worked its record size out from these definitions when
    // it opened; summing them again costs a pass over the fields per row.
    const int32_t Size =
        TableData != nullptr ? RecordDataSize : TableFieldDefs.GetRecordBufferSize();
    if (Size > Bitmap) std::memset(Bytes + Bitmap, 0, static_cast<size_t>(Size - Bitmap));
    // Defaults come last, since the fills above would wipe them out. They need the table's field
    // manager, so a closed cursor gets none.
    if (ApplyDefaults && !Temporary && TableData != nullptr) {
        TableData->FieldManager->ApplyDefaultValues(Session, Buffer);
    }
}

void TVDBLocalCursor::FreeRecordBuffer(void*& Buffer) {
    // The table must see the buffer before the base class frees it.
    if (TableData != nullptr && Buffer != nullptr) TableData->ReleaseRecordBuffer(Buffer);
    TVDBCursor::FreeRecordBuffer(Buffer);
}

int64_t TVDBLocalCursor::GetRecordCount() {
    TCursorLock Guard(*this);
    return TableData->GetRecordCount(this);
}

// A record read carries its record ID after the image, as the record
// buffer layout has it. The table takes its own lock for the read; the ID
// and the buffer it goes into are this cursor's alone, so the cursor's lock
// around it would only lock the same critical section twice per step.
uint8_t TVDBLocalCursor::GetRecord(uint8_t GetMode) {
    const uint8_t Result = OpenTable().GetRecord(this, GetMode);
    // On any other result the buffer keeps the record ID it had.
    if (Result == GetResultOK && RecordBuffer != nullptr) SetBufferRecordID(RecordBuffer, RecordID);
    return Result;
}

void TVDBLocalCursor::SetRecNo(int64_t RecNo) {
    TCursorLock Guard(*this);
    TableData->SetRecNo(this, RecNo);
}

int64_t TVDBLocalCursor::GetRecNo() {
    TCursorLock Guard(*this);
    return TableData->GetRecNo(this);
}

// Reads nothing: it only sets the flags the next GetRecord starts from. With IDs 2, 4, 6 in order,
// the first step forward reads 2 and the third 6.
void TVDBLocalCursor::SetToBegin() {
    AtBOF = true;
    AtEOF = false;
}

void TVDBLocalCursor::SetToEnd() {
    AtBOF = false;
    AtEOF = true;
}

void TVDBLocalCursor::SetFilter(const std::string& FilterText, bool CaseInsensitive,
                                bool PartialCompare) {
    // Parsed against the table's fields: a closed cursor has none to name.
    OpenTable();
    DropScanContinuation();
    // The old filter goes before the new text is parsed, so if parsing throws, the cursor is left
    // with no filter, not with the old one.
    OwnedFilter.reset();
    FilterExpression = nullptr;
    auto Expression = std::make_unique<TVDBSQLExpression>();
    Expression->ParseForFilter(this, FilterText, CaseInsensitive, PartialCompare);
    OwnedFilter = std::move(Expression);
    // FilterExpression only points at what OwnedFilter owns, so the two must change together.
    FilterExpression = OwnedFilter.get();
    ResetRecordBitmap();
}

void TVDBLocalCursor::ClearFilter() {
    DropScanContinuation();
    OwnedFilter.reset();
    FilterExpression = nullptr;
    ResetRecordBitmap();
}

bool TVDBLocalCursor::Locate(TVDBExpression& Expression) {
    TCursorLock Guard(*this);
    return TableData->Locate(this, &Expression);
}

bool TVDBLocalCursor::Locate(const std::string& FieldNames, const TVariant& KeyValues,
                             bool CaseInsensitive, bool PartialKey) {
    // Called for its check alone: the field names below are parsed against an open table.
    OpenTable();
    // The expression lives only for this search, whatever its outcome.
    TVDBSQLExpression Expression;
    Expression.ParseForLocate(this, FieldNames, KeyValues, CaseInsensitive, PartialKey);
    // Picks the overload for expressions, which takes the lock; the parsing above runs outside it.
    return Locate(Expression);
}
bool TVDBLocalCursor::FindKey(uint8_t ConditionType) {
    TCursorLock Guard(*this);
    return TableData->FindKey(this, ConditionType);
}

// FieldNo counts the visible fields. Only the field's name goes on to the search, which compares
// for equality.
bool TVDBLocalCursor::LocateFieldValue(int32_t FieldNo, const TVDBVariant& Value) {
    if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount()) {
        throw EVDBException::CreateFmt(VDBError::CursorCopySourceField, VDBMsg::InvalidFieldNumber,
                                       FieldNo, FieldDefs.GetCount());
    }
    return LocateFieldValue(FieldDefs.GetFieldDef(FieldNo).Name, CompareEqual, Value);
}

bool TVDBLocalCursor::LocateFieldValue(const std::string& FieldName, uint8_t CompareOperator,
                                       const TVDBVariant& Value) {
    OpenTable();
    TVDBSQLExpression Expression;
    Expression.CreateFieldComparison(this, FieldName, CompareOperator, Value);
    return Locate(Expression);
}

int64_t TVDBLocalCursor::GetLastAutoincValue(int32_t FieldNo) {
    TCursorLock Guard(*this);
    return TableData->GetLastAutoincValue(FieldNo, Session);
}
