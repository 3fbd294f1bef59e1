// Field references and system values.
#include "db/expr/expr_node_field.h"

#include "db/expr/expr_change_count.h"
#include "db/expr/expr_errors.h"
#include "db/expr/field_names.h"
#include "db/expr/last_autoinc.h"
#include "db/expr/operator_interface.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "platform/codepage/codepage.h"

// Evaluates the leaves of an expression: fields, row numbers and last auto-increment values. A
// field node is bound either to a cursor, whose record it reads by offset and Null bit, or to an
// operator, which it asks by field number; a RecordBuffer that is set decides for the record on
// each read. CanBeEvaluated leaves its findings in IsOuter and HiddenFlag, and the binding methods
// and AssignRecordBuffer go by these, so for an outer or hidden field it has to run before them.
TVDBExprNodeField::TVDBExprNodeField(TVDBCursor* BindCursor, const std::string& Table,
                                     const std::string& Field)
    : TableName(Table), FieldName(Field) {
    if (BindCursor) AssignCursor(BindCursor, nullptr, nullptr);
}

std::unique_ptr<TVDBExprNode> TVDBExprNodeField::CloneShell() const {
    // The null cursor keeps the constructor from searching for the field again; the binding is
    // copied below, and its pointers are shared with this node.
    auto Copy = std::make_unique<TVDBExprNodeField>(nullptr, TableName, FieldName);
    Copy->Cursor = Cursor;
    Copy->AO = AO;
    Copy->RecordBuffer = RecordBuffer;
    Copy->AOFieldName = AOFieldName;
    Copy->FieldNo = FieldNo;
    Copy->FieldOffset = FieldOffset;
    Copy->AdvancedType = AdvancedType;
    Copy->BaseType = BaseType;
    Copy->DataSize = DataSize;
    Copy->IsOuter = IsOuter;
    Copy->HiddenFlag = HiddenFlag;
    return Copy;
}

void TVDBExprNodeField::BindToRecordField(int32_t No, int32_t Offset, uint8_t Type, int32_t Size) {
    NoteExpressionChange();
    FieldNo = No;
    FieldOffset = Offset;
    AdvancedType = Type;
    BaseType = AdvancedTypeToBaseType(Type);
    DataSize = Size;
}

TVDBVariant& TVDBExprNodeField::GetDataValue() {
    if (!RecordBuffer) {
        if (!AO || FieldNo == -1) {
            throw EVDBException(VDBError::NodeDatasetAndAONotAssigned,
                                VDBExprMsg::DatasetAndAONotAssigned);
        }
        // A stored value is lent, not copied, as a bound record's is below.
        const void* Data = nullptr;
        int32_t Size = 0;
        uint8_t Type = 0;
        if (AO->PeekStoredValue(FieldNo, Data, Size, Type)) {
            Value.SetData(Data, Size, Type, false);
            return Value;
        }
        // Value may still point at bytes borrowed for an earlier row, so it is reset before the
        // operator fills it.
        Value.Clear(0);
        AO->GetFieldValue(Value, FieldNo, true);
        return Value;
    }
    // The record starts with one Null bit per field: field 10 is byte 1, mask 4. Testing it before
    // the memo branch spares a Null memo the BLOB read.
    if (RecordBuffer[FieldNo / 8] & (1u << (FieldNo % 8))) {
        Value.Clear(BaseType);
        return Value;
    }
    if (BaseType == btMemo || BaseType == btWideMemo) {
        ReadMemo();
        return Value;
    }
    Value.SetData(RecordBuffer + FieldOffset, DataSize, BaseType, false);
    return Value;
}

// For a record, true comes with null Data when the field is Null. False sends the caller to
// GetDataValue, as for a memo, whose text has to be fetched first.
bool TVDBExprNodeField::PeekValue(const void*& Data, int32_t& Size, uint8_t& Type) {
    if (!RecordBuffer) return AO != nullptr && FieldNo != -1 && AO->PeekStoredValue(FieldNo, Data, Size, Type);
    if (BaseType == btMemo || BaseType == btWideMemo) return false;
    const bool Null = (RecordBuffer[FieldNo / 8] & (1u << (FieldNo % 8))) != 0;
    Data = Null || DataSize <= 0 ? nullptr : RecordBuffer + FieldOffset;
    Size = DataSize;
    Type = BaseType;
    return true;
}

