// What the SQL layer and the table component ask of any engine dataset:
// conditions and projections pushed into the cursor, single field values,
// field copies and indexes over field lists.
#include <climits>
#include <vector>

#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/local_blob_stream.h"
#include "db/components/local/local_cursor.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/stream.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/integer_range.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/blob_value_sink.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/field_defs.h"
#include "platform/codepage/same_text_index.h"
#include "platform/scope/scope_exit.h"

namespace {

// Whether the cursor's SetProjection with these lists would show the
// visible fields exactly as they are shown now (the same table fields
// under the same names in the same order): nothing to change. The names
// are looked up in indexes made once (a select list may hold thousands).
bool ShowsProjection(const TVDBCursor& Cursor, const std::vector<std::string>& FieldNames,
                     const std::vector<std::string>& DisplayNames) {
    const TVDBFieldDefs& Visible = Cursor.FieldDefs;
    const int32_t Count = Visible.GetCount();
    if (FieldNames.empty() || FieldNames.size() != DisplayNames.size() ||
        static_cast<int32_t>(FieldNames.size()) != Count) {
        return false;
    }
    const auto IndexOf = [](const TVDBFieldDefs& Defs) {
        TSameTextIndex Index;
        Index.Reserve(static_cast<size_t>(Defs.GetCount()));
        for (int32_t I = 0; I < Defs.GetCount(); ++I) Index.Add(Defs.GetFieldDef(I).Name, I);
        return Index;
    };
    const TSameTextIndex TableNames = IndexOf(Cursor.TableFieldDefs);
    const TSameTextIndex ShownNames = IndexOf(Visible);
    for (int32_t I = 0; I < Count; ++I) {
        const size_t At = static_cast<size_t>(I);
        const int32_t TableNo = TableNames.Find(FieldNames[At]);
        if (TableNo < 0) return false;
        const TVDBFieldDef& Shown = Visible.GetFieldDef(I);
        if (Shown.FieldNo != TableNo) return false;
        const std::string& Display = DisplayNames[At].empty()
                                         ? Cursor.TableFieldDefs.GetFieldDef(TableNo).Name
                                         : DisplayNames[At];
        // A name an earlier field shows already would be renamed.
        if (Shown.Name != Display || ShownNames.Find(Display) != I) return false;
    }
    return true;
}

}  // namespace

void TVDBDataSet::SetFilterExpression(TVDBExpression* Expression, TVDBAO* AO,
                                      TVDBCursor* OuterCursor) {
    CheckCursor(10300);
    Cursor->SetFilterExpression(Expression, AO, OuterCursor);
}

bool TVDBDataSet::SetProjection(const std::vector<std::string>& DisplayNames,
                                const std::vector<std::string>& FieldNames) {
    CheckCursor(10320);
    // Reopening rebuilds the fields, buffers and key buffers of the whole
    // dataset: worth it only when the visible fields change.
    if (ShowsProjection(*Cursor, FieldNames, DisplayNames)) return false;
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
    return true;
}

// Asked before every field read: inline, its checks raising out of line
// only when they fail.
[[gnu::always_inline]] inline void TVDBDataSet::UseActiveBuffer(int32_t Code) {
    if (Cursor == nullptr) CheckCursor(Code);
    TRecordBuffer Buffer = CurrentRecordBuffer();
    if (Buffer == nullptr) CheckBuffer(Buffer, Code);
    Cursor->RecordBuffer = Buffer;
}

const TVDBFieldDef& TVDBDataSet::FieldDefOf(int32_t FieldNo, bool UseTableFields) const {
    const TVDBFieldDefs& Defs = UseTableFields ? Cursor->TableFieldDefs : Cursor->FieldDefs;
    if (FieldNo < 0 || FieldNo >= Defs.GetCount()) {
        throw EVDBException::CreateFmt(10005,
                                       "Invalid field number - FieldNo = %d, FieldCount = %d",
                                       FieldNo, Defs.GetCount());
    }
    return Defs.GetFieldDef(FieldNo);
}

// The visible field that shows a table field, for the BLOB streams, which
// the cursor opens by visible field.
int32_t TVDBDataSet::VisibleFieldOf(int32_t FieldNo, bool UseTableFields) const {
    if (!UseTableFields) return FieldNo;
    for (int32_t I = 0; I < Cursor->FieldDefs.GetCount(); ++I) {
        if (Cursor->FieldDefs.GetFieldDef(I).FieldNo == FieldNo) return I;
    }
    throw EVDBException::CreateFmt(10005, "Invalid field number - FieldNo = %d, FieldCount = %d",
                                   FieldNo, Cursor->FieldDefs.GetCount());
}

