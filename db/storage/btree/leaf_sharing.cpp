// An overflowing leaf shares with a neighbour before it splits.
//
// Keys that arrive from everywhere at once (every customer receives a row in
// turn) fill all leaves together, so they all overflow together too: split
// in halves, the index swings between half and wholly full with the row
// count, and spends half a page per leaf at its low points. A leaf that
// overflows gives entries to a neighbour with room instead, and two full
// neighbours become three pages two-thirds full, so a leaf that shared is
// left about two thirds full at least.
//
// Only a neighbour under the same parent takes part: the one separator that
// moves (the first key of the right page of the two) is then an entry of
// that parent, rewritten in place, and the keys below every other
// separator stay as they were. Entries keep their order; a separator is the
// exact first key of the page to its right, as after a split. The pages are
// what a split writes (links, separators, the format), so files read the
// same with the code before, and a crash leaves the pages of the last commit
// as it does after any split.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "db/storage/btree/btree_page.h"

namespace {

// Moves entries between the neighbours A | B (one of them overflowing, the
// other with room) until they hold about as many each, and makes the first
// key of B its separator, Parent's entry SeparatorNo.
void Balance(TVDBBTreePage& A, TVDBBTreePage& B, TVDBBTreePage& Parent, int32_t SeparatorNo) {
    const int32_t CountA = A.GetEntryCount();
    const int32_t CountB = B.GetEntryCount();
    const int32_t Total = CountA + CountB;
    // Total fits the two (the one with room takes what the other cannot).
    int32_t KeptOnA = Total / 2;
    if (KeptOnA > A.Capacity()) KeptOnA = A.Capacity();
    if (Total - KeptOnA > B.Capacity()) KeptOnA = Total - B.Capacity();
    if (KeptOnA > CountA) {
        A.AppendEntriesFrom(B, 0, KeptOnA - CountA);
        B.RemoveFirstEntries(KeptOnA - CountA);
    } else if (KeptOnA < CountA) {
        B.PrependEntriesFrom(A, KeptOnA, CountA - KeptOnA);
        A.SetEntryCount(KeptOnA);
    }
    Parent.SetEntryKey(SeparatorNo, B.EntryKey(0));
    A.SetDirty(true);
    B.SetDirty(true);
    Parent.SetDirty(true);
}

}  // namespace

