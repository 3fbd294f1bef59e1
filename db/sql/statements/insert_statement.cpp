/*
 * Parses an INSERT statement and carries it out. Parse reads the tokens once, from left to right,
 * and leaves behind the target's name, the column names and either value expressions or a query,
 * together with the places later errors must quote. Execute needs that result: it opens the
 * target, runs the query if there is one, turns columns into field numbers and appends the records
 * one at a time. Each posted row is noted for undoing, so outside an explicit transaction a
 * failure part of the way through can take the earlier rows back.
 */
#include "db/sql/statements/insert_statement.h"

#include "db/components/datasets/copy_field_value.h"
#include "db/components/datasets/vdb_table.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/statements/dml_support.h"
#include "db/sql/statements/select_statement.h"
#include "db/sql/statements/sql_keywords.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/storage/table/cursor.h"
#include "platform/scope/scope_exit.h"

TVDBSQLInsert::TVDBSQLInsert(TVDBLexer& ALexer, TVDBDataSet* AQuery)
    : TVDBSQLCommand(ALexer, AQuery) {}

// Defined here because the header only forward-declares the expression and query classes, and the
// unique_ptr members need the complete types to delete them.
TVDBSQLInsert::~TVDBSQLInsert() = default;

// --- parsing

void TVDBSQLInsert::Parse() {
    if (!RefreshToken()) throw EVDBException(VDBError::InsertBlank, VDBMsg::BlankSQLCommand);
    const TToken First = *Token;
    if (!NextToken()) {
        throw EVDBException::CreateFmt(VDBError::InsertUnexpectedEnd, VDBSQLMsg::UnexpectedEnd,
                                       First.LineNum, First.ColumnNum);
    }
    if (!IsKeyword(kwInto)) RaiseTokenExpected(VDBError::InsertInto, "INTO");
    ExpectNextToken(KindsNameKeywordOrParameter, VDBError::InsertTableName,
                    VDBMsg::TableNameExpected);
    // MEMORY is taken as a prefix here, so a table name has to follow it.
    if (IsKeyword(kwMemory)) {
        InMemoryTarget = true;
        ExpectNextToken(KindsNameKeywordOrParameter, VDBError::InsertTableAfterMemory,
                        VDBMsg::TableNameExpected);
    }
    TableName = TokenValueText(*Token);
    TToken Last = *Token;
    auto MoveOn = [&](int32_t EndCode) {
        Last = *Token;
        if (!NextToken()) {
            throw EVDBException::CreateFmt(EndCode, VDBSQLMsg::UnexpectedEnd, Last.LineNum,
                                           Last.ColumnNum);
        }
    };
    MoveOn(VDBError::InsertEndAfterTable);
    if (Token->TokenType == tktDot) {
        // Only the dot shows that the name just read was a database file, so it moves over and the
        // real table name is read after it.
        DatabaseFileName = TableName;
        ExpectNextToken(KindsNameOrParameter, VDBError::InsertTableAfterDot,
                        VDBMsg::TableNameExpected);
        TableName = TokenValueText(*Token);
        MoveOn(VDBError::InsertEndAfterTable);
    }
    if (IsKeyword(kwPassword)) {
        ExpectNextToken(KindsStringValue, VDBError::InsertPassword, VDBSQLMsg::PasswordExpected);
        Password = TokenValueText(*Token);
        MoveOn(VDBError::InsertEndAfterPassword);
    }
    if (Token->TokenType == tktLeftParenthesis) {
        TToken Ahead;
        // A parenthesis may open a column list or a query. Looking ahead decides without moving
        // the cursor, because ParseColumns has to start on the "(".
        Lexer.LookAhead(Ahead);
        if (IsReservedWordToken(Ahead, kwSelect)) {
            NextToken();
            ParseSelect();
            if (Token->TokenType != tktRightParenthesis) {
                throw EVDBException::CreateFmt(VDBError::InsertSelectParenthesis,
                                               "Missing symbol ')' at line %d, column %d",
                                               Token->LineNum, Token->ColumnNum);
            }
            // The result is ignored on purpose: the statement may end here, and the check at the
            // end of Parse deals with whatever follows.
            NextToken();
        } else {
            ParseColumns();
        }
    }
    // A query in parentheses straight after the target is already parsed by now. Otherwise rows or
    // a query must come next, with or without a column list before them.
    if (!Select) {
        if (IsKeyword(kwValues)) {
            ParseRows();
        } else if (Token->TokenType == tktLeftParenthesis || IsKeyword(kwSelect)) {
            // INSERT INTO t (columns) [(] SELECT ... [)]
            const bool Parenthesized = Token->TokenType == tktLeftParenthesis;
            if (Parenthesized) NextToken();
            // After the column list a second "(" can only open a query, so "INSERT INTO t (A) (B)"
            // stops here.
            if (!IsKeyword(kwSelect)) RaiseAtToken(VDBError::InsertEndAfterColumns, VDBMsg::UnexpectedToken);
            ParseSelect();
            if (Parenthesized) {
                if (Token->TokenType != tktRightParenthesis) {
                    throw EVDBException::CreateFmt(VDBError::InsertSelectParenthesis,
                                                   "Missing symbol ')' at line %d, column %d",
                                                   Token->LineNum, Token->ColumnNum);
                }
                NextToken();
            }
        } else if (AtEnd()) {
            // Neither rows nor a query: a statement that would insert
            // nothing while reporting success is refused.
            throw EVDBException::CreateFmt(VDBError::InsertEndAfterColumns,
                                           VDBSQLMsg::UnexpectedEnd, Last.LineNum,
                                           Last.ColumnNum);
        } else {
            RaiseAtToken(VDBError::InsertEndAfterColumns, VDBMsg::UnexpectedToken);
        }
    }
    // Catches text left after a complete statement, such as the second group in "VALUES (1) (2)",
    // which has no comma before it.
    if (!AtEnd()) {
        RaiseAtToken(VDBError::SQLEndExpected,
                     "End of SQL command expected, but '%s' found at line %d, column %d");
    }
}

