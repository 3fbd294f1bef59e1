// SELECT statements over the grouping, join and union operators: the
// aggregates, GROUP BY and HAVING, joins from FROM lists and JOIN clauses,
// and query expressions.
#include "db/sql/statements/select_statement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "db/expr/expr_node_aggregate.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/operators/relational_errors.h"
#include "db/sql/statements/sql_processor.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

// Each test starts from these six rows, and the expected results are worked out from them. G=1 has
// V 10, 20, 10; G=2 has 5 and NULL; G=3 has one row with NULL in both V and Name. The names b/B
// and A/a differ only in case, so they tie in a comparison that ignores case. A changed row shifts
// results in many tests.
class SelectStatementTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        // Group, value, name.
        CreateTable("t", {{"G", adtInteger}, {"V", adtInteger}, {"Name", adtString, 20}}, {},
                    {{Int(1), Int(10), Text("b")},
                     {Int(2), Int(5), Text("A")},
                     {Int(1), Int(20), Text("c")},
                     {Int(2), {}, Text("a")},
                     {Int(3), {}, {}},
                     {Int(1), Int(10), Text("B")}});
    }
};

TEST_P(SelectStatementTest, AggregatesPerGroup) {
    // COUNT(*) counts rows, while the other aggregates skip NULL: G=2 has two rows but one value,
    // so 2|1|5|5|5. G=3 has no value at all, so COUNT(V) is 0 and the sum and extremes are NULL,
    // not 0.
    EXPECT_EQ(Run("SELECT G, COUNT(*) AS N, COUNT(V) AS C, SUM(V) AS S, MIN(V) AS Lo, "
                  "MAX(V) AS Hi FROM t GROUP BY G ORDER BY G"),
              (Strings{"1|3|3|40|10|20", "2|2|1|5|5|5", "3|1|0|NULL|NULL|NULL"}));
}

TEST_P(SelectStatementTest, AverageIsAFloatOverTheValuesTaken) {
    // The third row is NULL and must not enter the divisor: (1 + 2) / 2 is 1.5, whereas dividing
    // by three rows would give 1, as would an integer division by two.
    CreateTable("n", {{"X", adtInteger}}, {}, {{Int(1)}, {Int(2)}, {{}}});
    Run("SELECT AVG(X) AS A FROM n");
    // The value is read from the result table itself, so the check does not depend on how Run
    // writes a float as text.
    TVDBTable& Result = *Processor->LastCommand()->GetResultTable();
    Result.First();
    TVDBVariant Value;
    Result.GetFieldAsVariant(Value, 0, false);
    EXPECT_DOUBLE_EQ(Value.GetAsDouble(), 1.5);
}

TEST_P(SelectStatementTest, MinAndMaxOfTextsIgnoreCase) {
    // The names are b, c and B. By character code B would be the minimum; ignoring case b and B
    // tie, and the one stored first is expected.
    EXPECT_EQ(Run("SELECT MIN(Name) AS Lo, MAX(Name) AS Hi FROM t WHERE G = 1"),
              (Strings{"b|c"}));
    EXPECT_EQ(Run("SELECT MIN(Name) AS Lo FROM t WHERE G = 2"), (Strings{"A"}));
}

TEST_P(SelectStatementTest, SumOfTextIsRefused) {
    EXPECT_EQ(CodeOf("SELECT SUM(Name) AS S FROM t"), VDBError::AggregateSumNotNumeric);
}

// Two INTEGER values whose sum is past 32 bits.
TEST_P(SelectStatementTest, SumOfIntegersRunsInSixtyFourBits) {
    // Each value fits 32 bits by itself; only the running sum, 4000000000 after two rows, does
    // not.
    CreateTable("big", {{"X", adtInteger}}, {},
                {{Int(2000000000)}, {Int(2000000000)}, {Int(-5)}});
    EXPECT_EQ(Run("SELECT SUM(X) AS S FROM big"), (Strings{"3999999995"}));
    // The text of the sum would not tell the field's type, so the definition is checked too.
    EXPECT_EQ(Processor->LastCommand()->GetResultTable()->AdvFieldDefs.GetItem(0).DataType,
              adtLargeInt);
}

