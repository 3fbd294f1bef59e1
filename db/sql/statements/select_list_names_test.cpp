// SELECT statements whose select list names clash with column names, joins
// none of whose fields are read, and stacked signs.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "db/sql/testing/sql_test_bed.h"
#include "platform/dataset/field.h"

namespace {

using Strings = std::vector<std::string>;

class SelectListNamesTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateRows("a", {"c0", "c1", "c2"}, {{1, 2, 3}, {4, 5, 6}});
        CreateRows("b", {"c0", "c1", "c2"}, {{7, 8, 9}, {10, 11, 12}, {13, 14, 15}});
        CreateRows("c", {"c0", "c1", "c2"}, {{20, 21, 22}, {23, 24, 25}});
    }
    // The rows in text order: the cases do not ask for an order.
    Strings Sorted(const std::string& Text) {
        Strings Result = Run(Text);
        std::sort(Result.begin(), Result.end());
        return Result;
    }
    // The names the result shows, then its rows.
    Strings Shown(const std::string& Text) {
        const Strings Rows = Run(Text);
        Strings Names;
        for (TField* Field : Processor->LastCommand()->GetResultTable()->Fields()) {
            Names.push_back(Field->FieldName());
        }
        Names.insert(Names.end(), Rows.begin(), Rows.end());
        return Names;
    }
};

struct TQueryCase {
    const char* Text;
    Strings Rows;
};

// A join that passes none of its fields on still delivers its rows.
TEST_P(SelectListNamesTest, JoinsWhoseFieldsNobodyReadsKeepTheirRows) {
    const TQueryCase Cases[] = {
        {"SELECT 9 AS k FROM a, b, c", Strings(12, "9")},
        {"SELECT z.c1 FROM a, b, c AS z", {"21", "21", "21", "21", "21", "21", "24", "24", "24",
                                          "24", "24", "24"}},
        {"SELECT DISTINCT 9 AS k FROM a, b, c", {"9"}},
        {"SELECT COUNT(*) AS n FROM a, b", {"6"}},
        {"SELECT COUNT(*) AS n FROM a, b, c", {"12"}},
        {"SELECT 1 AS k FROM a, b, c WHERE a.c0 = 4", Strings(6, "1")},
    };
    for (const TQueryCase& C : Cases) EXPECT_EQ(Sorted(C.Text), C.Rows) << C.Text;
}

// An alias that is also the name of a column: the select list entry and
// the column stay two fields, in DISTINCT too.
TEST_P(SelectListNamesTest, AnAliasNamingAColumnDoesNotTakeItsPlace) {
    const TQueryCase Cases[] = {
        {"SELECT DISTINCT - z.c0 AS c2 FROM a, b AS z", {"-10", "-13", "-7"}},
        {"SELECT DISTINCT z.c0 + 1 AS c1 FROM b AS z, a", {"11", "14", "8"}},
        {"SELECT DISTINCT - a.c2 AS c0 FROM a, b AS y, c AS z", {"-3", "-6"}},
        {"SELECT DISTINCT - z.c2 AS c0 FROM a, a AS y, a AS z", {"-3", "-6"}},
        {"SELECT c1 AS c2, c2 FROM a", {"2|3", "5|6"}},
        {"SELECT DISTINCT c1 AS c2, c2 FROM a", {"2|3", "5|6"}},
        {"SELECT c0 AS c1, c1 FROM a WHERE c2 > 3", {"4|5"}},
        {"SELECT DISTINCT c0 c1, ( - c1 ) AS c2 FROM a", {"1|-2", "4|-5"}},
        {"SELECT DISTINCT c1 AS c2, + c2 AS c1 FROM a", {"2|3", "5|6"}},
        {"SELECT c0 AS c1, + c1 AS c2 FROM a", {"1|2", "4|5"}},
        {"SELECT c1, c0 AS c1 FROM a", {"2|1", "5|4"}},
        {"SELECT c2 AS c2, c1 AS c2 FROM a", {"3|2", "6|5"}},
        {"SELECT DISTINCT c1, + c0 c1 FROM a", {"2|1", "5|4"}},
        {"SELECT c0 AS c1, c1 AS c0 FROM a", {"1|2", "4|5"}},
    };
    for (const TQueryCase& C : Cases) EXPECT_EQ(Sorted(C.Text), C.Rows) << C.Text;
}

