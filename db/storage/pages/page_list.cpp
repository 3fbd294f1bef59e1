// Page list: hash chains by page number and a use order, both intrusive.
#include "db/storage/pages/page_list.h"

#include <algorithm>

#include "db/foundation/errors/exception.h"
#include "db/storage/pages/page.h"
#include "db/storage/storage_errors.h"

namespace {

// Must be a power of two: BucketOf masks with the size less one (16 gives mask 15), and Grow only
// doubles, so every later size stays one.
constexpr size_t FirstBucketCount = 16;

}  // namespace

std::atomic<uint64_t> TVDBPageList::Stamp{0};

TVDBPageList::~TVDBPageList() {
    Clear();
}

void TVDBPageList::Clear() {
    for (TVDBPage* Page = Oldest; Page != nullptr;) {
        // Taken before the links are cleared, or the loop would end after the first page.
        TVDBPage* Next = Page->LruNext;
        Page->LruPrev = Page->LruNext = Page->HashNext = nullptr;
        Page->Container = nullptr;
        // Moved for each page, so whoever kept a pointer with its generation sees that the page
        // has left the list.
        ++Page->Generation;
        Page = Next;
    }
    std::fill(Buckets.begin(), Buckets.end(), nullptr);
    Count = 0;
    Oldest = Newest = WalkNext = nullptr;
}

size_t TVDBPageList::BucketOf(int32_t PageNo) const {
    // Fibonacci hashing spreads neighbouring numbers (pages of one table are
    // mostly consecutive) over the whole table.
    const uint32_t Mixed = static_cast<uint32_t>(PageNo) * 0x9E3779B1u;
    // The mask needs a non-empty table: Add grows it first, and Find answers early while nothing
    // is listed. The multiplier is odd, so consecutive numbers land in different buckets: with 32
    // buckets pages 1, 2 and 3 go to 17, 2 and 19.
    return static_cast<size_t>(Mixed) & (Buckets.size() - 1);
}

void TVDBPageList::Grow() {
    const size_t NewSize = Buckets.empty() ? FirstBucketCount : Buckets.size() * 2;
    // The old chains can be dropped unread, as the use order still reaches every listed page and
    // each HashNext is set anew below.
    Buckets.assign(NewSize, nullptr);
    // Equal numbers are chained again in use order, which need not be the
    // order they were listed in: the one Find answers may change.
    if (Count > 0) StampChanged();
    // Chained again in use order, so equal numbers keep their order: the
    // one listed first is still found first.
    for (TVDBPage* Page = Newest; Page != nullptr; Page = Page->LruPrev) {
        TVDBPage*& Head = Buckets[BucketOf(Page->PageNo)];
        Page->HashNext = Head;
        Head = Page;
    }
}

void TVDBPageList::LinkAtEnd(TVDBPage* Page) {
    Page->LruPrev = Newest;
    Page->LruNext = nullptr;
    if (Newest != nullptr) {
        Newest->LruNext = Page;
    } else {
        Oldest = Page;
    }
    Newest = Page;
}

