// TVDBSQLRowChange: what UPDATE and DELETE share. Both find their rows
// with a SELECT * over the target, generated from the statement's own
// tokens (the target and everything from WHERE on), run as a live query so
// that its result is the target table itself. The rows are then changed
// through a second table component on the same table, found again by
// bookmark.
//
// The bookmarks of all rows are collected before the first row changes,
// so a change that moves a row within the result's order (an UPDATE of
// the key it is sorted by) never makes the statement meet it again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/sql/statements/sql_command.h"
#include "platform/dataset/dataset_types.h"

class TVDBSQLSelect;

namespace VDBError {
// Lock type 4 of the target could not be had.
inline constexpr int32_t RowChangeTableLocked = 20223;
}  // namespace VDBError

class TVDBSQLRowChange : public TVDBSQLCommand {
public:
    TVDBSQLRowChange(TVDBLexer& Lexer, TVDBDataSet* Query);
    ~TVDBSQLRowChange() override;

    std::unique_ptr<TVDBSQLSelect> Select;

    // The edit table and the query's tree go, so that the statement holds
    // the table no longer than it runs.
    void ReleaseRows();

protected:
    // SELECT * FROM followed by the given tokens, parsed into Select.
    void ParseGeneratedSelect(const std::vector<TToken>& FromOn);
    // The tokens of the target reference as ReadTableName read them.
    static std::vector<TToken> TargetTokens(const TVDBTableTarget& Name, const TToken& At);

    // Runs the SELECT and opens the edit table on its result's table; the
    // bookmarks of the rows found, in the result's order.
    std::vector<TBookmark> FindRows(TVDBDataSet* Query, bool IsTopLevel, bool& ResultReadOnly);
    TVDBTable& ResultTable() const;

    std::unique_ptr<TVDBLexer> SelectLexer;
    std::unique_ptr<TVDBTable> EditTable;
};
