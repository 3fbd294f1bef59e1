// CAST, CASE and COALESCE.
#include "db/expr/expr_errors.h"
#include "db/expr/expr_node_compute.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/integer_range.h"
#include "db/foundation/values/value_conversion.h"

namespace {

// Serves both as the cut-off for a string cast without a size and as the text size reported for
// memo operands.
constexpr int32_t UnsizedCaseLength = 4096;

// The text size of a value of Type written as a string.
int32_t CastSizeOf(uint8_t Type, TVDBExprNode& Operand) {
    // Integer widths leave room for the longest value with its sign: -32768 takes 6 characters,
    // -2147483648 takes 11 and the unsigned 4294967295 takes 10. String and binary operands report
    // their own size instead.
    switch (Type) {
        case adtChar:
        case adtString:
        case adtWideChar:
        case adtWideString:
        case adtBytes:
        case adtVarBytes:
        case adtBlob:
        case adtGraphic:
            return Operand.GetDataSize();
        case adtShortInt:
        case adtAutoIncShortInt:
            return 4;
        case adtSmallInt:
        case adtAutoIncSmallInt:
            return 6;
        case adtInteger:
        case adtAutoInc:
        case adtAutoIncInteger:
            return 11;
        case adtLargeInt:
        case adtAutoIncLargeInt:
            return 20;
        case adtByte:
        case adtAutoIncByte:
            return 3;
        case adtWord:
        case adtAutoIncWord:
        case adtLogical:
            return 5;
        case adtCardinal:
        case adtAutoIncCardinal:
            return 10;
        case adtSingle:
        case adtFloat:
        case adtExtended:
        case adtDate:
        case adtTime:
        case adtDateTime:
        case adtTimeStamp:
            return 26;
        case adtCurrency:
            return 21;
        case adtMemo:
        case adtFormattedMemo:
        case adtWideMemo:
            return UnsizedCaseLength;
        case adtGuid:
            return 38;
        default:
            throw EVDBException::CreateFmt(VDBError::NodeUnsupportedCastType,
                                           VDBExprMsg::UnsupportedDataType,
                                           AdvancedTypeToName(Type));
    }
}

}  // namespace

// The cast is built empty because Parent still owns Node. ReplaceChild puts the cast in Node's
// place and hands back the ownership of Node, which becomes the cast's child 0. Raw is taken
// first, as Cast is empty once moved. A caller that keeps its own pointer to Node must replace it
// with the returned one, or it would go on bypassing the cast.
TVDBExprNode* WrapInCast(TVDBExprNode& Parent, TVDBExprNode* Node, uint8_t TargetType) {
    auto Cast = std::make_unique<TVDBExprNodeCast>(nullptr, nullptr, TargetType);
    TVDBExprNodeCast* Raw = Cast.get();
    Raw->AddChild(Parent.ReplaceChild(Node, std::move(Cast)));
    return Raw;
}

TVDBExprNodeCast::TVDBExprNodeCast(std::unique_ptr<TVDBExprNode> Expression,
                                   std::unique_ptr<TVDBExprNode> Size, uint8_t TargetType)
    : TVDBExprNode(opCast), TargetType(TargetType) {
    // The expression has to be added before the size, since GetDataValue reads child 0 as the
    // operand. Either may be null: CloneShell and WrapInCast build the node empty and its children
    // follow later.
    if (Expression) AddChild(std::move(Expression));
    if (Size) SizeNode = AddChild(std::move(Size));
}

std::unique_ptr<TVDBExprNode> TVDBExprNodeCast::CloneShell() const {
    return std::make_unique<TVDBExprNodeCast>(nullptr, nullptr, TargetType);
}

// SizeNode is translated by position, because copying the pointer would leave the clone reading a
// node of the original tree. The clone's children must already be in place, in the original's
// order.
void TVDBExprNodeCast::RelinkClone(const TVDBExprNode& Original) {
    const auto& Source = static_cast<const TVDBExprNodeCast&>(Original);
    const int32_t Index = Source.IndexOfChild(Source.SizeNode);
    SizeNode = Index < 0 ? nullptr : Children[static_cast<size_t>(Index)].get();
}

