// START TRANSACTION, COMMIT [FLUSH] and ROLLBACK through the processor, on
// the database component that the query holds.
#include "db/sql/statements/transaction_statements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/components/database/database_component.h"
#include "db/components/datasets/table_maintenance_errors.h"
#include "db/sql/statements/definition_statement_errors.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/testing/definition_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

// Gives each test a table t with the single row a = 1 and a query that keeps its database
// component from one Run to the next. Tests change t through SQL or directly through Append, and
// read the transaction state from the held component.
class TransactionStatementsTest : public TDefinitionTestBed {
protected:
    void SetUp() override {
        TDefinitionTestBed::SetUp();
        CreateRows("t", {"a"}, {{1}});
        // A prepared query holds its database between executions, and
        // with it the transaction.
        Query.SetDBFlag(VDBUseFlag::Query, true);
    }
    void TearDown() override {
        // A test may end, or fail, with its transaction still open. It is rolled back while the
        // query still holds the database, before the flag is cleared below. The null check is
        // needed here because InTransaction dereferences the database unconditionally.
        if (Query.GetDatabase() != nullptr && Query.GetDatabase()->GetInTransaction()) {
            Query.GetDatabase()->Rollback();
        }
        Query.SetDBFlag(VDBUseFlag::Query, false);
        TDefinitionTestBed::TearDown();
    }
    // Relies on the flag set in SetUp: without a held database GetDatabase could return null.
    bool InTransaction() const { return Query.GetDatabase()->GetInTransaction(); }
    // Appends a record with a = Value through a table component.
    void Append(int32_t Value) {
        TVDBTable& Table = NewTable("t");
        Table.Open();
        Table.Append();
        Table.FieldByName("a")->SetAsInteger(Value);
        Table.Post();
        Table.Close();
    }
};

TEST_P(TransactionStatementsTest, RollbackTakesTheChangesBack) {
    Run("START TRANSACTION");
    EXPECT_TRUE(InTransaction());
    Append(2);
    // The uncommitted row is already visible to a query inside the transaction, so its absence
    // after ROLLBACK is the rollback's doing.
    EXPECT_EQ(Run("SELECT a FROM t"), (Strings{"1", "2"}));
    Run("ROLLBACK");
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(Run("SELECT a FROM t"), Strings{"1"});
}

TEST_P(TransactionStatementsTest, AnInsertInsideIsTakenBackByRollback) {
    // The text ends with the transaction still open; the ROLLBACK arrives in a Run of its own.
    Run("START TRANSACTION; INSERT INTO t VALUES (5)");
    EXPECT_EQ(Run("SELECT a FROM t"), (Strings{"1", "5"}));
    Run("ROLLBACK");
    EXPECT_EQ(Run("SELECT a FROM t"), Strings{"1"});
    Run("START TRANSACTION; INSERT INTO t VALUES (6); COMMIT WORK FLUSH");
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(Run("SELECT a FROM t WHERE a = 6"), Strings{"6"});
}

TEST_P(TransactionStatementsTest, CommitKeepsTheChanges) {
    // Each round commits one more row with a = 2, so the four spellings leave 1 and four 2s. A
    // commit that lost its row would show up as a missing 2 in the final list.
    for (const char* Commit : {"COMMIT", "COMMIT WORK", "COMMIT WORK FLUSH", "COMMIT FLUSH"}) {
        Run("START TRANSACTION");
        Append(2);
        Run(Commit);
        EXPECT_FALSE(InTransaction()) << Commit;
    }
    EXPECT_EQ(Run("SELECT a FROM t"), (Strings{"1", "2", "2", "2", "2"}));
}

TEST_P(TransactionStatementsTest, TheTransactionOutlivesTheStatementsText) {
    // The transaction starts in one text and ends in another, with a row appended outside SQL in
    // between.
    Run("START TRANSACTION; SELECT a FROM t");
    EXPECT_TRUE(InTransaction());
    Append(3);
    Run("SELECT a FROM t; ROLLBACK");
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(Run("SELECT a FROM t"), Strings{"1"});
}

