// INSERT through the processor: VALUES rows, column lists, INSERT ...
// SELECT, the parse and count errors, and that a statement which fails
// half-way leaves no row of its own behind, on both kinds of database.
#include "db/sql/statements/insert_statement.h"

#include <gtest/gtest.h>

#include "db/components/datasets/vdb_table.h"
#include "db/components/local/engine_error.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

// The starting data feeds the later cases: t holds the one row (1, 10, one) with A as its primary
// key, so a second 1 is a duplicate, and Name takes 8 characters, so longer text is refused. The
// last row of u has a Null in Y, to be copied along.
class InsertStatementTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateTable("t", {{"A", adtInteger}, {"B", adtInteger}, {"Name", adtString, 8}},
                    {{"PK", {"A"}, true}}, {{Int(1), Int(10), Text("one")}});
        CreateRows("u", {"X", "Y"}, {{5, 50}, {6, 60}, {7, {}}});
    }
    Strings All() { return Run("SELECT * FROM t ORDER BY A"); }
    // Run leaves its processor behind, so the count read here belongs to the text just run.
    int64_t Affected(const std::string& Text) {
        Run(Text);
        return Processor->GetRowsAffected();
    }
};

TEST_P(InsertStatementTest, ValuesRowsAreInsertedAndCounted) {
    EXPECT_EQ(Affected("INSERT INTO t VALUES (2, 20, 'two'), (3, 30, 'three')"), 2);
    EXPECT_EQ(All(), (Strings{"1|10|one", "2|20|two", "3|30|three"}));
    // A column list fills the named fields; the rest stay Null.
    EXPECT_EQ(Affected("INSERT INTO t (Name, A) VALUES ('four', 2 * 2)"), 1);
    // The list names the fields out of table order and the key is calculated as 2 * 2, so both the
    // mapping by name and the evaluation of values show in this row.
    EXPECT_EQ(Run("SELECT A, B, Name FROM t WHERE A = 4"), (Strings{"4|NULL|four"}));
    // Fewer values than fields fill the first fields.
    Run("INSERT INTO t VALUES (5)");
    EXPECT_EQ(Run("SELECT * FROM t WHERE A = 5"), (Strings{"5|NULL|NULL"}));
}

// A text INSERT writes into a memo field reads back through the table
// component as the same characters, whatever kind of memo holds it.
TEST_P(InsertStatementTest, TextInsertedIntoAMemoFieldReadsBackAsWritten) {
    // The statements below bring text into the two memo fields by different routes: literals, a
    // string column from a query, joined strings, a parameter, an UPDATE and a copy from one memo
    // to another.
    Run("CREATE TABLE m (Id INTEGER, Plain MEMO, Formatted FORMATTEDMEMO)");
    Run("INSERT INTO m VALUES (1, 'abc', 'abc')");
    Run("INSERT INTO m (Id, Formatted) SELECT 2, Name FROM t");
    Run("INSERT INTO m (Id, Formatted, Plain) VALUES (3, 'a' + 'bc', 'ab' + 'c')");
    // Run takes only text, so a statement with parameters needs a processor set up by hand.
    Processor = std::make_unique<TVDBSQLProcessor>(&Query);
    TVDBSQLParam* Param = Processor->Params().AddParam();
    Param->Name = "P";
    Param->SetAsString("abc");
    // One parameter named P serves both places where :P appears.
    Processor->SetSQLText("INSERT INTO m (Id, Formatted, Plain) VALUES (4, :P, :P)");
    Processor->Execute();
    Run("INSERT INTO m (Id, Formatted, Plain) VALUES (5, 'x', 'x')");
    Run("UPDATE m SET Formatted = 'abc', Plain = 'abc' WHERE Id = 5");
    Run("INSERT INTO m (Id, Formatted, Plain) SELECT 6, Formatted, Formatted FROM m WHERE Id = 1");
    TVDBTable Table;
    Table.SetDatabaseName(Alias);
    Table.SetTableName("m");
    Table.Open();
    // With an empty table the loop below would check nothing and the test would pass for no
    // reason.
    ASSERT_FALSE(Table.Eof());
    for (; !Table.Eof(); Table.Next()) {
        const std::string Id = Table.FieldByName("Id")->AsString();
        for (const char* Field : {"Plain", "Formatted"}) {
            SCOPED_TRACE(Id + " " + Field);
            const std::string Value = Table.FieldByName(Field)->AsString();
            // Row 2 came from the query, which copied the name "one" and gave Plain no value; that
            // Null reads back as an empty string.
            if (Id == "2") {
                EXPECT_EQ(Value, std::string(Field) == "Plain" ? "" : "one");
            } else {
                EXPECT_EQ(Value, "abc");
            }
        }
    }
    Table.Close();
}

