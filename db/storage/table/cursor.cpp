// The abstract cursor's own operations: field values, buffers, positions,
// ranges and projections.
#include "db/storage/table/cursor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/expression_interface.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/scan_request.h"
#include "db/storage/table/table_errors.h"
#include "platform/codepage/codepage.h"
#include "platform/codepage/same_text_index.h"

// Moves field values between variants and record buffers, translates visible field numbers into
// table fields, and keeps the state that decides which records a walk sees. Two field lists drive
// it: TableFieldDefs gives the offset and size of the data in a record, while an entry of
// FieldDefs made by SetProjection holds in FieldNo the index of the table field it shows. Access
// by number is bounds-checked before the buffer is touched. A new index name, range or second
// filter drops the kept scan continuation, and a range change invalidates the record bitmap too.
// TableFieldDefs must be filled before a projection is set.
TVDBCursor::TVDBCursor() = default;
TVDBCursor::~TVDBCursor() = default;

// Only the table's own list is changed; the visible FieldDefs keep the names they were given. Both
// lookups come before the assignment, so a refused rename leaves the definition as it was.
// Renaming a field to exactly its present name is refused as well, because the second lookup finds
// the field itself.
void TVDBCursor::RenameField(const std::string& OldName, const std::string& NewName) {
    TVDBFieldDef* Def = TableFieldDefs.GetFieldDefByName(OldName);
    if (Def == nullptr) {
        throw EVDBException::CreateFmt(VDBError::CursorRenameFieldNotFound, VDBMsg::FieldNotFound,
                                       OldName);
    }
    if (TableFieldDefs.GetFieldDefByName(NewName) != nullptr) {
        throw EVDBException::CreateFmt(VDBError::CursorRenameFieldExists,
                                       "Cannot rename field '%s'. Field '%s' already exists",
                                       OldName, NewName);
    }
    Def->Name = NewName.substr(0, 255);
}

void TVDBCursor::FreeRecordBuffer(void*& Buffer) {
    MemoryManager.FreeAndNillMem(Buffer);
}

// The name is stored even when no index carries it, so HasIndex goes by IndexObjectID and not by
// the name. The kept search goes because it belongs to a walk under the former setting.
void TVDBCursor::SetIndexName(const std::string& NewIndexName) {
    IndexName = NewIndexName;
    DropScanContinuation();
    const TVDBIndexDef* Def = IndexDefs.GetIndexDefByName(NewIndexName);
    IndexObjectID = Def != nullptr ? Def->ObjectID : -1;
}

bool TVDBCursor::GetFieldData(int32_t FieldNo, void* Dest, const void* Buffer) const {
    if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount()) {
        throw EVDBException::CreateFmt(VDBError::CursorGetFieldDataInvalid,
                                       VDBMsg::InvalidFieldNumber, FieldNo, FieldDefs.GetCount());
    }
    // The visible entry only supplies the table field number; the layout comes from
    // TableFieldDefs. With the projection C, A over a table A, B, C, visible field 0 reads table
    // field 2.
    return GetRecordFieldData(FieldDefs.GetFieldDef(FieldNo).FieldNo, TableFieldDefs, Dest, Buffer);
}

void TVDBCursor::SetFieldData(int32_t FieldNo, const void* Source, void* Buffer) const {
    if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount()) {
        throw EVDBException::CreateFmt(VDBError::CursorSetFieldDataInvalid,
                                       VDBMsg::InvalidFieldNumber, FieldNo, FieldDefs.GetCount());
    }
    SetRecordFieldData(FieldDefs.GetFieldDef(FieldNo).FieldNo, TableFieldDefs, Source, Buffer);
}

