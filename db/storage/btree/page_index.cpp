// Page indexes: page number -> record count or bytes used, on B-tree pages.
#include "db/storage/btree/page_index.h"

#include <cstddef>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/btree/btree_walk.h"

namespace {

[[noreturn]] void RaiseInvalidPageNumber(int32_t Code, const char* Message) {
    throw EVDBException(Code, Message);
}

constexpr const char* IndexInvalidPageNumber = "Index error: invalid page number";
constexpr const char* InvalidPageNumber = "Invalid page number";
constexpr int32_t MaxPageValue = 65535;

void RaisePageFull() {
    throw EVDBException(VDBError::PageIndexPageFull, "Cannot add data item to page. Page is full");
}

}  // namespace

TVDBBTreePage TVDBBTreePageIndex::LoadRoot(int32_t SessionID, int32_t NoRootCode) {
    if (RootPageNo == -1) RaiseInvalidPageNumber(NoRootCode, IndexInvalidPageNumber);
    return TVDBBTreePage(PageManager, &KeyRef, SessionID, RootPageNo);
}

TVDBBTreePage TVDBBTreePageIndex::LoadRootToSearch(int32_t SessionID) {
    return LoadRoot(SessionID, VDBError::PageIndexGoLastNoRoot);
}

void TVDBBTreePageIndex::CreateRoot(int32_t SessionID) {
    TBTreePagePtr Root = TVDBBTreePage::NewPage(PageManager, &KeyRef, SessionID);
    Root->InitRoot();
    Root->SetDirty(true);
    RootPageNo = Root->GetPageNo();
    ForgetKeptLeaves();
}

void TVDBBTreePageIndex::Drop(int32_t SessionID) {
    if (RootPageNo == -1) return;
    ForgetKeptLeaves();
    LoadRoot(SessionID, VDBError::PageIndexAddNoRoot).FreePages(SessionID, false);
    RootPageNo = -1;
}

bool TVDBBTreePageIndex::ProveShape(int32_t SessionID, const TVDBTreeShapeCheck& Check,
                                    std::vector<int32_t>& Pages) {
    return ProveTreeShape(PageManager, &KeyRef, SessionID, RootPageNo, Check, Pages);
}

void TVDBBTreePageIndex::Empty(int32_t SessionID) {
    ForgetKeptLeaves();
    TVDBBTreePage Root = LoadRoot(SessionID, VDBError::PageIndexAddNoRoot);
    Root.FreePages(SessionID, true);
    Root.InitRoot();
    Root.SetDirty(true);
}

bool TVDBBTreePageIndex::GoFirst(int32_t SessionID, TVDBKeyPath& Path) {
    Path.Clear();
    return LoadRoot(SessionID, VDBError::PageIndexGoFirstNoRoot).GoFirst(SessionID, Path);
}

bool TVDBBTreePageIndex::GoLast(int32_t SessionID, TVDBKeyPath& Path) {
    Path.Clear();
    return LoadRoot(SessionID, VDBError::PageIndexGoLastNoRoot).GoLast(SessionID, Path);
}

bool TVDBBTreePageIndex::Next(int32_t SessionID, TVDBKeyPath& Path) {
    return StepKeyPath(PageManager, &KeyRef, SessionID, Path, true,
                       {VDBError::PageIndexNextNoPosition, VDBError::PageIndexNextNoSibling});
}

bool TVDBBTreePageIndex::Prior(int32_t SessionID, TVDBKeyPath& Path) {
    return StepKeyPath(PageManager, &KeyRef, SessionID, Path, false,
                       {VDBError::PageIndexPriorNoPosition, VDBError::PageIndexPriorNoSibling});
}

bool TVDBBTreePageIndex::FindPage(int32_t SessionID, int32_t PageNo, TVDBKeyPath& Path) {
    TVDBBTreePage Root = LoadRoot(SessionID, VDBError::PageIndexFindNoRoot);
    uint8_t Key[4];
    StoreInt32(Key, PageNo);
    Path.Clear();
    return Root.Seek(SessionID, true, Path, scEqual, Key);
}