// A factor takes one sign; a second one is a parse error at that sign,
// never the text of the first operand joined to the second.
TEST_P(SelectListNamesTest, ASecondSignIsRefused) {
    for (const char* Text : {"SELECT 16 + + c0 FROM a", "SELECT 16 - - c0 FROM a",
                             "SELECT c0 + + 16 + c0 FROM a", "SELECT - - c0 FROM a",
                             "SELECT 16 + - c0 FROM a", "SELECT c0 FROM a WHERE c0 + + 16 = 17"}) {
        EXPECT_NE(CodeOf(Text), 0) << Text;
    }
    EXPECT_EQ(Sorted("SELECT 16 - c0 AS k FROM a"), (Strings{"12", "15"}));
    EXPECT_EQ(Sorted("SELECT 16 + c0 AS k FROM a"), (Strings{"17", "20"}));
    EXPECT_EQ(Sorted("SELECT 'x' || 'y' AS k FROM a"), (Strings{"xy", "xy"}));
}

// The names the result shows, and its first row, whether the
// select list shows the stored fields as they are or renames, reorders or
// leaves out some; and a table made again between two statements shows
// its new fields.
TEST_P(SelectListNamesTest, TheResultShowsTheSelectListWhateverItsShape) {
    auto Shown = [&](const std::string& Text) {
        const Strings Rows = Run(Text);
        TVDBTable& Result = *Processor->LastCommand()->GetResultTable();
        Strings Names;
        for (TField* Field : Result.Fields()) Names.push_back(Field->FieldName());
        Names.push_back(Rows.empty() ? "" : Rows.front());
        return Names;
    };
    const std::pair<const char*, Strings> Cases[] = {
        {"SELECT c0, c1, c2 FROM a", {"c0", "c1", "c2", "1|2|3"}},
        {"SELECT * FROM a", {"c0", "c1", "c2", "1|2|3"}},
        {"SELECT C0, c1, c2 FROM a", {"C0", "c1", "c2", "1|2|3"}},
        {"SELECT c0 AS c0, c1 AS c1, c2 FROM a", {"c0", "c1", "c2", "1|2|3"}},
        {"SELECT c0 AS C0, c1, c2 FROM a", {"C0", "c1", "c2", "1|2|3"}},
        {"SELECT c0 AS x, c1, c2 FROM a", {"x", "c1", "c2", "1|2|3"}},
        {"SELECT c2, c1, c0 FROM a", {"c2", "c1", "c0", "3|2|1"}},
        {"SELECT c1 FROM a", {"c1", "2"}},
        {"SELECT c0, c1, c2 FROM a WHERE c0 = 4", {"c0", "c1", "c2", "4|5|6"}},
        {"SELECT c0, c1, c2 FROM a WHERE c0 = 5", {"c0", "c1", "c2", ""}},
        // Names are one name whatever their case: the later one of two
        // takes a suffix.
        {"SELECT c1 AS C2, c2 FROM a", {"C2", "c2_1", "2|3"}},
        {"SELECT c0 AS x, c1 AS X FROM a", {"x", "X_1", "1|2"}},
        {"SELECT c0, C0 FROM a", {"c0", "C0_1", "1|1"}},
    };
    for (const auto& [Text, Names] : Cases) EXPECT_EQ(Shown(Text), Names) << Text;
    CreateRows("a", {"c1", "c0", "c2", "c3"}, {{11, 10, 12, 13}});
    EXPECT_EQ(Shown("SELECT c0, c1, c2 FROM a"), (Strings{"c0", "c1", "c2", "10|11|12"}));
    EXPECT_EQ(Shown("SELECT * FROM a"), (Strings{"c1", "c0", "c2", "c3", "11|10|12|13"}));
}


