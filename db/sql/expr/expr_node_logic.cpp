// Evaluation of comparisons and boolean operators.
#include "db/sql/expr/expr_node_logic.h"

#include <string_view>

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/text/like.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/value_conversion.h"
#include "db/sql/expr/expr_errors.h"
#include "platform/codepage/codepage.h"

// Evaluates the comparison and boolean operator nodes of an expression tree. GetDataValue pulls
// values from the child nodes, works out a truth value, stores it in the node's own Value and
// returns a reference to that, so a later evaluation overwrites the earlier answer. A comparison
// hands the work to the variants' Compare and then reads the outcome for its operator. The boolean
// node applies three-valued logic itself and leaves IN, BETWEEN and LIKE to helpers that write the
// positive answer into Value, which the NOT forms then negate.
TVDBExprNodeComparison::TVDBExprNodeComparison(uint8_t Kind, bool PartialCompare,
                                               bool CaseInsensitive, bool RawCompare,
                                               std::unique_ptr<TVDBExprNode> Left,
                                               std::unique_ptr<TVDBExprNode> Right,
                                               uint8_t Quantifier)
    : TVDBExprNode(Kind, CaseInsensitive, PartialCompare),
      RawCompare(RawCompare ? 1 : 0),
      Quantifier(Quantifier) {
    Value.Clear(btLogical);
    // The order matters: GetDataValue reads the left operand as Children[0] and the right one as
    // Children[1]. CloneShell gets here with null pointers for both.
    AddChild(std::move(Left));
    AddChild(std::move(Right));
}

