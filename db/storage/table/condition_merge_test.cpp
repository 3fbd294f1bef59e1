// Key condition intersection: every cell of the 5 x 5 table, checked
// against the meaning of the conditions over every key of a small domain,
// and the merging of a condition array per index.
#include "db/storage/table/condition_merge.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "db/foundation/containers/container_errors.h"
#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/exception.h"

namespace {

// Keys are two small columns; a condition compares its leading N of them.
using TKey = std::array<int32_t, 2>;

int32_t CompareKeys(const TKey& A, const TKey& B, int32_t Fields) {
    for (int32_t I = 0; I < Fields; ++I) {
        if (A[I] != B[I]) return A[I] < B[I] ? -1 : 1;
    }
    return 0;
}

// Memory-manager blocks are unaligned: keys are copied in and out.
TKey LoadKey(const void* Buffer) {
    TKey Key;
    std::memcpy(Key.data(), Buffer, sizeof(TKey));
    return Key;
}

int32_t CompareBuffers(int32_t, const void* A, const void* B, int32_t Fields) {
    return CompareKeys(LoadKey(A), LoadKey(B), Fields);
}

void MakeCondition(TVDBScanSearchCondition& C, uint8_t Kind, TKey Key, int32_t Fields,
                   int32_t IndexID = 1) {
    C.FreeValue();
    C.KeyBuffer = MemoryManager.AllocMem(sizeof(TKey));
    std::memcpy(C.KeyBuffer, Key.data(), sizeof(TKey));
    C.KeyBufferSize = sizeof(TKey);
    C.KeyColumnCount = Fields;
    C.ScanKind = Kind;
    C.IndexID = IndexID;
}

bool Holds(const TVDBScanSearchCondition& C, const TKey& K) {
    const int32_t R = CompareKeys(K, LoadKey(C.KeyBuffer), C.KeyColumnCount);
    switch (C.ScanKind) {
        case ScanKindEqual:
            return R == 0;
        case ScanKindLess:
            return R < 0;
        case ScanKindGreater:
            return R > 0;
        case ScanKindLessOrEqual:
            return R <= 0;
        case ScanKindGreaterOrEqual:
            return R >= 0;
    }
    return false;
}

std::vector<TKey> Domain() {
    std::vector<TKey> Keys;
    for (int32_t X = 0; X < 4; ++X) {
        for (int32_t Y = 0; Y < 4; ++Y) Keys.push_back({X, Y});
    }
    return Keys;
}

// The outcome letter of one cell: A, B, (fewer/more resolved to) A or B,
// E(mpty), 2 (both stay), or 1 (A with type 1).
char Outcome(uint8_t KindA, uint8_t KindB, int32_t R) {
    TVDBScanSearchCondition A, B;
    MakeCondition(A, KindA, {1, 1}, 1);
    MakeCondition(B, KindB, {1 - R, 1}, 1);
    bool Merged = false, Empty = false;
    IntersectConditions(A, B, R, Merged, Empty);
    if (Empty) return 'E';
    if (!Merged) return '2';
    if (A.ScanKind == ScanKindEqual && KindA != ScanKindEqual && KindB != ScanKindEqual) {
        return '1';
    }
    return LoadKey(A.KeyBuffer) != TKey{1, 1} || A.ScanKind != KindA ? 'B' : 'A';
}

}  // namespace

// Rows are A's kind, columns B's; each cell lists r < 0, r = 0, r > 0 for
// conditions over the same number of fields (fewer and more give A).
TEST(IntersectConditionsTest, EveryCellOfTheTableForEqualFieldCounts) {
    const char* Expected[5][5] = {
        {"EAE", "AEE", "EEA", "AAE", "EAA"}, {"EEB", "AAB", "EE2", "AAB", "EE2"},
        {"BEE", "2EE", "BAA", "2EE", "BAA"}, {"EBB", "A2B", "EE2", "AAB", "E12"},
        {"BBE", "2EE", "BBA", "21E", "BAA"},
    };
    for (uint8_t KindA = 1; KindA <= 5; ++KindA) {
        for (uint8_t KindB = 1; KindB <= 5; ++KindB) {
            std::string Got;
            for (const int32_t R : {-1, 0, 1}) Got += Outcome(KindA, KindB, R);
            EXPECT_EQ(Got, Expected[KindA - 1][KindB - 1])
                << "A kind " << int{KindA} << ", B kind " << int{KindB};
        }
    }
}