// One field named with and without its table's name (or alias), or named
// after "a.*", is selected twice, as a field written twice the same way is,
// each under its own name: the names the result shows, then its rows. A
// qualifier that does not name the table is still refused.
TEST_P(SelectListNamesTest, AFieldNamedWithAndWithoutItsTableIsSelectedTwice) {
    const std::pair<const char*, Strings> Cases[] = {
        {"SELECT a.c0, c0 FROM a", {"c0", "c0_1", "1|1", "4|4"}},
        {"SELECT c0, a.c0 FROM a", {"c0", "c0_1", "1|1", "4|4"}},
        // Repeats are numbered in the order they stand, whether the table
        // or the text tells that they repeat.
        {"SELECT A.C0, c0, a.c0 FROM a", {"C0", "c0_1", "c0_2", "1|1|1", "4|4|4"}},
        {"SELECT a.c0, c0, c0 FROM a", {"c0", "c0_1", "c0_2", "1|1|1", "4|4|4"}},
        {"SELECT c0, a.c0, c1 AS c0_2, c0 FROM a",
         {"c0", "c0_1", "c0_2", "c0_3", "1|1|2|1", "4|4|5|4"}},
        {"SELECT a.c0, a.c0 AS c0_1, c0 FROM a", {"c0", "c0_1", "c0_2", "1|1|1", "4|4|4"}},
        {"SELECT z.c0, c0 FROM a z", {"c0", "c0_1", "1|1", "4|4"}},
        {"SELECT c0 AS x, a.c0 FROM a", {"x", "c0_1", "1|1", "4|4"}},
        {"SELECT a.c0 AS x, c0 AS y FROM a", {"x", "y", "1|1", "4|4"}},
        {"SELECT a.c0, c0, c1 FROM a WHERE c0 = 4", {"c0", "c0_1", "c1", "4|4|5"}},
        {"SELECT DISTINCT a.c0, c0 FROM a", {"c0", "c0_1", "1|1", "4|4"}},
        {"SELECT TOP 1 a.c0, c0 FROM a", {"c0", "c0_1", "1|1"}},
        {"SELECT a.c0, c0 FROM a ORDER BY c0 DESC", {"c0", "c0_1", "4|4", "1|1"}},
        {"SELECT c0 FROM (SELECT a.c0, c0 FROM a) d", {"c0", "1", "4"}},
        {"SELECT a.c0, c0, COUNT(*) AS n FROM a GROUP BY c0", {"c0", "c0_1", "n", "1|1|1", "4|4|1"}},
        {"SELECT a.*, c0 AS x FROM a", {"c0", "c1", "c2", "x", "1|2|3|1", "4|5|6|4"}},
        {"SELECT a.*, c0 FROM a", {"c0", "c1", "c2", "c0_1", "1|2|3|1", "4|5|6|4"}},
        {"SELECT z.*, c1 AS x FROM a z WHERE c0 = 4", {"c0", "c1", "c2", "x", "4|5|6|5"}},
        {"SELECT a.*, c0 AS x FROM a ORDER BY x DESC",
         {"c0", "c1", "c2", "x", "4|5|6|4", "1|2|3|1"}},
        {"SELECT TOP 1 a.*, c0 AS x FROM a", {"c0", "c1", "c2", "x", "1|2|3|1"}},
        {"SELECT DISTINCT a.*, c0 AS x FROM a", {"c0", "c1", "c2", "x", "1|2|3|1", "4|5|6|4"}},
        {"SELECT a.*, c0 AS x FROM a GROUP BY c0, c1, c2",
         {"c0", "c1", "c2", "x", "1|2|3|1", "4|5|6|4"}},
        {"SELECT y FROM (SELECT a.*, c0 AS y FROM a) d", {"y", "1", "4"}},
        {"SELECT c0 AS x, a.* FROM a", {"x", "c0", "c1", "c2", "1|1|2|3", "4|4|5|6"}},
        {"SELECT c0 AS x, a.* FROM a WHERE x = 4", {"x", "c0", "c1", "c2", "4|4|5|6"}},
        {"SELECT c0, a.* FROM a", {"c0", "c0_1", "c1", "c2", "1|1|2|3", "4|4|5|6"}},
        // Over two tables the names were told apart already.
        {"SELECT a.c0, c0 FROM a, b WHERE b.c0 = 7", {"c0", "c0_1", "1|1", "4|4"}},
        {"SELECT b.c0, c0 FROM a, b WHERE b.c0 = 7", {"c0", "c0_1", "7|1", "7|4"}},
    };
    for (const auto& [Text, Expected] : Cases) EXPECT_EQ(Shown(Text), Expected) << Text;
    EXPECT_EQ(CodeOf("SELECT a.c0, c0 FROM a z"), 30327);
    EXPECT_EQ(CodeOf("SELECT x.c0, c0 FROM a"), 30327);
}