TEST_P(TransactionStatementsTest, CommitParsesFlushAnywhereAfterIt) {
    TVDBLexer Lexer("COMMIT WORK FLUSH", nullptr);
    // The command is parsed here without a processor, so the test itself moves the lexer to the
    // statement before Parse looks at the current token.
    Lexer.NextCommand();
    TVDBSQLCommit Commit(Lexer, &Query);
    Commit.Parse();
    EXPECT_TRUE(Commit.Flush);
    TVDBLexer Plain("COMMIT WORK", nullptr);
    Plain.NextCommand();
    TVDBSQLCommit Without(Plain, &Query);
    Without.Parse();
    EXPECT_FALSE(Without.Flush);
}

TEST_P(TransactionStatementsTest, NestingAndMissingTransactionsAreRefused) {
    Run("START TRANSACTION");
    // The refused second START must leave the first transaction open, because the COMMIT below
    // still needs one to end.
    EXPECT_NE(MessageOf("START TRANSACTION").find("Database already in transaction"),
              std::string::npos);
    EXPECT_TRUE(InTransaction());
    Run("COMMIT");
    // With the transaction ended, both statements must report an error; just the presence of a
    // message is checked, not its text.
    EXPECT_NE(MessageOf("COMMIT"), "");
    EXPECT_NE(MessageOf("ROLLBACK"), "");
    EXPECT_FALSE(InTransaction());
}

TEST_P(TransactionStatementsTest, DefinitionsAreRefusedInATransaction) {
    Run("START TRANSACTION");
    // The full message is searched because it has to carry two numbers, while CodeOf in the checks
    // below compares a single code.
    const std::string Message = MessageOf("CREATE TABLE n (a INTEGER)");
    EXPECT_NE(Message.find("30248"), std::string::npos) << Message;
    EXPECT_NE(Message.find("20182"), std::string::npos) << Message;
    EXPECT_EQ(CodeOf("DROP TABLE t"), VDBError::DDLDropFailed);
    EXPECT_EQ(CodeOf("ALTER TABLE t ADD (b INTEGER)"), VDBError::DDLAlterFailed);
    EXPECT_EQ(CodeOf("CREATE INDEX ia ON t (a)"), VDBError::AddIndexInTransaction);
    Run("ROLLBACK");
    // After the rollback the structure is as SetUp left it: no table n, the one column a in t, and
    // no index.
    EXPECT_FALSE(Exists("n"));
    EXPECT_EQ(FieldsOf("t"), Strings{"a:7"});
    EXPECT_EQ(IndexesOf("t"), Strings{});
}

TEST_P(TransactionStatementsTest, ParseErrorsCarryTheirCodes) {
    ExpectCodes({
        {"START", VDBError::TransactionStartEnd},
        {"START WORK", VDBError::TransactionKeyword},
    });
    // The errors arise in Parse, before Execute could have started a transaction.
    EXPECT_FALSE(InTransaction());
}

// The transactions of a database file.
INSTANTIATE_TEST_SUITE_P(Databases, TransactionStatementsTest, ::testing::Values(true),
                         TTableTestBed::ParamName);

// The MEMORY database changes its records in place at once and could not
// take them back: it refuses a transaction instead of reporting a rollback
// that leaves the changes, and the statements around it go on unchanged.
using MemoryTransactionStatementsTest = TransactionStatementsTest;

TEST_P(MemoryTransactionStatementsTest, StartTransactionIsRefused) {
    // Comparing the end of the message leaves the check independent of any text placed before it.
    EXPECT_THAT(MessageOf("START TRANSACTION"),
                ::testing::EndsWith("The MEMORY database keeps no transactions: its changes "
                                    "cannot be rolled back - Native error: 30612"));
    EXPECT_FALSE(InTransaction());
    // The refused START must also stop the rest of the text: 5 is missing from the final list,
    // which holds just the original 1 and the 6 inserted afterwards.
    EXPECT_NE(MessageOf("START TRANSACTION; INSERT INTO t VALUES (5)"), "");
    EXPECT_NE(MessageOf("ROLLBACK"), "");
    EXPECT_NE(MessageOf("COMMIT"), "");
    Run("INSERT INTO t VALUES (6)");
    EXPECT_EQ(Run("SELECT a FROM t"), (Strings{"1", "6"}));
}

// The parameter false selects the MEMORY database, where the suite above passes true for a
// database file. The alias gives these tests a suite name of their own, so neither set runs on the
// other's database.
INSTANTIATE_TEST_SUITE_P(Databases, MemoryTransactionStatementsTest, ::testing::Values(false),
                         TTableTestBed::ParamName);

}  // namespace
