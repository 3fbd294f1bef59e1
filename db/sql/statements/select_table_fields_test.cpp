// A one-table SELECT whose rows are copied into a result reads its table
// with every field shown (the copy takes the fields by table field number);
// a live result is the table itself, shown as the select list. Both give
// the same rows for any select list (a live one names the fields as the
// table does where the list only changes their case), and a table changed
// between two statements of the same shape is read as it is now.
#include <gtest/gtest.h>

#include "db/sql/operators/relational_errors.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/testing/sql_test_bed.h"
#include "db/storage/table/cursor.h"

namespace {

using Strings = std::vector<std::string>;

class SelectTableFieldsTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateTable("t", {{"A", adtInteger}, {"B", adtInteger}, {"Name", adtString, 30}},
                    {{"ByA", {"A"}}},
                    {{Int(3), Int(30), Text("c")},
                     {Int(1), Int(10), Text("a")},
                     {Int(2), {}, Text("b")},
                     {Int(4), Int(0), {}}});
    }
    // The result's field names, then its rows.
    Strings Shown(const std::string& Text, bool Live) {
        Processor = std::make_unique<TVDBSQLProcessor>(&Query);
        Processor->SetRequestLive(Live);
        Processor->SetSQLText(Text);
        if (Processor->Execute() == nullptr) return {"<no cursor>"};
        TVDBTable& Result = *Processor->LastCommand()->GetResultTable();
        Strings All = FieldNames(Result);
        All.push_back("--");
        for (const std::string& Row : Rows(Result)) All.push_back(Row);
        return All;
    }
};

TEST_P(SelectTableFieldsTest, ACopiedResultShowsTheSelectListAsALiveOneDoes) {
    const struct {
        const char* Text;
        Strings Shown;
        Strings Live = {};  // when it differs
    } Cases[] = {
        {"SELECT A, B, Name FROM t WHERE A = 3", {"A", "B", "Name", "--", "3|30|c"}},
        {"SELECT Name FROM t WHERE A = 2", {"Name", "--", "b"}},
        {"SELECT B, A FROM t WHERE A >= 3", {"B", "A", "--", "30|3", "0|4"}},
        {"SELECT name, a FROM t WHERE A = 1", {"name", "a", "--", "a|1"},
         {"Name", "A", "--", "a|1"}},
        {"SELECT A AS K, Name FROM t WHERE A < 2", {"K", "Name", "--", "1|a"}},
        {"SELECT Name AS A, A AS Name FROM t WHERE A = 3", {"A", "Name", "--", "c|3"}},
        {"SELECT Name FROM t WHERE B = 10", {"Name", "--", "a"}},
        {"SELECT Name FROM t WHERE A >= 2 AND A < 4", {"Name", "--", "c", "b"}},
        {"SELECT B FROM t WHERE A > 9", {"B", "--"}},
        {"SELECT * FROM t WHERE A = 4", {"A", "B", "Name", "--", "4|0|NULL"}},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(Shown(Case.Text, false), Case.Shown) << Case.Text;
        EXPECT_EQ(Shown(Case.Text, true), Case.Live.empty() ? Case.Shown : Case.Live)
            << Case.Text << " (live)";
    }
}

TEST_P(SelectTableFieldsTest, ACopiedResultIsOrderedByFieldsItDoesNotShow) {
    const struct {
        const char* Text;
        Strings Shown;
    } Cases[] = {
        {"SELECT Name FROM t ORDER BY A", {"Name", "--", "a", "b", "c", "NULL"}},
        {"SELECT Name FROM t WHERE A >= 2 ORDER BY A DESC", {"Name", "--", "NULL", "c", "b"}},
        {"SELECT A AS K, Name FROM t WHERE A > 1 ORDER BY K DESC",
         {"K", "Name", "--", "4|NULL", "3|c", "2|b"}},
        {"SELECT Name AS A, A AS Name FROM t ORDER BY 2", {"A", "Name", "--", "a|1", "b|2", "c|3", "NULL|4"}},
        {"SELECT B FROM t WHERE A < 3 ORDER BY Name", {"B", "--", "10", "NULL"}},
        {"SELECT A, A FROM t WHERE A > 2 ORDER BY A", {"A", "A_1", "--", "3|3", "4|4"}},
        {"SELECT DISTINCT B FROM t WHERE A <> 2 ORDER BY B", {"B", "--", "0", "10", "30"}},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(Shown(Case.Text, false), Case.Shown) << Case.Text;
    }
}