void TVDBDataSet::ReadFieldOffPlan(TVDBVariant& Value, int32_t FieldNo, bool UseTableFields) {
    UseActiveBuffer(10315);
    // One check of the number, raising what FieldDefOf raises for a bad
    // one and the cursor for a visible field that shows no table field.
    int32_t TableFieldNo = 0;
    const TVDBFieldDef& Def = Cursor->FieldToRead(FieldNo, UseTableFields, 10005, TableFieldNo);
    if (IsBLOBType(Def.BaseType)) {
        GetBlobFieldAsVariant(Value, FieldNo, UseTableFields, Def.BaseType);
        return;
    }
    Cursor->ReadFieldValue(Value, Def, TableFieldNo);
    if (++ReadsOffPlan > Cursor->FieldDefs.GetCount()) {
        if (!ReadPlan.MadeFrom(*Cursor)) ReadPlan.Make(*Cursor);
        ReadsOffPlan = 0;
    }
}

// Out of line: its buffer and stream would otherwise cost every other
// field's read the set-up of a larger frame.
void TVDBDataSet::GetBlobFieldAsVariant(TVDBVariant& Value, int32_t FieldNo, bool UseTableFields,
                                        uint8_t BaseType) {
    const int32_t VisibleFieldNo = VisibleFieldOf(FieldNo, UseTableFields);
    std::vector<uint8_t> Data;
    TVDBBlobValueInto<std::vector<uint8_t>> Whole(Data);
    auto* Local = dynamic_cast<TVDBLocalCursor*>(Cursor);
    if (Local == nullptr || !Local->ReadWholeBlob(VisibleFieldNo, Whole)) {
        ReadBlobThroughStream(VisibleFieldNo, Data);
    }
    if (Data.empty()) {
        Value.Clear(BaseType);
        Value.SetNull();
        return;
    }
    Value.SetData(Data.data(), static_cast<int32_t>(Data.size()), BaseType, true);
}

void TVDBDataSet::ReadBlobThroughStream(int32_t VisibleFieldNo, std::vector<uint8_t>& Data) {
    TVDBStream* Stream = Cursor->OpenBlob(VisibleFieldNo, BlobModeRead);
    if (Stream == nullptr) {
        throw EVDBException(VDBError::BlobNeedsStream, "Cannot read the BLOB field");
    }
    TScopeExit CloseStream(
        [this, Stream] { LogIfRaises([this, Stream] { Cursor->CloseBlob(Stream); }); });
    const int64_t Size = Stream->GetSize();
    if (Size < 0 || Size > INT32_MAX) {
        throw EVDBException(VDBError::BlobNeedsStream, "BLOB value too large to read whole");
    }
    Data.resize(static_cast<size_t>(Size));
    if (Stream->Read(Data.data(), Size) != Size) {
        throw EVDBException(VDBError::BlobNeedsStream, "Cannot read the BLOB field");
    }
    CloseStream.Release();
    Cursor->CloseBlob(Stream);
}

bool TVDBDataSet::PeekFieldValue(int32_t FieldNo, bool UseTableFields, const void*& Data,
                                 int32_t& Size, uint8_t& BaseType) {
    UseActiveBuffer(10315);
    if (IsBLOBType(FieldDefOf(FieldNo, UseTableFields).BaseType)) return false;
    Data = Cursor->PeekFieldValue(FieldNo, UseTableFields, Size, BaseType);
    return true;
}

namespace {

// The bytes of Value a BLOB field stores: a text without the terminator
// every engine string carries, so that a text written here reads back as
// the same characters as one written through the field's stream.
int64_t StoredBlobSize(const TVDBVariant& Value) {
    const auto Size = static_cast<size_t>(Value.GetDataSize());
    switch (Value.GetDataType()) {
        case btChar:
        case btString:
            return static_cast<int64_t>(AnsiTextLength(Value.GetDataPointer(), Size));
        case btWideChar:
        case btWideString:
            return static_cast<int64_t>(WideTextLength(Value.GetDataPointer(), Size / 2) * 2);
        default:
            return static_cast<int64_t>(Size);
    }
}

bool IsAnsiTextType(uint8_t Type) {
    return Type == btChar || Type == btString || Type == btMemo;
}
bool IsWideTextType(uint8_t Type) {
    return Type == btWideChar || Type == btWideString || Type == btWideMemo;
}

// Value in the text encoding of a memo field: a wide memo holds UTF-16
// units and a memo CP1252 bytes, so a text of the other kind is converted
// first, or it would read back as other characters. Other values as they
// are.
const TVDBVariant& AsMemoFieldText(const TVDBVariant& Value, uint8_t FieldType,
                                   TVDBVariant& Converted) {
    if (FieldType == btWideMemo && IsAnsiTextType(Value.GetDataType())) {
        Converted.SetAsWideString(Value.GetAsWideString());
        return Converted;
    }
    if (FieldType == btMemo && IsWideTextType(Value.GetDataType())) {
        Converted.SetAsString(Value.GetAsString());
        return Converted;
    }
    return Value;
}

}  // namespace

