// START TRANSACTION, COMMIT [FLUSH] and ROLLBACK: the transaction of the
// database component the query works on. The transaction belongs to that
// component, so it stays open across statements and executions until a
// COMMIT or ROLLBACK ends it.
#pragma once

#include "db/sql/statements/sql_command.h"

class TVDBSQLStartTransaction : public TVDBSQLCommand {
public:
    using TVDBSQLCommand::TVDBSQLCommand;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;
};

class TVDBSQLCommit : public TVDBSQLCommand {
public:
    using TVDBSQLCommand::TVDBSQLCommand;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;

    bool Flush = false;
};

class TVDBSQLRollback : public TVDBSQLCommand {
public:
    using TVDBSQLCommand::TVDBSQLCommand;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;
};
