// TVDBPageList: a set of page objects found by page number in O(1), with a
// use order for least-recently-used eviction.
//
// The pages are chained into a hash table by number and into a doubly linked
// use order, both through links kept in the page itself, so adding, finding,
// removing and touching a page cost O(1) however large the cache is and never
// move other entries. A page belongs to at most one list at a time (its
// Container), which is what lets the links live in the page. Equal page
// numbers may stand side by side (a copy still borrowed while a newer one is
// listed); Find answers the one listed first.
//
// Nothing here is ordered by page number: whoever needs that order (a commit
// writes its pages ascending) asks for SortedByPageNo.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TVDBPage;

class TVDBPageList {
public:
    TVDBPageList() = default;
    TVDBPageList(const TVDBPageList&) = delete;
    TVDBPageList& operator=(const TVDBPageList&) = delete;
    // Pages still listed are unlinked, not freed.
    ~TVDBPageList();

    // Count 0; the bucket array keeps its size. Pages are not freed.
    void Clear();

    // Lists the page as the most recently used one. A page listed elsewhere
    // is taken out of that list first.
    void Add(TVDBPage* Page);
    // Unlinks the page with this number; 20165 when empty, 20166 when absent.
    void Delete(int32_t PageNo);
    // Unlinks this very page object; false when it is not in this list.
    bool Remove(TVDBPage* Page);
    // Unlinks this very page object and hands it to the caller, who frees
    // it by letting the owner go: a list never frees its pages.
    std::unique_ptr<TVDBPage> Take(TVDBPage* Page);
    TVDBPage* Find(int32_t PageNo) const;
    bool Contains(const TVDBPage* Page) const;
    // Makes the page the most recently used one; 20167 when it is not here.
    void Touch(TVDBPage* Page);

    // The least-recently-used walk: the oldest page, then each next-older
    // one; nil at the end. Removing or touching pages during a walk is safe.
    TVDBPage* GetLeastRecentlyUsed();
    TVDBPage* GetNextLeastRecentlyUsed();

    // A walk in use order without copying: GetOldest, then Newer of each.
    TVDBPage* GetOldest() const { return Oldest; }
    static TVDBPage* Newer(const TVDBPage* Page);
    // Every listed page, in use order (oldest first) and in page order.
    std::vector<TVDBPage*> Pages() const;
    std::vector<TVDBPage*> SortedByPageNo() const;

    int32_t GetCount() const { return Count; }
    int32_t GetBucketCount() const { return static_cast<int32_t>(Buckets.size()); }

    // No list is asked for a number after this one (the shared cache, asked
    // after the session's changes): a page entering it hides none of the
    // same number kept from another list, and moves only its own
    // generation, not KeptPagesStamp.
    void SetAskedLast() { AskedLast = true; }

    // Moves on whenever a page object is destroyed, a page enters a list
    // asked before another (a session's changes: it may hide a cached page
    // of its number, and a structure's new page is taken there), or a list's
    // chains are laid again. While it stands still, a page found earlier
    // still lives, and while that page's generation stands still too
    // (TVDBPage::GetGeneration: it stayed in its list and nothing was
    // written over it), it is still the one a look-up answers (see
    // TVDBKeptPage). Pages read into the shared cache and evicted from it
    // move neither for the pages that stay: at full size every read does.
    static uint64_t KeptPagesStamp() { return Stamp.load(std::memory_order_relaxed); }
    // A page object is destroyed (TVDBPage's destructor).
    static void PageObjectGone() { StampChanged(); }

private:
    size_t BucketOf(int32_t PageNo) const;
    void Grow();
    void LinkAtEnd(TVDBPage* Page);
    void UnlinkUse(TVDBPage* Page);
    void UnlinkHash(TVDBPage* Page);

    // Heads of the hash chains; the size is a power of two, at least the
    // count (so a chain holds about one page).
    std::vector<TVDBPage*> Buckets;
    int32_t Count = 0;
    TVDBPage* Oldest = nullptr;
    TVDBPage* Newest = nullptr;
    TVDBPage* WalkNext = nullptr;
    bool AskedLast = false;

    // Every list and page of every store moves it: a store's lists are used
    // under its database's lock, but two databases may run in two threads.
    static std::atomic<uint64_t> Stamp;
    static void StampChanged() { Stamp.fetch_add(1, std::memory_order_relaxed); }
};
