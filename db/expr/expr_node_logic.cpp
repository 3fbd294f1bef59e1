// Evaluation of comparisons and boolean operators.
#include "db/expr/expr_node_logic.h"

#include <cstring>
#include <string_view>

#include "db/expr/expr_errors.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_subquery.h"
#include "db/expr/expr_same_type_compare.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/text/like.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/value_conversion.h"
#include "platform/codepage/codepage.h"

// Evaluates comparison nodes and the boolean operators over them, row by row, as truth values 1, 0
// or -1 for Null. Comparisons and LIKE first try a shortcut that reads a field's bytes straight
// from the record and matches them against a constant; when it declines, a general path evaluates
// both operands as values. GetTruth serves callers that need only the answer, while GetDataValue
// also stores it in the node's own Value. The shortcuts keep what they worked out between rows and
// redo it when an operand node is replaced.
TVDBExprNodeComparison::TVDBExprNodeComparison(uint8_t Kind, bool PartialCompare,
                                               bool CaseInsensitive, bool RawCompare,
                                               std::unique_ptr<TVDBExprNode> Left,
                                               std::unique_ptr<TVDBExprNode> Right,
                                               uint8_t Quantifier)
    : TVDBExprNode(Kind, CaseInsensitive, PartialCompare),
      RawCompare(RawCompare ? 1 : 0),
      Quantifier(Quantifier) {
    ComparisonNode = 1;
    Value.Clear(btLogical);
    // Order matters: child 0 is the left operand and child 1 the right one, and the evaluation
    // code reads them by these positions.
    AddChild(std::move(Left));
    AddChild(std::move(Right));
}

bool OutcomeMatches(uint8_t Kind, int Outcome, bool Raw, bool& Known) {
    Known = true;
    switch (Kind) {
        case opEqual:
            return Outcome == CompareEqual;
        // In a raw compare only a real Less or Greater counts, so an outcome that stands for Null
        // fails here as it fails the other operators. Without Raw, whatever is not equal passes.
        case opNotEqual:
            return Raw ? (Outcome == CompareLess || Outcome == CompareGreater)
                       : Outcome != CompareEqual;
        case opGreater:
            return Outcome == CompareGreater;
        case opLess:
            return Outcome == CompareLess;
        case opGreaterOrEqual:
            return Outcome == CompareEqual || Outcome == CompareGreater;
        case opLessOrEqual:
            return Outcome == CompareEqual || Outcome == CompareLess;
        default:
            Known = false;
            return false;
    }
}

bool ComparisonOutcomeMask(uint8_t Kind, bool Raw, bool FieldOnLeft, uint8_t& Mask) {
    bool Known = true;
    Mask = 0;
    // Each outcome is named from the field's side and turned round when the constant stands on the
    // left. For 5 > F with F = 3, the field compares Less; seen from the constant that is Greater,
    // which the operator accepts, so the bit for Less is set, just as it would be for F < 5.
    for (int Outcome : {CompareEqual, CompareLess, CompareGreater}) {
        const int Seen = FieldOnLeft                ? Outcome
                         : Outcome == CompareEqual ? CompareEqual
                         : Outcome == CompareLess  ? CompareGreater
                                                   : CompareLess;
        // Raw makes no difference to the mask, because only Equal, Less and Greater are tried and
        // the two modes part only on other outcomes.
        Mask |= (OutcomeMatches(Kind, Seen, Raw, Known) ? 1u : 0u) << Outcome;
    }
    // Known depends on Kind alone, so the value left by the last round holds for all three.
    return Known;
}

