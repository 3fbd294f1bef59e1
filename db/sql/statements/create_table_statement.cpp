#include "db/sql/statements/create_table_statement.h"

#include "db/components/datasets/vdb_table.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/statements/definition_statement_errors.h"
#include "db/sql/statements/sql_keywords.h"

void TVDBDDLCreateTable::Parse() {
    // The processor leaves the cursor on TABLE.
    if (!NextToken()) throw EVDBException(VDBError::DDLCreateBlank, VDBMsg::BlankSQLCommand);
    if (IsKeyword(kwIf)) {
        ExpectNextToken(0, -1, nullptr);
        if (!IsKeyword(kwNot)) RaiseTokenExpected(VDBError::DDLCreateIfNot, "NOT");
        ExpectNextToken(0, -1, nullptr);
        if (!IsKeyword(kwExists)) RaiseTokenExpected(VDBError::DDLCreateIfExists, "EXISTS");
        IfNotExists = true;
        ExpectNextToken(0, -1, nullptr);
    }
    ReadTarget();
    ParseColumnList();
    CheckEnd();
}

void TVDBDDLCreateTable::Execute(TVDBDataSet* AQuery, bool, bool, bool&, TVDBAO*, TVDBCursor*) {
    RowsAffected = 0;
    TVDBTargetTable Target = PrepareTable(AQuery, true);
    TVDBTable& Table = *Target.Table;
    if (Table.GetExists()) {
        if (IfNotExists) return;
        throw EVDBException::CreateFmt(VDBError::DDLTableExists,
                                       "Cannot create table. Table '%s' already exists", TableName);
    }
    try {
        BuildIndexDefs(Table);
        Table.CreateTable();
    } catch (const std::exception& E) {
        throw EVDBException::CreateFmt(VDBError::DDLCreateFailed, "Error creating table: '%s'",
                                       std::string(E.what()));
    }
}