TEST_P(SelectStatementTest, CountDistinctCountsEachValueOnce) {
    // The values taken are 10, 5, 20, 10: three distinct of four, with a distinct sum of 35 where
    // the plain sum is 45.
    EXPECT_EQ(Run("SELECT COUNT(DISTINCT V) AS D, COUNT(V) AS C, SUM(DISTINCT V) AS S FROM t"),
              (Strings{"3|4|35"}));
    EXPECT_EQ(Run("SELECT G, COUNT(DISTINCT V) AS D FROM t GROUP BY G ORDER BY G"),
              (Strings{"1|2", "2|1", "3|0"}));
}

TEST_P(SelectStatementTest, HavingWithoutGroupByTestsTheWholeTableAsOneGroup) {
    EXPECT_EQ(Run("SELECT COUNT(*) AS N FROM t HAVING COUNT(*) > 5"), (Strings{"6"}));
    // A failed HAVING drops the single group, so no row comes back, not a row with a count of 0.
    EXPECT_EQ(Run("SELECT COUNT(*) AS N FROM t HAVING COUNT(*) > 6"), (Strings{}));
    EXPECT_EQ(Run("SELECT SUM(V) AS S FROM t HAVING MAX(V) = 20"), (Strings{"45"}));
}

TEST_P(SelectStatementTest, HavingKeepsTheGroupsItHolds) {
    // The sums are 40, 5 and NULL. NULL > 4 is not true, so G=3 is dropped along with its NULL.
    EXPECT_EQ(Run("SELECT G, SUM(V) AS S FROM t GROUP BY G HAVING SUM(V) > 4 ORDER BY S DESC"),
              (Strings{"1|40", "2|5"}));
    EXPECT_EQ(Run("SELECT G FROM t GROUP BY G HAVING COUNT(*) = 1"), (Strings{"3"}));
}

TEST_P(SelectStatementTest, JoinsFromTheFromListAndFromJoinClauses) {
    // Both sides have a key without a partner: G=3 is missing here, and Id 4 is missing in t.
    CreateTable("g", {{"Id", adtInteger}, {"Title", adtString, 10}}, {},
                {{Int(1), Text("one")}, {Int(2), Text("two")}, {Int(4), Text("four")}});
    EXPECT_EQ(Run("SELECT t.Name, g.Title FROM t, g WHERE t.G = g.Id AND t.V > 5 "
                  "ORDER BY t.Name"),
              (Strings{"b|one", "B|one", "c|one"}));
    // The title "four" finds no partner and is kept with NULL for t.G. COUNT(t.G) therefore gives
    // 0, where COUNT(*) would count the kept row as 1.
    EXPECT_EQ(Run("SELECT g.Title, COUNT(t.G) AS N FROM g LEFT JOIN t ON g.Id = t.G "
                  "GROUP BY g.Title ORDER BY g.Title"),
              (Strings{"four|0", "one|3", "two|2"}));
    EXPECT_EQ(Run("SELECT Title FROM t INNER JOIN g ON t.G = g.Id WHERE t.V = 5"),
              (Strings{"two"}));
}

TEST_P(SelectStatementTest, QueryExpressionsCombineSelects) {
    CreateTable("u", {{"G", adtInteger}}, {}, {{Int(2)}, {Int(7)}, {Int(7)}});
    // The parentheses matter: a select parses its own trailing ORDER BY, so without them the
    // second select would take the clause before the union could.
    EXPECT_EQ(Run("(SELECT G FROM t) UNION (SELECT G FROM u) ORDER BY 1"),
              (Strings{"1", "2", "3", "7"}));
    EXPECT_EQ(Run("SELECT G FROM t INTERSECT SELECT G FROM u"), (Strings{"2"}));
    // ALL keeps repeats, 3 + 3 rows; a plain UNION would leave only 2 and 7.
    EXPECT_EQ(Run("SELECT G FROM u UNION ALL SELECT G FROM u").size(), 6u);
}

