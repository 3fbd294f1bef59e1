// CREATE TABLE [IF NOT EXISTS] target ( column or index clause, ... ):
// creates the table through the table component from the column
// definitions and index clauses.
#pragma once

#include "db/sql/statements/table_definition_statement.h"

class TVDBDDLCreateTable : public TVDBDDLTableManipulation {
public:
    using TVDBDDLTableManipulation::TVDBDDLTableManipulation;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;

    bool IfNotExists = false;
};
