// TVDBSortedPageList: pages kept in ascending page-number order, with a
// use order for least-recently-used eviction.
//
// Lookups are binary searches over the page-number array; the page objects
// sit in a parallel array. Every Add and Touch hands out the next stamp, so
// the use order is the order of stamps; it is also kept as a doubly linked
// list through the pages, so finding the least recently used page and the
// next one after it costs O(1) however large the cache is. A page belongs to
// at most one list at a time (its OwnerList), which is what lets the links
// live in the page.
#pragma once

#include <cstdint>
#include <vector>

#include "db/foundation/containers/integer_array.h"

class TVDBPage;

class TVDBSortedPageList {
public:
    explicit TVDBSortedPageList(int32_t InitialCount = 0);
    TVDBSortedPageList(const TVDBSortedPageList&) = delete;
    TVDBSortedPageList& operator=(const TVDBSortedPageList&) = delete;

    void SetCount(int32_t NewCount);
    // Count 0; the arrays keep their capacity. Pages are not freed.
    void Clear();

    // Inserts at the page's number with the next stamp.
    void Add(TVDBPage* Page);
    void InsertAt(int32_t Index, int32_t PageNo, TVDBPage* Page);
    void DeleteAt(int32_t Index);
    // 20165 when empty, 20166 when absent.
    void Delete(int32_t PageNo);
    // Removes this very page object (equal numbers may stand side by side);
    // false when it is not in the list.
    bool Remove(TVDBPage* Page);
    TVDBPage* Find(int32_t PageNo) const;
    int32_t IndexOf(int32_t PageNo) const;
    // The index of an entry equal to PageNo, else where it belongs.
    int32_t FindInsertPos(int32_t PageNo) const;
    // A new stamp for the page; 20167 when its number is absent.
    void Touch(TVDBPage* Page);

    // The least-recently-used walk: the oldest page, then each next-older
    // one; nil at the end. Deleting or touching pages during a walk is safe.
    TVDBPage* GetLeastRecentlyUsed();
    TVDBPage* GetNextLeastRecentlyUsed();

    int32_t GetCount() const { return Count; }
    int32_t GetCapacity() const { return static_cast<int32_t>(PageNos.size()); }
    int32_t PageNoAt(int32_t Index) const { return PageNos[static_cast<size_t>(Index)]; }
    TVDBPage* PageAt(int32_t Index) const { return Items[static_cast<size_t>(Index)].Page; }
    int64_t StampAt(int32_t Index) const { return Items[static_cast<size_t>(Index)].Stamp; }

private:
    struct TItem {
        TVDBPage* Page = nullptr;
        int64_t Stamp = 0;
    };
    int32_t IndexOfObject(const TVDBPage* Page) const;
    void LinkAtEnd(TVDBPage* Page);
    void Unlink(TVDBPage* Page);

    std::vector<int32_t> PageNos;
    std::vector<TItem> Items;
    int32_t Count = 0;
    TVDBArrayGrowth Growth{1000, 1000, 10000};
    int64_t StampCounter = 0;
    TVDBPage* Oldest = nullptr;
    TVDBPage* Newest = nullptr;
    TVDBPage* WalkNext = nullptr;
};