// A position names the union's field at that position, descending as
// asked; a position past its fields is refused.
TEST_P(SelectStatementTest, OrderByAPositionOverAUnionNamesItsField) {
    CreateTable("u", {{"G", adtInteger}, {"V", adtInteger}}, {},
                {{Int(7), Int(1)}, {Int(2), Int(99)}});
    // The row 1|10 occurs twice in t and comes out once, as UNION removes repeats even within one
    // side.
    EXPECT_EQ(Run("(SELECT G, V FROM t WHERE V IS NOT NULL) UNION (SELECT G, V FROM u) "
                  "ORDER BY 2 DESC"),
              (Strings{"2|99", "1|20", "1|10", "2|5", "7|1"}));
    EXPECT_EQ(Run("(SELECT G, V FROM u) UNION ALL (SELECT G, V FROM u) ORDER BY 1, 2"),
              (Strings{"2|99", "2|99", "7|1", "7|1"}));
    EXPECT_EQ(CodeOf("(SELECT G FROM t) UNION (SELECT G FROM u) ORDER BY 2"),
              VDBError::AOOrderByFieldNo);
}

// WHERE, HAVING and ON may name a plain field of the select list by its
// alias; with SELECT * there are no aliases to name.
TEST_P(SelectStatementTest, ConditionsNameSelectListFieldsByTheirAliases) {
    // ParseCondition rewrites Amount to V before the condition is evaluated. The two rows with 10
    // tie and stay in stored order.
    EXPECT_EQ(Run("SELECT V AS Amount, Name FROM t WHERE Amount > 5 ORDER BY Amount"),
              (Strings{"10|b", "10|B", "20|c"}));
    EXPECT_EQ(Run("SELECT t.G AS Grp, COUNT(*) AS N FROM t GROUP BY G HAVING Grp < 3 "
                  "ORDER BY Grp"),
              (Strings{"1|3", "2|2"}));
    // SELECT * skips the alias rewriting, and t has no field called Amount, so the name cannot be
    // resolved.
    EXPECT_EQ(CodeOf("SELECT * FROM t WHERE Amount > 5"), VDBError::SelectWhereNotApplicable);
}

TEST_P(SelectStatementTest, NoResultTableIsLeftAfterAGroupedOrFailingStatement) {
    Run("SELECT G, SUM(V) AS S FROM t GROUP BY G ORDER BY S");
    // Resetting the processor lets go of the last command and its result, so the count that
    // follows shows only tables left behind.
    Processor.reset();
    EXPECT_EQ(TemporaryTables(), 0);
    EXPECT_NE(CodeOf("SELECT G, SUM(Name) AS S FROM t GROUP BY G"), 0);
    Processor.reset();
    EXPECT_EQ(TemporaryTables(), 0);
}

