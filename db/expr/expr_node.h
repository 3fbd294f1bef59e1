// TVDBExprNode: the node protocol every expression tree follows, the
// operator codes, and the constant node.
//
// A tree is built by the parser, bound (to a cursor, a record buffer or
// relational operators), prepared, then evaluated once per row. Each node
// owns its children and one result value: GetDataValue computes into Value
// and returns Value itself, never a copy, so evaluation allocates nothing
// where the value keeps its type and size. A parent that needs an operand to
// survive the evaluation of another copies it first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/containers/lookaside_blocks.h"
#include "db/foundation/values/vdb_variant.h"

class TVDBAO;
class TVDBCursor;
class TVDBExprNodeConst;
class TVDBExprNodeField;
class TVDBExpression;
class TVDBIndexDef;
class TVDBScanSearchCondition;
class TVDBScanSearchConditionArray;

// Operator codes (a node's Kind).
enum : uint8_t {
    opNone = 0,
    opEqual = 1,
    opNotEqual = 2,
    opGreater = 3,
    opLess = 4,
    opGreaterOrEqual = 5,
    opLessOrEqual = 6,
    opNot = 7,
    opAnd = 8,
    opOr = 9,
    opIn = 10,
    opNotIn = 11,
    opExists = 12,
    opBetween = 13,
    opNotBetween = 14,
    opLike = 15,
    opNotLike = 16,
    opIsNull = 17,
    opIsNotNull = 18,
    opAdd = 21,
    opNegate = 22,
    opMultiply = 23,
    opDivide = 24,
    opConcat = 25,
    opUpper = 26,
    opLower = 27,
    opTrim = 28,
    opLTrim = 29,
    opRTrim = 30,
    opLength = 31,
    opPos = 32,
    opSubstring = 33,
    opSum = 34,
    opAvg = 35,
    opMin = 36,
    opMax = 37,
    opCount = 38,
    opCountAll = 39,
    opNow = 40,
    opCurrentDate = 41,
    opCurrentTime = 42,
    opToDate = 43,
    opToString = 44,
    opExtract = 45,
    opCast = 46,
    opLastAutoinc = 47,
    opMimeToBin = 48,
    opRowNum = 49,
    opAbs = 50,
    opAcos = 51,
    opAsin = 52,
    opAtan = 53,
    opCeil = 54,
    opCos = 55,
    opExp = 56,
    opFloor = 57,
    opLog = 58,
    opPower = 59,
    opRand = 60,
    opRound = 61,
    opSign = 62,
    opSin = 63,
    opSqr = 64,
    opSqrt = 65,
};

// The operator's text in messages; "unknown" for codes without one.
std::string GetOperatorName(uint8_t Code);

class TVDBExprNode {
public:
    explicit TVDBExprNode(uint8_t Kind = opNone, bool CaseInsensitive = true,
                          bool PartialCompare = false);
    virtual ~TVDBExprNode();
    TVDBExprNode(const TVDBExprNode&) = delete;
    TVDBExprNode& operator=(const TVDBExprNode&) = delete;

    TVDBExprNode* AddChild(std::unique_ptr<TVDBExprNode> Child);
    TVDBExprNode* Child(size_t Index) const { return Children[Index].get(); }
    size_t ChildCount() const { return Children.size(); }
    // Puts Replacement in Old's place and hands Old back (ownership included).
    std::unique_ptr<TVDBExprNode> ReplaceChild(TVDBExprNode* Old,
                                               std::unique_ptr<TVDBExprNode> Replacement);
    // Takes Child out of the list without freeing it; nil when not a child.
    std::unique_ptr<TVDBExprNode> DetachChild(TVDBExprNode* Child);
    // A deep copy, bindings included (the parser hands out copies of the
    // rule results it remembers).
    std::unique_ptr<TVDBExprNode> Clone() const;

