// Index use of comparisons and IS [NOT] NULL: which nodes an index can
// answer, and the key conditions they hand the storage engine's scan.
//
// A node that becomes a key condition is detached from its expression for
// the scan, so the condition must mean exactly what the node means: with
// the field on the right (5 < NR) the operator is turned around (NR > 5);
// a value the field's type cannot hold exactly (NR = 5.5) gives no key;
// and where a raw comparison excludes Nulls that the key range holds
// (Nulls sort first in every index), the node stays in its expression and
// is checked on each record the range yields, unless the range's other
// bound leaves the Nulls out.
#include "db/expr/expr_change_count.h"
#include "db/expr/expr_errors.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_logic.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/value_conversion.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/index_defs.h"
#include "db/storage/table/scan_search_condition.h"
#include "platform/codepage/codepage.h"

namespace {

// The field of a node that reads a field of the scanned table itself: a
// field node that is no outer reference, or UPPER or LOWER around one.
TVDBExprNodeField* FieldSide(TVDBExprNode* Node, uint8_t& Wrapper) {
    Wrapper = opNone;
    if ((Node->Kind == opUpper || Node->Kind == opLower) && Node->Children.size() == 1) {
        Wrapper = Node->Kind;
        Node = Node->Children[0].get();
    }
    TVDBExprNodeField* Field = Node->AsField();
    return Field && !Field->IsOuter ? Field : nullptr;
}

// A node constant while the table is scanned: a literal or an outer
// reference.
bool IsValueSide(TVDBExprNode* Node) {
    if (const TVDBExprNodeField* Field = Node->AsField()) return Field->IsOuter != 0;
    return Node->AsConst() != nullptr;
}

struct TScanPair {
    TVDBExprNodeField* Field = nullptr;
    TVDBExprNode* Value = nullptr;
    uint8_t Wrapper = opNone;
    bool FieldOnRight = false;
};

// The field and the value among a comparison's two operands; the right
// operand wins when both could play the same role. No pair when UPPER or
// LOWER meets a constant that case folding would change.
bool FindScanPair(const TVDBExprNode& Node, TScanPair& Pair) {
    Pair = {};
    for (size_t I = 0; I < Node.Children.size() && I < 2; ++I) {
        TVDBExprNode* Child = Node.Children[I].get();
        uint8_t Wrapper = opNone;
        if (TVDBExprNodeField* Field = FieldSide(Child, Wrapper)) {
            Pair.Field = Field;
            Pair.Wrapper = Wrapper;
            Pair.FieldOnRight = I == 1;
        } else if (IsValueSide(Child)) {
            Pair.Value = Child;
        }
    }
    if (!Pair.Field || !Pair.Value) return false;
    if (Pair.Wrapper == opUpper) return IsUpperCaseConstant(Pair.Value);
    if (Pair.Wrapper == opLower) return IsLowerCaseConstant(Pair.Value);
    return true;
}

// The operator as seen from the field: a < F is F > a.
uint8_t OperatorFromField(uint8_t Kind, bool FieldOnRight) {
    if (!FieldOnRight) return Kind;
    switch (Kind) {
        case opGreater:
            return opLess;
        case opLess:
            return opGreater;
        case opGreaterOrEqual:
            return opLessOrEqual;
        case opLessOrEqual:
            return opGreaterOrEqual;
        default:
            return Kind;
    }
}

// Scan kinds run in index order, so a descending first column swaps them.
uint8_t ScanKindOf(uint8_t Kind, bool Descending) {
    switch (Kind) {
        case opEqual:
        case opIsNull:
            return ScanKindEqual;
        case opGreater:
        case opIsNotNull:
            return Descending ? ScanKindLess : ScanKindGreater;
        case opLess:
            return Descending ? ScanKindGreater : ScanKindLess;
        case opGreaterOrEqual:
            return Descending ? ScanKindLessOrEqual : ScanKindGreaterOrEqual;
        case opLessOrEqual:
            return Descending ? ScanKindGreaterOrEqual : ScanKindLessOrEqual;
        default:
            return ScanKindNone;
    }
}

bool IsStringBaseType(uint8_t BaseType) {
    return BaseType >= btChar && BaseType <= btWideString;
}

// Integers and floats; dates, times and currency keep their own rules.
bool IsNumericBaseType(uint8_t BaseType) {
    return BaseType >= btShortInt && BaseType <= btFloat;
}

// Shared by comparisons and IS NULL: the field names the index column, and
// a temporary index serves as first column only the session it was made for.
bool FieldFitsColumn(const TVDBExprNodeField& Field, int32_t ColumnNo, const TVDBIndexDef& IndexDef,
                     int32_t OwnerID) {
    if (ColumnNo < 0 || ColumnNo >= IndexDef.GetColumnCount()) return false;
    if (!Cp1252SameText(Field.FieldName, IndexDef.GetColumn(ColumnNo).FieldName)) return false;
    return ColumnNo != 0 || !IndexDef.Temporary || IndexDef.OwnerSessionID == OwnerID;
}

// The value written into a key of Field's type compares equal to Value
// itself: the key then selects exactly what the comparison selects.
bool KeyHoldsValueExactly(const TVDBExprNodeField& Field, const TVDBVariant& Value) {
    if (Value.IsNull()) return true;
    TVDBVariant Key;
    Key.Assign(Value, true);
    try {
        Key.Cast(Field.BaseType);
    } catch (const std::exception&) {
        return false;
    }
    return Key.GetDataType() == Field.BaseType && !Key.IsNull() &&
           Key.Compare(Value) == CompareEqual;
}

// Writes Key for Field into the condition's key buffer and records where
// the key column came from; Node nil keeps the node in its expression.
void AddKeyValue(TVDBScanSearchCondition& Condition, TVDBExprNodeField& Field,
                 const TVDBVariant& Key, TVDBExprNode* Node, TVDBExpression* Expression) {
    Field.Cursor->SetFieldValue(Key, Field.FieldNo, Condition.KeyBuffer, true);
    ++Condition.KeyColumnCount;
    if (!Node) return;
    Condition.Sources.push_back({Expression, Node});
}

// A new key condition on Field's cursor, with one key column. Made aside
// and handed over, so a failure leaves the array as it was.
void AddNewCondition(TVDBScanSearchConditionArray& Conditions, const TVDBIndexDef& IndexDef,
                     TVDBExprNodeField& Field, uint8_t ScanKind, bool PartialKey,
                     const TVDBVariant& Key, TVDBExprNode* Node, TVDBExpression* Expression,
                     bool NodeNeedsNullsOut = false) {
    auto Condition = std::make_unique<TVDBScanSearchCondition>();
    Condition->SourcesNeedNullsOut = NodeNeedsNullsOut;
    Condition->ScanKind = ScanKind;
    Condition->KeyBuffer = Field.Cursor->AllocRecordBuffer();
    // Columns the condition does not set read as Null, not as zero.
    Field.Cursor->InitRecordBuffer(Condition->KeyBuffer, false);
    Condition->KeyBufferSize = Field.Cursor->RecordBufferSize;
    Condition->IndexID = IndexDef.ObjectID;
    Condition->Expression = nullptr;
    Condition->Removable = true;
    Condition->PartialCompare = PartialKey;
    AddKeyValue(*Condition, Field, Key, Node, Expression);
    Conditions.Add(std::move(Condition));
}

}  // namespace

