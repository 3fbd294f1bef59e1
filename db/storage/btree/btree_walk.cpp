// Stepping along the levels of a tree and reading the entry a path names.
#include "db/storage/btree/btree_walk.h"

#include "db/foundation/errors/exception.h"

namespace {

[[noreturn]] void RaiseInvalidPosition(int32_t Code) {
    throw EVDBException(Code, "Index error: invalid position");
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
    // Worked on a copy, so a failure half-way leaves the caller's position.
    TVDBKeyPath Moved;
    Moved.Assign(Path);
    Moved.Entries[static_cast<size_t>(Level)].EntryNo += Forward ? 1 : -1;
    for (int32_t Below = Level + 1; Below < Moved.Count; ++Below) {
        TVDBKeyPathEntry& E = Moved.Entries[static_cast<size_t>(Below)];
        const int32_t Neighbour = [&] {
            TBTreePagePtr Held = TVDBBTreePage::LoadPage(PageManager, KeyRef, SessionID, E.PageNo);
            return Forward ? Held->GetNextPageNo() : Held->GetPrevPageNo();
        }();
        if (Neighbour == -1) {
            throw EVDBException(Codes.NoSibling, "Index error: invalid page number");
        }
        TBTreePagePtr Next = TVDBBTreePage::LoadPage(PageManager, KeyRef, SessionID, Neighbour);
        const int32_t Count = Next->GetEntryCount();
        if (Count == 0) RaiseInvalidPosition(Codes.NoPosition);
        E = TVDBKeyPathEntry{Neighbour, Forward ? 0 : Count - 1, Count};
    }
    Path.Assign(Moved);
    return true;
}

TBTreePagePtr LoadLeafAt(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                         const TVDBKeyPath& Path, int32_t NoPositionCode) {
    if (Path.Count <= 0) RaiseInvalidPosition(NoPositionCode);
    const TVDBKeyPathEntry& E = Path.Deepest();
    TBTreePagePtr Leaf = TVDBBTreePage::LoadPage(PageManager, KeyRef, SessionID, E.PageNo);
    if (!Leaf->IsLeaf() || E.EntryNo < 0 || E.EntryNo >= Leaf->GetEntryCount()) {
        RaiseInvalidPosition(NoPositionCode);
    }
    return Leaf;
}
