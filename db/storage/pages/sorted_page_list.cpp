// Page-number-sorted page list with an O(1) least-recently-used order.
#include "db/storage/pages/sorted_page_list.h"

#include <algorithm>

#include "db/foundation/errors/exception.h"
#include "db/storage/pages/page.h"
#include "db/storage/storage_errors.h"

TVDBSortedPageList::TVDBSortedPageList(int32_t InitialCount) {
    SetCount(InitialCount);
}

// Shrinking drops entries from the high end of the number order, and their pages must leave the
// use order first, while their slots can still be read. Growing adds entries with a null page,
// which the caller has to fill, as InsertAt does.
void TVDBSortedPageList::SetCount(int32_t NewCount) {
    NewCount = std::max(NewCount, 0);
    for (int32_t I = NewCount; I < Count; ++I) Unlink(Items[static_cast<size_t>(I)].Page);
    const int64_t Capacity = Growth.NewCapacity(Count, GetCapacity(), NewCount);
    PageNos.resize(static_cast<size_t>(Capacity));
    Items.resize(static_cast<size_t>(Capacity));
    if (Capacity == 0) {
        PageNos.shrink_to_fit();
        Items.shrink_to_fit();
    }
    // Clear leaves old entries in the arrays above Count, so reused slots are emptied here and no
    // dropped page shows up again.
    for (int32_t I = Count; I < NewCount; ++I) Items[static_cast<size_t>(I)] = TItem{};
    Count = NewCount;
}

void TVDBSortedPageList::Clear() {
    for (int32_t I = 0; I < Count; ++I) Unlink(Items[static_cast<size_t>(I)].Page);
    Count = 0;
    Oldest = Newest = WalkNext = nullptr;
}

void TVDBSortedPageList::LinkAtEnd(TVDBPage* Page) {
    if (Page == nullptr) return;
    Page->LruPrev = Newest;
    Page->LruNext = nullptr;
    if (Newest != nullptr) {
        Newest->LruNext = Page;
    } else {
        Oldest = Page;
    }
    Newest = Page;
}

void TVDBSortedPageList::Unlink(TVDBPage* Page) {
    if (Page == nullptr) return;
    // A list's only page has no neighbours either, so Oldest tells it apart from a page that is
    // not linked at all.
    const bool Linked = Page->LruPrev != nullptr || Page->LruNext != nullptr || Oldest == Page;
    if (!Linked) return;
    // A walk about to hand out this page goes on with the one after it.
    if (WalkNext == Page) WalkNext = Page->LruNext;
    if (Page->LruPrev != nullptr) {
        Page->LruPrev->LruNext = Page->LruNext;
    } else {
        Oldest = Page->LruNext;
    }
    if (Page->LruNext != nullptr) {
        Page->LruNext->LruPrev = Page->LruPrev;
    } else {
        Newest = Page->LruPrev;
    }
    Page->LruPrev = Page->LruNext = nullptr;
}

int32_t TVDBSortedPageList::FindInsertPos(int32_t PageNo) const {
    if (Count < 1) return Count < 0 ? 0 : Count;
    const auto Begin = PageNos.begin();
    // Only the first Count numbers are in use; the rest is spare capacity. With 10, 20, 30 a
    // search for 20 gives 1, for 25 gives 2 and for 35 gives 3, the end.
    return static_cast<int32_t>(std::lower_bound(Begin, Begin + Count, PageNo) - Begin);
}

void TVDBSortedPageList::Add(TVDBPage* Page) {
    int32_t Index = 0;
    if (Count == 1) {
        Index = Page->PageNo >= PageNos[0] ? 1 : 0;
    } else if (Count > 1) {
        Index = FindInsertPos(Page->PageNo);
    }
    InsertAt(Index, Page->PageNo, Page);
}