TEST_P(InsertStatementTest, RowsAffectedIsSummedOverTheStatements) {
    Processor = std::make_unique<TVDBSQLProcessor>(&Query);
    Processor->SetSQLText(
        "INSERT INTO t VALUES (2, 0, 'a'); INSERT INTO t (A) VALUES (3), (4), (5); "
        "SELECT A FROM t");
    ASSERT_NE(Processor->Execute(), nullptr);
    // One row from the first INSERT and three from the second; the SELECT adds nothing to the sum.
    EXPECT_EQ(Processor->GetRowsAffected(), 4);
    // The row from the fixture and the four new ones.
    EXPECT_EQ(Rows(*Processor->LastCommand()->GetResultTable()).size(), 5u);
}

TEST_P(InsertStatementTest, ParametersGiveValues) {
    Processor = std::make_unique<TVDBSQLProcessor>(&Query);
    TVDBSQLParam* Param = Processor->Params().AddParam();
    Param->Name = "N";
    Param->SetAsInteger(9);
    Processor->SetSQLText("INSERT INTO t (A, B) VALUES (:N, :N + 1)");
    Processor->Execute();
    // :N is used twice, once as it is and once inside an expression: 9 and 9 + 1 = 10.
    EXPECT_EQ(Run("SELECT A, B FROM t WHERE A = 9"), (Strings{"9|10"}));
}

TEST_P(InsertStatementTest, ParseErrorsCarryTheirCodes) {
    // Where the text breaks off decides the code: a bare INSERT gives the statement's own code,
    // while INSERT INTO fails in the shared step that expects a further token. In the ORDER BY
    // case the stray x stands where the closing parenthesis should be.
    const std::vector<std::pair<std::string, int32_t>> Cases = {
        {"INSERT", VDBError::InsertUnexpectedEnd},
        {"INSERT t VALUES (1)", VDBError::InsertInto},
        {"INSERT INTO", VDBError::SQLUnexpectedEnd},
        {"INSERT INTO ,", VDBError::InsertTableName},
        {"INSERT INTO MEMORY ,", VDBError::InsertTableAfterMemory},
        {"INSERT INTO t", VDBError::InsertEndAfterTable},
        {"INSERT INTO x. 5 VALUES (1)", VDBError::InsertTableAfterDot},
        {"INSERT INTO t PASSWORD 5 VALUES (1)", VDBError::InsertPassword},
        {"INSERT INTO t PASSWORD 'p'", VDBError::InsertEndAfterPassword},
        {"INSERT INTO t (A B) VALUES (1)", VDBError::InsertColumnSeparator},
        {"INSERT INTO t (5) VALUES (1)", VDBError::FieldNameExpected},
        {"INSERT INTO t (A)", VDBError::InsertEndAfterColumns},
        {"INSERT INTO t (A) WHERE", VDBError::InsertEndAfterColumns},
        {"INSERT INTO t VALUES 1", VDBError::InsertValuesParenthesis},
        {"INSERT INTO t VALUES (,)", VDBError::InsertEmptyValue},
        {"INSERT INTO t VALUES (1), 2", VDBError::InsertValuesParenthesis},
        {"INSERT INTO t VALUES (1) (2)", VDBError::SQLEndExpected},
        {"INSERT INTO t (SELECT * FROM u ORDER BY X x)", VDBError::InsertSelectParenthesis},
        {"INSERT INTO t (A, B) VALUES (1)", VDBError::InsertCountMismatch},
    };
    for (const auto& [Text, Code] : Cases) EXPECT_EQ(CodeOf(Text), Code) << Text;
    // None of the refused statements wrote a row.
    EXPECT_EQ(All(), (Strings{"1|10|one"}));
}

TEST_P(InsertStatementTest, EveryValuesRowMustMatchTheColumnList) {
    // Only the first row used to be compared: the short second row then
    // filled the table's fields by position.
    try {
        Run("INSERT INTO t (A, B) VALUES (2, 20),\n (3)");
        FAIL() << "no error";
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, VDBError::InsertCountMismatch);
        EXPECT_NE(E.Message().find(": 2 <> 1. Found at line 2, column 2"), std::string::npos)
            << E.Message();
    }
    // The count is checked while parsing, so not even the complete first row was written.
    EXPECT_EQ(All(), (Strings{"1|10|one"}));
    // Without a column list a row may not hold more values than the table
    // has fields.
    EXPECT_EQ(CodeOf("INSERT INTO t VALUES (2), (3, 1, 'x', 4)"), VDBError::InsertCountMismatch);
    // The second row has four values for three fields. Without a column list this shows only at
    // execution, but still before the first row is appended.
    EXPECT_EQ(All(), (Strings{"1|10|one"}));
}

