// Key condition intersection (the 5 x 5 table) and merging per index.
#include "db/storage/table/condition_merge.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// What an entry of the intersection table says.
enum class TOutcome { A, B, Fewer, More, Both, Empty, AEqual };

// Chooses by the sign of A's key against B's, so each entry of the table below reads as its
// outcomes for r < 0, r = 0 and r > 0.
TOutcome Pick(int32_t R, TOutcome Less, TOutcome Equal, TOutcome Greater) {
    return R < 0 ? Less : R == 0 ? Equal : Greater;
}

// Looks up what two conditions on one index amount to, the kinds being 1 for =, 2 for <, 3 for >,
// 4 for <= and 5 for >=. R covers just the fields both keys have, so at R = 0 the shorter key is a
// prefix of the longer one and the field counts settle the rest. The entries for an equality
// against a strict bound rely on CanIntersectConditions having been asked first.
TOutcome Decide(uint8_t KindA, uint8_t KindB, int32_t R, int32_t NA, int32_t NB) {
    using enum TOutcome;
    const bool ALarger = NA >= NB;   // nA is max(nA, nB)
    const bool ASmaller = NA <= NB;  // nA is min(nA, nB)
    const bool BLarger = NB >= NA;
    const bool BSmaller = NB <= NA;
    // The tens digit is A's kind and the units digit B's, so 34 is A > a with B <= b. For a = 3
    // and b = 7, R is negative and both stay, since they bound opposite ends; for a = 7 and b = 3
    // the entry is Empty.
    switch (KindA * 10 + KindB) {
        case 11:
            return Pick(R, Empty, More, Empty);
        case 12:
            return Pick(R, A, Empty, Empty);
        case 13:
            return Pick(R, Empty, Empty, A);
        case 14:
            return Pick(R, A, ALarger ? A : Both, Empty);
        case 15:
            return Pick(R, Empty, ALarger ? A : Both, A);
        case 21:
            return Pick(R, Empty, Empty, B);
        case 22:
            // Of two strict bounds that agree on the shared fields, the one with fewer fields is
            // tighter: < (1) shuts out every key starting with 1, while < (1, 2) still admits (1,
            // 0).
            return Pick(R, A, Fewer, B);
        case 23:
            return Pick(R, Empty, Empty, Both);
        case 24:
            return Pick(R, A, A, B);
        case 25:
            // < (1) with >= (1, 2) leaves no key, but < (1, 2) with >= (1) still admits (1, 0), so
            // a longer A keeps both.
            return Pick(R, Empty, ASmaller ? Empty : Both, Both);
        case 31:
            return Pick(R, B, Empty, Empty);
        case 32:
            return Pick(R, Both, Empty, Empty);
        case 33:
            return Pick(R, B, Fewer, A);
        case 34:
            return Pick(R, Both, ASmaller ? Empty : Both, Empty);
        case 35:
            return Pick(R, B, A, A);
        case 41:
            return Pick(R, Empty, BLarger ? B : Both, B);
        case 42:
            return Pick(R, A, Both, B);
        case 43:
            return Pick(R, Empty, BSmaller ? Empty : Both, Both);
        case 44:
            // For inclusive bounds it is the longer key that is tighter: <= (1) admits (1, 9),
            // which <= (1, 2) does not.
            return Pick(R, A, More, B);
        case 45:
            // The two bounds meet in an equality only when they cover the same fields; <= (1, 2)
            // with >= (1) is still a range.
            return Pick(R, Empty, NA == NB ? AEqual : Both, Both);
        case 51:
            return Pick(R, B, BLarger ? B : Both, Empty);
        case 52:
            return Pick(R, Both, BSmaller ? Empty : Both, Empty);
        case 53:
            return Pick(R, B, B, A);
        case 54:
            return Pick(R, Both, NA == NB ? AEqual : Both, Empty);
        case 55:
            return Pick(R, B, More, A);
        default:
            return Both;  // a kind outside the table: keep both
    }
}

bool IsKeyCondition(const TVDBScanSearchCondition& C) {
    return C.Expression == nullptr;
}

}  // namespace

bool CanIntersectConditions(const TVDBScanSearchCondition& M, const TVDBScanSearchCondition& C) {
    const auto Strict = [](uint8_t Kind) {
        return Kind == ScanKindLess || Kind == ScanKindGreater;
    };
    // = (1) with < (1, 2) admits (1, 0) and (1, 1), yet the table says Empty for it at R = 0 and
    // would lose those records. When the equality has at least as many fields, as = (1, 2) with <
    // (1), Empty is right.
    if (M.ScanKind == ScanKindEqual && Strict(C.ScanKind)) {
        return M.KeyColumnCount >= C.KeyColumnCount;
    }
    if (C.ScanKind == ScanKindEqual && Strict(M.ScanKind)) {
        return C.KeyColumnCount >= M.KeyColumnCount;
    }
    return true;
}

