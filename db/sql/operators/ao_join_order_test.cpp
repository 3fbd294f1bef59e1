// Joins give their rows in the merge's order: left rows in key order (Nulls
// first, equal keys in record order), each followed by its right rows in
// key order, a group's unpaired right rows after its last left row. The
// merge walks back to a group's first right row where the next left row
// shares the key or unpaired right rows are owed; these tests hold the
// order fixed at the right side's start and end and through a filtered
// walk (random tables: ao_join_test.cpp).
#include <gtest/gtest.h>

#include <random>

#include "db/sql/operators/ao_join.h"
#include "db/sql/testing/join_cases.h"
#include "db/sql/testing/relational_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class VDBAOJoinOrderTest : public TRelationalTestBed {
protected:
    // The join of tables l and r as Case says, with RightCondition (if
    // any) as the right table's filter and Condition (if any) as the join
    // condition in place of Case's; its rows as they come.
    Strings JoinRows(const TJoinCase& Case, const std::string& RightCondition = std::string(),
                     const std::string& Condition = std::string()) {
        CreateRows("l", {"K1", "K2", "V"}, Case.LeftRows);
        CreateRows("r", {"K1", "K2", "W"}, Case.RightRows);
        const Strings Names = Case.KeyCount == 0   ? Strings{}
                              : Case.KeyCount == 1 ? Strings{"K1"}
                                                   : Strings{"K1", "K2"};
        TVDBFields LeftKeys, RightKeys;
        for (const std::string& Name : Names) {
            LeftKeys.Add("L", Name);
            RightKeys.Add("R", Name);
        }
        auto Right = TableOperator("r", "R");
        if (!RightCondition.empty()) Right->AddCondition(ParseCondition(RightCondition));
        std::unique_ptr<TVDBSQLExpression> JoinCondition;
        if (!Condition.empty()) {
            JoinCondition = ParseCondition(Condition);
        } else if (Case.WithCondition) {
            JoinCondition = ParseCondition("V < W");
        }
        TVDBAOJoin Root(TableOperator("l", "L"), std::move(JoinCondition), &RightKeys, &LeftKeys,
                        false, Case.Type, std::move(Right));
        TVDBSelectList All;
        Root.ApplySelectList(All, false);
        OpenRoot(Root);
        return Rows(Root);
    }
};

// Groups at the right side's first and last rows, and groups the next left
// row or an unpaired right row sends the walk back to, the four ways.
TEST_P(VDBAOJoinOrderTest, AGroupIsWalkedAgainFromItsFirstRowWhereverItLies) {
    auto Rows = [](std::vector<TCell> Keys, int Base) {
        std::vector<TRow> Result;
        for (const TCell& Key : Keys)
            Result.push_back({Key, 0, Base + static_cast<int>(Result.size())});
        return Result;
    };
    const TCell N = std::nullopt;
    const struct {
        std::vector<TCell> Left, Right;
        bool WithCondition;
    } Shapes[] = {
        {{2, 2}, {1, 1, 2, 2}, false},    // the last group, two rows, walked twice
        {{2, 2, 2}, {2, 2}, false},       // the group is the whole right side
        {{2, 2}, {2}, false},             // one row, which is the first and the last
        {{2, 2}, {1, 2}, false},          // one row at the end
        {{1, 1, 3}, {1, 2, 3}, false},    // one row at the start
        {{1, 1}, {N, 1, 1, 1}, false},    // after a Null
        {{1, 3, 3}, {1, 3, 3, 5}, true},  // unpaired rows owed after each group
        {{0, 0, 0, 0}, {0, 0, 0}, true},  // the whole right side, rows unpaired
        {{5, 6}, {5, 5, 6, 6, 6}, true},
        {{1, 1, 1}, {1, 1, 1}, false},  // three rows, walked three times
        {{7, 7, 7, 8}, {3, 7, 7, 7, 9}, false},
        // The walk again starts from the group's last row, where the
        // pairing before it left the right side.
        {{1, 1, 2}, {1}, false},             // one row, the whole side, then passed
        {{1, 1, 1, 5}, {1, 1, 3}, false},    // two rows, then passed to the next
        {{2, 2, 2}, {1, 2, 2, 3}, false},    // two rows between others
        {{2, 2, 2, 2}, {1, 2, 2}, false},    // two rows at the end
        {{4, 4, 4, 4}, {4, 4, 4, 4}, true},  // marked at its first return
        {{2, 2, 3}, {0, 2, 2}, true},        // the last pair fails the condition
    };
    const uint8_t Types[] = {VDBJoinType::Inner, VDBJoinType::LeftOuter, VDBJoinType::RightOuter,
                             VDBJoinType::FullOuter};
    int Cases = 0;
    for (const auto& Shape : Shapes) {
        for (uint8_t Type : Types) {
            TJoinCase Case;
            Case.LeftRows = Rows(Shape.Left, 10);
            Case.RightRows = Rows(Shape.Right, 11);
            Case.Type = Type;
            Case.WithCondition = Shape.WithCondition;
            ASSERT_EQ(JoinRows(Case), MergeOrderRows(Case))
                << "shape " << Cases / 4 << " type " << int(Type);
            ++Cases;
        }
    }
    EXPECT_EQ(Cases, 68);
    EXPECT_EQ(TemporaryTables(), 0);
}