// Clears the old findings first, so that no pointer to a replaced child survives when the new
// operands do not fit the shortcut.
void TVDBExprNodeComparison::WorkOutShortcut() {
    FastField = nullptr;
    FastConstant = nullptr;
    FastMask = 0;
    ShapeLeft = ShapeRight = nullptr;
    if (Children.size() != 2) return;
    // The shapes are recorded before the checks that may give up. A comparison that can't use the
    // shortcut is thus examined once, not again on every row.
    ShapeLeft = Children[0].get();
    ShapeRight = Children[1].get();
    if (Quantifier != qtNone) return;
    // Tries field-operator-constant and then constant-operator-field; the mask absorbs the
    // difference, so evaluation need not know which side the field was on.
    for (const bool OnLeft : {true, false}) {
        TVDBExprNodeField* Field = Children[OnLeft ? 0 : 1]->AsField();
        TVDBExprNodeConst* Constant = Children[OnLeft ? 1 : 0]->AsConst();
        uint8_t Mask = 0;
        // An operator the shortcut does not know is left to the general
        // path, which reports it.
        if (Field && Constant && ComparisonOutcomeMask(Kind, RawCompare != 0, OnLeft, Mask)) {
            FastField = Field;
            FastConstant = Constant;
            FastMask = Mask;
        }
    }
}

[[gnu::always_inline]] inline bool TVDBExprNodeComparison::EvaluateFieldAgainstConstant(
    bool& Result) {
    // Both shapes start as null, so the first evaluation also comes through here. Afterwards two
    // pointer comparisons per row are enough to notice a replaced operand.
    if (Children.size() != 2 || Children[0].get() != ShapeLeft ||
        Children[1].get() != ShapeRight) [[unlikely]] {
        WorkOutShortcut();
    }
    const TVDBExprNodeField* Field = FastField;
    if (!Field || PartialCompare) return false;
    // The record pointer is fetched anew on each call, as the field node may be pointed at another
    // buffer between rows.
    const uint8_t* Record = Field->RecordBuffer;
    const TVDBVariant& Constant = FastConstant->Value;
    const auto FieldNo = static_cast<uint32_t>(Field->FieldNo);
    // A set bit in the leading bytes of the record marks a Null field: field 10 is bit 2 of byte
    // 1, mask 4. Nulls go to the general path because their answer depends on RawCompare, which
    // the mask does not cover. The types must be identical since the bytes are compared without
    // any conversion.
    if (!Record || Field->FieldNo < 0 || Constant.IsNull() ||
        Constant.GetDataType() != Field->BaseType ||
        (Record[FieldNo / 8] & (1u << (FieldNo % 8))) != 0) {
        return false;
    }
    // The outcome has the field on the left and picks one bit of FastMask. For F >= 10 the bits
    // for Equal and Greater are set; a field of 12 gives Greater, so the result is true.
    int Outcome = CompareEqual;
    if (!CompareSameTypeBytes(Record + Field->FieldOffset, Field->DataSize,
                              Constant.GetDataPointer(), Constant.GetDataSize(), Field->BaseType,
                              CaseInsensitive != 0, Outcome)) {
        return false;
    }
    // Outcomes 0 to 2 only (no Null here).
    Result = (FastMask >> Outcome) & 1u;
    return true;
}

[[gnu::always_inline]] inline bool TVDBExprNodeComparison::Evaluate() {
    bool Result = false;
    // False from the shortcut means it has no answer, not that the comparison fails; the answer
    // itself comes back in Result.
    if (EvaluateFieldAgainstConstant(Result)) return Result;
    return EvaluateInGeneral();
}

bool TVDBExprNodeComparison::EvaluateInGeneral() {
    // Has to come before the operands are read: the right child of a quantified comparison is a
    // subquery to run through, not a single value.
    if (Quantifier != qtNone) return EvaluateQuantified();
    const TVDBVariant& Left = Children[0]->GetDataValue();
    const TVDBVariant& Right = Children[1]->GetDataValue();
    int Outcome = CompareEqual;
    // The same-type compare is not told about PartialCompare, so partial comparisons skip it. It
    // also declines some pairs, and then the full Compare decides with all three options.
    if (PartialCompare || !CompareSameType(Left, Right, CaseInsensitive != 0, Outcome)) {
        TVDBCompareOptions Options;
        Options.RawResult = RawCompare != 0;
        Options.CaseInsensitive = CaseInsensitive != 0;
        Options.PartialByValueLength = PartialCompare != 0;
        Outcome = Left.Compare(Right, Options);
    }
    bool Known = false;
    const bool Result = OutcomeMatches(Kind, Outcome, RawCompare != 0, Known);
    // An unknown operator that the shortcut passed over ends here, after both operands have been
    // evaluated.
    if (!Known) {
        throw EVDBException::CreateFmt(VDBError::NodeUnknownOperatorComparison,
                                       VDBMsg::UnknownOperator, GetOperatorName(Kind));
    }
    return Result;
}

