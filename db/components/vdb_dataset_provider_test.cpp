// The engine dataset's provider answers over a memory table.
#include <gtest/gtest.h>

#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/test_dataset.h"

namespace {

// Runs the provider methods against a table with one person, Anna. The update handler is first
// absent, then applies inserts only, so both results of PSUpdateRecord appear; the transaction
// test then goes through start and end twice.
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
        EXPECT_EQ(Action, uaFail);
        Seen = Kind;
        if (Kind == ukInsert) Action = uaApplied;
    };
    EXPECT_TRUE(Table.PSUpdateRecord(ukInsert, Table));
    // The handler leaves uaFail in place for a modify, so the result is false.
    EXPECT_FALSE(Table.PSUpdateRecord(ukModify, Table));
    EXPECT_EQ(Seen, ukModify);
    Table.PSReset();
    EXPECT_TRUE(Table.Active());
}

TEST_F(VDBDataSetProviderTest, ATransactionHoldsTheDatabaseUntilItEnds) {
    // The flag must be cleared by commit and rollback alike.
    for (bool Commit : {true, false}) {
        EXPECT_FALSE(Table.PSInTransaction());
        Table.PSStartTransaction();
        EXPECT_TRUE(Table.GetDBFlag(VDBUseFlag::Provider));
        EXPECT_TRUE(Table.PSInTransaction());
        Table.PSEndTransaction(Commit);
        EXPECT_FALSE(Table.GetDBFlag(VDBUseFlag::Provider));
        EXPECT_FALSE(Table.PSInTransaction());
    }
}

}  // namespace
