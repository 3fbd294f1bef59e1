// The nodes that compute values from values: arithmetic and the numeric
// functions, the string functions and concatenation, MIMETOBIN, the date
// functions, CAST, and CASE with COALESCE.
//
// A numeric function reads its operand as a number, so a Null operand fails
// with "Value is Null" unless the function says otherwise. An empty string
// result is Null, as every empty string value is.
#pragma once

#include <memory>
#include <vector>

#include "db/expr/expr_node.h"
#include "db/foundation/values/date_formatter.h"

// + (two or more addends), unary -, *, /, and ABS ... SQRT.
class TVDBExprNodeArithmetic : public TVDBExprNode {
public:
    using TVDBExprNode::TVDBExprNode;
    TVDBVariant& GetDataValue() override;
    uint8_t GetDataType() override;

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;

private:
    double OperandAsDouble(size_t Index);
    void EvaluateFunction();
};

// ||, UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POS and SUBSTRING.
class TVDBExprNodeStringFunction : public TVDBExprNode {
public:
    using TVDBExprNode::TVDBExprNode;
    TVDBVariant& GetDataValue() override;
    uint8_t GetDataType() override;
    // For || the first call wraps every operand of another type in a cast
    // to the node's type; the tree is changed by it.
    int32_t GetDataSize() override;

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;

private:
    void Concatenate();
    void Substring();
    void Position();
};

// MIMETOBIN: base64 text decoded into a string of bytes.
class TVDBExprNodeBlob : public TVDBExprNode {
public:
    using TVDBExprNode::TVDBExprNode;
    TVDBVariant& GetDataValue() override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override { return 0; }

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;
};

// NOW, CURRENT_DATE, CURRENT_TIME, TODATE, TOSTRING and EXTRACT.
class TVDBExprNodeDateFunction : public TVDBExprNode {
public:
    enum : uint8_t { dpYear, dpMonth, dpDay, dpHour, dpMinute, dpSecond };

    // Codes 40 to 42 (no operand), 43 and 44 (operand and format text).
    TVDBExprNodeDateFunction(uint8_t Kind, const std::string& FormatText,
                             std::unique_ptr<TVDBExprNode> Operand);
    // Code 45: EXTRACT of DatePart.
    TVDBExprNodeDateFunction(std::unique_ptr<TVDBExprNode> Operand, uint8_t DatePart);

    TVDBVariant& GetDataValue() override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;

    std::unique_ptr<TDateFormater> Formatter;
    std::string FormatText;
    uint8_t DatePart = 0;

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;
};

// CAST(operand AS type [(size)]).
class TVDBExprNodeCast : public TVDBExprNode {
public:
    TVDBExprNodeCast(std::unique_ptr<TVDBExprNode> Expression, std::unique_ptr<TVDBExprNode> Size,
                     uint8_t TargetType);
    TVDBVariant& GetDataValue() override;
    uint8_t GetDataType() override { return TargetType; }
    int32_t GetDataSize() override;

    uint8_t TargetType;
    TVDBExprNode* SizeNode = nullptr;  // child 1 when given

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;
    void RelinkClone(const TVDBExprNode& Original) override;
};

// Simple and searched CASE, and COALESCE. The lists point into Children,
// which owns every node. The chosen operand's value is borrowed, not copied.
class TVDBExprNodeCase : public TVDBExprNode {
public:
    // Searched CASE; with a Selector, simple CASE (the selector is child 0).
    explicit TVDBExprNodeCase(std::unique_ptr<TVDBExprNode> Selector = nullptr);
    // COALESCE over Items, in order.
    explicit TVDBExprNodeCase(std::vector<std::unique_ptr<TVDBExprNode>> Items);

    void AddWhen(std::unique_ptr<TVDBExprNode> Node);
    void AddThen(std::unique_ptr<TVDBExprNode> Node);
    void SetElse(std::unique_ptr<TVDBExprNode> Node);

    TVDBVariant& GetDataValue() override;
    uint8_t GetDataType() override;
    // The first call wraps every result of another type in a cast to the
    // node's type; the tree is changed by it.
    int32_t GetDataSize() override;

    std::vector<TVDBExprNode*> WhenList;
    std::vector<TVDBExprNode*> ThenList;
    TVDBExprNode* ElseNode = nullptr;
    TVDBExprNode* Selector = nullptr;
    std::vector<TVDBExprNode*> Items;
    uint8_t IsCoalesce = 0;

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;
    void RelinkClone(const TVDBExprNode& Original) override;

private:
    std::vector<TVDBExprNode**> ResultSlots();
};

// A cast of Node to TargetType without size, replacing Node in Parent's
// children; returns the new node. Used by the size rules of || and CASE.
TVDBExprNode* WrapInCast(TVDBExprNode& Parent, TVDBExprNode* Node, uint8_t TargetType);

// The clock NOW, CURRENT_DATE and CURRENT_TIME read; tests replace it.
using TExpressionClock = TDateTime (*)();
extern TExpressionClock ExpressionClock;
