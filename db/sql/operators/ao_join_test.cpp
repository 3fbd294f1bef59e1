// Joins: names of the joined fields, key errors, and every join type
// against a nested-loop evaluator and the merge's order over random tables
// with duplicate and Null keys.
#include "db/sql/operators/ao_join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "db/foundation/errors/exception.h"
#include "db/sql/operators/ao_table_expr.h"
#include "db/sql/operators/relational_errors.h"
#include "db/sql/testing/join_cases.h"
#include "db/sql/testing/relational_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

// Fixture for join tests on small integer tables. Keys builds qualified key lists, and Join wraps
// the common case of two tables joined on columns that have the same names on both sides.
class VDBAOJoinTest : public TRelationalTestBed {
protected:

    // An empty Table leaves the names unqualified, which the refused-key test uses to get an
    // ambiguous field. Empty Names give an empty list, not a null one.
    static TVDBFields Keys(const std::string& Table, const Strings& Names) {
        TVDBFields List;
        for (const std::string& Name : Names) List.Add(Table, Name);
        return List;
    }

    // The operands go in as L and R whatever the tables are called, so the keys are qualified with
    // those names and not with LeftTable or RightTable.
    std::unique_ptr<TVDBAOJoin> Join(const std::string& LeftTable, const std::string& RightTable,
                                     uint8_t Type, const Strings& KeyNames,
                                     const std::string& Condition = std::string()) {
        TVDBFields LeftKeys = Keys("L", KeyNames);
        TVDBFields RightKeys = Keys("R", KeyNames);
        // The right keys come before the left ones. Both are the same pointer type, so a swap
        // would still compile. The lists are locals that end with this call, so the returned join
        // must not need them after construction.
        return std::make_unique<TVDBAOJoin>(
            TableOperator(LeftTable, "L"),
            Condition.empty() ? nullptr : ParseCondition(Condition), &RightKeys, &LeftKeys, false,
            Type, TableOperator(RightTable, "R"));
    }
};

TEST_P(VDBAOJoinTest, JoinedFieldsOfOneNameBecomeIdId1Id12) {
    CreateRows("a", {"ID"}, {{1}});
    CreateRows("b", {"ID"}, {{1}});
    CreateRows("c", {"ID"}, {{1}});
    auto First = std::make_unique<TVDBAOJoin>(TableOperator("a"), nullptr, nullptr, nullptr, false,
                                              VDBJoinType::Cross, TableOperator("b"));
    TVDBAOJoin Root(std::move(First), nullptr, nullptr, nullptr, false, VDBJoinType::Cross,
                    TableOperator("c"));
    // The names are already settled by the constructors: no select list is applied and nothing is
    // opened here.
    ASSERT_EQ(Root.FieldCount(), 3);
    EXPECT_EQ(Root.GetFieldName(0), "ID");
    EXPECT_EQ(Root.GetFieldName(1), "ID_1");
    // The suffix grows on the name that was taken: the third ID meets ID, then ID_1, and ends as
    // ID_12, not ID_2.
    EXPECT_EQ(Root.GetFieldName(2), "ID_12");
}

