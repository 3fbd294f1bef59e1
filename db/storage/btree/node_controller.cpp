// Node pages: entries that point to child pages, each keyed by the first key
// its child's subtree had when the entry was made.
#include <cstring>
#include <memory>

#include "db/foundation/errors/exception.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/btree/btree_page.h"

namespace {

// Carries B-tree operations from a node page down to its child pages. Inserts and deletes follow
// one child, picked by key and record ID together, while finds and seeks try a range of children
// that FindChildRange works out from the key alone. The caller's key path is shared by the whole
// descent: a node pushes its page number, chosen entry and entry count before it calls the child,
// and the loops that try several children pop that step when a child finds nothing. CheckIntegrity
// uses the same path to notice a page that is its own ancestor. Faults are thrown as exceptions
// naming page and entry.
[[noreturn]] void RaiseNodeIntegrity(int32_t Code, int32_t PageNo, int32_t EntryNo) {
    const char* Message = Code == VDBError::IndexCircularLinks
                              ? "Index integrity violated. Circular links. PageNo=%d EntryNo=%d"
                          : Code == VDBError::IndexPrevLink || Code == VDBError::IndexNextLink
                              ? "Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d"
                              : "Index integrity violated. PageNo=%d EntryNo=%d";
    throw EVDBException::CreateFmt(Code, Message, PageNo, EntryNo);
}

// The child's page number, refused when the walk is deeper than any tree
// can be (children that lead back up).
int32_t CheckedChildPageNo(TVDBBTreePage& Page, int32_t EntryNo) {
    // Depth + 1 is the child's own depth, so the deepest child let through lies at
    // MaxKeyPathLevels - 1.
    if (Page.Depth + 1 >= MaxKeyPathLevels) {
        RaiseNodeIntegrity(VDBError::IndexCircularLinks, Page.GetPageNo(), EntryNo);
    }
    return Page.ChildPageNo(EntryNo);
}

}  // namespace

// The checked page number is dropped: the call is made for its depth check, which has to come
// before the child page is constructed. The returned pointer owns the page.
TBTreePagePtr TVDBBTreeNodeController::LoadChild(int32_t SessionID, int32_t EntryNo) {
    CheckedChildPageNo(*Page, EntryNo);
    return std::make_unique<TVDBBTreePage>(*Page, SessionID, EntryNo);
}

TVDBBTreePage TVDBBTreeNodeController::ChildPage(int32_t SessionID, int32_t EntryNo) {
    CheckedChildPageNo(*Page, EntryNo);
    return TVDBBTreePage(*Page, SessionID, EntryNo);
}

// A node entry is compared by the first entry really stored below it, so each call descends
// through the child to fetch that key and its payload. The result is negative when Key with
// RecordID sorts before that entry; payloads decide only between equal keys.
int32_t TVDBBTreeNodeController::CompareEntryRecordID(bool, int32_t SessionID, int32_t EntryNo,
                                                      const uint8_t* RecordID, uint8_t* Key) {
    TVDBBTreeKeyRef* KeyRef = Page->KeyRef;
    TKeyBuffer FirstKey = KeyRef->AllocKey();
    TKeyBuffer FirstPayload(KeyRef->PayloadSize, 0);
    ChildPage(SessionID, EntryNo).GetFirstEntry(SessionID, FirstKey.data(), FirstPayload.data());
    int32_t R =
        KeyRef->CompareKeys(Key, FirstKey.data(), FirstPayload.data(), RecordID, SessionID, true);
    if (R == 0) R = ComparePayloads(RecordID, FirstPayload.data(), KeyRef->PayloadSize);
    return R;
}

void TVDBBTreeNodeController::InsertEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                                          const uint8_t* Payload) {
    int32_t Outcome = 0;
    int32_t Position = Page->SearchPage(false, SessionID, smAnyEqual, Outcome, 1, Payload, Key);
    // An unmatched search gives the place where Key would go, and the child before it covers Key.
    // With separators 10, 20, 30 at entries 1 to 3, key 25 gives 3 and goes to child 2; key 20 is
    // found at 2 and stays there.
    if (Outcome != soFound) --Position;
    // Pushed before the descent, so that the path lists the pages from the top down.
    Path.Push(Page->GetPageNo(), Position, Page->GetEntryCount());
    ChildPage(SessionID, Position).InsertEntry(SessionID, Key, Path, Payload);
}

// Picks its child as InsertEntry does. RecordID takes part in the search, so among equal
// separators a single child is followed instead of a range.
bool TVDBBTreeNodeController::DeleteEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                                          const uint8_t* RecordID) {
    int32_t Outcome = 0;
    int32_t Position = Page->SearchPage(false, SessionID, smAnyEqual, Outcome, 1, RecordID, Key);
    if (Outcome != soFound) --Position;
    Path.Push(Page->GetPageNo(), Position, Page->GetEntryCount());
    return LoadChild(SessionID, Position)->DeleteEntry(SessionID, Key, Path, RecordID);
}