    // The protocol, in slot order.
    virtual void Prepare();
    virtual TVDBVariant& GetDataValue() = 0;
    virtual bool ContainsValue();
    virtual TVDBVariant* GetSubqueryValue(int32_t Index);
    virtual bool IsAggregated();
    virtual bool IsCountAll();
    virtual void ResetAggregate();
    virtual void Accumulate();
    virtual void SetAggregateCount(int32_t Count);
    virtual void BindToOperators(TVDBAO* AO1, TVDBAO* AO2, TVDBCursor* Cursor);
    virtual void AssignCursor(TVDBCursor* Cursor, TVDBAO* AO, TVDBCursor* OuterCursor);
    virtual void AssignRecordBuffer(void* RecordBuffer, uint8_t BufferKind);
    virtual uint8_t GetDataType();
    virtual int32_t GetDataSize();
    virtual int32_t GetPrecision();
    virtual bool CanBeEvaluated(TVDBAO* AO1, TVDBAO* AO2, TVDBCursor* Cursor, uint8_t KeepHidden);
    virtual bool IsIndexable(int32_t ColumnNo, uint8_t PreviousKind, const TVDBIndexDef& IndexDef,
                             int32_t OwnerID);
    virtual void CreateScanCondition(TVDBScanSearchConditionArray& Conditions,
                                     const TVDBIndexDef& IndexDef, TVDBExpression* Expression);
    virtual void AddToScanCondition(TVDBScanSearchCondition& Condition,
                                    const TVDBIndexDef& IndexDef, TVDBExpression* Expression);
    virtual bool IsJoinCondition(TVDBAO* AO1, TVDBAO* AO2);
    virtual bool UsesOnlyFields(const std::string& FieldNames);

    // Evaluation as a truth value: 1 true, 0 false, -1 Null. The default
    // reads GetDataValue; comparisons and AND, OR and NOT answer without
    // writing a result value, which is what a filter needs per record.
    virtual int8_t GetTruth();
    // True for a node that takes AssignRecordBuffer itself (and passes it
    // on to its own subtree as it sees fit): the expression hands record
    // buffers straight to these nodes.
    virtual bool TakesRecordBuffer() const { return false; }
    // The node as a field reference, nil for any other node: the planner
    // and the outer-row question ask it of every node they pass, where a
    // type test would cost more than the rest of their work.
    virtual TVDBExprNodeField* AsField() { return nullptr; }
    const TVDBExprNodeField* AsField() const { return const_cast<TVDBExprNode*>(this)->AsField(); }
    // The same for a literal.
    virtual TVDBExprNodeConst* AsConst() { return nullptr; }
    // True for a comparison node: AND and OR evaluate such children
    // directly, where a virtual call would cost as much as the comparison.
    bool IsComparison() const { return ComparisonNode != 0; }
    // The node's current value where it lies (Data nil for Null), lent
    // until the row moves; false where the node has no such place and
    // GetDataValue works it out. An aggregate adds its argument from here
    // on every row without a copy into a variant.
    virtual bool PeekValue(const void*& /*Data*/, int32_t& /*Size*/, uint8_t& /*BaseType*/) {
        return false;
    }

    std::vector<std::unique_ptr<TVDBExprNode>> Children;
    uint8_t Kind;
    TVDBVariant Value;
    uint8_t CaseInsensitive;
    uint8_t PartialCompare;

protected:
    // A node of the same class with the same own fields, without children.
    virtual std::unique_ptr<TVDBExprNode> CloneShell() const = 0;
    // Points the copy's references into its own children.
    virtual void RelinkClone(const TVDBExprNode& Original);
    int32_t IndexOfChild(const TVDBExprNode* Node) const;
    // Set by the comparison's constructor only.
    uint8_t ComparisonNode = 0;

    // Value as a present value of Type, keeping its buffer when it already
    // has that type (so per-row results allocate once).
    void SetResultInteger(int32_t Result);
    void SetResultDouble(double Result);
    void SetResultBoolean(bool Result);
    void SetResultNull(uint8_t Type);
};

// A literal: Value holds it, filled directly by the parser.
class TVDBExprNodeConst : public TVDBExprNode, public TLookasideAllocated<TVDBExprNodeConst, 8> {
public:
    TVDBExprNodeConst() = default;
    TVDBVariant& GetDataValue() override { return Value; }
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;
    bool CanBeEvaluated(TVDBAO*, TVDBAO*, TVDBCursor*, uint8_t) override { return true; }
    TVDBExprNodeConst* AsConst() override { return this; }

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;
};

// Constants the parser and the comparisons examine. Each is false (or does
// nothing) for a node that is not a constant of a string type.
bool IsPlainConstant(const TVDBExprNode* Node);
bool IsLikePrefixPattern(const TVDBExprNode* Node);
bool IsUpperCaseConstant(const TVDBExprNode* Node);
bool IsLowerCaseConstant(const TVDBExprNode* Node);
void RemoveLastCharacter(TVDBExprNode* Node);
