/*
 * Holds what SQL statement commands share: reading tokens, names, field lists and table targets
 * from the lexer, opening the tables they work on, and running a cursor statement. The parse
 * methods pass control through Token: each expects it on the first token of its clause and leaves
 * it on the first one after it. Running goes through Execute, which builds an operator tree, opens
 * and locks its tables, opens the result, unlocks and, where needed, copies the rows into the INTO
 * table. The tree in Operator owns the result table, so result pointers last only until the next
 * Execute or a failed one.
 */
#include "db/sql/statements/sql_command.h"

#include <chrono>
#include <thread>

#include "db/components/database/database_component.h"
#include "db/components/datasets/copy_dataset_records.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/datasets/vdb_table.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/protection/random_name.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/operators/ao_group_by.h"
#include "db/sql/operators/result_table.h"
#include "db/sql/statements/sql_keywords.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/statements/subquery_statement.h"
#include "db/storage/table/cursor.h"
#include "platform/scope/scope_exit.h"

// A parameter token stands for its bound value, so names, aliases and passwords can be supplied as
// parameters. An unbound parameter gives an empty string.
std::string TokenValueText(const TToken& Token) {
    if (Token.TokenType == tktParameter) {
        return Token.ParamValue != nullptr ? Token.ParamValue->GetAsString() : std::string();
    }
    return Token.Text;
}

