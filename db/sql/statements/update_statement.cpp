/*
 * Parses an UPDATE statement and applies it to its table row by row. Parse reads the target and
 * the SET list, then hands the target together with everything from WHERE on to a generated
 * SELECT. Execute, which needs a finished Parse, uses that query to collect the bookmarks of the
 * matching rows, resolves the column names to field numbers, and has UpdateRows edit the rows in
 * turn. Columns runs parallel to Values, or, in the row form, to the values of the single query in
 * RowValue.
 */
#include "db/sql/statements/update_statement.h"

#include <exception>

#include "db/components/datasets/vdb_table.h"
#include "db/components/local/cursor_lock.h"
#include "db/expr/expr_node_subquery.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/statements/dml_support.h"
#include "db/sql/statements/select_statement.h"
#include "db/sql/statements/sql_keywords.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/storage/table/cursor.h"
#include "platform/dataset/field_defs.h"
#include "platform/scope/scope_exit.h"

TVDBSQLUpdate::TVDBSQLUpdate(TVDBLexer& ALexer, TVDBDataSet* AQuery)
    : TVDBSQLRowChange(ALexer, AQuery) {}

// Defaulted here and not in the header, where TVDBSQLExpression is only declared: destroying the
// unique_ptr members needs the full type.
TVDBSQLUpdate::~TVDBSQLUpdate() = default;

// Appends one name to Columns and leaves the token behind it. A qualifier is accepted only if it
// equals TableName: for table t, "t.a" is first stored as "t" and then replaced by "a". After
// another qualifier the dot stays unread, and the caller raises its own error on it.
void TVDBSQLUpdate::ReadColumn() {
    if (!IsOfKind(*Token, KindsNameOrKeyword)) {
        RaiseAtToken(VDBError::FieldNameExpected, VDBMsg::FieldNameExpected);
    }
    Columns.push_back(Token->Text);
    NextToken();
    if (Token->TokenType == tktDot && SameText(Columns.back(), TableName)) {
        ExpectNextToken(KindsNameOrKeyword, VDBError::FieldNameExpected, VDBMsg::FieldNameExpected);
        Columns.back() = Token->Text;
        NextToken();
    }
}

// Fills Columns and RowValue and leaves Values empty. Setting RowForm also makes Parse skip its
// own loop over column = value pairs.
void TVDBSQLUpdate::ParseRowForm() {
    // The cursor stands on the "(" after SET.
    RowForm = true;
    for (;;) {
        // Steps over the opening parenthesis on the first pass and over a comma on later ones, so
        // ReadColumn starts at a name.
        ExpectNextToken(0, -1, nullptr);
        ReadColumn();
        if (Token->TokenType != tktComma) break;
    }
    if (Token->TokenType != tktRightParenthesis) RaiseTokenExpected(VDBError::UpdateRowParenthesis, ")");
    ExpectNextToken(0, -1, nullptr);
    if (Token->TokenType != tktString || Token->Text != "=") {
        RaiseTokenExpected(VDBError::UpdateRowEquals, "=");
    }
    ExpectNextToken(0, -1, nullptr);
    if (Token->TokenType != tktLeftParenthesis) RaiseTokenExpected(VDBError::UpdateRowEquals, "(");
    ExpectNextToken(0, -1, nullptr);
    if (!IsKeyword(kwSelect)) RaiseTokenExpected(VDBError::UpdateRowEquals, "SELECT");
    const TVDBExprParseOptions Options = ExpressionOptions();
    RowValue = std::make_unique<TVDBSQLExpression>(std::make_unique<TVDBExprNodeSubquery>(
        false, Lexer, Options.Subqueries, true));
    // The subquery node has read on through the shared lexer, so the current token must be fetched
    // again before it is tested.
    RefreshToken();
    if (Token->TokenType != tktRightParenthesis) RaiseTokenExpected(VDBError::UpdateRowParenthesis, ")");
    NextToken();
    // Only WHERE may follow: anything else would be dropped unread.
    if (!AtEnd() && !IsKeyword(kwWhere)) {
        RaiseAtToken(VDBError::SQLEndExpected,
                     "End of SQL command expected, but '%s' found at line %d, column %d");
    }
}

