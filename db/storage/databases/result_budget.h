// TVDBResultBudget: the bytes the "TEMP" tables of the process hold at once
// (the result tables a statement's operators fill), against one limit.
//
// Each TEMP record store charges what it takes before it takes it: its
// memory block as it grows (the new block whole, while the old one is still
// held for the copy), its write buffer and the records it writes to its
// file; and gives it back as it lets it go. So the count is what the tables
// really hold, slack of a grown block included, and a statement whose
// tables would hold more is refused (30613) before it takes the memory, not
// after: rows counted at their size alone let a cross join of seven small
// tables grow the process half as much again past the limit.
#pragma once

#include <cstdint>

namespace VDBError {
// Our own: the result tables would hold more than the budget allows.
inline constexpr int32_t ResultLimitExceeded = 30613;
}  // namespace VDBError

class TVDBResultBudget {
public:
    static constexpr int64_t DefaultLimit = int64_t{1024} * 1024 * 1024;
    // Limit <= 0: no limit.
    static void SetLimit(int64_t Limit);
    static int64_t GetLimit();
    static int64_t GetHeld();
    // The most held at once since the last ResetPeak (tests read it).
    static int64_t GetPeak();
    static void ResetPeak();
    // Adds Bytes to what is held; 30613 (nothing added) past the limit.
    static void Charge(int64_t Bytes);
    static void Release(int64_t Bytes) noexcept;
    // 30613 where Bytes more than is held now would pass the limit; nothing
    // is charged. A statement that would surely make more (a product of
    // tables) is refused before it makes any.
    static void CheckRoom(double Bytes);
};