bool TVDBExprNodeComparison::EvaluateQuantified() {
    auto* Subquery = dynamic_cast<TVDBExprNodeSubquery*>(Children.at(1).get());
    if (!Subquery) {
        throw EVDBException::CreateFmt(VDBError::NodeNotAvailable, VDBExprMsg::NotAvailable,
                                       "ANY, SOME or ALL without a subquery");
    }
    return Subquery->QuantifiedCompare(Kind, Quantifier, Children[0]->GetDataValue(),
                                       RawCompare != 0);
}

TVDBVariant& TVDBExprNodeComparison::GetDataValue() {
    // The answer lands in the node's own Value, so the reference returned shows the latest
    // evaluation and changes with the next one.
    SetResultBoolean(Evaluate());
    return Value;
}

int8_t TVDBExprNodeComparison::GetTruth() {
    return Evaluate() ? 1 : 0;
}

std::unique_ptr<TVDBExprNode> TVDBExprNodeComparison::CloneShell() const {
    // Carries over the operator and its options but none of the operands. The shortcut's pointers
    // start out null in the copy, so it works them out from its own children and never points into
    // this tree.
    return std::make_unique<TVDBExprNodeComparison>(Kind, PartialCompare, CaseInsensitive,
                                                    RawCompare, nullptr, nullptr, Quantifier);
}

std::unique_ptr<TVDBExprNode> TVDBExprNodeBoolean::CloneShell() const {
    // The prepared LIKE pattern and its bookkeeping are not copied; the new node builds its own on
    // first use.
    return std::make_unique<TVDBExprNodeBoolean>(Kind, EscapeText, PartialCompare, CaseInsensitive);
}

TVDBExprNodeBoolean::TVDBExprNodeBoolean(uint8_t Kind, const std::string& EscapeText,
                                         bool PartialCompare, bool CaseInsensitive)
    : TVDBExprNode(Kind, CaseInsensitive, PartialCompare), EscapeText(EscapeText) {
    Value.Clear(btLogical);
}

void TVDBExprNodeBoolean::NegateResult() {
    // Null stays Null, so NOT IN and NOT BETWEEN with a Null tested value do not turn into true.
    if (!Value.IsNull()) SetResultBoolean(!Value.GetAsBoolean());
}

// AND: false wins over Null, Null over true; OR the other way. Comparison
// children are evaluated here directly: a filter's conditions are mostly
// comparisons, and the call through the node protocol would cost about as
// much as each of them.
int8_t TVDBExprNodeBoolean::ConnectiveTruth() {
    // The decider is the operand value that settles the result alone: true for OR, false for AND.
    const int8_t Decider = Kind == opOr ? 1 : 0;
    bool SawNull = false;
    for (auto& C : Children) {
        TVDBExprNode* Node = C.get();
        // The cast is unchecked, so IsComparison may hold only for TVDBExprNodeComparison nodes. A
        // comparison is never Null, so its bool converts directly to 0 or 1.
        const int8_t Operand =
            Node->IsComparison()
                ? static_cast<int8_t>(static_cast<TVDBExprNodeComparison*>(Node)->Evaluate())
                : Node->GetTruth();
        if (Operand < 0) {
            // A Null does not end the loop, because a later decider still wins: Null AND false is
            // false, while Null AND true is Null. A decider ends it at once, and the children
            // after it are not evaluated.
            SawNull = true;
        } else if (Operand == Decider) {
            return Decider;
        }
    }
    // Reached when no child decided. Without a Null the result is the opposite of the decider,
    // which also makes an AND without children true and an OR without children false.
    return SawNull ? -1 : static_cast<int8_t>(1 - Decider);
}