TEST_P(VDBAOJoinTest, KeyListsThatDoNotResolveAreRefused) {
    CreateRows("a", {"ID", "X"}, {{1, 2}});
    CreateRows("b", {"ID", "Y"}, {{1, 2}});
    // Text is only a part of the expected message, so each case pins the values that matter to it
    // and leaves the other wording free.
    struct TCase {
        TVDBFields LeftKeys, RightKeys;
        int32_t Code;
        std::string Text;
    };
    std::vector<TCase> Cases;
    // FieldExists counts the fields a key matches and i is the key's place in its list: Nope
    // matches none, at place 0.
    Cases.push_back({Keys("a", {"Nope"}), Keys("b", {"ID"}), VDBError::AOJoinLeftKeyField,
                     "FieldName = 'Nope', i = 0, FieldExists = 0"});
    Cases.push_back({Keys("a", {"ID"}), Keys("b", {"Nope"}), VDBError::AOJoinRightKeyField,
                     "FieldExists = 0"});
    // Without a table name ID is found in both a and b, so the count is 2 and the key is refused
    // as ambiguous, not as absent.
    Cases.push_back({Keys("", {"ID"}), Keys("b", {"ID"}), VDBError::AOJoinLeftKeyField,
                     "FieldExists = 2"});
    Cases.push_back({Keys("a", {"ID", "X"}), Keys("b", {"ID"}), VDBError::AOJoinKeyListsLength,
                     "L1 = 2, L2 = 1"});
    // Both fields exist and the lists are of equal length, but both keys lie in a, so they cannot
    // pair a left row with a right one.
    Cases.push_back({Keys("a", {"ID"}), Keys("a", {"X"}), VDBError::AOJoinKeysSameTable,
                     "Field1 = 'ID', Field2 = 'X'"});
    for (const TCase& Case : Cases) {
        try {
            // The constructor alone has to raise. The join is never opened, so a check moved to
            // opening time would end in the FAIL below.
            TVDBAOJoin Join(TableOperator("a"), nullptr, &Case.RightKeys, &Case.LeftKeys, false,
                            VDBJoinType::Inner, TableOperator("b"));
            FAIL() << Case.Code;
        } catch (const EVDBException& E) {
            EXPECT_EQ(E.NativeError, Case.Code);
            EXPECT_NE(E.Message().find(Case.Text), std::string::npos) << E.Message();
        }
    }
}

TEST_P(VDBAOJoinTest, ACrossJoinCountsTheProductBeforeItIsFilledAndIsEmptyWithAnEmptySide) {
    CreateRows("a", {"X"}, {{1}, {2}, {3}});
    CreateRows("b", {"Y"}, {{1}, {2}});
    CreateRows("e", {"Z"}, {});
    TVDBAOJoin Join(TableOperator("a"), nullptr, nullptr, nullptr, false, VDBJoinType::Cross,
                    TableOperator("b"));
    // Asked before any select list or opening, so the count has to come from the operands: 3 * 2 =
    // 6.
    EXPECT_EQ(Join.GetRecordCount(), 6);
    auto Empty = std::make_unique<TVDBAOJoin>(TableOperator("a"), nullptr, nullptr, nullptr, false,
                                              VDBJoinType::Cross, TableOperator("e"));
    TVDBSelectList All;
    Empty->ApplySelectList(All, false);
    OpenRoot(*Empty);
    EXPECT_TRUE(Rows(*Empty).empty());
}

TEST_P(VDBAOJoinTest, ANaturalJoinPairsFieldsOfOneNameOrIsACrossProduct) {
    CreateRows("a", {"ID", "X"}, {{1, 10}, {2, 20}, {{}, 30}});
    CreateRows("b", {"ID", "Y"}, {{2, 200}, {1, 100}, {1, 101}, {{}, 300}});
    CreateRows("c", {"Z"}, {{7}, {8}});
    // The fifth argument asks for a natural join. No key lists are given, so the pairing on ID has
    // to come from the field names.
    auto Natural = std::make_unique<TVDBAOJoin>(TableOperator("a"), nullptr, nullptr, nullptr,
                                                true, VDBJoinType::Inner, TableOperator("b"));
    // An empty select list keeps every field, which is why both ID columns appear in the expected
    // rows.
    TVDBSelectList All;
    Natural->ApplySelectList(All, false);
    OpenRoot(*Natural);
    Strings Got = Rows(*Natural);
    std::sort(Got.begin(), Got.end());
    // ID 1 meets two rows of b and ID 2 one. The Null IDs do not match each other, so 30 and 300
    // are both absent.
    EXPECT_EQ(Got, (Strings{"1|10|1|100", "1|10|1|101", "2|20|2|200"}));
    // a and c share no field name, so even an inner natural join has nothing to pair on and yields
    // 3 * 2 = 6 rows.
    auto Cross = std::make_unique<TVDBAOJoin>(TableOperator("a"), nullptr, nullptr, nullptr, true,
                                              VDBJoinType::Inner, TableOperator("c"));
    TVDBSelectList AllToo;
    Cross->ApplySelectList(AllToo, false);
    OpenRoot(*Cross);
    EXPECT_EQ(Rows(*Cross).size(), 6u);
}

