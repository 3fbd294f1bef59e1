// TVDBDistinctRows: the rows a DISTINCT result (or a union without ALL)
// kept so far, told apart from a new row by hash, and by comparing values
// only where hashes meet.
//
// Each kept row's values are copied into blocks of their own, a text only
// up to its end (not at its declared width), and found through an open
// hash table; a new row costs one hash and, for a repeat, one comparison.
// In a run of repeats (input in order: an index walk, a sorted source) a
// row equal to the one met last is found by one comparison and no hash.
//
// The blocks grow from a small heap block to mapped ones of MappedBlock
// bytes, taken from the memory manager's kept blocks where it has some: the
// first touch of a fresh page, not the copy, was most of a wide DISTINCT's
// own time, and a large page is touched fresh once per 2 MiB.
//
// Values compare as TVDBVariant::Compare compares them (Nulls equal), texts under the engine collation,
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

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/operators/row_values.h"

class TVDBDistinctRows {
public:
    explicit TVDBDistinctRows(int32_t FieldCount);
    ~TVDBDistinctRows();
    TVDBDistinctRows(const TVDBDistinctRows&) = delete;
    TVDBDistinctRows& operator=(const TVDBDistinctRows&) = delete;

    // True, with the row kept, where no row kept before equals Values
    // (FieldCount of them); false for a repeat.
    bool Add(const std::vector<std::unique_ptr<TVDBVariant>>& Values);
    // The bytes of a block of kept rows once they pass the small ones.
    static constexpr int64_t MappedBlock = int64_t{2} << 20;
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
    // A memory-manager block of at least Bytes, charged whole before it is
    // taken (a kept mapped block may be larger); its size in Bytes.
    TMemoryBlock TakeBlock(int64_t& Bytes);
    void Grow();
    // The rows into a table of NewCapacity slots, their hashes made again
    // where a field stopped counting in them.
    void Rehash(size_t NewCapacity, bool Recompute);
    void Take(int64_t Bytes);

    int32_t FieldCount;
    int64_t Count = 0;
    int64_t Charged = 0;
    TSlot* Slots = nullptr;
    size_t Capacity = 0;
    TMemoryBlock SlotBlock;
    int64_t SlotBytes = 0;
    std::vector<TMemoryBlock> Blocks;
    int64_t NextBlock;
    // The row the last Add met (kept or found), and whether it was a
    // repeat: then the next row looks at it first.
    const uint8_t* Last = nullptr;
    bool LastWasRepeat = false;
    uint8_t* Free = nullptr;
    int64_t FreeLeft = 0;
    // Per field: the kind of value met first (0 none yet), and whether a
    // second kind came, when the field no longer counts in the hash.
    std::vector<uint8_t> Kinds;
    std::vector<bool> Mixed;
    TVDBVariant Stored;
};

// The distinct fields of an operator's current row, as the set takes them.
// Where the operator's links stay while it fills its result, a stored
// field's value is borrowed where its record holds it, valid until the
// row moves; any other value is read into a value of its own. A number
// takes the type its result field stores (a union's right member takes the
// left one's type, so 2.5 stored as an integer repeats a 2).
class TVDBDistinctRowReader {
public:
    // FieldNos: the operator's fields, a negative one a Null.
    TVDBDistinctRowReader(TVDBAOBase& Operator, const std::vector<int32_t>& FieldNos,
                          bool LinksStay);
    const std::vector<std::unique_ptr<TVDBVariant>>& Read();

private:
    struct TField {
        uint8_t StoredType = 0;
        TVDBRowField Place;
    };
    bool LinksStay;
    bool Started = false;
    std::vector<TField> Fields;
    std::vector<std::unique_ptr<TVDBVariant>> Values;
};
