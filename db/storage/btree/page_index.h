// The page indexes of a disk table: small B-trees that map the page number
// of every record page to its record count, and of every BLOB page to the
// bytes used in it.
//
// The record and BLOB managers use them to find a page with room (only the
// first and the last leaf are searched, so the cost does not grow with the
// table), to walk the record pages in page order and to turn a physical
// record number into a page. Keys are unique page numbers; an entry whose
// value would become 0 is removed.
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/btree/btree_page.h"
#include "db/storage/btree/btree_shape.h"

// Where FindPageWithSpace found room: the page, what its entry holds and
// where the entry stands, so that adding to it needs no second search.
struct TVDBPageIndexSpot {
    TVDBKeyPath Path;
    int32_t PageNo = -1;
    int32_t Value = 0;
    // Found on the leaf a search for room looks at first: the root when it
    // is a leaf, else the last leaf.
    bool OnFirstLeaf = false;
};

class TVDBBTreePageIndex {
public:
    explicit TVDBBTreePageIndex(TVDBPageManager* PageManager) : PageManager(PageManager) {}
    virtual ~TVDBBTreePageIndex() = default;
    TVDBBTreePageIndex(const TVDBBTreePageIndex&) = delete;
    TVDBBTreePageIndex& operator=(const TVDBBTreePageIndex&) = delete;

    // Whether a page holding Value can take Delta more: whether Value is
    // below RoomBound(Delta).
    bool CanAdd(int32_t Value, int32_t Delta) { return Value < RoomBound(Delta); }
    virtual int64_t RoomBound(int32_t Delta) = 0;

    void CreateRoot(int32_t SessionID);
    void Drop(int32_t SessionID);
    void Empty(int32_t SessionID);
    void SetRootPageNo(int32_t PageNo) {
        RootPageNo = PageNo;
        ForgetKeptLeaves();
    }
    int32_t GetRootPageNo() const { return RootPageNo; }
    // Whether the tree has a sound shape (btree_shape.h), its pages in Pages.
    bool ProveShape(int32_t SessionID, const TVDBTreeShapeCheck& Check,
                    std::vector<int32_t>& Pages);

    bool GoFirst(int32_t SessionID, TVDBKeyPath& Path);
    bool GoLast(int32_t SessionID, TVDBKeyPath& Path);
    bool Next(int32_t SessionID, TVDBKeyPath& Path);
    bool Prior(int32_t SessionID, TVDBKeyPath& Path);
    bool FindPage(int32_t SessionID, int32_t PageNo, TVDBKeyPath& Path);
    uint16_t GetValue(int32_t SessionID, const TVDBKeyPath& Path);
    void SetValue(int32_t SessionID, const TVDBKeyPath& Path, uint16_t Value);
    int32_t GetPageNo(int32_t SessionID, const TVDBKeyPath& Path);