TVDBVariant& TVDBExprNodeCast::GetDataValue() {
    // Works on a copy, as the conversion and the cut below change Value in place. The range check
    // has to precede Cast, while the full number is still there: 40000 cast to SMALLINT raises,
    // 300 passes.
    Value.Assign(Children.at(0)->GetDataValue(), true);
    const uint8_t Target = AdvancedTypeToBaseType(TargetType);
    // A number the type cannot hold is refused, not cut to its low bits.
    if (!FitsIntegerBaseType(Value, Target)) {
        throw EVDBException::CreateFmt(VDBError::NodeCastIntegerOverflow,
                                       "Integer overflow: %s does not fit into %s",
                                       Value.GetAsString(), BaseTypeToName(Target));
    }
    Value.Cast(Target);
    // Only non-Null strings go on to the length rule, so a size given with another type does not
    // alter the value.
    if (!IsStringAdvancedType(TargetType) || Value.IsNull()) return Value;
    const int32_t MaxLength =
        SizeNode ? SizeNode->GetDataValue().GetAsInteger() : UnsizedCaseLength;
    if (Value.GetStringLength() <= MaxLength) return Value;
    // A zero or negative size keeps nothing. Without this test, -1 would turn into a huge size_t
    // and substr would keep the whole text. With size 3, 'abcdef' becomes 'abc'.
    const size_t Keep = MaxLength > 0 ? static_cast<size_t>(MaxLength) : 0;
    if (Value.IsWideString()) {
        Value.SetAsWideString(Value.GetAsWideString().substr(0, Keep));
    } else {
        Value.SetAsString(Value.GetAsString().substr(0, Keep));
    }
    return Value;
}

int32_t TVDBExprNodeCast::GetDataSize() {
    // A given size wins whatever the target type. Without one, only string targets have a size,
    // taken from the operand's type: an INTEGER operand gives 11.
    if (SizeNode) return SizeNode->GetDataValue().GetAsInteger();
    if (!IsStringAdvancedType(TargetType)) return 0;
    return CastSizeOf(Children.at(0)->GetDataType(), *Children[0]);
}

TVDBExprNodeCase::TVDBExprNodeCase(std::unique_ptr<TVDBExprNode> SelectorNode) {
    if (SelectorNode) Selector = AddChild(std::move(SelectorNode));
}

TVDBExprNodeCase::TVDBExprNodeCase(std::vector<std::unique_ptr<TVDBExprNode>> CoalesceItems)
    : IsCoalesce(1) {
    for (auto& Item : CoalesceItems) Items.push_back(AddChild(std::move(Item)));
}

// Copies only the flag; the lists, the selector and the ELSE pointer are filled by RelinkClone
// once the clone has children.
std::unique_ptr<TVDBExprNode> TVDBExprNodeCase::CloneShell() const {
    auto Copy = std::make_unique<TVDBExprNodeCase>();
    Copy->IsCoalesce = IsCoalesce;
    return Copy;
}

void TVDBExprNodeCase::RelinkClone(const TVDBExprNode& Original) {
    const auto& Source = static_cast<const TVDBExprNodeCase&>(Original);
    // Finds a node's position among the original's children and returns the clone's child there,
    // so that the lists never point into the original tree. A missing ELSE or selector has no
    // position and maps to nullptr.
    auto Map = [&](const TVDBExprNode* Node) -> TVDBExprNode* {
        const int32_t Index = Source.IndexOfChild(Node);
        return Index < 0 ? nullptr : Children[static_cast<size_t>(Index)].get();
    };
    WhenList.clear();
    ThenList.clear();
    Items.clear();
    for (const TVDBExprNode* N : Source.WhenList) WhenList.push_back(Map(N));
    for (const TVDBExprNode* N : Source.ThenList) ThenList.push_back(Map(N));
    for (const TVDBExprNode* N : Source.Items) Items.push_back(Map(N));
    ElseNode = Map(Source.ElseNode);
    Selector = Map(Source.Selector);
}

// Conditions and results are paired by their index in WhenList and ThenList, so each AddWhen needs
// its AddThen before the next pair is added.
void TVDBExprNodeCase::AddWhen(std::unique_ptr<TVDBExprNode> Node) {
    WhenList.push_back(AddChild(std::move(Node)));
}

void TVDBExprNodeCase::AddThen(std::unique_ptr<TVDBExprNode> Node) {
    ThenList.push_back(AddChild(std::move(Node)));
}