// Collects the names as text and leaves the cursor on the token after ")". Whether the table has
// such fields is found out by TargetFields, once the table is open.
void TVDBSQLInsert::ParseColumns() {
    // The cursor stands on "(".
    for (;;) {
        ExpectNextToken(KindsNameOrKeyword, VDBError::FieldNameExpected, VDBMsg::FieldNameExpected);
        Columns.push_back(Token->Text);
        // Called this way it only asks for one more token; the lines below judge its kind.
        ExpectNextToken(0, -1, nullptr);
        if (Token->TokenType == tktRightParenthesis) break;
        if (Token->TokenType != tktComma) {
            RaiseAtToken(VDBError::InsertColumnSeparator,
                         "')' or ',' symbol expected, but '%s' found at line %d, column %d");
        }
    }
    const TToken Closing = *Token;
    if (!NextToken()) {
        throw EVDBException::CreateFmt(VDBError::InsertEndAfterColumns, VDBSQLMsg::UnexpectedEnd,
                                       Closing.LineNum, Closing.ColumnNum);
    }
}

// Reads rows for as long as a comma follows the closing parenthesis, and leaves the cursor on the
// first token after the last row, where Parse checks for the end.
void TVDBSQLInsert::ParseRows() {
    // The cursor stands on VALUES.
    ExpectNextToken(0, -1, nullptr);
    if (Token->TokenType != tktLeftParenthesis) {
        RaiseAtToken(VDBError::InsertValuesParenthesis,
                     "'(' symbol expected, but '%s' found at line %d, column %d");
    }
    while (Token->TokenType == tktLeftParenthesis) {
        // RowPlaces and Rows grow together, so the same index gives a row and the place of its
        // "(". InsertValues relies on this when it reports a wrong count.
        RowPlaces.push_back({Token->LineNum, Token->ColumnNum});
        Rows.emplace_back();
        auto& Row = Rows.back();
        for (;;) {
            const TToken Before = *Token;
            if (!NextToken()) {
                throw EVDBException::CreateFmt(VDBError::InsertEndInValues,
                                               VDBSQLMsg::UnexpectedEnd, Before.LineNum,
                                               Before.ColumnNum);
            }
            // Kept because parsing the expression moves the lexer on, while the errors below quote
            // the place where the value began.
            const TToken Start = *Token;
            auto Expression = std::make_unique<TVDBSQLExpression>();
            Expression->Options = ExpressionOptions();
            Expression->ParseValueExpression(Lexer);
            // The expression reads from the lexer directly, so the current token has to be fetched
            // again before it is tested for ")" or a comma.
            RefreshToken();
            // A value cannot be left out: in "VALUES (,)" the expression ends at the comma with
            // nothing in it and is refused.
            if (Expression->IsEmpty()) {
                throw EVDBException::CreateFmt(VDBError::InsertEmptyValue,
                                               "Error parsing parameter '%s' at line %d, column %d",
                                               Start.TokenType == tktNone ? std::string() : Start.Text,
                                               Start.LineNum, Start.ColumnNum);
            }
            Row.push_back(std::move(Expression));
            if (Token->TokenType == tktRightParenthesis) break;
            if (Token->TokenType != tktComma) {
                if (AtEnd()) {
                    throw EVDBException::CreateFmt(VDBError::InsertEndInValues,
                                                   VDBSQLMsg::UnexpectedEnd, Start.LineNum,
                                                   Start.ColumnNum);
                }
                RaiseAtToken(VDBError::InsertColumnSeparator,
                             "')' or ',' symbol expected, but '%s' found at line %d, column %d");
            }
        }
        // Every row, not only the first, must match the column list: a
        // short row would otherwise fill the table's fields by position.
        if (!Columns.empty() && Columns.size() != Row.size()) {
            RaiseCountMismatch(Columns.size(), Row.size(), RowPlaces.back());
        }
        NextToken();
        if (Token->TokenType != tktComma) break;
        // A comma promises another row, so "VALUES (1), 2" is refused at the 2.
        ExpectNextToken(0, -1, nullptr);
        if (Token->TokenType != tktLeftParenthesis) {
            RaiseAtToken(VDBError::InsertValuesParenthesis,
                         "'(' symbol expected, but '%s' found at line %d, column %d");
        }
    }
}

