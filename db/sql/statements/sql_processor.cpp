/*
 * Splits a dataset's SQL text into statements, chooses a command object for each from its first
 * token or two, and runs it before the next is parsed. Execute builds a fresh lexer over the text
 * and the parameters, then ParseNextStatement steps it from one statement to the next and leaves
 * the parsed object in Command. Commands read the lexer's tokens in place, so Command is freed
 * before the lexer is. InstallSQLProcessor registers a factory through which datasets get their
 * processors.
 */
#include "db/sql/statements/sql_processor.h"

#include "db/components/datasets/last_autoinc_table.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/statements/alter_table_statement.h"
#include "db/sql/statements/create_table_statement.h"
#include "db/sql/statements/delete_statement.h"
#include "db/sql/statements/drop_statements.h"
#include "db/sql/statements/index_statements.h"
#include "db/sql/statements/insert_statement.h"
#include "db/sql/statements/select_statement.h"
#include "db/sql/statements/sql_keywords.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/statements/transaction_statements.h"
#include "db/sql/statements/update_statement.h"
#include "db/storage/table/cursor.h"

namespace {

// Format must take a string and then two integers, in that order. A token of kind tktNone is shown
// with empty text, but its line and column are still used.
[[noreturn]] void RaiseAt(int32_t Code, const char* Format, const TToken& Token) {
    throw EVDBException::CreateFmt(Code, Format, Token.TokenType == tktNone ? std::string() : Token.Text,
                                   Token.LineNum, Token.ColumnNum);
}

class TProcessorServices : public TVDBSQLProcessorServices {
public:
    std::unique_ptr<TVDBSQLStatementProcessor> CreateProcessor(TVDBDataSet* DataSet) override {
        return std::make_unique<TVDBSQLProcessor>(DataSet);
    }
};
}  // namespace

TVDBSQLProcessor::TVDBSQLProcessor(TVDBDataSet* AQuery) : Query(AQuery) {}

TVDBSQLProcessor::~TVDBSQLProcessor() {
    // The command refers to *Lexer, so it has to go before the lexer does.
    Command.reset();
    Lexer.reset();
}

// Adds up the rows changed: three statements changing 2, 0 and 5 rows give 7. If one throws,
// RowsAffected keeps the sum of those that finished before it.
TVDBCursor* TVDBSQLProcessor::Execute() {
    RowsAffected = 0;
    // Frees the result of the previous run, so a cursor returned by that run is invalid from here
    // on.
    Command.reset();
    Lexer.reset();
    Lexer = std::make_unique<TVDBLexer>(SQLText, &ParamList);
    while (ParseNextStatement()) {
        Command->Execute(Query, true, RequestLive, ResultReadOnly, nullptr, nullptr);
        RowsAffected += Command->RowsAffected;
    }
    if (!Command) return nullptr;
    TVDBCursor* Cursor = Command->GetResultCursor();
    // Commands that yield no rows inherit a GetResultCursor that returns nullptr, hence the test.
    if (Cursor != nullptr) Cursor->SetToBegin();
    return Cursor;
}

