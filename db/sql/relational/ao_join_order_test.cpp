// Joins give their rows in the merge's order: left rows in key order (Nulls
// first, equal keys in record order), each followed by its right rows in
// key order, a group's unpaired right rows after its last left row. The
// merge walks back to a group's first right row where the next left row
// shares the key or unpaired right rows are owed; these tests hold the
// order fixed while the way back changes, at the right side's start and
// end, through a filtered walk, and over random tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "db/sql/relational/ao_join.h"
#include "db/sql/relational/testing/relational_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

std::string ShownCell(const TCell& Cell) {
    return Cell ? std::to_string(*Cell) : std::string("NULL");
}

struct TOrderCase {
    std::vector<TRow> LeftRows, RightRows;  // K1, K2, V / K1, K2, W
    uint8_t Type = VDBJoinType::Inner;
    int KeyCount = 1;            // 0, 1 or 2
    bool WithCondition = false;  // V < W
};

// The merge over the two sides as the operator walks them. Inner and full
// joins walk the side with fewer rows on the left; the columns stay.
Strings MergeOrder(const TOrderCase& Case) {
    const bool Swapped = (Case.Type == VDBJoinType::Inner || Case.Type == VDBJoinType::FullOuter) &&
                         Case.RightRows.size() < Case.LeftRows.size();
    const std::vector<TRow>& A = Swapped ? Case.RightRows : Case.LeftRows;
    const std::vector<TRow>& B = Swapped ? Case.LeftRows : Case.RightRows;
    const bool Keyed = Case.Type != VDBJoinType::Cross && Case.KeyCount > 0;
    const bool AAlone =
        Swapped ? Case.Type == VDBJoinType::FullOuter
                : Case.Type == VDBJoinType::LeftOuter || Case.Type == VDBJoinType::FullOuter;
    const bool BAlone =
        Swapped ? Case.Type == VDBJoinType::FullOuter
                : Case.Type == VDBJoinType::RightOuter || Case.Type == VDBJoinType::FullOuter;
    // The index order: key columns with Nulls first, then record order.
    auto Ordered = [&](const std::vector<TRow>& Rows) {
        std::vector<size_t> Order(Rows.size());
        std::iota(Order.begin(), Order.end(), size_t{0});
        if (!Keyed) return Order;
        std::stable_sort(Order.begin(), Order.end(), [&](size_t X, size_t Y) {
            for (int I = 0; I < Case.KeyCount; ++I) {
                const TCell& P = Rows[X][static_cast<size_t>(I)];
                const TCell& Q = Rows[Y][static_cast<size_t>(I)];
                if (P == Q) continue;
                if (!P || !Q) return !P;
                return *P < *Q;
            }
            return false;
        });
        return Order;
    };
    const std::vector<size_t> AOrder = Ordered(A), BOrder = Ordered(B);
    // 0 equal, 1 A lower, 2 A higher, 3 A Null, 4 B Null, 5 both Null:
    // the first key pair that is not equal decides.
    auto Compare = [&](const TRow& X, const TRow& Y) {
        for (int I = 0; I < Case.KeyCount; ++I) {
            const TCell& P = X[static_cast<size_t>(I)];
            const TCell& Q = Y[static_cast<size_t>(I)];
            if (!P || !Q) return !P && !Q ? 5 : !P ? 3 : 4;
            if (*P != *Q) return *P < *Q ? 1 : 2;
        }
        return 0;
    };
    auto Holds = [&](const TRow& X, const TRow& Y) {
        const TRow& L = Swapped ? Y : X;
        const TRow& R = Swapped ? X : Y;
        return !Case.WithCondition || (L[2] && R[2] && *L[2] < *R[2]);
    };
    Strings Result;
    auto Emit = [&](const TRow* X, const TRow* Y) {
        const TRow* L = Swapped ? Y : X;
        const TRow* R = Swapped ? X : Y;
        std::string Line;
        for (int I = 0; I < 3; ++I) Line += (I ? "|" : "") + (L ? ShownCell((*L)[I]) : "NULL");
        for (int I = 0; I < 3; ++I) Line += "|" + (R ? ShownCell((*R)[I]) : "NULL");
        Result.push_back(Line);
    };
    size_t I = 0, J = 0;
    while (I < A.size() || J < B.size()) {
        const int Code = I == A.size()   ? 2
                         : J == B.size() ? 1
                         : Keyed         ? Compare(A[AOrder[I]], B[BOrder[J]])
                                         : 0;
        if (Code == 1 || Code == 3 || Code == 5) {
            if (AAlone) {
                Emit(&A[AOrder[I]], nullptr);
            } else if (J == B.size()) {
                break;
            }
            ++I;
            continue;
        }
        if (Code == 2 || Code == 4) {
            if (BAlone) {
                Emit(nullptr, &B[BOrder[J]]);
            } else if (I == A.size()) {
                break;
            }
            ++J;
            continue;
        }
        // A group: the B rows from J on with the key of A's row I (all of B
        // without keys), walked once for each A row of that key.
        size_t End = J + 1;
        while (End < B.size() && (!Keyed || Compare(A[AOrder[I]], B[BOrder[End]]) == 0)) ++End;
        std::vector<bool> Paired(End - J, false);
        do {
            bool Any = false;
            for (size_t K = J; K < End; ++K) {
                if (!Holds(A[AOrder[I]], B[BOrder[K]])) continue;
                Emit(&A[AOrder[I]], &B[BOrder[K]]);
                Paired[K - J] = Any = true;
            }
            if (!Any && AAlone) Emit(&A[AOrder[I]], nullptr);
            ++I;
        } while (I < A.size() && (!Keyed || Compare(A[AOrder[I]], B[BOrder[J]]) == 0));
        for (size_t K = J; K < End; ++K) {
            if (!Paired[K - J] && BAlone) Emit(nullptr, &B[BOrder[K]]);
        }
        J = End;
    }
    return Result;
}

