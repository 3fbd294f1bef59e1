// The shape proof of a stored B-tree: see btree_shape.h.
#include "db/storage/btree/btree_shape.h"

#include <optional>
#include <set>
#include <utility>

#include "db/foundation/errors/exception.h"
#include "db/storage/btree/key_path.h"

namespace {

using TKeyBytes = std::vector<uint8_t>;

// A page of the level being read and the key range its parent gives it:
// from Lower (none for the leftmost child of each node on the way down)
// up to but not including Upper (none on the right edge).
struct TPlacedPage {
    int32_t PageNo;
    std::optional<TKeyBytes> Lower;
    std::optional<TKeyBytes> Upper;
};

TKeyBytes KeyAt(TVDBBTreePage& Page, int32_t EntryNo) {
    const uint8_t* Key = Page.EntryKey(EntryNo);
    return TKeyBytes(Key, Key + Page.GetKeySize());
}

bool WithinRange(TVDBBTreePage& Page, const TPlacedPage& Placed, int32_t SessionID) {
    const int32_t Count = Page.GetEntryCount();
    if (Count == 0) return true;
    TVDBBTreeKeyRef* KeyRef = Page.KeyRef;
    if (Placed.Lower) {
        TKeyBytes First = KeyAt(Page, 0);
        if (KeyRef->CompareKeys(First.data(), Placed.Lower->data(), nullptr, nullptr, SessionID,
                                false) < 0) {
            return false;
        }
    }
    if (Placed.Upper) {
        TKeyBytes Last = KeyAt(Page, Count - 1);
        if (KeyRef->CompareKeys(Last.data(), Placed.Upper->data(), nullptr, nullptr, SessionID,
                                false) > 0) {
            return false;
        }
    }
    return true;
}

bool ProveLevels(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                 int32_t RootPageNo, const TVDBTreeShapeCheck& Check,
                 std::vector<int32_t>& Pages) {
    std::vector<TPlacedPage> Level{{RootPageNo, std::nullopt, std::nullopt}};
    std::set<int32_t> Seen;
    for (int32_t Depth = 0; Depth < MaxKeyPathLevels; ++Depth) {
        std::vector<TPlacedPage> Below;
        bool Leaves = false;
        for (size_t I = 0; I < Level.size(); ++I) {
            const TPlacedPage& Placed = Level[I];
            if (!Check.IsUsablePage(Placed.PageNo) || !Seen.insert(Placed.PageNo).second) {
                return false;
            }
            // The header is checked as the page is read.
            TVDBBTreePage Page(PageManager, KeyRef, SessionID, Placed.PageNo);
            const int32_t Prev = I == 0 ? -1 : Level[I - 1].PageNo;
            const int32_t Next = I + 1 == Level.size() ? -1 : Level[I + 1].PageNo;
            if (Page.IsRoot() != (Depth == 0) || Page.GetPrevPageNo() != Prev ||
                Page.GetNextPageNo() != Next) {
                return false;
            }
            if (I == 0) Leaves = Page.IsLeaf();
            if (Page.IsLeaf() != Leaves || !WithinRange(Page, Placed, SessionID)) return false;
            Pages.push_back(Placed.PageNo);
            if (Leaves) {
                TVDBKeyPath Unused;
                Page.CheckIntegrity(SessionID, Unused);
                if (!Check.IsOwnLeaf(Page)) return false;
                continue;
            }
            const int32_t Count = Page.GetEntryCount();
            for (int32_t E = 0; E < Count; ++E) {
                TPlacedPage Child{Page.ChildPageNo(E), E == 0 ? Placed.Lower : KeyAt(Page, E),
                                  E + 1 == Count ? Placed.Upper : KeyAt(Page, E + 1)};
                Below.push_back(std::move(Child));
            }
        }
        if (Leaves) return true;
        Level = std::move(Below);
    }
    // Deeper than any tree can be.
    return false;
}

}  // namespace

bool ProveTreeShape(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                    int32_t RootPageNo, const TVDBTreeShapeCheck& Check,
                    std::vector<int32_t>& Pages) {
    Pages.clear();
    try {
        if (ProveLevels(PageManager, KeyRef, SessionID, RootPageNo, Check, Pages)) return true;
    } catch (const EVDBException&) {
        // A page that cannot be read, or whose header or order fails.
    }
    Pages.clear();
    return false;
}
