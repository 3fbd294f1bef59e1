/*
 * Runs a DELETE by turning it into a generated SELECT, collecting bookmarks of the matching rows
 * and deleting them one by one. Parse builds that SELECT, and Execute depends on it to find the
 * rows. Execute works directly inside an open transaction; otherwise it takes table locks and
 * wraps the deletions in an automatic transaction.
 */
#include "db/sql/statements/delete_statement.h"

#include <exception>

#include "db/components/datasets/vdb_table.h"
#include "db/components/local/cursor_lock.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/statements/dml_support.h"
#include "db/sql/statements/select_statement.h"
#include "db/sql/statements/sql_keywords.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/storage/table/cursor.h"
#include "platform/scope/scope_exit.h"

TVDBSQLDelete::TVDBSQLDelete(TVDBLexer& ALexer, TVDBDataSet* AQuery)
    : TVDBSQLRowChange(ALexer, AQuery) {}

TVDBSQLDelete::~TVDBSQLDelete() = default;

void TVDBSQLDelete::Parse() {
    // The statement read as SELECT * followed by what comes after DELETE.
    const TToken Start = *Token;
    if (!RefreshToken()) {
        throw EVDBException::CreateFmt(VDBError::DeleteUnexpectedEnd, VDBSQLMsg::UnexpectedEnd,
                                       Start.LineNum, Start.ColumnNum);
    }
    const TToken DeleteWord = *Token;
    if (!NextToken()) {
        throw EVDBException::CreateFmt(VDBError::DeleteUnexpectedEnd, VDBSQLMsg::UnexpectedEnd,
                                       DeleteWord.LineNum, DeleteWord.ColumnNum);
    }
    if (!IsKeyword(kwFrom)) RaiseTokenExpected(VDBError::SelectFromKeyword, "FROM");
    std::vector<TToken> FromOn;
    // The loop steps past FROM before collecting, so DELETE FROM T WHERE K = 1 passes on only T
    // WHERE K = 1.
    for (NextToken(); !AtEnd(); NextToken()) FromOn.push_back(*Token);
    ParseGeneratedSelect(FromOn);
}

void TVDBSQLDelete::Execute(TVDBDataSet* AQuery, bool IsTopLevel, bool, bool& ResultReadOnly,
                            TVDBAO*, TVDBCursor*) {
    RowsAffected = 0;
    // Declared first so that it runs last, after the locks and undo state that use these tables
    // are gone.
    TScopeExit Release([this] { ReleaseRows(); });
    const std::vector<TBookmark> Rows = FindRows(AQuery, IsTopLevel, ResultReadOnly);
    TVDBTable& Table = *EditTable;
    TVDBCursor& ResultCursor = *ResultTable().GetCursor();
    TVDBCursor& EditCursor = *Table.GetCursor();
    TCursorLock InProcess(ResultCursor);
    TVDBRowUndo Undo(Table);
    auto DeleteRows = [&] {
        for (const TBookmark& Row : Rows) {
            Table.GotoBookmark(Row);
            // The undo record needs the cursor already on the row, and the row still present.
            Undo.NoteBeforeChange();
            Table.Delete();
            Undo.NoteDeleted();
            ++RowsAffected;
        }
    };
    if (CursorInTransaction(EditCursor)) {
        DeleteRows();
        return;
    }
    TVDBStatementTableLocks Locks(ResultCursor, VDBError::RowChangeTableLocked, true);
    // Declared after Locks, so on failure the rows are restored while the table locks are still
    // held.
    TScopeFail TakeBack([&] {
        Undo.TakeBack();
        RowsAffected = 0;
    });
    RunInAutoTransaction(EditCursor, DeleteRows);
}