// A select-list entry over the group fields shows its own value, whatever
// its alias; grouping follows the GROUP BY fields, also in a self-join
// where two fields share one name as written.
TEST_P(SelectStatementTest, GroupedSelectListsComputeOverTheGroupFields) {
    struct Case {
        const char* Text;
        Strings Expected;
    };
    // Three groups must give three rows even when the alias of a constant equals the group field,
    // as in 7 AS G; only DISTINCT folds them into one. GROUP BY D groups by the computed value.
    const Case Cases[] = {
        {"SELECT G * 10 AS G FROM t GROUP BY G", {"10", "20", "30"}},
        {"SELECT 7 AS G FROM t GROUP BY t.G", {"7", "7", "7"}},
        {"SELECT - G AS V FROM t GROUP BY G", {"-1", "-2", "-3"}},
        {"SELECT G * 2 AS D FROM t GROUP BY D", {"2", "4", "6"}},
        {"SELECT - b.G FROM t a, t b GROUP BY b.G", {"-1", "-2", "-3"}},
        {"SELECT b.G + 1 AS G FROM t a, t AS b GROUP BY b.G", {"2", "3", "4"}},
        {"SELECT DISTINCT 5 AS V FROM t a, t b GROUP BY b.G", {"5"}},
        {"SELECT DISTINCT 5 AS G FROM t GROUP BY G", {"5"}},
    };
    // Without ORDER BY the row order is not part of the check, so both sides are sorted as text.
    for (const Case& C : Cases) {
        Strings Got = Run(C.Text);
        std::sort(Got.begin(), Got.end());
        Strings Expected = C.Expected;
        std::sort(Expected.begin(), Expected.end());
        EXPECT_EQ(Got, Expected) << C.Text;
    }
}

// Outside aggregates only the group fields may be read: the field of the
// other side of a self-join is not the grouped one.
TEST_P(SelectStatementTest, AnExpressionOverAFieldOutsideTheGroupIsRefused) {
    // In the second query the alias G does not turn V into the group field.
    for (const char* Text : {"SELECT a.G + 1 AS N FROM t a, t b GROUP BY b.G",
                             "SELECT V + 1 AS G FROM t GROUP BY G"}) {
        EXPECT_EQ(CodeOf(Text), VDBError::AOGroupByExpression) << Text;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, SelectStatementTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace

namespace {

// Equal sort keys over many pages: every row comes out exactly once, the
// keys in order, and rows of one key in the order they were stored.
class SortTiesTest : public TSQLTestBed {};

TEST_P(SortTiesTest, EqualKeysKeepEveryRowOnceInStoredOrder) {
    constexpr int Count = 3000;
    std::vector<TRow> Rows;
    // Id is the insertion number. K takes 3 values and L takes 5, so each K is shared by 1000 rows
    // and each pair of K and L by 200; row 4 gets K = 28 % 3 = 1 and L = 52 % 5 = 2.
    for (int I = 0; I < Count; ++I) Rows.push_back({(I * 7) % 3, I, (I * 13) % 5});
    CreateRows("s", {"K", "Id", "L"}, Rows);
    for (const char* Order : {"K", "K DESC", "K, L", "L DESC, K"}) {
        const Strings Sorted = Run(std::string("SELECT K, L, Id FROM s ORDER BY ") + Order);
        ASSERT_EQ(Sorted.size(), static_cast<size_t>(Count)) << Order;
        // With exactly Count lines and no Id seen twice, no row can be missing either.
        std::vector<bool> Seen(Count, false);
        std::vector<int> Previous;
        for (const std::string& Line : Sorted) {
            int K = 0, L = 0, Id = 0;
            ASSERT_EQ(std::sscanf(Line.c_str(), "%d|%d|%d", &K, &L, &Id), 3) << Line;
            ASSERT_FALSE(Seen[static_cast<size_t>(Id)]) << Order << ": row " << Id << " twice";
            Seen[static_cast<size_t>(Id)] = true;
            const std::string By(Order);
            // Id comes last and ascending even under DESC, because ties keep stored order.
            // Negating a descending key lets one ascending comparison serve all four orders.
            const std::vector<int> Key = By == "K"        ? std::vector<int>{K, Id}
                                         : By == "K DESC" ? std::vector<int>{-K, Id}
                                         : By == "K, L"   ? std::vector<int>{K, L, Id}
                                                          : std::vector<int>{-L, K, Id};
            // Id makes each key unique, so strictly less is right. Previous starts empty, and an
            // empty vector is less than any filled one, so the first line passes.
            ASSERT_LT(Previous, Key) << Order << ": " << Line;
            Previous = Key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, SortTiesTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