uint16_t TVDBBTreePageIndex::GetValue(int32_t SessionID, const TVDBKeyPath& Path) {
    TBTreePagePtr Leaf =
        LoadLeafAt(PageManager, &KeyRef, SessionID, Path, VDBError::PageIndexGetValuePosition);
    return LoadUInt16(Leaf->EntryPayload(Path.Deepest().EntryNo));
}

void TVDBBTreePageIndex::SetValue(int32_t SessionID, const TVDBKeyPath& Path, uint16_t Value) {
    TBTreePagePtr Leaf =
        LoadLeafAt(PageManager, &KeyRef, SessionID, Path, VDBError::PageIndexSetValuePosition);
    StoreUInt16(Leaf->EntryPayload(Path.Deepest().EntryNo), Value);
    Leaf->SetDirty(true);
}

int32_t TVDBBTreePageIndex::GetPageNo(int32_t SessionID, const TVDBKeyPath& Path) {
    TBTreePagePtr Leaf =
        LoadLeafAt(PageManager, &KeyRef, SessionID, Path, VDBError::PageIndexGetPageNoPosition);
    return LoadInt32(Leaf->EntryKey(Path.Deepest().EntryNo));
}

bool TVDBBTreePageIndex::SpotOnLeaf(TVDBBTreePage& Leaf, const TVDBKeyPath& Path, bool Backwards,
                                    int32_t Delta, TVDBPageIndexSpot& Spot) {
    const int32_t Count = Leaf.GetEntryCount();
    if (Count <= 0) return false;
    // A walk that finds no room passes every entry of the leaf, each time a
    // page fills: the values are read at one stride against one bound.
    const int64_t Bound = RoomBound(Delta);
    const uint8_t* Values = Leaf.EntryPayload(0);
    const int32_t Stride = Leaf.EntrySize();
    for (int32_t N = 0; N < Count; ++N) {
        const int32_t EntryNo = Backwards ? Count - 1 - N : N;
        const int32_t Value = LoadUInt16(Values + static_cast<ptrdiff_t>(EntryNo) * Stride);
        if (Value < Bound) {
            Spot.Path.Assign(Path);
            Spot.Path.Deepest().EntryNo = EntryNo;
            Spot.PageNo = LoadInt32(Leaf.EntryKey(EntryNo));
            Spot.Value = Value;
            return true;
        }
    }
    return false;
}

// A tree of one leaf (a table of up to some hundred pages) is searched on
// its root alone: the walk from its last entry back visits every entry,
// which the general search reaches only after loading the leaf once more
// for each direction.
bool TVDBBTreePageIndex::SpotOnRoot(TVDBBTreePage& Root, int32_t Delta, TVDBPageIndexSpot& Spot) {
    TVDBKeyPath Path;
    Path.Push(Root.GetPageNo(), 0, Root.GetEntryCount());
    if (!SpotOnLeaf(Root, Path, true, Delta, Spot)) return false;
    Spot.OnFirstLeaf = true;
    return true;
}

bool TVDBBTreePageIndex::FindPageWithSpace(int32_t SessionID, int32_t Delta, int32_t& PageNo) {
    TVDBPageIndexSpot Spot;
    if (!FindPageWithSpace(SessionID, Delta, Spot)) return false;
    PageNo = Spot.PageNo;
    return true;
}

bool TVDBBTreePageIndex::FindPageWithSpace(int32_t SessionID, int32_t Delta,
                                           TVDBPageIndexSpot& Spot) {
    return FindPageWithSpace(SessionID, Delta, Spot, false);
}

bool TVDBBTreePageIndex::FindPageWithSpace(int32_t SessionID, int32_t Delta,
                                           TVDBPageIndexSpot& Spot, bool LastLeafFull) {
    TVDBBTreePage Root = LoadRootToSearch(SessionID);
    if (Root.IsLeaf()) return !LastLeafFull && SpotOnRoot(Root, Delta, Spot);
    bool Empty = false;
    if (!LastLeafFull) {
        if (SpotOnEdgeLeaf(SessionID, Root, true, Delta, Spot, Empty)) return true;
        if (Empty) return false;
    }
    return SpotOnEdgeLeaf(SessionID, Root, false, Delta, Spot, Empty);
}

