// TVDBSQLInsert: INSERT INTO target [( columns )] VALUES ( values ) [, ...]
// and INSERT INTO target [( columns )] [(] SELECT ... [)].
//
// The target is [MEMORY] [database file .] table [PASSWORD 'text']. Every
// row goes through the table component's insert and post, so the table's
// constraints, defaults and AUTOINC values apply. Outside an explicit
// transaction all rows of one statement are posted under table lock 4 in
// one automatic transaction: a row that fails takes the rows before it
// back with it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/sql/statements/sql_command.h"

class TVDBRowUndo;
class TVDBSQLExpression;
class TVDBSQLSelect;

namespace VDBError {
inline constexpr int32_t InsertBlank = 30204;
inline constexpr int32_t InsertUnexpectedEnd = 30205;
inline constexpr int32_t InsertInto = 30206;
inline constexpr int32_t InsertTableName = 30207;
inline constexpr int32_t InsertTableAfterMemory = 30208;
inline constexpr int32_t InsertEndAfterTable = 30209;
inline constexpr int32_t InsertPassword = 30210;
inline constexpr int32_t InsertEndAfterPassword = 30211;
inline constexpr int32_t InsertColumnSeparator = 30212;
inline constexpr int32_t InsertEndAfterColumns = 30213;
inline constexpr int32_t InsertValuesParenthesis = 30214;
inline constexpr int32_t InsertEndInValues = 30203;
inline constexpr int32_t InsertTableAfterDot = 30493;
inline constexpr int32_t InsertSelectParenthesis = 20256;
inline constexpr int32_t InsertCountMismatch = 20259;
inline constexpr int32_t InsertEmptyValue = 30357;
inline constexpr int32_t InsertValueUndefined = 30356;
inline constexpr int32_t InsertTableLocked = 20224;
}  // namespace VDBError

class TVDBSQLInsert : public TVDBSQLCommand {
public:
    TVDBSQLInsert(TVDBLexer& Lexer, TVDBDataSet* Query);
    ~TVDBSQLInsert() override;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;

    std::string DatabaseFileName;
    std::string TableName;
    std::string Password;
    std::vector<std::string> Columns;
    std::vector<std::vector<std::unique_ptr<TVDBSQLExpression>>> Rows;
    std::unique_ptr<TVDBSQLSelect> Select;

private:
    struct TPlace {
        int32_t Line = 0;
        int32_t Column = 0;
    };
    void ParseColumns();
    void ParseRows();
    void ParseSelect();
    [[noreturn]] void RaiseCountMismatch(size_t Names, size_t Values, TPlace Where) const;
    // The target's visible field numbers the values go to, Count values
    // in order; every name and count is checked before any row is written.
    std::vector<int32_t> TargetFields(TVDBTable& Target, size_t Count, TPlace Where) const;
    // Appends a record, lets SetValues fill it and posts it; a failure
    // cancels the record and passes on.
    void AppendRow(TVDBTable& Target, TVDBRowUndo& Undo, const std::function<void()>& SetValues);
    void InsertValues(TVDBTable& Target, TVDBRowUndo& Undo);
    void CopyRows(TVDBTable& Target, TVDBTable& Source, TVDBRowUndo& Undo);

    std::vector<TPlace> RowPlaces;
    TPlace SelectPlace;
};
