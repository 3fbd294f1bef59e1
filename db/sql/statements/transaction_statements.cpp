/*
 * Parses and runs the statements that start, commit and roll back a transaction. Parse checks the
 * keywords and, for a commit, notes whether FLUSH was written; Execute then zeroes the
 * affected-row count and calls the matching method of the database component. The Execute methods
 * reach that component through one shared helper, and the transaction state itself stays in the
 * component.
 */
#include "db/sql/statements/transaction_statements.h"

#include <functional>

#include "db/components/database/database_component.h"
#include "db/components/datasets/use_flag_scope.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/statements/definition_statement_errors.h"
#include "db/sql/statements/sql_keywords.h"
#include "db/sql/statements/sql_statement_errors.h"

namespace {

// Runs Step on the query's database component. A query that holds none
// (it is not prepared) holds it for the step. Without a query there is no
// database: Code is raised, the statement's own.
void OnQueryDatabase(TVDBDataSet* Query, int32_t Code,
                     const std::function<void(TVDBDatabase&)>& Step) {
    if (Query == nullptr) throw EVDBException(Code, VDBMsg::NilPointer);
    // A database the query already holds is used as it is and stays held, so a later statement can
    // end the transaction this one starts.
    if (TVDBDatabase* Held = Query->GetDatabase()) {
        Step(*Held);
        return;
    }
    // GetDatabase has just returned null, so the flag must be set before it is called again, and
    // Flag must live until Step returns.
    TVDBUseFlagScope Flag(*Query, VDBUseFlag::Query);
    Step(*Query->GetDatabase());
}
}  // namespace

void TVDBSQLStartTransaction::Parse() {
    if (!RefreshToken()) {
        throw EVDBException(VDBError::TransactionStartBlank, VDBMsg::BlankSQLCommand);
    }
    if (!IsKeyword(kwStart)) RaiseTokenExpected(VDBError::TransactionStartKeyword, "START");
    // "START" alone fails here, reported at the position of the current token; "START WORK" gets
    // past this check and fails at the next one.
    if (!NextToken()) {
        throw EVDBException::CreateFmt(VDBError::TransactionStartEnd, VDBSQLMsg::UnexpectedEnd,
                                       Token->LineNum, Token->ColumnNum);
    }
    if (!IsKeyword(kwTransaction)) RaiseTokenExpected(VDBError::TransactionKeyword, "TRANSACTION");
}

void TVDBSQLStartTransaction::Execute(TVDBDataSet* AQuery, bool, bool, bool&, TVDBAO*, TVDBCursor*) {
    RowsAffected = 0;
    OnQueryDatabase(AQuery, VDBError::TransactionStartBlank,
                    [](TVDBDatabase& Db) { Db.StartTransaction(); });
}

void TVDBSQLCommit::Parse() {
    // Cleared first, so that parsing again without FLUSH does not keep an earlier true.
    Flush = false;
    if (!RefreshToken()) {
        throw EVDBException(VDBError::TransactionCommitBlank, VDBMsg::BlankSQLCommand);
    }
    if (!IsKeyword(kwCommit)) RaiseTokenExpected(VDBError::TransactionCommitKeyword, "COMMIT");
    // Words other than FLUSH are passed over: in "COMMIT WORK FLUSH" the loop skips WORK and then
    // sets Flush.
    while (NextToken()) {
        if (IsKeyword(kwFlush)) Flush = true;
    }
}

void TVDBSQLCommit::Execute(TVDBDataSet* AQuery, bool, bool, bool&, TVDBAO*, TVDBCursor*) {
    RowsAffected = 0;
    // Flush is read when the step runs, so Parse must have come before.
    OnQueryDatabase(AQuery, VDBError::TransactionCommitBlank,
                    [this](TVDBDatabase& Db) { Db.Commit(Flush); });
}

void TVDBSQLRollback::Parse() {
    if (!RefreshToken()) {
        throw EVDBException(VDBError::TransactionRollbackBlank, VDBMsg::BlankSQLCommand);
    }
    if (!IsKeyword(kwRollback)) RaiseTokenExpected(VDBError::TransactionRollbackKeyword, "ROLLBACK");
}

void TVDBSQLRollback::Execute(TVDBDataSet* AQuery, bool, bool, bool&, TVDBAO*, TVDBCursor*) {
    RowsAffected = 0;
    OnQueryDatabase(AQuery, VDBError::TransactionRollbackBlank,
                    [](TVDBDatabase& Db) { Db.Rollback(); });
}
