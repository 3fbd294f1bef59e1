// Aggregates without GROUP BY over more than one table: the whole product of
// the FROM list is one group, whatever the select list reads of it.
#include <gtest/gtest.h>

#include "db/sql/relational/testing/sql_test_bed.h"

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

INSTANTIATE_TEST_SUITE_P(Databases, SelectAggregateTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
