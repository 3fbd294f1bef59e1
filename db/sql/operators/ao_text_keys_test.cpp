// Merges over text keys: the order the indexes give the inputs must be the
// order the value comparison expects, in any letter case, with Nulls.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/sql/operators/ao_join.h"
#include "db/sql/operators/ao_union.h"
#include "db/sql/testing/relational_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

// Fixture for merges over one text column. Tables hold a single field T, so a row's text is its
// key, and results are compared without regard to their order.
class VDBAOTextKeysTest : public TRelationalTestBed {
protected:
    void CreateTexts(const std::string& Name, const std::vector<TBedValue>& Values) {
        std::vector<std::vector<TBedValue>> Rows;
        for (const TBedValue& Value : Values) Rows.push_back({Value});
        CreateTable(Name, {{"T", adtString, 12}}, {}, Rows);
    }
    // Sorts both expected and actual rows, so a test fixes which rows appear and how often, not
    // their sequence.
    static Strings Sorted(Strings Rows) {
        std::sort(Rows.begin(), Rows.end());
        return Rows;
    }
    // The select list is applied here because the union opens its children in its constructor, too
    // late for the caller to add one.
    std::unique_ptr<TVDBAOBase> AllOf(const std::string& Table, const std::string& Alias) {
        auto Operator = TableOperator(Table, Alias);
        TVDBSelectList All;
        Operator->ApplySelectList(All, false);
        return Operator;
    }
};

TEST_P(VDBAOTextKeysTest, AFullJoinOnTextsOfMixedCaseMatchesEqualTextsOnly) {
    // Five rows match: "b", "A" and the accented letter once, "B" twice because the right side has
    // it twice. Four left and three right rows stay alone, twelve in all. Null keys match nothing,
    // so each side's Null gives its own NULL|NULL row.
    CreateTexts("a", {Text("b"), Text("B"), Text("a"), TBedValue(), Text("Z"), Text("\xE4"),
                      Text("a b"), Text("A")});
    CreateTexts("b", {Text("A"), Text("z"), Text("b"), TBedValue(), Text("\xE4"), Text("ab"),
                      Text("B"), Text("B")});
    TVDBFields LeftKeys, RightKeys;
    LeftKeys.Add("L", "T");
    RightKeys.Add("R", "T");
    // The right keys are passed before the left keys.
    auto Root = std::make_unique<TVDBAOJoin>(TableOperator("a", "L"), nullptr, &RightKeys,
                                             &LeftKeys, false, VDBJoinType::FullOuter,
                                             TableOperator("b", "R"));
    TVDBSelectList All;
    Root->ApplySelectList(All, false);
    OpenRoot(*Root);
    EXPECT_EQ(Sorted(Rows(*Root)),
              Sorted({"b|b", "B|B", "B|B", "a|NULL", "NULL|NULL", "NULL|NULL", "Z|NULL",
                      "\xE4|\xE4", "a b|NULL", "A|A", "NULL|z", "NULL|ab"}));
}

TEST_P(VDBAOTextKeysTest, UnionAndExceptOfTextsOfMixedCase) {
    CreateTexts("a", {Text("b"), Text("B"), Text("a"), TBedValue(), Text("A"), Text("b")});
    CreateTexts("b", {Text("A"), Text("c"), Text("b"), TBedValue()});
    auto Union = std::make_unique<TVDBAOUnion>(AllOf("a", ""), nullptr, true, false, nullptr,
                                               nullptr, VDBUnionType::Union, AllOf("b", ""));
    OpenRoot(*Union);
    EXPECT_EQ(Sorted(Rows(*Union)), Sorted({"A", "B", "NULL", "a", "b", "c"}));
    // New children are built because the first union owns the others. The single right "b" removes
    // both left ones, and Null counts as equal to Null here, unlike in the join.
    auto Except = std::make_unique<TVDBAOUnion>(AllOf("a", ""), nullptr, false, false, nullptr,
                                                nullptr, VDBUnionType::Except, AllOf("b", ""));
    OpenRoot(*Except);
    EXPECT_EQ(Sorted(Rows(*Except)), Sorted({"B", "a"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, VDBAOTextKeysTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