    bool FindPageWithSpace(int32_t SessionID, int32_t Delta, int32_t& PageNo);
    bool FindPageWithSpace(int32_t SessionID, int32_t Delta, TVDBPageIndexSpot& Spot);
    // AddToPage for the page of a spot found since the last change of the
    // index: the entry is changed where it stands. A spot whose entry no
    // longer names its page and value is searched for again.
    void AddAtSpot(int32_t SessionID, const TVDBPageIndexSpot& Spot, int32_t Delta);
    // FindPageWithSpace, Use(Spot), AddAtSpot: on a tree of one leaf the
    // root is loaded once for both the search and the add. Use runs before
    // the index changes and may raise, which leaves the index as it was.
    // False, Use not called, when no page has room.
    // Values go to the same page many times in a row: the leaf searched
    // first is kept from the take before while the tree cannot have changed
    // its shape (see SpaceLeaf), and searched without the root or the walk
    // down; where it has no room the search runs as usual.
    template <class TUse>
    bool TakeSpace(int32_t SessionID, int32_t Delta, TUse&& Use) {
        TVDBPageIndexSpot Spot;
        bool LastLeafFull = false;
        {
            TVDBPage* const Kept = BorrowSpaceLeaf(SessionID);
            TVDBBTreePage Leaf = Kept != nullptr ? TVDBBTreePage(PageManager, &KeyRef, Kept)
                                                 : LoadRootToSearch(SessionID);
            switch (SpotOnHeldLeaf(Leaf, Kept != nullptr, Delta, Spot)) {
                case THeldLeafSearch::Found:
                    Use(static_cast<const TVDBPageIndexSpot&>(Spot));
                    AddOnHeldLeaf(SessionID, Leaf, Kept != nullptr, Spot, Delta);
                    return true;
                case THeldLeafSearch::NoRoom:
                    return false;
                case THeldLeafSearch::LastLeafFull:
                    LastLeafFull = true;
                    break;
                case THeldLeafSearch::Search:
                    break;
            }
        }
        if (!FindPageWithSpace(SessionID, Delta, Spot, LastLeafFull)) return false;
        Use(static_cast<const TVDBPageIndexSpot&>(Spot));
        AddAtSpot(SessionID, Spot, Delta);
        return true;
    }
    // A page not yet in the index enters with Delta; 20106 when the page
    // cannot take Delta more.
    void AddToPage(int32_t SessionID, int32_t Delta, int32_t PageNo);
    // With NewValue < 0 the value goes down by Delta, else it becomes
    // NewValue; at 0 the entry goes.
    void SubtractFromPage(int32_t SessionID, int32_t Delta, int32_t NewValue, int32_t PageNo);

protected:
    // The root, held while the returned object lives.
    TVDBBTreePage LoadRoot(int32_t SessionID, int32_t NoRootCode);
    TVDBBTreePage LoadRootToSearch(int32_t SessionID);
    // SpotOnLeaf over a root that is a leaf, from its last entry backwards.
    bool SpotOnRoot(TVDBBTreePage& Root, int32_t Delta, TVDBPageIndexSpot& Spot);
    // The last (Last) or the first leaf, reached from the root, searched
    // from its end backwards or its start forwards for a page that can take
    // Delta. Empty tells a level without entries (nothing to search).
    bool SpotOnEdgeLeaf(int32_t SessionID, TVDBBTreePage& Root, bool Last, int32_t Delta,
                        TVDBPageIndexSpot& Spot, bool& Empty);
    // Visits the entries of a leaf at hand, Path leading to it, from its
    // last entry backwards or its first forwards; the first whose value can
    // take Delta.
    bool SpotOnLeaf(TVDBBTreePage& Leaf, const TVDBKeyPath& Path, bool Backwards, int32_t Delta,
                    TVDBPageIndexSpot& Spot);
    // Adds Delta to the value of the leaf's entry; 20106 when it cannot take it.
    void AddToEntry(TVDBBTreePage& Leaf, int32_t EntryNo, int32_t Delta);
    // AddToPage on a tree of more than one level along the path where the
    // last add found PageNo; false (nothing changed) when that path no
    // longer leads from the root to PageNo's entry.
    bool AddAlongRecentPath(int32_t SessionID, TVDBBTreePage& Root, int32_t PageNo, int32_t Delta);
    // AddToPage on the leaf the last add changed, without the root or a
    // look-up: only while that leaf is one of the session's changed pages,
    // still kept (TVDBKeptPage: no page taken or destroyed since) and not
    // given up, and its entry there still names PageNo. False,
    // nothing changed, otherwise.
    bool AddOnAddedLeaf(int32_t SessionID, int32_t PageNo, int32_t Delta);
    // The leaf held now, where the add of PageNo's entry EntryNo was made.
    void KeepAddedLeaf(int32_t SessionID, TVDBBTreePage& Leaf, int32_t EntryNo, int32_t PageNo);
    // The leaf a search for room looks at first, held now with Path leading
    // to it, where room was just taken.
    void KeepSpaceLeaf(int32_t SessionID, TVDBBTreePage& Leaf, const TVDBKeyPath& Path);
    // TakeSpace's search of the leaf it holds first: the kept leaf (Kept)
    // or else the root. Found (Spot set), NoRoom (the tree is that one
    // leaf: no page has room), LastLeafFull (the kept last leaf has none:
    // the search goes on with the first leaf) or Search (the search runs as
    // usual).
    enum class THeldLeafSearch { Found, NoRoom, LastLeafFull, Search };
    THeldLeafSearch SpotOnHeldLeaf(TVDBBTreePage& Leaf, bool Kept, int32_t Delta,
                                   TVDBPageIndexSpot& Spot) {
        if (Kept) return SpotOnKeptSpaceLeaf(Leaf, Delta, Spot);
        // On a tree of one leaf the root is loaded once for the search and
        // the add.
        if (!Leaf.IsLeaf()) return THeldLeafSearch::Search;
        return SpotOnRoot(Leaf, Delta, Spot) ? THeldLeafSearch::Found : THeldLeafSearch::NoRoom;
    }
    THeldLeafSearch SpotOnKeptSpaceLeaf(TVDBBTreePage& Leaf, int32_t Delta,
                                        TVDBPageIndexSpot& Spot);
    // Adds Delta at the spot found there; a root that is a leaf is kept
    // (inline: a commit after every value takes this way each time).
    void AddOnHeldLeaf(int32_t SessionID, TVDBBTreePage& Leaf, bool Kept,
                       const TVDBPageIndexSpot& Spot, int32_t Delta) {
        AddToEntry(Leaf, Spot.Path.Deepest().EntryNo, Delta);
        if (!Kept && WorthKeepingSpaceLeaf()) KeepSpaceLeaf(SessionID, Leaf, Spot.Path);
    }
    // Whether to keep the leaf again: one that went stale unused (a commit
    // after every value) is kept again only every KeepSpaceLeafAfterMisses-th
    // time.
    bool WorthKeepingSpaceLeaf() {
        return SpaceLeafUsed || ++SpaceLeafMisses % KeepSpaceLeafAfterMisses == 0;
    }
    // That leaf borrowed again, or nullptr (the search runs as usual).
    TVDBPage* BorrowSpaceLeaf(int32_t SessionID) {
        TVDBPage* const Kept = SpaceLeaf.Find(SessionID, SpaceLeafPageNo);
        return Kept != nullptr ? PageManager->BorrowKeptChange(SessionID, Kept) : nullptr;
    }
    // SpotOnLeaf over it, from its last entry backwards, as the search would
    // look at it first: Found, NoRoom (a leaf with entries, none with room:
    // the search goes on with the first leaf) or NotUsable (not that leaf
    // any more, or empty: the search runs as usual).
    enum class TSpaceLeafSearch { Found, NoRoom, NotUsable };
    TSpaceLeafSearch SpotOnSpaceLeaf(TVDBBTreePage& Leaf, int32_t Delta, TVDBPageIndexSpot& Spot);
    // FindPageWithSpace; with LastLeafFull (the tree's last leaf, searched
    // already, has no room) from the first leaf on.
    bool FindPageWithSpace(int32_t SessionID, int32_t Delta, TVDBPageIndexSpot& Spot,
                           bool LastLeafFull);
    void ForgetKeptLeaves() {
        AddedLeaf.Forget();
        SpaceLeaf.Forget();
    }

