// TVDBDistinctRows: the rows a DISTINCT result (or a union without ALL)
// kept so far, told apart from a new row by hash, and by comparing values
// only where hashes meet.
//
// Each kept row's values are copied into blocks of their own, a text only
// up to its end (not at its declared width), and found through an open
// hash table; a new row costs one hash and, for a repeat, one comparison.
// Values compare as the result's adjacent-row check compares them
// (TVDBVariant::Compare, Nulls equal), texts under the engine collation,
// so the hash of a text is that of its primary weights: texts the
// collation calls equal hash alike. A field whose values come in two kinds
// (a text on one side of a union, a number on the other) stops counting in
// the hash, and the rows kept are hashed again without it.
//
// Every block and the table are charged to the result budget before they
// are taken (30613 past it) and given back when the set goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/foundation/values/vdb_variant.h"

class TVDBDistinctRows {
public:
    explicit TVDBDistinctRows(int32_t FieldCount);
    ~TVDBDistinctRows();
    TVDBDistinctRows(const TVDBDistinctRows&) = delete;
    TVDBDistinctRows& operator=(const TVDBDistinctRows&) = delete;

    // True, with the row kept, where no row kept before equals Values
    // (FieldCount of them); false for a repeat.
    bool Add(const std::vector<std::unique_ptr<TVDBVariant>>& Values);
    int64_t GetCount() const { return Count; }
    // The bytes charged to the result budget now.
    int64_t GetCharged() const { return Charged; }

private:
    struct TSlot {
        uint64_t Hash = 0;
        const uint8_t* Row = nullptr;
    };
    uint64_t HashRow(const std::vector<std::unique_ptr<TVDBVariant>>& Values);
    uint64_t HashStoredRow(const uint8_t* Row);
    uint64_t HashValue(const TVDBVariant& Value, int32_t Field) const;
    bool SameRow(const uint8_t* Row, const std::vector<std::unique_ptr<TVDBVariant>>& Values);
    // Notes each value's kind; true where a field met a second kind.
    bool NoteKinds(const std::vector<std::unique_ptr<TVDBVariant>>& Values);
    const uint8_t* Store(const std::vector<std::unique_ptr<TVDBVariant>>& Values);
    uint8_t* Reserve(int64_t Bytes);
    void Grow();
    // The rows into a table of NewCapacity slots, their hashes made again
    // where a field stopped counting in them.
    void Rehash(size_t NewCapacity, bool Recompute);
    void Take(int64_t Bytes);

    int32_t FieldCount;
    int64_t Count = 0;
    int64_t Charged = 0;
    std::vector<TSlot> Slots;
    std::vector<std::unique_ptr<uint8_t[]>> Blocks;
    uint8_t* Free = nullptr;
    int64_t FreeLeft = 0;
    // Per field: the kind of value met first (0 none yet), and whether a
    // second kind came, when the field no longer counts in the hash.
    std::vector<uint8_t> Kinds;
    std::vector<bool> Mixed;
    TVDBVariant Stored;
};
