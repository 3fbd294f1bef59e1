// Aggregates without GROUP BY over more than one table: the whole product of
// the FROM list is one group, whatever the select list reads of it.
#include <gtest/gtest.h>

#include "db/expr/expr_errors.h"
#include "db/sql/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class SelectAggregateTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateTable("a", {{"X", adtInteger}, {"Y", adtInteger}}, {},
                    {{Int(97), Int(1)}, {Int(15), Int(81)}, {Int(87), {}}});
        CreateTable("b", {{"X", adtInteger}, {"Z", adtInteger}}, {},
                    {{Int(64), Int(77)}, {Int(15), Int(40)}});
        CreateTable("e", {{"X", adtInteger}}, {}, {});
    }
};

struct TAggregateCase {
    const char* Text;
    Strings Rows;
};

// The product's rows are counted although no field of it is read.
TEST_P(SelectAggregateTest, AnAggregateOverAProductOfTablesReadsEveryRow) {
    const TAggregateCase Cases[] = {
        {"SELECT COUNT(*) AS N FROM a, b", {"6"}},
        {"SELECT - COUNT(*) AS N FROM a, b", {"-6"}},
        {"SELECT COUNT(*) AS N, COUNT(*) AS M FROM a, b", {"6|6"}},
        {"SELECT COUNT(*) AS N FROM a CROSS JOIN b", {"6"}},
        {"SELECT COUNT(*) AS N FROM (a CROSS JOIN b)", {"6"}},
        {"SELECT COUNT(*) AS N FROM a, b, a AS c", {"18"}},
        {"SELECT COUNT(*) AS N FROM a, e", {"0"}},
        {"SELECT DISTINCT COUNT(*) AS X FROM a, b", {"6"}},
        {"SELECT MAX(5) AS N FROM a, b", {"5"}},
        {"SELECT SUM(3) + 1 AS N FROM a, b", {"19"}},
        {"SELECT COUNT(*) AS N FROM a AS p CROSS JOIN b AS q WHERE p.X > 20", {"4"}},
        {"SELECT COUNT(*) AS N FROM a, b WHERE a.Y IS NULL", {"2"}},
        {"SELECT COUNT(*) AS N FROM a, b WHERE a.X = b.X", {"1"}},
        {"SELECT SUM(a.X) AS N FROM a, b", {"398"}},
        {"SELECT 7 AS N FROM a, b WHERE b.Z = 40 AND a.Y = 1", {"7"}},
    };
    for (const TAggregateCase& Case : Cases) {
        EXPECT_EQ(Run(Case.Text), Case.Rows) << Case.Text;
    }
}

// A SUM of whole numbers runs in 64 bits over every integer type, unsigned
// ones staying positive, also where a group holds Nulls.
TEST_P(SelectAggregateTest, SumsOfEveryIntegerTypeRunInSixtyFourBits) {
    Run("CREATE TABLE n (G INTEGER, S SMALLINT, B BYTE, W WORD, C CARDINAL, I INTEGER, "
        "L LARGEINT)");
    const char* const Rows[] = {
        "1, 30000, 200, 65535, 4294967295, 2147483647, 1099511627776",
        "1, 30000, 200, 65535, 4294967295, 1, 3",
        "1, -5, NULL, NULL, NULL, NULL, NULL",
        "2, NULL, NULL, NULL, NULL, NULL, NULL",
        "3, -32768, 0, 0, 0, -2147483648, -1",
        "3, -32768, 1, 1, 1, -2147483648, -1099511627776",
    };
    for (const char* Row : Rows) {
        Run(std::string("INSERT INTO n (G, S, B, W, C, I, L) VALUES (") + Row + ")");
    }
    EXPECT_EQ(Run("SELECT G, SUM(S) AS S, SUM(B) AS B, SUM(W) AS W, SUM(C) AS C, SUM(I) AS I, "
                  "SUM(L) AS L FROM n GROUP BY G"),
              (Strings{"1|59995|400|131070|8589934590|2147483648|1099511627779",
                       "2|NULL|NULL|NULL|NULL|NULL|NULL",
                       "3|-65536|1|1|1|-4294967296|-1099511627777"}));
    EXPECT_EQ(Run("SELECT SUM(S) + SUM(C) AS T FROM n"), Strings{"8589929050"});
}

// SUM and COUNT take each row's argument from its record while they can and
// through a value copy where they cannot (an outer join's Null side, a
// floating sum, a computed argument); both ways must add up to one total
// per group, restarted with every group and read by HAVING as by the
// select list.
TEST_P(SelectAggregateTest, SumsAndCountsMixRowsReadInPlaceAndThroughCopies) {
    Run("CREATE TABLE g (K INTEGER, V INTEGER, F FLOAT)");
    Run("CREATE TABLE h (K INTEGER, W LARGEINT)");
    const char* const GRows[] = {"1, 5, 0.5", "1, NULL, 1.5", "1, 7, NULL", "2, -3, 2",
                                 "2, 4, NULL", "3, NULL, NULL", "4, 2147483647, 1"};
    for (const char* Row : GRows) Run(std::string("INSERT INTO g (K, V, F) VALUES (") + Row + ")");
    const char* const HRows[] = {"1, 10", "1, 20", "2, NULL", "4, 9223372036854775807"};
    for (const char* Row : HRows) Run(std::string("INSERT INTO h (K, W) VALUES (") + Row + ")");
    const TAggregateCase Cases[] = {
        {"SELECT K, SUM(V) AS S, COUNT(V) AS C, COUNT(*) AS N FROM g GROUP BY K",
         {"1|12|2|3", "2|1|2|2", "3|NULL|0|1", "4|2147483647|1|1"}},
        {"SELECT K, SUM(V) + SUM(V) AS S FROM g GROUP BY K HAVING SUM(V) > 1",
         {"1|24", "4|4294967294"}},
        {"SELECT K, SUM(V - 1) AS S, SUM(F) AS F FROM g GROUP BY K",
         {"1|10|2", "2|-1|2", "3|NULL|NULL", "4|2147483646|1"}},
        // Each g row meets every h row of its key, or one Null row.
        {"SELECT g.K, SUM(h.W) AS S, COUNT(h.W) AS C, SUM(g.V) AS V FROM g LEFT OUTER JOIN h "
         "ON g.K = h.K GROUP BY g.K",
         {"1|90|6|24", "2|NULL|0|1", "3|NULL|0|NULL", "4|9223372036854775807|1|2147483647"}},
        {"SELECT h.K, SUM(g.V) AS S, COUNT(g.V) AS C FROM h LEFT OUTER JOIN g ON g.K = h.K "
         "AND g.V > 4 GROUP BY h.K",
         {"1|24|4", "2|NULL|0", "4|2147483647|1"}},
    };
    for (const TAggregateCase& Case : Cases) {
        EXPECT_EQ(Run(Case.Text), Case.Rows) << Case.Text;
    }
    // A total past the top of LARGEINT is refused, never kept as its low bits.
    for (const char* Text : {"SELECT SUM(h.W) AS S FROM h, g WHERE g.K = 4 OR g.K = 3",
                             "SELECT SUM(DISTINCT h.W) AS S, COUNT(DISTINCT h.K) AS C FROM h, g"}) {
        EXPECT_EQ(CodeOf(Text), VDBError::AggregateSumOverflow) << Text;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, SelectAggregateTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
