// Bottom-up loading of an empty B-tree from sorted entries.
#include "db/storage/btree/btree_bulk_load.h"

#include <cstring>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/btree/btree_errors.h"

namespace {

// One level under construction: the entries of the level above it, each
// a child's first key and its page number.
struct TLevelEntries {
    std::vector<uint8_t> Bytes;
    int32_t Count = 0;
};

int32_t Capacity(const TVDBBTreePage& Root, int32_t EntrySize) {
    return (Root.DataSize() - Root.DataHeaderSize()) / EntrySize;
}

// Writes Count entries of Source, EntrySize bytes each, as one level of
// new pages linked left to right; returns the entries of the level above.
TLevelEntries WriteLevel(TVDBBTreePage& Root, int32_t SessionID, const uint8_t* Source,
                         int32_t Count, int32_t EntrySize, bool Leaf) {
    const int32_t KeySize = Root.KeyRef->KeySize;
    const int32_t Pages = (Count + Capacity(Root, EntrySize) - 1) / Capacity(Root, EntrySize);
    TLevelEntries Above;
    Above.Bytes.assign(static_cast<size_t>(Pages) * (KeySize + NodePayloadSize), 0);
    TBTreePagePtr Previous;
    int32_t Done = 0;
    for (int32_t P = 0; P < Pages; ++P) {
        // Equal shares, the remainder spread over the first pages.
        const int32_t Share = Count / Pages + (P < Count % Pages ? 1 : 0);
        TBTreePagePtr Page = Root.NewPage(SessionID);
        Page->SetIsLeaf(Leaf);
        Page->SetRootMark(true);
        Page->SetKeySize(KeySize);
        Page->SetEntries(Source + static_cast<size_t>(Done) * EntrySize, Share);
        if (Previous) {
            Page->SetPrevPageNo(Previous->GetPageNo());
            Previous->SetNextPageNo(Page->GetPageNo());
            Previous->SetDirty(true);
        }
        Page->SetDirty(true);
        uint8_t* Entry = Above.Bytes.data() + static_cast<size_t>(P) * (KeySize + NodePayloadSize);
        // The leftmost entry of a level keys nothing: a search in a node
        // starts at its second entry.
        if (P > 0) std::memcpy(Entry, Page->EntryKey(0), static_cast<size_t>(KeySize));
        StoreInt32(Entry + KeySize, Page->GetPageNo());
        Done += Share;
        Previous = std::move(Page);
    }
    Above.Count = Pages;
    return Above;
}

}  // namespace

void LoadSortedEntries(TVDBBTreePage& Root, int32_t SessionID, const std::vector<uint8_t>& Entries,
                       int32_t Count) {
    if (!Root.IsRoot() || !Root.IsLeaf() || Root.GetEntryCount() != 0) {
        throw EVDBException(VDBError::IndexRangeParams, "Index error: invalid params");
    }
    const int32_t LeafSize = Root.EntrySize();
    if (Count < 0 || Entries.size() < static_cast<size_t>(Count) * LeafSize) {
        throw EVDBException(VDBError::IndexRangeParams, "Index error: invalid params");
    }
    if (Count == 0) return;
    Root.CheckKeyFits();
    if (Count <= Capacity(Root, LeafSize)) {
        Root.SetEntries(Entries.data(), Count);
        Root.SetDirty(true);
        return;
    }
    const int32_t NodeSize = Root.KeyRef->KeySize + NodePayloadSize;
    TLevelEntries Level = WriteLevel(Root, SessionID, Entries.data(), Count, LeafSize, true);
    while (Level.Count > Capacity(Root, NodeSize)) {
        Level = WriteLevel(Root, SessionID, Level.Bytes.data(), Level.Count, NodeSize, false);
    }
    Root.SetIsLeaf(false);
    Root.SetEntries(Level.Bytes.data(), Level.Count);
    Root.SetDirty(true);
}
