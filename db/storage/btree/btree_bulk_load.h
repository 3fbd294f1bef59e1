// Loading an empty B-tree from entries already in key order, bottom-up:
// the leaves filled left to right, then each level of nodes over the one
// below, the last level written into the root page (whose number never
// changes). Building an index this way costs a sort and one write per
// page, where inserting entry by entry searches the tree for each one and
// splits its pages as they fill.
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/btree/btree_page.h"

// Root must be an empty leaf root of the tree. Entries holds Count leaf
// entries (key, then payload, EntrySize bytes each) in the tree's order,
// equal keys in payload order. Every page but the root is new; pages of a
// level hold equal shares, so none is less than half full unless the
// whole level fits in one page.
void LoadSortedEntries(TVDBBTreePage& Root, int32_t SessionID, const std::vector<uint8_t>& Entries,
                       int32_t Count);
