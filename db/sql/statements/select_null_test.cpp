// Conditions with NULL as the language defines them: a comparison is never
// Null, a field compared with the NULL constant takes Null as its lowest
// value, and BETWEEN with a Null bound is Null. The SQL result test files
// list these as differences; these cases keep the rules from drifting.
#include <gtest/gtest.h>

#include "db/sql/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class SelectNullTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateTable("t", {{"A", adtInteger}, {"B", adtInteger}}, {},
                    {{Int(1), Int(20)}, {Int(2), {}}});
    }
};

struct TNullCase {
    const char* Condition;
    Strings Rows;
};

TEST_P(SelectNullTest, ConditionsWithNullFollowTheLanguagesRules) {
    const TNullCase Cases[] = {
        {"A > NULL", {"1", "2"}},
        {"NULL < A", {"1", "2"}},
        {"A <> NULL", {"1", "2"}},
        {"A = NULL", {}},
        {"NOT ( A > NULL )", {}},
        {"NOT ( A = NULL )", {"1", "2"}},
        {"A + 0 > NULL", {}},
        {"NOT ( A + 0 > NULL )", {"1", "2"}},
        {"NOT ( A + 0 <> NULL )", {"1", "2"}},
        {"B = NULL", {"2"}},
        {"A BETWEEN NULL AND 5", {}},
        {"NOT A BETWEEN NULL AND 0", {}},
        {"A NOT BETWEEN 5 AND NULL", {}},
        {"NOT A BETWEEN 1 AND 1", {"2"}},
    };
    for (const TNullCase& Case : Cases) {
        const std::string Text = std::string("SELECT A FROM t WHERE ") + Case.Condition + " ORDER BY A";
        EXPECT_EQ(Run(Text), Case.Rows) << Text;
    }
}

// The other differences the README and the result files' list of kinds
// name, each as a statement shows it.
TEST_P(SelectNullTest, TheNamedDifferencesOfTheLanguage) {
    const struct {
        const char* Text;
        Strings Rows;
    } Cases[] = {
        // A select-list alias of a plain field stands for that field in
        // WHERE: the condition reads B, not the table's A.
        {"SELECT B AS A FROM t WHERE A = 20", {"20"}},
        {"SELECT B AS A FROM t WHERE A = 1", {}},
        // A Null in an IN list never matches, so the IN is false, never
        // Null, and NOT of it holds.
        {"SELECT A FROM t WHERE 3 IN (1, NULL) ORDER BY A", {}},
        {"SELECT A FROM t WHERE NOT (3 IN (1, NULL)) ORDER BY A", {"1", "2"}},
        {"SELECT A FROM t WHERE A IN (1, NULL) ORDER BY A", {"1"}},
        {"SELECT A FROM t WHERE B IN (NULL, 5) ORDER BY A", {}},
        // ALL over a subquery without rows holds, so NOT of it never does;
        // ANY over one does not hold.
        {"SELECT A FROM t WHERE A > ALL (SELECT A FROM t WHERE A > 5) ORDER BY A", {"1", "2"}},
        {"SELECT A FROM t WHERE NOT (A > ALL (SELECT A FROM t WHERE A > 5))", {}},
        {"SELECT A FROM t WHERE A > ANY (SELECT A FROM t WHERE A > 5)", {}},
        // A bound that gives Null makes BETWEEN Null whatever the other
        // bound gives, whether it is written NULL or is an expression (of
        // a Null field, of a Null cast).
        {"SELECT A FROM t WHERE A BETWEEN A + CAST(NULL AS INTEGER) AND 5", {}},
        {"SELECT A FROM t WHERE NOT (A BETWEEN CAST(NULL AS INTEGER) * 2 AND 0)", {}},
        {"SELECT A FROM t WHERE NOT (A BETWEEN B + 0 AND 0) ORDER BY A", {"1"}},
        {"SELECT A FROM t WHERE NOT (A BETWEEN 5 AND B * 2) ORDER BY A", {"1"}},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(Run(Case.Text), Case.Rows) << Case.Text;
    }
}

// An aggregate takes DISTINCT before its argument, and no other word.
TEST_P(SelectNullTest, AnAggregateRefusesAllBeforeItsArgument) {
    EXPECT_EQ(Run("SELECT MAX(DISTINCT A) AS M FROM t"), (Strings{"2"}));
    for (const char* Text : {"SELECT MAX(ALL A) AS M FROM t", "SELECT COUNT(ALL A) AS M FROM t"}) {
        EXPECT_NE(CodeOf(Text), 0) << Text;
    }
}

// Fields of an outer join's Null side read as Null in its WHERE, in its
// computed fields and in the aggregates over it, row after row: what a
// field reads is worked out once per fill, whether the side is Null per row.
TEST_P(SelectNullTest, AnOuterJoinsNullSideReadsAsNullInConditionsExpressionsAndAggregates) {
    CreateTable("u", {{"K", adtInteger}, {"C", adtInteger}}, {}, {{Int(1), Int(5)}, {Int(3), Int(7)}});
    const struct {
        const char* Text;
        Strings Rows;
    } Cases[] = {
        {"SELECT t.A, u.C FROM t LEFT JOIN u ON t.A = u.K WHERE u.C IS NULL", {"2|NULL"}},
        {"SELECT t.A, u.C FROM t LEFT JOIN u ON t.A = u.K WHERE u.C IS NOT NULL", {"1|5"}},
        {"SELECT t.A, u.C + 1 AS E FROM t LEFT JOIN u ON t.A = u.K ORDER BY t.A",
         {"1|6", "2|NULL"}},
        {"SELECT u.K, t.B FROM t RIGHT JOIN u ON t.A = u.K WHERE t.B IS NULL", {"3|NULL"}},
        {"SELECT t.A, COUNT(u.C) AS N, SUM(u.C) AS S FROM t LEFT JOIN u ON t.A = u.K "
         "GROUP BY t.A",
         {"1|1|5", "2|0|NULL"}},
    };
    for (const auto& Case : Cases) EXPECT_EQ(Run(Case.Text), Case.Rows) << Case.Text;
}

// A result row takes its fields from each side's record, looked up once a
// row: fields of the two sides in turn, a computed field between them, a
// side without a match and a side with no rows at all read their own row's
// values and Nulls.
TEST_P(SelectNullTest, ARowsFieldsFromBothSidesInTurnReadEachSidesOwnRecord) {
    CreateTable("u", {{"K", adtInteger}, {"C", adtInteger}}, {}, {{Int(1), Int(5)}, {Int(3), Int(7)}});
    CreateTable("e", {{"X", adtInteger}}, {}, {});
    const struct {
        const char* Text;
        Strings Rows;
    } Cases[] = {
        {"SELECT t.A, u.C, t.B, u.K + 0 AS E, u.K, t.A AS A2 FROM t LEFT JOIN u ON t.A = u.K "
         "ORDER BY t.A",
         {"1|5|20|1|1|1", "2|NULL|NULL|NULL|NULL|2"}},
        {"SELECT t.A, e.X, t.B FROM t LEFT JOIN e ON t.A = e.X ORDER BY t.A",
         {"1|NULL|20", "2|NULL|NULL"}},
        {"SELECT u.C, t.A, u.K, t.B FROM t INNER JOIN u ON t.A = u.K", {"5|1|1|20"}},
    };
    for (const auto& Case : Cases) EXPECT_EQ(Run(Case.Text), Case.Rows) << Case.Text;
}

INSTANTIATE_TEST_SUITE_P(Databases, SelectNullTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