TEST_P(InsertStatementTest, ARowThatFailsTakesTheStatementsRowsBack) {
    // The third row repeats the key of the first.
    try {
        Run("INSERT INTO t VALUES (2, 20, 'two'), (3, 30, 'three'), (1, 0, 'dup')");
        FAIL() << "no error";
    } catch (const EVDBEngineError& E) {
        // The duplicate is found by the table when the row is posted, so it arrives as an engine
        // error with its own result code.
        EXPECT_EQ(E.ErrorCode, VDBEngineResult::CheckFailed);
    }
    EXPECT_EQ(All(), (Strings{"1|10|one"}));
    // A value of the wrong kind, and one too long for its field.
    EXPECT_EQ(CodeOf("INSERT INTO t VALUES (2, 20, 'two'), (3, 'abc', 'x')"),
              VDBError::ConvertFailed);
    // The text has 13 characters and Name holds 8.
    EXPECT_EQ(CodeOf("INSERT INTO t VALUES (2, 20, 'two'), (3, 30, 'much too long')"),
              VDBError::VariantBufferSizeExceeded);
    // The column list is resolved against the open table, and the unknown name raises the
    // dataset's own error.
    EXPECT_THROW(Run("INSERT INTO t (A, Nosuch) VALUES (2, 20)"), EDatabaseError);
    EXPECT_EQ(All(), (Strings{"1|10|one"}));
    // The table takes rows afterwards as before.
    EXPECT_EQ(Affected("INSERT INTO t VALUES (2, 20, 'two'), (3, 30, 'three')"), 2);
    // Keys 2 and 3 were used by the failed statements above; had one of those rows stayed behind,
    // this insert would have met a duplicate.
    EXPECT_EQ(All().size(), 3u);
}

TEST_P(InsertStatementTest, InsertSelectCopiesTheQuerysRows) {
    EXPECT_EQ(Affected("INSERT INTO t (A, B) SELECT X, Y FROM u"), 3);
    // Name is not in the column list and stays Null, and the Null in u's last row is copied as
    // Null.
    EXPECT_EQ(All(), (Strings{"1|10|one", "5|50|NULL", "6|60|NULL", "7|NULL|NULL"}));
    EXPECT_EQ(Affected("INSERT INTO t (B, A) (SELECT X, Y + 100 FROM u WHERE X = 5)"), 1);
    // The list (B, A) crosses the columns: X = 5 goes to B, and Y + 100 = 150 goes to A.
    EXPECT_EQ(Run("SELECT A, B FROM t WHERE A > 100"), (Strings{"150|5"}));
    CreateRows("v", {"P", "Q"}, {{1, 2}});
    EXPECT_EQ(Affected("INSERT INTO v (SELECT * FROM u)"), 3);
    EXPECT_EQ(Affected("INSERT INTO v SELECT X + 1, Y FROM u"), 3);
    // One starting row and two copies of three rows make 7.
    EXPECT_EQ(Run("SELECT COUNT(*) FROM v"), (Strings{"7"}));
}

TEST_P(InsertStatementTest, InsertSelectFromTheTargetSeesOnlyTheRowsBefore) {
    CreateRows("v", {"P"}, {{1}, {2}});
    EXPECT_EQ(Affected("INSERT INTO v SELECT P + 10 FROM v"), 2);
    // If the query saw the new rows, 11 would give 21 and so on. It is complete before the first
    // row is added, so just 11 and 12 appear.
    EXPECT_EQ(Run("SELECT P FROM v ORDER BY P"), (Strings{"1", "2", "11", "12"}));
}

TEST_P(InsertStatementTest, InsertSelectNeedsAsManyColumnsAsTheQueryGives) {
    // The counts used to be compared for VALUES only.
    EXPECT_EQ(CodeOf("INSERT INTO t (A) SELECT X, Y FROM u"), VDBError::InsertCountMismatch);
    // Too few query columns are refused just like too many.
    EXPECT_EQ(CodeOf("INSERT INTO t (A, B, Name) SELECT X, Y FROM u"),
              VDBError::InsertCountMismatch);
    CreateRows("w", {"P", "Q", "R", "S"}, {{1, 2, 3, 4}});
    // Without a column list the limit is the table's own three fields, and w gives four.
    EXPECT_EQ(CodeOf("INSERT INTO t SELECT * FROM w"), VDBError::InsertCountMismatch);
    EXPECT_EQ(All(), (Strings{"1|10|one"}));
}

TEST_P(InsertStatementTest, AFailingInsertSelectLeavesNoRow) {
    CreateRows("k", {"X"}, {{8}, {9}, {1}});
    // The 1 in k repeats the key already in t, so the statement fails.
    EXPECT_THROW(Run("INSERT INTO t (A) SELECT X FROM k ORDER BY X"), EVDBEngineError);
    // The query's result table is dropped on failure as well.
    EXPECT_EQ(TemporaryTables(), 0);
    EXPECT_EQ(All(), (Strings{"1|10|one"}));
}

TEST_P(InsertStatementTest, AnExplicitTransactionKeepsTheRowsUntilItEnds) {
    if (!OnDisk()) GTEST_SKIP() << "records of the MEMORY database change in place";
    TVDBDatabase* Database = Query.OpenDatabase();
    Database->StartTransaction();
    Run("INSERT INTO t VALUES (2, 20, 'two'), (3, 30, 'three')");
    // Inside the transaction its own rows are already visible.
    EXPECT_EQ(All().size(), 3u);
    // The INSERT succeeded, so the rows vanish only because the caller rolls back; the statement
    // did not commit them itself.
    Database->Rollback();
    Query.CloseDatabase(Database);
    EXPECT_EQ(All(), (Strings{"1|10|one"}));
}

// Runs each test above twice, once for each value of the parameter.
INSTANTIATE_TEST_SUITE_P(Databases, InsertStatementTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