// Every cell, every sign and every pair of field counts: what the merge
// leaves accepts exactly the keys both conditions accept.
TEST(IntersectConditionsTest, EveryOutcomeKeepsTheMeaningOfBothConditions) {
    const std::vector<TKey> Keys = Domain();
    int32_t Checked = 0;
    for (uint8_t KindA = 1; KindA <= 5; ++KindA) {
        for (uint8_t KindB = 1; KindB <= 5; ++KindB) {
            for (int32_t NA = 1; NA <= 2; ++NA) {
                for (int32_t NB = 1; NB <= 2; ++NB) {
                    for (const TKey& KeyA : {TKey{1, 1}, TKey{1, 2}, TKey{2, 0}}) {
                        for (const TKey& KeyB : {TKey{1, 1}, TKey{1, 2}, TKey{2, 0}}) {
                            TVDBScanSearchCondition A, B, Original;
                            MakeCondition(A, KindA, KeyA, NA);
                            MakeCondition(B, KindB, KeyB, NB);
                            MakeCondition(Original, KindA, KeyA, NA);
                            if (!CanIntersectConditions(A, B)) continue;
                            const int32_t R = CompareKeys(KeyA, KeyB, std::min(NA, NB));
                            bool Merged = false, Empty = false;
                            IntersectConditions(A, B, R, Merged, Empty);
                            for (const TKey& K : Keys) {
                                const bool Both = Holds(Original, K) && Holds(B, K);
                                const bool Left = Empty    ? false
                                                  : Merged ? Holds(A, K)
                                                           : Holds(A, K) && Holds(B, K);
                                ASSERT_EQ(Left, Both)
                                    << "kinds " << int{KindA} << "/" << int{KindB} << " n " << NA
                                    << "/" << NB << " r " << R << " key " << K[0] << "," << K[1];
                            }
                            ++Checked;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(Checked, 500);
}

TEST(IntersectConditionsTest, AnEqualityAgainstAStrictBoundOnMoreFieldsIsNotIntersected) {
    TVDBScanSearchCondition Equal, Less;
    MakeCondition(Equal, ScanKindEqual, {1, 0}, 1);
    MakeCondition(Less, ScanKindLess, {1, 2}, 2);
    EXPECT_FALSE(CanIntersectConditions(Equal, Less));
    EXPECT_FALSE(CanIntersectConditions(Less, Equal));
    MakeCondition(Less, ScanKindLessOrEqual, {1, 2}, 2);
    EXPECT_TRUE(CanIntersectConditions(Equal, Less));
}

class TMergeTest : public ::testing::Test {
protected:
    void AddKey(uint8_t Kind, int32_t X, int32_t IndexID = 1) {
        TVDBScanSearchCondition C;
        MakeCondition(C, Kind, {X, 0}, 1, IndexID);
        Array.Add(C);
    }
    bool Merge() {
        bool Empty = false;
        MergeConditions(Array, CompareBuffers, Empty);
        return Empty;
    }
    int32_t KeyOf(int32_t I) { return LoadKey(Array[I].KeyBuffer)[0]; }

    TVDBScanSearchConditionArray Array;
};

TEST_F(TMergeTest, TwoLowerBoundsLeaveTheTighterOne) {
    AddKey(ScanKindGreater, 3);
    AddKey(ScanKindGreater, 7);
    EXPECT_FALSE(Merge());
    ASSERT_EQ(Array.GetCount(), 1);
    EXPECT_EQ(Array[0].ScanKind, ScanKindGreater);
    EXPECT_EQ(KeyOf(0), 7);
}

TEST_F(TMergeTest, AtLeastAndAtMostTheSameKeyBecomeEquality) {
    AddKey(ScanKindGreaterOrEqual, 5);
    AddKey(ScanKindLessOrEqual, 5);
    EXPECT_FALSE(Merge());
    ASSERT_EQ(Array.GetCount(), 1);
    EXPECT_EQ(Array[0].ScanKind, ScanKindEqual);
    EXPECT_EQ(KeyOf(0), 5);
}

TEST_F(TMergeTest, ARangeAfterFiveAndEqualityWithFiveAreEmptyAndTheArrayStays) {
    AddKey(ScanKindGreater, 5);
    AddKey(ScanKindEqual, 5);
    EXPECT_TRUE(Merge());
    EXPECT_EQ(Array.GetCount(), 2);
}

TEST_F(TMergeTest, IndexesMergeApartDuplicatesGoAndExpressionsFollow) {
    Array.AddForExpression(reinterpret_cast<TVDBExpression*>(&Array));
    AddKey(ScanKindLess, 9, 2);
    AddKey(ScanKindGreater, 2, 1);
    AddKey(ScanKindLess, 9, 2);
    AddKey(ScanKindLess, 4, 1);
    EXPECT_FALSE(Merge());
    ASSERT_EQ(Array.GetCount(), 4);
    EXPECT_EQ(Array[0].IndexID, 2);  // index order of first appearance
    EXPECT_EQ(Array[1].IndexID, 1);
    EXPECT_EQ(Array[2].IndexID, 1);  // > 2 and < 4 both stay
    EXPECT_NE(Array[3].Expression, nullptr);
}

TEST_F(TMergeTest, KeysOnIndexesOfTheirOwnStayInOrderAndAKeyAfterAnExpressionMovesUp) {
    AddKey(ScanKindEqual, 4, 3);
    AddKey(ScanKindGreater, 2, 1);
    Array.AddForExpression(reinterpret_cast<TVDBExpression*>(&Array));
    EXPECT_FALSE(Merge());
    ASSERT_EQ(Array.GetCount(), 3);
    EXPECT_EQ(Array[0].IndexID, 3);
    EXPECT_EQ(Array[0].ScanKind, ScanKindEqual);
    EXPECT_EQ(KeyOf(0), 4);
    EXPECT_EQ(Array[1].IndexID, 1);
    EXPECT_EQ(KeyOf(1), 2);
    EXPECT_NE(Array[2].Expression, nullptr);
    // A key condition on a further index behind the expression comes
    // before it; one more on index 3 is intersected with the first.
    AddKey(ScanKindLess, 7, 2);
    AddKey(ScanKindLessOrEqual, 4, 3);
    EXPECT_FALSE(Merge());
    ASSERT_EQ(Array.GetCount(), 4);
    EXPECT_EQ(Array[0].IndexID, 3);
    EXPECT_EQ(Array[0].ScanKind, ScanKindEqual);
    EXPECT_EQ(Array[1].IndexID, 1);
    EXPECT_EQ(Array[2].IndexID, 2);
    EXPECT_NE(Array[3].Expression, nullptr);
}

// Keys each on an index of their own among expressions (a WHERE's
// placeholder first, then the key it yields): the keys move to the front in
// their order, the expressions follow in theirs, nothing else changes.
TEST_F(TMergeTest, KeysOnIndexesOfTheirOwnAmongExpressionsMoveToTheFrontInOrder) {
    auto* First = reinterpret_cast<TVDBExpression*>(&Array);
    auto* Second = reinterpret_cast<TVDBExpression*>(this);
    Array.AddForExpression(First);
    AddKey(ScanKindGreater, 6, 2);
    Array.AddForExpression(Second);
    AddKey(ScanKindEqual, 3, 1);
    EXPECT_FALSE(Merge());
    ASSERT_EQ(Array.GetCount(), 4);
    EXPECT_EQ(Array[0].IndexID, 2);
    EXPECT_EQ(Array[0].ScanKind, ScanKindGreater);
    EXPECT_EQ(KeyOf(0), 6);
    EXPECT_EQ(Array[1].IndexID, 1);
    EXPECT_EQ(Array[1].ScanKind, ScanKindEqual);
    EXPECT_EQ(KeyOf(1), 3);
    EXPECT_EQ(Array[2].Expression, First);
    EXPECT_EQ(Array[3].Expression, Second);
}

// A condition handed over whole is checked like a copied one: one that
// names neither an index nor an expression is refused and nothing is added.
TEST_F(TMergeTest, AHandedOverConditionWithoutIndexOrExpressionIsRefused) {
    AddKey(ScanKindEqual, 4, 3);
    bool Refused = false;
    try {
        Array.Add(std::make_unique<TVDBScanSearchCondition>());
    } catch (const EVDBException& E) {
        Refused = E.NativeError == VDBError::InvalidScanCondition;
    }
    EXPECT_TRUE(Refused);
    ASSERT_EQ(Array.GetCount(), 1);
    EXPECT_EQ(KeyOf(0), 4);
}