// The same over a derived table and over a single join written with JOIN:
// the qualified and the bare name select one field of the source there too.
TEST_P(SelectListNamesTest, AFieldNamedWithAndWithoutItsSourceOverADerivedTableOrAJoin) {
    const std::pair<const char*, Strings> Cases[] = {
        {"SELECT d.c0, c0 FROM (SELECT c0 FROM a) d", {"c0", "c0_1", "1|1", "4|4"}},
        {"SELECT c0, d.c0 FROM (SELECT c0 FROM a) d", {"c0", "c0_1", "1|1", "4|4"}},
        {"SELECT d.c0, d.c0 FROM (SELECT c0 FROM a) d", {"c0", "c0_1", "1|1", "4|4"}},
        {"SELECT a.c1, c1 FROM a JOIN b ON a.c0 + 6 = b.c0", {"c1", "c1_1", "2|2", "5|5"}},
        {"SELECT a.c1, c1 FROM a LEFT OUTER JOIN c ON a.c0 = c.c0", {"c1", "c1_1", "2|2", "5|5"}},
        // An alias or ORDER BY, GROUP BY and a subquery beside the repeat.
        {"SELECT a.c0, c0 FROM a ORDER BY c0_1", {"c0", "c0_1", "1|1", "4|4"}},
        {"SELECT a.c0, c0 FROM a GROUP BY a.c0", {"c0", "c0_1", "1|1", "4|4"}},
        {"SELECT c0, c0, a.c0 FROM a", {"c0", "c0_1", "c0_2", "1|1|1", "4|4|4"}},
        {"SELECT c0 AS c0_1, a.c0 FROM a", {"c0_1", "c0_2", "1|1", "4|4"}},
        {"SELECT a.c0, c0 FROM a WHERE c0 IN (SELECT b.c0 - 6 FROM b)", {"c0", "c0_1", "1|1", "4|4"}},
        {"SELECT x.c0, c0 FROM (SELECT a.c0, c0 FROM a) x", {"c0", "c0_1", "1|1", "4|4"}},
    };
    for (const auto& [Text, Expected] : Cases) EXPECT_EQ(Shown(Text), Expected) << Text;
}

