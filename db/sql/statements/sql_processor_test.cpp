// Statements through the processor: the run of several statements, the
// result cursor, parameters, ORDER BY, INTO, the parse errors, and the
// temporary tables a run leaves behind.
#include "db/sql/statements/sql_processor.h"

#include <gtest/gtest.h>

#include <functional>

#include "db/foundation/errors/exception.h"
#include "db/sql/operators/relational_errors.h"
#include "db/sql/statements/select_statement.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/testing/sql_test_bed.h"
#include "db/storage/table/cursor.h"

namespace {

using Strings = std::vector<std::string>;

// Gives each test a fresh table t whose rows are chosen for their edge cases: (1, 10, a) occurs
// twice for DISTINCT, B is Null in one row and 0 in another so the two can be told apart, and one
// Name is Null. The rows are stored out of order by A, so a sort that did nothing would show.
class SQLProcessorTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateTable("t", {{"A", adtInteger}, {"B", adtInteger}, {"Name", adtString, 30}}, {},
                    {{Int(3), Int(30), Text("c")},
                     {Int(1), Int(10), Text("a")},
                     {Int(2), {}, Text("b")},
                     {Int(1), Int(10), Text("a")},
                     {Int(4), Int(0), {}}});
    }
    // Reads the result table of the last command, so it needs a preceding Run whose Processor is
    // still alive.
    Strings Names() { return FieldNames(*Processor->LastCommand()->GetResultTable()); }
};

// Without ORDER BY the rows are expected in the order they were inserted. Values are joined with a
// bar, and Null is written as NULL.
TEST_P(SQLProcessorTest, SelectStarGivesEveryFieldAndRow) {
    EXPECT_EQ(Run("SELECT * FROM t"),
              (Strings{"3|30|c", "1|10|a", "2|NULL|b", "1|10|a", "4|0|NULL"}));
    EXPECT_EQ(Names(), (Strings{"A", "B", "Name"}));
}

TEST_P(SQLProcessorTest, WhereSelectListAndOrderBy) {
    // A > 1 keeps the rows with A = 3, 2 and 4, so Twice is 6, 4 and 8. Sorting by the alias in
    // descending order puts 8 first, the row whose Name is Null.
    EXPECT_EQ(Run("SELECT Name, A * 2 AS Twice FROM t WHERE A > 1 ORDER BY Twice DESC"),
              (Strings{"NULL|8", "c|6", "b|4"}));
    EXPECT_EQ(Names(), (Strings{"Name", "Twice"}));
    // ORDER BY 2, 1 means Name and then A. The row with A = 4 stays out because its B is 0, which
    // is not Null.
    EXPECT_EQ(Run("SELECT A, Name FROM t WHERE B = 10 OR B IS NULL ORDER BY 2, 1"),
              (Strings{"1|a", "1|a", "2|b"}));
}

// A condition may name a plain field of the select list by its alias,
// wherever that entry stands, beside computed entries and their aliases.
TEST_P(SQLProcessorTest, AConditionReadsAPlainFieldsAlias) {
    const struct {
        const char* Text;
        Strings Rows;
    } Cases[] = {
        {"SELECT A AS K, Name FROM t WHERE K = 2", {"2|b"}},
        {"SELECT Name, B AS K FROM t WHERE K = 30", {"c|30"}},
        {"SELECT A * 2 AS Twice, A AS K FROM t WHERE K > 3", {"8|4"}},
        {"SELECT A AS K, B FROM t WHERE K = 1 AND B = 10 ORDER BY 1", {"1|10", "1|10"}},
        {"SELECT A AS K, B FROM t WHERE (K = 4 OR B = 30) ORDER BY 1", {"3|30", "4|0"}},
        {"SELECT A, B FROM t WHERE A = 4", {"4|0"}},
        {"SELECT * FROM t WHERE A = 4", {"4|0|NULL"}},
    };
    // The statement is streamed into the message, since the loop goes on after a failure and would
    // not otherwise tell which case it was.
    for (const auto& Case : Cases) EXPECT_EQ(Run(Case.Text), Case.Rows) << Case.Text;
    // The alias of a computed entry stays a name of its own, whose value
    // the entry gives.
    EXPECT_EQ(Run("SELECT A * 2 AS Twice FROM t WHERE Twice = 6"), (Strings{"6"}));
}

