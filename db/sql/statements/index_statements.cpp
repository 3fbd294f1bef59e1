/*
 * Reads the two index statements and carries them out on an opened table. Parse stores names,
 * options and password in the command, and Execute works from those members, so it must run after
 * a successful Parse. Both Execute methods get the table from OpenTargetTable and hand a single
 * step to OnOpenTable, which pairs the open with a close.
 */
#include "db/sql/statements/index_statements.h"

#include "db/components/datasets/vdb_table.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/statements/definition_statement_errors.h"
#include "db/sql/statements/sql_keywords.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "platform/scope/scope_exit.h"

namespace {

// Opens the table, runs Step on it and closes it again, also when Step
// fails. After a failed step the step's error is the one reported: a close
// that fails too goes to the engine's log.
template <class TStep>
void OnOpenTable(TVDBTable& Table, TStep Step) {
    // Outside the guard: a table that fails to open is not closed.
    Table.Open();
    {
        TScopeFail CloseAfterFailure([&] { LogIfRaises([&] { Table.Close(); }); });
        Step();
    }
    // Reached only after a successful step, so a close that fails here is reported to the caller.
    Table.Close();
}
}  // namespace

void TVDBDDLCreateIndex::Parse() {
    // The processor leaves the cursor on UNIQUE or INDEX.
    if (!RefreshToken()) throw EVDBException(VDBError::DDLIndexBlank, VDBMsg::BlankSQLCommand);
    // Without UNIQUE the cursor already stands on INDEX, and the index name is the next token.
    if (IsKeyword(kwUnique)) {
        Unique = true;
        ExpectNextToken(KindBit(tktReservedWord), VDBError::DDLIndexKeyword,
                        VDBDDLMsg::IndexKeywordExpected);
        // The call above checks only that a reserved word follows; which word it is has to be
        // tested separately, under a code of its own. ON is handled the same way below.
        if (!IsKeyword(kwIndex)) {
            RaiseAtToken(VDBError::DDLIndexExpected, VDBDDLMsg::IndexKeywordExpected);
        }
    }
    ExpectNextToken(KindsNameOrKeyword, VDBError::DDLIndexName, VDBDDLMsg::IndexNameExpected);
    IndexName = Token->Text;
    ExpectNextToken(KindBit(tktReservedWord), VDBError::DDLIndexOnKeyword,
                    "'ON' keyword expected, but '%s' found at line %d, column %d");
    if (!IsKeyword(kwOn)) {
        RaiseAtToken(VDBError::DDLIndexOn,
                     "'ON' keyword expected, but '%s' found at line %d, column %d");
    }
    ExpectNextToken(0, -1, nullptr);
    TVDBTableTarget Target;
    ReadTableName(Target);
    // A word after the table name is no alias here: the column list must
    // follow.
    if (!Target.Alias.empty()) Token = &Target.AliasToken;
    // With the token set back to the alias, "ON people p (id)" reports the error at p and not at
    // the parenthesis.
    if (Token->TokenType != tktLeftParenthesis || AtEnd() || !Target.Alias.empty()) {
        RaiseAtToken(VDBError::DDLIndexParenthesis, VDBDDLMsg::LeftParenthesisExpected);
    }
    DatabaseFileName = Target.Database;
    TableName = Target.Table;
    InMemoryTarget = Target.InMemory;
    Password = Target.Password;
    for (;;) {
        ExpectNextToken(KindsNameOrKeyword, VDBError::DDLIndexField, VDBMsg::FieldNameExpected);
        // PASSWORD in the list is an option with a string after it, not a column. It replaces a
        // password read with the table name, and the last one given wins.
        if (IsKeyword(kwPassword)) {
            ExpectNextToken(KindsStringValue, VDBError::DDLIndexPassword,
                            VDBSQLMsg::PasswordExpected);
            Password = TokenValueText(*Token);
            ExpectNextToken(KindBit(tktRightParenthesis) | KindBit(tktComma),
                            VDBError::DDLIndexPasswordEnd, VDBDDLMsg::ParenthesisOrCommaExpected);
        } else {
            // Tested before the column is added, so Fields never grows beyond
            // MaxDefinitionEntries.
            if (static_cast<int32_t>(Fields.size()) >= MaxDefinitionEntries) {
                RaiseAtToken(VDBError::DDLIndexField, VDBMsg::FieldNameExpected);
            }
            TVDBIndexField Field;
            Field.FieldName = Token->Text;
            // Other words up to the next "," or ")" are passed over.
            for (;;) {
                ExpectNextToken(0, -1, nullptr);
                if (Token->TokenType == tktComma || Token->TokenType == tktRightParenthesis) break;
                // The later word wins: after "a DESC ASC" Descending is false again. CASE and
                // NOCASE work the same way.
                if (IsKeyword(kwAsc) || IsKeyword(kwDesc)) Field.Descending = IsKeyword(kwDesc);
                if (IsKeyword(kwCase) || IsKeyword(kwNoCase))
                    Field.CaseInsensitive = IsKeyword(kwNoCase);
            }
            Fields.push_back(std::move(Field));
        }
        // After a comma the loop goes round, and another column or PASSWORD must follow.
        if (Token->TokenType == tktRightParenthesis) return;
    }
}

