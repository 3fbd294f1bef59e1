// Stepping along the levels of a tree and reading the entry a path names.
#include "db/storage/btree/btree_walk.h"

#include <cstring>

#include "db/foundation/errors/exception.h"
#include "db/storage/btree/btree_errors.h"

namespace {

[[noreturn]] void RaiseInvalidPosition(int32_t Code) {
    throw EVDBException(Code, "Index error: invalid position");
}

}  // namespace

namespace {

// The deepest level of Path; NoPositionCode for an empty path.
const TVDBKeyPathEntry& DeepestLevel(const TVDBKeyPath& Path, int32_t NoPositionCode) {
    if (Path.Count <= 0) RaiseInvalidPosition(NoPositionCode);
    return Path.Deepest();
}

// NoPositionCode unless Leaf is a leaf that still has the entry E names.
void CheckLeafEntry(TVDBBTreePage& Leaf, const TVDBKeyPathEntry& E, int32_t NoPositionCode) {
    if (!Leaf.IsLeaf() || E.EntryNo < 0 || E.EntryNo >= Leaf.GetEntryCount()) {
        RaiseInvalidPosition(NoPositionCode);
    }
}

}  // namespace

bool StepKeyPath(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                 TVDBKeyPath& Path, bool Forward, const TStepErrorCodes& Codes) {
    if (Path.Count <= 0) RaiseInvalidPosition(Codes.NoPosition);
    int32_t Level = Path.Count - 1;
    for (; Level >= 0; --Level) {
        const TVDBKeyPathEntry& E = Path.Entries[static_cast<size_t>(Level)];
        if (Forward ? E.EntryNo < E.EntryCount - 1 : E.EntryNo > 0) break;
    }
    if (Level < 0) return false;
    // A step inside the leaf reads no page and cannot fail.
    if (Level == Path.Count - 1) {
        Path.Entries[static_cast<size_t>(Level)].EntryNo += Forward ? 1 : -1;
        return true;
    }
    // Worked on a copy, so a failure half-way leaves the caller's position.
    TVDBKeyPath Moved;
    Moved.Assign(Path);
    Moved.Entries[static_cast<size_t>(Level)].EntryNo += Forward ? 1 : -1;
    for (int32_t Below = Level + 1; Below < Moved.Count; ++Below) {
        TVDBKeyPathEntry& E = Moved.Entries[static_cast<size_t>(Below)];
        const int32_t Neighbour = [&] {
            TVDBBTreePage Held(PageManager, KeyRef, SessionID, E.PageNo);
            return Forward ? Held.GetNextPageNo() : Held.GetPrevPageNo();
        }();
        if (Neighbour == -1) {
            throw EVDBException(Codes.NoSibling, "Index error: invalid page number");
        }
        TVDBBTreePage Next(PageManager, KeyRef, SessionID, Neighbour);
        const int32_t Count = Next.GetEntryCount();
        if (Count == 0) RaiseInvalidPosition(Codes.NoPosition);
        // A neighbour links back to the page it is reached from, and is no
        // root: anything else is a link into another place of the tree.
        if ((Forward ? Next.GetPrevPageNo() : Next.GetNextPageNo()) != E.PageNo || Next.IsRoot()) {
            throw EVDBException(Forward ? VDBError::IndexPrevLink : VDBError::IndexNextLink,
                                "Index integrity violated. Invlaid leaf link");
        }
        E = TVDBKeyPathEntry{Neighbour, Forward ? 0 : Count - 1, Count};
    }
    Path.Assign(Moved);
    return true;
}

