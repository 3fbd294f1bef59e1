/*
 * Removes a table or empties it, in two steps: Parse reads the target from the tokens, and
 * Execute, which must come second, prepares that table and acts on it. A standard exception from
 * preparing or changing the table is raised again under the statement's own code, with the cause
 * kept only as text.
 */
#include "db/sql/statements/drop_statements.h"

#include "db/components/datasets/vdb_table.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/statements/definition_statement_errors.h"
#include "db/sql/statements/sql_keywords.h"

void TVDBDDLDropTable::Parse() {
    // The processor leaves the cursor on TABLE.
    if (!NextToken()) throw EVDBException(VDBError::DDLDropBlank, VDBMsg::BlankSQLCommand);
    // IF EXISTS is checked for spelling but not remembered, because Execute passes over a missing
    // table with or without it.
    if (IsKeyword(kwIf)) {
        ExpectNextToken(0, -1, nullptr);
        if (!IsKeyword(kwExists)) RaiseTokenExpected(VDBError::DDLDropIfExists, "EXISTS");
        ExpectNextToken(0, -1, nullptr);
    }
    ReadTarget();
    CheckEnd();
}

void TVDBDDLDropTable::Execute(TVDBDataSet* AQuery, bool, bool, bool&, TVDBAO*, TVDBCursor*) {
    RowsAffected = 0;
    try {
        TVDBTargetTable Target = PrepareTable(AQuery, false);
        if (Target.Table->GetExists()) Target.Table->DeleteTable();
    } catch (const std::exception& E) {
        throw EVDBException::CreateFmt(VDBError::DDLDropFailed, "Error dropping table: '%s'",
                                       std::string(E.what()));
    }
}

void TVDBDDLTruncateTable::Parse() {
    // The processor leaves the cursor on TRUNCATE; TABLE is optional.
    if (!NextToken()) throw EVDBException(VDBError::DDLTruncateBlank, VDBMsg::BlankSQLCommand);
    // The test steps past TABLE when it is there; any other word stays current and is read as the
    // target.
    if (IsKeyword(kwTable) && !NextToken()) {
        throw EVDBException(VDBError::DDLTruncateBlank, VDBMsg::BlankSQLCommand);
    }
    ReadTarget();
    CheckEnd();
}

void TVDBDDLTruncateTable::Execute(TVDBDataSet* AQuery, bool, bool, bool&, TVDBAO*, TVDBCursor*) {
    RowsAffected = 0;
    try {
        TVDBTargetTable Target = PrepareTable(AQuery, false);
        // Unlike DROP TABLE, existence is not tested first.
        Target.Table->EmptyTable();
    } catch (const std::exception& E) {
        throw EVDBException::CreateFmt(VDBError::DDLTruncateFailed, "Error truncating table: '%s'",
                                       std::string(E.what()));
    }
}