class VDBAOJoinOrderTest : public TRelationalTestBed {
protected:
    // The join of tables l and r as Case says, with RightCondition (if
    // any) as the right table's filter; its rows as they come.
    Strings JoinRows(const TOrderCase& Case, const std::string& RightCondition = std::string()) {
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
        TVDBAOJoin Root(TableOperator("l", "L"),
                        Case.WithCondition ? ParseCondition("V < W") : nullptr, &RightKeys,
                        &LeftKeys, false, Case.Type, std::move(Right));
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
    };
    const uint8_t Types[] = {VDBJoinType::Inner, VDBJoinType::LeftOuter, VDBJoinType::RightOuter,
                             VDBJoinType::FullOuter};
    int Cases = 0;
    for (const auto& Shape : Shapes) {
        for (uint8_t Type : Types) {
            TOrderCase Case;
            Case.LeftRows = Rows(Shape.Left, 10);
            Case.RightRows = Rows(Shape.Right, 11);
            Case.Type = Type;
            Case.WithCondition = Shape.WithCondition;
            ASSERT_EQ(JoinRows(Case), MergeOrder(Case))
                << "shape " << Cases / 4 << " type " << int(Type);
            ++Cases;
        }
    }
    EXPECT_EQ(Cases, 44);
    EXPECT_EQ(TemporaryTables(), 0);
}

// A filtered right side steps back through its filter: the rows the filter
// drops are not walked into a group on the way back.
TEST_P(VDBAOJoinOrderTest, AFilteredRightSideIsWalkedBackThroughItsFilter) {
    TOrderCase Case;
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
    EXPECT_EQ(Got, MergeOrder(Case));
    EXPECT_EQ(Got, (Strings{"1|0|5|1|0|10", "1|0|5|1|0|11", "1|0|6|1|0|10", "1|0|6|1|0|11",
                            "2|0|7|2|0|12", "2|0|8|2|0|12", "4|0|9|NULL|NULL|NULL"}));
}

TEST_P(VDBAOJoinOrderTest, EveryJoinTypeGivesItsRowsInMergeOrder) {
    std::mt19937 Random(20261214);
    auto Cell = [&](int Range, int NullPercent) -> TCell {
        if (static_cast<int>(Random() % 100) < NullPercent) return std::nullopt;
        return static_cast<int32_t>(Random() % static_cast<unsigned>(Range));
    };
    const uint8_t Types[] = {VDBJoinType::Cross, VDBJoinType::Inner, VDBJoinType::LeftOuter,
                             VDBJoinType::RightOuter, VDBJoinType::FullOuter};
    int Cases = 0;
    for (int Round = 0; Round < 40; ++Round) {
        for (uint8_t Type : Types) {
            TOrderCase Case;
            Case.Type = Type;
            Case.KeyCount = Type == VDBJoinType::Cross ? 0 : static_cast<int>(Random() % 3);
            Case.WithCondition = Type != VDBJoinType::Cross && Random() % 3 == 0;
            if (Type == VDBJoinType::Inner && Case.KeyCount == 0) Case.WithCondition = true;
            const int KeyRange = 1 + static_cast<int>(Random() % 4);
            const size_t LeftCount = Random() % 8, RightCount = Random() % 8;
            for (size_t I = 0; I < LeftCount; ++I) {
                Case.LeftRows.push_back({Cell(KeyRange, 15), Cell(2, 15), Cell(10, 10)});
            }
            for (size_t I = 0; I < RightCount; ++I) {
                Case.RightRows.push_back({Cell(KeyRange, 15), Cell(2, 15), Cell(10, 10)});
            }
            ASSERT_EQ(JoinRows(Case), MergeOrder(Case))
                << "round " << Round << " type " << int(Type) << " keys " << Case.KeyCount
                << " condition " << Case.WithCondition;
            ++Cases;
        }
    }
    EXPECT_EQ(Cases, 200);
    EXPECT_EQ(TemporaryTables(), 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, VDBAOJoinOrderTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