void TVDBBTreeNodeController::FreePages(int32_t SessionID, bool KeepRoot) {
    for (int32_t I = 0; I < Page->GetEntryCount(); ++I) {
        // Children go first, since this page's entries are what names them. They get KeepRoot as
        // false: only the root itself can be spared.
        LoadChild(SessionID, I)->FreePages(SessionID, false);
    }
    if (Page->IsRoot() && KeepRoot) return;
    Page->RemovePage(SessionID, Page->GetPageNo());
}

void TVDBBTreeNodeController::CheckIntegrity(int32_t SessionID, TVDBKeyPath& Path) {
    TVDBBTreeKeyRef* KeyRef = Page->KeyRef;
    const int32_t Count = Page->GetEntryCount();
    const int32_t PageNo = Page->GetPageNo();
    for (int32_t I = 0; I < Count; ++I) {
        const int32_t ChildNo = Page->ChildPageNo(I);
        // Path holds the ancestors but not yet this page, which is pushed only around the child's
        // check, so a child pointing to its own parent needs the separate comparison.
        if (ChildNo == PageNo || Path.ContainsPage(ChildNo)) {
            RaiseNodeIntegrity(VDBError::IndexCircularLinks, PageNo, I);
        }
        // Loaded without the descent's own check of its place: this check
        // tells each fault by its own code.
        auto Child = std::make_unique<TVDBBTreePage>(Page->PageManager, Page->KeyRef, SessionID,
                                                     CheckedChildPageNo(*Page, I), Page->Depth + 1);
        // Neighbouring children must link to each other in entry order. The outer links of the
        // first and last child lead out of this node and are not compared here.
        if (I > 0 && Child->GetPrevPageNo() != Page->ChildPageNo(I - 1)) {
            RaiseNodeIntegrity(VDBError::IndexPrevLink, PageNo, I);
        }
        if (I + 1 < Count && Child->GetNextPageNo() != Page->ChildPageNo(I + 1)) {
            RaiseNodeIntegrity(VDBError::IndexNextLink, PageNo, I);
        }
        Path.Push(PageNo, I, Count);
        Child->CheckIntegrity(SessionID, Path);
        Path.Pop();
    }
    // Every separator lies between the subtrees on both sides of it; equal
    // keys across the boundary keep their record-ID order.
    const bool ByRecordID = !KeyRef->HasPrefixColumns();
    TKeyBuffer LastKey = KeyRef->AllocKey();
    TKeyBuffer FirstKey = KeyRef->AllocKey();
    TKeyBuffer LastPayload(KeyRef->PayloadSize, 0);
    TKeyBuffer FirstPayload(KeyRef->PayloadSize, 0);
    for (int32_t I = 1; I < Count; ++I) {
        // Equal neighbouring separators are allowed: 10, 10 passes, 10, 9 raises. Entry 0 is left
        // out throughout this loop, as no child lies to its left.
        if (I + 1 < Count && KeyRef->CompareKeys(Page->EntryKey(I), Page->EntryKey(I + 1), nullptr,
                                                 nullptr, SessionID, false) > 0) {
            RaiseNodeIntegrity(VDBError::IndexNodeKeyOrder, PageNo, I);
        }
        TVDBBTreePage(Page->PageManager, Page->KeyRef, SessionID, Page->ChildPageNo(I - 1),
                      Page->Depth + 1)
            .GetLastEntry(SessionID, LastKey.data(), LastPayload.data());
        TVDBBTreePage(Page->PageManager, Page->KeyRef, SessionID, Page->ChildPageNo(I),
                      Page->Depth + 1)
            .GetFirstEntry(SessionID, FirstKey.data(), FirstPayload.data());
        // The separator need not equal a stored key: 20 is accepted between a left child ending at
        // 18 or 20 and a right child starting at 20 or 23.
        if (KeyRef->CompareKeys(LastKey.data(), Page->EntryKey(I), nullptr, nullptr, SessionID,
                                false) > 0) {
            RaiseNodeIntegrity(VDBError::IndexChildLastKey, PageNo, I);
        }
        if (KeyRef->CompareKeys(FirstKey.data(), Page->EntryKey(I), nullptr, nullptr, SessionID,
                                false) < 0) {
            RaiseNodeIntegrity(VDBError::IndexChildFirstKey, PageNo, I);
        }
        // Equal payloads raise too, so one entry cannot stand on both sides. With prefix columns
        // the test is skipped, because keys equal here may differ in full value.
        if (ByRecordID &&
            KeyRef->CompareKeys(LastKey.data(), FirstKey.data(), nullptr, nullptr, SessionID,
                                false) == 0 &&
            ComparePayloads(LastPayload.data(), FirstPayload.data(), KeyRef->PayloadSize) >= 0) {
            RaiseNodeIntegrity(VDBError::IndexNodeRecordIDOrder, PageNo, I);
        }
    }
}

