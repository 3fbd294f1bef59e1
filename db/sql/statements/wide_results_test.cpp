// Results of wide rows: duplicate removal and ordering over values wider
// than an index page (DISTINCT, the set operations without ALL, a DISTINCT
// derived table, a limited ORDER BY), and the result budget charged what
// the results hold, in memory and in a database file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sql/testing/sql_test_bed.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/databases/result_budget.h"

namespace {

using Strings = std::vector<std::string>;

class WideResultsTest : public TSQLTestBed {
protected:
    void TearDown() override {
        TVDBResultBudget::SetLimit(TVDBResultBudget::DefaultLimit);
        TSQLTestBed::TearDown();
    }
    void CreateTexts(const std::string& Name, int32_t Width, int32_t Count) {
        Run("CREATE TABLE " + Name + " (k INTEGER, s VARCHAR(" + std::to_string(Width) + "))");
        for (int32_t K = 0; K < Count; ++K) {
            std::string Text = std::to_string(K);
            Text += std::string(static_cast<size_t>(Width) - Text.size(), 'x');
            Run("INSERT INTO " + Name + " (k, s) VALUES (" + std::to_string(K) + ", '" + Text +
                "')");
        }
    }
    // The most the result tables held at once while Text ran, past what
    // was held before; all of it given back once the result went.
    int64_t PeakOf(const std::string& Text, size_t Rows) {
        const int64_t Before = TVDBResultBudget::GetHeld();
        TVDBResultBudget::ResetPeak();
        EXPECT_EQ(Run(Text).size(), Rows) << Text;
        const int64_t Peak = TVDBResultBudget::GetPeak() - Before;
        Processor.reset();
        EXPECT_EQ(TVDBResultBudget::GetHeld(), Before) << Text;
        return Peak;
    }
};

// Each form that removed duplicates through a unique index keyed at the
// declared width (2,034 bytes a key, two to a 4,096-byte page) ran past
// the page on the second row; every one runs and gives the rows.
TEST_P(WideResultsTest, WideTextsRemoveDuplicates) {
    Run("CREATE TABLE t (s VARCHAR(2033))");
    Run("INSERT INTO t (s) VALUES ('a')");
    Run("INSERT INTO t (s) VALUES ('b')");
    Run("INSERT INTO t (s) VALUES ('a')");
    const struct {
        const char* Text;
        Strings Rows;
    } Cases[] = {
        {"SELECT DISTINCT s FROM t", {"a", "b"}},
        {"SELECT DISTINCT s FROM t ORDER BY s DESC", {"b", "a"}},
        {"SELECT s FROM t UNION SELECT s FROM t", {"a", "b"}},
        {"SELECT s FROM t INTERSECT SELECT s FROM t", {"a", "b"}},
        {"SELECT s FROM t EXCEPT SELECT s FROM t WHERE s = 'b'", {"a"}},
        {"SELECT x.s FROM (SELECT DISTINCT s FROM t) x ORDER BY x.s", {"a", "b"}},
        {"SELECT COUNT(*) AS n FROM (SELECT DISTINCT s FROM t) x", {"2"}},
        {"SELECT TOP 2 s FROM t ORDER BY s", {"a", "a"}},
        {"SELECT DISTINCT s || s || s AS w FROM t ORDER BY w", {"aaa", "bbb"}},
        {"SELECT DISTINCT CAST(s AS VARCHAR(8000)) AS c FROM t ORDER BY c", {"a", "b"}},
    };
    for (const auto& Case : Cases) EXPECT_EQ(Run(Case.Text), Case.Rows) << Case.Text;
}

// Long texts equal in a long prefix and told apart only at their end, in
// any order, with Nulls (equal to each other) and letters of two cases
// (not equal): the whole values decide, not a prefix or a hash.
TEST_P(WideResultsTest, WholeValuesDecideNotPrefixes) {
    Run("CREATE TABLE w (k INTEGER, s VARCHAR(1500))");
    const std::string Head(1400, 'x');
    const char* Tails[] = {"b", "a", "c", "a", "B", "b", "A", "c"};
    int32_t K = 0;
    for (const char* Tail : Tails) {
        Run("INSERT INTO w (k, s) VALUES (" + std::to_string(K++) + ", '" + Head + Tail + "')");
    }
    Run("INSERT INTO w (k) VALUES (100)");
    Run("INSERT INTO w (k) VALUES (101)");
    EXPECT_EQ(Run("SELECT COUNT(*) AS n FROM (SELECT DISTINCT s FROM w) x"), (Strings{"6"}));
    EXPECT_EQ(Run("SELECT COUNT(*) AS n FROM (SELECT DISTINCT s || s || s AS v FROM w) x"),
              (Strings{"6"}));
    EXPECT_EQ(Run("SELECT COUNT(*) AS n FROM (SELECT s FROM w UNION SELECT s FROM w) x"),
              (Strings{"6"}));
    // DISTINCT with TOP is the table's own, through an index sorted on s.
    EXPECT_EQ(Run("SELECT DISTINCT TOP 20 s FROM w").size(), 6u);
    // The first of each set of equal rows is the one kept, in the order read.
    Strings Kept;
    for (const std::string& Row : Run("SELECT DISTINCT s FROM w")) {
        Kept.push_back(Row.size() < 1400 ? "<null>" : Row.substr(1400));
    }
    EXPECT_EQ(Kept, (Strings{"b", "a", "c", "B", "A", "<null>"}));
}

// A MEMO compares as a key does not: DISTINCT over it is refused (20295),
// and over a text cast of it, as the message advises, it runs.
TEST_P(WideResultsTest, AMemoIsCastForDistinct) {
    Run("CREATE TABLE m (Id INTEGER, Notes MEMO)");
    Run("INSERT INTO m (Id, Notes) VALUES (1, 'one')");
    Run("INSERT INTO m (Id, Notes) VALUES (2, 'two')");
    Run("INSERT INTO m (Id, Notes) VALUES (3, 'one')");
    EXPECT_EQ(CodeOf("SELECT DISTINCT Notes FROM m"), VDBError::IndexBlobField);
    EXPECT_EQ(Run("SELECT DISTINCT CAST(Notes AS VARCHAR(8000)) AS c FROM m ORDER BY c"),
              (Strings{"one", "two"}));
}

// Rows declared megabytes wide are charged as they are stored: two rows
// cast to VARCHAR(2000000), three to VARCHAR(5000000), a chain of 100,000
// "||" go under a budget of 64 MB (the first block of the result was
// charged as 1,000 rows at the declared width, 2 GB and more).
TEST_P(WideResultsTest, FewWideRowsFitTheBudget) {
    Run("CREATE TABLE v (k INTEGER, s VARCHAR(20))");
    for (const char* Row : {"(1, 'x')", "(2, 'y')", "(3, 'x')"}) {
        Run(std::string("INSERT INTO v (k, s) VALUES ") + Row);
    }
    std::string Chain = "s";
    for (int I = 1; I < 100000; ++I) Chain += " || s";
    TVDBResultBudget::SetLimit(TVDBResultBudget::GetHeld() + int64_t{64} * 1024 * 1024);
    EXPECT_EQ(Run("SELECT CAST(s AS VARCHAR(2000000)) AS w FROM v WHERE k < 3 ORDER BY k"),
              (Strings{"x", "y"}));
    EXPECT_EQ(Run("SELECT CAST(s AS VARCHAR(5000000)) AS w FROM v ORDER BY k"),
              (Strings{"x", "y", "x"}));
    EXPECT_EQ(Run("SELECT DISTINCT CAST(s AS VARCHAR(2000000)) AS w FROM v"), (Strings{"x", "y"}));
    const Strings Long = Run("SELECT " + Chain + " AS w FROM v WHERE k = 2");
    ASSERT_EQ(Long.size(), 1u);
    EXPECT_EQ(Long[0], std::string(100000, 'y'));
}

// What a DISTINCT keeps to find its repeats is charged with the result's
// rows (the pages of a result's index: TemporaryPageManagerTest).
TEST_P(WideResultsTest, KeptRowsAreCharged) {
    CreateTexts("d", 200, 2000);
    const int64_t Plain = PeakOf("SELECT s FROM d", 2000);
    EXPECT_GE(Plain, 2000 * 200);
    EXPECT_GE(PeakOf("SELECT DISTINCT s FROM d", 2000), Plain + 2000 * 150);
    // Under a budget the table fits and the DISTINCT's rows beside it do
    // not: refused, never more held than the budget.
    const int64_t Limit = TVDBResultBudget::GetHeld() + Plain + 2000 * 100;
    TVDBResultBudget::SetLimit(Limit);
    TVDBResultBudget::ResetPeak();
    EXPECT_EQ(CodeOf("SELECT DISTINCT s FROM d"), VDBError::ResultLimitExceeded);
    EXPECT_LE(TVDBResultBudget::GetPeak(), Limit);
}

// The values an IN keeps from its subquery, held beside the subquery's
// result table while they are read from it and beside the enclosing
// query's rows after, are charged too: as much again as that table, and
// the budget saw none of it.
TEST_P(WideResultsTest, ValuesAnInKeepsAreCharged) {
    CreateTexts("d", 200, 2000);
    const int64_t Plain = PeakOf("SELECT s FROM d", 2000);
    const std::string In = "SELECT k FROM d WHERE s IN (SELECT s FROM d)";
    EXPECT_GE(PeakOf(In, 2000), Plain + 2000 * 150);
    const int64_t Limit = TVDBResultBudget::GetHeld() + Plain + 2000 * 100;
    TVDBResultBudget::SetLimit(Limit);
    TVDBResultBudget::ResetPeak();
    EXPECT_EQ(CodeOf(In), VDBError::ResultLimitExceeded);
    EXPECT_LE(TVDBResultBudget::GetPeak(), Limit);
}

// A cross join whose rows would pass the budget is refused before a row
// is made, DISTINCT or not (a DISTINCT over 600 GB of rows compared them
// for minutes); a limited one, one a condition filters and a small one run.
TEST_P(WideResultsTest, CrossJoinsPastTheBudgetAreRefusedAtOnce) {
    CreateTexts("x", 100, 300);
    TVDBResultBudget::SetLimit(TVDBResultBudget::GetHeld() + int64_t{64} * 1024 * 1024);
    for (const char* Text : {
             "SELECT DISTINCT a.s, b.s, c.s FROM x a, x b, x c",
             "SELECT a.s, b.s, c.s FROM x a, x b, x c",
             "SELECT COUNT(*) AS n FROM x a, x b, x c",
             "SELECT DISTINCT a.k FROM x a CROSS JOIN x b CROSS JOIN x c",
         }) {
        EXPECT_EQ(CodeOf(Text), VDBError::ResultLimitExceeded) << Text;
    }
    EXPECT_EQ(Run("SELECT TOP 2 a.k, b.k, c.k FROM x a, x b, x c").size(), 2u);
    EXPECT_EQ(Run("SELECT COUNT(*) AS n FROM x a, x b WHERE a.k < 3 AND b.k < 2"), (Strings{"6"}));
    EXPECT_EQ(Run("SELECT COUNT(*) AS n FROM (SELECT DISTINCT a.k FROM x a, x b) d"),
              (Strings{"300"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, WideResultsTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