bool TVDBBTreePage::ShareWithSibling(int32_t SessionID, TVDBKeyPath& Path) {
    // The walk down recorded the parent and this page's entry in it.
    if (!IsLeaf() || IsRoot() || Path.Level < 1 || Path.Level > Path.Count) return false;
    TVDBKeyPathEntry& Up = Path.Entries[static_cast<size_t>(Path.Level - 1)];
    // The pages taken part are held in this frame, none on the heap.
    TVDBBTreePage Parent(PageManager, KeyRef, SessionID, Up.PageNo);
    const int32_t Here = Up.EntryNo;
    const int32_t Children = Parent.GetEntryCount();
    if (Parent.IsLeaf() || Here < 0 || Here >= Children ||
        Parent.ChildPageNo(Here) != GetPageNo()) {
        return false;
    }
    // A neighbour whose links and header do not agree with this page is
    // left alone: the split that follows touches it no more than before.
    using THeld = std::optional<TVDBBTreePage>;
    auto Neighbour = [&](THeld& Page, int32_t EntryNo, bool OnTheLeft) {
        if (EntryNo < 0 || EntryNo >= Children) return;
        const int32_t PageNo = Parent.ChildPageNo(EntryNo);
        if (PageNo != (OnTheLeft ? GetPrevPageNo() : GetNextPageNo())) return;
        Page.emplace(PageManager, KeyRef, SessionID, PageNo);
        if (!Page->IsLeaf() || Page->IsRoot() || Page->EntrySize() != EntrySize() ||
            Page->GetEntryCount() == 0 ||
            (OnTheLeft ? Page->GetNextPageNo() : Page->GetPrevPageNo()) != GetPageNo()) {
            Page.reset();
        }
    };
    // A neighbour with room for only a few would take them and overflow
    // again a few inserts later; such a one counts as full. Below a
    // sixteenth of a page the moves cost more instructions than the pages
    // they spare are worth (the bench's customer index: 648 pages with any
    // room taken, 667 with a sixteenth, 685 with an eighth; 1.1 %, 0.25 %
    // and 0.16 % more instructions a row inserted than halving splits).
    const int32_t MinRoom = std::max(1, Capacity() / 16);
    auto HasRoom = [&](const THeld& Page) {
        return Page.has_value() && Page->Capacity() - Page->GetEntryCount() >= MinRoom;
    };
    THeld Left;
    Neighbour(Left, Here - 1, true);
    if (HasRoom(Left)) {
        Balance(*Left, *this, Parent, Here);
        return true;
    }
    THeld Right;
    Neighbour(Right, Here + 1, false);
    if (HasRoom(Right)) {
        Balance(*this, *Right, Parent, Here + 1);
        return true;
    }
    // Both neighbours full (or the only one): the two pages A | B and a new
    // one between them take a third each.
    TVDBBTreePage* A = this;
    TVDBBTreePage* B = nullptr;
    int32_t SeparatorNo = Here + 1;
    if (Left.has_value()) {
        A = &*Left;
        B = this;
        SeparatorNo = Here;
    } else if (Right.has_value()) {
        B = &*Right;
    } else {
        return false;
    }
    const int32_t CountA = A->GetEntryCount();
    const int32_t Total = CountA + B->GetEntryCount();
    const int32_t OnA = Total / 3;
    const int32_t OnMiddle = (Total - OnA) / 2;
    const int32_t OnB = Total - OnA - OnMiddle;
    // The middle page takes A's header and so its capacity.
    if (OnA < 1 || OnMiddle < 1 || OnA > A->Capacity() || OnMiddle > A->Capacity() ||
        OnB > B->Capacity()) {
        return false;
    }
    // The new page first: a failure to take one leaves every page as it was.
    TBTreePagePtr Middle = NewPage(SessionID);
    const int32_t Size = EntrySize();
    // Every byte is written before it is read: no clearing.
    const auto All =
        std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(Total) * Size);
    std::memcpy(All.get(), A->EntryKey(0), static_cast<size_t>(CountA) * Size);
    std::memcpy(All.get() + static_cast<size_t>(CountA) * Size, B->EntryKey(0),
                static_cast<size_t>(Total - CountA) * Size);
    Middle->CopyEntriesFrom(*A, 0, 0);
    Middle->SetEntries(All.get() + static_cast<size_t>(OnA) * Size, OnMiddle);
    A->SetEntries(All.get(), OnA);
    B->SetEntries(All.get() + static_cast<size_t>(OnA + OnMiddle) * Size, OnB);
    const int32_t MiddleNo = Middle->GetPageNo();
    Middle->SetPrevPageNo(A->GetPageNo());
    Middle->SetNextPageNo(B->GetPageNo());
    A->SetNextPageNo(MiddleNo);
    B->SetPrevPageNo(MiddleNo);
    A->SetDirty(true);
    B->SetDirty(true);
    Middle->SetDirty(true);
    Parent.SetEntryKey(SeparatorNo, B->EntryKey(0));
    Parent.SetDirty(true);
    const TKeyBuffer MiddleKey(Middle->EntryKey(0), Middle->EntryKey(0) + GetKeySize());
    Middle.reset();
    Left.reset();
    Right.reset();
    // The middle page's entry goes right after A's, as a split of A would
    // put its right half; a parent that overflows splits as usual.
    Up.EntryNo = SeparatorNo - 1;
    Path.LevelUp();
    Parent.InsertChildEntry(SessionID, MiddleKey.data(), Path, MiddleNo);
    Path.LevelDown();
    return true;
}