namespace {

// The outcome of Compare read for one operator; false for an unknown one.
bool OutcomeMatches(uint8_t Kind, int Outcome, bool Raw, bool& Known) {
    // Known lets the caller tell a comparison that is false from an operator this switch does not
    // cover; the caller turns the latter into an exception.
    Known = true;
    switch (Kind) {
        case opEqual:
            return Outcome == CompareEqual;
        case opNotEqual:
            // In raw mode an outcome that is neither less, equal nor greater satisfies neither =
            // nor <>. Otherwise everything except equal makes <> true.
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

}  // namespace

TVDBVariant& TVDBExprNodeComparison::GetDataValue() {
    // Refused before either operand is evaluated, so this error comes ahead of those an operand
    // might raise.
    if (Quantifier != qtNone) {
        throw EVDBException::CreateFmt(VDBError::NodeNotAvailable, VDBExprMsg::NotAvailable,
                                       "A comparison with ANY, SOME or ALL");
    }
    // Both operands are held by reference, so evaluating the right one must not disturb the value
    // the left one returned.
    const TVDBVariant& Left = Children[0]->GetDataValue();
    const TVDBVariant& Right = Children[1]->GetDataValue();
    TVDBCompareOptions Options;
    Options.RawResult = RawCompare != 0;
    Options.CaseInsensitive = CaseInsensitive != 0;
    Options.PartialByValueLength = PartialCompare != 0;
    const int Outcome = Left.Compare(Right, Options);
    bool Known = false;
    const bool Result = OutcomeMatches(Kind, Outcome, RawCompare != 0, Known);
    if (!Known) {
        throw EVDBException::CreateFmt(VDBError::NodeUnknownOperatorComparison,
                                       VDBMsg::UnknownOperator, GetOperatorName(Kind));
    }
    SetResultBoolean(Result);
    return Value;
}

std::unique_ptr<TVDBExprNode> TVDBExprNodeComparison::CloneShell() const {
    return std::make_unique<TVDBExprNodeComparison>(Kind, PartialCompare, CaseInsensitive,
                                                    RawCompare, nullptr, nullptr, Quantifier);
}

// Unlike the comparison's constructor, the boolean one takes no operands, so the shell starts
// without AddChild having been called and carries only the operator, the escape text and the
// flags.
std::unique_ptr<TVDBExprNode> TVDBExprNodeBoolean::CloneShell() const {
    return std::make_unique<TVDBExprNodeBoolean>(Kind, EscapeText, PartialCompare, CaseInsensitive);
}

TVDBExprNodeBoolean::TVDBExprNodeBoolean(uint8_t Kind, const std::string& EscapeText,
                                         bool PartialCompare, bool CaseInsensitive)
    : TVDBExprNode(Kind, CaseInsensitive, PartialCompare), EscapeText(EscapeText) {
    Value.Clear(btLogical);
}

// Works on the answer a helper has just left in Value. Null stays Null, so NOT IN, NOT BETWEEN and
// NOT LIKE are Null exactly when the positive form is.
void TVDBExprNodeBoolean::NegateResult() {
    if (!Value.IsNull()) SetResultBoolean(!Value.GetAsBoolean());
}

// The operands' own values are read in place: no operand is evaluated twice
// between the read and its use, so nothing needs a scratch copy.
TVDBVariant& TVDBExprNodeBoolean::GetDataValue() {
    switch (Kind) {
        case opNot: {
            const TVDBVariant& Operand = Children.at(0)->GetDataValue();
            if (Operand.IsNull()) {
                SetResultNull(btLogical);
            } else {
                SetResultBoolean(!Operand.GetAsBoolean());
            }
            break;
        }
        case opAnd:
        case opOr: {
            // AND: false wins over Null, Null over true; OR the other way.
            const bool Decider = Kind == opOr;
            // A Null is only remembered and does not end the loop, because a later operand can
            // still decide. NULL AND FALSE sets SawNull, then meets the decider and gives false;
            // NULL AND TRUE reaches the end and gives Null.
            bool SawNull = false;
            bool Decided = false;
            for (auto& C : Children) {
                const TVDBVariant& Operand = C->GetDataValue();
                if (Operand.IsNull()) {
                    SawNull = true;
                } else if (Operand.GetAsBoolean() == Decider) {
                    Decided = true;
                    // Operands to the right of the deciding one are not evaluated, so errors they
                    // would raise do not appear.
                    break;
                }
            }
            if (Decided) {
                SetResultBoolean(Decider);
            } else if (SawNull) {
                SetResultNull(btLogical);
            } else {
                // Reached when no operand was Null and none decided. With no children at all, AND
                // gives true and OR gives false.
                SetResultBoolean(!Decider);
            }
            break;
        }
        case opIn:
        case opNotIn:
            EvaluateIn();
            if (Kind == opNotIn) NegateResult();
            break;
        case opExists:
            throw EVDBException::CreateFmt(VDBError::NodeNotAvailable, VDBExprMsg::NotAvailable,
                                           "EXISTS");
        case opBetween:
        case opNotBetween:
            EvaluateBetween();
            if (Kind == opNotBetween) NegateResult();
            break;
        case opLike:
        case opNotLike:
            EvaluateLike();
            if (Kind == opNotLike) NegateResult();
            break;
        case opIsNull:
        case opIsNotNull: {
            // The operand's Null state is itself the answer, so the result here is true or false
            // and not Null.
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
    // Children[0] is the tested value and the list starts at Children[1], so fewer than two
    // children means there is no list.
    if (Children.size() < 2) {
        throw EVDBException::CreateFmt(VDBError::NodeNotAvailable, VDBExprMsg::NotAvailable,
                                       "IN without a list");
    }
    const TVDBVariant& Tested = Children[0]->GetDataValue();
    if (Tested.IsNull()) {
        // A Null tested value settles the result before a single list item is evaluated.
        SetResultNull(btLogical);
        return;
    }
    TVDBCompareOptions Options;
    Options.RawResult = true;
    // Fixed here and in EvaluateBetween whatever the node's own CaseInsensitive flag holds; of the
    // boolean operators only LIKE consults that flag.
    Options.CaseInsensitive = true;
    // Items are evaluated one at a time, up to the first match: for 2 IN (1, 2, 3) the third item
    // is never evaluated.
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
    // One Null among the three is enough for a Null result, and no comparison is made then.
    if (Tested.IsNull() || Low.IsNull() || High.IsNull()) {
        SetResultNull(btLogical);
        return;
    }
    TVDBCompareOptions Options;
    Options.RawResult = true;
    Options.CaseInsensitive = true;
    // The bounds are not swapped when reversed. 5 BETWEEN 1 AND 5 is greater than the low bound
    // and equal to the high one, so true; 5 BETWEEN 9 AND 1 fails at the low bound.
    const int ToLow = Tested.Compare(Low, Options);
    const int ToHigh = Tested.Compare(High, Options);
    SetResultBoolean((ToLow == CompareEqual || ToLow == CompareGreater) &&
                     (ToHigh == CompareEqual || ToHigh == CompareLess));
}

namespace {

// Null is excluded because AnsiView reads the data buffer directly and needs a value to be there.
bool IsAnsiText(const TVDBVariant& V) {
    return !V.IsNull() && (V.GetDataType() == btString || V.GetDataType() == btChar);
}

// The text of a present ANSI string value without copying it.
std::string_view AnsiView(const TVDBVariant& V) {
    // The view borrows the variant's buffer, so it must not be kept past a change to the value.
    // EvaluateLike uses it only for the length of one matching call.
    const auto* Text = static_cast<const char*>(V.GetDataPointer());
    return std::string_view(Text, AnsiTextLength(Text, static_cast<size_t>(V.GetDataSize())));
}

}  // namespace

// A Null value matches as an empty string; a Null pattern gives Null.
void TVDBExprNodeBoolean::EvaluateLike() {
    const TVDBVariant& Tested = Children.at(0)->GetDataValue();
    const TVDBVariant& Pattern = Children.at(1)->GetDataValue();
    if (Pattern.IsNull()) {
        SetResultNull(btLogical);
        return;
    }
    // A Null tested value borrows the pattern's type, so the string check and the choice between
    // wide and ANSI matching rest on the pattern alone.
    const uint8_t TestedType = Tested.IsNull() ? Pattern.GetDataType() : Tested.GetDataType();
    const uint8_t Promoted = GetPromotedDataType(TestedType, Pattern.GetDataType(), false);
    if (!IsStringType(Promoted)) {
        throw EVDBException::CreateFmt(VDBError::NodeNotStringArgument,
                                       VDBExprMsg::NotStringArgument, "LIKE");
    }
    const bool UseEscape = !EscapeText.empty();
    // Only the first character of EscapeText is used. The zero is a mere filler, and UseEscape
    // tells the matchers not to regard it.
    const char Escape = UseEscape ? EscapeText[0] : '\0';
    bool Matches;
    if (IsWideStringType(Promoted)) {
        // The escape is a single code page 1252 byte and has to become a UTF-16 unit: 0x80 becomes
        // U+20AC. The unsigned cast keeps bytes above 0x7F from turning negative where char is
        // signed.
        const auto WideEscape =
            static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(Escape)));
        Matches = MatchLikePatternWide(Tested.GetAsWideString(), Pattern.GetAsWideString(),
                                       UseEscape, WideEscape, CaseInsensitive != 0);
    } else if (IsAnsiText(Tested) && IsAnsiText(Pattern)) {
        Matches = MatchLikePattern(AnsiView(Tested), AnsiView(Pattern), UseEscape, Escape,
                                   CaseInsensitive != 0);
    } else {
        // Takes what the direct views cannot, including a Null tested value, at the cost of
        // building two strings.
        Matches = MatchLikePattern(Tested.GetAsString(), Pattern.GetAsString(), UseEscape, Escape,
                                   CaseInsensitive != 0);
    }
    SetResultBoolean(Matches);
}
