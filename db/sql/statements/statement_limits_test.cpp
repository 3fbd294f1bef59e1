// Statements at the edges of size: operator chains far longer than any
// nesting, select lists of thousands of entries, the largest TOP count, and
// the budget of result rows a statement may hold.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "db/expr/expr_errors.h"
#include "db/expr/expr_parser.h"
#include "db/sql/operators/ao.h"
#include "db/sql/operators/relational_errors.h"
#include "db/sql/statements/sql_statement_errors.h"
#include "db/sql/testing/sql_test_bed.h"
#include "db/storage/databases/result_budget.h"
#include "platform/codepage/codepage.h"
#include "platform/dataset/field.h"

namespace {

using Strings = std::vector<std::string>;

// Count - 1 copies of Separator + Item after a first Item.
std::string Chain(const std::string& Item, const std::string& Separator, int Count) {
    std::string Text = Item;
    Text.reserve(Text.size() + static_cast<size_t>(Count) * (Item.size() + Separator.size()));
    for (int I = 1; I < Count; ++I) Text += Separator + Item;
    return Text;
}

class StatementLimitsTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateRows("t", {"a", "b"}, {{1, 10}, {7, 20}, {2, {}}});
    }
    void TearDown() override {
        TVDBResultBudget::SetLimit(TVDBResultBudget::DefaultLimit);
        TSQLTestBed::TearDown();
    }
};

// A chain of one operator is built in a loop and nests no parentheses: each
// walk over its tree (binding, copying, placing, evaluating, freeing) must
// take any length the parser accepts, not recurse once per operand.
// Products run over 1 and -1, which no chain takes past INTEGER's range.
TEST_P(StatementLimitsTest, LongOperatorChainsRun) {
    CreateRows("o", {"a", "b"}, {{1, 10}, {-1, 3}});
    const struct {
        std::string Text;
        Strings Rows;
    } Cases[] = {
        {"SELECT a FROM o WHERE " + Chain("a", " * ", 70001) + " = 1", {"1"}},
        {"SELECT " + Chain("a", "*", 70001) + " AS p FROM o ORDER BY a", {"-1", "1"}},
        {"SELECT a FROM t WHERE " + Chain("a = 7", " OR ", 60000) + " OR a = 2 ORDER BY a",
         {"2", "7"}},
        {"SELECT a FROM t WHERE b IS NULL OR " + Chain("(a = 7)", " OR ", 30000), {"7", "2"}},
        {"SELECT a FROM o WHERE " + Chain("a", " * ", 30000) + " * b = 10", {"1"}},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(Run(Case.Text), Case.Rows) << Case.Text.substr(0, 60);
    }
}

// Each "/" nests the tree one level, as a parenthesis does; past the
// nesting limit the statement is refused with 30608, however it mixes "*"
// and "/".
TEST_P(StatementLimitsTest, DivisionChainsCountAsNesting) {
    EXPECT_EQ(Run("SELECT a FROM t WHERE " + Chain("a", " / ", 100) + " = 1 ORDER BY a"),
              (Strings{"1"}));
    CreateRows("o", {"a"}, {{1}, {-1}});
    EXPECT_EQ(Run("SELECT a FROM o WHERE " + Chain("a * a / a", " * ", 60) + " = 1 ORDER BY a"),
              (Strings{"-1", "1"}));
    for (const std::string& Deep :
         {Chain("a", " / ", 20000), Chain("a * a / a", " * ", 20000), Chain("a / 2", " * ", 500)}) {
        EXPECT_EQ(CodeOf("SELECT a FROM t WHERE " + Deep + " = 1"), VDBError::ParseNestedTooDeeply)
            << Deep.substr(0, 30);
    }
}