TEST_P(SQLProcessorTest, DistinctAndTop) {
    // The five rows become four because (1, 10) is there twice; the Null in B counts as a value of
    // its own.
    EXPECT_EQ(Run("SELECT DISTINCT A, B FROM t ORDER BY A"),
              (Strings{"1|10", "2|NULL", "3|30", "4|0"}));
    // TOP counts after the sort: the two greatest values come back, not the first two rows stored.
    EXPECT_EQ(Run("SELECT TOP 2 A FROM t ORDER BY A DESC"), (Strings{"4", "3"}));
    // The second number is the first row to return, counted from 1. Sorted by A the rows are 1, 1,
    // 2, 3, 4, so two rows from the third on are 2 and 3.
    EXPECT_EQ(Run("SELECT TOP 2, 3 A FROM t ORDER BY A"), (Strings{"2", "3"}));
}

TEST_P(SQLProcessorTest, TwoEntriesWithOneAliasAreBothShown) {
    // The result table stored both under one name and was refused.
    EXPECT_EQ(Run("SELECT A + 1 AS X, B AS X FROM t WHERE A = 3"), (Strings{"4|30"}));
    // X and x clash because names are compared without regard to case. The second one gets a
    // number but keeps its own spelling, as the names below show.
    EXPECT_EQ(Run("SELECT A AS X, B AS x FROM t WHERE A = 3"), (Strings{"3|30"}));
    EXPECT_EQ(Names(), (Strings{"X", "x_1"}));
    // DISTINCT compares both fields, not the first twice.
    EXPECT_EQ(Run("SELECT DISTINCT A * 0 AS X, A AS X FROM t WHERE A < 3 ORDER BY 2"),
              (Strings{"0|1", "0|2"}));
}

TEST_P(SQLProcessorTest, ARepeatedFieldGetsANumberedName) {
    Run("SELECT A, A FROM t");
    EXPECT_EQ(Names(), (Strings{"A", "A_1"}));
    // The alias A_1 already holds the first numbered name, so the repeated A moves on to A_2.
    Run("SELECT A, A AS A_1, A FROM t");
    EXPECT_EQ(Names(), (Strings{"A", "A_1", "A_2"}));
}

TEST_P(SQLProcessorTest, ParametersAreReadByName) {
    // Makes the processor by hand, because the parameter has to be in its list before Execute
    // builds the lexer on that list.
    Processor = std::make_unique<TVDBSQLProcessor>(&Query);
    TVDBSQLParam* Param = Processor->Params().AddParam();
    Param->Name = "Low";
    Param->SetAsInteger(3);
    Processor->SetSQLText("SELECT A FROM t WHERE A >= :Low ORDER BY A");
    // ASSERT and not EXPECT: the next line dereferences the result table, which must not be tried
    // after a run without a result.
    ASSERT_NE(Processor->Execute(), nullptr);
    EXPECT_EQ(Rows(*Processor->LastCommand()->GetResultTable()), (Strings{"3", "4"}));
}

TEST_P(SQLProcessorTest, TheCursorOfTheLastStatementIsReturnedAtItsBeginning) {
    Processor = std::make_unique<TVDBSQLProcessor>(&Query);
    // Both statements run, but the first one's command is freed when the second is parsed, so only
    // the row of the second can be read.
    Processor->SetSQLText("SELECT A FROM t WHERE A = 3; SELECT Name FROM t WHERE A = 2");
    TVDBCursor* Cursor = Processor->Execute();
    ASSERT_NE(Cursor, nullptr);
    EXPECT_EQ(Cursor, Processor->LastCommand()->GetResultCursor());
    EXPECT_EQ(Rows(*Processor->LastCommand()->GetResultTable()), (Strings{"b"}));
    // Queries change no rows, so the sum over both statements stays 0.
    EXPECT_EQ(Processor->GetRowsAffected(), 0);
}