bool TVDBBTreePageIndex::SpotOnEdgeLeaf(int32_t SessionID, TVDBBTreePage& Root, bool Last,
                                        int32_t Delta, TVDBPageIndexSpot& Spot, bool& Empty) {
    // Down the last (or first) child of every level, each page loaded once
    // and the leaf searched while it is held.
    TVDBKeyPath Path;
    auto Descend = [&](TVDBBTreePage& Node) {
        const int32_t Count = Node.GetEntryCount();
        const int32_t EntryNo = Last ? Count - 1 : 0;
        Path.Push(Node.GetPageNo(), EntryNo, Count);
        return Node.ChildPageNo(EntryNo);
    };
    if (Root.GetEntryCount() == 0) {
        Empty = true;
        return false;
    }
    int32_t ChildNo = Descend(Root);
    for (int32_t Depth = 1;; ++Depth) {
        TVDBBTreePage Page(PageManager, &KeyRef, SessionID, ChildNo, Depth);
        if (Page.GetEntryCount() == 0) {
            Empty = true;
            return false;
        }
        if (Page.IsLeaf()) {
            Path.Push(Page.GetPageNo(), 0, Page.GetEntryCount());
            if (!SpotOnLeaf(Page, Path, Last, Delta, Spot)) return false;
            Spot.OnFirstLeaf = Last;
            return true;
        }
        ChildNo = Descend(Page);
    }
}

void TVDBBTreePageIndex::AddAtSpot(int32_t SessionID, const TVDBPageIndexSpot& Spot,
                                   int32_t Delta) {
    if (Spot.Path.Count > 0) {
        TVDBBTreePage Leaf(PageManager, &KeyRef, SessionID, Spot.Path.Deepest().PageNo);
        const int32_t EntryNo = Spot.Path.Deepest().EntryNo;
        if (Leaf.IsLeaf() && EntryNo >= 0 && EntryNo < Leaf.GetEntryCount() &&
            LoadInt32(Leaf.EntryKey(EntryNo)) == Spot.PageNo &&
            LoadUInt16(Leaf.EntryPayload(EntryNo)) == Spot.Value) {
            AddToEntry(Leaf, EntryNo, Delta);
            if (Spot.OnFirstLeaf && WorthKeepingSpaceLeaf()) KeepSpaceLeaf(SessionID, Leaf, Spot.Path);
            return;
        }
    }
    AddToPage(SessionID, Delta, Spot.PageNo);
}

void TVDBBTreePageIndex::AddToEntry(TVDBBTreePage& Leaf, int32_t EntryNo, int32_t Delta) {
    uint8_t* Payload = Leaf.EntryPayload(EntryNo);
    const int32_t Value = LoadUInt16(Payload);
    if (!CanAdd(Value, Delta)) RaisePageFull();
    const int64_t NewValue = int64_t{Value} + Delta;
    if (NewValue < 1 || NewValue > MaxPageValue) RaisePageFull();
    StoreUInt16(Payload, static_cast<uint16_t>(NewValue));
    Leaf.SetDirty(true);
}