// Runs Work on a thread of its own with a stack of Size bytes.
void OnStackOf(size_t Size, const std::function<void()>& Work) {
    pthread_attr_t Attributes;
    ASSERT_EQ(pthread_attr_init(&Attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&Attributes, Size), 0);
    pthread_t Thread;
    auto Start = [](void* Argument) -> void* {
        (*static_cast<const std::function<void()>*>(Argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&Thread, &Attributes, Start,
                             const_cast<std::function<void()>*>(&Work)),
              0);
    pthread_join(Thread, nullptr);
    pthread_attr_destroy(&Attributes);
}

// Text wrapped Levels times in Before ... After.
std::string Nest(const std::string& Before, const std::string& Inner, const std::string& After,
                 int Levels) {
    std::string Text = Inner;
    for (int I = 0; I < Levels; ++I) Text = Before + Text + After;
    return Text;
}

// An expression takes 200 levels of nesting (parentheses, CASE, function
// arguments) and a statement 128 subqueries inside each other, each of
// which counts among the levels of the expression it stands in; one more
// is refused with 30608. A subquery read in a select list or reading the
// query around it is parsed and built anew for each question its query
// asks of it, so such subqueries nest only 8 deep (past that the parts
// parsed anew pass the statement's 256, 30640, whose message says why).
// Derived tables nest 128 deep, as subqueries do; one more is 30641.
TEST_P(StatementLimitsTest, NestingLimits) {
    const int Levels = TVDBExprParser::MaxDepth;
    const auto Parentheses = [](int N) { return "SELECT a FROM t WHERE " + Nest("(", "a = 7", ")", N); };
    const auto Cases = [](int N) {
        return "SELECT " + Nest("CASE WHEN a = 7 THEN ", "b", " ELSE 0 END", N) +
               " AS v FROM t ORDER BY a";
    };
    const auto Conditions = [](int N) {
        return "SELECT a FROM t WHERE " + Nest("CASE WHEN ", "a = 7", " THEN 1 ELSE 0 END = 1", N);
    };
    const auto Subqueries = [](int N) {
        return "SELECT a FROM t WHERE a = " +
               Nest("(SELECT a FROM t WHERE a = ", "7", ")", N);
    };
    const auto ListSubqueries = [](int N) {
        return "SELECT " + Nest("(SELECT ", "a", " FROM t WHERE a = 7)", N) + " AS v FROM t WHERE a = 1";
    };
    EXPECT_EQ(Run(Parentheses(Levels)), (Strings{"7"}));
    EXPECT_EQ(Run(Cases(Levels)), (Strings{"0", "0", "20"}));
    EXPECT_EQ(Run(Conditions(Levels)), (Strings{"7"}));
    EXPECT_EQ(Run(Subqueries(100)), (Strings{"7"}));
    EXPECT_EQ(Run(Subqueries(128)), (Strings{"7"}));
    EXPECT_EQ(Run(ListSubqueries(8)), (Strings{"7"}));
    for (const std::string& Deep : {Parentheses(Levels + 1), Cases(Levels + 1),
                                    Conditions(Levels + 1), Subqueries(129), Subqueries(1000)}) {
        EXPECT_EQ(CodeOf(Deep), VDBError::ParseNestedTooDeeply) << Deep.substr(0, 60);
    }
    EXPECT_EQ(CodeOf(ListSubqueries(9)), VDBError::SelectTooManyPartsAnew);
    const auto Derived = [](int N) {
        return "SELECT a FROM " + Nest("(SELECT a FROM ", "t", " WHERE a = 7) x", N);
    };
    EXPECT_EQ(Run(Derived(128)), (Strings{"7"}));
    EXPECT_EQ(CodeOf(Derived(129)), VDBError::SelectDerivedTooDeep);
    // The program runs every statement on its main thread (8 MB of stack);
    // the deepest statements, taken or refused, need less than half of it.
    std::vector<int32_t> Codes;
    OnStackOf(4u << 20, [&] {
        for (const std::string& Deepest : {Conditions(Levels), Subqueries(128),
                                           Conditions(Levels + 1), Subqueries(129)}) {
            Codes.push_back(CodeOf(Deepest));
        }
    });
    EXPECT_EQ(Codes, (std::vector<int32_t>{0, 0, VDBError::ParseNestedTooDeeply,
                                           VDBError::ParseNestedTooDeeply}));
}

// The lowest LARGEINT is written as a literal like any other number; its
// digits alone are no number of the language.
TEST_P(StatementLimitsTest, TheLowestLargeIntIsALiteral) {
    EXPECT_EQ(Run("SELECT -9223372036854775808 AS m FROM t WHERE a = 7"),
              (Strings{"-9223372036854775808"}));
    EXPECT_EQ(Run("SELECT a FROM t WHERE a > -09223372036854775808 AND a < 2"), (Strings{"1"}));
    EXPECT_EQ(Run("SELECT -9223372036854775807 - 1 AS m FROM t WHERE a = 7"),
              (Strings{"-9223372036854775808"}));
    EXPECT_EQ(CodeOf("SELECT 9223372036854775808 AS m FROM t"),
              VDBError::LexerInvalidNumericSymbol);
}

// A run of "*" or OR gives what the left-grouped pairs give: promotion,
// Null and short-cut rules alike.
TEST_P(StatementLimitsTest, ChainsKeepTheirMeaning) {
    const struct {
        const char* Text;
        Strings Rows;
    } Cases[] = {
        {"SELECT a * 2 * 1.5 AS p FROM t ORDER BY a", {"3", "6", "21"}},
        {"SELECT a * b * 2 AS p FROM t ORDER BY a", {"20", "NULL", "280"}},
        {"SELECT 7 / 2 * 2 AS p FROM t WHERE a = 1", {"6"}},
        {"SELECT 2 * 7 / 2 * 2 AS p FROM t WHERE a = 1", {"14"}},
        {"SELECT a FROM t WHERE b IS NULL OR b = 20 OR a = 1 ORDER BY a", {"1", "2", "7"}},
        // A comparison with Null is false here, never Null.
        {"SELECT a FROM t WHERE NOT (b = 10 OR b = 20 OR a = 9) ORDER BY a", {"2"}},
        {"SELECT a FROM t WHERE (b = 10 OR b = 30) OR a = 7 ORDER BY a", {"1", "7"}},
    };
    for (const auto& Case : Cases) EXPECT_EQ(Run(Case.Text), Case.Rows) << Case.Text;
}

// One column repeated thousands of times: the repeats are named a_1, a_2,
// ... as ever (an alias taken earlier is skipped), in time that grows
// with the list, not with its cube.
TEST_P(StatementLimitsTest, ARepeatedColumnIsNamedInOrder) {
    EXPECT_EQ(Run("SELECT a, a, a AS a_2, a, b AS a_4, a FROM t WHERE a = 1"),
              (Strings{"1|1|1|1|10|1"}));
    EXPECT_EQ(FieldNames(*Processor->LastCommand()->GetResultTable()),
              (Strings{"a", "a_1", "a_2", "a_3", "a_4", "a_5"}));
    const int Count = 4000;
    const std::string Text = "SELECT " + Chain("a", ", ", Count) + " FROM t WHERE a = 7";
    const Strings Rows = Run(Text);
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0], Chain("7", "|", Count));
    const Strings Names = FieldNames(*Processor->LastCommand()->GetResultTable());
    ASSERT_EQ(Names.size(), static_cast<size_t>(Count));
    EXPECT_EQ(Names[1], "a_1");
    EXPECT_EQ(Names[Count - 1], "a_" + std::to_string(Count - 1));
}