// The operands' own values are read in place: no operand is evaluated twice
// between the read and its use, so nothing needs a scratch copy.
int8_t TVDBExprNodeBoolean::GetTruth() {
    // AND and OR first: the root of nearly every filter.
    if (Kind == opAnd || Kind == opOr) return ConnectiveTruth();
    switch (Kind) {
        case opNot: {
            const int8_t Operand = Children.at(0)->GetTruth();
            return Operand < 0 ? -1 : static_cast<int8_t>(Operand == 0);
        }
        case opLike:
            return LikeTruth();
        case opNotLike: {
            const int8_t Like = LikeTruth();
            return Like < 0 ? -1 : static_cast<int8_t>(Like == 0);
        }
        default:
            // IN, EXISTS, BETWEEN and IS NULL have no direct truth path here and are left to the
            // base class.
            return TVDBExprNode::GetTruth();
    }
}

TVDBVariant& TVDBExprNodeBoolean::GetDataValue() {
    switch (Kind) {
        case opNot:
        case opAnd:
        case opOr:
        case opLike:
        case opNotLike: {
            // These five kinds are worked out in GetTruth, so both entry points share one set of
            // Null rules; here -1 only becomes a Null logical.
            const int8_t Truth = GetTruth();
            if (Truth < 0) {
                SetResultNull(btLogical);
            } else {
                SetResultBoolean(Truth != 0);
            }
            break;
        }
        case opIn:
        case opNotIn:
            EvaluateIn();
            // Negation works on the result already stored in Value, so it must follow the
            // evaluation.
            if (Kind == opNotIn) NegateResult();
            break;
        case opExists: {
            // Exactly one child is accepted, and it must be a subquery. The result is never Null,
            // as only the presence of rows counts.
            auto* Subquery = Children.size() == 1
                                 ? dynamic_cast<TVDBExprNodeSubquery*>(Children[0].get())
                                 : nullptr;
            if (!Subquery) {
                throw EVDBException::CreateFmt(VDBError::NodeNotAvailable, VDBExprMsg::NotAvailable,
                                               "EXISTS without a subquery");
            }
            SetResultBoolean(Subquery->HasRows());
            break;
        }
        case opBetween:
        case opNotBetween:
            EvaluateBetween();
            if (Kind == opNotBetween) NegateResult();
            break;
        case opIsNull:
        case opIsNotNull: {
            const bool IsNull = Children.at(0)->GetDataValue().IsNull();
            SetResultBoolean(Kind == opIsNull ? IsNull : !IsNull);
            break;
        }
        default:
            throw EVDBException::CreateFmt(VDBError::NodeUnknownOperatorBoolean,
                                           VDBMsg::UnknownOperator, GetOperatorName(Kind));
    }
    return Value;
}

// A list without a match gives false, not Null; Null items never match.
void TVDBExprNodeBoolean::EvaluateIn() {
    if (Children.size() < 2) {
        throw EVDBException::CreateFmt(VDBError::NodeNotAvailable, VDBExprMsg::NotAvailable,
                                       "IN without a list");
    }
    if (Children.size() == 2) {
        if (auto* Subquery = dynamic_cast<TVDBExprNodeSubquery*>(Children[1].get())) {
            // The tested value is copied: the subquery's run evaluates other
            // nodes, which may reuse what the tested node holds.
            Scratch.Assign(Children[0]->GetDataValue(), true);
            SetResultBoolean(Subquery->IncludesValue(Scratch));
            return;
        }
    }
    const TVDBVariant& Tested = Children[0]->GetDataValue();
    // Applies to a written list only; with a subquery the tested value, Null or not, is handed to
    // IncludesValue.
    if (Tested.IsNull()) {
        SetResultNull(btLogical);
        return;
    }
    // The raw compare keeps a Null item from counting as equal. Since such items are simply passed
    // over, 5 IN (1, NULL) is false and 5 NOT IN (1, NULL) is true. Case is ignored whatever the
    // node's own setting.
    TVDBCompareOptions Options;
    Options.RawResult = true;
    Options.CaseInsensitive = true;
    for (size_t I = 1; I < Children.size(); ++I) {
        if (Tested.Compare(Children[I]->GetDataValue(), Options) == CompareEqual) {
            SetResultBoolean(true);
            return;
        }
    }
    SetResultBoolean(false);
}

