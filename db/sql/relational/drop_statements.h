// DROP TABLE [IF EXISTS] target and TRUNCATE [TABLE] target: delete a
// table, or every record of it, through the table component. Dropping a
// table that does not exist fails (30250), as the caller asked for
// something that did not happen; IF EXISTS makes it do nothing instead.
#pragma once

#include "db/sql/relational/table_definition_statement.h"

class TVDBDDLDropTable : public TVDBDDLTableManipulation {
public:
    using TVDBDDLTableManipulation::TVDBDDLTableManipulation;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;

private:
    bool IfExists = false;
};

class TVDBDDLTruncateTable : public TVDBDDLTableManipulation {
public:
    using TVDBDDLTableManipulation::TVDBDDLTableManipulation;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;
};
