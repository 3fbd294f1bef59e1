// The hook through which a subquery node reaches the SQL statement layer.
//
// A nested SELECT is parsed and run by the statements, which sit above this
// library; the statement layer hands its parser in through the parse
// options (TVDBExprParseOptions::Subqueries). Where no parser is given
// (dataset filters, default values) a SELECT inside an expression is a
// parse error.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/foundation/values/vdb_variant.h"

class TVDBAO;
class TVDBCursor;
class TVDBLexer;

// What one run of a subquery gave: its shape and the values the questions
// of the node need. The statement's own result tables are gone by then.
//
// The first column of an IN's subquery holds as much as its result table
// and outlives it, beside the enclosing query's own tables: its values are
// charged to the result budget as they are kept (30613 past it), with the
// place of each in an ordered copy the node may make, and given back when
// the result goes.
struct TVDBSubqueryResult {
    TVDBSubqueryResult() = default;
    ~TVDBSubqueryResult();
    TVDBSubqueryResult(const TVDBSubqueryResult&) = delete;
    TVDBSubqueryResult& operator=(const TVDBSubqueryResult&) = delete;

    // Appends Value to FirstColumn, charged before it is kept.
    void KeepInFirstColumn(std::unique_ptr<TVDBVariant> Value);
    // The bytes charged to the result budget now.
    int64_t GetCharged() const { return Charged; }

    int32_t FieldCount = 0;
    int64_t RowCount = 0;
    // The first row's values; empty when there is no row.
    std::vector<std::unique_ptr<TVDBVariant>> FirstRow;
    // The first field of every row, when the run was asked for them.
    std::vector<std::unique_ptr<TVDBVariant>> FirstColumn;

private:
    int64_t Charged = 0;
};

// One parsed SELECT (a query expression of selects included).
class TVDBSubqueryStatement {
public:
    virtual ~TVDBSubqueryStatement() = default;

    // Builds the statement's operators with OuterAO and OuterCursor as the
    // enclosing query and answers whether every condition found an operator
    // that evaluates it; the operators are freed again.
    virtual bool ConditionsPlaced(TVDBAO* OuterAO, TVDBCursor* OuterCursor) = 0;
    // Advanced type and size of the first shown field of the result.
    virtual void GetFirstFieldType(TVDBAO* OuterAO, TVDBCursor* OuterCursor, uint8_t& DataType,
                                   int32_t& DataSize) = 0;
    // Runs the statement against the enclosing row that OuterAO and
    // OuterCursor stand on. Without WithFirstColumn the rows are counted up
    // to two (all a single-row test needs). Every table the run made is
    // freed before it returns, also on failure.
    virtual void Run(TVDBAO* OuterAO, TVDBCursor* OuterCursor, bool WithFirstColumn,
                     TVDBSubqueryResult& Result) = 0;
};

class TVDBSubqueryParser {
public:
    virtual ~TVDBSubqueryParser() = default;
    // Parses the SELECT that starts at the lexer's cursor and leaves the
    // cursor on the first token after it.
    virtual std::unique_ptr<TVDBSubqueryStatement> Parse(TVDBLexer& Lexer) = 0;
};
