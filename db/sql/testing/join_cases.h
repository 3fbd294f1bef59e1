// Test helper: joins of two small tables l(K1, K2, V) and r(K1, K2, W) of
// whole numbers, and what they must give: the rows of nested loops (as a
// sorted list) and the order the merge gives them in.
//
//   TJoinCase Case = RandomJoinCase(Random, VDBJoinType::LeftOuter);
//   ... join l and r on the first Case.KeyCount of K1, K2 ...
//   EXPECT_EQ(Got, MergeOrderRows(Case));
#pragma once

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "db/sql/operators/ao_join.h"
#include "db/sql/testing/relational_test_bed.h"

struct TJoinCase {
    std::vector<TRow> LeftRows, RightRows;  // K1, K2, V / K1, K2, W
    uint8_t Type = VDBJoinType::Inner;
    int KeyCount = 1;            // 0, 1 or 2
    bool WithCondition = false;  // V < W
};

namespace join_cases {

inline std::string CellText(const TCell& Cell) {
    return Cell ? std::to_string(*Cell) : std::string("NULL");
}

// "K1|K2|V|K1|K2|W" of a joined row; a missing side shows Nulls.
inline std::string JoinedRowText(const TRow* L, const TRow* R) {
    std::string Line;
    for (int I = 0; I < 3; ++I) Line += (I ? "|" : "") + (L ? CellText((*L)[I]) : "NULL");
    for (int I = 0; I < 3; ++I) Line += "|" + (R ? CellText((*R)[I]) : "NULL");
    return Line;
}

// 0 equal, 1 X lower, 2 X higher, 3 X Null, 4 Y Null, 5 both Null: the
// first key pair that is not equal decides, as the merge compares.
inline int CompareKeys(const TJoinCase& Case, const TRow& X, const TRow& Y) {
    for (int I = 0; I < Case.KeyCount; ++I) {
        const TCell& P = X[static_cast<size_t>(I)];
        const TCell& Q = Y[static_cast<size_t>(I)];
        if (!P || !Q) return !P && !Q ? 5 : !P ? 3 : 4;
        if (*P != *Q) return *P < *Q ? 1 : 2;
    }
    return 0;
}

inline bool ConditionHolds(const TJoinCase& Case, const TRow& L, const TRow& R) {
    return !Case.WithCondition || (L[2] && R[2] && *L[2] < *R[2]);
}

}  // namespace join_cases

// The rows of the join by nested loops, sorted.
inline std::vector<std::string> NestedLoopRows(const TJoinCase& Case) {
    using namespace join_cases;
    const bool Keyed = Case.Type != VDBJoinType::Cross;
    std::vector<std::string> Result;
    std::vector<bool> RightUsed(Case.RightRows.size(), false);
    for (const TRow& L : Case.LeftRows) {
        bool Used = false;
        for (size_t J = 0; J < Case.RightRows.size(); ++J) {
            const TRow& R = Case.RightRows[J];
            if ((Keyed && CompareKeys(Case, L, R) != 0) || !ConditionHolds(Case, L, R)) continue;
            Result.push_back(JoinedRowText(&L, &R));
            Used = true;
            RightUsed[J] = true;
        }
        if (!Used && (Case.Type == VDBJoinType::LeftOuter || Case.Type == VDBJoinType::FullOuter)) {
            Result.push_back(JoinedRowText(&L, nullptr));
        }
    }
    if (Case.Type == VDBJoinType::RightOuter || Case.Type == VDBJoinType::FullOuter) {
        for (size_t J = 0; J < Case.RightRows.size(); ++J) {
            if (!RightUsed[J]) Result.push_back(JoinedRowText(nullptr, &Case.RightRows[J]));
        }
    }
    std::sort(Result.begin(), Result.end());
    return Result;
}

