// The node protocol's default behaviour and the constant node.
#include "db/expr/expr_node.h"

#include <typeinfo>

#include "db/expr/expr_change_count.h"
#include "db/expr/expr_errors.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/text/collation.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/value_conversion.h"
#include "platform/codepage/codepage.h"

// Codes without a case here, such as opIn, opBetween or opCast, come out as "unknown".
// TVDBExprNodeAggregated builds its error texts from this, so opCountAll read at the wrong moment
// gives "The aggregate function COUNT(*)".
std::string GetOperatorName(uint8_t Code) {
    switch (Code) {
        case opEqual:
            return "=";
        case opNotEqual:
            return "<>";
        case opGreater:
            return ">";
        case opLess:
            return "<";
        case opGreaterOrEqual:
            return ">=";
        case opLessOrEqual:
            return "<=";
        case opNot:
            return "NOT";
        case opAnd:
            return "AND";
        case opOr:
            return "OR";
        case opLike:
            return "LIKE";
        case opNotLike:
            return "NOT LIKE";
        case opIsNull:
            return "IS NULL";
        case opIsNotNull:
            return "IS NOT NULL";
        case opAdd:
            return "+";
        case opNegate:
            return "-";
        case opMultiply:
            return "*";
        case opDivide:
            return "/";
        case opConcat:
            return "||";
        case opUpper:
            return "UPPER";
        case opLower:
            return "LOWER";
        case opTrim:
            return "TRIM";
        case opLTrim:
            return "LTRIM";
        case opRTrim:
            return "RTRIM";
        case opSum:
            return "SUM";
        case opAvg:
            return "AVG";
        case opMin:
            return "MIN";
        case opMax:
            return "MAX";
        case opCount:
            return "COUNT";
        case opCountAll:
            return "COUNT(*)";
        default:
            return "unknown";
    }
}

TVDBExprNode::TVDBExprNode(uint8_t Kind, bool CaseInsensitive, bool PartialCompare)
    : Kind(Kind),
      CaseInsensitive(CaseInsensitive ? 1 : 0),
      PartialCompare(PartialCompare ? 1 : 0) {}

TVDBExprNode::~TVDBExprNode() = default;

// The returned pointer stays good when Children grows, since the vector moves the owning pointers
// and not the nodes. It ends with the node, which this parent now owns. Child must not be null: an
// empty slot would be dereferenced by walks such as Prepare and Accumulate.
TVDBExprNode* TVDBExprNode::AddChild(std::unique_ptr<TVDBExprNode> Child) {
    NoteExpressionChange();
    Children.push_back(std::move(Child));
    return Children.back().get();
}

// Only direct children are matched, by address. The replacement takes the same position, so
// operand order is kept. If Old is not found the result is null and Replacement is freed on
// return, because ownership had already passed in.
std::unique_ptr<TVDBExprNode> TVDBExprNode::ReplaceChild(
    TVDBExprNode* Old, std::unique_ptr<TVDBExprNode> Replacement) {
    NoteExpressionChange();
    for (auto& Slot : Children) {
        if (Slot.get() == Old) {
            // The old node is moved out before the slot is overwritten; assigning first would
            // destroy it.
            std::unique_ptr<TVDBExprNode> Previous = std::move(Slot);
            Slot = std::move(Replacement);
            return Previous;
        }
    }
    return nullptr;
}

// Later children move down by one, so positions obtained earlier from IndexOfChild no longer hold
// after a successful call.
std::unique_ptr<TVDBExprNode> TVDBExprNode::DetachChild(TVDBExprNode* Child) {
    NoteExpressionChange();
    for (auto It = Children.begin(); It != Children.end(); ++It) {
        if (It->get() == Child) {
            // Ownership leaves the slot before erase, which would otherwise free the node being
            // handed back.
            std::unique_ptr<TVDBExprNode> Taken = std::move(*It);
            Children.erase(It);
            return Taken;
        }
    }
    return nullptr;
}

// CloneShell supplies a node of the right class with that class's own fields; this method then
// fills in the fields all nodes share and clones the children recursively. ComparisonNode is not
// copied, so it has to come from the constructor the shell runs.
std::unique_ptr<TVDBExprNode> TVDBExprNode::Clone() const {
    std::unique_ptr<TVDBExprNode> Copy = CloneShell();
    Copy->Kind = Kind;
    Copy->CaseInsensitive = CaseInsensitive;
    Copy->PartialCompare = PartialCompare;
    Copy->Value.Assign(Value, true);
    Copy->Children.clear();
    for (const auto& C : Children) Copy->Children.push_back(C->Clone());
    // This must come last: an override points references at the copy's own children, which do not
    // exist before the loop above has run.
    Copy->RelinkClone(*this);
    return Copy;
}

void TVDBExprNode::RelinkClone(const TVDBExprNode&) {}