namespace {

// SeekEntryPlace below Page, a page of the tree at Depth: each child is held
// on the stack while the level below is searched, and checked against its
// place in its parent first.
bool SeekEntryBelow(TVDBBTreePage& Page, TVDBBTreeKeyRef* KeyRef, int32_t SessionID, uint8_t* Key,
                    const uint8_t* RecordID, TVDBKeyPath& Path, bool& Exact) {
    const int32_t PayloadSize = KeyRef->PayloadSize;
    const int32_t PageNo = Page.GetPageNo();
    const int32_t Count = Page.GetEntryCount();
    if (Count == 0) {
        Path.Clear();
        return false;
    }
    if (Page.IsLeaf()) {
        int32_t Outcome = 0;
        const int32_t At = Page.SearchPage(true, SessionID, smAnyEqual, Outcome, 0, RecordID, Key);
        Exact = Outcome == soFound;
        Path.Push(PageNo, Exact ? At : At - 1, Count);
        return true;
    }
    // The sign of the entry against the start of child I's subtree: a
    // separator of an equal key leaves it to the child's first entry, by
    // full values (the searched side's from the image its key was built
    // from, never read by a record ID that may name another record by now)
    // and record IDs.
    const auto Against = [&](int32_t I) {
        int32_t R = KeyRef->CompareKeys(Key, Page.EntryKey(I), nullptr, nullptr, SessionID, false);
        if (R != 0) return R;
        TKeyBuffer FirstKey = KeyRef->AllocKey();
        TKeyBuffer FirstPayload(static_cast<size_t>(PayloadSize), 0);
        TVDBBTreePage(Page, SessionID, I)
            .GetFirstEntry(SessionID, FirstKey.data(), FirstPayload.data());
        R = KeyRef->CompareKeys(Key, FirstKey.data(), FirstPayload.data(), nullptr, SessionID,
                                true);
        return R != 0 ? R : ComparePayloads(RecordID, FirstPayload.data(), PayloadSize);
    };
    // The last child whose subtree starts at or before the entry; entry 0
    // leads to the keys below every separator.
    int32_t At = 0;
    for (int32_t Lo = 1, Hi = Count - 1; Lo <= Hi;) {
        const int32_t Middle = (Lo + Hi) / 2;
        if (Against(Middle) >= 0) {
            At = Middle;
            Lo = Middle + 1;
        } else {
            Hi = Middle - 1;
        }
    }
    // Path.Push refuses a level past the deepest a tree can have, so links
    // that run in a circle end the descent.
    Path.Push(PageNo, At, Count);
    TVDBBTreePage Child(Page, SessionID, At);
    return SeekEntryBelow(Child, KeyRef, SessionID, Key, RecordID, Path, Exact);
}

}  // namespace

bool SeekEntryPlace(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                    int32_t RootPageNo, uint8_t* Key, const uint8_t* RecordID, TVDBKeyPath& Path,
                    bool& Exact) {
    Path.Clear();
    Exact = false;
    TVDBBTreePage Root(PageManager, KeyRef, SessionID, RootPageNo, 0);
    if (!Root.IsRoot())
        throw EVDBException(VDBError::IndexPageHeaderInvalid, "Index integrity violated");
    return SeekEntryBelow(Root, KeyRef, SessionID, Key, RecordID, Path, Exact);
}

TBTreePagePtr LoadLeafAt(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                         const TVDBKeyPath& Path, int32_t NoPositionCode) {
    const TVDBKeyPathEntry& E = DeepestLevel(Path, NoPositionCode);
    auto Leaf = std::make_unique<TVDBBTreePage>(PageManager, KeyRef, SessionID, E.PageNo);
    CheckLeafEntry(*Leaf, E, NoPositionCode);
    return Leaf;
}

void ReadLeafEntry(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                   const TVDBKeyPath& Path, int32_t NoPositionCode, uint8_t* Key,
                   uint8_t* Payload) {
    const TVDBKeyPathEntry& E = DeepestLevel(Path, NoPositionCode);
    TVDBBTreePage Leaf(PageManager, KeyRef, SessionID, E.PageNo);
    CheckLeafEntry(Leaf, E, NoPositionCode);
    if (Key != nullptr) {
        std::memcpy(Key, Leaf.EntryKey(E.EntryNo), static_cast<size_t>(Leaf.GetKeySize()));
    }
    if (Payload != nullptr) {
        std::memcpy(Payload, Leaf.EntryPayload(E.EntryNo),
                    static_cast<size_t>(KeyRef->PayloadSize));
    }
}
