/*
 * Both methods leave group numbers as they are: one sorts numbers, not keys, the other refills
 * slots from Keys.
 */
#include "db/sql/operators/group_key_table.h"

#include <algorithm>

std::vector<int32_t> TVDBGroupKeyTable::InKeyOrder() const {
    std::vector<int32_t> Order(Keys.size());
    for (size_t I = 0; I < Order.size(); ++I) Order[I] = static_cast<int32_t>(I);
    std::sort(Order.begin(), Order.end(), [this](int32_t A, int32_t B) {
        return Keys[static_cast<size_t>(A)] < Keys[static_cast<size_t>(B)];
    });
    return Order;
}

void TVDBGroupKeyTable::Grow() {
    // Resized before any SlotOf call, which masks by the new size: 64 slots first, 128 at the 33rd
    // key.
    Slots.assign(std::max<size_t>(64, 2 * Slots.size()), -1);
    for (size_t Group = 0; Group < Keys.size(); ++Group) {
        size_t Slot = SlotOf(Keys[Group]);
        while (Slots[Slot] >= 0) Slot = (Slot + 1) & (Slots.size() - 1);
        Slots[Slot] = static_cast<int32_t>(Group);
    }
}
