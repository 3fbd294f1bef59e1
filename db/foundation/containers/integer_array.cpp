// The doubling growth rule and the int32 array.
#include "db/foundation/containers/integer_array.h"

#include <algorithm>

#include "db/foundation/containers/container_errors.h"
#include "db/foundation/errors/exception.h"

// Keeps int32 items in a vector whose size is the capacity, while Count says how many of them are
// live. SetSize asks NewCapacity for the room and then resizes; Append goes through it, whereas
// Delete shifts the items and lowers Count without touching the vector. The growth steps are state
// that doubles with use, so the capacity depends on the calls made before.
int64_t TVDBArrayGrowth::NewCapacity(int64_t Count, int64_t Capacity, int64_t NewCount) {
    if (NewCount <= 0) return 0;
    if (NewCount > Capacity) {
        // The step doubles before it is used: 10 gives 20, 60, 140, ...
        AllocBy = std::min(2 * AllocBy, MaxAllocBy);
        // A request that the step does not cover gets exactly its size: from 0 with a step of 20,
        // asking for 100 gives 100.
        return NewCount < Capacity + AllocBy ? Capacity + AllocBy : NewCount;
    }
    if (NewCount < Count && Capacity - NewCount > DeallocBy) {
        DeallocBy = std::min(2 * DeallocBy, MaxAllocBy);
        return NewCount;
    }
    return Capacity;
}

TVDBIntegerArray::TVDBIntegerArray(int32_t Size, TVDBGrowthSteps Steps)
    : Growth{Steps.AllocBy, Steps.AllocBy, Steps.MaxAllocBy} {
    SetSize(Size);
}

void TVDBIntegerArray::SetSize(int32_t NewCount) {
    const int64_t Capacity = Growth.NewCapacity(Count, GetCapacity(), NewCount);
    // Resizing first: an allocation failure leaves Count as it was.
    Items.resize(static_cast<size_t>(Capacity));
    if (Capacity == 0) Items.shrink_to_fit();
    Count = std::max(NewCount, 0);
}

void TVDBIntegerArray::Append(int32_t Value) {
    SetSize(Count + 1);
    Items[static_cast<size_t>(Count - 1)] = Value;
}

void TVDBIntegerArray::Delete(int32_t Index) {
    if (Index < 0 || Index >= Count) {
        throw EVDBException::CreateFmt(VDBError::InvalidItemNumber, VDBMsg::InvalidItemNumber,
                                       Index, Count);
    }
    // The vacated last slot keeps its old value, so searches must stop at Count.
    std::copy(Items.begin() + Index + 1, Items.begin() + Count, Items.begin() + Index);
    --Count;
}

bool TVDBIntegerArray::ValueExists(int32_t Value) const {
    return std::find(Items.begin(), Items.begin() + Count, Value) != Items.begin() + Count;
}