// Over two or more sources a field named with and without its table's
// name (or through a derived table) is shown twice too, each entry under
// its own name: with a comma list and with JOIN, a bare name that two
// tables have (its first match), the repeats numbered in list order, a
// star, and the alias used by ORDER BY, WHERE, GROUP BY and DISTINCT.
TEST_P(SelectListNamesTest, AFieldNamedTwiceOverSeveralSourcesKeepsEachEntrysName) {
    CreateRows("b2", {"d0"}, {{7}});
    const std::pair<const char*, Strings> Cases[] = {
        {"SELECT a.c0 AS x, c0 AS y FROM a, b2", {"x", "y", "1|1", "4|4"}},
        {"SELECT c0, a.c0 AS x FROM a, b2", {"c0", "x", "1|1", "4|4"}},
        {"SELECT a.c0 AS x, c0 FROM a, b2", {"x", "c0_1", "1|1", "4|4"}},
        {"SELECT a.c0 AS x, c0 AS y FROM a INNER JOIN b2 ON a.c0 < b2.d0", {"x", "y", "1|1", "4|4"}},
        {"SELECT c0, a.c0 AS x FROM a JOIN b2 ON a.c0 < b2.d0", {"c0", "x", "1|1", "4|4"}},
        {"SELECT a.c0, c0, c0 FROM a, b2", {"c0", "c0_1", "c0_2", "1|1|1", "4|4|4"}},
        {"SELECT c0, a.c0, d0, b2.d0 FROM a, b2", {"c0", "c0_1", "d0", "d0_1", "1|1|7|7", "4|4|7|7"}},
        {"SELECT a.c0 AS x, c0 AS y FROM a, c WHERE c.c0 = 20", {"x", "y", "1|1", "4|4"}},
        {"SELECT c.c0 AS x, c0 AS y FROM a, c WHERE c.c0 = 20", {"x", "y", "20|1", "20|4"}},
        {"SELECT c0 AS x, a.c0 AS y FROM a, c WHERE c.c0 = 20", {"x", "y", "1|1", "4|4"}},
        {"SELECT c0 AS x, a.* FROM a, b2", {"x", "c0", "c1", "c2", "1|1|2|3", "4|4|5|6"}},
        {"SELECT c0 AS x, a.* FROM a, c WHERE c.c0 = 20",
         {"x", "c0", "c1", "c2", "1|1|2|3", "4|4|5|6"}},
        {"SELECT a.*, c0 AS x FROM a, b2", {"c0", "c1", "c2", "x", "1|2|3|1", "4|5|6|4"}},
        {"SELECT d.c0 AS x, c0 AS y FROM (SELECT c0 FROM a) d", {"x", "y", "1|1", "4|4"}},
        {"SELECT d.c0 AS x, c0 AS y FROM (SELECT c0 FROM a) d, b2", {"x", "y", "1|1", "4|4"}},
        {"SELECT a.c0 AS x, c0 AS y FROM a, b2 ORDER BY x DESC", {"x", "y", "4|4", "1|1"}},
        {"SELECT a.c0 AS x, c0 AS y FROM a, b2 ORDER BY y DESC", {"x", "y", "4|4", "1|1"}},
        {"SELECT a.c0 AS x, c0 AS y FROM a, b2 WHERE y = 4", {"x", "y", "4|4"}},
        {"SELECT a.c0 AS x, c0 AS y, COUNT(*) AS n FROM a, b2 GROUP BY c0",
         {"x", "y", "n", "1|1|1", "4|4|1"}},
        {"SELECT DISTINCT a.c0 AS x, c0 AS y FROM a, c", {"x", "y", "1|1", "4|4"}},
    };
    for (const auto& [Text, Expected] : Cases) EXPECT_EQ(Shown(Text), Expected) << Text;
}

// An entry with an alias before "a.*" keeps the star's columns under their
// own names, whichever field it names, the table written or aliased, an
// alias after the star as well, ordered by the alias and read from outside.
TEST_P(SelectListNamesTest, AnAliasBeforeTheTablesStarRenamesNoneOfItsColumns) {
    const std::pair<const char*, Strings> Cases[] = {
        {"SELECT c1 AS x, a.* FROM a", {"x", "c0", "c1", "c2", "2|1|2|3", "5|4|5|6"}},
        {"SELECT a.c0 AS x, a.* FROM a", {"x", "c0", "c1", "c2", "1|1|2|3", "4|4|5|6"}},
        {"SELECT z.c0 AS x, z.* FROM a z", {"x", "c0", "c1", "c2", "1|1|2|3", "4|4|5|6"}},
        {"SELECT c0 AS x, a.*, c0 AS y FROM a",
         {"x", "c0", "c1", "c2", "y", "1|1|2|3|1", "4|4|5|6|4"}},
        {"SELECT c0 AS x, a.* FROM a ORDER BY x DESC", {"x", "c0", "c1", "c2", "4|4|5|6", "1|1|2|3"}},
        {"SELECT c0 AS x, a.* FROM a WHERE c0 = 4", {"x", "c0", "c1", "c2", "4|4|5|6"}},
        {"SELECT x FROM (SELECT c0 AS x, a.* FROM a) d", {"x", "1", "4"}},
    };
    for (const auto& [Text, Expected] : Cases) EXPECT_EQ(Shown(Text), Expected) << Text;
}

INSTANTIATE_TEST_SUITE_P(Databases, SelectListNamesTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