// A select list of 2,000 entries of every kind of name: columns written in
// either case, repeated ones, one alias given many times, aliases in the
// numbered form the repeats take and distinct ones. The names are those
// the two rules give, worked out here against every name before:
// a column repeated without an alias takes the first COLUMN_1, COLUMN_2, ...
// that no entry before it is named or aliased; then each entry is shown
// under its alias or column name or, where an entry before it is shown so
// (letter case ignored), under the first NAME_1, NAME_2, ... still free.
TEST_P(StatementLimitsTest, AWideSelectListKeepsItsNames) {
    CreateRows("w", {"a", "b", "a_3"}, {{1, 10, 5}});
    const int Count = 2000;
    std::string Text = "SELECT ";
    std::string Row;
    struct TEntry {
        std::string Column;
        std::string Alias;
    };
    std::vector<TEntry> Entries;
    for (int I = 0; I < Count; ++I) {
        static const struct {
            const char* Column;
            const char* Alias;
            const char* Value;
        } Kinds[] = {{"a", "", "1"},    {"A", "", "1"},     {"b", "", "10"},
                     {"a", "a_", "1"},  {"b", "X", "10"},   {"a_3", "", "5"},
                     {"b", "x_1", "10"}, {"a", "Col", "1"}};
        const auto& Kind = Kinds[I % 8];
        TEntry Entry{Kind.Column, Kind.Alias};
        if (I % 8 == 3) Entry.Alias += std::to_string(I / 8 % 50);
        if (I % 8 == 7) Entry.Alias += std::to_string(I);
        Text += (I > 0 ? ", " : "") + Entry.Column +
                (Entry.Alias.empty() ? std::string() : " AS " + Entry.Alias);
        Row += (I > 0 ? "|" : "") + std::string(Kind.Value);
        Entries.push_back(Entry);
    }
    Text += " FROM w";
    // Names compared without regard to letter case, as upper-cased keys.
    struct TNameSet {
        std::set<std::string> Keys;
        bool Has(const std::string& Name) const { return Keys.count(Cp1252UpperCase(Name)) != 0; }
        void Add(const std::string& Name) { Keys.insert(Cp1252UpperCase(Name)); }
    };
    TNameSet Columns, Used, Shown;
    Strings Names;
    for (TEntry& Entry : Entries) {
        if (!Columns.Has(Entry.Column)) {
            Columns.Add(Entry.Column);
            Used.Add(Entry.Column);
        } else if (Entry.Alias.empty()) {
            int N = 1;
            while (Used.Has(Entry.Column + "_" + std::to_string(N))) ++N;
            Entry.Alias = Entry.Column + "_" + std::to_string(N);
        }
        if (!Entry.Alias.empty()) Used.Add(Entry.Alias);
        const std::string Name = Entry.Alias.empty() ? Entry.Column : Entry.Alias;
        std::string Final = Name;
        for (int N = 1; Shown.Has(Final); ++N) Final = Name + "_" + std::to_string(N);
        Shown.Add(Final);
        Names.push_back(Final);
    }
    EXPECT_EQ(Run(Text), Strings{Row});
    TVDBTable& Result = *Processor->LastCommand()->GetResultTable();
    EXPECT_EQ(FieldNames(Result), Names);
    // The dataset's fields carry the same names.
    Strings FieldObjects;
    for (TField* Field : Result.Fields()) FieldObjects.push_back(Field->FieldName());
    EXPECT_EQ(FieldObjects, Names);
}

