// LASTAUTOINC in a statement reads the table's counter through a table
// component on the statement's database, as the program installs it.
#include <gtest/gtest.h>

#include "db/sql/testing/definition_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class LastAutoincStatementTest : public TDefinitionTestBed {};

TEST_P(LastAutoincStatementTest, ReadsTheLastValueTheTableGave) {
    Run("CREATE TABLE t (Id AUTOINC(INTEGER, INCREMENT 5, STARTVALUE 100), k INTEGER)");
    Run("INSERT INTO t (k) VALUES (1); INSERT INTO t (k) VALUES (2)");
    EXPECT_EQ(Run("SELECT LASTAUTOINC(t, Id) FROM t WHERE k = 1"), Strings{"110"});
    Run("INSERT INTO t (k) VALUES (3)");
    EXPECT_EQ(Run("SELECT k FROM t WHERE Id = LASTAUTOINC(t, id)"), Strings{"3"});
}

TEST_P(LastAutoincStatementTest, AnUnknownFieldOrTableIsRefused) {
    Run("CREATE TABLE t (Id AUTOINC, k INTEGER)");
    Run("INSERT INTO t (k) VALUES (1)");
    EXPECT_EQ(CodeOf("SELECT LASTAUTOINC(t, Nope) FROM t"), 30337);
    EXPECT_NE(CodeOf("SELECT LASTAUTOINC(missing, Id) FROM t"), 0);
    // The table is usable afterwards: the refused reads closed what they opened.
    Run("DROP TABLE t");
    EXPECT_NE(CodeOf("SELECT * FROM t"), 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, LastAutoincStatementTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