bool TVDBExprNodeField::BindToOperator(TVDBAO* Operator) {
    if (!Operator) return false;
    std::vector<int32_t> Matches;
    Operator->FindField(FieldName, TableName, HiddenFlag != 0, true, &Matches, HiddenFlag == 0);
    // No match and several matches both fail, and the earlier binding stays untouched.
    if (Matches.size() != 1) return false;
    NoteExpressionChange();
    AO = Operator;
    FieldNo = Matches[0];
    // FindCursorField falls back on this name when a cursor does not know FieldName.
    AOFieldName = Operator->GetFieldName(FieldNo);
    FieldOffset = 0;
    AdvancedType = Operator->GetFieldAdvancedType(FieldNo);
    BaseType = AdvancedTypeToBaseType(AdvancedType);
    DataSize = Operator->GetFieldDataSize(FieldNo);
    return true;
}

void TVDBExprNodeField::BindToOperators(TVDBAO* AO1, TVDBAO* AO2, TVDBCursor* OuterCursor) {
    Cursor = nullptr;
    // GetDataValue prefers a record buffer to the operator, so an old one left here would be read
    // with the operator's field number.
    RecordBuffer = nullptr;
    AO = nullptr;
    if (BindToOperator(AO1) || BindToOperator(AO2)) return;
    if (IsOuter) {
        AssignCursor(OuterCursor, AO2, OuterCursor);
        return;
    }
    throw EVDBException::CreateFmt(VDBError::NodeFieldNotFoundInOperators, VDBMsg::FieldNotFound,
                                   TableName + "." + FieldName);
}

void TVDBExprNodeField::AssignCursor(TVDBCursor* NewCursor, TVDBAO* Operator,
                                     TVDBCursor* OuterCursor) {
    if (!NewCursor) throw EVDBException(VDBError::NodeAssignCursorNil, VDBMsg::ValueIsNull);
    // A source is dropped when a replacement is offered, so an outer reference given null for both
    // keeps its binding.
    if (Operator) AO = nullptr;
    if (OuterCursor) Cursor = nullptr;
    if (IsOuter) {
        // An outer reference is not looked up in NewCursor, and a miss in both outer sources
        // raises no error here.
        if (BindToCursorField(OuterCursor)) return;
        BindToOperator(Operator);
        return;
    }
    AO = nullptr;
    Cursor = nullptr;
    if (BindToCursorField(NewCursor) || BindToCursorField(OuterCursor)) return;
    throw EVDBException::CreateFmt(VDBError::NodeFieldNotFound, VDBMsg::FieldNotFound, FieldName);
}

void TVDBExprNodeField::AssignRecordBuffer(void* Buffer, uint8_t BufferKind) {
    // A node can be offered both kinds of buffer and takes the one equal to its IsOuter: 1 for an
    // outer reference, otherwise 0.
    if (BufferKind == IsOuter) RecordBuffer = static_cast<const uint8_t*>(Buffer);
}

uint8_t TVDBExprNodeField::GetDataType() {
    if ((Cursor || AO) && AdvancedType != 0) return AdvancedType;
    throw EVDBException(VDBError::NodeFieldCannotDetermineType, VDBExprMsg::CannotDetermineType);
}