// TOP takes every count a 32-bit integer holds; a larger number is no
// integer for it (30158), whether written or given as a parameter.
TEST_P(StatementLimitsTest, TopTakesAny32BitCount) {
    EXPECT_EQ(Run("SELECT TOP 2147483647 a FROM t ORDER BY a"), (Strings{"1", "2", "7"}));
    EXPECT_EQ(Run("SELECT TOP 0000000002 a FROM t ORDER BY a"), (Strings{"1", "2"}));
    EXPECT_EQ(Run("SELECT TOP 2, 2147483647 a FROM t ORDER BY a"), (Strings{}));
    EXPECT_EQ(CodeOf("SELECT TOP 2147483648 a FROM t"), VDBError::SelectTopCount);
    EXPECT_EQ(CodeOf("SELECT TOP 99999999999999999999 a FROM t"), VDBError::SelectTopCount);
    EXPECT_EQ(CodeOf("SELECT TOP 1, 2147483648 a FROM t"), VDBError::SelectTopFirst);
}

// Past the budget of result rows a statement is refused with its own code,
// and what its operators held is given back.
TEST_P(StatementLimitsTest, ResultRowsPastTheBudgetAreRefused) {
    std::vector<TRow> Rows;
    for (int32_t I = 0; I < 300; ++I) Rows.push_back({I, I % 7});
    CreateRows("big", {"k", "m"}, Rows);
    const int64_t Before = TVDBResultBudget::GetHeld();
    TVDBResultBudget::SetLimit(64 * 1024);
    EXPECT_EQ(CodeOf("SELECT x.k, y.k FROM big x, big y"), VDBError::ResultLimitExceeded);
    Processor.reset();
    EXPECT_EQ(TVDBResultBudget::GetHeld(), Before);
    EXPECT_EQ(Run("SELECT COUNT(*) AS n FROM big x, big y WHERE x.k = y.k"), (Strings{"300"}));
    Processor.reset();
    EXPECT_EQ(TVDBResultBudget::GetHeld(), Before);
}