// The slow half of the field lookup, reached when the inline checks in CheckedField or
// PeekFieldValue did not settle the number. PeekFieldValue sends all visible numbers here, good
// ones included, so the visible branch must still resolve them; a table field number arrives only
// when it is out of bounds.
const TVDBFieldDef& TVDBCursor::CheckedFieldOther(int32_t FieldNo, bool UseTableFields,
                                                  int32_t TableCode, int32_t VisibleCode,
                                                  int32_t& TableFieldNo) const {
    if (UseTableFields) {
        // CheckedField passes every table field number in bounds.
        const int32_t Count = TableFieldDefs.GetCount();
        throw EVDBException::CreateFmt(TableCode, VDBMsg::InvalidFieldNumber, FieldNo, Count);
    }
    if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount()) {
        throw EVDBException::CreateFmt(VisibleCode, VDBMsg::InvalidFieldNumber, FieldNo,
                                       FieldDefs.GetCount());
    }
    TableFieldNo = FieldDefs.GetFieldDef(FieldNo).FieldNo;
    // A visible number can be in bounds and still show no table field. That case reports the table
    // code with the mapped number, so it can be told from a bad visible number.
    if (TableFieldNo < 0 || TableFieldNo >= TableFieldDefs.GetCount()) {
        throw EVDBException::CreateFmt(TableCode, VDBMsg::InvalidFieldNumber, TableFieldNo,
                                       TableFieldDefs.GetCount());
    }
    return TableFieldDefs.GetFieldDef(TableFieldNo);
}

void TVDBCursor::GetFieldValue(TVDBVariant& Value, int32_t FieldNo, bool UseTableFields) const {
    int32_t TableFieldNo = 0;
    const TVDBFieldDef& Def =
        CheckedField(FieldNo, UseTableFields, VDBError::CursorGetTableFieldValue,
                     VDBError::CursorGetVisibleFieldValue, TableFieldNo);
    ReadFieldValue(Value, Def, TableFieldNo);
}

// Passes the same two codes as GetFieldValue, so peeking at a bad field number raises the same
// error as reading it.
const TVDBFieldDef& TVDBCursor::FieldToPeek(int32_t FieldNo, bool UseTableFields,
                                            int32_t& TableFieldNo) const {
    return CheckedFieldOther(FieldNo, UseTableFields, VDBError::CursorGetTableFieldValue,
                             VDBError::CursorGetVisibleFieldValue, TableFieldNo);
}

void TVDBCursor::SetFieldValue(const TVDBVariant& Value, int32_t FieldNo, void* Buffer,
                               bool UseTableFields) {
    auto* Target = static_cast<unsigned char*>(Buffer != nullptr ? Buffer : RecordBuffer);
    int32_t TableFieldNo = 0;
    const TVDBFieldDef& Def =
        CheckedField(FieldNo, UseTableFields, VDBError::CursorSetTableFieldValue,
                     VDBError::CursorSetVisibleFieldValue, TableFieldNo);
    // Null leaves the field's old data bytes in place and returns before any conversion. Where
    // records are compared byte for byte, ClearStringTails later zeroes those bytes for text
    // fields.
    if (Value.IsNull()) {
        SetFieldNull(Target, TableFieldNo, true);
        return;
    }
    // A value of the field's own type is written as it is; any other is
    // converted on a copy, which leaves the caller's value alone.
    const TVDBVariant* Source = &Value;
    TVDBVariant Typed;
    if (Value.GetDataType() != Def.BaseType || Value.GetDataSize() <= 0) {
        Typed.Assign(Value, true);
        Typed.Cast(Def.BaseType);
        Source = &Typed;
    }
    // Checked before the null bit changes: a value too large for the field
    // leaves the record as it was.
    if (!Source->IsNull() && Source->GetDataSize() > Def.BufferSize) {
        throw EVDBException(VDBError::VariantBufferSizeExceeded, "Buffer size exceeded");
    }
    SetFieldNull(Target, TableFieldNo, false);
    // The whole field is zeroed first because the new value may be shorter than the old one:
    // writing "z" over "abc" must not leave "bc" behind it.
    std::memset(Target + Def.BufferOffset, 0, static_cast<size_t>(Def.BufferSize));
    Source->GetData(Target + Def.BufferOffset, Def.BufferSize);
}