void TVDBBTreePageIndex::AddToPage(int32_t SessionID, int32_t Delta, int32_t PageNo) {
    // Records and values go to the same page many times in a row: the leaf
    // the last add changed is tried first, then the path to it.
    if (AddOnAddedLeaf(SessionID, PageNo, Delta)) return;
    TVDBBTreePage Root = LoadRoot(SessionID, VDBError::PageIndexAddNoRoot);
    // On a tree of one leaf the entry of the last add is tried before any
    // search. The root is always this tree's own page, so the entry that
    // names the page there is the page's entry, whatever changed the tree
    // meanwhile.
    if (Root.IsLeaf() && RecentEntryNo >= 0 && RecentEntryNo < Root.GetEntryCount() &&
        LoadInt32(Root.EntryKey(RecentEntryNo)) == PageNo) {
        AddToEntry(Root, RecentEntryNo, Delta);
        KeepAddedLeaf(SessionID, Root, RecentEntryNo, PageNo);
        return;
    }
    if (!Root.IsLeaf() && AddAlongRecentPath(SessionID, Root, PageNo, Delta)) return;
    TVDBKeyPath Path;
    uint8_t Key[4];
    StoreInt32(Key, PageNo);
    if (!Root.Seek(SessionID, true, Path, scEqual, Key)) {
        // A value the entry cannot hold would wrap or read as "no entry".
        if (Delta < 1 || Delta > MaxPageValue) RaisePageFull();
        uint8_t Value[2];
        StoreUInt16(Value, static_cast<uint16_t>(Delta));
        Path.Clear();
        Root.InsertEntry(SessionID, Key, Path, Value);
        return;
    }
    // The leaf is read and written in one visit: this runs for every
    // record a table stores.
    if (Root.IsLeaf()) {
        RecentEntryNo = Path.Deepest().EntryNo;
        AddToEntry(Root, RecentEntryNo, Delta);
        KeepAddedLeaf(SessionID, Root, RecentEntryNo, PageNo);
        return;
    }
    RecentEntryNo = -1;
    RecentPageNo = -1;
    TBTreePagePtr Leaf =
        LoadLeafAt(PageManager, &KeyRef, SessionID, Path, VDBError::PageIndexGetValuePosition);
    AddToEntry(*Leaf, Path.Deepest().EntryNo, Delta);
    KeepAddedLeaf(SessionID, *Leaf, Path.Deepest().EntryNo, PageNo);
    RecentPath.Assign(Path);
    RecentPageNo = PageNo;
}

bool TVDBBTreePageIndex::AddOnAddedLeaf(int32_t SessionID, int32_t PageNo, int32_t Delta) {
    if (AddedPageNo != PageNo) return false;
    // No page entered or left a list since the leaf was kept, so no page of
    // the tree split (a split takes a page), a rollback or a commit moved
    // nothing, and a merge, a collapse or a drop would have given the leaf
    // up, which the borrow refuses: the leaf is still in this tree. Its
    // entries may have moved (a neighbour's share, a removed entry), so the
    // one that names PageNo is read afresh; page numbers are unique keys.
    TVDBPage* const Kept =
        PageManager->BorrowKeptChange(SessionID, AddedLeaf.Find(SessionID, AddedLeafPageNo));
    if (Kept == nullptr) return false;
    TVDBBTreePage Leaf(PageManager, &KeyRef, Kept);
    const int32_t EntryNo = AddedEntryNo;
    if (!Leaf.IsLeaf() || Leaf.GetKeySize() != KeyRef.KeySize || EntryNo < 0 ||
        EntryNo >= Leaf.GetEntryCount() || LoadInt32(Leaf.EntryKey(EntryNo)) != PageNo) {
        return false;
    }
    AddToEntry(Leaf, EntryNo, Delta);
    return true;
}

void TVDBBTreePageIndex::KeepAddedLeaf(int32_t SessionID, TVDBBTreePage& Leaf, int32_t EntryNo,
                                       int32_t PageNo) {
    // A leaf the add just moved into the session's changes moves the lists'
    // stamp when it is given back: it is kept for good at the next add.
    AddedLeaf.Keep(*PageManager, SessionID, Leaf.Page);
    AddedLeafPageNo = Leaf.GetPageNo();
    AddedEntryNo = EntryNo;
    AddedPageNo = PageNo;
}

void TVDBBTreePageIndex::KeepSpaceLeaf(int32_t SessionID, TVDBBTreePage& Leaf,
                                       const TVDBKeyPath& Path) {
    // A leaf the take just moved into the session's changes moves the
    // lists' stamp when it is given back: it is kept for good at a later
    // take.
    SpaceLeaf.Keep(*PageManager, SessionID, Leaf.Page);
    SpaceLeafPageNo = Leaf.GetPageNo();
    SpaceLeafPath.Assign(Path);
    SpaceLeafUsed = false;
}

