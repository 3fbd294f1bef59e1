/*
 * Checks the installation seam without a real statement processor: a small fake service hands out
 * a fake processor that returns no rows. The installed pointer is shared by the whole process, so
 * each test sets the state it needs.
 */
#include "db/components/datasets/sql_processor_interface.h"

#include <gtest/gtest.h>

#include "db/foundation/errors/exception.h"
#include "db/foundation/testing/error_code_of_test_util.h"

namespace {

class TNoRowsProcessor : public TVDBSQLStatementProcessor {
public:
    void SetRequestLive(bool) override {}
    void SetInMemory(bool) override {}
    void SetSQLText(const std::string& Text) override { LastText = Text; }
    TVDBSQLParams& Params() override { throw EVDBException(1, "no parameters here"); }
    TVDBCursor* Execute() override { return nullptr; }
    TVDBCursor* ExecSQL() override { return nullptr; }
    int64_t GetRowsAffected() const override { return 0; }
    std::string LastText;
};

// Counts the factory calls, so that a test can tell that its own instance was asked, and how
// often.
class TTestServices : public TVDBSQLProcessorServices {
public:
    std::unique_ptr<TVDBSQLStatementProcessor> CreateProcessor(TVDBDataSet*) override {
        ++Created;
        return std::make_unique<TNoRowsProcessor>();
    }
    int Created = 0;
};

TEST(SQLProcessorSeam, RunningSQLBeforeTheProcessorIsInstalledIsAClearError) {
    // An earlier test in the same process may have installed services, so they are removed before
    // the check.
    InstallSQLProcessorServices(nullptr);
    EXPECT_FALSE(SQLProcessorServicesInstalled());
    EXPECT_EQ(NativeErrorOf([&] { CreateSQLProcessor(nullptr); }), VDBError::SQLProcessorMissing);
}

TEST(SQLProcessorSeam, TheInstalledServicesCreateEachQuerysProcessor) {
    TTestServices Services;
    InstallSQLProcessorServices(&Services);
    auto Processor = CreateSQLProcessor(nullptr);
    ASSERT_NE(Processor, nullptr);
    EXPECT_EQ(Services.Created, 1);
    // Services lives on this test's stack, so its pointer must not stay installed after the
    // return.
    InstallSQLProcessorServices(nullptr);
}

}  // namespace