void TVDBDataSet::SetFieldAsVariant(const TVDBVariant& Given, int32_t FieldNo,
                                    bool UseTableFields) {
    UseActiveBuffer(10316);
    const uint8_t FieldType = FieldDefOf(FieldNo, UseTableFields).BaseType;
    // The field would keep only the number's low bits: refused instead.
    if (!FitsIntegerBaseType(Given, FieldType)) {
        throw EVDBException::CreateFmt(
            VDBError::DataSetIntegerOverflow,
            "Integer overflow: %s does not fit into field %s of type %s", Given.GetAsString(),
            FieldDefOf(FieldNo, UseTableFields).Name, BaseTypeToName(FieldType));
    }
    if (!IsBLOBType(FieldType) || Given.IsNull()) {
        Cursor->SetFieldValue(Given, FieldNo, nullptr, UseTableFields);
        MarkEditModified();
        return;
    }
    TVDBVariant Converted;
    const TVDBVariant& Value = AsMemoFieldText(Given, FieldType, Converted);
    auto* Local = dynamic_cast<TVDBLocalCursor*>(Cursor);
    if (Local == nullptr) {
        throw EVDBException(VDBError::BlobNeedsStream, "Cannot write the BLOB field");
    }
    const int32_t VisibleFieldNo = VisibleFieldOf(FieldNo, UseTableFields);
    const int64_t Size = StoredBlobSize(Value);
    // A table of a database file takes the bytes as they are where it can,
    // with no stream made, written and saved for them.
    if (Local->WriteWholeBlob(VisibleFieldNo, Value.GetDataPointer(), Size)) {
        MarkEditModified();
        return;
    }
    TVDBLocalBLOBStream* Stream = Local->OpenBlob(State() == dsInsert, State() == dsEdit, false,
                                                  BlobModeWrite, VisibleFieldNo);
    if (Stream == nullptr) {
        throw EVDBException(VDBError::BlobNeedsStream, "Cannot write the BLOB field");
    }
    TScopeExit CloseStream(
        [this, Stream] { LogIfRaises([this, Stream] { Cursor->CloseBlob(Stream); }); });
    if (Stream->Write(Value.GetDataPointer(), Size) != Size) {
        throw EVDBException(VDBError::BlobNeedsStream, "Cannot write the BLOB field");
    }
    CloseStream.Release();
    Cursor->CloseBlob(Stream);
    MarkEditModified();
}

// A value written past the fields still changes the edited record: without
// the mark, Post and Cancel would treat the record as untouched.
void TVDBDataSet::MarkEditModified() {
    if (State() == dsEdit || State() == dsInsert) SetModified(true);
}

void TVDBDataSet::CopyFieldValueTo(int32_t FieldNo, bool UseTableFields, int32_t TargetFieldNo,
                                   TVDBDataSet* Target) {
    CheckCursor(10500);
    if (Target == nullptr) throw EVDBException(10503, VDBMsg::NilPointer);
    if (Target->Cursor == nullptr) throw EVDBException(10504, VDBMsg::NilPointer);
    UseActiveBuffer(10500);
    Target->UseActiveBuffer(10504);
    CopyActiveFieldTo(FieldNo, UseTableFields, TargetFieldNo, *Target->Cursor);
}

void TVDBDataSet::CopyFieldValueTo(int32_t FieldNo, bool UseTableFields, int32_t TargetFieldNo,
                                   TVDBCursor& Target) {
    UseActiveBuffer(10500);
    CopyActiveFieldTo(FieldNo, UseTableFields, TargetFieldNo, Target);
}

void TVDBDataSet::CopyActiveFieldTo(int32_t FieldNo, bool UseTableFields, int32_t TargetFieldNo,
                                    TVDBCursor& Target) {
    Cursor->CopyFieldValueTo(FieldNo, UseTableFields, TargetFieldNo, Target);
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
    return Cursor->IndexFieldCount > 0;
}
