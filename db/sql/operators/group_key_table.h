// TVDBGroupKeyTable: the groups of a grouping whose rows come in any order,
// numbered as they are first met, found by their keys' normalised strings
// (per group column a Null flag byte and the value's bits, as an index
// over whole-number columns orders its entries). Two rows belong to one
// group exactly when their strings are equal, and the strings' order is
// the order the groups take in such an index.
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/btree/normalised_key_sort.h"

class TVDBGroupKeyTable {
public:
    // Key's group number; a key not met before gets the next one (Added).
    int32_t Find(const TVDBTwoWordString& Key, bool& Added) {
        if (2 * (Keys.size() + 1) > Slots.size()) Grow();
        size_t Slot = SlotOf(Key);
        while (Slots[Slot] >= 0) {
            if (Keys[static_cast<size_t>(Slots[Slot])] == Key) {
                Added = false;
                return Slots[Slot];
            }
            Slot = (Slot + 1) & (Slots.size() - 1);
        }
        Added = true;
        Slots[Slot] = static_cast<int32_t>(Keys.size());
        Keys.push_back(Key);
        return Slots[Slot];
    }
    int32_t Count() const { return static_cast<int32_t>(Keys.size()); }
    // The group numbers in the order of their keys.
    std::vector<int32_t> InKeyOrder() const;
    void Clear() {
        Keys.clear();
        Slots.clear();
    }

private:
    size_t SlotOf(const TVDBTwoWordString& Key) const {
        const uint64_t Mixed = (Key.High * 0x9E3779B97F4A7C15ull) ^ (Key.Low * 0xC2B2AE3D27D4EB4Full);
        return static_cast<size_t>((Mixed ^ (Mixed >> 29)) & (Slots.size() - 1));
    }
    // Twice the slots, every key placed again.
    void Grow();

    std::vector<TVDBTwoWordString> Keys;  // by group number
    // Open addressing over a power of two of slots, at most half of them
    // taken; -1 is a free slot.
    std::vector<int32_t> Slots;
};
