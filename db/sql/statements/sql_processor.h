// TVDBSQLProcessor: runs the SQL text of a dataset, statement after
// statement, and hands back the rows of the last one.
//
// Each statement is parsed into a command and run at once, before the next
// one is parsed; the rows the statements change are summed. The last
// statement's command stays alive with its operator tree, so the cursor it
// returns stays valid until the next run or until the processor is freed.
// A failing statement stops the run; earlier statements keep their effects.
//
// InstallSQLProcessor() puts it behind the components' processor seam, so
// that a dataset's SQL (PSExecuteStatement, the query component) reaches it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/components/datasets/sql_processor_interface.h"
#include "db/expr/lexer.h"
#include "db/expr/sql_params.h"
#include "db/sql/statements/sql_command.h"

class TVDBSQLProcessor : public TVDBSQLStatementProcessor {
public:
    explicit TVDBSQLProcessor(TVDBDataSet* Query);
    ~TVDBSQLProcessor() override;

    void SetRequestLive(bool Value) override { RequestLive = Value; }
    void SetInMemory(bool Value) override { InMemory = Value; }
    void SetSQLText(const std::string& Text) override { SQLText = Text; }
    TVDBSQLParams& Params() override { return ParamList; }
    TVDBCursor* Execute() override;
    TVDBCursor* ExecSQL() override { return Execute(); }
    int64_t GetRowsAffected() const override { return RowsAffected; }
    bool GetResultReadOnly() const override { return ResultReadOnly; }

    bool ResultReadOnly = false;
    // The command of the last statement run (nil before any run).
    TVDBSQLCommand* LastCommand() const { return Command.get(); }

private:
    bool ParseNextStatement();

    TVDBDataSet* Query;
    bool RequestLive = false;
    bool InMemory = false;
    int64_t RowsAffected = 0;
    std::string SQLText;
    TVDBSQLParams ParamList;
    // Declared before the lexer so that it goes first: it reads the lexer's
    // tokens until freed.
    std::unique_ptr<TVDBLexer> Lexer;
    std::unique_ptr<TVDBSQLCommand> Command;
};

// Installs the processor behind the components' seam, with the expression
// service and the table components behind LASTAUTOINC that the statements
// need (once; repeated calls do nothing more). The program calls it at
// start-up.
void InstallSQLProcessor();