void TVDBCursor::ClearStringTails(void* Buffer) const {
    auto* Bytes = static_cast<unsigned char*>(Buffer);
    for (int32_t I = 0; I < TableFieldDefs.GetCount(); ++I) {
        const TVDBFieldDef& Def = TableFieldDefs.GetFieldDef(I);
        if (!IsStringType(Def.BaseType)) continue;
        unsigned char* Data = Bytes + Def.BufferOffset;
        // Stays 0 for a Null field, so all of its bytes are zeroed below.
        size_t Used = 0;
        if (!IsFieldNull(Buffer, I)) {
            const bool Wide = IsWideStringType(Def.BaseType);
            // The capacity is counted in characters, while Used and the fill are in bytes. A wide
            // field of 12 bytes has room for 6 characters; a text of 3 gives Used = 6 and the last
            // 6 bytes are zeroed.
            const size_t Chars = static_cast<size_t>(Def.BufferSize / (Wide ? 2 : 1));
            Used = Wide ? 2 * WideTextLength(Data, Chars) : AnsiTextLength(Data, Chars);
        }
        std::memset(Data + Used, 0, static_cast<size_t>(Def.BufferSize) - Used);
    }
}

void* TVDBCursor::AllocRecordBuffer() const {
    return MemoryManager.AllocMem(RecordBufferSize);
}

void* TVDBCursor::AllocKeyBuffer() const {
    return MemoryManager.GetMem(KeyBufferSize);
}

// Buffer must hold KeyBufferSize bytes. Defaults are left out so that key fields start as Null and
// not with values the caller never set.
void TVDBCursor::InitKeyBuffer(void* Buffer) {
    std::memset(Buffer, 0, static_cast<size_t>(KeyBufferSize));
    InitRecordBuffer(Buffer, false);
}

TVDBCursorPosition TVDBCursor::SavePosition() const {
    return {AtBOF, AtEOF, RecordID};
}

// Puts back the flags and the record ID only. RecordBuffer is not reloaded, so after a move it
// still holds whatever was read last.
void TVDBCursor::RestorePosition(const TVDBCursorPosition& Position) {
    AtBOF = Position.AtBOF;
    AtEOF = Position.AtEOF;
    RecordID = Position.RecordID;
}

// The bitmap object is kept and merely marked invalid; a cursor that has none yet is fine.
void TVDBCursor::ResetRecordBitmap() {
    if (RecordBitmap) RecordBitmap->Invalidate();
    DropScanContinuation();
}

void TVDBCursor::DropScanContinuation() {
    ScanContinuation.reset();
}