TEST_P(VDBAOJoinTest, AJoinUnderATableExpressionLeavesNoTemporaryTable) {
    CreateRows("a", {"K", "V"}, {{1, 1}, {2, 2}});
    CreateRows("b", {"K", "W"}, {{2, 5}, {3, 6}});
    {
        // Root lives in its own block so that the whole tree is destroyed before the temporary
        // tables are counted.
        auto Root = std::make_unique<TVDBAOTableExpr>(
            Join("a", "b", VDBJoinType::FullOuter, {"K"}));
        TVDBSelectList Select = List(Field("V"), Field("W"));
        Root->ApplySelectList(Select, false);
        OpenRoot(*Root);
        Strings Got = Rows(*Root);
        std::sort(Got.begin(), Got.end());
        // K = 1 is only in a, K = 2 in both and K = 3 only in b, so the full outer join shows one
        // row of each kind.
        EXPECT_EQ(Got, (Strings{"1|NULL", "2|5", "NULL|6"}));
    }
    EXPECT_EQ(TemporaryTables(), 0);
}

TEST_P(VDBAOJoinTest, AnOuterJoinOverAJoinReadsTheInnerJoinsResultAndItsNullSide) {
    CreateRows("a", {"K", "X"}, {{1, 10}, {2, 20}, {3, 30}, {{}, 40}});
    CreateRows("b", {"K", "Y"}, {{1, 5}, {1, 6}, {2, 7}, {4, 5}});
    CreateRows("c", {"Y", "Z"}, {{5, 100}, {5, 101}, {7, 200}});
    TVDBFields BKeys = Keys("b", {"Y"}), CKeys = Keys("c", {"Y"});
    // On Y, b's (1, 5) and (4, 5) each meet two rows of c, (2, 7) meets one and (1, 6) drops out,
    // so the outer join reads five rows.
    auto Inner = std::make_unique<TVDBAOJoin>(TableOperator("b"), nullptr, &CKeys, &BKeys, false,
                                              VDBJoinType::Inner, TableOperator("c"));
    // The outer join's right child is itself a join, yet its key is still named by table b, so the
    // name has to resolve through the inner join.
    TVDBFields AKeys = Keys("a", {"K"}), BOuterKeys = Keys("b", {"K"});
    auto Outer = std::make_unique<TVDBAOJoin>(TableOperator("a"), nullptr, &BOuterKeys, &AKeys,
                                              false, VDBJoinType::LeftOuter, std::move(Inner));
    auto Root = std::make_unique<TVDBAOTableExpr>(std::move(Outer));
    // Y is in both b and c, so the field is asked for with its table.
    TVDBSelectList Select = List(Field("X"), Field("Z"), Field("Y", "", "c"));
    Root->ApplySelectList(Select, false);
    OpenRoot(*Root);
    Strings Got = Rows(*Root);
    std::sort(Got.begin(), Got.end());
    // X = 10 doubles through K = 1. K = 3 and the Null K find no partner but stay as left rows,
    // while the inner rows with K = 4 vanish.
    EXPECT_EQ(Got, (Strings{"10|100|5", "10|101|5", "20|200|7", "30|NULL|NULL", "40|NULL|NULL"}));
    Root.reset();
    EXPECT_EQ(TemporaryTables(), 0);
}