void TVDBSQLUpdate::Parse() {
    if (!RefreshToken()) throw EVDBException(VDBError::UpdateBlank, VDBMsg::BlankSQLCommand);
    ExpectNextToken(KindsNameKeywordOrParameter, VDBError::UpdateTableName,
                    VDBMsg::TableNameExpected);
    // Copied, because Token moves on while the name is read and the generated SELECT needs the
    // target's first token later.
    const TToken TargetStart = *Token;
    TVDBTableTarget Name;
    ReadTableName(Name);
    DatabaseFileName = Name.Database;
    TableName = Name.Table;
    InMemoryTarget = Name.InMemory;
    Password = Name.Password;
    Alias = Name.Alias;
    if (!IsKeyword(kwSet)) RaiseTokenExpected(VDBError::UpdateSet, "SET");
    ExpectNextToken(0, -1, nullptr);
    if (Token->TokenType == tktLeftParenthesis) ParseRowForm();
    // Each pass adds one entry to Columns and one to Values, which keeps the two lists paired by
    // index.
    while (!RowForm) {
        ReadColumn();
        if (Token->TokenType != tktString || Token->Text != "=") {
            RaiseTokenExpected(VDBError::UpdateEquals, "=");
        }
        ExpectNextToken(0, -1, nullptr);
        // An empty expression shows only after the parser has run, so the place where the value
        // should begin is kept for the message.
        const TToken Start = *Token;
        auto Value = std::make_unique<TVDBSQLExpression>();
        Value->Options = ExpressionOptions();
        Value->ParseValueExpression(Lexer);
        RefreshToken();
        if (Value->IsEmpty()) {
            throw EVDBException::CreateFmt(VDBError::SelectExpression,
                                           "Expression expected, but '%s' found at line %d, column %d",
                                           Start.Text, Start.LineNum, Start.ColumnNum);
        }
        Values.push_back(std::move(Value));
        if (AtEnd() || IsKeyword(kwWhere)) break;
        if (Token->TokenType != tktComma) RaiseTokenExpected(VDBError::UpdateComma, ",");
        // Once the text has ended there is no next token to point at; the error gives the comma's
        // position.
        const TToken Comma = *Token;
        if (!NextToken()) {
            throw EVDBException::CreateFmt(VDBError::UpdateEndAfterComma, VDBSQLMsg::UnexpectedEnd,
                                           Comma.LineNum, Comma.ColumnNum);
        }
    }
    // SELECT * FROM <target> [WHERE ...]: everything from WHERE on,
    // ORDER BY included, belongs to the query that finds the rows.
    std::vector<TToken> FromOn = TargetTokens(Name, TargetStart);
    // For UPDATE t SET a = 1 WHERE k = 2 this adds WHERE, k, = and 2 behind the target's tokens.
    // Without a WHERE it adds nothing, and the SELECT has no condition.
    for (; !AtEnd(); NextToken()) FromOn.push_back(*Token);
    ParseGeneratedSelect(FromOn);
}

