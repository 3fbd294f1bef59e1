// TVDBSQLDelete: DELETE FROM table [WHERE condition], with everything a
// SELECT accepts after its FROM.
//
// Outside an explicit transaction the rows go under table lock 4 in one
// automatic transaction, in one attempt: a row that cannot go brings the
// others back.
#pragma once

#include "db/sql/statements/row_change_statement.h"

namespace VDBError {
inline constexpr int32_t DeleteUnexpectedEnd = 30224;
}  // namespace VDBError

class TVDBSQLDelete : public TVDBSQLRowChange {
public:
    TVDBSQLDelete(TVDBLexer& Lexer, TVDBDataSet* Query);
    ~TVDBSQLDelete() override;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;
};