    int32_t RootPageNo = -1;
    // Where on a one-leaf tree the last AddToPage found its page: only a
    // hint, checked against the entry before it is used.
    int32_t RecentEntryNo = -1;
    // The same on a deeper tree: the path to the entry of RecentPageNo, a
    // hint too, followed from the root and checked level by level.
    TVDBKeyPath RecentPath;
    int32_t RecentPageNo = -1;
    // The leaf of the last AddToPage, its page and entry (AddOnAddedLeaf).
    TVDBKeptPage AddedLeaf;
    int32_t AddedLeafPageNo = -1;
    int32_t AddedEntryNo = -1;
    int32_t AddedPageNo = -1;
    // The leaf a search for room looks at first (the root when it is a leaf,
    // else the last leaf reached down the last child of every level), kept
    // where the last take found room there, with the path to it. While it
    // is kept (TVDBKeptPage: no page entered a session's changes since) no
    // page of the tree split (a split takes a page), a commit or a rollback
    // moved nothing, and the root is the root; a merge gives a page up without
    // moving the lists: the leaf given up is refused by the borrow (it must
    // be one of the session's changed pages that nobody gave up), and a
    // neighbour merged into it or a node above it merged leaves it the last
    // leaf under the last child of every level. So the search would look at
    // this leaf first again. Its entries are read afresh.
    TVDBKeptPage SpaceLeaf;
    int32_t SpaceLeafPageNo = -1;
    TVDBKeyPath SpaceLeafPath;
    // Whether the leaf kept last served a take (WorthKeepingSpaceLeaf).
    bool SpaceLeafUsed = true;
    int32_t SpaceLeafMisses = 0;
    static constexpr int32_t KeepSpaceLeafAfterMisses = 8;
    TVDBPageKeyRef KeyRef;
    TVDBPageManager* PageManager;
};