namespace {

// Random names that are taken already are tried again, a bounded number of
// times, so a full name space fails instead of spinning.
constexpr int kNameAttempts = 100;

// Reached through the LockPause pointer, so the wait between lock attempts can be replaced without
// touching LockTables.
void DefaultLockPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Nine digits at most keep std::stoi in ApplyOrderBy within a 32-bit int (999999999 fits,
// 9999999999 would throw). Longer digit strings, signs and the empty string are treated as names.
bool IsDecimalInteger(const std::string& Text) {
    if (Text.empty() || Text.size() > 9) return false;
    return Text.find_first_not_of("0123456789") == std::string::npos;
}
}  // namespace

// --- TVDBSQLCommand

TVDBSQLCommand::TVDBSQLCommand(TVDBLexer& ALexer, TVDBDataSet* AQuery)
    : Lexer(ALexer), Query(AQuery) {}

TVDBSQLCommand::~TVDBSQLCommand() = default;

// Brings Token back in step after another parser has moved the lexer directly; it does not step
// forward itself. At the end it keeps the last text, while NextToken clears it.
bool TVDBSQLCommand::RefreshToken() {
    if (const TToken* Found = Lexer.PeekToken(0)) {
        Token = Found;
        return true;
    }
    MarkPastEnd(false);
    return false;
}

// Many callers ignore the result: past the end Token points at PastEnd, whose type is tktNone, so
// the checks for a comma or a dot that follow simply fail.
bool TVDBSQLCommand::NextToken() {
    if (const TToken* Found = Lexer.StepToNext()) {
        Token = Found;
        return true;
    }
    MarkPastEnd(true);
    return false;
}

// The fields a read past the end does not set keep the values of the last
// token read, as the lexer's own token reads leave them.
void TVDBSQLCommand::MarkPastEnd(bool ClearText) {
    // The copy is made only on the first step past the end; later calls find Token already on
    // PastEnd. Line and column stay those of the last real token, so an error at the end still has
    // a position.
    if (Token != &PastEnd) PastEnd = *Token;
    PastEnd.TokenType = tktNone;
    if (ClearText) PastEnd.Text.clear();
    Token = &PastEnd;
}

// Running out of tokens always throws. With Kinds 0 or ErrorCode -1, whatever token comes next is
// accepted.
void TVDBSQLCommand::ExpectNextToken(TTokenKinds Kinds, int32_t ErrorCode, const char* Format) {
    if (!NextToken()) {
        throw EVDBException::CreateFmt(VDBError::SQLUnexpectedEnd, VDBSQLMsg::UnexpectedEnd,
                                       Token->LineNum, Token->ColumnNum);
    }
    if (Kinds != 0 && ErrorCode != -1 && !IsOfKind(*Token, Kinds)) RaiseAtToken(ErrorCode, Format);
}

void TVDBSQLCommand::RaiseAtToken(int32_t Code, const char* Format) const {
    throw EVDBException::CreateFmt(Code, Format, AtEnd() ? std::string() : Token->Text,
                                   Token->LineNum, Token->ColumnNum);
}

void TVDBSQLCommand::RaiseTokenExpected(int32_t Code, const char* Expected) const {
    throw EVDBException::CreateFmt(Code, VDBMsg::TokenExpected, std::string(Expected),
                                   AtEnd() ? std::string() : Token->Text, Token->LineNum,
                                   Token->ColumnNum);
}

// Returns false with Token unmoved when there is no alias, so the caller can go on with the same
// token. After AS a name is required and its absence is an error.
bool TVDBSQLCommand::ReadAlias(std::string& Alias) {
    if (IsKeyword(kwAs)) {
        ExpectNextToken(KindsNameOrParameter, VDBError::SQLAliasAfterAs,
                        VDBSQLMsg::PseudonymExpected);
        Alias = TokenValueText(*Token);
        NextToken();
        return true;
    }
    // Without AS only these three kinds count as an alias; a token of another kind is left for the
    // next clause.
    if (IsOfKind(*Token,
                 KindBit(tktString) | KindBit(tktBracketedString) | KindBit(tktParameter))) {
        Alias = TokenValueText(*Token);
        NextToken();
        return true;
    }
    return false;
}

// Appends to List without clearing it. A comma must be followed by another name, so a trailing
// comma raises an error instead of ending the list.
void TVDBSQLCommand::ReadNameList(std::vector<std::string>& List) {
    if (!IsOfKind(*Token, KindsName)) {
        RaiseAtToken(VDBError::SQLNameListFirst, VDBSQLMsg::FieldNameExpressionExpected);
    }
    for (;;) {
        List.push_back(Token->Text);
        NextToken();
        if (Token->TokenType != tktComma) return;
        ExpectNextToken(KindsName, VDBError::SQLNameListToken, VDBMsg::UnexpectedToken);
    }
}

void SetFieldFromVariant(const TVDBVariant* Value, TVDBDataSet& DataSet, int32_t FieldNo) {
    if (Value == nullptr) throw EVDBException(VDBError::SQLValueIsNil, "Value is Null");
    DataSet.SetFieldAsVariant(*Value, FieldNo, false);
}

// The reference is read from the lexer, not through NextToken, so Token must be refreshed before
// the caller looks at it.
bool TVDBSQLCommand::ReadPlainField(std::string& TableName, std::string& FieldName) {
    if (!ReadPlainFieldReference(Lexer, TableName, FieldName)) return false;
    RefreshToken();
    return true;
}

void TVDBSQLCommand::ReadFieldList(TVDBFields& Fields) {
    for (;;) {
        std::string TableName, FieldName;
        if (!ReadPlainField(TableName, FieldName)) {
            TVDBSQLExpression Expression;
            Expression.Options = ExpressionOptions();
            // Copied because parsing the expression moves on; the error below then names the place
            // where the item began, not where it ended.
            const TToken Start = *Token;
            Expression.ParseValueExpression(Lexer);
            RefreshToken();
            // Anything longer than a plain reference is parsed as an expression, but it is
            // accepted only if it comes down to a single field.
            if (Expression.IsEmpty() || !Expression.IsField()) {
                throw EVDBException::CreateFmt(VDBError::SQLFieldListItem,
                                               VDBSQLMsg::FieldNameExpressionExpected, Start.Text,
                                               Start.LineNum, Start.ColumnNum);
            }
            Expression.GetFieldName(TableName, FieldName);
        }
        Fields.Add(TableName, FieldName);
        if (Token->TokenType != tktComma) return;
        ExpectNextToken(KindsNameOrKeyword, VDBError::SQLFieldListToken, VDBMsg::UnexpectedToken);
    }
}

void TVDBSQLCommand::ReadTableName(TVDBTableTarget& Target) {
    if (AtEnd() || !IsOfKind(*Token, KindsNameKeywordOrParameter)) {
        RaiseAtToken(VDBError::SQLTableName, VDBMsg::TableNameExpected);
    }
    // Clears what an earlier use left in the target, since the optional parts below are set only
    // when they appear in the text.
    Target = TVDBTableTarget();
    if (IsKeyword(kwMemory)) {
        Target.InMemory = true;
        ExpectNextToken(KindsNameKeywordOrParameter, VDBError::SQLTableNameAfterMemory,
                        VDBMsg::TableNameExpected);
    }
    Target.Table = TokenValueText(*Token);
    NextToken();
    if (Token->TokenType == tktDot) {
        // The first name was taken as the table; a dot shows it was the database. For a.b, Table
        // is first "a", then Database becomes "a" and Table "b".
        Target.Database = Target.Table;
        ExpectNextToken(KindsNameKeywordOrParameter, VDBError::SQLTableNameAfterMemory,
                        VDBMsg::TableNameExpected);
        Target.Table = TokenValueText(*Token);
        NextToken();
    }
    // ReadAlias moves Token, so the position is saved first. With AS, the saved token is the AS
    // itself, not the name after it.
    const TToken BeforeAlias = *Token;
    if (ReadAlias(Target.Alias)) Target.AliasToken = BeforeAlias;
    if (IsKeyword(kwPassword)) {
        ExpectNextToken(KindsStringValue, VDBError::SQLTablePassword, VDBSQLMsg::PasswordExpected);
        Target.Password = TokenValueText(*Token);
        NextToken();
    }
}

TVDBTargetTable::TVDBTargetTable() = default;
TVDBTargetTable::TVDBTargetTable(TVDBTargetTable&&) noexcept = default;
TVDBTargetTable& TVDBTargetTable::operator=(TVDBTargetTable&&) noexcept = default;
TVDBTargetTable::~TVDBTargetTable() {
    // The table reads its database until it is gone.
    Table.reset();
    Database.reset();
}

// Makes a component for another database file, taking its sharing and temporary file settings and
// its session from the query. AQuery may be null; those settings then keep their defaults.
std::unique_ptr<TVDBDatabase> TVDBSQLCommand::MakeFileDatabase(TVDBDataSet* AQuery,
                                                               const std::string& DatabaseFile,
                                                               const std::string& Password,
                                                               const std::string& Prefix) {
    auto Db = std::make_unique<TVDBDatabase>();
    if (AQuery != nullptr && AQuery->GetDatabase() != nullptr) {
        Db->MultiUser = AQuery->GetDatabase()->MultiUser;
        Db->DisableTempFiles = AQuery->GetDatabase()->DisableTempFiles;
    }
    Db->SetDatabaseFileName(DatabaseFile);
    if (AQuery != nullptr) Db->SetSessionName(AQuery->GetSessionName());
    for (int Attempt = 1;; ++Attempt) {
        try {
            Db->SetDatabaseName(MakeRandomName(Prefix));
            break;
        } catch (...) {
            // Any exception while setting the name counts as a failed try. Tries 1 to 99 go round
            // again with a new name; the 100th passes its exception on.
            if (Attempt >= kNameAttempts) throw;
        }
    }
    Db->Password = Password;
    Db->SilentMode = true;
    return Db;
}

TVDBTargetTable TVDBSQLCommand::OpenTargetTable(TVDBDataSet* AQuery,
                                                const std::string& DatabaseFile, bool InMemory,
                                                const std::string& Password,
                                                const std::string& TableName) {
    TVDBTargetTable Target;
    const std::string SessionName = AQuery != nullptr ? AQuery->GetSessionName() : std::string();
    // A database component serves only a table of another file; the
    // query's own database is found by its name.
    if (!DatabaseFile.empty()) {
        Target.Database = MakeFileDatabase(AQuery, DatabaseFile, Password, "TEMP_DB");
    }
    Target.Table = std::make_unique<TVDBTable>();
    Target.Table->SetSessionName(SessionName);
    if (Target.Database) {
        Target.Table->SetDatabaseName(Target.Database->GetDatabaseName());
    } else if (AQuery != nullptr) {
        Target.Table->SetDatabaseName(AQuery->GetDatabaseName());
    }
    Target.Table->SetTableName(TableName);
    // The query's own in-memory setting applies only when no database file is named; a table of
    // another file is in memory only if the caller asks for it.
    Target.Table->SetInMemory(InMemory || (DatabaseFile.empty() && QueryInMemory()));
    return Target;
}

bool TVDBSQLCommand::QueryInMemory() const {
    return Query != nullptr && Query->GetInMemory();
}

TVDBExprParseOptions TVDBSQLCommand::ExpressionOptions() const {
    TVDBExprParseOptions Options;
    Options.InMemory = QueryInMemory();
    if (Query != nullptr) Options.DatabaseName = Query->GetDatabaseName();
    // The parser holds no state of its own: one serves every expression
    // of the statement.
    if (!Subqueries) Subqueries = std::make_shared<TVDBSQLSubqueryParser>(Query);
    Options.Subqueries = Subqueries;
    return Options;
}

// --- TVDBSQLCursorCommand

void (*TVDBSQLCursorCommand::LockPause)() = DefaultLockPause;

TVDBSQLCursorCommand::~TVDBSQLCursorCommand() = default;

// Null before a successful Execute and after a failed one, as no operator tree exists then.
TVDBCursor* TVDBSQLCursorCommand::GetResultCursor() {
    TVDBTable* Table = GetResultTable();
    return Table != nullptr ? Table->GetCursor() : nullptr;
}

TVDBTable* TVDBSQLCursorCommand::GetResultTable() {
    return Operator ? Operator->ResultTable.get() : nullptr;
}

void TVDBSQLCursorCommand::Execute(TVDBDataSet* AQuery, bool IsTopLevel, bool RequestLive,
                                   bool& ResultReadOnly, TVDBAO* OuterOperator,
                                   TVDBCursor* OuterCursor) {
    RowsAffected = 0;
    // Frees the previous run's tree and its result table before the new one is built.
    Operator.reset();
    // A tree that fails to open is freed at once: its result tables are
    // temporary and must not outlive the statement.
    TScopeFail FreeTree([this] { Operator.reset(); });
    Operator = BuildOperatorTree(AQuery, RequestLive, OuterOperator, OuterCursor, false);
    const bool InMemory = InMemoryTarget || (AQuery != nullptr && AQuery->GetInMemory());
    if (!IntoTableName.empty() && !Operator->IsTableOperator) {
        if (!InMemoryTarget && IntoDatabaseName.empty() && AQuery != nullptr) {
            IntoDatabaseName = AQuery->GetDatabaseName();
        }
        // In memory overrides any database name the statement gave.
        if (InMemory) IntoDatabaseName = "MEMORY";
        Operator->SetIntoTable(InMemory, IntoImmediate, IntoDatabaseName, IntoTableName);
    }
    // Must come before the open. On failure no unlock is needed here, because LockTables releases
    // what each failed attempt took.
    if (!LockTables()) {
        throw EVDBException(VDBError::SQLTableLocked, VDBMsg::TableIsLocked);
    }
    {
        // The open's error is the one reported; an unlock that fails
        // after it goes to the engine's log.
        TScopeFail Unlock([this] { LogIfRaises([this] { UnlockTables(); }); });
        Operator->Open(IsTopLevel, OuterOperator, OuterCursor);
    }
    // Kept outside the guarded block: after a successful open, a failing unlock is an error of the
    // statement and is thrown, not just logged.
    UnlockTables();
    if (IsTopLevel) {
        // A live request is writable when the result is the table itself, or when there is an INTO
        // target. A live join without INTO is therefore read-only, as is each result not requested
        // live. Nested runs leave ResultReadOnly untouched.
        ResultReadOnly = !RequestLive || (!Operator->IsTableOperator && IntoTableName.empty());
        if (TVDBCursor* Cursor = GetResultCursor()) Cursor->ReadOnly = ResultReadOnly;
    }
    // A table operator was never given the INTO target above, since its result is the source table
    // itself; its rows are copied here. A throw from the copy still frees the tree through
    // FreeTree.
    if (!IntoTableName.empty() && (Operator->IsTableOperator || Operator->IntoTableName.empty())) {
        CopyIntoTable(AQuery);
    }
}

void TVDBSQLCursorCommand::CopyIntoTable(TVDBDataSet* AQuery) {
    TVDBTable* Source = GetResultTable();
    if (Source == nullptr) return;
    const bool InMemory = InMemoryTarget || (AQuery != nullptr && AQuery->GetInMemory());
    TVDBTable Target;
    Target.SetTableName(IntoTableName);
    Target.SetInMemory(InMemory);
    Target.SetDatabaseName(InMemory ? std::string("MEMORY")
                                    : (AQuery != nullptr ? AQuery->GetDatabaseName() : ""));
    if (AQuery != nullptr) Target.SetSessionName(AQuery->GetSessionName());
    TVDBDatabase* Db = AQuery != nullptr ? AQuery->GetDatabase() : nullptr;
    const bool WasSilent = Db != nullptr && Db->SilentMode;
    // The query's database is silenced during the copy; the scope exit puts the old setting back
    // on every way out, including the throw at the end.
    if (Db != nullptr) Db->SilentMode = true;
    TScopeExit RestoreSilent([&] {
        if (Db != nullptr) Db->SilentMode = WasSilent;
    });
    std::string Log;
    bool Done = false;
    bool Created = false;
    try {
        // The target gets the result's structure without its indexes (an
        // ordering or DISTINCT index is the result's own affair).
        Target.AdvFieldDefs.Assign(Source->AdvFieldDefs);
        Target.AdvIndexDefs.Clear();
        CreateStoredTable(Target);
        // Marks the target as ours to delete. If creation itself fails, a table already there
        // under that name must not be dropped by the cleanup below.
        Created = true;
        Target.Open();
        bool Continue = true;
        TVDBCopyRecordsOptions Options;
        Options.TableName = IntoTableName;
        // The copy can fail by returning false with text in Log or by throwing; both end in the
        // same cleanup and the same error.
        Done = CopyDataSetRecords(*Source, Target, Log, Continue, Options);
        Target.Close();
    } catch (const std::exception& E) {
        Log += E.what();
    }
    if (!Done && Created) {
        // A half-filled copy is worse than none.
        LogIfRaises([&] {
            Target.Close();
            DeleteStoredTable(Target);
        });
    }
    if (!Done) {
        throw EVDBException::CreateFmt(VDBError::SQLIntoImport,
                                       "Error importing table. Cannot copy data due to error: %s",
                                       Log + "\r\n");
    }
}

// Opens the tree's tables, then tries to lock them up to LockAttempts times. False means no locks
// are held and the statement cannot run.
bool TVDBSQLCursorCommand::LockTables() {
    try {
        if (!Operator->OpenTables()) return false;
    } catch (...) {
        return false;
    }
    for (int32_t Attempt = 0; Attempt < LockAttempts; ++Attempt) {
        if (Operator->LockTables()) return true;
        // Locks taken before the one that failed are released before the pause, so that two
        // statements waiting for each other's tables do not block each other for good.
        if (!Operator->UnlockTables()) {
            throw EVDBException(VDBError::SQLUnlockFailed, VDBSQLMsg::CannotUnlock);
        }
        LockPause();
    }
    return false;
}

void TVDBSQLCursorCommand::UnlockTables() {
    if (!Operator->UnlockTables()) {
        throw EVDBException(VDBError::SQLUnlockAfterRun, VDBSQLMsg::CannotUnlock);
    }
}

// Does nothing unless Token is on ORDER. It only collects the items; names and column positions
// are checked later in ApplyOrderBy, against the operator tree.
void TVDBSQLCursorCommand::ParseOrderBy() {
    if (!IsKeyword(kwOrder)) return;
    NextToken();
    if (!IsKeyword(kwBy)) RaiseTokenExpected(VDBError::SQLOrderWithoutBy, "BY");
    NextToken();
    // An integer is allowed as a column position, as in ORDER BY 2; after a dot only a name will
    // do.
    const TTokenKinds ItemKinds = KindsNameKeywordOrParameter | KindBit(tktInt);
    for (;;) {
        if (!IsOfKind(*Token, ItemKinds)) {
            RaiseAtToken(VDBError::SQLOrderByItem, VDBMsg::FieldNameExpected);
        }
        TVDBSortSpecification Item;
        Item.FieldName = TokenValueText(*Token);
        NextToken();
        if (Token->TokenType == tktDot) {
            Item.TableName = Item.FieldName;
            ExpectNextToken(KindsNameKeywordOrParameter, VDBError::SQLOrderByAfterDot,
                            VDBMsg::UnexpectedToken);
            Item.FieldName = TokenValueText(*Token);
            NextToken();
        }
        if (IsKeyword(kwAsc)) {
            NextToken();
        } else if (IsKeyword(kwDesc)) {
            Item.Descending = true;
            NextToken();
        }
        OrderBy.push_back(std::move(Item));
        if (Token->TokenType != tktComma) return;
        ExpectNextToken(KindsNameOrKeyword | KindBit(tktInt), VDBError::SQLOrderByAfterComma,
                        VDBMsg::UnexpectedToken);
    }
}

// Turns the collected items into the operator's two lists of source field names. ORDER BY A, B
// DESC on plain fields gives Names "A;B" and DescendingNames "B", so a descending field appears in
// both.
void TVDBSQLCursorCommand::ApplyOrderBy(TVDBAOBase& Root) {
    if (OrderBy.empty()) return;
    std::string Names, DescendingNames;
    // Ordering may use a field the select list leaves out, as in SELECT Name FROM t ORDER BY A.
    // For a grouping root the search is told not to unhide fields.
    const bool Unhide = dynamic_cast<TVDBAOGroupBy*>(&Root) == nullptr;
    for (const TVDBSortSpecification& Item : OrderBy) {
        std::string FieldName = Item.FieldName;
        // Position 0 is no column; the operator refuses it with the rest
        // out of range.
        if (Item.TableName.empty() && IsDecimalInteger(FieldName)) {
            // Positions count from 1 and visible fields from 0. In SELECT Name AS A, A AS Name,
            // position 2 becomes index 1, whose display name is "Name", so the rows are ordered by
            // the table's field A.
            FieldName = Root.GetVisibleFieldDisplayName(std::stoi(FieldName) - 1);
        }
        std::vector<int32_t> Found;
        Root.FindField(FieldName, Item.TableName, false, false, &Found, Unhide);
        if (Found.empty()) {
            throw EVDBException::CreateFmt(VDBError::SQLOrderByNotFound,
                                           "Column '%s' from ORDER BY clause not found", FieldName);
        }
        // The first match is used when several fields fit, as in SELECT A, A ... ORDER BY A. The
        // sort needs the source name because an alias is not a field of the table.
        const std::string Name = Root.GetFieldSourceName(Found.front(), true);
        if (!Names.empty()) Names += ";";
        Names += Name;
        if (Item.Descending) {
            if (!DescendingNames.empty()) DescendingNames += ";";
            DescendingNames += Name;
        }
    }
    Root.SetOrderBy(Names, DescendingNames, std::string());
}
