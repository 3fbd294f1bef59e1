// TVDBExprNodeSubquery: a nested SELECT inside an expression.
//
// The node keeps only where the SELECT's tokens are; each time it needs the
// statement it parses it again through the statement layer's parser (the
// hook of subquery_interface.h), because a built statement hands its
// expressions to its operators and so runs once. A subquery that does not
// refer to the enclosing query runs once and its answer is kept; one that
// does (correlated) runs again for every enclosing row, against that row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/expr/expr_node.h"
#include "db/expr/subquery_interface.h"

namespace VDBError {
inline constexpr int32_t SubqueryFieldCount = 20246;
inline constexpr int32_t SubqueryTooManyRows = 20247;
inline constexpr int32_t SubqueryNoRows = 20249;
}  // namespace VDBError

class TVDBExprNodeSubquery : public TVDBExprNode {
public:
    // Parses the SELECT at the lexer's cursor (the cursor ends after it)
    // and finds out whether it refers to an enclosing query.
    TVDBExprNodeSubquery(bool SingleColumn, TVDBLexer& Lexer,
                         std::shared_ptr<TVDBSubqueryParser> Parser, bool SingleRow);
    ~TVDBExprNodeSubquery() override;

    // The single value (scalar subquery).
    TVDBVariant& GetDataValue() override;
    // Loads the first row's values for GetSubqueryValue; true.
    bool ContainsValue() override;
    TVDBVariant* GetSubqueryValue(int32_t Index) override;
    void BindToOperators(TVDBAO* AO1, TVDBAO* AO2, TVDBCursor* Cursor) override;
    void AssignCursor(TVDBCursor* Cursor, TVDBAO* AO, TVDBCursor* OuterCursor) override;
    void AssignRecordBuffer(void* RecordBuffer, uint8_t BufferKind) override;
    bool TakesRecordBuffer() const override { return true; }
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;
    bool CanBeEvaluated(TVDBAO* AO1, TVDBAO* AO2, TVDBCursor* Cursor, uint8_t KeepHidden) override;

    // EXISTS: the result has a row.
    bool HasRows();
    // IN: the result's first field holds Value (exactly, with case; Null
    // matches Null).
    bool IncludesValue(const TVDBVariant& Value);
    // Value CompareKind ANY / ALL the result's first field, by the rule of
    // the plain comparison: with Raw (a comparison written in a statement)
    // a Null on either side never satisfies it; without, Null takes part in
    // the order (below every value, equal to Null). The answer is never
    // Null. ANY over no rows is false, ALL over no rows is true.
    bool QuantifiedCompare(uint8_t CompareKind, uint8_t Quantifier, const TVDBVariant& Value,
                           bool Raw);

    uint8_t SingleColumn;
    uint8_t SingleRow;
    uint8_t IsCorrelated = 0;
    TVDBLexer* Lexer;
    std::shared_ptr<TVDBSubqueryParser> Parser;
    int32_t CommandIndex = 0;
    int32_t TokenPosition = 0;
    TVDBAO* OuterAO = nullptr;
    TVDBCursor* OuterCursor = nullptr;
    void* OuterRecordBuffer = nullptr;

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;

private:
    // A copy for Clone: the same tokens, nothing run yet.
    TVDBExprNodeSubquery(const TVDBExprNodeSubquery& Original, bool);
    std::unique_ptr<TVDBSubqueryStatement> Reparse();
    // The result for the enclosing row as it stands (the kept one when
    // uncorrelated), checked against SingleColumn and SingleRow.
    const TVDBSubqueryResult& Result();
    void LoadFirstColumnType();
    bool SortedColumnIncludes(const TVDBVariant& Tested);

    std::unique_ptr<TVDBSubqueryResult> Kept;
    std::vector<std::unique_ptr<TVDBVariant>> RowValues;
    // The kept result's first column in order (uncorrelated only).
    std::vector<const TVDBVariant*> SortedColumn;
    bool HasSortedColumn = false;
    TVDBVariant CachedValue;
    bool CachedResult = false;
    bool HasCache = false;
    bool HasType = false;
    uint8_t FirstFieldType = 0;
    int32_t FirstFieldSize = 0;
};

// Whether a subquery is being parsed and built anew on this thread, to
// answer a question the query around it asks (a subquery in a select list
// or one reading that query is, once for each such question).
bool SubqueryWorkedOutAnew();