void TVDBExprNodeComparison::Prepare() {
    // What a compiled filter settled from this comparison is worked out again.
    NoteExpressionChange();
    // A wide literal compared with an ANSI text field compares as ANSI, the
    // way the index holds the field.
    TVDBExprNodeField* Field = nullptr;
    TVDBExprNodeConst* Constant = nullptr;
    for (auto& C : Children) {
        if (auto* F = C->AsField()) Field = F;
        if (auto* K = C->AsConst()) Constant = K;
    }
    if (!Field || !Constant || Constant->Value.IsNull()) return;
    const uint8_t FieldType = Field->AdvancedType;
    const uint8_t ConstantType = Constant->GetDataType();
    if ((FieldType == adtChar || FieldType == adtString || FieldType == adtGuid) &&
        (ConstantType == adtWideChar || ConstantType == adtWideString)) {
        Constant->Value.Cast(btString);
        return;
    }
    // A number held in the field's own numeric type when that type holds it
    // exactly (5 against a FLOAT field becomes 5.0): every record then
    // compares like with like, with no conversion per record.
    const uint8_t FieldBase = Field->BaseType;
    const uint8_t ConstantBase = Constant->Value.GetDataType();
    if (FieldBase == ConstantBase || !IsNumericBaseType(FieldBase) ||
        !IsNumericBaseType(ConstantBase)) {
        return;
    }
    TVDBVariant Converted;
    Converted.Assign(Constant->Value, true);
    try {
        Converted.Cast(FieldBase);
    } catch (const std::exception&) {
        return;
    }
    if (Converted.GetDataType() == FieldBase && !Converted.IsNull() &&
        Converted.Compare(Constant->Value) == CompareEqual) {
        Constant->Value.Assign(Converted, true);
    }
}