TVDBBTreePageIndex::TSpaceLeafSearch TVDBBTreePageIndex::SpotOnSpaceLeaf(TVDBBTreePage& Leaf,
                                                                         int32_t Delta,
                                                                         TVDBPageIndexSpot& Spot) {
    const int32_t Count = Leaf.GetEntryCount();
    if (!Leaf.IsLeaf() || Leaf.GetKeySize() != KeyRef.KeySize || Count <= 0 ||
        SpaceLeafPath.Count < 1 || SpaceLeafPath.Deepest().PageNo != Leaf.GetPageNo()) {
        return TSpaceLeafSearch::NotUsable;
    }
    SpaceLeafPath.Deepest().EntryCount = Count;
    if (!SpotOnLeaf(Leaf, SpaceLeafPath, true, Delta, Spot)) return TSpaceLeafSearch::NoRoom;
    Spot.OnFirstLeaf = true;
    return TSpaceLeafSearch::Found;
}

// Values go to the same page many times in a row: the leaf searched first
// is kept from the take before while the tree cannot have changed its shape
// (see SpaceLeaf), and searched without the root or the walk down; where it
// has no room the search goes on as usual after it.
TVDBBTreePageIndex::THeldLeafSearch TVDBBTreePageIndex::SpotOnKeptSpaceLeaf(
    TVDBBTreePage& Leaf, int32_t Delta, TVDBPageIndexSpot& Spot) {
    SpaceLeafUsed = true;
    switch (SpotOnSpaceLeaf(Leaf, Delta, Spot)) {
        case TSpaceLeafSearch::Found:
            return THeldLeafSearch::Found;
        case TSpaceLeafSearch::NoRoom:
            return Leaf.GetPageNo() == RootPageNo ? THeldLeafSearch::NoRoom
                                                  : THeldLeafSearch::LastLeafFull;
        case TSpaceLeafSearch::NotUsable:
            break;
    }
    return THeldLeafSearch::Search;
}

bool TVDBBTreePageIndex::AddAlongRecentPath(int32_t SessionID, TVDBBTreePage& Root, int32_t PageNo,
                                            int32_t Delta) {
    // Any page of the path may have been split, merged, freed or rolled
    // back since, by this session or another: only a leaf reached from the
    // root through the child entries the path names belongs to the tree as
    // it is now, and page numbers are unique keys, so an entry there naming
    // PageNo is PageNo's entry.
    const TVDBKeyPath& P = RecentPath;
    if (RecentPageNo != PageNo || P.Count < 2 || P.Entries[0].PageNo != Root.GetPageNo()) {
        return false;
    }
    auto LeadsTo = [](TVDBBTreePage& Node, const TVDBKeyPathEntry& Level, int32_t Child) {
        return !Node.IsLeaf() && Level.EntryNo >= 0 && Level.EntryNo < Node.GetEntryCount() &&
               Node.ChildPageNo(Level.EntryNo) == Child;
    };
    const size_t Deepest = static_cast<size_t>(P.Count - 1);
    if (!LeadsTo(Root, P.Entries[0], P.Entries[1].PageNo)) return false;
    for (size_t Level = 1; Level < Deepest; ++Level) {
        TVDBBTreePage Node(PageManager, &KeyRef, SessionID, P.Entries[Level].PageNo,
                           static_cast<int32_t>(Level));
        if (!LeadsTo(Node, P.Entries[Level], P.Entries[Level + 1].PageNo)) return false;
    }
    TVDBBTreePage Leaf(PageManager, &KeyRef, SessionID, P.Entries[Deepest].PageNo,
                       static_cast<int32_t>(Deepest));
    const int32_t EntryNo = P.Entries[Deepest].EntryNo;
    if (!Leaf.IsLeaf() || EntryNo < 0 || EntryNo >= Leaf.GetEntryCount() ||
        LoadInt32(Leaf.EntryKey(EntryNo)) != PageNo) {
        return false;
    }
    AddToEntry(Leaf, EntryNo, Delta);
    KeepAddedLeaf(SessionID, Leaf, EntryNo, PageNo);
    return true;
}

