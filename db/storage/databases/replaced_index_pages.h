// The pages of an index tree a repair replaces, given back only when the old
// tree proves to be the table's.
//
// B-tree pages name no owner: a tree reached through a damaged root could
// be another table's, and freeing its pages would destroy that table's
// index. So the old tree is taken only when its shape is sound
// (btree_shape.h), no leaf entry names a record page of another table and
// some name the table's own (listed, or by a header that names the table:
// also a page the repair drops); of a tree with no entry only a lone root is
// taken, the root the table's own checked definitions name
// (TVDBDiskRecordManager::ProveOwnTree).
#pragma once

#include <cstdint>
#include <vector>

class TVDBBTreeRecordIndex;
class TVDBDiskRecordManager;

// The old tree's pages, or none when it does not prove to be the table's.
// RecordPages are the table's record pages in ascending order.
std::vector<int32_t> ReplacedIndexPages(TVDBDiskRecordManager& Records,
                                        TVDBBTreeRecordIndex& Index, int32_t RootPageNo,
                                        int32_t SessionID,
                                        const std::vector<int32_t>& RecordPages);