// Sources are tried from the inside out, and an operator counts only with exactly one match. A
// failure resets IsOuter but leaves HiddenFlag as it was.
bool TVDBExprNodeField::CanBeEvaluated(TVDBAO* AO1, TVDBAO* AO2, TVDBCursor* OuterCursor,
                                       uint8_t KeepHidden) {
    IsOuter = 0;
    bool Found =
        AO1 && AO1->FindField(FieldName, TableName, false, KeepHidden != 0, nullptr, false) == 1;
    if (!Found && AO2) {
        Found = AO2->FindField(FieldName, TableName, false, KeepHidden != 0, nullptr,
                               TUnhideOuterFieldsScope::Active()) == 1;
        IsOuter = Found ? 1 : 0;
    }
    if (!Found && OuterCursor) {
        Found = FindCursorField(OuterCursor) >= 0;
        IsOuter = Found ? 1 : 0;
    }
    if (Found) HiddenFlag = KeepHidden;
    return Found;
}

namespace {
// One flag per thread, so a scope does not reach expressions handled on another thread.
thread_local bool UnhidingOuterFields = false;
}  // namespace

TUnhideOuterFieldsScope::TUnhideOuterFieldsScope() : Before(UnhidingOuterFields) {
    UnhidingOuterFields = true;
}

TUnhideOuterFieldsScope::~TUnhideOuterFieldsScope() {
    // Restoring the earlier state instead of clearing it keeps the flag on when a nested scope
    // ends.
    UnhidingOuterFields = Before;
}

bool TUnhideOuterFieldsScope::Active() {
    return UnhidingOuterFields;
}

bool TVDBExprNodeField::UsesOnlyFields(const std::string& FieldNames) {
    std::vector<std::string> Names;
    SplitFieldNames(Names, FieldNames);
    // Bound to an operator, the field is known by the operator's own name
    // for it: in a self-join "a.x" and "b.x" are two fields of one name as
    // written, and only the operator's names tell them apart.
    const std::string Wanted = Cp1252UpperCase(AO && FieldNo >= 0 ? AOFieldName : FieldName);
    for (const std::string& Name : Names) {
        // The comparison is exact and only Wanted is upper-cased here, so SplitFieldNames has to
        // deliver upper case for a match.
        if (Name == Wanted) return true;
    }
    return false;
}

TVDBExprNodeSystem::TVDBExprNodeSystem(uint8_t Kind, bool InMemory, const std::string& Field,
                                       const std::string& Table, const std::string& Database)
    : TVDBExprNode(Kind),
      TableName(Table),
      FieldName(Field),
      DatabaseName(Database),
      InMemory(InMemory ? 1 : 0) {
    if (Kind != opLastAutoinc) return;
    // The parameters Table and InMemory hide the members of the same name, hence this->.
    this->Table = OpenLastAutoincTable(DatabaseName, TableName, this->InMemory != 0, FieldName);
    FieldType = this->Table->GetFieldType();
}

std::unique_ptr<TVDBExprNode> TVDBExprNodeSystem::CloneShell() const {
    // The copy shares the opened table instead of opening it again.
    auto Copy =
        std::make_unique<TVDBExprNodeSystem>(opNone, InMemory, FieldName, TableName, DatabaseName);
    // Built as opNone, the copy opened no table; its real kind is set only now. RowCounter is not
    // copied, so a copied ROWNUM starts at 1 again.
    Copy->Kind = Kind;
    Copy->FieldType = FieldType;
    Copy->Table = Table;
    return Copy;
}

TVDBVariant& TVDBExprNodeSystem::GetDataValue() {
    if (Kind == opRowNum) {
        // Reading the node twice for one row yields two different numbers.
        SetResultInteger(++RowCounter);
        return Value;
    }
    if (Kind == opLastAutoinc && Table) {
        const uint8_t Type = AdvancedTypeToBaseType(FieldType);
        if (Value.GetDataType() != Type) Value.Clear(Type);
        Value.SetAsLargeInt(Table->GetLastAutoincValue());
        return Value;
    }
    throw EVDBException::CreateFmt(VDBError::NodeUnknownOperatorSystem, VDBMsg::UnknownOperator,
                                   GetOperatorName(Kind));
}

uint8_t TVDBExprNodeSystem::GetDataType() {
    if (Kind == opRowNum) return adtInteger;
    if (Kind == opLastAutoinc) return FieldType;
    return 0;
}
