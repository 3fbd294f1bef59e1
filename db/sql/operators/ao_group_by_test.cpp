// Grouping: groups of equal values (Null forming one group), the checks of
// the select list and GROUP BY references, and empty inputs; random tables
// against a plain evaluator.
#include "db/sql/operators/ao_group_by.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>

#include "db/foundation/errors/exception.h"
#include "db/sql/operators/relational_errors.h"
#include "db/sql/testing/relational_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

// Each test fills a table with CreateRows, builds a select list, and has Grouped construct the
// operator tree and apply that list. Conditions go onto the root before OpenRoot runs it. Rows
// then gives one string per result row, with fields joined by "|" and Null shown as "NULL".
class VDBAOGroupByTest : public TRelationalTestBed {
protected:
    // A table of the fields K1, K2 and V.
    void CreateRows(const std::string& Name, const std::vector<TRow>& Rows) {
        // The qualifier is needed: this two-argument overload hides the base's, so an unqualified
        // call with three arguments would not compile.
        TRelationalTestBed::CreateRows(Name, {"K1", "K2", "V"}, Rows);
    }
    static TVDBFields GroupBy(const Strings& Names) {
        TVDBFields List;
        for (const std::string& Name : Names) List.Add("", Name);
        return List;
    }
    // GROUP BY Names over table Table with Select; the tree's root.
    std::unique_ptr<TVDBAOGroupBy> Grouped(const std::string& Table, TVDBSelectList& Select,
                                           const Strings& Names) {
        TVDBFields List = GroupBy(Names);
        // An empty name list is passed as a null pointer, meaning no GROUP BY at all. Otherwise
        // the pointer is to a local, valid only until this function returns.
        auto Root = std::make_unique<TVDBAOGroupBy>(TableOperator(Table), Select,
                                                    Names.empty() ? nullptr : &List);
        // Applied here so that refusals from the constructor and from the select list both surface
        // in a call to Grouped, before anything is opened.
        Root->ApplySelectList(Select, false);
        return Root;
    }
};

TEST_P(VDBAOGroupByTest, GroupsOfEqualValuesWithNullAsOneGroupGiveOneRowEach) {
    // K1 holds 2, Null and 1 twice each, so six rows give three groups. The rows with K1 = 1
    // differ in K2, which must not split their group.
    CreateRows("t", {{2, 1, 5}, {{}, 1, 6}, {1, 1, 7}, {2, 1, 8}, {{}, 1, 9}, {1, 2, 0}});
    TVDBSelectList Select = List(Field("K1"), Expression("K1 * 10", "Tens"));
    auto Root = Grouped("t", Select, {"K1"});
    OpenRoot(*Root);
    EXPECT_EQ(FieldNames(*Root->ResultTable), (Strings{"K1", "Tens"}));
    EXPECT_EQ(Rows(*Root), (Strings{"NULL|NULL", "1|10", "2|20"}));
    // The tree has to be gone before the temporary tables are counted.
    Root.reset();
    EXPECT_EQ(TemporaryTables(), 0);
}

TEST_P(VDBAOGroupByTest, GroupFieldsOverAnEmptyInputGiveNoRowEvenWithComputedFields) {
    CreateRows("e", {});
    TVDBSelectList Select = List(Field("K1"), Expression("K1 + 1", "Next"));
    auto Root = Grouped("e", Select, {"K1"});
    OpenRoot(*Root);
    EXPECT_TRUE(Rows(*Root).empty());
}

TEST_P(VDBAOGroupByTest, WithoutGroupFieldsAllRowsFormOneGroupAlsoWhenThereAreNone) {
    CreateRows("e", {});
    CreateRows("t", {{1, 1, 1}, {2, 2, 2}});
    for (const std::string& Table : {std::string("e"), std::string("t")}) {
        // The expression reads no field, so it has a value even for the group of the empty table.
        TVDBSelectList Select = List(Expression("40 + 2", "Answer"));
        auto Root = Grouped(Table, Select, {});
        OpenRoot(*Root);
        EXPECT_EQ(Rows(*Root), Strings{"42"}) << Table;
    }
}

