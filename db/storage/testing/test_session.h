// Test doubles for the storage engine's upper neighbours: a session that
// connects to nothing, and query-language services that parse nothing.
//
// Storage tests use them until the local session and the expression
// service of the higher layers exist.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/expression_interface.h"
#include "db/storage/table/session.h"

// A session with an ID and the named-object store; every connection
// operation is a programming error in a storage test.
class TTestSession : public TVDBBaseSession {
public:
    explicit TTestSession(int32_t ID = 0) { SessionID = ID; }

    bool GetConnected() override { return SessionID >= 0; }
    void SetConnected(bool) override { Unexpected("SetConnected"); }
    bool GetRepairMode() override { return false; }
    void SetRepairMode(bool) override { Unexpected("SetRepairMode"); }
    void CreateDatabase() override { Unexpected("CreateDatabase"); }
    void GetTableNames(std::vector<std::string>&) override { Unexpected("GetTableNames"); }
    bool TableExists(const std::string&) override { return Unexpected("TableExists"); }
    void StartTransaction() override { InTransaction = true; }
    void Commit() override { InTransaction = false; }
    void Rollback() override { InTransaction = false; }
    void FlushBuffers() override {}

private:
    [[noreturn]] static bool Unexpected(const char* What) {
        throw std::logic_error(std::string("test session: unexpected ") + What);
    }
};

// Query-language services that know no expressions: every text default is
// a plain literal. Installed for the object's lifetime.
class TTestExpressionServices : public TVDBExpressionServices {
public:
    TTestExpressionServices() { InstallExpressionServices(this); }
    ~TTestExpressionServices() override { InstallExpressionServices(nullptr); }
    TTestExpressionServices(const TTestExpressionServices&) = delete;
    TTestExpressionServices& operator=(const TTestExpressionServices&) = delete;

    std::unique_ptr<TVDBExpression> CreateExpression() override {
        throw std::logic_error("test expression services: no expressions");
    }
    bool IsDefaultValueExpression(const TVDBVariant&) override { return false; }
    std::unique_ptr<TVDBExpression> CreateFilterExpression(TVDBCursor*, const std::string&, bool,
                                                           bool) override {
        return CreateExpression();
    }
    std::unique_ptr<TVDBExpression> CreateLocateExpression(TVDBCursor*, const std::string&,
                                                           const TVariant&, bool, bool) override {
        return CreateExpression();
    }
    std::unique_ptr<TVDBExpression> CreateFieldComparison(TVDBCursor*, const std::string&, uint8_t,
                                                          const TVDBVariant&) override {
        return CreateExpression();
    }
};
