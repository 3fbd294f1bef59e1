// TVDBSQLUpdate: UPDATE target [alias] SET column = value [, ...]
// [WHERE condition], or SET ( columns ) = ( SELECT ... ), whose first row
// gives each updated row its values (the query may refer to the row).
//
// Every SET value of a row is computed from the row as it was before any
// of them is written, so SET a = b, b = a swaps the two. Outside an
// explicit transaction the rows change under table lock 4 in one automatic
// transaction; when a row meets another session's lock the attempt is
// rolled back and made again, up to UpdateAttempts times. Any other
// failure is final at once: it would fail the same way again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/sql/statements/row_change_statement.h"

class TVDBRowUndo;
class TVDBSQLExpression;

namespace VDBError {
inline constexpr int32_t UpdateBlank = 30216;
inline constexpr int32_t UpdateTableName = 30217;
inline constexpr int32_t UpdateSet = 30220;
inline constexpr int32_t UpdateEquals = 30221;
inline constexpr int32_t UpdateComma = 30222;
inline constexpr int32_t UpdateEndAfterComma = 30223;
inline constexpr int32_t UpdateRowParenthesis = 30494;
inline constexpr int32_t UpdateRowEquals = 30495;
}  // namespace VDBError

class TVDBSQLUpdate : public TVDBSQLRowChange {
public:
    TVDBSQLUpdate(TVDBLexer& Lexer, TVDBDataSet* Query);
    ~TVDBSQLUpdate() override;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;

    std::string DatabaseFileName;
    std::string TableName;
    std::string Password;
    std::string Alias;
    std::vector<std::string> Columns;
    std::vector<std::unique_ptr<TVDBSQLExpression>> Values;
    bool RowForm = false;
    std::unique_ptr<TVDBSQLExpression> RowValue;

private:
    void ReadColumn();
    void ParseRowForm();
    void UpdateRows(const std::vector<TBookmark>& Rows, const std::vector<int32_t>& Fields,
                    TVDBRowUndo& Undo);
};
