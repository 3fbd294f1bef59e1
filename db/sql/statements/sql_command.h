// TVDBSQLCommand: one parsed SQL statement, and TVDBSQLCursorCommand, a
// statement that hands back rows through the result table of its operator
// tree.
//
// A command is made by parsing (Create... then Parse, which the factory
// functions do together), so an object exists only for a statement that
// parsed. It reads the tokens of the lexer's current command; the lexer
// outlives it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/expr/lexer.h"
#include "db/sql/operators/ao.h"
#include "db/sql/operators/select_list.h"

class TVDBDataSet;
class TVDBCursor;
class TVDBDatabase;
class TVDBTable;
class TVDBVariant;

// Sets of token kinds the parsers test a token against.
using TTokenKinds = uint32_t;
constexpr TTokenKinds KindBit(TTokenType Kind) { return 1u << static_cast<uint32_t>(Kind); }
inline constexpr TTokenKinds KindsName =
    KindBit(tktString) | KindBit(tktQuotedString) | KindBit(tktBracketedString);
inline constexpr TTokenKinds KindsNameOrKeyword = KindsName | KindBit(tktReservedWord);
inline constexpr TTokenKinds KindsNameOrParameter = KindsName | KindBit(tktParameter);
inline constexpr TTokenKinds KindsNameKeywordOrParameter = KindsNameOrKeyword | KindBit(tktParameter);
inline constexpr TTokenKinds KindsStringValue = KindBit(tktQuotedString) | KindBit(tktParameter);
inline bool IsOfKind(const TToken& Token, TTokenKinds Kinds) {
    return (KindBit(Token.TokenType) & Kinds) != 0;
}
// A token's text, or its parameter's value read as a string.
std::string TokenValueText(const TToken& Token);

// The table of a statement's target reference, prepared but not opened,
// with the database component made for another database file. The table
// goes before its database.
struct TVDBTargetTable {
    TVDBTargetTable();
    ~TVDBTargetTable();
    TVDBTargetTable(TVDBTargetTable&&) noexcept;
    TVDBTargetTable& operator=(TVDBTargetTable&&) noexcept;

    std::unique_ptr<TVDBDatabase> Database;
    std::unique_ptr<TVDBTable> Table;
};

// The parts of a table reference: [MEMORY] [database file .] table [alias]
// [PASSWORD 'text'].
struct TVDBTableTarget {
    std::string Database;
    std::string Table;
    bool InMemory = false;
    std::string Password;
    std::string Alias;
    TToken AliasToken;  // the alias as written, when there is one
};

// Writes an expression value into visible field FieldNo of a dataset in
// insert or edit state: nil raises 30359, Null clears the field, anything
// else is converted to the field's type (a value that does not fit the
// field is refused, never cut).
void SetFieldFromVariant(const TVDBVariant* Value, TVDBDataSet& DataSet, int32_t FieldNo);

// One ORDER BY item.
struct TVDBSortSpecification {
    std::string TableName;  // written before a dot; empty when none
    std::string FieldName;  // a name, an alias or a column number as written
    bool Descending = false;
};

class TVDBSQLCommand {
public:
    TVDBSQLCommand(TVDBLexer& Lexer, TVDBDataSet* Query);
    virtual ~TVDBSQLCommand();
    TVDBSQLCommand(const TVDBSQLCommand&) = delete;
    TVDBSQLCommand& operator=(const TVDBSQLCommand&) = delete;

    // Parses the statement from the lexer's cursor on.
    virtual void Parse() = 0;
    // Runs the statement; sets RowsAffected.
    virtual void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive,
                         bool& ResultReadOnly, TVDBAO* OuterOperator, TVDBCursor* OuterCursor) = 0;
    virtual TVDBCursor* GetResultCursor() { return nullptr; }
    virtual TVDBTable* GetResultTable() { return nullptr; }

    int32_t RowsAffected = 0;
    bool InMemoryTarget = false;