TEST_P(SelectTableFieldsTest, AWrongNameFailsAndLeavesNoResultBehind) {
    const struct {
        const char* Text;
        int32_t Code;
    } Cases[] = {
        {"SELECT A, Nosuch FROM t", VDBError::AOSelectFieldNotFound},
        {"SELECT x.A FROM t", VDBError::AOSelectTableName},
        {"SELECT Name FROM t ORDER BY Nosuch", VDBError::SQLOrderByNotFound},
        {"SELECT Name FROM t WHERE Nosuch = 1", VDBError::SelectWhereNotApplicable},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(CodeOf(Case.Text), Case.Code) << Case.Text;
        EXPECT_EQ(TemporaryTables(), 0) << Case.Text;
        // The table reads as before for the next statement of the shape.
        EXPECT_EQ(Run("SELECT Name, A FROM t WHERE A = 1"), (Strings{"a|1"})) << Case.Text;
    }
}

TEST_P(SelectTableFieldsTest, ATableChangedBetweenTwoStatementsIsReadAsItIsNow) {
    EXPECT_EQ(Run("SELECT Name, A FROM t WHERE A = 3"), (Strings{"c|3"}));
    Run("ALTER TABLE t ADD (C INTEGER)");
    Run("UPDATE t SET C = A * 100");
    EXPECT_EQ(Shown("SELECT C, Name FROM t WHERE A = 3", false), (Strings{"C", "Name", "--", "300|c"}));
    EXPECT_EQ(Shown("SELECT * FROM t WHERE A = 1", false),
              (Strings{"A", "B", "Name", "C", "--", "1|10|a|100"}));
    Run("ALTER TABLE t DROP (B)");
    EXPECT_EQ(Shown("SELECT C, Name FROM t WHERE A = 3", false), (Strings{"C", "Name", "--", "300|c"}));
    EXPECT_EQ(CodeOf("SELECT B, Name FROM t WHERE A = 3"), VDBError::AOSelectFieldNotFound);
    EXPECT_EQ(Shown("SELECT * FROM t WHERE A = 1", false), (Strings{"A", "Name", "C", "--", "1|a|100"}));
}

// A join counts its sides before it reads them: a side filtered by the
// statement's condition is counted before its first read.
TEST_P(SelectTableFieldsTest, AJoinCountsAFilteredSideBeforeReadingIt) {
    CreateTable("g", {{"Id", adtInteger}, {"Title", adtString, 10}}, {},
                {{Int(1), Text("one")}, {Int(3), Text("three")}});
    const struct {
        const char* Text;
        Strings Rows;
    } Cases[] = {
        {"SELECT t.Name, g.Title FROM t, g WHERE t.B > 10 ORDER BY Title",
         {"c|one", "c|three"}},
        {"SELECT t.Name, g.Title FROM t, g WHERE t.B > 99", {}},
        {"SELECT t.Name, g.Title FROM t INNER JOIN g ON t.A = g.Id WHERE t.B >= 10 ORDER BY Name",
         {"a|one", "c|three"}},
        {"SELECT t.Name, g.Title FROM t INNER JOIN g ON t.A = g.Id WHERE g.Id > 9", {}},
    };
    for (const auto& Case : Cases) EXPECT_EQ(Run(Case.Text), Case.Rows) << Case.Text;
}

INSTANTIATE_TEST_SUITE_P(Databases, SelectTableFieldsTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