void TVDBSQLUpdate::UpdateRows(const std::vector<TBookmark>& Rows,
                               const std::vector<int32_t>& Fields, TVDBRowUndo& Undo) {
    TVDBTable& Table = *EditTable;
    std::vector<TVDBVariant> NewValues(Columns.size());
    // NewValues is reused from row to row, so a value without a result is flagged here; otherwise
    // the previous row's value would be written again.
    std::vector<bool> Missing(Columns.size());
    for (const TBookmark& Row : Rows) {
        Table.GotoBookmark(Row);
        Undo.NoteBeforeChange();
        Table.Edit();
        {
            // The row's own error is the one reported; a cancel that fails
            // after it goes to the engine's log.
            TScopeFail DropEdit([&] {
                LogIfRaises([&] {
                    if (Table.State() == dsEdit) Table.Cancel();
                });
            });
            // The edit buffer is the one the expressions read: bound again
            // for each row, and every value computed before any is written.
            if (RowForm) {
                // The query's first row for this row, one value a column.
                RowValue->AssignCursor(Table.GetCursor(), nullptr, nullptr);
                RowValue->FetchSubqueryRow();
            }
            for (size_t I = 0; I < Columns.size(); ++I) {
                const TVDBVariant* Value = nullptr;
                if (RowForm) {
                    Value = RowValue->GetSubqueryValue(static_cast<int32_t>(I));
                } else {
                    Values[I]->AssignCursor(Table.GetCursor(), nullptr, nullptr);
                    Value = Values[I]->GetValue(true);
                }
                Missing[I] = Value == nullptr;
                if (Value != nullptr) NewValues[I].Assign(*Value, true);
            }
            // With a = 1 and b = 2, SET a = b, b = a has filled NewValues with 2 and 1 by now, so
            // writing a cannot disturb b.
            for (size_t I = 0; I < Columns.size(); ++I) {
                SetFieldFromVariant(Missing[I] ? nullptr : &NewValues[I], Table, Fields[I]);
            }
            Table.Post();
        }
        Undo.NoteUpdated();
        ++RowsAffected;
    }
}

void TVDBSQLUpdate::Execute(TVDBDataSet* AQuery, bool IsTopLevel, bool, bool& ResultReadOnly,
                            TVDBAO*, TVDBCursor*) {
    RowsAffected = 0;
    // Set up before FindRows, so the rows are released on each way out, a failing search included.
    TScopeExit Release([this] { ReleaseRows(); });
    const std::vector<TBookmark> Rows = FindRows(AQuery, IsTopLevel, ResultReadOnly);
    TVDBTable& Table = *EditTable;
    std::vector<int32_t> Fields;
    // Names are resolved before the first edit, so an unknown column fails with no row changed,
    // even when no row matches.
    for (const std::string& Column : Columns) {
        const int32_t No = Table.GetCursor()->FieldDefs.IndexOfName(Column);
        if (No < 0) Table.FieldByName(Column);  // raises "Field '...' not found"
        Fields.push_back(No);
    }
    TVDBCursor& ResultCursor = *ResultTable().GetCursor();
    TVDBCursor& EditCursor = *Table.GetCursor();
    TCursorLock InProcess(ResultCursor);
    for (auto& Value : Values) Value->AssignCursor(&EditCursor, nullptr, nullptr);
    // Inside an explicit transaction there is a single attempt: no table locks are taken here, and
    // an error goes straight to the caller.
    if (CursorInTransaction(EditCursor)) {
        TVDBRowUndo Undo(Table);
        UpdateRows(Rows, Fields, Undo);
        return;
    }
    for (int32_t Attempt = 1;; ++Attempt) {
        std::exception_ptr Failure;
        {
            // Taken outside the try, so a failure to get these locks is not retried. Undo is
            // destroyed before Locks, and both are gone before the pause below.
            TVDBStatementTableLocks Locks(ResultCursor, VDBError::RowChangeTableLocked, true);
            TVDBRowUndo Undo(Table);
            // Rows counted by an attempt that is taken back were not
            // updated: the count starts again.
            RowsAffected = 0;
            try {
                RunInAutoTransaction(EditCursor, [&] { UpdateRows(Rows, Fields, Undo); });
            } catch (...) {
                // Kept instead of handled here, because the decision to retry must wait until the
                // block has ended.
                Failure = std::current_exception();
                Undo.TakeBack();
                RowsAffected = 0;
            }
        }
        if (!Failure) return;
        if (Attempt >= TVDBDMLWaits::UpdateAttempts || !IsLockConflict(Failure)) {
            std::rethrow_exception(Failure);
        }
        // The cursor is let go during the pause and locked again before the next attempt.
        ResultCursor.Unlock();
        TVDBDMLWaits::Pause(TVDBDMLWaits::UpdateRetryPauseMs);
        ResultCursor.Lock();
    }
}