// The rows in the merge's order: left rows in key order (Nulls first, equal
// keys in record order), each followed by its right rows in key order, a
// group's unpaired right rows after its last left row. Inner and full
// joins walk the side with fewer rows on the left; the columns stay.
inline std::vector<std::string> MergeOrderRows(const TJoinCase& Case) {
    using namespace join_cases;
    const bool Swapped =
        (Case.Type == VDBJoinType::Inner || Case.Type == VDBJoinType::FullOuter) &&
        Case.RightRows.size() < Case.LeftRows.size();
    const std::vector<TRow>& A = Swapped ? Case.RightRows : Case.LeftRows;
    const std::vector<TRow>& B = Swapped ? Case.LeftRows : Case.RightRows;
    const bool Keyed = Case.Type != VDBJoinType::Cross && Case.KeyCount > 0;
    const bool LeftAlone =
        Case.Type == VDBJoinType::LeftOuter || Case.Type == VDBJoinType::FullOuter;
    const bool RightAlone =
        Case.Type == VDBJoinType::RightOuter || Case.Type == VDBJoinType::FullOuter;
    const bool AAlone = Swapped ? RightAlone : LeftAlone;
    const bool BAlone = Swapped ? LeftAlone : RightAlone;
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
    auto Compare = [&](size_t I, size_t J) {
        return Keyed ? CompareKeys(Case, A[AOrder[I]], B[BOrder[J]]) : 0;
    };
    std::vector<std::string> Result;
    auto Emit = [&](const TRow* X, const TRow* Y) {
        Result.push_back(Swapped ? JoinedRowText(Y, X) : JoinedRowText(X, Y));
    };
    size_t I = 0, J = 0;
    while (I < A.size() || J < B.size()) {
        const int Code = I == A.size() ? 2 : J == B.size() ? 1 : Compare(I, J);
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
        while (End < B.size() && Compare(I, End) == 0) ++End;
        std::vector<bool> Paired(End - J, false);
        do {
            bool Any = false;
            for (size_t K = J; K < End; ++K) {
                const TRow& X = A[AOrder[I]];
                const TRow& Y = B[BOrder[K]];
                if (!(Swapped ? ConditionHolds(Case, Y, X) : ConditionHolds(Case, X, Y))) continue;
                Emit(&X, &Y);
                Paired[K - J] = Any = true;
            }
            if (!Any && AAlone) Emit(&A[AOrder[I]], nullptr);
            ++I;
        } while (I < A.size() && Compare(I, J) == 0);
        for (size_t K = J; K < End; ++K) {
            if (!Paired[K - J] && BAlone) Emit(nullptr, &B[BOrder[K]]);
        }
        J = End;
    }
    return Result;
}

// Up to seven rows a side with keys from a small range, duplicates and
// Nulls; CROSS without keys, an inner join without keys under a condition.
inline TJoinCase RandomJoinCase(std::mt19937& Random, uint8_t Type) {
    auto Cell = [&](int Range, int NullPercent) -> TCell {
        if (static_cast<int>(Random() % 100) < NullPercent) return std::nullopt;
        return static_cast<int32_t>(Random() % static_cast<unsigned>(Range));
    };
    TJoinCase Case;
    Case.Type = Type;
    Case.KeyCount = Type == VDBJoinType::Cross ? 0 : static_cast<int>(Random() % 3);
    Case.WithCondition = Type != VDBJoinType::Cross && Random() % 3 == 0;
    if (Type == VDBJoinType::Inner && Case.KeyCount == 0) Case.WithCondition = true;
    const int KeyRange = 1 + static_cast<int>(Random() % 4);
    const size_t LeftCount = Random() % 7, RightCount = Random() % 7;
    for (size_t I = 0; I < LeftCount; ++I) {
        Case.LeftRows.push_back({Cell(KeyRange, 15), Cell(2, 15), Cell(10, 10)});
    }
    for (size_t I = 0; I < RightCount; ++I) {
        Case.RightRows.push_back({Cell(KeyRange, 15), Cell(2, 15), Cell(10, 10)});
    }
    return Case;
}