TEST_P(SQLProcessorTest, ParseErrorsCarryTheirCodes) {
    // Neighbouring cases differ in small ways. "12 SELECT" does not begin with a reserved word
    // (30154), while GRANT is one that begins no statement (30153). "ORDER BY ," meets a wrong
    // token (30187), while "ORDER BY A," runs out of text and gets the general code 30161.
    const std::vector<std::pair<std::string, int32_t>> Cases = {
        {"", VDBError::SQLNoStatement},
        {"SELECT A FROM t x y", VDBError::SQLEndExpected},
        {"CREATE VIEW v", VDBError::SQLCreateObjectType},
        {"DROP", VDBError::SQLDropEnd},
        {"GRANT ALL", VDBError::SQLUnknownStatement},
        {"12 SELECT", VDBError::SQLStatementStart},
        {"SELECT A t", VDBError::SelectFromKeyword},
        {"SELECT A FROM t ORDER A", VDBError::SQLOrderWithoutBy},
        {"SELECT A FROM t ORDER BY ,", VDBError::SQLOrderByItem},
        {"SELECT TOP x A FROM t", VDBError::SelectTopCount},
        {"SELECT A FROM t GROUP A", VDBError::SelectGroupWithoutBy},
        {"SELECT A INTO r FROM t UNION SELECT A FROM t", VDBError::SelectUnionInto},
        {"SELECT A FROM", VDBError::SelectFromFirst},
        {"SELECT A FROM t ORDER BY A,", VDBError::SQLUnexpectedEnd},
        {"SELECT A AS 5 FROM t", VDBError::SelectAlias},
    };
    for (const auto& [Text, Code] : Cases) EXPECT_EQ(CodeOf(Text), Code) << Text;
}

TEST_P(SQLProcessorTest, OrderByPositionsAndNamesAreChecked) {
    // The first key is column 2 descending, so A = 2 leads; the two equal rows with A = 1 follow.
    EXPECT_EQ(Run("SELECT Name, A FROM t WHERE A < 3 ORDER BY 2 DESC, 1"),
              (Strings{"b|2", "a|1", "a|1"}));
    EXPECT_EQ(CodeOf("SELECT A, B, Name FROM t ORDER BY 9"), VDBError::AOOrderByFieldNo);
    // Position 0 names no column.
    EXPECT_EQ(CodeOf("SELECT A, B FROM t ORDER BY 0"), VDBError::AOOrderByFieldNo);
    // An unknown name has a code of its own, apart from the one for a position outside the select
    // list.
    EXPECT_EQ(CodeOf("SELECT A FROM t ORDER BY Nosuch"), VDBError::SQLOrderByNotFound);
}

TEST_P(SQLProcessorTest, AConditionNoTableProvidesFailsAtExecution) {
    // The statement parses; the error comes when it runs and no table of the query can supply
    // nosuch.x.
    EXPECT_EQ(CodeOf("SELECT A FROM t WHERE nosuch.x = 1"), VDBError::SelectWhereNotApplicable);
    EXPECT_EQ(CodeOf("SELECT A FROM nosuch"), VDBError::AOOpenTableFailed);
}

TEST_P(SQLProcessorTest, ALiveRequestOnOneTableGivesAnEditableResult) {
    Processor = std::make_unique<TVDBSQLProcessor>(&Query);
    Processor->SetRequestLive(true);
    Processor->SetSQLText("SELECT A, Name FROM t WHERE A > 2");
    TVDBCursor* Cursor = Processor->Execute();
    ASSERT_NE(Cursor, nullptr);
    EXPECT_FALSE(Processor->ResultReadOnly);
    EXPECT_FALSE(Cursor->ReadOnly);
    // The result table is t itself and not a temporary copy, which is what makes the rows
    // editable.
    EXPECT_EQ(Processor->LastCommand()->GetResultTable()->GetTableName(), "t");

    // The same processor runs again with the live request still set; DISTINCT makes the result
    // read-only all the same. Cursor has to be assigned anew, because Execute frees the command
    // behind the old one.
    Processor->SetSQLText("SELECT DISTINCT A FROM t");
    Cursor = Processor->Execute();
    EXPECT_TRUE(Processor->ResultReadOnly);
    EXPECT_TRUE(Cursor->ReadOnly);
}