TEST_P(VDBAOGroupByTest, HavingDropsTheGroupsItRejects) {
    CreateRows("t", {{2, 1, 5}, {{}, 1, 6}, {1, 1, 7}, {2, 1, 8}, {3, 1, 0}});
    TVDBSelectList Select = List(Field("K1"));
    auto Root = Grouped("t", Select, {"K1"});
    // Of the groups Null, 1, 2 and 3, the comparison is not true for Null, so that group goes
    // along with 1.
    Root->AddCondition(ParseCondition("K1 >= 2"));
    OpenRoot(*Root);
    EXPECT_EQ(Rows(*Root), (Strings{"2", "3"}));
}

TEST_P(VDBAOGroupByTest, ReferencesOutsideTheGroupFieldsAreRefused) {
    CreateRows("t", {{1, 1, 1}});
    // A Code of 0 marks a case that must be accepted.
    struct TCase {
        std::function<TVDBSelectList()> Select;
        Strings GroupNames;
        int32_t Code;
    };
    // An alias can be grouped by when it names a plain field (G for K1), but not when it names an
    // aggregate (N for COUNT(*)).
    const std::vector<TCase> Cases = {
        {[] { return List(Field("V")); }, {"K1"}, VDBError::AOGroupFieldNotGrouped},
        {[] { return List(Field("K1"), Expression("V + 1", "W")); }, {"K1"},
         VDBError::AOGroupByExpression},
        {[] { return List(Field("K1")); }, {"Nope"}, VDBError::AOGroupByField},
        {[] { return List(Field("K1", "G")); }, {"G"}, 0},
        {[] { return List(Field("K1"), Expression("COUNT(*)", "N")); }, {"N"},
         VDBError::AOGroupByField},
        {[] { return List(Field("K1"), Field("K2")); }, {"K1", "K2"}, 0},
    };
    for (const TCase& Case : Cases) {
        TVDBSelectList Select = Case.Select();
        EXPECT_EQ(CodeOf([&] { Grouped("t", Select, Case.GroupNames); }), Case.Code)
            << Case.GroupNames.at(0);
    }
}

TEST_P(VDBAOGroupByTest, GroupingGivesWhatAPlainEvaluatorGives) {
    // The fixed seed yields the same tables on every run.
    std::mt19937 Random(7);
    // About 15 in 100 cells are Null; the others run from 0 to Range - 1, so Cell(4) gives 0 to 3.
    auto Cell = [&](int Range) -> TCell {
        if (Random() % 100 < 15) return std::nullopt;
        return static_cast<int32_t>(Random() % static_cast<unsigned>(Range));
    };
    int Cases = 0;
    for (int Round = 0; Round < 150; ++Round) {
        for (int Fields : {1, 2}) {
            std::vector<TRow> Rows;
            // Zero to eleven rows over so few key values make both empty tables and repeated keys
            // common.
            for (size_t I = Random() % 12; I > 0; --I) Rows.push_back({Cell(4), Cell(2), Cell(9)});
            CreateRows("g", Rows);
            // Two fields are grouped in the reverse of their table order, hence Row[1] before
            // Row[0] in the expected text.
            const Strings Names = Fields == 1 ? Strings{"K1"} : Strings{"K2", "K1"};
            TVDBSelectList Select = Fields == 1 ? List(Field("K1")) : List(Field("K2"), Field("K1"));
            auto Root = Grouped("g", Select, Names);
            OpenRoot(*Root);
            std::set<std::string> Groups;
            for (const TRow& Row : Rows) {
                auto Text = [](const TCell& C) { return C ? std::to_string(*C) : "NULL"; };
                Groups.insert(Fields == 1 ? Text(Row[0]) : Text(Row[1]) + "|" + Text(Row[0]));
            }
            // The local Rows hides the inherited method, so this-> is required.
            Strings Got = this->Rows(*Root);
            // Sorted as text to match the set's order, which puts "NULL" after digits; the order
            // of the groups is therefore not checked here.
            std::sort(Got.begin(), Got.end());
            ASSERT_EQ(Got, Strings(Groups.begin(), Groups.end())) << "round " << Round;
            ++Cases;
        }
    }
    EXPECT_EQ(Cases, 300);
    EXPECT_EQ(TemporaryTables(), 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, VDBAOGroupByTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
