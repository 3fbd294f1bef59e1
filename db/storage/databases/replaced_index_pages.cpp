// Proving an index tree a repair replaces to be the table's: see
// replaced_index_pages.h.
#include "db/storage/databases/replaced_index_pages.h"

#include <algorithm>

#include "db/foundation/streams/endian.h"
#include "db/storage/btree/btree_shape.h"
#include "db/storage/btree/key_ref.h"
#include "db/storage/btree/record_index.h"
#include "db/storage/records/disk_record_manager.h"

std::vector<int32_t> ReplacedIndexPages(TVDBDiskRecordManager& Records,
                                        TVDBBTreeRecordIndex& Index, int32_t RootPageNo,
                                        int32_t SessionID,
                                        const std::vector<int32_t>& RecordPages) {
    TVDBPageManager* Pages = Records.GetPageManager();
    return Records.ProveOwnTree(
        SessionID,
        [&](const TVDBTreeShapeCheck& Check, std::vector<int32_t>& Found) {
            return ProveTreeShape(Pages, Index.GetKeyRef(), SessionID, RootPageNo, Check, Found);
        },
        // A leaf entry's payload is its record's ID, the page first.
        [](TVDBBTreePage& Leaf, int32_t Entry) { return LoadInt32(Leaf.EntryPayload(Entry)); },
        [&](int32_t RecordPage) {
            return std::binary_search(RecordPages.begin(), RecordPages.end(), RecordPage);
        });
}
