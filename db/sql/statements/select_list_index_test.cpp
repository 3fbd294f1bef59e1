// A long select list is bound through an index of the operator's links
// (names, shown names, sources); a short one by passes over the links.
// Every list here gives the same names and rows both ways: aliases, an
// alias read by a later entry, by WHERE and ORDER BY, repeats, stars,
// hidden fields, grouping, DISTINCT, joins and derived tables; and a list
// long enough for the index on its own names its entries as a short one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/sql/operators/ao.h"
#include "db/sql/testing/sql_test_bed.h"
#include "platform/dataset/field.h"

namespace {

using Strings = std::vector<std::string>;

class SelectListIndexTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateRows("a", {"c0", "c1", "c2"}, {{1, 2, 3}, {4, 5, 6}});
        CreateRows("b", {"c0", "c1", "c2"}, {{7, 8, 9}, {1, 11, 12}});
    }
    void TearDown() override {
        TVDBAOBase::IndexedSelectList = Threshold;
        TSQLTestBed::TearDown();
    }
    // The names the result shows, then its rows; the native code of an error.
    Strings Shown(const std::string& Text) {
        Strings Names;
        const int32_t Code = CodeOf([&] { Names = Run(Text); });
        if (Code != 0) return {"error " + std::to_string(Code)};
        Strings Shown;
        for (TField* Field : Processor->LastCommand()->GetResultTable()->Fields()) {
            Shown.push_back(Field->FieldName());
        }
        Shown.insert(Shown.end(), Names.begin(), Names.end());
        return Shown;
    }
    const size_t Threshold = TVDBAOBase::IndexedSelectList;
};

TEST_P(SelectListIndexTest, AListBoundThroughTheIndexAsThroughPasses) {
    const char* const Texts[] = {
        "SELECT c0, c1, c2 FROM a",
        "SELECT c1 AS c2, c2 FROM a",
        "SELECT c0 AS c1, c1 FROM a WHERE c2 > 3",
        "SELECT c1, c0 AS c1 FROM a",
        "SELECT c0 AS x, c1 AS X FROM a",
        "SELECT c0 + 1 AS x, x * 2 AS y FROM a",
        "SELECT c0 AS x, a.* FROM a WHERE x = 4",
        "SELECT a.c0, c0, c0 FROM a",
        "SELECT c0, a.c0, c1 AS c0_2, c0 FROM a",
        "SELECT a.*, c0 AS x FROM a ORDER BY x DESC",
        "SELECT DISTINCT c1 AS c2, + c2 AS c1 FROM a",
        "SELECT c0, COUNT(*) AS n, SUM(c1) AS s FROM a GROUP BY c0",
        "SELECT a.c0 AS x, c0 AS y FROM a, b ORDER BY y DESC",
        "SELECT a.c1, b.c1, c2 FROM a, b WHERE a.c0 = b.c0",
        "SELECT * FROM a, b",
        "SELECT x FROM (SELECT c0 AS x, a.* FROM a) d",
        "SELECT d.c0 AS x, c0 AS y FROM (SELECT c0 FROM a) d",
        "SELECT c0 FROM a WHERE c0 IN (SELECT b.c0 FROM b WHERE b.c1 > a.c1)",
        "SELECT nothere FROM a",
        "SELECT a.c0, b.c0 AS c0, c0 FROM a, b",
    };
    for (const char* Text : Texts) {
        TVDBAOBase::IndexedSelectList = Threshold;
        const Strings ByPasses = Shown(Text);
        TVDBAOBase::IndexedSelectList = 0;
        EXPECT_EQ(Shown(Text), ByPasses) << Text;
    }
}

// 100 entries, past the threshold by themselves: fields, repeats, aliases
// and expressions take the names a short list gives them.
TEST_P(SelectListIndexTest, ALongListNamesItsEntriesAsAShortOne) {
    std::string Text = "SELECT ";
    Strings Names;
    for (int I = 0; I < 100; ++I) {
        const std::string N = std::to_string(I);
        switch (I % 4) {
            case 0:
                Text += "c0, ";
                Names.push_back(I == 0 ? "c0" : "c0_" + std::to_string(I / 4));
                break;
            case 1:
                Text += "c1 AS x" + N + ", ";
                Names.push_back("x" + N);
                break;
            case 2:
                Text += "c1 + 1 AS y" + N + ", ";
                Names.push_back("y" + N);
                break;
            default:
                Text += "a.c2, ";
                Names.push_back(I == 3 ? "c2" : "c2_" + std::to_string(I / 4));
        }
    }
    // c1 is shown already, under the aliases: a repeat.
    Text += "c1 FROM a WHERE c0 = 4";
    Names.push_back("c1_1");
    std::string Row;
    for (int I = 0; I < 100; ++I) Row += std::string(I % 4 == 0 ? "4" : I % 4 == 1 ? "5" : "6") + "|";
    Names.push_back(Row + "5");
    const Strings Got = Shown(Text);
    ASSERT_EQ(Got.size(), Names.size());
    for (size_t I = 0; I < Names.size(); ++I) EXPECT_EQ(Got[I], Names[I]) << I;
    // And as passes over the links name it.
    TVDBAOBase::IndexedSelectList = SIZE_MAX;
    EXPECT_EQ(Shown(Text), Got);
}

INSTANTIATE_TEST_SUITE_P(Databases, SelectListIndexTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
