// CREATE INDEX and DROP INDEX through the processor: the index made, the
// table component's errors passed on as they are, and each parse error.
#include "db/sql/statements/index_statements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/components/local/definition_conversions.h"
#include "db/sql/statements/definition_statement_errors.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/testing/definition_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

// Every test starts from a fresh table t that has no index and holds (y, 1), (X, 2) and (x, 3).
// The keys X and x differ only in letter case, so the same rows suit a unique index that heeds
// case and rule out one that ignores it.
class IndexStatementsTest : public TDefinitionTestBed {
protected:
    void SetUp() override {
        TDefinitionTestBed::SetUp();
        CreateTable("t", {{"a", adtString, 10}, {"b", adtInteger}}, {},
                    {{Text("y"), Int(1)}, {Text("X"), Int(2)}, {Text("x"), Int(3)}});
    }
};

TEST_P(IndexStatementsTest, CreateIndexAddsItWithItsColumnOptions) {
    Run("CREATE UNIQUE INDEX ix ON t (a DESC NOCASE, b)");
    Run("CREATE INDEX ib ON t (b ASC CASE)");
    // The unique index stands although X and x are equal under NOCASE, because b is part of the
    // key: (x, 2) and (x, 3) still differ. ASC and CASE leave no mark in the text for ib, as they
    // only spell out the defaults.
    EXPECT_EQ(IndexesOf("t"), (Strings{"ix(a;b) unique desc(a) nocase(a)", "ib(b)"}));
    EXPECT_EQ(Run("SELECT b FROM t ORDER BY b DESC"), (Strings{"3", "2", "1"}));
    EXPECT_EQ(Processor->GetRowsAffected(), 0);
}

TEST_P(IndexStatementsTest, TheTableComponentsErrorsArePassedOn) {
    EXPECT_EQ(CodeOf("CREATE INDEX ix ON t (nosuch)"), VDBError::IndexFieldMissing);
    EXPECT_NE(CodeOf("DROP INDEX t.nosuch"), 0);
    EXPECT_NE(CodeOf("CREATE INDEX ix ON nosuch (a)"), 0);
    EXPECT_EQ(IndexesOf("t"), Strings{});
}

// The rows already hold "X" and "x": a unique index that ignores letter
// case, or a primary one, cannot stand over them, and a refused index
// leaves no trace behind (neither its definition nor its key constraint).
TEST_P(IndexStatementsTest, AUniqueIndexOverRepeatedKeysIsRefusedAndLeavesNothing) {
    EXPECT_EQ(MessageOf("CREATE UNIQUE INDEX ix ON t (a NOCASE)"),
              "Constraint unique 'C_Unique$a' violated. Duplicate found. - Native error: 30320");
    EXPECT_EQ(IndexesOf("t"), Strings{});
    // A key constraint left over from the refused index would reject this third spelling of the
    // same key. The three starting rows and this one make 4.
    Run("INSERT INTO t (a, b) VALUES ('x', 4)");
    EXPECT_EQ(Run("SELECT COUNT(*) FROM t"), Strings{"4"});
    // The name ix is free again, and without UNIQUE the repeated keys are no obstacle.
    Run("CREATE INDEX ix ON t (a NOCASE)");
    EXPECT_EQ(IndexesOf("t"), Strings{"ix(a) nocase(a)"});
    // X|2 must stay out: an index that ignores case may not widen a comparison that heeds it.
    EXPECT_EQ(Run("SELECT a, b FROM t WHERE a = 'x' ORDER BY b"),
              (Strings{"x|3", "x|4"}));
}

TEST_P(IndexStatementsTest, AUniqueIndexOverDistinctKeysStillBuilds) {
    Run("CREATE UNIQUE INDEX ix ON t (a)");
    EXPECT_EQ(IndexesOf("t"), Strings{"ix(a) unique"});
    EXPECT_THAT(MessageOf("INSERT INTO t (a, b) VALUES ('x', 4)"),
                ::testing::EndsWith("'C_Unique$a' violated. Duplicate found. - Native error: 30320"));
}

TEST_P(IndexStatementsTest, DropIndexDeletesIt) {
    // Two indexes are made so that the drop can be seen to remove the named one and spare the
    // other.
    Run("CREATE INDEX ix ON t (a); CREATE INDEX iy ON t (b)");
    Run("DROP INDEX t.ix");
    EXPECT_EQ(IndexesOf("t"), Strings{"iy(b)"});
}

TEST_P(IndexStatementsTest, ParseErrorsCarryTheirCodes) {
    // An unquoted password gives a different code depending on whether DROP INDEX names a database
    // file. The end of the text where the column list should open gives the same code as a wrong
    // token there.
    ExpectCodes({
        {"CREATE UNIQUE", VDBError::SQLUnexpectedEnd},
        {"CREATE UNIQUE 5", VDBError::DDLIndexKeyword},
        {"CREATE UNIQUE TABLE t (a INTEGER)", VDBError::DDLIndexExpected},
        {"CREATE INDEX 5 ON t (a)", VDBError::DDLIndexName},
        {"CREATE INDEX ix 5 t (a)", VDBError::DDLIndexOnKeyword},
        {"CREATE INDEX ix FROM t (a)", VDBError::DDLIndexOn},
        {"CREATE INDEX ix ON t a", VDBError::DDLIndexParenthesis},
        {"CREATE INDEX ix ON t", VDBError::DDLIndexParenthesis},
        {"CREATE INDEX ix ON t (5)", VDBError::DDLIndexField},
        {"CREATE INDEX ix ON t (a, PASSWORD x)", VDBError::DDLIndexPassword},
        {"CREATE INDEX ix ON t (a, PASSWORD 'x' b)", VDBError::DDLIndexPasswordEnd},
        {"DROP INDEX", VDBError::DDLDropIndexEnd},
        {"DROP INDEX ix", VDBError::DDLDropIndexTable},
        {"DROP INDEX 'f.vdb'.t.", VDBError::DDLDropIndexName},
        {"DROP INDEX t.ix PASSWORD x", VDBError::SQLTablePassword},
        {"DROP INDEX 'f.vdb'.t.ix PASSWORD x", VDBError::DDLDropIndexPassword},
    });
    EXPECT_EQ(IndexesOf("t"), Strings{});
}

// The message names the token after the table, with its line and column.
TEST_P(IndexStatementsTest, AWordInPlaceOfTheColumnListIsNamed) {
    // Column 22 is where the final a stands, counted from 1.
    EXPECT_EQ(MessageOf("CREATE INDEX ix ON t a"),
              "'(' symbol expected, but 'a' found at line 1, column 22 - Native error: 30273");
}

INSTANTIATE_TEST_SUITE_P(Databases, IndexStatementsTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