// The budget counts what the result tables hold, the intermediate tables
// of a cross join among them, and stops the statement before they hold
// more than it: however many tables the cross join has, what was held at
// once never passed the limit.
TEST_P(StatementLimitsTest, TheBudgetStopsACrossJoinBeforeItsTablesPassIt) {
    std::vector<TRow> Rows;
    for (int32_t K = 0; K < 10; ++K) Rows.push_back({K, K * K});
    std::string From;
    for (int I = 1; I <= 7; ++I) {
        CreateRows("t" + std::to_string(I), {"k", "v"}, Rows);
        From += (I > 1 ? ", t" : "t") + std::to_string(I);
    }
    const int64_t Before = TVDBResultBudget::GetHeld();
    // The 10,000 rows of four tables of two integer fields, as the join's
    // table holds them: at least their bytes.
    TVDBResultBudget::ResetPeak();
    EXPECT_EQ(Run("SELECT * FROM t1, t2, t3, t4").size(), 10000u);
    EXPECT_GE(TVDBResultBudget::GetPeak() - Before, 10000 * 8 * 4);
    Processor.reset();
    EXPECT_EQ(TVDBResultBudget::GetHeld(), Before);
    const int64_t Limit = Before + 8 * 1024 * 1024;
    TVDBResultBudget::SetLimit(Limit);
    for (int Tables = 2; Tables <= 7; ++Tables) {
        const std::string Some = From.substr(0, static_cast<size_t>(Tables) * 4 - 2);
        for (const std::string& Text :
             {"SELECT * FROM " + Some, "SELECT COUNT(*) AS n FROM " + Some}) {
            TVDBResultBudget::ResetPeak();
            const int32_t Code = CodeOf(Text);
            EXPECT_LE(TVDBResultBudget::GetPeak(), Limit) << Text;
            // Up to four tables fit; from six on, even the count's input
            // (the join's table, a million rows) is refused.
            if (Tables <= 4) {
                EXPECT_EQ(Code, 0) << Text;
            } else if (Tables >= 6) {
                EXPECT_EQ(Code, VDBError::ResultLimitExceeded) << Text;
            }
            Processor.reset();
            EXPECT_EQ(TVDBResultBudget::GetHeld(), Before) << Text;
        }
    }
}

// A statement holds at most 256 tables, joins, parenthesized parts and set
// operations, its subqueries included: each is an operator or a level of
// the trees that are walked by recursion. Past that it is refused (30614)
// before anything is built.
TEST_P(StatementLimitsTest, StatementsOfTooManyPartsAreRefused) {
    EXPECT_EQ(Run(Chain("SELECT a FROM t", " UNION ", 100) + " ORDER BY 1"),
              (Strings{"1", "2", "7"}));
    const std::string TooMany[] = {
        Chain("SELECT a FROM t", " UNION ALL ", 300),
        "SELECT COUNT(*) FROM " + Chain("t", ", ", 300),
        "SELECT a FROM t" + Chain(" CROSS JOIN t", "", 300),
        std::string(300, '(') + "SELECT a FROM t" + std::string(300, ')'),
        "SELECT x.a FROM " + std::string(300, '(') + "t" + std::string(300, ')') + " x",
        "SELECT a FROM t WHERE a IN (" + Chain("SELECT a FROM t", " UNION ", 300) + ")",
        std::string(20000, '(') + "SELECT a FROM t" + std::string(20000, ')'),
    };
    for (const std::string& Text : TooMany) {
        EXPECT_EQ(CodeOf(Text), VDBError::SelectTooManyParts) << Text.substr(0, 60);
    }
}