bool TVDBExprNodeComparison::IsIndexable(int32_t ColumnNo, uint8_t PreviousKind,
                                         const TVDBIndexDef& IndexDef, int32_t OwnerID) {
    if (Quantifier != qtNone) return false;
    TScanPair Pair;
    if (!FindScanPair(*this, Pair)) return false;
    if (Pair.Wrapper != opNone) CaseInsensitive = 1;
    if (!FieldFitsColumn(*Pair.Field, ColumnNo, IndexDef, OwnerID)) return false;
    const uint8_t BaseType = Pair.Field->BaseType;
    if (BaseType == btBlob || BaseType == btMemo || BaseType == btWideMemo) return false;
    const bool IsString = IsStringBaseType(BaseType);
    if (IsString && IndexDef.GetColumn(ColumnNo).CaseInsensitive != (CaseInsensitive != 0)) {
        return false;
    }
    if (PartialCompare) return false;
    if (Kind != opEqual && Kind != opGreater && Kind != opLess && Kind != opGreaterOrEqual &&
        Kind != opLessOrEqual) {
        return false;
    }
    if (IsString && Pair.Value->GetDataSize() >= Pair.Field->DataSize) return false;
    if (ColumnNo != 0 && (Kind != opEqual || PreviousKind != ScanKindEqual)) return false;
    const TVDBVariant& Key = Pair.Value->GetDataValue();
    // A raw comparison with Null holds for no record: no key range helps.
    if (Key.IsNull() && RawCompare) return false;
    return KeyHoldsValueExactly(*Pair.Field, Key);
}

void TVDBExprNodeComparison::CreateScanCondition(TVDBScanSearchConditionArray& Conditions,
                                                 const TVDBIndexDef& IndexDef,
                                                 TVDBExpression* Expression) {
    TScanPair Pair;
    if (!FindScanPair(*this, Pair)) {
        throw EVDBException(VDBError::NodeScanPairMissing, VDBMsg::PointerIsNil);
    }
    if (!Pair.Field->Cursor) {
        throw EVDBException(VDBError::NodeScanFieldNotBound, VDBMsg::PointerIsNil);
    }
    if (IndexDef.GetColumnCount() == 0) {
        throw EVDBException(VDBError::NodeScanIndexWithoutColumns,
                            VDBExprMsg::InvalidIndexForSearch);
    }
    const uint8_t FieldOperator = OperatorFromField(Kind, Pair.FieldOnRight);
    const uint8_t ScanKind = ScanKindOf(FieldOperator, IndexDef.GetColumn(0).Descending);
    // F < v and F <= v reach the Nulls at the low end of the index, which a
    // raw comparison does not pass: the node is answered only by a range
    // whose other bound leaves the Nulls out (the search decides).
    const bool RangeHoldsNulls = FieldOperator == opLess || FieldOperator == opLessOrEqual;
    AddNewCondition(Conditions, IndexDef, *Pair.Field, ScanKind, PartialCompare != 0,
                    Pair.Value->GetDataValue(), this, Expression, RawCompare && RangeHoldsNulls);
}

void TVDBExprNodeComparison::AddToScanCondition(TVDBScanSearchCondition& Condition,
                                                const TVDBIndexDef&, TVDBExpression* Expression) {
    TScanPair Pair;
    if (!FindScanPair(*this, Pair) || !Pair.Field->Cursor) return;
    AddKeyValue(Condition, *Pair.Field, Pair.Value->GetDataValue(), this, Expression);
}

bool TVDBExprNodeBoolean::IsIndexable(int32_t ColumnNo, uint8_t PreviousKind,
                                      const TVDBIndexDef& IndexDef, int32_t OwnerID) {
    if ((Kind != opIsNull && Kind != opIsNotNull) || Children.size() != 1) return false;
    uint8_t Wrapper = opNone;
    TVDBExprNodeField* Field = FieldSide(Children[0].get(), Wrapper);
    if (!Field || !FieldFitsColumn(*Field, ColumnNo, IndexDef, OwnerID)) return false;
    return ColumnNo == 0 || (Kind == opIsNull && PreviousKind == ScanKindEqual);
}

void TVDBExprNodeBoolean::CreateScanCondition(TVDBScanSearchConditionArray& Conditions,
                                              const TVDBIndexDef& IndexDef,
                                              TVDBExpression* Expression) {
    uint8_t Wrapper = opNone;
    TVDBExprNodeField* Field =
        Children.size() == 1 ? FieldSide(Children[0].get(), Wrapper) : nullptr;
    if (!Field || !Field->Cursor) {
        throw EVDBException(VDBError::NodeScanNullFieldNotBound, VDBMsg::PointerIsNil);
    }
    if (IndexDef.GetColumnCount() == 0) {
        throw EVDBException(VDBError::NodeScanNullIndexWithoutColumns,
                            VDBExprMsg::InvalidIndexForSearch);
    }
    const TVDBVariant NullKey;
    AddNewCondition(Conditions, IndexDef, *Field,
                    ScanKindOf(Kind, IndexDef.GetColumn(0).Descending), false, NullKey, this,
                    Expression);
}

void TVDBExprNodeBoolean::AddToScanCondition(TVDBScanSearchCondition& Condition,
                                             const TVDBIndexDef&, TVDBExpression* Expression) {
    uint8_t Wrapper = opNone;
    TVDBExprNodeField* Field =
        Children.size() == 1 ? FieldSide(Children[0].get(), Wrapper) : nullptr;
    if (!Field || !Field->Cursor) return;
    const TVDBVariant NullKey;
    AddKeyValue(Condition, *Field, NullKey, this, Expression);
}
