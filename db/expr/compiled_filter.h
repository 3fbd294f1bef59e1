// A condition evaluated as a truth value through a flat list of tests, one
// per operand of its AND or OR root (or the root alone). An operand that
// compares a record's field with a constant becomes a test that keeps what
// the tree's shape and the field's binding settle: the field's place, its
// null bit, its type and the outcomes the operator holds for. What can
// change from record to record or without a change of shape (the record,
// the constant's value and type, the comparison's case rule) is read at
// each evaluation. Every case the test cannot answer alone (a Null, a
// constant of another type, a field not read from a record) and every other
// operand goes through the node itself, so the answers are the tree's.
//
// The list is worked out again whenever the expression change count has
// moved since it was made, or the root is another.
#pragma once

#include <cstdint>
#include <vector>

class TVDBExprNode;
class TVDBExprNodeField;
class TVDBVariant;

class TCompiledFilter {
public:
    // The root's truth: 1, 0, or -1 for Null.
    int8_t Truth(TVDBExprNode* Root);

private:
    struct TTerm {
        TVDBExprNode* Node = nullptr;  // the operand, which answers what the test cannot
        const TVDBExprNodeField* Field = nullptr;  // nil: the operand answers alone
        const TVDBVariant* Constant = nullptr;
        int32_t FieldOffset = 0;
        int32_t FieldSize = 0;
        uint32_t NullByte = 0;
        uint8_t NullMask = 0;
        uint8_t Type = 0;
        // Bit Outcome set where the operator holds, the field's value taken
        // as the left operand.
        uint8_t OutcomeMask = 0;
    };

    [[gnu::noinline]] void Compile(TVDBExprNode* Root);
    static TTerm CompileTerm(TVDBExprNode* Node);
    static int8_t TermTruth(const TTerm& Term);
    [[gnu::noinline]] static int8_t NodeTruth(const TTerm& Term);
    // The outcome of a text field's Value against the term's constant.
    [[gnu::noinline]] static int TextOutcome(const TTerm& Term, const uint8_t* Value);

    std::vector<TTerm> Terms;
    const TVDBExprNode* MadeFor = nullptr;
    uint64_t Made = 0;
    // The root as an AND or OR of the terms; else one term, the root.
    bool Connective = false;
    // The truth that decides the AND (0) or OR (1) at its first operand of it.
    int8_t Decider = 0;
};
