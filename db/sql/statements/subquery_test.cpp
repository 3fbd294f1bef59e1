// Subqueries in SQL statements: scalar, IN, EXISTS and quantified
// comparisons, uncorrelated and correlated, on the in-memory database and
// on a database file.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "db/expr/expr_errors.h"
#include "db/expr/expr_node_subquery.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class SubqueryTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        // Orders: id, customer, amount.
        CreateRows("o", {"Id", "Cust", "Amount"},
                   {{1, 1, 10}, {2, 1, 30}, {3, 2, 5}, {4, 3, {}}, {5, 2, 25}});
        // Customers: id, limit.
        CreateRows("c", {"Id", "Lim"}, {{1, 20}, {2, 20}, {3, {}}, {4, 50}});
        CreateRows("e", {"X"}, {});
        CreateRows("n", {"X"}, {{1}, {{}}});
    }
};

struct TCase {
    const char* Sql;
    Strings Rows;
};

// Each statement against the rows it must give.
TEST_P(SubqueryTest, TableOfStatements) {
    const TCase Cases[] = {
        // Scalar subqueries.
        {"SELECT Id FROM o WHERE Amount = (SELECT MAX(Amount) FROM o)", {"2"}},
        {"SELECT Id FROM o WHERE Amount + 25 > (SELECT Lim FROM c WHERE Id = 4)", {"2"}},
        {"SELECT Id FROM o WHERE Amount > 70 - (SELECT Lim FROM c WHERE Id = 4) ORDER BY Id",
         {"2", "5"}},
        {"SELECT Id, (SELECT MAX(Lim) FROM c) AS M FROM o WHERE Id = 1", {"1|50"}},
        // IN and NOT IN.
        {"SELECT Id FROM c WHERE Id IN (SELECT Cust FROM o) ORDER BY Id", {"1", "2", "3"}},
        {"SELECT Id FROM c WHERE Id NOT IN (SELECT Cust FROM o) ORDER BY Id", {"4"}},
        {"SELECT Id FROM c WHERE Id IN (SELECT X FROM e)", {}},
        {"SELECT Id FROM c WHERE Id IN ((SELECT Cust FROM o WHERE Amount > 20)) ORDER BY Id",
         {"1", "2"}},
        // EXISTS.
        {"SELECT Id FROM c WHERE EXISTS (SELECT Id FROM o WHERE Amount > 25) ORDER BY Id",
         {"1", "2", "3", "4"}},
        {"SELECT Id FROM c WHERE NOT EXISTS (SELECT X FROM e) AND Id < 3 ORDER BY Id", {"1", "2"}},
        {"SELECT Id FROM c WHERE EXISTS ((SELECT X FROM e))", {}},
        // Quantified comparisons.
        {"SELECT Id FROM o WHERE Amount >= ALL (SELECT Lim FROM c WHERE Lim IS NOT NULL) "
         "ORDER BY Id",
         {}},
        {"SELECT Id FROM o WHERE Amount > ANY (SELECT Lim FROM c WHERE Lim IS NOT NULL) "
         "ORDER BY Id",
         {"2", "5"}},
        // The Null limit satisfies no comparison, as in a plain one.
        {"SELECT Id FROM o WHERE Amount > ANY (SELECT Lim FROM c) ORDER BY Id", {"2", "5"}},
        {"SELECT Id FROM o WHERE Amount > SOME (SELECT Lim FROM c WHERE Id < 3) ORDER BY Id",
         {"2", "5"}},
        {"SELECT Id FROM o WHERE Amount < ALL (SELECT Lim FROM c WHERE Lim IS NOT NULL) "
         "ORDER BY Id",
         {"1", "3"}},
        // The Null amount meets neither a limit nor the Null limit.
        {"SELECT Id FROM o WHERE Amount = ANY (SELECT Lim - 10 FROM c) ORDER BY Id", {"1"}},
        {"SELECT Id FROM o WHERE Amount <> ALL (SELECT Amount FROM o WHERE Id < 3) "
         "ORDER BY Id",
         {"3", "5"}},
        // In HAVING, over a join, inside a derived table.
        {"SELECT Cust, SUM(Amount) AS S FROM o GROUP BY Cust HAVING SUM(Amount) > (SELECT "
         "MIN(Lim) FROM c) ORDER BY Cust",
         {"1|40", "2|30"}},
        {"SELECT o.Id FROM o, c WHERE o.Cust = c.Id AND o.Amount > (SELECT MIN(Lim) FROM c) "
         "ORDER BY o.Id",
         {"2", "5"}},
        {"SELECT Id FROM (SELECT Id, Amount FROM o WHERE Amount IN (SELECT Lim + 10 FROM c "
         "WHERE Lim IS NOT NULL)) d",
         {"2"}},
        // Over a union, and a subquery inside a subquery.
        {"SELECT Id FROM c WHERE Id IN (SELECT Cust FROM o WHERE Amount > 26 UNION SELECT 4 "
         "FROM e) ORDER BY Id",
         {"1"}},
        {"SELECT Id FROM c WHERE Id IN (SELECT Cust FROM o WHERE Amount = (SELECT MIN(Amount) "
         "FROM o))",
         {"2"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Sql);
        EXPECT_EQ(Run(Case.Sql), Case.Rows);
    }
}

// A table given an alias is named by the alias only: inside a subquery over
// "c AS x" the name c reaches the enclosing query's table.
TEST_P(SubqueryTest, AnAliasHidesTheTableNameSoTheNameReachesTheOuterTable) {
    EXPECT_EQ(Run("SELECT Id FROM c WHERE EXISTS (SELECT 1 FROM c AS x WHERE x.Id < c.Id) ORDER BY Id"),
              (Strings{"2", "3", "4"}));
    EXPECT_EQ(Run("SELECT Id, (SELECT COUNT(*) FROM c AS x WHERE x.Id < c.Id) AS n FROM c ORDER BY Id"),
              (Strings{"1|0", "2|1", "3|2", "4|3"}));
}

// Over no rows ALL holds and ANY does not, whatever the operator.
TEST_P(SubqueryTest, AllOverAnEmptyResultIsTrueAndAnyIsFalse) {
    const TCase Cases[] = {
        {"SELECT Id FROM c WHERE Id > ALL (SELECT X FROM e) ORDER BY Id", {"1", "2", "3", "4"}},
        {"SELECT Id FROM c WHERE Id = ALL (SELECT X FROM e) ORDER BY Id", {"1", "2", "3", "4"}},
        {"SELECT Id FROM c WHERE Id > ANY (SELECT X FROM e)", {}},
        {"SELECT Id FROM c WHERE Id = ANY (SELECT X FROM e)", {}},
        {"SELECT Id FROM c WHERE Id <> SOME (SELECT X FROM e)", {}},
        {"SELECT Id FROM c WHERE NOT (Id > ALL (SELECT X FROM e))", {}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Sql);
        EXPECT_EQ(Run(Case.Sql), Case.Rows);
    }
}

// IN finds Null where the result holds one; a quantified comparison, as a
// plain one, is never satisfied by a Null on either side, so ALL over a
// result that holds a Null never holds.
TEST_P(SubqueryTest, NullsInTheResultAreOrderedAndFound) {
    EXPECT_EQ(Run("SELECT Id FROM c WHERE Lim IN (SELECT X FROM n) ORDER BY Id"), (Strings{"3"}));
    EXPECT_EQ(Run("SELECT Id FROM c WHERE Id > ALL (SELECT X FROM n) ORDER BY Id"), (Strings{}));
    EXPECT_EQ(Run("SELECT Id FROM c WHERE Lim > ALL (SELECT X FROM n) ORDER BY Id"), (Strings{}));
    EXPECT_EQ(Run("SELECT Id FROM c WHERE Lim = ANY (SELECT X FROM n)"), (Strings{}));
    EXPECT_EQ(Run("SELECT Id FROM c WHERE Id > ANY (SELECT X FROM n) ORDER BY Id"),
              (Strings{"2", "3", "4"}));
}

// IN over an uncorrelated result looks each value up in the result put in
// order once; the answers are those of a pass over every row: exact, with
// case, Null (and the empty text, stored as Null) found where the result
// holds one, repeats and order of no account.
TEST_P(SubqueryTest, InOverAKeptResultAnswersAsAPassOverItWould) {
    Run("CREATE TABLE s (V STRING(5))");
    Run("INSERT INTO s VALUES ('b'), ('B'), (NULL), ('a'), ('b'), ('d'), (NULL)");
    Run("CREATE TABLE q (Id INTEGER, V STRING(5))");
    Run("INSERT INTO q VALUES (1, 'a'), (2, 'A'), (3, 'b'), (4, NULL), (5, 'c'), (6, 'd'), "
        "(7, 'e'), (8, 'B'), (9, ''), (10, 'a'), (11, 'bb')");
    const TCase Cases[] = {
        {"SELECT Id FROM q WHERE V IN (SELECT V FROM s) ORDER BY Id",
         {"1", "3", "4", "6", "8", "9", "10"}},
        {"SELECT Id FROM q WHERE V NOT IN (SELECT V FROM s) ORDER BY Id",
         {"2", "5", "7", "11"}},
        {"SELECT Id FROM q WHERE V IN (SELECT V FROM s WHERE V > 'c') ORDER BY Id", {"6"}},
        {"SELECT Id FROM o WHERE Amount IN (SELECT Lim - 10 FROM c) ORDER BY Id", {"1", "4"}},
        {"SELECT Id FROM o WHERE Id IN (SELECT Amount - 5 * Cust FROM o) ORDER BY Id", {"5"}},
        {"SELECT Id FROM c WHERE Id + 0.5 IN (SELECT Cust + 0.5 FROM o) ORDER BY Id",
         {"1", "2", "3"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Sql);
        EXPECT_EQ(Run(Case.Sql), Case.Rows);
    }
}

// A subquery sees the query that directly encloses it, no further: a
// reference two levels out is refused with an error, never bound to
// something else or answered wrongly.
TEST_P(SubqueryTest, AReferenceTwoLevelsOutIsRefused) {
    for (const char* Sql :
         {"SELECT Id FROM c WHERE EXISTS (SELECT 1 FROM o WHERE o.Cust = c.Id AND "
          "EXISTS (SELECT 1 FROM n WHERE n.X = c.Id)) ORDER BY Id",
          "SELECT Id, (SELECT COUNT(*) FROM o WHERE o.Cust = c.Id AND Amount > (SELECT "
          "MIN(Amount) FROM o AS p WHERE p.Cust = c.Id)) AS k FROM c ORDER BY Id"}) {
        EXPECT_EQ(CodeOf(Sql), 30144) << Sql;
    }
}

// A subquery's select list is bound to the subquery's own tables alone: a
// column of the enclosing query is read in its conditions, and in its
// select list it is refused, never taken from another table. A name both
// levels have is the subquery's own.
TEST_P(SubqueryTest, ASubquerySelectListReadsOnlyItsOwnTables) {
    const std::pair<const char*, int32_t> Cases[] = {
        {"SELECT (SELECT Lim + o.Amount FROM c WHERE c.Id = 4) AS k FROM o",
         VDBError::NodeFieldNotFoundInOperators},
        {"SELECT (SELECT MAX(o.Amount) FROM c) AS k FROM o", VDBError::NodeFieldNotFoundInOperators},
        {"SELECT (SELECT o.Amount FROM c WHERE c.Id = 4) AS k FROM o", 30327},
        {"SELECT (SELECT Amount FROM c WHERE c.Id = 4) AS k FROM o", 10305},
    };
    for (const auto& [Sql, Code] : Cases) EXPECT_EQ(CodeOf(Sql), Code) << Sql;
    EXPECT_EQ(Run("SELECT (SELECT MAX(Id) FROM c) AS k FROM o WHERE Id = 1"), (Strings{"4"}));
    EXPECT_EQ(Run("SELECT Id, (SELECT MAX(Id) FROM c WHERE Lim = o.Amount + 10) AS k FROM o "
                  "WHERE Id < 3 ORDER BY Id"),
              (Strings{"1|2", "2|NULL"}));
}

TEST_P(SubqueryTest, ShapeErrorsCarryTheirCodes) {
    const std::pair<const char*, int32_t> Cases[] = {
        {"SELECT Id FROM c WHERE Id = (SELECT Id FROM o)", VDBError::SubqueryTooManyRows},
        {"SELECT Id FROM c WHERE Id = (SELECT X FROM e)", VDBError::SubqueryNoRows},
        {"SELECT Id FROM c WHERE Id IN (SELECT Id, Cust FROM o)", VDBError::SubqueryFieldCount},
        {"SELECT Id FROM c WHERE Id > ALL (SELECT Id, Cust FROM o)", VDBError::SubqueryFieldCount},
        {"SELECT Id FROM c WHERE EXISTS ((SELECT Id FROM o) AND (Id = 1))",
         VDBError::ParseExistsMissingParenthesis},
        {"SELECT Id FROM c WHERE Id IN (SELECT Id FROM nosuch)", 0 /* any error */},
    };
    for (const auto& [Sql, Code] : Cases) {
        SCOPED_TRACE(Sql);
        const int32_t Found = CodeOf(Sql);
        if (Code == 0) {
            EXPECT_NE(Found, 0);
        } else {
            EXPECT_EQ(Found, Code);
        }
    }
    try {
        Run("SELECT Id FROM c WHERE Id IN (SELECT Id, Cust FROM o)");
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(std::string(E.what()).rfind(
                      "Subquery must have only one result field, but subquery's FieldCount=2", 0),
                  0u);
    }
}

TEST_P(SubqueryTest, ASubqueryNestedTooDeeplyIsRefused) {
    const auto Nested = [](int Levels) {
        std::string Sql = "SELECT Id FROM c WHERE Id IN (SELECT Id FROM c)";
        for (int I = 1; I < Levels; ++I) Sql = "SELECT Id FROM c WHERE Id IN (" + Sql + ")";
        return Sql;
    };
    // A hundred subqueries inside each other run; past 128 the statement
    // is refused.
    EXPECT_EQ(Run(Nested(100) + " ORDER BY Id"), (Strings{"1", "2", "3", "4"}));
    EXPECT_EQ(CodeOf(Nested(129)), VDBError::ParseNestedTooDeeply);
    EXPECT_EQ(CodeOf(Nested(400)), VDBError::ParseNestedTooDeeply);
}

// The nested-loop oracle: what a correlated statement must give, worked out
// from the rows themselves.
struct TOrder {
    int32_t Id, Cust;
    std::optional<int32_t> Amount;
};
const std::vector<TOrder> Orders = {{1, 1, 10}, {2, 1, 30}, {3, 2, 5}, {4, 3, {}}, {5, 2, 25}};
const std::map<int32_t, std::optional<int32_t>> Limits = {{1, 20}, {2, 20}, {3, {}}, {4, 50}};

Strings Oracle(const std::function<bool(const TOrder&)>& Keep) {
    Strings Ids;
    for (const TOrder& Order : Orders) {
        if (Keep(Order)) Ids.push_back(std::to_string(Order.Id));
    }
    return Ids;
}

std::optional<int32_t> MaxOfCustomer(int32_t Cust) {
    std::optional<int32_t> Max;
    for (const TOrder& Other : Orders) {
        if (Other.Cust == Cust && Other.Amount && (!Max || *Other.Amount > *Max)) {
            Max = Other.Amount;
        }
    }
    return Max;
}

TEST_P(SubqueryTest, CorrelatedSubqueriesSeeTheEnclosingRow) {
    // Orders above their customer's limit.
    EXPECT_EQ(Run("SELECT Id FROM o WHERE Amount > (SELECT Lim FROM c WHERE c.Id = o.Cust) "
                  "ORDER BY Id"),
              Oracle([](const TOrder& O) {
                  const auto Limit = Limits.at(O.Cust);
                  return O.Amount && Limit && *O.Amount > *Limit;
              }));
    // The largest order of each customer.
    EXPECT_EQ(Run("SELECT Id FROM o a WHERE Amount = (SELECT MAX(Amount) FROM o b WHERE "
                  "b.Cust = a.Cust) ORDER BY Id"),
              Oracle([](const TOrder& O) {
                  const auto Max = MaxOfCustomer(O.Cust);
                  return O.Amount && Max && *O.Amount == *Max;
              }));
    // Orders of customers who have another order.
    EXPECT_EQ(Run("SELECT Id FROM o a WHERE EXISTS (SELECT Id FROM o b WHERE b.Cust = a.Cust "
                  "AND b.Id <> a.Id) ORDER BY Id"),
              Oracle([](const TOrder& O) {
                  for (const TOrder& Other : Orders) {
                      if (Other.Cust == O.Cust && Other.Id != O.Id) return true;
                  }
                  return false;
              }));
    // Orders at least as large as every order of the same customer.
    EXPECT_EQ(Run("SELECT Id FROM o a WHERE Amount >= ALL (SELECT Amount FROM o b WHERE "
                  "b.Cust = a.Cust AND b.Amount IS NOT NULL) ORDER BY Id"),
              Oracle([](const TOrder& O) {
                  for (const TOrder& Other : Orders) {
                      if (Other.Cust != O.Cust || !Other.Amount) continue;
                      // Null sorts below every value.
                      if (!O.Amount || *O.Amount < *Other.Amount) return false;
                  }
                  return true;
              }));
    // Orders whose customer id is among the customers with that limit.
    EXPECT_EQ(Run("SELECT Id FROM o WHERE Cust IN (SELECT Id FROM c WHERE Lim < o.Amount) "
                  "ORDER BY Id"),
              Oracle([](const TOrder& O) {
                  const auto Limit = Limits.at(O.Cust);
                  return O.Amount && Limit && *Limit < *O.Amount;
              }));
}

TEST_P(SubqueryTest, ACorrelatedScalarInTheSelectListIsWorkedOutPerRow) {
    EXPECT_EQ(Run("SELECT Id, (SELECT COUNT(*) FROM o WHERE o.Cust = c.Id) AS N FROM c "
                  "ORDER BY Id"),
              (Strings{"1|2", "2|2", "3|1", "4|0"}));
}

TEST_P(SubqueryTest, NoTemporaryTableIsLeftAfterSubqueries) {
    const char* Statements[] = {
        "SELECT Id FROM c WHERE Id IN (SELECT Cust FROM o)",
        "SELECT Id FROM o a WHERE Amount = (SELECT MAX(Amount) FROM o b WHERE b.Cust = a.Cust)",
        "SELECT Id FROM c WHERE Id = (SELECT Id FROM o)",
        "SELECT Id FROM o a WHERE Amount = (SELECT Amount FROM o b WHERE b.Cust = a.Cust)",
        "SELECT Id FROM c WHERE Id IN (SELECT Id, Cust FROM o)",
    };
    for (const char* Sql : Statements) {
        SCOPED_TRACE(Sql);
        CodeOf(Sql);
        Processor.reset();
        EXPECT_EQ(TemporaryTables(), 0);
    }
}

// A filter has no statement around it: a SELECT in it stays refused.
TEST_P(SubqueryTest, AFilterRefusesASubquery) {
    TVDBSQLExpression Expression;
    try {
        Expression.ParseForFilter(nullptr, "Id IN (SELECT Id FROM c)", false, false);
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, VDBError::ParseSubqueryNotAllowed);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, SubqueryTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