// Looks at direct children only and compares addresses, so an equal but separate node gives -1.
int32_t TVDBExprNode::IndexOfChild(const TVDBExprNode* Node) const {
    for (size_t I = 0; I < Children.size(); ++I) {
        if (Children[I].get() == Node) return static_cast<int32_t>(I);
    }
    return -1;
}

void TVDBExprNode::Prepare() {
    for (auto& C : Children) C->Prepare();
}

bool TVDBExprNode::ContainsValue() {
    return false;
}

TVDBVariant* TVDBExprNode::GetSubqueryValue(int32_t) {
    return nullptr;
}

// Searches depth first and stops at the first child that says yes. A node without children answers
// false unless its class overrides this, and empty slots are skipped.
bool TVDBExprNode::IsAggregated() {
    for (auto& C : Children) {
        if (C && C->IsAggregated()) return true;
    }
    return false;
}

bool TVDBExprNode::IsCountAll() {
    return false;
}

// Together with Accumulate below, this carries the call down to aggregates buried in a larger
// expression: for SUM(A) + 1 the addition has no state of its own and only passes it on.
// TVDBExprNodeAggregated overrides both and ends the descent there.
void TVDBExprNode::ResetAggregate() {
    for (auto& C : Children) C->ResetAggregate();
}

void TVDBExprNode::Accumulate() {
    for (auto& C : Children) C->Accumulate();
}

void TVDBExprNode::SetAggregateCount(int32_t) {}

void TVDBExprNode::BindToOperators(TVDBAO* AO1, TVDBAO* AO2, TVDBCursor* Cursor) {
    for (auto& C : Children) C->BindToOperators(AO1, AO2, Cursor);
}

void TVDBExprNode::AssignCursor(TVDBCursor* Cursor, TVDBAO* AO, TVDBCursor* OuterCursor) {
    for (auto& C : Children) C->AssignCursor(Cursor, AO, OuterCursor);
}

void TVDBExprNode::AssignRecordBuffer(void* RecordBuffer, uint8_t BufferKind) {
    for (auto& C : Children) C->AssignRecordBuffer(RecordBuffer, BufferKind);
}

// Folds the operand types from left to right: with three children, the first two are promoted and
// that result is promoted with the third. 0 stands for "no type". A node without children returns
// it quietly, but one with children throws if the fold ends at 0.
uint8_t TVDBExprNode::GetDataType() {
    if (Children.empty()) return 0;
    uint8_t Type = Children[0]->GetDataType();
    for (size_t I = 1; I < Children.size(); ++I) {
        // A run of "*" is typed as the left-grouped pairs it stands for:
        // each pair must have a type.
        if (Type == 0 && Kind == opMultiply) break;
        Type = GetPromotedAdvancedType(Type, Children[I]->GetDataType(), false);
    }
    if (Type == 0) {
        throw EVDBException(VDBError::NodeCannotDetermineType, VDBExprMsg::CannotDetermineType);
    }
    return Type;
}

// The size of a string result is the sum of its operands' sizes, so operands of 10 and 5 give 15.
// Other operators and non-string results report 0. The kind is tested first, which keeps
// GetDataType, and the error it can throw, away from the other operators.
int32_t TVDBExprNode::GetDataSize() {
    if (Kind != opAdd && Kind != opConcat && Kind != opCast) return 0;
    if (!IsStringType(AdvancedTypeToBaseType(GetDataType()))) return 0;
    int32_t Size = 0;
    for (auto& C : Children) Size += C->GetDataSize();
    return Size;
}

int32_t TVDBExprNode::GetPrecision() {
    return 0;
}

// True for a node without children, so a class whose value depends on where it is evaluated has to
// override this. The aggregate node adds its own condition and then calls this version for its
// argument.
bool TVDBExprNode::CanBeEvaluated(TVDBAO* AO1, TVDBAO* AO2, TVDBCursor* Cursor,
                                  uint8_t KeepHidden) {
    for (auto& C : Children) {
        if (!C->CanBeEvaluated(AO1, AO2, Cursor, KeepHidden)) return false;
    }
    return true;
}

// By default a node offers nothing to an index scan, and the two condition builders below leave
// their arguments untouched to match.
bool TVDBExprNode::IsIndexable(int32_t, uint8_t, const TVDBIndexDef&, int32_t) {
    return false;
}

void TVDBExprNode::CreateScanCondition(TVDBScanSearchConditionArray&, const TVDBIndexDef&,
                                       TVDBExpression*) {}

void TVDBExprNode::AddToScanCondition(TVDBScanSearchCondition&, const TVDBIndexDef&,
                                      TVDBExpression*) {}

bool TVDBExprNode::IsJoinCondition(TVDBAO*, TVDBAO*) {
    return false;
}

// Null is tested before the conversion to boolean, so it reaches the caller as -1 and is not
// folded into true or false.
int8_t TVDBExprNode::GetTruth() {
    const TVDBVariant& Result = GetDataValue();
    if (Result.IsNull()) return -1;
    return Result.GetAsBoolean() ? 1 : 0;
}

