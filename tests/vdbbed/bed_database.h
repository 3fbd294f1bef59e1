// An engine database for the fixture program, the reliability tests and
// the benchmark: tables created from a definition callback or opened by
// name, a session of its own, and transactions.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/storage/table/testing/test_session.h"
#include "tests/vdbbed/bed_table.h"

class TBedDatabase {
public:
    virtual ~TBedDatabase() = default;

    // A new table; Define fills the cursor's field, index and constraint
    // definitions before it is created.
    virtual std::unique_ptr<TBedTable> CreateTable(
        const std::string& Name, const std::function<void(TVDBCursor&)>& Define) = 0;
    // A table the database already has (created here or by another process).
    virtual std::unique_ptr<TBedTable> OpenTable(const std::string& Name) = 0;
    virtual void StartTransaction() = 0;
    // Flush makes the commit durable (fdatasync) where the database can.
    virtual void Commit(bool Flush) = 0;
    virtual void Rollback() = 0;

    TTestSession Session;
};

// The process-wide in-memory kind: a new, empty database.
std::unique_ptr<TBedDatabase> CreateMemoryBedDatabase();
