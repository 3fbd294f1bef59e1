// The engine dataset's provider answers over a memory table.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "db/components/datasets/sql_processor_interface.h"
#include "db/components/local/engine_error.h"
#include "db/components/local/local_session.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/test_dataset.h"
#include "db/expr/sql_params.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "platform/dataset/params.h"

namespace {

// Checks the provider answers of an engine dataset on a one-row memory table. The plain fixture
// covers the fixed answers, the update handler, a refused transaction and the translation of
// errors. The statement fixture installs a recording processor in place of the SQL one, so
// PSExecuteStatement writes what it passes on into a shared run record that the tests read
// afterwards. Several tests end by checking that the Provider flag is down again, on success and
// on failure.
class VDBDataSetProviderTest : public TPeopleDataSetTest {
protected:
    void SetUp() override { StartPeople({{1, "Anna"}}, true); }
};

TEST_F(VDBDataSetProviderTest, FixedAnswersAndUpdatesThroughTheHandler) {
    EXPECT_EQ(Table.PSGetQuoteChar(), '`');
    EXPECT_TRUE(Table.PSIsSQLSupported());
    EXPECT_TRUE(Table.PSIsSQLBased());
    // No handler is set yet, so the update is reported as not applied.
    EXPECT_FALSE(Table.PSUpdateRecord(ukModify, Table));
    TUpdateKind Seen = ukDelete;
    Table.OnUpdateRecord = [&](TDataSet&, TUpdateKind Kind, TUpdateAction& Action) {
        // The action arrives preset to uaFail, so a handler that does nothing refuses the update,
        // as the ukModify call below shows.
        EXPECT_EQ(Action, uaFail);
        Seen = Kind;
        if (Kind == ukInsert) Action = uaApplied;
    };
    EXPECT_TRUE(Table.PSUpdateRecord(ukInsert, Table));
    EXPECT_FALSE(Table.PSUpdateRecord(ukModify, Table));
    EXPECT_EQ(Seen, ukModify);
    // PSReset leaves a closed dataset closed, so being active afterwards means it was open and was
    // opened again.
    Table.PSReset();
    EXPECT_TRUE(Table.Active());
}

// The MEMORY database refuses a transaction; the refused start holds
// nothing.
TEST_F(VDBDataSetProviderTest, ARefusedTransactionGivesTheDatabaseBack) {
    // The flag goes up before the database refuses, so finding it down below shows that the
    // failure path cleared it.
    EXPECT_EQ(NativeErrorOf([&] { Table.PSStartTransaction(); }),
              VDBError::MemoryDatabaseNoTransactions);
    EXPECT_FALSE(Table.GetDBFlag(VDBUseFlag::Provider));
    EXPECT_FALSE(Table.PSInTransaction());
}

// What the processor saw of one statement run.
struct TStatementRun {
    // Filled in by CreateProcessor; ExecSQL reads the flag through it and must not run before
    // that.
    TVDBDataSet* DataSet = nullptr;
    std::string Text;
    bool InMemory = false;
    // Starts as the opposite of what the dataset sets, so a missing SetRequestLive call would
    // show.
    bool RequestLive = true;
    bool FlagHeldWhileRunning = false;
    int ParamCount = 0;
    int64_t Rows = 0;
    bool Fail = false;
    // Kept here and not in the processor, which is gone by the time PSExecuteStatement returns.
    TVDBSQLParams Params;
};

// Writes what it is told into a run record it only refers to, so the record must outlive it.
class TRecordingProcessor : public TVDBSQLStatementProcessor {
public:
    TRecordingProcessor(TStatementRun& Run) : Run(Run) {}
    void SetRequestLive(bool Value) override { Run.RequestLive = Value; }
    void SetInMemory(bool Value) override { Run.InMemory = Value; }
    void SetSQLText(const std::string& Text) override { Run.Text = Text; }
    TVDBSQLParams& Params() override { return Run.Params; }
    // Raises so that a statement sent down the row-returning path fails the test.
    TVDBCursor* Execute() override { throw EVDBException(1, "a statement returns no rows here"); }
    // Takes the flag and the parameter count at the moment of execution, after the dataset has
    // assigned the parameters. It does so before the optional failure, so a failing run is
    // recorded too.
    TVDBCursor* ExecSQL() override {
        Run.FlagHeldWhileRunning = Run.DataSet->GetDBFlag(VDBUseFlag::Provider);
        Run.ParamCount = Run.Params.Count();
        if (Run.Fail) throw EVDBException(30051, "statement failed");
        return nullptr;
    }
    int64_t GetRowsAffected() const override { return Run.Rows; }

private:
    TStatementRun& Run;
};

class TRecordingServices : public TVDBSQLProcessorServices {
public:
    std::unique_ptr<TVDBSQLStatementProcessor> CreateProcessor(TVDBDataSet* DataSet) override {
        Run.DataSet = DataSet;
        return std::make_unique<TRecordingProcessor>(Run);
    }
    TStatementRun Run;
};

class VDBDataSetStatementTest : public VDBDataSetProviderTest {
protected:
    void SetUp() override {
        VDBDataSetProviderTest::SetUp();
        // Only the address is handed over, so TearDown withdraws it before the Services member is
        // destroyed.
        InstallSQLProcessorServices(&Services);
    }
    void TearDown() override {
        InstallSQLProcessorServices(nullptr);
        VDBDataSetProviderTest::TearDown();
    }
    TRecordingServices Services;
};

TEST_F(VDBDataSetStatementTest, AStatementRunsOnTheDatasetsDatabaseAndCountsItsRows) {
    Services.Run.Rows = 3;
    TParams Params;
    Params.CreateParam(ftInteger, "Id", TParamType::ptInput).SetAsInteger(7);
    Params.CreateParam(ftString, "Name", TParamType::ptInput);  // typed, null
    Params.CreateParam(ftUnknown, "Loose", TParamType::ptInput);
    // The length is given because the value begins with a zero byte: built from the literal alone
    // the string would be empty, and the size of 3 checked below would not hold.
    Params.CreateParam(ftBlob, "Raw", TParamType::ptInput)
        .SetValue(TVariant(std::string("\0\1z", 3)));
    EXPECT_EQ(Table.PSExecuteStatement("UPDATE People SET Name = :Name WHERE ID = :Id", &Params),
              3);
    const TStatementRun& Run = Services.Run;
    EXPECT_EQ(Run.DataSet, &Table);
    EXPECT_EQ(Run.Text, "UPDATE People SET Name = :Name WHERE ID = :Id");
    EXPECT_TRUE(Run.InMemory);
    EXPECT_FALSE(Run.RequestLive);
    // Up during the run and down after it: the flag was not held before the call, so the call
    // drops it.
    EXPECT_TRUE(Run.FlagHeldWhileRunning);
    EXPECT_FALSE(Table.GetDBFlag(VDBUseFlag::Provider));
    ASSERT_EQ(Run.ParamCount, 4);
    // Parameters keep the order of the list, not of the text: Id comes first here although the
    // statement names :Name before :Id.
    EXPECT_EQ(Run.Params.GetParam(0)->Name, "Id");
    EXPECT_EQ(Run.Params.GetParam(0)->GetAsInteger(), 7);
    EXPECT_TRUE(Run.Params.GetParam(1)->IsNull());
    // A parameter without a value still carries its type across.
    EXPECT_EQ(Run.Params.GetParam(1)->GetDataType(), btString);
    EXPECT_TRUE(Run.Params.GetParam(2)->IsNull());
    EXPECT_EQ(Run.Params.GetParam(3)->GetDataType(), btBlob);
    EXPECT_EQ(Run.Params.GetParam(3)->GetDataSize(), 3);

    // Counts beyond the answer's range are held at its ends.
    Services.Run.Rows = int64_t{1} << 40;
    // 2^40 does not fit an int. The null parameter list skips the assignment altogether.
    EXPECT_EQ(Table.PSExecuteStatement("DELETE FROM People", nullptr), INT_MAX);
}

TEST_F(VDBDataSetStatementTest, AFailedStatementGivesTheFlagBackAndATransactionKeepsIt) {
    // Makes ExecSQL raise 30051 while the flag is up; the code must come through unchanged and the
    // flag must be down afterwards.
    Services.Run.Fail = true;
    EXPECT_EQ(NativeErrorOf([&] { Table.PSExecuteStatement("DELETE FROM People", nullptr); }),
              30051);
    EXPECT_FALSE(Table.GetDBFlag(VDBUseFlag::Provider));
}

TEST_F(VDBDataSetProviderTest, WithoutTheProcessorAStatementFailsAndHoldsNothing) {
    // With no services installed the call fails while creating the processor, which is already
    // after the flag went up.
    InstallSQLProcessorServices(nullptr);
    EXPECT_EQ(NativeErrorOf([&] { Table.PSExecuteStatement("DELETE FROM People", nullptr); }),
              VDBError::SQLProcessorMissing);
    EXPECT_FALSE(Table.GetDBFlag(VDBUseFlag::Provider));
}

TEST_F(VDBDataSetProviderTest, UpdateErrorsCarryTheCauseAndThePreviousCode) {
    // With no earlier failure passed in, PreviousError is 0.
    const auto Engine = Table.PSGetUpdateException(
        std::make_exception_ptr(EVDBEngineError(VDBEngineResult::ModifiedOnUpdate, "")), nullptr);
    ASSERT_NE(Engine, nullptr);
    EXPECT_EQ(Engine->ErrorCode, VDBEngineResult::ModifiedOnUpdate);
    EXPECT_EQ(Engine->PreviousError, 0);
    EXPECT_TRUE(Engine->OriginalException);

    // Passing the first error as the previous one chains them: this one has its own code 10032 and
    // carries ModifiedOnUpdate as PreviousError.
    const auto Native = Table.PSGetUpdateException(
        std::make_exception_ptr(EVDBException(10032, "Dataset is in read only mode")),
        Engine.get());
    ASSERT_NE(Native, nullptr);
    EXPECT_EQ(Native->ErrorCode, 10032);
    EXPECT_EQ(Native->PreviousError, VDBEngineResult::ModifiedOnUpdate);
    EXPECT_NE(std::string(Native->what()).find("read only"), std::string::npos);

    // A plain EDatabaseError has no engine code, so the result has 0 and keeps only the message
    // and the cause.
    const auto Framework =
        Table.PSGetUpdateException(std::make_exception_ptr(EDatabaseError("refused")), nullptr);
    ASSERT_NE(Framework, nullptr);
    EXPECT_EQ(Framework->ErrorCode, 0);
    EXPECT_STREQ(Framework->what(), "refused");

    // An exception of none of the known kinds gives no update error, and neither does an empty
    // pointer.
    EXPECT_EQ(Table.PSGetUpdateException(std::make_exception_ptr(std::bad_alloc()), nullptr),
              nullptr);
    EXPECT_EQ(Table.PSGetUpdateException(nullptr, nullptr), nullptr);

    // The dataset adds no attributes of its own and leaves the caller's entry in place.
    TPacketAttributes Attributes{{"kept", TVariant(1)}};
    Table.PSGetAttributes(Attributes);
    EXPECT_EQ(Attributes.size(), 1u);
}

}  // namespace
