// Inserts of growing keys: straight to the end of the last leaf while the
// tree around it cannot have changed.
#include <cstring>

#include "db/storage/btree/record_index.h"

bool TVDBBTreeRecordIndex::AppendToLastLeaf(int32_t SessionID, uint8_t* Key,
                                            const uint8_t* RecordID) {
    // A key that stores a prefix may be ordered by its record's full value,
    // which the walk down settles on every level.
    if (LastLeafPageNo < 0 || Keys().HasPrefixColumns()) return false;
    TVDBPageManager* const Manager = Pages();
    TVDBPage* const Kept =
        Manager->BorrowKeptChange(SessionID, LastLeaf.Find(SessionID, LastLeafPageNo));
    if (Kept == nullptr) return false;
    TVDBBTreePage Leaf(Manager, &Keys(), Kept);
    // No page entered or left the lists since the leaf was kept, so no page
    // of the tree split (a split takes a page), and a merge or a collapse
    // would have given the leaf up: the tree still has it. The page itself
    // may have changed (entries added or removed by another cursor, a
    // rollback's images): it is read afresh. The last leaf of a level has
    // no next one; a key above its last entry by the key columns alone is
    // above every key of the tree, and the walk down would reach this leaf
    // by the last child of every level and add the key at its end.
    const int32_t Count = Leaf.GetEntryCount();
    if (!Leaf.IsLeaf() || Leaf.IsRoot() || Leaf.GetNextPageNo() != -1 ||
        Leaf.GetKeySize() != Keys().KeySize || Count == 0 || !Leaf.EntryFits()) {
        return false;
    }
    uint8_t* const Last = Leaf.EntryKey(Count - 1);
    if (Keys().CompareKeys(Key, Last, Last + Leaf.GetKeySize(), nullptr, SessionID, true) <= 0) {
        return false;
    }
    Leaf.InsertRaw(Count, Key, RecordID);
    Leaf.SetDirty(true);
    LastLeafUsed = true;
    return true;
}

void TVDBBTreeRecordIndex::KeepLastLeaf(int32_t SessionID, const TVDBKeyPath& Path,
                                        const uint8_t* RecordID) {
    // A leaf that split pushed no level of its own: Path then ends on a node,
    // which the checks below refuse.
    if (Path.Count < 2) return;
    const TVDBKeyPathEntry& At = Path.Deepest();
    if (At.EntryNo != At.EntryCount - 1) return;
    if (!LastLeafUsed && ++KeepMisses % KeepAfterMisses != 0) return;
    TVDBPageManager* const Manager = Pages();
    TVDBBTreePage Leaf(Manager, &Keys(), SessionID, At.PageNo);
    const int32_t Count = Leaf.GetEntryCount();
    if (!Leaf.IsLeaf() || Leaf.GetNextPageNo() != -1 || Count != At.EntryCount ||
        std::memcmp(Leaf.EntryPayload(Count - 1), RecordID, Keys().PayloadSize) != 0) {
        LastLeaf.Forget();
        return;
    }
    LastLeaf.Keep(*Manager, SessionID, Leaf.Page);
    LastLeafPageNo = At.PageNo;
    LastLeafUsed = false;
}
