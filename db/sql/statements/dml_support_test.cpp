// A statement's clean-up that fails after the statement's own failure (a
// rollback) or on the way out (a table unlock) leaves the caller with the
// statement's error and puts its own in the engine's log, never nowhere.
#include "db/sql/statements/dml_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/testing/test_session.h"
#include "db/storage/testing/test_table.h"

namespace {

constexpr int32_t UnlockFailure = 41001;
constexpr int32_t RollbackFailure = 41002;

// A cursor whose unlocks and rollback fail.
class TFailingCleanupCursor : public TTestCursor {
public:
    using TTestCursor::TTestCursor;
    bool UnlockTable(uint8_t LockType) override {
        throw EVDBException(UnlockFailure, "unlock of type " + std::to_string(LockType));
    }
    void RollbackAutoTransaction() override { throw EVDBException(RollbackFailure, "rollback"); }
};

std::vector<int32_t>& Logged() {
    static std::vector<int32_t> Codes;
    return Codes;
}

class StatementCleanup : public ::testing::Test {
protected:
    void SetUp() override {
        Logged().clear();
        Previous =
            SetEngineLogSink([](int32_t Code, std::string_view) { Logged().push_back(Code); });
    }
    void TearDown() override { SetEngineLogSink(Previous); }

    TTestDatabaseData Database;
    TTestTableData* Table = new TTestTableData(&Database, "T");  // owned by Database
    TTestSession Session;
    TFailingCleanupCursor Cursor{*Table, Session};
    TVDBEngineLogSink Previous = nullptr;
};

TEST_F(StatementCleanup, UnlocksThatFailOnTheWayOutAreLogged) {
    { TVDBStatementTableLocks Locks(Cursor, 20225, false); }
    // The commit lock and the write lock.
    EXPECT_EQ(Logged(), (std::vector<int32_t>{UnlockFailure, UnlockFailure}));
}

TEST_F(StatementCleanup, ARollbackThatFailsAfterTheWorkIsLoggedAndTheWorksErrorPasses) {
    try {
        RunInAutoTransaction(Cursor, [] { throw std::runtime_error("the work"); });
        FAIL() << "the work's error did not pass";
    } catch (const std::runtime_error& Error) {
        EXPECT_STREQ(Error.what(), "the work");
    }
    EXPECT_EQ(Logged(), std::vector<int32_t>{RollbackFailure});
}

}  // namespace