// Applies the table's outcome to A and leaves B alone. When both flags come back false, A is
// unchanged and the caller has to keep B as well.
void IntersectConditions(TVDBScanSearchCondition& A, const TVDBScanSearchCondition& B, int32_t R,
                         bool& Merged, bool& Empty) {
    Merged = false;
    Empty = false;
    const int32_t NA = A.KeyColumnCount;
    const int32_t NB = B.KeyColumnCount;
    switch (Decide(A.ScanKind, B.ScanKind, R, NA, NB)) {
        case TOutcome::A:
            Merged = true;
            break;
        case TOutcome::B:
            A.Assign(B);
            Merged = true;
            break;
        case TOutcome::Fewer:
            if (NB < NA) A.Assign(B);
            Merged = true;
            break;
        case TOutcome::More:
            if (NB > NA) A.Assign(B);
            Merged = true;
            break;
        case TOutcome::AEqual:
            // A's key already equals B's over the same number of fields, so changing the kind is
            // enough.
            A.ScanKind = ScanKindEqual;
            Merged = true;
            break;
        case TOutcome::Empty:
            Empty = true;
            break;
        case TOutcome::Both:
            break;
    }
}

// Expression is not compared, so this is meant for key conditions; two expression conditions that
// match in the other fields would count as equal.
bool ConditionsEqual(const TVDBScanSearchCondition& A, const TVDBScanSearchCondition& B) {
    if (A.IndexID != B.IndexID || A.ScanKind != B.ScanKind ||
        A.KeyColumnCount != B.KeyColumnCount || A.KeyBufferSize != B.KeyBufferSize) {
        return false;
    }
    // Also settles two null buffers, so that after the next check memcmp gets two real ones.
    if (A.KeyBuffer == B.KeyBuffer) return true;
    if (A.KeyBuffer == nullptr || B.KeyBuffer == nullptr) return false;
    return std::memcmp(A.KeyBuffer, B.KeyBuffer, static_cast<size_t>(A.KeyBufferSize)) == 0;
}

void RemoveDuplicateConditions(TVDBScanSearchConditionArray& Array) {
    for (int32_t I = 0; I < Array.GetCount(); ++I) {
        for (int32_t J = I + 1; J < Array.GetCount();) {
            if (ConditionsEqual(Array[I], Array[J])) {
                // J stays where it is, because the following condition moves into the freed place
                // and would be skipped otherwise. The first of several equal conditions is the one
                // kept.
                Array.Delete(J);
            } else {
                ++J;
            }
        }
    }
}

namespace {

// Each key condition is on an index of its own: nothing intersects and
// nothing repeats, so merging would only copy the key conditions to the
// front (a key lookup's single condition after the WHERE's placeholder,
// every search without a key range).
bool EachIndexOnce(const TVDBScanSearchConditionArray& Array) {
    for (int32_t I = 0; I < Array.GetCount(); ++I) {
        if (!IsKeyCondition(Array[I])) continue;
        for (int32_t J = 0; J < I; ++J) {
            if (IsKeyCondition(Array[J]) && Array[J].IndexID == Array[I].IndexID) return false;
        }
    }
    return true;
}

}  // namespace

void MergeConditions(TVDBScanSearchConditionArray& Array, const TConditionKeyCompare& Compare,
                     bool& Empty) {
    Empty = false;
    if (EachIndexOnce(Array)) {
        Array.PutKeyConditionsFirst();
        return;
    }
    // The indexes in order of first appearance, which becomes the order of the merged key
    // conditions.
    std::vector<int32_t> IndexIDs;
    for (int32_t I = 0; I < Array.GetCount(); ++I) {
        const TVDBScanSearchCondition& C = Array[I];
        if (IsKeyCondition(C) &&
            std::find(IndexIDs.begin(), IndexIDs.end(), C.IndexID) == IndexIDs.end()) {
            IndexIDs.push_back(C.IndexID);
        }
    }
    // The result is built apart and replaces Array only at the end, so the return on Empty leaves
    // the caller's conditions in place.
    TVDBScanSearchConditionArray Merged;
    for (const int32_t IndexID : IndexIDs) {
        for (int32_t I = 0; I < Array.GetCount(); ++I) {
            const TVDBScanSearchCondition& C = Array[I];
            if (!IsKeyCondition(C) || C.IndexID != IndexID) continue;
            bool Taken = false;
            // C is held against every condition kept for its index, without stopping at the first
            // that takes it. With > 2 and < 4 kept, = 3 turns both into = 3, and the repeat is
            // removed below.
            for (int32_t J = 0; J < Merged.GetCount(); ++J) {
                TVDBScanSearchCondition& M = Merged[J];
                if (M.IndexID != IndexID || !CanIntersectConditions(M, C)) continue;
                const int32_t Fields = std::min(M.KeyColumnCount, C.KeyColumnCount);
                const int32_t R = Compare(IndexID, M.KeyBuffer, C.KeyBuffer, Fields);
                bool WasMerged = false;
                IntersectConditions(M, C, R < 0 ? -1 : R > 0 ? 1 : 0, WasMerged, Empty);
                if (Empty) return;
                Taken = Taken || WasMerged;
            }
            if (!Taken) Merged.Add(C);
        }
    }
    // Has to run before the expression conditions are added, since ConditionsEqual does not look
    // at Expression and could drop one of them.
    RemoveDuplicateConditions(Merged);
    for (int32_t I = 0; I < Array.GetCount(); ++I) {
        if (!IsKeyCondition(Array[I])) Merged.Add(Array[I]);
    }
    Array = std::move(Merged);
}