// Both bounds inclusive, without regard to case.
void TVDBExprNodeBoolean::EvaluateBetween() {
    const TVDBVariant& Tested = Children.at(0)->GetDataValue();
    const TVDBVariant& Low = Children.at(1)->GetDataValue();
    const TVDBVariant& High = Children.at(2)->GetDataValue();
    // One Null among the three is enough, even where the other bound would settle the matter: 0
    // BETWEEN 5 AND NULL is Null, not false.
    if (Tested.IsNull() || Low.IsNull() || High.IsNull()) {
        SetResultNull(btLogical);
        return;
    }
    TVDBCompareOptions Options;
    Options.RawResult = true;
    Options.CaseInsensitive = true;
    // The bounds are not swapped when reversed: 5 BETWEEN 9 AND 1 compares Less to the low bound
    // and is false.
    const int ToLow = Tested.Compare(Low, Options);
    const int ToHigh = Tested.Compare(High, Options);
    SetResultBoolean((ToLow == CompareEqual || ToLow == CompareGreater) &&
                     (ToHigh == CompareEqual || ToHigh == CompareLess));
}

namespace {

bool IsAnsiText(const TVDBVariant& V) {
    return !V.IsNull() && (V.GetDataType() == btString || V.GetDataType() == btChar);
}

// The text of a present ANSI string value without copying it.
std::string_view AnsiView(const TVDBVariant& V) {
    // The view points into the value's own buffer, so it holds only while V is neither changed nor
    // destroyed. V must not be Null; IsAnsiText is the check made beforehand.
    const auto* Text = static_cast<const char*>(V.GetDataPointer());
    return std::string_view(Text, AnsiTextLength(Text, static_cast<size_t>(V.GetDataSize())));
}

}  // namespace

// A Null value matches as an empty string; a Null pattern gives Null.
int8_t TVDBExprNodeBoolean::EvaluateLike() {
    const TVDBVariant& Tested = Children.at(0)->GetDataValue();
    const TVDBVariant& Pattern = Children.at(1)->GetDataValue();
    if (Pattern.IsNull()) return -1;
    // A Null value borrows the pattern's type, so the pattern alone decides between ANSI and wide
    // matching and whether the operand counts as text.
    const uint8_t TestedType = Tested.IsNull() ? Pattern.GetDataType() : Tested.GetDataType();
    const uint8_t Promoted = GetPromotedDataType(TestedType, Pattern.GetDataType(), false);
    if (!IsStringType(Promoted)) {
        throw EVDBException::CreateFmt(VDBError::NodeNotStringArgument,
                                       VDBExprMsg::NotStringArgument, "LIKE");
    }
    const bool UseEscape = !EscapeText.empty();
    // Only the first byte of EscapeText is used; UseEscape tells whether it means anything.
    const char Escape = UseEscape ? EscapeText[0] : '\0';
    bool Matches;
    if (IsWideStringType(Promoted)) {
        // The escape is held as a single code page 1252 byte and must become the matching Unicode
        // character before it can be compared with wide text.
        const auto WideEscape =
            static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(Escape)));
        Matches = MatchLikePatternWide(Tested.GetAsWideString(), Pattern.GetAsWideString(),
                                       UseEscape, WideEscape, CaseInsensitive != 0);
    } else {
        // The pattern made here is not the one the shortcut last made.
        LikeMade = false;
        // Two present ANSI values are matched in place. Other operands, a Null tested value among
        // them, go through string conversion first.
        if (IsAnsiText(Tested) && IsAnsiText(Pattern)) {
            LikePattern.Prepare(AnsiView(Pattern), UseEscape, Escape, CaseInsensitive != 0);
            Matches = LikePattern.Matches(AnsiView(Tested));
        } else {
            LikePattern.Prepare(Pattern.GetAsString(), UseEscape, Escape, CaseInsensitive != 0);
            Matches = LikePattern.Matches(Tested.GetAsString());
        }
    }
    return Matches ? 1 : 0;
}