// A value read in place is looked at per row for the Null rows of the
// outer joins its link passes, and of no other operator: an inner or cross
// join never shows a child's row as Nulls.
TEST_P(VDBAOJoinTest, OnlyTheOuterJoinsALinkPassesAreLookedAtForANullRow) {
    CreateRows("a", {"K", "X"}, {{1, 10}});
    CreateRows("b", {"K", "Y"}, {{1, 20}});
    CreateRows("c", {"K", "Z"}, {{1, 30}});
    const uint8_t Types[] = {VDBJoinType::Cross, VDBJoinType::Inner, VDBJoinType::LeftOuter,
                             VDBJoinType::RightOuter, VDBJoinType::FullOuter};
    for (uint8_t InnerType : Types) {
        for (uint8_t OuterType : Types) {
            const bool Keyed = OuterType != VDBJoinType::Cross;
            TVDBFields AKeys = Keys("a", {"K"}), BKeys = Keys("b", {"K"});
            TVDBFields CKeys = Keys("c", {"K"}), ABKeys = Keys("a", {"K"});
            auto Inner = std::make_unique<TVDBAOJoin>(
                TableOperator("a"), nullptr, InnerType == VDBJoinType::Cross ? nullptr : &BKeys,
                InnerType == VDBJoinType::Cross ? nullptr : &AKeys, false, InnerType,
                TableOperator("b"));
            // Taken before the move below: ownership passes to Outer but the object stays where it
            // is, so its address can still be compared.
            TVDBAOJoin* InnerJoin = Inner.get();
            TVDBAOJoin Outer(std::move(Inner), nullptr, Keyed ? &CKeys : nullptr,
                             Keyed ? &ABKeys : nullptr, false, OuterType, TableOperator("c"));
            // X lies in a, below both joins; Z in c, below the outer one only.
            ASSERT_EQ(Outer.FieldCount(), 6);
            // Fields run left to right as a's K and X, b's K and Y, c's K and Z, which gives X
            // place 1 and Z place 5.
            ASSERT_EQ(Outer.Fields[1].Name, "X");
            ASSERT_EQ(Outer.Fields[5].Name, "Z");
            TVDBStoredFieldRef X, Z;
            Outer.ResolveStoredField(1, X);
            Outer.ResolveStoredField(5, Z);
            ASSERT_TRUE(X.Stored);
            ASSERT_TRUE(Z.Stored);
            // Each pair is a join and the child of it that the link passes through, listed from
            // the outermost join inwards.
            std::vector<std::pair<const TVDBAOBase*, const TVDBAOBase*>> WantX, WantZ;
            // The pair is expected for any join that reports itself outer, whichever side the
            // field is on. With a left outer join inside a cross join, X gets only the inner
            // join's pair and Z gets none.
            if (Outer.IsOuterJoin()) {
                WantX.emplace_back(&Outer, InnerJoin);
                WantZ.emplace_back(&Outer, Outer.Right.get());
            }
            if (InnerJoin->IsOuterJoin()) WantX.emplace_back(InnerJoin, InnerJoin->Left.get());
            // The types are uint8_t, which a stream would print as characters, hence the int
            // casts.
            EXPECT_EQ(X.NullSides, WantX) << int(InnerType) << " " << int(OuterType);
            EXPECT_EQ(Z.NullSides, WantZ) << int(InnerType) << " " << int(OuterType);
        }
    }
}

