// CREATE [UNIQUE] INDEX name ON target (column [ASC|DESC] [CASE|NOCASE],
// ...) and DROP INDEX [database file .] table . index: add or delete one
// index of a stored table through the table component, whose errors reach
// the caller as they are.
#pragma once

#include <string>
#include <vector>

#include "db/sql/statements/table_definition_statement.h"

class TVDBDDLCreateIndex : public TVDBSQLCommand {
public:
    using TVDBSQLCommand::TVDBSQLCommand;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;

    bool Unique = false;
    std::string IndexName;
    std::string DatabaseFileName;
    std::string TableName;
    std::string Alias;
    std::string Password;
    std::vector<TVDBIndexField> Fields;
};

class TVDBDDLDropIndex : public TVDBSQLCommand {
public:
    using TVDBSQLCommand::TVDBSQLCommand;

    void Parse() override;
    void Execute(TVDBDataSet* Query, bool IsTopLevel, bool RequestLive, bool& ResultReadOnly,
                 TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;

    std::string IndexName;
    std::string DatabaseFileName;
    std::string TableName;
    std::string Alias;
    std::string Password;
};
