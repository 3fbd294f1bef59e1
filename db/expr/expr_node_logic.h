// The nodes that yield truth values: comparisons (also against ANY, SOME and
// ALL subqueries) and the boolean operators NOT, AND, OR, IN, EXISTS,
// BETWEEN, LIKE and IS NULL. They are also the only nodes that can become an
// index scan condition or a join condition.
#pragma once

#include "db/expr/expr_node.h"
#include "db/foundation/containers/lookaside_blocks.h"
#include "db/foundation/text/like.h"

class TVDBExprNodeField;

// Quantifiers of a comparison against a subquery.
enum : uint8_t { qtNone = 0, qtAll = 1, qtAny = 2 };

// Whether comparison Kind holds for an outcome of TVDBVariant::Compare
// (Raw: the Null outcomes of a raw compare make "<>" false too); Known is
// false, and the answer false, for a code that is no comparison.
bool OutcomeMatches(uint8_t Kind, int Outcome, bool Raw, bool& Known);
// The outcomes comparison Kind holds for, as bit Outcome of Mask, with the
// field's value on the left of each outcome (FieldOnLeft false: the field
// is the right operand); false for a code that is no comparison.
bool ComparisonOutcomeMask(uint8_t Kind, bool Raw, bool FieldOnLeft, uint8_t& Mask);

// Two operands, left first. The result is never Null: with RawCompare a
// Null operand makes every operator false; without it Null sorts before
// every value and equals Null.
class TVDBExprNodeComparison : public TVDBExprNode,
                               public TLookasideAllocated<TVDBExprNodeComparison, 8> {
public:
    TVDBExprNodeComparison(uint8_t Kind, bool PartialCompare, bool CaseInsensitive, bool RawCompare,
                           std::unique_ptr<TVDBExprNode> Left, std::unique_ptr<TVDBExprNode> Right,
                           uint8_t Quantifier = qtNone);

    void Prepare() override;
    TVDBVariant& GetDataValue() override;
    int8_t GetTruth() override;
    bool IsIndexable(int32_t ColumnNo, uint8_t PreviousKind, const TVDBIndexDef& IndexDef,
                     int32_t OwnerID) override;
    void CreateScanCondition(TVDBScanSearchConditionArray& Conditions, const TVDBIndexDef& IndexDef,
                             TVDBExpression* Expression) override;
    void AddToScanCondition(TVDBScanSearchCondition& Condition, const TVDBIndexDef& IndexDef,
                            TVDBExpression* Expression) override;
    // "=" between a field of AO1 and a field of AO2; a name both operators
    // have raises 10404 (left) or 10405 (right).
    bool IsJoinCondition(TVDBAO* AO1, TVDBAO* AO2) override;

    uint8_t RawCompare;
    uint8_t Quantifier;

    // The comparison's answer (never Null). Inline in the evaluation's own
    // unit, where AND and OR call it on their comparison children.
    bool Evaluate();

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;

private:
    // Everything but the shortcut: quantified comparisons, computed
    // operands, Nulls, type pairs without a shortcut. Kept out of line so
    // the shortcut's callers stay small.
    bool EvaluateInGeneral();
    // Against ANY, SOME or ALL of the subquery in child 1.
    bool EvaluateQuantified();
    // A field of the record against a constant of the field's own type,
    // read in place; false when the general path must answer (a Null, a
    // type without a shortcut, a field read through an operator).
    bool EvaluateFieldAgainstConstant(bool& Result);
    // Finds the field and the constant among the present operands and the
    // outcomes the operator holds for, seen from the field's side.
    void WorkOutShortcut();

    // The operands the shortcut was worked out for; a child replaced since
    // (a cast inserted by GetDataSize) makes it work them out again.
    const TVDBExprNode* ShapeLeft = nullptr;
    const TVDBExprNode* ShapeRight = nullptr;
    TVDBExprNodeField* FastField = nullptr;
    TVDBExprNodeConst* FastConstant = nullptr;
    // Bit Outcome set where the operator holds, with the field's value on
    // the left of the outcome.
    uint8_t FastMask = 0;
};

// NOT, AND and OR follow three-valued logic; IN and BETWEEN give Null for a
// Null tested value, LIKE matches it as the empty string and gives Null for
// a Null pattern; IS [NOT] NULL is never Null.
class TVDBExprNodeBoolean : public TVDBExprNode {
public:
    TVDBExprNodeBoolean(uint8_t Kind, const std::string& EscapeText = "",
                        bool PartialCompare = false, bool CaseInsensitive = true);

    TVDBVariant& GetDataValue() override;
    int8_t GetTruth() override;
    // Only IS NULL and IS NOT NULL on a field take part in index use.
    bool IsIndexable(int32_t ColumnNo, uint8_t PreviousKind, const TVDBIndexDef& IndexDef,
                     int32_t OwnerID) override;
    void CreateScanCondition(TVDBScanSearchConditionArray& Conditions, const TVDBIndexDef& IndexDef,
                             TVDBExpression* Expression) override;
    void AddToScanCondition(TVDBScanSearchCondition& Condition, const TVDBIndexDef& IndexDef,
                            TVDBExpression* Expression) override;

    std::string EscapeText;

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;

private:
    // AND and OR as truth values.
    int8_t ConnectiveTruth();
    void EvaluateIn();
    void EvaluateBetween();
    TVDBVariant Scratch;
    // LIKE (not negated) through the general path: 1, 0, or -1 for Null.
    int8_t EvaluateLike();
    // LIKE (not negated) as a truth value: 1, 0, or -1 for Null.
    int8_t LikeTruth();
    // A field of the record against a constant ANSI pattern: the field's
    // bytes matched where they lie, with no value copied; false when the
    // general path must answer (a field read through an operator, a memo,
    // wide text, a pattern that is no ANSI constant).
    bool LikeFieldAgainstConstant(bool& Result);
    // The ANSI pattern as last made ready: a filter's pattern is usually the
    // same on every row.
    TAnsiLikePattern LikePattern;
    // The operands the LIKE shortcut was worked out for (as with the
    // comparison's), and the constant's bytes, escape and case the pattern
    // was last made from by the shortcut.
    const TVDBExprNode* LikeShapeTested = nullptr;
    const TVDBExprNode* LikeShapePattern = nullptr;
    TVDBExprNodeField* LikeField = nullptr;
    TVDBExprNodeConst* LikeConstant = nullptr;
    std::string LikeMadeFrom;
    bool LikeMade = false;
    bool LikeMadeUseEscape = false;
    char LikeMadeEscape = 0;
    uint8_t LikeMadeCaseInsensitive = 0;
    // Negates a present result (NOT IN, NOT BETWEEN, NOT LIKE).
    void NegateResult();
};
