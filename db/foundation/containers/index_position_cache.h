// A cursor's remembered position in an index: when nothing changed since the
// last step (same index, record and stamp) the B-tree walk resumes from the
// cached key path instead of searching from the root.
//
// The key path is the storage layer's B-tree path class, which lives above
// this layer; the storage layer names the cache it uses with
//   using TVDBIndexPositionCache = TVDBIndexPositionCacheOf<TVDBKeyPath>;
#pragma once

#include <cstdint>
#include <vector>

template <class TKeyPath>
class TVDBIndexPositionCacheOf {
public:
    // Created and freed with the cache.
    TKeyPath KeyPath{};
    int32_t IndexID = -1;
    // The record's page number and slot.
    int32_t RecordPageNo = 0;
    int32_t RecordSlot = 0;
    int32_t Stamp = -1;

    // The payloads (record IDs) of one leaf page of index LeafIndexID,
    // copied whole when the walk first read an entry of it while the stamp
    // was LeafStamp. A walk along that leaf takes each next entry's payload
    // from here instead of loading the page again; under the same index and
    // stamp the page holds what it held when copied.
    std::vector<uint8_t> LeafPayloads;
    int32_t LeafIndexID = -1;
    int32_t LeafPageNo = -1;
    int32_t LeafStamp = -1;
    int32_t LeafEntryCount = 0;
    // That leaf's entries as stored, LeafEntrySize bytes each with the key
    // (LeafKeySize bytes) first, copied with the payloads where the cache
    // keeps them (KeepsLeafKeys). Once the table changed, the entry the
    // position stood on is still known by its key and payload, whatever its
    // record ID names by then.
    std::vector<uint8_t> LeafEntries;
    int32_t LeafEntrySize = 0;
    int32_t LeafKeySize = 0;
    bool KeepsLeafKeys = true;

    // Whether the cache is the position of the record on PageNo / Slot in
    // index Index, taken when the table's change stamp was AtStamp.
    bool Holds(int32_t Index, int32_t AtStamp, int32_t PageNo, int32_t Slot) const {
        return IndexID == Index && Stamp == AtStamp && RecordPageNo == PageNo &&
               RecordSlot == Slot;
    }
};
