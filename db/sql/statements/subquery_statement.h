// The statement layer's side of the subquery hook: a nested SELECT of an
// expression is a TVDBSQLUnion over the statement's own lexer and dataset.
// Every SQL statement hands this parser to the expressions it parses
// (TVDBSQLCommand::ExpressionOptions).
#pragma once

#include <memory>

#include "db/expr/subquery_interface.h"

class TVDBDataSet;

class TVDBSQLSubqueryParser : public TVDBSubqueryParser {
public:
    // Query: the dataset the statement runs for (not owned).
    explicit TVDBSQLSubqueryParser(TVDBDataSet* Query) : Query(Query) {}

    std::unique_ptr<TVDBSubqueryStatement> Parse(TVDBLexer& Lexer) override;

private:
    TVDBDataSet* Query;
};