TEST_P(SQLProcessorTest, IntoCopiesTheResultIntoANewTable) {
    Run("SELECT A, Name INTO r FROM t WHERE A >= 3");
    EXPECT_EQ(Run("SELECT * FROM r ORDER BY A"), (Strings{"3|c", "4|NULL"}));
    // The table is created in memory, so the query that reads it back has to say MEMORY as well.
    // Two rows have A = 1, hence two tens.
    Run("SELECT A * 10 AS Tens INTO MEMORY IMMEDIATE m FROM t WHERE A = 1");
    EXPECT_EQ(Run("SELECT Tens FROM MEMORY m"), (Strings{"10", "10"}));
}

TEST_P(SQLProcessorTest, NoTemporaryTableOutlivesTheProcessorOrAFailure) {
    Run("SELECT DISTINCT A FROM t ORDER BY A");
    // Tests for at least one, so the test does not depend on how many temporary tables the
    // operators use.
    EXPECT_GE(TemporaryTables(), 1);
    // Freeing the processor frees its last command and, with it, the operator tree that holds the
    // result.
    Processor.reset();
    EXPECT_EQ(TemporaryTables(), 0);
    EXPECT_NE(CodeOf("SELECT A * 2 AS X FROM t ORDER BY Nosuch"), 0);
    EXPECT_EQ(TemporaryTables(), 0);
    EXPECT_NE(CodeOf("SELECT DISTINCT A FROM t WHERE nosuch.x = 1"), 0);
    EXPECT_EQ(TemporaryTables(), 0);
}

// The stores of a deleted result table serve the next statement's result:
// a result the caller still holds, or holds beside another, keeps its rows
// whatever runs or fails meanwhile.
TEST_P(SQLProcessorTest, AHeldResultKeepsItsRowsWhileLaterStatementsRunAndFail) {
    // Kept apart from the fixture's Processor, which the statements below replace and free.
    auto First = std::make_unique<TVDBSQLProcessor>(&Query);
    First->SetSQLText("SELECT Name, A FROM t WHERE A >= 3 ORDER BY A");
    ASSERT_NE(First->Execute(), nullptr);
    // A reference into First's command: it is valid until First is reset or runs again.
    TVDBTable& Held = *First->LastCommand()->GetResultTable();

    EXPECT_EQ(Run("SELECT A * 2 AS X FROM t WHERE A = 1"), (Strings{"2", "2"}));
    Processor.reset();
    EXPECT_EQ(Run("SELECT Name, A FROM t WHERE A < 2"), (Strings{"a|1", "a|1"}));
    Processor.reset();
    // Fails because Name is a string field and cannot be summed.
    EXPECT_NE(CodeOf("SELECT A, SUM(Name) AS S FROM t GROUP BY A"), 0);
    Processor.reset();
    EXPECT_NE(CodeOf("SELECT A * 2 AS X FROM t ORDER BY Nosuch"), 0);
    Processor.reset();
    EXPECT_EQ(Rows(Held), (Strings{"c|3", "NULL|4"}));

    auto Second = std::make_unique<TVDBSQLProcessor>(&Query);
    Second->SetSQLText("SELECT B, Name FROM t WHERE A = 3");
    ASSERT_NE(Second->Execute(), nullptr);
    EXPECT_EQ(Rows(*Second->LastCommand()->GetResultTable()), (Strings{"30|c"}));
    EXPECT_EQ(Rows(Held), (Strings{"c|3", "NULL|4"}));
    // Exactly the two held results: the failed and freed statements in between have left nothing.
    EXPECT_EQ(TemporaryTables(), 2);
    First.reset();
    Second.reset();
    EXPECT_EQ(TemporaryTables(), 0);
    EXPECT_EQ(Run("SELECT DISTINCT A FROM t ORDER BY A"), (Strings{"1", "2", "3", "4"}));
}

TEST_P(SQLProcessorTest, ADatasetsStatementsReachTheProcessor) {
    // Goes through the dataset and not through TVDBSQLProcessor, so it depends on the processor
    // being installed behind the seam.
    EXPECT_EQ(Query.PSExecuteStatement("SELECT A FROM t", nullptr), 0);
    EXPECT_EQ(TemporaryTables(), 0);
}

// Runs each test twice, once for each value of the bool parameter.
INSTANTIATE_TEST_SUITE_P(Databases, SQLProcessorTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
