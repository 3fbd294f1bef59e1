// Growable arrays whose growth step doubles up to a cap: the int32 list of
// the page lists and query column lists, and the block table of a compressed
// BLOB stream. Capacity is part of the observable behaviour (the page layer
// sizes its lists by it), so the growth rule is kept exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The shared size rule. Returns the new capacity for NewCount; Steps carries
// AllocBy / DeallocBy, which double (up to MaxAllocBy) as they are used.
struct TVDBArrayGrowth {
    int64_t AllocBy;
    int64_t DeallocBy;
    int64_t MaxAllocBy;

    int64_t NewCapacity(int64_t Count, int64_t Capacity, int64_t NewCount);
};

// The two steps of an integer array, named so that they cannot be swapped.
struct TVDBGrowthSteps {
    int32_t MaxAllocBy;
    int32_t AllocBy;
};

// The steps of the query language's lists.
inline constexpr TVDBGrowthSteps QueryListGrowth{.MaxAllocBy = 100, .AllocBy = 10};

class TVDBIntegerArray {
public:
    TVDBIntegerArray(int32_t Size, TVDBGrowthSteps Steps);

    void SetSize(int32_t NewCount);
    void Append(int32_t Value);
    // Removes one item; the capacity stays. Index outside the array: 10413.
    void Delete(int32_t Index);
    bool ValueExists(int32_t Value) const;

    int32_t GetCount() const { return Count; }
    int32_t GetCapacity() const { return static_cast<int32_t>(Items.size()); }
    int32_t& operator[](int32_t Index) { return Items[static_cast<size_t>(Index)]; }
    int32_t operator[](int32_t Index) const { return Items[static_cast<size_t>(Index)]; }

    // Storage; its length is the capacity.
    std::vector<int32_t> Items;

private:
    int32_t Count = 0;
    TVDBArrayGrowth Growth;
};
