/*
 * Turns the target and conditions of a row-changing statement into a list of bookmarks plus an
 * open table to edit through. The target is rebuilt as tokens, put behind a generated SELECT * and
 * parsed once; each run then executes that tree and walks its result. Parsing has to come first,
 * because finding rows and reading the result table both use Select without a null check.
 * Releasing the rows drops the edit table and the operator but keeps the parsed tree and its
 * tokens.
 */
#include "db/sql/statements/row_change_statement.h"

#include "db/components/datasets/vdb_table.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/statements/select_statement.h"
#include "db/sql/statements/sql_keywords.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/storage/table/cursor.h"

namespace {

// Takes its line and column from At, so an error raised on a generated token still points into the
// statement the user wrote.
TToken MakeToken(TTokenType Type, const std::string& Text, int32_t Keyword, const TToken& At) {
    TToken Token;
    Token.TokenType = Type;
    Token.Text = Text;
    Token.ReservedWordId = static_cast<int16_t>(Keyword);
    Token.LineNum = At.LineNum;
    Token.ColumnNum = At.ColumnNum;
    return Token;
}
}  // namespace

TVDBSQLRowChange::TVDBSQLRowChange(TVDBLexer& ALexer, TVDBDataSet* AQuery)
    : TVDBSQLCommand(ALexer, AQuery) {}

TVDBSQLRowChange::~TVDBSQLRowChange() {
    // The edit table and the query's tree hold the table; the tokens the
    // query was parsed from go last.
    EditTable.reset();
    Select.reset();
    SelectLexer.reset();
}

// An in-memory table t with alias x and no database or password gives MEMORY, t, x. Names carry
// SQLNoReservedWord, so a table named like a keyword stays a name.
std::vector<TToken> TVDBSQLRowChange::TargetTokens(const TVDBTableTarget& Name, const TToken& At) {
    std::vector<TToken> Tokens;
    if (Name.InMemory) Tokens.push_back(MakeToken(tktReservedWord, "MEMORY", kwMemory, At));
    if (!Name.Database.empty()) {
        Tokens.push_back(MakeToken(tktQuotedString, Name.Database, SQLNoReservedWord, At));
        Tokens.push_back(MakeToken(tktDot, ".", SQLNoReservedWord, At));
    }
    Tokens.push_back(MakeToken(tktBracketedString, Name.Table, SQLNoReservedWord, At));
    if (!Name.Alias.empty()) {
        Tokens.push_back(MakeToken(tktBracketedString, Name.Alias, SQLNoReservedWord, At));
    }
    if (!Name.Password.empty()) {
        Tokens.push_back(MakeToken(tktReservedWord, "PASSWORD", kwPassword, At));
        Tokens.push_back(MakeToken(tktQuotedString, Name.Password, SQLNoReservedWord, At));
    }
    return Tokens;
}

void TVDBSQLRowChange::ParseGeneratedSelect(const std::vector<TToken>& FromOn) {
    SelectLexer = std::make_unique<TVDBLexer>(std::string(), nullptr);
    SelectLexer->AddCommand();
    // With nothing after FROM there is no first token to take a position from, so the statement's
    // current one serves.
    const TToken At = FromOn.empty() ? *Token : FromOn.front();
    SelectLexer->AddToken(MakeToken(tktReservedWord, "select", kwSelect, At));
    SelectLexer->AddToken(MakeToken(tktString, "*", SQLNoReservedWord, At));
    SelectLexer->AddToken(MakeToken(tktReservedWord, "from", kwFrom, At));
    for (const TToken& Each : FromOn) SelectLexer->AddToken(Each);
    SelectLexer->Seek(0);
    Select = std::make_unique<TVDBSQLSelect>(*SelectLexer, Query);
    Select->Parse();
    TToken Rest;
    // A token left over is text the SELECT grammar did not take; ignoring it could drop part of a
    // condition and change the wrong rows.
    if (SelectLexer->GetCurrentToken(Rest)) {
        throw EVDBException::CreateFmt(
            VDBError::SQLEndExpected, "End of SQL command expected, but '%s' found at line %d, column %d",
            Rest.Text, Rest.LineNum, Rest.ColumnNum);
    }
}

void TVDBSQLRowChange::ReleaseRows() {
    EditTable.reset();
    if (Select) Select->Operator.reset();
}

TVDBTable& TVDBSQLRowChange::ResultTable() const { return *Select->GetResultTable(); }

std::vector<TBookmark> TVDBSQLRowChange::FindRows(TVDBDataSet* AQuery, bool IsTopLevel,
                                                  bool& ResultReadOnly) {
    EditTable.reset();
    Select->Execute(AQuery, IsTopLevel, true, ResultReadOnly, nullptr, nullptr);
    TVDBTable* Result = Select->GetResultTable();
    // Only the table itself, filtered, shares its bookmarks with the table:
    // rows of a copy would name other records.
    if (Result == nullptr || !Select->Operator->IsTableOperator) {
        throw EVDBException(VDBError::SQLUnknownStatement,
                            "The rows to change are not rows of one stored table");
    }
    if (!Result->Active()) Result->Open();
    // A separate component has its own position, so edits do not move the result's. The session,
    // database and memory flag must match for the name to mean the same table.
    EditTable = std::make_unique<TVDBTable>();
    EditTable->SetDatabaseName(Result->GetDatabaseName());
    EditTable->SetSessionName(Result->GetSessionName());
    EditTable->SetTableName(Result->GetTableName());
    EditTable->SetInMemory(Result->GetInMemory());
    EditTable->Open();
    std::vector<TBookmark> Found;
    // No matching rows give an empty list, with the edit table still open until ReleaseRows.
    for (Result->First(); !Result->Eof(); Result->Next()) Found.push_back(Result->GetBookmark());
    return Found;
}