class TVDBBTreeRecordPageIndex : public TVDBBTreePageIndex {
public:
    using TVDBBTreePageIndex::TVDBBTreePageIndex;
    int64_t RoomBound(int32_t Delta) override;

    bool FindPageWithFreeSlot(int32_t SessionID, int32_t& PageNo);
    void AddRecords(int32_t SessionID, int32_t PageNo, int32_t Count);
    // The page's record count becomes Count; 0 removes the page.
    void SetRecordCount(int32_t SessionID, int32_t PageNo, int32_t Count);
    bool GetFirstPage(int32_t SessionID, int32_t& PageNo);
    bool GetLastPage(int32_t SessionID, int32_t& PageNo);
    bool GetNextPage(int32_t SessionID, int32_t PageNo, int32_t& NextPageNo);
    bool GetPriorPage(int32_t SessionID, int32_t PageNo, int32_t& PriorPageNo);
    // The first page above / the last page below PageNo, whether or not
    // PageNo itself is in the index (a cursor's page may have left it).
    bool GetPageAfter(int32_t SessionID, int32_t PageNo, int32_t& NextPageNo);
    bool GetPageBefore(int32_t SessionID, int32_t PageNo, int32_t& PriorPageNo);
    // RecNo counts from 0 in physical order (page order, then slot order).
    void RecNoToPage(int32_t SessionID, int32_t& PageNo, int32_t& IndexInPage, int64_t RecNo);
    void CountRecordsBefore(int32_t SessionID, int32_t PageNo, int64_t& Count, int64_t Add);
    int32_t CheckRecordCount(int32_t SessionID, int32_t Expected);

    int32_t RecordsPerPage = 0;

private:
    bool NeighbourPage(int32_t SessionID, int32_t PageNo, bool Forward, int32_t UnknownCode,
                       int32_t& Neighbour);
    // The first page above (After) or the last below PageNo.
    bool SeekPage(int32_t SessionID, int32_t PageNo, bool After, int32_t& Found);
};

class TVDBBTreeBlobPageIndex : public TVDBBTreePageIndex {
public:
    using TVDBBTreePageIndex::TVDBBTreePageIndex;
    int64_t RoomBound(int32_t Delta) override;

    void AddBytes(int32_t SessionID, int32_t Size, int32_t PageNo);
    void RemoveBytes(int32_t SessionID, int32_t Size, int32_t PageNo);
    // -1 when the page holds no BLOB.
    int32_t GetUsedBytes(int32_t SessionID, int32_t PageNo);
};