void TVDBPageList::UnlinkUse(TVDBPage* Page) {
    // A walk waiting at this page steps on to the one after it; otherwise it would go on from a
    // page whose links are cleared or which may be freed.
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

void TVDBPageList::UnlinkHash(TVDBPage* Page) {
    // Link points at the pointer that leads to a page, so the chain's head needs no case of its
    // own. PageNo must not change while the page is listed, or the wrong chain is searched and the
    // page stays in its old one.
    for (TVDBPage** Link = &Buckets[BucketOf(Page->PageNo)]; *Link != nullptr;
         Link = &(*Link)->HashNext) {
        // Compares the object, not the number, since equal numbers may share the chain.
        if (*Link == Page) {
            *Link = Page->HashNext;
            break;
        }
    }
    Page->HashNext = nullptr;
}

void TVDBPageList::Add(TVDBPage* Page) {
    if (Page->Container != nullptr) Page->Container->Remove(Page);
    // Before the chain is looked up, since growing lays the buckets anew. The first page makes 16
    // buckets, the 17th doubles them to 32.
    if (static_cast<size_t>(Count) >= Buckets.size()) Grow();
    // Appended to its chain, so an earlier page of the same number stays
    // the one Find answers.
    TVDBPage** Link = &Buckets[BucketOf(Page->PageNo)];
    while (*Link != nullptr) Link = &(*Link)->HashNext;
    *Link = Page;
    Page->HashNext = nullptr;
    Page->Container = this;
    ++Page->Generation;
    LinkAtEnd(Page);
    ++Count;
    if (!AskedLast) StampChanged();
}

void TVDBPageList::Delete(int32_t PageNo) {
    if (Count == 0) {
        throw EVDBException(VDBError::PageListDeleteEmpty,
                            "TSortedPageList.Delete - no elements in array!");
    }
    TVDBPage* Page = Find(PageNo);
    if (Page == nullptr) {
        throw EVDBException::CreateFmt(
            VDBError::PageListDeleteNotFound,
            "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", PageNo, Count);
    }
    Remove(Page);
}

bool TVDBPageList::Remove(TVDBPage* Page) {
    // Also answers false for null. Past this check the page's links are known to be this list's
    // own.
    if (!Contains(Page)) return false;
    UnlinkHash(Page);
    UnlinkUse(Page);
    Page->Container = nullptr;
    ++Page->Generation;
    --Count;
    return true;
}

std::unique_ptr<TVDBPage> TVDBPageList::Take(TVDBPage* Page) {
    Remove(Page);
    // The caller becomes the owner whatever Remove answered, so no other owner may hold the page.
    return std::unique_ptr<TVDBPage>(Page);
}

TVDBPage* TVDBPageList::Find(int32_t PageNo) const {
    if (Count == 0) return nullptr;
    for (TVDBPage* Page = Buckets[BucketOf(PageNo)]; Page != nullptr; Page = Page->HashNext) {
        if (Page->PageNo == PageNo) return Page;
    }
    return nullptr;
}

bool TVDBPageList::Contains(const TVDBPage* Page) const {
    return Page != nullptr && Page->Container == this;
}

void TVDBPageList::Touch(TVDBPage* Page) {
    if (!Contains(Page)) throw EVDBException(VDBError::PageNotFound, "Page not found");
    // Already last in use order. A touch leaves hash chain and generation alone, so kept pages
    // stay valid.
    if (Newest == Page) return;
    UnlinkUse(Page);
    LinkAtEnd(Page);
}

TVDBPage* TVDBPageList::GetLeastRecentlyUsed() {
    // The next page is noted before this one is handed out, so the caller may remove it. The list
    // has one such position: starting a second walk resets the first.
    WalkNext = Oldest != nullptr ? Oldest->LruNext : nullptr;
    return Oldest;
}

TVDBPage* TVDBPageList::GetNextLeastRecentlyUsed() {
    TVDBPage* Page = WalkNext;
    WalkNext = Page != nullptr ? Page->LruNext : nullptr;
    return Page;
}

TVDBPage* TVDBPageList::Newer(const TVDBPage* Page) {
    // Read this before removing or touching the page, as unlinking clears the link.
    return Page->LruNext;
}

std::vector<TVDBPage*> TVDBPageList::Pages() const {
    std::vector<TVDBPage*> Result;
    Result.reserve(static_cast<size_t>(Count));
    for (TVDBPage* Page = Oldest; Page != nullptr; Page = Page->LruNext) Result.push_back(Page);
    return Result;
}

std::vector<TVDBPage*> TVDBPageList::SortedByPageNo() const {
    std::vector<TVDBPage*> Result = Pages();
    // Stable, so pages of equal number stay in use order, oldest first.
    std::stable_sort(Result.begin(), Result.end(), [](const TVDBPage* A, const TVDBPage* B) {
        return A->PageNo < B->PageNo;
    });
    return Result;
}