// Every field of every row, both sides' Nulls included, through joins whose
// values are read in place with and without outer joins among the links.
TEST_P(VDBAOJoinTest, AnOuterJoinOverEveryKindOfJoinShowsTheNullRowsOfItsOwnSidesOnly) {
    CreateRows("a", {"K", "X"}, {{1, 10}, {2, 20}, {3, 30}});
    CreateRows("b", {"K", "Y"}, {{1, 100}, {3, 300}, {4, 400}});
    CreateRows("c", {"K", "Z"}, {{1, 7}, {4, 8}, {5, 9}});
    // Want is compared with sorted rows, so it must be written in string order, where digits come
    // before the N of NULL.
    const struct {
        uint8_t InnerType, OuterType;
        Strings Want;
    } Cases[] = {
        {VDBJoinType::Inner, VDBJoinType::LeftOuter, {"1|10|1|100|1|7", "3|30|3|300|NULL|NULL"}},
        {VDBJoinType::Inner, VDBJoinType::RightOuter,
         {"1|10|1|100|1|7", "NULL|NULL|NULL|NULL|4|8", "NULL|NULL|NULL|NULL|5|9"}},
        {VDBJoinType::LeftOuter, VDBJoinType::Inner, {"1|10|1|100|1|7"}},
        {VDBJoinType::FullOuter, VDBJoinType::LeftOuter,
         {"1|10|1|100|1|7", "2|20|NULL|NULL|NULL|NULL", "3|30|3|300|NULL|NULL",
          "NULL|NULL|4|400|NULL|NULL"}},
    };
    for (const auto& Case : Cases) {
        TVDBFields AKeys = Keys("a", {"K"}), BKeys = Keys("b", {"K"});
        // The outer key is a's K, not b's. In the full outer case the row with only b's 4 has a
        // Null there, so it does not meet c's 4 and its last two fields are Null.
        TVDBFields CKeys = Keys("c", {"K"}), ABKeys = Keys("a", {"K"});
        auto Inner = std::make_unique<TVDBAOJoin>(TableOperator("a"), nullptr, &BKeys, &AKeys,
                                                  false, Case.InnerType, TableOperator("b"));
        TVDBAOJoin Outer(std::move(Inner), nullptr, &CKeys, &ABKeys, false, Case.OuterType,
                         TableOperator("c"));
        TVDBSelectList All;
        Outer.ApplySelectList(All, false);
        OpenRoot(Outer);
        Strings Got = Rows(Outer);
        std::sort(Got.begin(), Got.end());
        EXPECT_EQ(Got, Case.Want) << int(Case.InnerType) << " " << int(Case.OuterType);
    }
    EXPECT_EQ(TemporaryTables(), 0);
}

// --- random joins against nested loops, in the merge's order

TEST_P(VDBAOJoinTest, EveryJoinTypeGivesWhatNestedLoopsGive) {
    // The fixed seed lets a failing round be repeated. One generator feeds all cases, so changing
    // the rounds or the types changes the cases that follow.
    std::mt19937 Random(20261213);
    const uint8_t Types[] = {VDBJoinType::Cross, VDBJoinType::Inner, VDBJoinType::LeftOuter,
                             VDBJoinType::RightOuter, VDBJoinType::FullOuter};
    int Cases = 0;
    for (int Round = 0; Round < 60; ++Round) {
        for (uint8_t Type : Types) {
            const TJoinCase Case = RandomJoinCase(Random, Type);
            CreateRows("l", {"K1", "K2", "V"}, Case.LeftRows);
            CreateRows("r", {"K1", "K2", "W"}, Case.RightRows);
            // No keys gives empty lists through Join, not the null pointers used by the tests that
            // build a join directly.
            const Strings KeyNames = Case.KeyCount == 0   ? Strings{}
                                     : Case.KeyCount == 1 ? Strings{"K1"}
                                                          : Strings{"K1", "K2"};
            // V is only in l and W only in r, so the condition needs no table names and compares
            // across the two sides.
            auto Root = Join("l", "r", Type, KeyNames, Case.WithCondition ? "V < W" : "");
            TVDBSelectList All;
            Root->ApplySelectList(All, false);
            OpenRoot(*Root);
            const Strings Got = Rows(*Root);
            // Compared before any sorting: this check holds the join to the merge's row order, not
            // just to the right set of rows.
            ASSERT_EQ(Got, MergeOrderRows(Case))
                << "round " << Round << " type " << int(Type) << " keys " << Case.KeyCount
                << " condition " << Case.WithCondition;
            Strings Sorted = Got;
            std::sort(Sorted.begin(), Sorted.end());
            // The second check ignores order but not repeats: the lists must agree row for row, so
            // a lost or doubled duplicate fails.
            ASSERT_EQ(Sorted, NestedLoopRows(Case)) << "round " << Round << " type " << int(Type);
            ++Cases;
        }
    }
    // 60 rounds of 5 types make 300, which shows that no case was skipped.
    EXPECT_EQ(Cases, 300);
    EXPECT_EQ(TemporaryTables(), 0);
}

// Each test above runs once with false and once with true. Without this instantiation none of
// their bodies would run.
INSTANTIATE_TEST_SUITE_P(Databases, VDBAOJoinTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
