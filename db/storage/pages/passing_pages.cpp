// The objects of pages read for one look, made once and used again.
#include "db/storage/pages/passing_pages.h"

#include <algorithm>

#include "db/storage/pages/page_manager.h"

TVDBPage* const* TVDBPassingPages::Room(TVDBPageManager* Manager, int32_t Count) {
    if (Count < 0 || Used + Count > Capacity) return nullptr;
    // A store opened again may have another page size.
    if (ObjectPageSize != Manager->PageSize) {
        Objects.clear();
        Handed.clear();
        ObjectPageSize = Manager->PageSize;
    }
    const auto End = static_cast<size_t>(Used + Count);
    while (Objects.size() < End) {
        auto Page = std::make_unique<TVDBPage>(Manager);
        Page->AllocPageBuffer(false);
        Handed.reserve(Objects.size() + 1);
        Objects.push_back(std::move(Page));
        Handed.push_back(Objects.back().get());
    }
    return Handed.data() + Used;
}

void TVDBPassingPages::Add(int32_t Count, uint64_t Kept) {
    for (int32_t I = 0; I < Count; ++I) {
        const auto At = static_cast<size_t>(Used + I);
        Numbers[At] = (Kept >> I & 1) != 0 ? Objects[At]->PageNo : -1;
    }
    Used += Count;
}

const TVDBPage* TVDBPassingPages::FindApart(int32_t PageNo) const {
    if (PageNo < 0) return nullptr;
    for (int32_t I = 0; I < Used; ++I) {
        if (Numbers[static_cast<size_t>(I)] == PageNo) return Objects[static_cast<size_t>(I)].get();
    }
    return nullptr;
}

int32_t TVDBPassingPages::RunFor(int32_t FirstPageNo, int32_t Most) {
    // The next value starts at the run's end, or a page or two past it
    // where a page of another kind lies between, or inside the run when
    // its last value reached past it.
    const bool InOrder = RunFirst >= 0 && FirstPageNo > RunFirst &&
                         FirstPageNo <= RunFirst + RunLength + 2;
    RunLength = InOrder ? std::min(2 * RunLength, Most) : std::min(2, Most);
    RunFirst = FirstPageNo;
    return RunLength;
}

void TVDBPassingPages::Drop() {
    Used = 0;
    LookFrom = 0;
    KeptStamp = 0;
    Objects.clear();
    Handed.clear();
    ObjectPageSize = 0;
}
