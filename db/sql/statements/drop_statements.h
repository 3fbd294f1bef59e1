// DROP TABLE [IF EXISTS] target and TRUNCATE [TABLE] target: delete a
// table, or every record of it, through the table component. A table
// that does not exist is never an error for DROP TABLE.
#pragma once

#include "db/sql/statements/table_definition_statement.h"

class TVDBDDLDropTable : public TVDBDDLTableManipulation {
public:
    using TVDBDDLTableManipulation::TVDBDDLTableManipulation;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;
};

class TVDBDDLTruncateTable : public TVDBDDLTableManipulation {
public:
    using TVDBDDLTableManipulation::TVDBDDLTableManipulation;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;
};
