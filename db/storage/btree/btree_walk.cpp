// Stepping along the levels of a tree and reading the entry a path names.
#include "db/storage/btree/btree_walk.h"

#include <cstring>

#include "db/foundation/errors/exception.h"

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
        E = TVDBKeyPathEntry{Neighbour, Forward ? 0 : Count - 1, Count};
    }
    Path.Assign(Moved);
    return true;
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
    std::memcpy(Payload, Leaf.EntryPayload(E.EntryNo), static_cast<size_t>(KeyRef->PayloadSize));
}
