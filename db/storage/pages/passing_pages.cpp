// The objects of pages read for one look, made once and used again.
#include "db/storage/pages/passing_pages.h"

#include "db/storage/pages/page_manager.h"

TVDBPage* const* TVDBPassingPages::Room(TVDBPageManager* Manager, int32_t Count) {
    if (Count < 0 || Used + Count > Capacity) return nullptr;
    // A store opened again may have another page size.
    if (ObjectPageSize != Manager->PageSize) {
        Objects.clear();
        ObjectPageSize = Manager->PageSize;
    }
    const auto End = static_cast<size_t>(Used + Count);
    while (Objects.size() < End) {
        auto Page = std::make_unique<TVDBPage>(Manager);
        Page->AllocPageBuffer(false);
        Objects.push_back(std::move(Page));
    }
    Handed.clear();
    for (size_t I = static_cast<size_t>(Used); I < End; ++I) Handed.push_back(Objects[I].get());
    return Handed.data();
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

void TVDBPassingPages::Drop() {
    Used = 0;
    Objects.clear();
    Handed.clear();
    ObjectPageSize = 0;
}