void TVDBBTreePageIndex::SubtractFromPage(int32_t SessionID, int32_t Delta, int32_t NewValue,
                                          int32_t PageNo) {
    TVDBBTreePage Root = LoadRoot(SessionID, VDBError::PageIndexSubtractNoRoot);
    TVDBKeyPath Path;
    uint8_t Key[4];
    StoreInt32(Key, PageNo);
    if (!Root.Seek(SessionID, true, Path, scEqual, Key)) {
        RaiseInvalidPageNumber(VDBError::PageIndexSubtractUnknown, InvalidPageNumber);
    }
    const uint16_t Stored = GetValue(SessionID, Path);
    int64_t Result = NewValue;
    if (NewValue < 0) {
        if (Stored == 0) {
            throw EVDBException(VDBError::PageIndexSubtractEmpty, "Index error: page is empty");
        }
        Result = int64_t{Stored} - Delta;
    }
    // Taking away more than the page holds means the caller's count is wrong:
    // the entry must not wrap to a large value.
    if (Result < 0) {
        throw EVDBException(VDBError::PageIndexSubtractEmpty, "Index error: page is empty");
    }
    if (Result > MaxPageValue) RaisePageFull();
    if (Result != 0) {
        SetValue(SessionID, Path, static_cast<uint16_t>(Result));
        return;
    }
    uint8_t Payload[2];
    StoreUInt16(Payload, Stored);
    Path.Clear();
    Root.DeleteEntry(SessionID, Key, Path, Payload);
}

int64_t TVDBBTreeRecordPageIndex::RoomBound(int32_t) {
    return RecordsPerPage;
}

bool TVDBBTreeRecordPageIndex::FindPageWithFreeSlot(int32_t SessionID, int32_t& PageNo) {
    return FindPageWithSpace(SessionID, 1, PageNo);
}

void TVDBBTreeRecordPageIndex::AddRecords(int32_t SessionID, int32_t PageNo, int32_t Count) {
    AddToPage(SessionID, Count, PageNo);
}

void TVDBBTreeRecordPageIndex::SetRecordCount(int32_t SessionID, int32_t PageNo, int32_t Count) {
    SubtractFromPage(SessionID, 1, Count, PageNo);
}

bool TVDBBTreeRecordPageIndex::GetFirstPage(int32_t SessionID, int32_t& PageNo) {
    TVDBKeyPath Path;
    if (!GoFirst(SessionID, Path)) return false;
    PageNo = GetPageNo(SessionID, Path);
    return true;
}

bool TVDBBTreeRecordPageIndex::GetLastPage(int32_t SessionID, int32_t& PageNo) {
    TVDBKeyPath Path;
    if (!GoLast(SessionID, Path)) return false;
    PageNo = GetPageNo(SessionID, Path);
    return true;
}

bool TVDBBTreeRecordPageIndex::NeighbourPage(int32_t SessionID, int32_t PageNo, bool Forward,
                                             int32_t UnknownCode, int32_t& Neighbour) {
    TVDBKeyPath Path;
    if (!FindPage(SessionID, PageNo, Path)) RaiseInvalidPageNumber(UnknownCode, InvalidPageNumber);
    if (!(Forward ? Next(SessionID, Path) : Prior(SessionID, Path))) return false;
    Neighbour = GetPageNo(SessionID, Path);
    return true;
}

bool TVDBBTreeRecordPageIndex::GetNextPage(int32_t SessionID, int32_t PageNo, int32_t& NextPageNo) {
    return NeighbourPage(SessionID, PageNo, true, VDBError::PageIndexNextPageUnknown, NextPageNo);
}

