// The flat evaluation of a filter's condition.
#include "db/expr/compiled_filter.h"

#include "db/expr/expr_change_count.h"
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_logic.h"
#include "db/expr/expr_same_type_compare.h"

namespace {

// The base types the test compares in place (CompareSameTypeBytes).
bool HasInPlaceCompare(uint8_t Type) {
    // A type that falls to the default gets no in-place test: CompileTerm passes over the field
    // and the operand's node answers for each record.
    switch (Type) {
        case btChar:
        case btString:
        case btShortInt:
        case btSmallInt:
        case btInteger:
        case btDate:
        case btTime:
        case btLargeInt:
        case btByte:
        case btWord:
        case btCardinal:
        case btFloat:
            return true;
        default:
            return false;
    }
}

}  // namespace

TCompiledFilter::TTerm TCompiledFilter::CompileTerm(TVDBExprNode* Node) {
    TTerm Term;
    Term.Node = Node;
    // The operand count is checked before Children[1] is read. Returning the term with Field still
    // nil is what makes TermTruth ask the node.
    if (!Node->IsComparison() || Node->PartialCompare || Node->Children.size() != 2) return Term;
    auto* Comparison = static_cast<TVDBExprNodeComparison*>(Node);
    if (Comparison->Quantifier != qtNone) return Term;
    // Both orders are tried, since the constant may stand first. With 5 < F the mask has to hold
    // for F greater than 5, which is why FieldOnLeft goes into ComparisonOutcomeMask.
    for (const bool FieldOnLeft : {true, false}) {
        TVDBExprNodeField* Field = Node->Children[FieldOnLeft ? 0 : 1]->AsField();
        TVDBExprNodeConst* Constant = Node->Children[FieldOnLeft ? 1 : 0]->AsConst();
        if (!Field || !Constant || Field->FieldNo < 0 || Field->DataSize <= 0 ||
            !HasInPlaceCompare(Field->BaseType)) {
            continue;
        }
        uint8_t Mask = 0;
        // The mask is asked for before Field is set, so an operator without one leaves a term that
        // its node answers.
        if (!ComparisonOutcomeMask(Node->Kind, Comparison->RawCompare != 0, FieldOnLeft, Mask)) {
            return Term;
        }
        const auto FieldNo = static_cast<uint32_t>(Field->FieldNo);
        Term.Field = Field;
        // This points into the constant's node, so a new value there is seen without compiling
        // again; the term owns none of its pointers, and the tree must outlive their use.
        Term.Constant = &Constant->Value;
        Term.FieldOffset = Field->FieldOffset;
        Term.FieldSize = Field->DataSize;
        Term.NullByte = FieldNo / 8;
        // Field number 10 gives byte 1 and mask 1 << 2, which is 4.
        Term.NullMask = static_cast<uint8_t>(1u << (FieldNo % 8));
        Term.Type = Field->BaseType;
        Term.OutcomeMask = Mask;
        return Term;
    }
    return Term;
}

void TCompiledFilter::Compile(TVDBExprNode* Root) {
    // The count is read before the tree is walked, so a change noted during the walk makes the
    // next Truth compile again.
    Made = ExpressionChangeCount();
    MadeFor = Root;
    Terms.clear();
    Connective = (Root->Kind == opAnd || Root->Kind == opOr) &&
                 dynamic_cast<TVDBExprNodeBoolean*>(Root) != nullptr;
    Decider = Root->Kind == opOr ? 1 : 0;
    if (!Connective) {
        Terms.push_back(CompileTerm(Root));
        return;
    }
    // Only the root's own operands become terms; an AND or OR nested below is one term and is not
    // flattened.
    for (auto& Child : Root->Children) Terms.push_back(CompileTerm(Child.get()));
}

int TCompiledFilter::TextOutcome(const TTerm& Term, const uint8_t* Value) {
    int Outcome = CompareEqual;
    CompareSameTypeBytes(Value, Term.FieldSize, Term.Constant->GetDataPointer(),
                         Term.Constant->GetDataSize(), Term.Type, Term.Node->CaseInsensitive != 0,
                         Outcome);
    return Outcome;
}

int8_t TCompiledFilter::NodeTruth(const TTerm& Term) {
    return Term.Node->GetTruth();
}

[[gnu::always_inline]] inline int8_t TCompiledFilter::TermTruth(const TTerm& Term) {
    const TVDBExprNodeField* Field = Term.Field;
    if (!Field) return NodeTruth(Term);
    // The buffer is fetched for each record and tested for nil before its null bit is read.
    const uint8_t* Record = Field->RecordBuffer;
    const TVDBVariant& Constant = *Term.Constant;
    // A Null on either side, a constant of another type since, a field read
    // through an operator: the node answers.
    if (!Record || (Record[Term.NullByte] & Term.NullMask) != 0 ||
        Constant.GetDataType() != Term.Type || Constant.IsNull()) [[unlikely]] {
        return NodeTruth(Term);
    }
    const uint8_t* Value = Record + Term.FieldOffset;
    // FLOAT, the measurements' type, is tested first and inline; a text's
    // compare, with its case rule and sizes, stays out of the numbers' way.
    int Outcome = CompareEqual;
    if (Term.Type == btFloat) {
        Outcome = SameTypeCompare::Order(LoadDouble(Value), LoadDouble(Constant.GetDataPointer()));
    } else if (Term.Type == btString || Term.Type == btChar) {
        Outcome = TextOutcome(Term, Value);
    } else {
        CompareSameTypeBytes(Value, Term.FieldSize, Constant.GetDataPointer(),
                             Constant.GetDataSize(), Term.Type, false, Outcome);
    }
    // Outcome serves as a bit number: with mask 5 (binary 101), outcomes 0 and 2 give 1 and
    // outcome 1 gives 0.
    return static_cast<int8_t>((Term.OutcomeMask >> Outcome) & 1u);
}

int8_t TCompiledFilter::Truth(TVDBExprNode* Root) {
    if (Root != MadeFor || Made != ExpressionChangeCount()) [[unlikely]] Compile(Root);
    if (!Connective) return TermTruth(Terms.front());
    bool SawNull = false;
    for (const TTerm& Term : Terms) {
        const int8_t Operand = TermTruth(Term);
        if (Operand < 0) {
            SawNull = true;
        } else if (Operand == Decider) {
            // A Null seen earlier does not matter here: NULL AND FALSE is 0. The operands after
            // this one are not evaluated.
            return Decider;
        }
    }
    // No operand decided: an AND without Nulls gives 1 - 0 = 1, an OR gives 1 - 1 = 0.
    return SawNull ? -1 : static_cast<int8_t>(1 - Decider);
}