bool TVDBSQLProcessor::ParseNextStatement() {
    if (Lexer->CommandCount() == 0) {
        throw EVDBException(VDBError::SQLNoStatement, VDBMsg::BlankSQLCommand);
    }
    // Has to come before Command is reset: at the end of the text the last command must survive,
    // because Execute still takes its cursor.
    if (!Lexer->NextCommand()) return false;
    Command.reset();
    TToken Token;
    if (!Lexer->GetCurrentToken(Token)) {
        throw EVDBException(VDBError::SQLEmptyStatement, VDBMsg::BlankSQLCommand);
    }
    // A query may open with a parenthesis as well as with SELECT.
    const bool StartsQuery = Token.TokenType == tktLeftParenthesis ||
                             IsReservedWordToken(Token, kwSelect);
    std::unique_ptr<TVDBSQLCommand> Made;
    if (!StartsQuery) {
        if (Token.TokenType != tktReservedWord) {
            RaiseAt(VDBError::SQLStatementStart, VDBSQLMsg::SQLTokenExpected, Token);
        }
        const int32_t Id = Token.ReservedWordId;
        if (Id == kwCreate || Id == kwDrop || Id == kwAlter) {
            // Token is overwritten by the next read; the copy keeps the place of the first word
            // for the error when nothing follows it.
            const TToken First = Token;
            const bool IsCreate = Id == kwCreate, IsDrop = Id == kwDrop;
            if (!Lexer->GetNextToken(Token)) {
                throw EVDBException::CreateFmt(
                    IsCreate ? VDBError::SQLCreateEnd : IsDrop ? VDBError::SQLDropEnd : VDBError::SQLAlterEnd,
                    VDBSQLMsg::UnexpectedEnd, First.LineNum, First.ColumnNum);
            }
            const bool OnTable = IsReservedWordToken(Token, kwTable);
            // TABLE goes with all three words, INDEX with CREATE and DROP, UNIQUE with CREATE
            // alone; ALTER INDEX is refused with 30151.
            const bool Known = OnTable ||
                               ((IsCreate || IsDrop) && IsReservedWordToken(Token, kwIndex)) ||
                               (IsCreate && IsReservedWordToken(Token, kwUnique));
            if (!Known) {
                RaiseAt(IsCreate ? VDBError::SQLCreateObjectType
                                 : IsDrop ? VDBError::SQLDropObjectType : VDBError::SQLAlterObjectType,
                        VDBSQLMsg::ObjectTypeExpected, Token);
            }
            // Known has been checked, so exactly one of these five conditions holds, and !OnTable
            // can only mean INDEX or UNIQUE. The lexer's cursor still stands on that word when
            // Parse begins.
            if (IsCreate && OnTable) Made = std::make_unique<TVDBDDLCreateTable>(*Lexer, Query);
            if (IsCreate && !OnTable) Made = std::make_unique<TVDBDDLCreateIndex>(*Lexer, Query);
            if (IsDrop && OnTable) Made = std::make_unique<TVDBDDLDropTable>(*Lexer, Query);
            if (IsDrop && !OnTable) Made = std::make_unique<TVDBDDLDropIndex>(*Lexer, Query);
            if (!IsCreate && !IsDrop) Made = std::make_unique<TVDBDDLAlterTable>(*Lexer, Query);
        } else if (Id == kwRename) {
            const TToken First = Token;
            if (!Lexer->GetNextToken(Token)) {
                throw EVDBException::CreateFmt(VDBError::SQLRenameEnd, VDBSQLMsg::UnexpectedEnd,
                                               First.LineNum, First.ColumnNum);
            }
            // TABLE is optional after RENAME; skipping it makes Parse start at the same place in
            // both forms.
            if (IsReservedWordToken(Token, kwTable)) Lexer->GetNextToken(Token);
            Made = std::make_unique<TVDBDDLRenameTable>(*Lexer, Query);
        } else if (Id == kwTruncate) {
            Made = std::make_unique<TVDBDDLTruncateTable>(*Lexer, Query);
        } else if (Id == kwStart) {
            Made = std::make_unique<TVDBSQLStartTransaction>(*Lexer, Query);
        } else if (Id == kwCommit) {
            Made = std::make_unique<TVDBSQLCommit>(*Lexer, Query);
        } else if (Id == kwRollback) {
            Made = std::make_unique<TVDBSQLRollback>(*Lexer, Query);
        } else if (Id == kwInsert) {
            Made = std::make_unique<TVDBSQLInsert>(*Lexer, Query);
        } else if (Id == kwUpdate) {
            Made = std::make_unique<TVDBSQLUpdate>(*Lexer, Query);
        } else if (Id == kwDelete) {
            Made = std::make_unique<TVDBSQLDelete>(*Lexer, Query);
        }
        if (Made) {
            // Made becomes Command only after Parse returns, so a statement that fails to parse
            // leaves Command null.
            Made->Parse();
            Command = std::move(Made);
            return true;
        }
        RaiseAt(VDBError::SQLUnknownStatement, VDBSQLMsg::SQLTokenExpected, Token);
    }
    // A lone SELECT is parsed by the union class too.
    auto Union = std::make_unique<TVDBSQLUnion>(*Lexer, Query);
    Union->Parse();
    TToken Rest;
    // In "SELECT A FROM t x y" the query takes x as the alias of t and leaves y, which raises
    // 20260.
    if (Lexer->GetCurrentToken(Rest)) {
        RaiseAt(VDBError::SQLEndExpected,
                "End of SQL command expected, but '%s' found at line %d, column %d", Rest);
    }
    Command = std::move(Union);
    return true;
}

void InstallSQLProcessor() {
    // Static, because the seam is handed its address and uses it after this function returns.
    static TProcessorServices Services;
    InstallSQLExpressionServices();
    InstallTableLastAutoincService();
    InstallSQLProcessorServices(&Services);
}