// Sets Low and High, both inclusive, to the children that may hold matching entries. With
// separators 10, 20, 20, 30 at entries 1 to 4 and no prefix columns, key 20 gives children 1 to 3
// for scEqual, 0 to 1 for scLess and 3 to 4 for scGreater.
void TVDBBTreeNodeController::FindChildRange(int32_t SessionID, int32_t Condition, uint8_t* Key,
                                             int32_t& Low, int32_t& High) {
    const int32_t Count = Page->GetEntryCount();
    Low = 0;
    High = Count - 1;
    if (Key == nullptr || Condition == scNone) return;
    int32_t Outcome = 0;
    const int32_t FirstAt =
        Page->SearchPage(false, SessionID, smFirstEqual, Outcome, 1, nullptr, Key);
    const bool Found = Outcome == soFound;
    const bool Uncertain = Page->KeyRef->HasPrefixColumns();
    // Called only where Found is true, so the position it returns is that of an equal separator.
    auto LastEqual = [&] {
        int32_t LastOutcome = 0;
        return Page->SearchPage(false, SessionID, smLastEqual, LastOutcome, 1, nullptr, Key);
    };
    // Without an equal separator FirstAt is where Key would go: the child
    // before it is the one whose range holds Key.
    switch (Condition) {
        case scEqual:
            if (Found) {
                // The child before the first equal separator is included, as its last entries may
                // equal Key as well.
                Low = FirstAt - 1;
                High = LastEqual();
            } else {
                Low = FirstAt - 1;
                High = FirstAt - 1;
            }
            break;
        // With prefix columns a separator equal here may still be greater or
        // smaller by its full value, so entries below or above Key can sit
        // anywhere among the children of equal separators.
        case scLess:
            High = Found && Uncertain ? LastEqual() : FirstAt - 1;
            break;
        case scGreater:
            Low = Found && !Uncertain ? LastEqual() : FirstAt - 1;
            break;
        case scLessOrEqual:
            High = Found ? LastEqual() : FirstAt - 1;
            break;
        case scGreaterOrEqual:
            Low = FirstAt - 1;
            break;
        default:
            break;
    }
    if (Low < 0) Low = 0;
}

// On success the pushed steps stay and lead to the entry; on failure this node's step is popped
// again. RecordID does not narrow the range, it is only handed down.
bool TVDBBTreeNodeController::FindEntry(int32_t SessionID, uint8_t* Key, TVDBKeyPath& Path,
                                        const uint8_t* RecordID) {
    int32_t Low = 0;
    int32_t High = 0;
    FindChildRange(SessionID, scEqual, Key, Low, High);
    const int32_t Count = Page->GetEntryCount();
    for (int32_t I = Low; I <= High; ++I) {
        Path.Push(Page->GetPageNo(), I, Count);
        if (ChildPage(SessionID, I).FindEntry(SessionID, Key, Path, RecordID)) return true;
        Path.Pop();
    }
    return false;
}

bool TVDBBTreeNodeController::GoFirst(int32_t SessionID, TVDBKeyPath& Path) {
    Path.Push(Page->GetPageNo(), 0, Page->GetEntryCount());
    return ChildPage(SessionID, 0).GoFirst(SessionID, Path);
}

bool TVDBBTreeNodeController::GoLast(int32_t SessionID, TVDBKeyPath& Path) {
    const int32_t Count = Page->GetEntryCount();
    // Needs at least one entry: an empty node would give position -1.
    Path.Push(Page->GetPageNo(), Count - 1, Count);
    return ChildPage(SessionID, Count - 1).GoLast(SessionID, Path);
}

bool TVDBBTreeNodeController::Seek(int32_t SessionID, bool First, TVDBKeyPath& Path,
                                   int32_t Condition, uint8_t* Key, uint8_t* Payload) {
    int32_t Low = 0;
    int32_t High = 0;
    FindChildRange(SessionID, Condition, Key, Low, High);
    const int32_t Count = Page->GetEntryCount();
    const int32_t Step = First ? 1 : -1;
    for (int32_t I = First ? Low : High; I >= Low && I <= High; I += Step) {
        Path.Push(Page->GetPageNo(), I, Count);
        if (ChildPage(SessionID, I).Seek(SessionID, First, Path, Condition, Key, Payload)) {
            return true;
        }
        Path.Pop();
    }
    return false;
}

// Reads down to the stored key instead of using entry 0's own key, which may no longer be the
// first key of the subtree.
void TVDBBTreeNodeController::GetFirstKey(int32_t SessionID, uint8_t* Buffer) {
    ChildPage(SessionID, 0).GetFirstKey(SessionID, Buffer);
}

void TVDBBTreeNodeController::GetLastKey(int32_t SessionID, uint8_t* Buffer) {
    ChildPage(SessionID, Page->GetEntryCount() - 1).GetLastKey(SessionID, Buffer);
}

void TVDBBTreeNodeController::GetFirstEntry(int32_t SessionID, uint8_t* KeyBuffer,
                                            uint8_t* PayloadBuffer) {
    ChildPage(SessionID, 0).GetFirstEntry(SessionID, KeyBuffer, PayloadBuffer);
}

void TVDBBTreeNodeController::GetLastEntry(int32_t SessionID, uint8_t* KeyBuffer,
                                           uint8_t* PayloadBuffer) {
    ChildPage(SessionID, Page->GetEntryCount() - 1)
        .GetLastEntry(SessionID, KeyBuffer, PayloadBuffer);
}