// A node without children passes for whatever FieldNames holds, so constants never rule an
// expression out.
bool TVDBExprNode::UsesOnlyFields(const std::string& FieldNames) {
    for (auto& C : Children) {
        if (!C->UsesOnlyFields(FieldNames)) return false;
    }
    return true;
}

void TVDBExprNode::SetResultInteger(int32_t Result) {
    if (Value.GetDataType() != btInteger) Value.Clear(btInteger);
    Value.SetAsInteger(Result);
}

void TVDBExprNode::SetResultDouble(double Result) {
    if (Value.GetDataType() != btFloat) Value.Clear(btFloat);
    Value.SetAsDouble(Result);
}

void TVDBExprNode::SetResultBoolean(bool Result) {
    if (Value.GetDataType() != btLogical) Value.Clear(btLogical);
    Value.SetAsBoolean(Result);
}

void TVDBExprNode::SetResultNull(uint8_t Type) {
    if (Value.GetDataType() != Type) Value.Clear(Type);
    Value.SetNull();
}

// An empty node is enough, because Clone copies Value, Kind and the flags itself.
std::unique_ptr<TVDBExprNode> TVDBExprNodeConst::CloneShell() const {
    return std::make_unique<TVDBExprNodeConst>();
}

// The inherited version works from children and would answer 0 here, so the type is read from the
// literal's own value.
uint8_t TVDBExprNodeConst::GetDataType() {
    return BaseTypeToAdvancedType(Value.GetDataType());
}

// Takes off the terminator, 2 bytes for wide text and 1 for narrow: a narrow 'ABC' stored in 4
// bytes gives 3, a wide one in 8 gives 6. The result is in bytes, not characters.
int32_t TVDBExprNodeConst::GetDataSize() {
    if (Value.IsNull() || !Value.IsString()) return 0;
    return Value.GetDataSize() - (Value.IsWideString() ? 2 : 1);
}

// The exact class is required, so a class derived from the constant node fails here though
// StringConstant accepts it. The value's type is not examined: numbers and Null literals pass too.
bool IsPlainConstant(const TVDBExprNode* Node) {
    return Node && typeid(*Node) == typeid(TVDBExprNodeConst);
}

namespace {

// A null Node is allowed, since dynamic_cast turns it into null, and so the callers below need no
// check of their own.
const TVDBExprNodeConst* StringConstant(const TVDBExprNode* Node) {
    const auto* Const = dynamic_cast<const TVDBExprNodeConst*>(Node);
    if (!Const || Const->Value.IsNull() || !Const->Value.IsString()) return nullptr;
    return Const;
}

}  // namespace

// True when the first '%' is also the last character: 'AB%' finds it at 2 of length 3, while
// 'A%B%' finds it at 1 and fails. The length test rejects a lone '%', which has no prefix. It also
// keeps out empty text, where size() - 1 wraps round to npos and would equal the failed search.
bool IsLikePrefixPattern(const TVDBExprNode* Node) {
    const TVDBExprNodeConst* Const = StringConstant(Node);
    if (!Const || Const->Value.GetStringLength() < 2) return false;
    if (Const->Value.IsWideString()) {
        const std::u16string Text = Const->Value.GetAsWideString();
        return Text.find(u'%') == Text.size() - 1;
    }
    const std::string Text = Const->Value.GetAsString();
    return Text.find('%') == Text.size() - 1;
}

// Compares the text with its own upper-case form, so text without letters, such as '123', counts
// as upper case and as lower case alike.
bool IsUpperCaseConstant(const TVDBExprNode* Node) {
    const TVDBExprNodeConst* Const = StringConstant(Node);
    if (!Const) return false;
    if (Const->Value.IsWideString()) {
        const std::u16string Text = Const->Value.GetAsWideString();
        return UpperCaseWide(Text) == Text;
    }
    const std::string Text = Const->Value.GetAsString();
    return Cp1252UpperCase(Text) == Text;
}

bool IsLowerCaseConstant(const TVDBExprNode* Node) {
    const TVDBExprNodeConst* Const = StringConstant(Node);
    if (!Const) return false;
    if (Const->Value.IsWideString()) {
        const std::u16string Text = Const->Value.GetAsWideString();
        return LowerCaseWide(Text) == Text;
    }
    const std::string Text = Const->Value.GetAsString();
    return Cp1252LowerCase(Text) == Text;
}

// Edits the literal in place, turning 'AB%' into 'AB'. The text must not be empty, because
// pop_back on an empty string is undefined; a node that passed IsLikePrefixPattern has at least
// two characters.
void RemoveLastCharacter(TVDBExprNode* Node) {
    if (!StringConstant(Node)) return;
    TVDBVariant& Value = Node->Value;
    if (Value.IsWideString()) {
        std::u16string Text = Value.GetAsWideString();
        Text.pop_back();
        Value.SetAsWideString(Text);
    } else {
        std::string Text = Value.GetAsString();
        Text.pop_back();
        Value.SetAsString(Text);
    }
}
