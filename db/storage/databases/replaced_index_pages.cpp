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
    const int32_t Total = Pages->GetTotalPageCount();
    int64_t Entries = 0;
    TVDBTreeShapeCheck Check{
        [&](int32_t PageNo) { return Records.IsUsableTreePage(PageNo, Total); },
        [&](TVDBBTreePage& Leaf) {
            // A leaf entry's payload is its record's ID, the page first.
            const int32_t Count = Leaf.GetEntryCount();
            for (int32_t E = 0; E < Count; ++E) {
                const uint8_t* Payload = Leaf.EntryPayload(E);
                const int32_t RecordPage = LoadInt32(Payload);
                if (!std::binary_search(RecordPages.begin(), RecordPages.end(), RecordPage)) {
                    return false;
                }
            }
            Entries += Count;
            return true;
        }};
    std::vector<int32_t> Found;
    if (!ProveTreeShape(Pages, Index.GetKeyRef(), SessionID, RootPageNo, Check, Found) ||
        Entries == 0) {
        return {};
    }
    return Found;
}