// A filtered right side steps back through its filter: the rows the filter
// drops are not walked into a group on the way back.
TEST_P(VDBAOJoinOrderTest, AFilteredRightSideIsWalkedBackThroughItsFilter) {
    TJoinCase Case;
    Case.Type = VDBJoinType::LeftOuter;
    Case.LeftRows = {{1, 0, 5}, {1, 0, 6}, {2, 0, 7}, {2, 0, 8}, {4, 0, 9}};
    // W = 3 fails the filter: it lies inside, before and after the groups.
    const std::vector<TRow> Stored = {{1, 0, 3},  {1, 0, 10}, {1, 0, 3}, {1, 0, 11},
                                      {2, 0, 12}, {2, 0, 3},  {4, 0, 3}};
    Case.RightRows = Stored;
    const Strings Got = JoinRows(Case, "W <> 3");
    Case.RightRows.clear();
    for (const TRow& Row : Stored) {
        if (*Row[2] != 3) Case.RightRows.push_back(Row);
    }
    EXPECT_EQ(Got, MergeOrderRows(Case));
    EXPECT_EQ(Got, (Strings{"1|0|5|1|0|10", "1|0|5|1|0|11", "1|0|6|1|0|10", "1|0|6|1|0|11",
                            "2|0|7|2|0|12", "2|0|8|2|0|12", "4|0|9|NULL|NULL|NULL"}));
}

// A right side limited to a range of its key (the walk of part of its
// index) steps back from the range's end and to its start: the groups at
// both ends are returned to by every left row of their key.
TEST_P(VDBAOJoinOrderTest, ARightSideLimitedToAKeyRangeIsWalkedBackWithinIt) {
    const std::vector<TRow> Stored = {{0, 0, 20}, {3, 0, 21}, {1, 0, 22}, {2, 0, 23},
                                      {1, 0, 24}, {2, 0, 25}, {2, 0, 26}, {0, 0, 27}};
    const struct {
        const char* Range;
        int Low, High;
    } Ranges[] = {{"K1 >= 1 AND K1 <= 2", 1, 2},
                  {"K1 > 0 AND K1 < 3", 1, 2},
                  {"K1 >= 2", 2, 3},
                  {"K1 <= 1", 0, 1}};
    const uint8_t Types[] = {VDBJoinType::Inner, VDBJoinType::LeftOuter, VDBJoinType::RightOuter,
                             VDBJoinType::FullOuter};
    for (const auto& Range : Ranges) {
        for (uint8_t Type : Types) {
            TJoinCase Case;
            Case.Type = Type;
            Case.LeftRows = {{0, 0, 1}, {1, 0, 2}, {1, 0, 3}, {2, 0, 4},
                             {2, 0, 5}, {2, 0, 6}, {3, 0, 7}, {3, 0, 8}};
            Case.RightRows = Stored;
            const Strings Got = JoinRows(Case, Range.Range);
            Case.RightRows.clear();
            for (const TRow& Row : Stored) {
                if (*Row[0] >= Range.Low && *Row[0] <= Range.High) Case.RightRows.push_back(Row);
            }
            EXPECT_EQ(Got, MergeOrderRows(Case)) << Range.Range << " type " << int(Type);
        }
    }
}

// An inner or left join on one whole-number key without a condition takes
// a merge whose tests of the join's kind are constants; a condition that
// always holds sends the same join through the general merge. Both give
// the same rows in the same order, over random tables with Null keys,
// duplicate keys, empty sides and groups at either end.
TEST_P(VDBAOJoinOrderTest, TheCommonJoinGivesWhatTheGeneralMergeGivesRowForRow) {
    std::mt19937 Random(20261214);
    int Cases = 0;
    for (int Round = 0; Round < 40; ++Round) {
        for (uint8_t Type : {VDBJoinType::Inner, VDBJoinType::LeftOuter}) {
            TJoinCase Case = RandomJoinCase(Random, Type);
            Case.KeyCount = 1;
            Case.WithCondition = false;
            const Strings Common = JoinRows(Case);
            const Strings General = JoinRows(Case, std::string(), "1 = 1");
            ASSERT_EQ(Common, General) << "round " << Round << " type " << int(Type);
            ASSERT_EQ(Common, MergeOrderRows(Case)) << "round " << Round << " type " << int(Type);
            ++Cases;
        }
    }
    EXPECT_EQ(Cases, 80);
    EXPECT_EQ(TemporaryTables(), 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, VDBAOJoinOrderTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