void TVDBCursor::SetProjection(const std::vector<std::string>& FieldNames,
                               const std::vector<std::string>& DisplayNames) {
    if (FieldNames.size() != DisplayNames.size()) {
        throw EVDBException::CreateFmt(
            VDBError::ProjectionListsLength, VDBMsg::DifferentListsLength,
            static_cast<int64_t>(FieldNames.size()), static_cast<int64_t>(DisplayNames.size()));
    }
    if (FieldNames.empty()) {
        throw EVDBException(VDBError::ProjectionNoFields,
                            "No fields were specified while setting projection");
    }
    // A select list may hold thousands of entries: the table's names and
    // the names shown so far are looked up in indexes built once, not in a
    // pass over the definitions for each entry.
    TSameTextIndex TableNames;
    TableNames.Reserve(static_cast<size_t>(TableFieldDefs.GetCount()));
    for (int32_t I = 0; I < TableFieldDefs.GetCount(); ++I) {
        TableNames.Add(TableFieldDefs.GetDef(I).Name, I);
    }
    // Every name is checked before the visible list changes.
    for (const std::string& Name : FieldNames) {
        if (!TableNames.Contains(Name)) {
            throw EVDBException::CreateFmt(VDBError::ProjectionFieldNotFound,
                                           "Cannot find field %s", Name);
        }
    }
    // From here on the former projection is gone, which is why everything that can be refused was
    // checked above.
    FieldDefs.Clear();
    // The names the fields before the current one are shown under, and for
    // each name wanted the last number its _N form took: names are only
    // ever taken, so the next field wanting it goes on from there.
    TSameTextIndex Shown;
    Shown.Reserve(FieldNames.size());
    std::unordered_map<std::string, int32_t> LastSuffix;
    for (size_t I = 0; I < FieldNames.size(); ++I) {
        const int32_t TableNo = TableNames.Find(FieldNames[I]);
        TVDBFieldDef& Visible = FieldDefs.Add();
        Visible.Assign(TableFieldDefs.GetFieldDef(TableNo));
        // Set after Assign, which would otherwise decide the number: the field accessors rely on
        // this being the position in TableFieldDefs.
        Visible.FieldNo = TableNo;
        // A field shown under its own name can clash too, with an earlier
        // field shown under that name (col1 AS col2, col2).
        const std::string Display = DisplayNames[I].empty() ? Visible.Name : DisplayNames[I];
        std::string Name = Display;
        if (Shown.Contains(Name)) {
            // The counter is keyed by the upper-case name so that spellings differing only in case
            // share it, as they also clash in Shown: "a" after "A" becomes "a_1".
            int32_t& Last = LastSuffix[Cp1252UpperCase(Display)];
            // Starts at the last number taken, or at 1. For Z, Z, Z the second field takes Z_1 and
            // stores 1; the third starts at 1, finds Z_1 taken and ends with Z_2.
            int32_t N = std::max(Last, 1);
            Name = Display + "_" + std::to_string(N);
            // The count already includes the current field. With k fields, the k - 1 earlier names
            // cannot occupy all the numbers 1 to k, so the bound never stops the search before a
            // free name.
            while (Shown.Contains(Name) && N <= FieldDefs.GetCount()) {
                ++N;
                Name = Display + "_" + std::to_string(N);
            }
            Last = N;
        }
        // The final name is recorded, not the one wanted, so generated names take part in later
        // clashes: X, X, X_1 is shown as X, X_1, X_1_1.
        Shown.Add(Name, static_cast<int32_t>(I));
        Visible.Name = Name;
    }
    Projected = true;
}

// The keys are kept as pointers, so the caller must keep both blocks alive until another range is
// set or this one is cancelled. One key may be null; HasRange holds as soon as either is set.
void TVDBCursor::SetRange(void* StartKey, void* EndKey, bool StartExclusive, bool EndExclusive,
                          int32_t StartFieldCount, int32_t EndFieldCount) {
    RangeStartKey = StartKey;
    RangeEndKey = EndKey;
    RangeStartExclusive = StartExclusive;
    RangeEndExclusive = EndExclusive;
    RangeStartFieldCount = StartFieldCount;
    RangeEndFieldCount = EndFieldCount;
    ResetRecordBitmap();
}

// Clearing the two pointers is enough, since HasRange looks at nothing else. The exclusive flags
// and field counts keep their old values until the next SetRange overwrites them.
void TVDBCursor::CancelRange() {
    RangeStartKey = nullptr;
    RangeEndKey = nullptr;
    ResetRecordBitmap();
}

// Fills the second filter slot and leaves FilterExpression and FilterCallback alone, so HasFilter
// can still be true after a null Expression empties this slot.
void TVDBCursor::SetFilterExpression(TVDBExpression* Expression, TVDBAO* AO,
                                     TVDBCursor* OuterCursor) {
    DropScanContinuation();
    SecondFilterExpression = Expression;
    if (Expression != nullptr) Expression->AssignCursor(this, AO, OuterCursor);
}

