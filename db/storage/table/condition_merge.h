// Intersecting the key conditions that fall on one index, so a search
// walks one key range instead of testing each bound on every record, and
// learns before reading anything when the bounds exclude each other.
#pragma once

#include <cstdint>
#include <functional>

#include "db/storage/table/scan_search_condition.h"

// Sign of KeyA against KeyB over FieldCount leading fields of IndexID's key.
using TConditionKeyCompare =
    std::function<int32_t(int32_t IndexID, const void* KeyA, const void* KeyB, int32_t FieldCount)>;

// Whether M and C may be intersected: not an equality against a strict
// bound that covers more key fields than the equality.
bool CanIntersectConditions(const TVDBScanSearchCondition& M, const TVDBScanSearchCondition& C);

// The intersection table: R is the sign of A's key against B's over the
// fewer of their key fields. A takes the condition that states both (Merged);
// Empty when no key satisfies both; neither when both must stay.
void IntersectConditions(TVDBScanSearchCondition& A, const TVDBScanSearchCondition& B, int32_t R,
                         bool& Merged, bool& Empty);

// Equal in index, kind, field count and key bytes.
bool ConditionsEqual(const TVDBScanSearchCondition& A, const TVDBScanSearchCondition& B);
void RemoveDuplicateConditions(TVDBScanSearchConditionArray& Array);

// Intersects the key conditions per index and keeps the expression
// conditions after them. When the intersection is empty the array stays
// as it was and Empty is set.
void MergeConditions(TVDBScanSearchConditionArray& Array, const TConditionKeyCompare& Compare,
                     bool& Empty);