void TVDBSortedPageList::InsertAt(int32_t Index, int32_t PageNo, TVDBPage* Page) {
    Index = std::clamp(Index, 0, Count);
    SetCount(Count + 1);
    const auto At = static_cast<size_t>(Index);
    // Count already includes the new entry, so the old ones end at Count - 1. Putting 20 at index
    // 1 of 10, 30 makes Count 3 and moves 30 from index 1 to 2.
    std::move_backward(PageNos.begin() + Index, PageNos.begin() + Count - 1,
                       PageNos.begin() + Count);
    std::move_backward(Items.begin() + Index, Items.begin() + Count - 1, Items.begin() + Count);
    PageNos[At] = PageNo;
    Items[At] = TItem{Page, ++StampCounter};
    Unlink(Page);
    LinkAtEnd(Page);
}

void TVDBSortedPageList::DeleteAt(int32_t Index) {
    if (Index < 0 || Index >= Count) return;
    Unlink(Items[static_cast<size_t>(Index)].Page);
    std::move(PageNos.begin() + Index + 1, PageNos.begin() + Count, PageNos.begin() + Index);
    std::move(Items.begin() + Index + 1, Items.begin() + Count, Items.begin() + Index);
    // The last page now also stands one slot lower. Deleting 10 from 10, 20, 30 leaves 20, 30, 30,
    // and without this line SetCount would unlink page 30, which is still in the list.
    Items[static_cast<size_t>(Count - 1)] = TItem{};
    SetCount(Count - 1);
}

void TVDBSortedPageList::Delete(int32_t PageNo) {
    if (Count == 0) {
        throw EVDBException(VDBError::PageListDeleteEmpty,
                            "TSortedPageList.Delete - no elements in array!");
    }
    const int32_t Index = IndexOf(PageNo);
    if (Index < 0) {
        throw EVDBException::CreateFmt(
            VDBError::PageListDeleteNotFound,
            "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", PageNo, Count);
    }
    DeleteAt(Index);
}

int32_t TVDBSortedPageList::IndexOf(int32_t PageNo) const {
    const int32_t Index = FindInsertPos(PageNo);
    return Index < Count && PageNos[static_cast<size_t>(Index)] == PageNo ? Index : -1;
}

TVDBPage* TVDBSortedPageList::Find(int32_t PageNo) const {
    const int32_t Index = IndexOf(PageNo);
    return Index < 0 ? nullptr : Items[static_cast<size_t>(Index)].Page;
}

int32_t TVDBSortedPageList::IndexOfObject(const TVDBPage* Page) const {
    // The search goes by the page's present number, so if PageNo is changed while the page is
    // listed, Remove and Touch no longer find it.
    int32_t Index = IndexOf(Page->PageNo);
    if (Index < 0) return -1;
    // Equal numbers sit side by side: find this very object among them.
    while (Index < Count && PageNos[static_cast<size_t>(Index)] == Page->PageNo) {
        if (Items[static_cast<size_t>(Index)].Page == Page) return Index;
        ++Index;
    }
    return -1;
}

bool TVDBSortedPageList::Remove(TVDBPage* Page) {
    const int32_t Index = IndexOfObject(Page);
    if (Index < 0) return false;
    DeleteAt(Index);
    return true;
}

void TVDBSortedPageList::Touch(TVDBPage* Page) {
    const int32_t Index = IndexOfObject(Page);
    if (Index < 0) throw EVDBException(VDBError::PageNotFound, "Page not found");
    Items[static_cast<size_t>(Index)].Stamp = ++StampCounter;
    // More than a shortcut: if a walk's next page is this one, unlinking it would set WalkNext to
    // null and end the walk before the page was handed out.
    if (Newest == Page) return;
    Unlink(Page);
    LinkAtEnd(Page);
}

TVDBPage* TVDBSortedPageList::GetLeastRecentlyUsed() {
    WalkNext = Oldest != nullptr ? Oldest->LruNext : nullptr;
    return Oldest;
}

TVDBPage* TVDBSortedPageList::GetNextLeastRecentlyUsed() {
    TVDBPage* Page = WalkNext;
    // WalkNext moves on before the page is handed out, so the caller may delete that page.
    WalkNext = Page != nullptr ? Page->LruNext : nullptr;
    return Page;
}