void TVDBDDLCreateIndex::Execute(TVDBDataSet* AQuery, bool, bool, bool&, TVDBAO*, TVDBCursor*) {
    RowsAffected = 0;
    // The table component takes the options as lists of names. For (a DESC, b NOCASE) the first
    // list gets a and b, the second only a, the third only b.
    std::string FieldList, DescFields, CaseInsFields;
    for (const TVDBIndexField& Field : Fields) {
        AppendIndexListItem(FieldList, Field.FieldName);
        if (Field.Descending) AppendIndexListItem(DescFields, Field.FieldName);
        if (Field.CaseInsensitive) AppendIndexListItem(CaseInsFields, Field.FieldName);
    }
    TVDBTargetTable Target =
        OpenTargetTable(AQuery, DatabaseFileName, InMemoryTarget, Password, TableName);
    // Only a reference: Target must live until the step is done.
    TVDBTable& Table = *Target.Table;
    OnOpenTable(Table, [&] {
        Table.AddIndex(IndexName, FieldList, CaseInsFields, DescFields,
                       Unique ? TIndexOptions(ixUnique) : TIndexOptions(0));
    });
}

void TVDBDDLDropIndex::Parse() {
    // The processor leaves the cursor on INDEX.
    if (!NextToken()) {
        throw EVDBException::CreateFmt(VDBError::DDLDropIndexEnd, VDBSQLMsg::UnexpectedEnd,
                                       Token->LineNum, Token->ColumnNum);
    }
    TVDBTableTarget Target;
    ReadTableName(Target);
    InMemoryTarget = Target.InMemory;
    Password = Target.Password;
    Alias = Target.Alias;
    // ReadTableName takes up to two parts, so a dot still waiting here means that a third part,
    // the index, follows.
    if (Token->TokenType == tktDot && !AtEnd()) {
        // database file . table . index
        DatabaseFileName = Target.Database;
        TableName = Target.Table;
        if (!NextToken()) {
            throw EVDBException::CreateFmt(VDBError::DDLDropIndexName, VDBSQLMsg::UnexpectedEnd,
                                           Token->LineNum, Token->ColumnNum);
        }
        IndexName = TokenValueText(*Token);
        NextToken();
    } else {
        // With two parts the names sit one place off: for "people.by_name" the table is in
        // Database and the index in Table. A lone "by_name" leaves Database empty and is refused
        // below.
        TableName = Target.Database;
        IndexName = Target.Table;
    }
    if (TableName.empty()) {
        throw EVDBException::CreateFmt(VDBError::DDLDropIndexTable, VDBMsg::TableNameExpected,
                                       IndexName, Token->LineNum, Token->ColumnNum);
    }
    // Both branches have moved past the index name, so an optional PASSWORD is the current token
    // here. Its value replaces the one read with the target.
    if (IsKeyword(kwPassword)) {
        ExpectNextToken(KindsStringValue, VDBError::DDLDropIndexPassword,
                        VDBSQLMsg::PasswordExpected);
        Password = TokenValueText(*Token);
        NextToken();
    }
}

void TVDBDDLDropIndex::Execute(TVDBDataSet* AQuery, bool, bool, bool&, TVDBAO*, TVDBCursor*) {
    RowsAffected = 0;
    TVDBTargetTable Target =
        OpenTargetTable(AQuery, DatabaseFileName, InMemoryTarget, Password, TableName);
    TVDBTable& Table = *Target.Table;
    // An error from DeleteIndex passes on unchanged once the table has been closed.
    OnOpenTable(Table, [&] { Table.DeleteIndex(IndexName); });
}