void TVDBExprNodeCase::SetElse(std::unique_ptr<TVDBExprNode> Node) {
    ElseNode = AddChild(std::move(Node));
}

TVDBVariant& TVDBExprNodeCase::GetDataValue() {
    // Drops the result of the previous row; this cleared value is what is returned when no WHEN
    // matches and there is no ELSE.
    Value.Clear(0);
    if (IsCoalesce) {
        // Stops at the first non-Null item, so later ones are not evaluated.
        for (TVDBExprNode* Item : Items) {
            Value.Assign(Item->GetDataValue(), false);
            if (!Value.IsNull()) return Value;
        }
        return Value;
    }
    // The shorter list sets the limit, so a WHEN without its THEN is ignored rather than read past
    // the end.
    const size_t Pairs = std::min(WhenList.size(), ThenList.size());
    if (Selector) {
        // Not raw: a Null selector matches a Null WHEN value.
        const TVDBVariant& Input = Selector->GetDataValue();
        TVDBCompareOptions Options;
        // Strings match regardless of case: a selector of 'ABC' takes the branch WHEN 'abc'.
        Options.CaseInsensitive = true;
        for (size_t I = 0; I < Pairs; ++I) {
            // The first match wins, and only its THEN is evaluated; a failing expression in
            // another branch's THEN does no harm.
            if (Input.Compare(WhenList[I]->GetDataValue(), Options) == CompareEqual) {
                Value.Assign(ThenList[I]->GetDataValue(), false);
                return Value;
            }
        }
    } else {
        // A Null condition is not true: the search goes on with the next
        // WHEN, as a Null condition counts as false everywhere else.
        for (size_t I = 0; I < Pairs; ++I) {
            const TVDBVariant& Condition = WhenList[I]->GetDataValue();
            if (!Condition.IsNull() && Condition.GetAsBoolean()) {
                Value.Assign(ThenList[I]->GetDataValue(), false);
                return Value;
            }
        }
    }
    if (ElseNode) Value.Assign(ElseNode->GetDataValue(), false);
    return Value;
}

// Promotes the result types pairwise from the left, with ELSE joining last; COALESCE uses its
// items instead. WHEN values and the selector have no influence. With no results at all the type
// is 0.
uint8_t TVDBExprNodeCase::GetDataType() {
    const std::vector<TVDBExprNode*>& Results = IsCoalesce ? Items : ThenList;
    uint8_t Type = Results.empty() ? 0 : Results[0]->GetDataType();
    for (size_t I = 1; I < Results.size(); ++I) {
        Type = GetPromotedAdvancedType(Type, Results[I]->GetDataType(), false);
    }
    if (!IsCoalesce && ElseNode) {
        Type = Results.empty() ? ElseNode->GetDataType()
                               : GetPromotedAdvancedType(Type, ElseNode->GetDataType(), false);
    }
    return Type;
}

// Returns the addresses of the list entries, not the nodes, so that GetDataSize can put a cast
// into the list itself. They hold only as long as the lists are not resized.
std::vector<TVDBExprNode**> TVDBExprNodeCase::ResultSlots() {
    std::vector<TVDBExprNode**> Slots;
    if (IsCoalesce) {
        for (TVDBExprNode*& Item : Items) Slots.push_back(&Item);
    } else {
        for (TVDBExprNode*& Then : ThenList) Slots.push_back(&Then);
        if (ElseNode) Slots.push_back(&ElseNode);
    }
    return Slots;
}

int32_t TVDBExprNodeCase::GetDataSize() {
    // The common type is fixed before any result is wrapped. An added cast reports that same type,
    // so a later call finds nothing more to wrap.
    const uint8_t Type = GetDataType();
    int32_t Size = 0;
    for (TVDBExprNode** Slot : ResultSlots()) {
        // A result that is already a cast is left alone even if its type differs.
        if ((*Slot)->GetDataType() != Type && !dynamic_cast<TVDBExprNodeCast*>(*Slot)) {
            *Slot = WrapInCast(*this, *Slot, Type);
        }
        // Measured after wrapping, so a converted result counts with its text width: if the common
        // type is a string, a two-character THEN and an INTEGER ELSE give 11.
        Size = std::max(Size, (*Slot)->GetDataSize());
    }
    return Size;
}
