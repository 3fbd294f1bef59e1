// The set of rows a DISTINCT result kept: a repeat is found wherever it
// comes (next to its first, far from it, after the blocks grew to mapped
// ones), values compare as the variants do (Nulls equal, case kept), and
// every byte held is charged to the result budget and given back.
#include "db/sql/operators/distinct_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/databases/result_budget.h"

namespace {

using TDistinctValues = std::vector<std::unique_ptr<TVDBVariant>>;

// A value per text; "<null>" is a Null text, "#n" the integer n.
TDistinctValues DistinctValues(const std::vector<std::string>& Texts) {
    TDistinctValues Values;
    for (const std::string& Text : Texts) {
        auto Value = std::make_unique<TVDBVariant>();
        if (Text == "<null>") {
            Value->Clear(btString);
        } else if (!Text.empty() && Text[0] == '#') {
            Value->SetAsInteger(std::stoi(Text.substr(1)));
        } else {
            Value->SetAsString(Text);
        }
        Values.push_back(std::move(Value));
    }
    return Values;
}

TEST(DistinctRowsTest, RepeatsAreFoundWhereverTheyCome) {
    struct TCase {
        const char* Name;
        std::vector<std::vector<std::string>> Rows;
        std::vector<bool> Kept;
    };
    const std::vector<TCase> Cases = {
        {"adjacent", {{"a", "x"}, {"a", "x"}, {"a", "x"}}, {true, false, false}},
        {"apart", {{"a", "x"}, {"b", "x"}, {"a", "x"}, {"b", "x"}}, {true, true, false, false}},
        {"one field differs", {{"a", "x"}, {"a", "y"}, {"b", "x"}}, {true, true, true}},
        {"nulls equal", {{"<null>", "x"}, {"a", "x"}, {"<null>", "x"}}, {true, true, false}},
        {"null is no empty field", {{"<null>", "<null>"}, {"<null>", "a"}}, {true, true}},
        // Equal primary weights, so one hash: the comparison tells them apart.
        {"case kept", {{"abc", "x"}, {"ABC", "x"}, {"Abc", "x"}, {"abc", "x"}},
         {true, true, true, false}},
        {"numbers", {{"#2", "x"}, {"#3", "x"}, {"#2", "x"}}, {true, true, false}},
        // A field that met a number and then a text no longer counts in the
        // hash; the rows kept before are hashed again and still found.
        {"two kinds in a field", {{"#2", "x"}, {"2x", "x"}, {"#2", "x"}, {"2x", "x"}, {"#5", "x"}},
         {true, true, false, false, true}},
    };
    for (const TCase& Case : Cases) {
        TVDBDistinctRows Set(2);
        for (size_t I = 0; I < Case.Rows.size(); ++I) {
            EXPECT_EQ(Set.Add(DistinctValues(Case.Rows[I])), Case.Kept[I]) << Case.Name << " row " << I;
        }
    }
}

// Wide rows, more than the first blocks and the first mapped block hold,
// and one row wider than a block: each new row is kept once and found
// again, in any order.
TEST(DistinctRowsTest, WideRowsAcrossManyBlocks) {
    const int64_t Before = TVDBResultBudget::GetHeld();
    {
        TVDBDistinctRows Set(1);
        const int Rows = 12000;
        auto Text = [](int I) {
            return std::to_string(I) + std::string(380 + I % 20, static_cast<char>('a' + I % 26));
        };
        for (int I = 0; I < Rows; ++I) ASSERT_TRUE(Set.Add(DistinctValues({Text(I)}))) << I;
        const std::string Huge(TVDBDistinctRows::MappedBlock + 1000, 'h');
        EXPECT_TRUE(Set.Add(DistinctValues({Huge})));
        EXPECT_GT(Set.GetCharged(), int64_t{Rows} * 380 + TVDBDistinctRows::MappedBlock);
        EXPECT_EQ(TVDBResultBudget::GetHeld() - Before, Set.GetCharged());
        for (int I = Rows - 1; I >= 0; I -= 7) ASSERT_FALSE(Set.Add(DistinctValues({Text(I)}))) << I;
        EXPECT_FALSE(Set.Add(DistinctValues({Huge})));
        // The same text a character shorter is another row.
        EXPECT_TRUE(Set.Add(DistinctValues({Huge.substr(1)})));
        EXPECT_EQ(Set.GetCount(), Rows + 2);
    }
    EXPECT_EQ(TVDBResultBudget::GetHeld(), Before);
}

// A block the budget has no room for is refused before it is taken, and
// what the set held is given back when it goes.
TEST(DistinctRowsTest, BudgetRefusesABlockAndGetsAllBack) {
    const int64_t Before = TVDBResultBudget::GetHeld();
    {
        TVDBDistinctRows Set(1);
        ASSERT_TRUE(Set.Add(DistinctValues({"first"})));
        TVDBResultBudget::SetLimit(TVDBResultBudget::GetHeld() + 1024);
        const std::string Wide(1 << 20, 'w');
        EXPECT_EQ(NativeErrorOf([&] { Set.Add(DistinctValues({Wide})); }), VDBError::ResultLimitExceeded);
        TVDBResultBudget::SetLimit(TVDBResultBudget::DefaultLimit);
        EXPECT_FALSE(Set.Add(DistinctValues({"first"})));
        EXPECT_TRUE(Set.Add(DistinctValues({Wide})));
    }
    EXPECT_EQ(TVDBResultBudget::GetHeld(), Before);
}

}  // namespace