bool TVDBBTreeRecordPageIndex::GetPriorPage(int32_t SessionID, int32_t PageNo,
                                            int32_t& PriorPageNo) {
    return NeighbourPage(SessionID, PageNo, false, VDBError::PageIndexPriorPageUnknown,
                         PriorPageNo);
}

bool TVDBBTreeRecordPageIndex::SeekPage(int32_t SessionID, int32_t PageNo, bool After,
                                        int32_t& Found) {
    TVDBBTreePage Root = LoadRoot(SessionID, VDBError::PageIndexFindNoRoot);
    uint8_t Key[4];
    StoreInt32(Key, PageNo);
    TVDBKeyPath Path;
    if (!Root.Seek(SessionID, After, Path, After ? scGreater : scLess, Key)) return false;
    Found = GetPageNo(SessionID, Path);
    return true;
}

bool TVDBBTreeRecordPageIndex::GetPageAfter(int32_t SessionID, int32_t PageNo,
                                            int32_t& NextPageNo) {
    return SeekPage(SessionID, PageNo, true, NextPageNo);
}

bool TVDBBTreeRecordPageIndex::GetPageBefore(int32_t SessionID, int32_t PageNo,
                                             int32_t& PriorPageNo) {
    return SeekPage(SessionID, PageNo, false, PriorPageNo);
}

void TVDBBTreeRecordPageIndex::RecNoToPage(int32_t SessionID, int32_t& PageNo, int32_t& IndexInPage,
                                           int64_t RecNo) {
    TVDBKeyPath Path;
    if (RecNo >= 0 && GoFirst(SessionID, Path)) {
        int64_t Before = 0;
        do {
            const int64_t Total = Before + GetValue(SessionID, Path);
            if (Total > RecNo) {
                PageNo = GetPageNo(SessionID, Path);
                IndexInPage = static_cast<int32_t>(RecNo - Before);
                return;
            }
            Before = Total;
        } while (Next(SessionID, Path));
    }
    throw EVDBException(VDBError::PageIndexRecNoPastEnd,
                        "Cannot set RecNo greater than RecordCount");
}

void TVDBBTreeRecordPageIndex::CountRecordsBefore(int32_t SessionID, int32_t PageNo, int64_t& Count,
                                                  int64_t Add) {
    TVDBKeyPath Path;
    if (!FindPage(SessionID, PageNo, Path)) {
        RaiseInvalidPageNumber(VDBError::PageIndexCountUnknown, InvalidPageNumber);
    }
    int64_t Sum = 0;
    while (Prior(SessionID, Path)) Sum += GetValue(SessionID, Path);
    Count = Sum + Add;
}

int32_t TVDBBTreeRecordPageIndex::CheckRecordCount(int32_t SessionID, int32_t Expected) {
    TVDBKeyPath Path;
    int64_t Sum = 0;
    if (GoFirst(SessionID, Path)) {
        do Sum += GetValue(SessionID, Path);
        while (Next(SessionID, Path));
    }
    if (Sum != Expected) {
        throw EVDBException::CreateFmt(
            VDBError::PageIndexRecordCount,
            "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d, "
            "MostUpdated.RecordCount=%d",
            static_cast<int32_t>(Sum), Expected);
    }
    return static_cast<int32_t>(Sum);
}

int64_t TVDBBTreeBlobPageIndex::RoomBound(int32_t Delta) {
    return int64_t{PageManager->PageSize - PageManager->PageHeaderSize} - 2 - Delta;
}

void TVDBBTreeBlobPageIndex::AddBytes(int32_t SessionID, int32_t Size, int32_t PageNo) {
    AddToPage(SessionID, Size, PageNo);
}

void TVDBBTreeBlobPageIndex::RemoveBytes(int32_t SessionID, int32_t Size, int32_t PageNo) {
    SubtractFromPage(SessionID, Size, -1, PageNo);
}

int32_t TVDBBTreeBlobPageIndex::GetUsedBytes(int32_t SessionID, int32_t PageNo) {
    TVDBKeyPath Path;
    if (!FindPage(SessionID, PageNo, Path)) return -1;
    return GetValue(SessionID, Path);
}