// The answers are the general path's: a present ANSI field and an ANSI
// string pattern promote to ANSI text and are matched as their texts up to
// the first zero byte; a Null field matches as the empty string.
[[gnu::always_inline]] inline bool TVDBExprNodeBoolean::LikeFieldAgainstConstant(bool& Result) {
    if (Children.size() != 2) return false;
    const TVDBExprNode* Tested = Children[0].get();
    const TVDBExprNode* Pattern = Children[1].get();
    // The casts are repeated only when a child node was replaced. The prepared pattern is dropped
    // at the same time, since it belonged to the former operands.
    if (Tested != LikeShapeTested || Pattern != LikeShapePattern) {
        LikeShapeTested = Tested;
        LikeShapePattern = Pattern;
        LikeField = dynamic_cast<TVDBExprNodeField*>(Children[0].get());
        LikeConstant = dynamic_cast<TVDBExprNodeConst*>(Children[1].get());
        LikeMade = false;
    }
    if (!LikeField || !LikeConstant) return false;
    const uint8_t* Record = LikeField->RecordBuffer;
    const int32_t FieldNo = LikeField->FieldNo;
    const int32_t FieldSize = LikeField->DataSize;
    const TVDBVariant& Constant = LikeConstant->Value;
    // Unlike the field, the pattern has to be exactly btString. A Null pattern is declined too,
    // because the bool result has no way to say Null.
    if (!Record || FieldNo < 0 || FieldSize <= 0 ||
        (LikeField->BaseType != btString && LikeField->BaseType != btChar) ||
        Constant.IsNull() || Constant.GetDataType() != btString) {
        return false;
    }
    // The pattern is made again only when the constant's bytes, the escape
    // or the case differ from what it was last made from here.
    const auto* PatternBytes = static_cast<const char*>(Constant.GetDataPointer());
    const auto PatternSize = static_cast<size_t>(Constant.GetDataSize());
    const bool UseEscape = !EscapeText.empty();
    const char Escape = UseEscape ? EscapeText[0] : '\0';
    // The sizes are compared before the bytes, so memcmp never reads past the shorter buffer.
    // Comparing contents rather than the pointer notices a constant that was given new text in the
    // same place.
    if (!LikeMade || LikeMadeUseEscape != UseEscape || LikeMadeEscape != Escape ||
        LikeMadeCaseInsensitive != CaseInsensitive || LikeMadeFrom.size() != PatternSize ||
        std::memcmp(LikeMadeFrom.data(), PatternBytes, PatternSize) != 0) {
        LikePattern.Prepare(std::string_view(PatternBytes, AnsiTextLength(PatternBytes, PatternSize)),
                            UseEscape, Escape, CaseInsensitive != 0);
        // Keeps a copy of the bytes, since the constant's own buffer may hold something else by
        // the next row.
        LikeMadeFrom.assign(PatternBytes, PatternSize);
        LikeMadeUseEscape = UseEscape;
        LikeMadeEscape = Escape;
        LikeMadeCaseInsensitive = CaseInsensitive;
        LikeMade = true;
    }
    // The same Null bit test as in the comparison shortcut, but here Null has a definite answer:
    // it is matched as empty text, so no fallback is needed.
    if (Record[FieldNo / 8] & (1u << (FieldNo % 8))) {
        Result = LikePattern.Matches(std::string_view());
        return true;
    }
    const auto* Text = reinterpret_cast<const char*>(Record + LikeField->FieldOffset);
    Result = LikePattern.Matches(
        std::string_view(Text, AnsiTextLength(Text, static_cast<size_t>(FieldSize))));
    return true;
}

int8_t TVDBExprNodeBoolean::LikeTruth() {
    bool Result = false;
    // The shortcut answers only 1 or 0; a Null result can come from EvaluateLike alone.
    if (LikeFieldAgainstConstant(Result)) return Result ? 1 : 0;
    return EvaluateLike();
}
