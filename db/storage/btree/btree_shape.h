// Proving the shape of a stored B-tree without trusting it, for a repair.
//
// The usual walks take a tree's links on trust: a walk along the leaves
// follows the sibling links, a seek goes down through the nodes, and a
// damaged tree can lead the two to different pages, to pages of another
// tree, or back up. A repair first proves the shape: read level by level
// from the root, every level is a chain of tree pages linked both ways in
// the order the level above names them, no page is met twice, all leaves
// are at one depth, and the keys of each page lie within the range its
// parent's entries give it. Only then do a seek and a walk along the leaves
// reach the same pages.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "db/storage/btree/btree_page.h"

struct TVDBTreeShapeCheck {
    // Whether a page number may be read at all (within the file, not a map
    // page, in use).
    std::function<bool(int32_t PageNo)> IsUsablePage;
    // Asked about every leaf once its header and order passed; false
    // refuses the tree.
    std::function<bool(TVDBBTreePage& Leaf)> IsOwnLeaf;
};

// Whether the tree under RootPageNo has a sound shape; its pages, root
// first, level by level, in Pages. Never raises for a damaged tree.
bool ProveTreeShape(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                    int32_t RootPageNo, const TVDBTreeShapeCheck& Check,
                    std::vector<int32_t>& Pages);
