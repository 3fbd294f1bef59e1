// What the dataset components need of the SQL statement processor.
//
// The query component lives here, below the relational operators and the
// statement processor of db/sql, yet it must run SQL text. So the
// components see the processor only through this interface: db/sql/statements
// derives its processor from TVDBSQLStatementProcessor and installs a factory
// at start. Until it is installed, a query that runs SQL fails with a clear
// error instead of returning no rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TVDBCursor;     // the storage engine's abstract cursor
class TVDBSQLParams;  // the named parameter values a query fills before it runs
class TVDBDataSet;    // the engine dataset (the query component, a provider)

namespace VDBError {
// An SQL text was run before the statement processor was installed.
inline constexpr int32_t SQLProcessorMissing = 30603;
}  // namespace VDBError

// One dataset's processor. The statements run on the database the dataset
// holds while a use flag of it is set. The dataset sets the options and the
// text once, then for each run refills the parameters and calls Execute or
// ExecSQL.
class TVDBSQLStatementProcessor {
public:
    virtual ~TVDBSQLStatementProcessor() = default;

    virtual void SetRequestLive(bool RequestLive) = 0;
    virtual void SetInMemory(bool InMemory) = 0;
    virtual void SetSQLText(const std::string& Text) = 0;
    virtual TVDBSQLParams& Params() = 0;

    // Runs every statement of the text in order. The cursor of a last
    // statement that returns rows, or null; it belongs to the processor and
    // is valid until the next run or until the processor is freed.
    virtual TVDBCursor* Execute() = 0;
    // The same run, for a query that opens no cursor.
    virtual TVDBCursor* ExecSQL() = 0;
    // Rows changed by all statements of the last run.
    virtual int64_t GetRowsAffected() const = 0;
    // Whether the last run's result cursor must not be edited; a processor
    // that cannot say so keeps it read-only.
    virtual bool GetResultReadOnly() const { return true; }
};

// The statement processor's side of the bargain, installed once at start-up.
class TVDBSQLProcessorServices {
public:
    virtual ~TVDBSQLProcessorServices() = default;
    virtual std::unique_ptr<TVDBSQLStatementProcessor> CreateProcessor(TVDBDataSet* DataSet) = 0;
};

// Services stays owned by the caller and must outlive every use; nil
// uninstalls.
void InstallSQLProcessorServices(TVDBSQLProcessorServices* Services);
bool SQLProcessorServicesInstalled();

// A processor for the dataset; raises SQLProcessorMissing before the
// services are installed.
std::unique_ptr<TVDBSQLStatementProcessor> CreateSQLProcessor(TVDBDataSet* DataSet);