protected:
    // Token := the token under the cursor; false past the end.
    bool RefreshToken();
    // Moves on by one and loads Token; false past the end.
    bool NextToken();
    // Moves on; 30161 past the end; ErrorCode (with Format filled by the
    // token's text, line and column) when Kinds is not empty and the token
    // is of none of them.
    void ExpectNextToken(TTokenKinds Kinds, int32_t ErrorCode, const char* Format);
    bool AtEnd() const { return Token->TokenType == tktNone; }
    bool IsKeyword(int32_t Id) const { return IsReservedWordToken(*Token, Id) && !AtEnd(); }
    // Raises Code with Format filled by the current token's text, line, column.
    [[noreturn]] void RaiseAtToken(int32_t Code, const char* Format) const;
    // Raises Code "Token '<Expected>' expected, but '<found>' ...".
    [[noreturn]] void RaiseTokenExpected(int32_t Code, const char* Expected) const;

    // [AS] alias; false (cursor unmoved) when there is none.
    bool ReadAlias(std::string& Alias);
    void ReadNameList(std::vector<std::string>& List);
    // The target reference of the data-changing and definition statements;
    // the cursor stands on the first token after it.
    void ReadTableName(TVDBTableTarget& Target);
    // Prepares (does not open) the table TableName of DatabaseFile (the
    // query's database when empty).
    // A database component, named Prefix and a random number, for the
    // database file DatabaseFile; not opened.
    std::unique_ptr<TVDBDatabase> MakeFileDatabase(TVDBDataSet* Query,
                                                   const std::string& DatabaseFile,
                                                   const std::string& Password,
                                                   const std::string& Prefix);
    TVDBTargetTable OpenTargetTable(TVDBDataSet* Query, const std::string& DatabaseFile,
                                    bool InMemory, const std::string& Password,
                                    const std::string& TableName);
    void ReadFieldList(TVDBFields& Fields);
    // A value that is a plain field reference, read without an expression
    // object (see ReadPlainFieldReference); Token is the one after it.
    bool ReadPlainField(std::string& TableName, std::string& FieldName);
    // Options for an expression parsed in this statement.
    TVDBExprParseOptions ExpressionOptions() const;
    bool QueryInMemory() const;

    TVDBLexer& Lexer;
    // The token under the cursor, read in place in the lexer's list (or a
    // token the statement keeps, to report an error at it). Past the end
    // of the command it is PastEnd: the last token read with the kind
    // tktNone (and no text when a step ran past the end), so that an error
    // there names the place of the last token.
    const TToken* Token = &PastEnd;
    TVDBDataSet* Query;

private:
    void MarkPastEnd(bool ClearText);

    TToken PastEnd;
    // Made by the first ExpressionOptions.
    mutable std::shared_ptr<TVDBSubqueryParser> Subqueries;
};

class TVDBSQLCursorCommand : public TVDBSQLCommand {
public:
    using TVDBSQLCommand::TVDBSQLCommand;
    ~TVDBSQLCursorCommand() override;

    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;
    TVDBCursor* GetResultCursor() override;
    TVDBTable* GetResultTable() override;

    // Every WHERE and HAVING condition found an operator that evaluates it.
    virtual bool ConditionsComplete() = 0;
    virtual std::unique_ptr<TVDBAOBase> BuildOperatorTree(TVDBDataSet* Query, bool RequestLive,
                                                          TVDBAO* OuterOperator,
                                                          TVDBCursor* OuterCursor,
                                                          bool AllowOpenConditions) = 0;

    std::string IntoDatabaseName;
    std::string IntoTableName;  // empty: no INTO
    bool IntoImmediate = false;
    std::vector<TVDBSortSpecification> OrderBy;
    std::unique_ptr<TVDBAOBase> Operator;

    // The pause between two attempts to lock a query's tables; tests put a
    // clock of their own here.
    static void (*LockPause)();
    static constexpr int32_t LockAttempts = 900;

protected:
    void ParseOrderBy();
    void ApplyOrderBy(TVDBAOBase& Root);
    bool LockTables();
    void UnlockTables();

private:
    void CopyIntoTable(TVDBDataSet* Query);
};