// Expects the cursor on SELECT. The place is saved first because the query parser shares this
// lexer and moves it past the whole query; the refresh then brings Token to what follows. CopyRows
// quotes the saved place if the column counts differ.
void TVDBSQLInsert::ParseSelect() {
    SelectPlace = {Token->LineNum, Token->ColumnNum};
    Select = std::make_unique<TVDBSQLSelect>(Lexer, Query);
    Select->Parse();
    RefreshToken();
}

// Names is the length of the column list or, when there is none, the table's field count. Four
// values for a table of three fields therefore read "3 <> 4".
void TVDBSQLInsert::RaiseCountMismatch(size_t Names, size_t Values, TPlace Where) const {
    throw EVDBException::CreateFmt(
        VDBError::InsertCountMismatch,
        "Number of field names doesn't equal to the number of field values: %d <> %d. Found at "
        "line %d, column %d",
        static_cast<int32_t>(Names), static_cast<int32_t>(Values), Where.Line, Where.Column);
}

// --- execution

std::vector<int32_t> TVDBSQLInsert::TargetFields(TVDBTable& Target, size_t Count,
                                                 TPlace Where) const {
    std::vector<int32_t> Numbers;
    // Without a list the values fill the fields from the first one on. Fewer values than fields
    // are accepted and the remaining fields are not set here; more values are refused.
    if (Columns.empty()) {
        const auto FieldCount = static_cast<size_t>(Target.GetCursor()->FieldDefs.GetCount());
        if (Count > FieldCount) RaiseCountMismatch(FieldCount, Count, Where);
        for (size_t I = 0; I < Count; ++I) Numbers.push_back(static_cast<int32_t>(I));
        return Numbers;
    }
    // VALUES rows have passed this test in ParseRows. It matters for a query, whose number of
    // columns is known only after it has run.
    if (Columns.size() != Count) RaiseCountMismatch(Columns.size(), Count, Where);
    for (const std::string& Name : Columns) {
        const int32_t No = Target.GetCursor()->FieldDefs.IndexOfName(Name);
        if (No < 0) Target.FieldByName(Name);  // raises "Field '...' not found"
        Numbers.push_back(No);
    }
    return Numbers;
}

void TVDBSQLInsert::AppendRow(TVDBTable& Target, TVDBRowUndo& Undo,
                              const std::function<void()>& SetValues) {
    // Stands before the guard: if the append itself fails, there is no new record to cancel.
    Target.Append();
    {
        // The row's own error is the one reported; a cancel that fails after
        // it goes to the engine's log.
        TScopeFail DropRow([&] {
            LogIfRaises([&] {
                // The state is tested because only a record still being inserted can be cancelled.
                if (Target.State() == dsInsert) Target.Cancel();
            });
        });
        SetValues();
        Target.Post();
    }
    // Noted only after the post has succeeded, so the undo list holds just the rows that reached
    // the table. A row that fails earlier is dropped by the guard above.
    Undo.NoteInsert();
    ++RowsAffected;
}