// Tables of a FROM list that the WHERE pairs link in another order than
// they are written: each table joins when a pair links it, so no
// intermediate result is a product of unlinked tables (in the written
// order this one would be 10^22 rows).
TEST_P(StatementLimitsTest, ManyLinkedTablesJoinWithoutProducts) {
    const int Count = 24;
    std::vector<TRow> Rows;
    for (int32_t K = 0; K < 10; ++K) Rows.push_back({K, K * K});
    std::string FromList, Where;
    for (int I = 0; I < Count; ++I) {
        const std::string Name = "j" + std::to_string(I);
        CreateRows(Name, {"k", "v"}, Rows);
        FromList += (I > 0 ? ", " : "") + Name;
    }
    // A chain through the tables in a scrambled order: 0, 7, 14, 21, 4, ...
    for (int Step = 1; Step < Count; ++Step) {
        const int From = (Step - 1) * 7 % Count, To = Step * 7 % Count;
        Where += std::string(Step > 1 ? " AND " : "") + "j" + std::to_string(From) + ".k = j" +
                 std::to_string(To) + ".k";
    }
    TVDBResultBudget::SetLimit(8 * 1024 * 1024);
    EXPECT_EQ(Run("SELECT COUNT(*) AS n, SUM(j5.v) AS s FROM " + FromList + " WHERE " + Where +
                  " AND j3.v > 10"),
              (Strings{"6|271"}));
}

// Joined in another order, the tables' fields are still shown in the
// written order under the names that order gives them; a condition on
// one table stays with it.
TEST_P(StatementLimitsTest, AReorderedJoinShowsTheWrittenOrder) {
    CreateRows("p", {"k", "v"}, {{1, 10}, {2, 20}});
    CreateRows("q", {"k", "w"}, {{5, 50}, {6, 60}});
    CreateRows("r", {"k", "v"}, {{1, 100}, {2, 200}, {3, 300}});
    const char* Text = "SELECT * FROM p, q, r WHERE p.k = r.k AND q.w = 60 ORDER BY 1";
    EXPECT_EQ(Run(Text), (Strings{"1|10|6|60|1|100", "2|20|6|60|2|200"}));
    EXPECT_EQ(FieldNames(*Processor->LastCommand()->GetResultTable()),
              (Strings{"k", "v", "k_1", "w", "k_12", "v_1"}));
    EXPECT_EQ(Run("SELECT r.v, k_1, w FROM p, q, r WHERE p.k = r.k AND w = 50 ORDER BY r.v"),
              (Strings{"100|5|50", "200|5|50"}));
    // A field name two tables share is named with its table; unqualified
    // it is refused.
    EXPECT_EQ(Run("SELECT p.v, r.v FROM p, q, r WHERE p.k = r.k AND w = 50 AND p.v = 10"),
              (Strings{"10|100"}));
    EXPECT_EQ(CodeOf("SELECT p.v, r.v FROM p, q, r WHERE p.k = r.k AND w = 50 AND v = 10"),
              VDBError::SelectAmbiguousName);
}

// A subquery of the select list reads fields of the enclosing row; the
// joins below fill their tables before it runs, so they must keep those
// fields whichever table of the FROM list they belong to.
TEST_P(StatementLimitsTest, SelectListSubqueriesReadEveryJoinedTable) {
    CreateRows("t1", {"a", "b"}, {{1, 2}});
    CreateRows("t2", {"x", "y"}, {{3, 4}});
    CreateRows("t3", {"p", "q"}, {{5, 6}});
    CreateRows("t4", {"u"}, {{4}});
    const struct {
        const char* Text;
        Strings Rows;
    } Cases[] = {
        {"SELECT (SELECT COUNT(*) FROM t4 WHERE u = y) AS n FROM t2, t3, t1", {"1"}},
        {"SELECT (SELECT COUNT(*) FROM t4 WHERE u = y) AS n FROM t1, t2, t3", {"1"}},
        {"SELECT (SELECT COUNT(*) FROM t4 WHERE u = y) AS n FROM t2 INNER JOIN t3 ON x < p "
         "INNER JOIN t1 ON a < p",
         {"1"}},
        {"SELECT DISTINCT (SELECT COUNT(*) FROM t4 WHERE u = y) AS n FROM t2, t3, t1", {"1"}},
        {"SELECT (SELECT MAX(u) FROM t4 WHERE u = y + a - 1) AS n, q FROM t2, t3, t1", {"4|6"}},
        {"SELECT (SELECT COUNT(*) FROM t4 WHERE u = y) AS n FROM t2, t3, t1 UNION "
         "SELECT 5 AS n FROM t1",
         {"1", "5"}},
    };
    for (const auto& Case : Cases) EXPECT_EQ(Run(Case.Text), Case.Rows) << Case.Text;
}

INSTANTIATE_TEST_SUITE_P(Databases, StatementLimitsTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
