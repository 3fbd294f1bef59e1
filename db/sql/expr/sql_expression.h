// TVDBSQLExpression: the query language's expression object, the one way
// the rest of the engine parses, binds and evaluates expressions.
//
// It owns the root of a node tree. Filters, Locate conditions, default
// values and SQL conditions are parsed into it; the storage engine reaches
// it through its abstract TVDBExpression, including the index-scan
// surgery: comparisons handed to a scan are detached and given back after.
#pragma once

#include <memory>
#include <string>

#include "db/sql/expr/expr_node.h"
#include "db/sql/expr/expr_parser.h"
#include "db/sql/expr/lexer.h"
#include "db/storage/table/expression_interface.h"

class TVDBSQLExpression : public TVDBExpression {
public:
    TVDBSQLExpression() = default;
    // Takes over Node as the root.
    explicit TVDBSQLExpression(std::unique_ptr<TVDBExprNode> Node);

    void Clear() { Root.reset(); }
    TVDBExprNode* GetRoot() const { return Root.get(); }
    std::unique_ptr<TVDBExprNode> TakeRoot() { return std::move(Root); }

    // SQL: the lexer's current command and cursor are set by the caller and
    // stand on the first token after the expression afterwards.
    void ParseBooleanExpression(TVDBLexer& Lexer);
    // Leaves the root nil when no value expression starts here.
    void ParseValueExpression(TVDBLexer& Lexer);
    // A dataset filter: the first command's condition; the rest is ignored.
    void ParseForFilter(TVDBCursor* Cursor, const std::string& FilterText, bool CaseInsensitive,
                        bool PartialCompare);
    // Field OP Value, case-sensitive, not partial, raw compare off.
    void CreateFieldComparison(TVDBCursor* Cursor, const std::string& FieldName,
                               uint8_t CompareOperator, const TVDBVariant& Value);

    // Nested ANDs under an AND root become operands of the root.
    void FlattenAnd();
    // ANDs Other's tree into this one and takes it over.
    void MergeAnd(TVDBSQLExpression& Other);
    bool IsField() const;
    bool HasFieldOperand() const;

    uint8_t GetDataType();
    int32_t GetDataSize();

    // TVDBExpression.
    bool IsExpression(const std::string& Text) override;
    TVDBVariant* GetValue(bool AllowNull) override;
    bool GetBooleanValue() override;
    void AssignCursor(TVDBCursor* Cursor, TVDBAO* AO, TVDBCursor* OuterCursor) override;
    void AssignRecordBuffer(void* RecordBuffer, uint8_t Kind) override;
    bool IsEmpty() const override;
    void FindScanConditions(const TVDBScanIndexCatalog& IndexDefs,
                            TVDBScanSearchConditionArray& ConditionArray, int32_t Context) override;
    bool ExtendScanCondition(TVDBScanSearchCondition& Condition,
                             const TVDBIndexDef& IndexDef) override;
    void DetachScanConditionNodes(TVDBScanSearchConditionArray& ConditionArray, int32_t Index1,
                                  int32_t Index2) override;
    void AddConditionNode(TVDBExprNode* Node) override;

    TVDBExprParseOptions Options;

private:
    void Prepare();

    std::unique_ptr<TVDBExprNode> Root;
};

// True for a non-Null, non-empty text that parses as an expression without
// field references and evaluates to a different text (NOW, CURRENT_DATE).
bool IsDefaultValueExpressionText(const TVDBVariant& Value);

// The expression services of the query language, installed for the
// storage engine once at start-up.
TVDBExpressionServices& SQLExpressionServices();
void InstallSQLExpressionServices();
