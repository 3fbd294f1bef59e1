// ALTER TABLE and RENAME TABLE through the processor: each action keeps
// the records, each error carries its code, and a failed change leaves
// the table as it was.
#include "db/sql/statements/alter_table_statement.h"

#include <gtest/gtest.h>

#include "db/sql/statements/definition_statement_errors.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/testing/definition_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class AlterTableTest : public TDefinitionTestBed {
protected:
    void SetUp() override {
        TDefinitionTestBed::SetUp();
        CreateRows("t", {"a", "b"}, {{1, 10}, {2, {}}});
    }
    // Run(Text) fails with 30265 around the table component's Inner (0:
    // an error without a code of its own) and leaves the table as it was.
    void ExpectAlterFails(const std::string& Text, int32_t Inner) {
        const std::string Message = MessageOf(Text);
        EXPECT_NE(Message.find("Native error: 30265"), std::string::npos) << Text << ": " << Message;
        if (Inner != 0) {
            EXPECT_NE(Message.find(std::to_string(Inner)), std::string::npos) << Text << ": " << Message;
        }
        EXPECT_EQ(FieldsOf("t"), (Strings{"a:7", "b:7"})) << Text;
        EXPECT_EQ(TableNames(), Strings{"t"}) << Text;
        EXPECT_EQ(Run("SELECT * FROM t"), (Strings{"1|10", "2|NULL"})) << Text;
    }
};

TEST_P(AlterTableTest, AddAppendsFieldsAndKeepsTheRecords) {
    Run("ALTER TABLE t ADD (c STRING(5) DEFAULT 'x', d INTEGER, INDEX (d))");
    EXPECT_EQ(FieldsOf("t"), (Strings{"a:7", "b:7", "c:2(5) DEFAULT \"x\"", "d:7"}));
    EXPECT_EQ(IndexesOf("t"), Strings{"i$d(d)"});
    EXPECT_EQ(Run("SELECT a, b, d FROM t"), (Strings{"1|10|NULL", "2|NULL|NULL"}));
    EXPECT_EQ(Run("ALTER TABLE t ADD (IF NOT EXISTS d INTEGER)"), Strings{"<no cursor>"});
    EXPECT_EQ(FieldsOf("t").size(), 4u);
}

TEST_P(AlterTableTest, AddingAnExistingFieldFails) {
    ExpectAlterFails("ALTER TABLE t ADD (b INTEGER)", VDBError::DDLFieldExists);
}

TEST_P(AlterTableTest, ModifyChangesOnlyTheSettingsGiven) {
    ExpectAlterFails("ALTER TABLE t MODIFY (nosuch INTEGER)", VDBError::DDLModifyFieldNotFound);
    Run("ALTER TABLE t MODIFY (a LARGEINT)");
    EXPECT_EQ(FieldsOf("t"), (Strings{"a:8", "b:7"}));
    Run("ALTER TABLE t MODIFY (a LARGEINT NOT NULL, b INTEGER DEFAULT 4)");
    EXPECT_EQ(FieldsOf("t"), (Strings{"a:8 NOT NULL", "b:7 DEFAULT 4"}));
    EXPECT_EQ(Run("SELECT * FROM t"), (Strings{"1|10", "2|NULL"}));
}

TEST_P(AlterTableTest, DropRemovesFields) {
    CreateRows("w", {"a", "b", "c"}, {{1, 2, 3}});
    Run("ALTER TABLE w DROP (a, b)");
    EXPECT_EQ(FieldsOf("w"), Strings{"c:7"});
    EXPECT_EQ(Run("SELECT * FROM w"), Strings{"3"});
    Run("ALTER TABLE t DROP b");
    EXPECT_EQ(FieldsOf("t"), Strings{"a:7"});
}

TEST_P(AlterTableTest, DroppingAMissingFieldChangesNothing) {
    ExpectAlterFails("ALTER TABLE t DROP (a, nosuch)", 30349);
}

// The rebuild of the table fails on its records: the old table stays.
TEST_P(AlterTableTest, AFailedRebuildLeavesTheTableAsItWas) {
    // A record without b cannot be copied into the new table.
    ExpectAlterFails("ALTER TABLE t MODIFY (b INTEGER NOT NULL)", 0);
    ExpectAlterFails("ALTER TABLE t ADD (c INTEGER, INDEX (nosuch))", VDBError::DDLRestructureFailed);
    EXPECT_EQ(CodeOf("ALTER TABLE nosuch ADD (c INTEGER)"), VDBError::DDLAlterFailed);
}

TEST_P(AlterTableTest, RenameAFieldOrTheTable) {
    Run("ALTER TABLE t RENAME a TO x");
    Run("ALTER TABLE t RENAME COLUMN b TO y");
    EXPECT_EQ(FieldsOf("t"), (Strings{"x:7", "y:7"}));
    EXPECT_EQ(Run("SELECT x, y FROM t"), (Strings{"1|10", "2|NULL"}));
    Run("ALTER TABLE t RENAME TO u");
    EXPECT_FALSE(Exists("t"));
    Run("RENAME TABLE u TO v");
    EXPECT_FALSE(Exists("u"));
    Run("RENAME v TO t");
    EXPECT_EQ(Run("SELECT x, y FROM t"), (Strings{"1|10", "2|NULL"}));
    EXPECT_EQ(CodeOf("ALTER TABLE t RENAME nosuch TO z"), VDBError::DDLAlterFailed);
    EXPECT_EQ(CodeOf("RENAME TABLE nosuch TO z"), VDBError::DDLAlterFailed);
}

TEST_P(AlterTableTest, ParseErrorsCarryTheirCodes) {
    ExpectCodes({
        {"ALTER", VDBError::SQLAlterEnd},
        {"ALTER INDEX i", VDBError::SQLAlterObjectType},
        {"ALTER TABLE", VDBError::DDLAlterBlank},
        {"ALTER TABLE t", VDBError::DDLAlterActionKeyword},
        {"ALTER TABLE t 5", VDBError::DDLAlterActionKeyword},
        {"ALTER TABLE t SELECT", VDBError::DDLAlterAction},
        {"ALTER TABLE t x ADD (c INTEGER)", VDBError::DDLUnexpectedToken},
        {"ALTER TABLE t ADD c INTEGER", VDBError::DDLColumnListParenthesis},
        {"ALTER TABLE t ADD (c)", VDBError::DDLColumnType},
        {"ALTER TABLE t DROP", VDBError::SQLUnexpectedEnd},
        {"ALTER TABLE t DROP (5)", VDBError::SQLNameListFirst},
        {"ALTER TABLE t DROP (a b)", VDBError::DDLColumnOptionEnd},
        {"ALTER TABLE t RENAME", VDBError::SQLUnexpectedEnd},
        {"ALTER TABLE t RENAME a b", VDBError::DDLRenameColumnTo},
        {"ALTER TABLE t RENAME a TO", VDBError::SQLUnexpectedEnd},
        {"ALTER TABLE t RENAME TO", VDBError::SQLUnexpectedEnd},
        {"RENAME", VDBError::SQLRenameEnd},
        {"RENAME TABLE", VDBError::DDLRenameBlank},
        {"RENAME t u", VDBError::DDLUnexpectedToken},
        {"RENAME TABLE t FOR u", VDBError::DDLRenameTo},
    });
    EXPECT_EQ(FieldsOf("t"), (Strings{"a:7", "b:7"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, AlterTableTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