void TVDBSQLInsert::InsertValues(TVDBTable& Target, TVDBRowUndo& Undo) {
    // The fields of all rows are worked out before the first record is appended, so an unknown
    // column or an overlong last row fails with nothing written.
    std::vector<std::vector<int32_t>> Fields;
    for (size_t R = 0; R < Rows.size(); ++R) {
        Fields.push_back(TargetFields(Target, Rows[R].size(), RowPlaces[R]));
    }
    const TVDBFieldDefs& Defs = Target.GetCursor()->FieldDefs;
    for (size_t R = 0; R < Rows.size(); ++R) {
        AppendRow(Target, Undo, [&] {
            for (size_t J = 0; J < Rows[R].size(); ++J) {
                // The list's order decides the field: for a table (A, B, Name) and the list (Name,
                // A), the first value goes to field 2 and the second to field 0.
                const int32_t FieldNo = Fields[R][J];
                const TVDBVariant* Value = Rows[R][J]->GetValue(true);
                // The exception passes through AppendRow, which cancels the record just begun.
                if (Value == nullptr) {
                    throw EVDBException::CreateFmt(
                        VDBError::InsertValueUndefined,
                        "Parameter Value undefined (FieldName='%s', Type='%s')",
                        Defs.GetFieldDef(FieldNo).Name,
                        AdvancedTypeToName(Defs.GetFieldDef(FieldNo).AdvancedType));
                }
                SetFieldFromVariant(Value, Target, FieldNo);
            }
        });
    }
}

void TVDBSQLInsert::CopyRows(TVDBTable& Target, TVDBTable& Source, TVDBRowUndo& Undo) {
    const auto Count = static_cast<size_t>(Source.FieldCount());
    // Done once and before the loop, so a wrong column count is reported even when the query gives
    // no rows.
    const std::vector<int32_t> Fields = TargetFields(Target, Count, SelectPlace);
    for (Source.First(); !Source.Eof(); Source.Next()) {
        AppendRow(Target, Undo, [&] {
            for (size_t I = 0; I < Count; ++I) {
                // Columns are paired by position and not by name: with the list (B, A) the query's
                // first column goes to B and its second to A.
                CopyFieldValue(*Source.Fields()[static_cast<int>(I)],
                               *Target.Fields()[Fields[I]]);
            }
        });
    }
}

void TVDBSQLInsert::Execute(TVDBDataSet* AQuery, bool IsTopLevel, bool, bool& ResultReadOnly,
                            TVDBAO*, TVDBCursor*) {
    // Starts from zero so that running the same statement again does not add to the earlier count.
    RowsAffected = 0;
    TVDBTargetTable Target =
        OpenTargetTable(AQuery, DatabaseFileName, InMemoryTarget, Password, TableName);
    TVDBTable& Table = *Target.Table;
    Table.Open();
    TVDBTable* Source = nullptr;
    // The query's result tables are temporary: they go with the statement's
    // end, whatever its outcome.
    TScopeExit DropResult([Select = Select.get()] {
        // Set up before the query runs, so a query that fails is cleaned up too. Source points
        // into this result and must not be used once the guard has fired.
        if (Select != nullptr) Select->Operator.reset();
    });
    if (Select) {
        // The query's rows are a table of their own, so a query over the
        // target itself never sees the rows this statement adds.
        Select->Execute(AQuery, IsTopLevel, false, ResultReadOnly, nullptr, nullptr);
        Source = Select->GetResultTable();
        if (Source == nullptr) throw EVDBException(VDBError::InsertBlank, VDBMsg::BlankSQLCommand);
        if (!Source->Active()) Source->Open();
    }
    TVDBCursor& Cursor = *Table.GetCursor();
    TVDBRowUndo Undo(Table);
    auto Work = [&] {
        if (Source != nullptr) {
            CopyRows(Table, *Source, Undo);
        } else {
            InsertValues(Table, Undo);
        }
    };
    if (CursorInTransaction(Cursor)) {
        // The rows stay with the transaction, which the caller commits or
        // rolls back as a whole.
        Work();
    } else {
        // The locks are declared before the guard below and so are released after it: the rows are
        // taken back while the table is still locked.
        TVDBStatementTableLocks Locks(Cursor, VDBError::InsertTableLocked, false);
        TScopeFail TakeBack([&] {
            Undo.TakeBack();
            // None of the statement's rows remain, so none may be reported.
            RowsAffected = 0;
        });
        RunInAutoTransaction(Cursor, Work);
    }
    Table.Close();
}
