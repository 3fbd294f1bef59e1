// TResultRowPlan: a result row whose every field is a byte copy of a stored
// field, made straight in the result table's record store.
//
// The fill of a result worked each row out field by field: a fresh record
// buffer initialised whole, each field's source looked up and its null bit
// and bytes copied, then the buffer posted and copied once more into the
// store. Where every field of the row is a stored field of the same type
// and size as its result field, the row is a fixed list of moves (source
// record, source offset and null bit, result offset and null bit, length)
// worked out once a fill. Append looks at each source record once and has
// the table write the record where it keeps it: the null bitmap, the bytes
// no move writes, and the moves. The record is the one the field-by-field
// way makes, byte for byte (a Null field or an empty source leaves the null
// bit set and the bytes zero), and it counts only once whole.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "db/sql/operators/ao.h"

class TVDBCursor;
class TVDBDataSet;

// A field's bytes into a record; a number's few bytes are moved without the
// call a copy of any size takes.
inline void CopyFieldBytes(uint8_t* To, const uint8_t* From, int32_t Size) {
    switch (Size) {
        case 1:
            *To = *From;
            break;
        case 2:
            std::memcpy(To, From, 2);
            break;
        case 4:
            std::memcpy(To, From, 4);
            break;
        case 8:
            std::memcpy(To, From, 8);
            break;
        default:
            std::memcpy(To, From, static_cast<size_t>(Size));
    }
}

class TResultRowPlan {
public:
    // A result field copied from a stored field: where the bytes come from
    // (kept by the caller while the plan is used) and the result table field
    // they go to.
    struct TField {
        const TVDBStoredFieldRef* Source = nullptr;
        int32_t TargetTableFieldNo = 0;
    };

    // A plan over the table fields of Direct (the result's cursor); one that
    // is not Usable without fields or cursor, where a field is no byte copy
    // of the same width, or where the fields leave a result field unwritten.
    TResultRowPlan(const std::vector<TField>& Fields, const TVDBCursor* Direct);
    // The moves point into the plan's own list of sources.
    TResultRowPlan(const TResultRowPlan&) = delete;
    TResultRowPlan& operator=(const TResultRowPlan&) = delete;

    bool Usable() const { return IsUsable; }
    // The dataset every field comes from, where there is one and no outer
    // join's Null side hides it; nullptr otherwise.
    TVDBDataSet* OnlySource() const {
        return Sources.size() == 1 && NullSideFlags.empty() ? Sources.front().DataSet : nullptr;
    }
    // Appends the row the sources show now; false, with nothing written,
    // where the row must go the field-by-field way: a source on the Null
    // side of an outer join, a source without a record buffer, or a table
    // that has no room ready or keeps more than its records.
    bool Append(TVDBDataSet& Table);
    // Append's row where OnlySource stands on Record, a record it read and
    // shows as its current one: the caller made the look at the source.
    bool AppendFromOnlySource(TVDBDataSet& Table, const uint8_t* Record);

private:
    struct TSource {
        TVDBDataSet* DataSet = nullptr;
        // The first field's, which outlives the plan (the fill's copies).
        const std::vector<std::pair<const TVDBAOBase*, const TVDBAOBase*>>* NullSides = nullptr;
        // This row's record; for an empty source, NullRecord, whose every
        // field is Null.
        const uint8_t* Buffer = nullptr;
    };
    // A field's null bits as byte and mask, worked out once.
    struct TMove {
        const uint8_t* const* From = nullptr;  // the source's Buffer
        int32_t FromNullByte = 0;
        int32_t FromOffset = 0;
        int32_t ToNullByte = 0;
        int32_t ToOffset = 0;
        int32_t Size = 0;
        uint8_t FromNullMask = 0;
        uint8_t ToNullKeep = 0;  // the result's null byte less the field's bit
    };

    // Inline in the table's append, which runs it under the table's lock.
    [[gnu::always_inline]] static inline void WriteRecord(const TResultRowPlan& Plan,
                                                          unsigned char* Record) noexcept;
    void AddNullSideFlag(const bool* Flag);
    // The row the sources' Buffers hold into the table's room.
    [[gnu::always_inline]] inline bool WriteRow(TVDBDataSet& Table);

    bool IsUsable = false;
    int32_t BitmapSize = 0;
    // Every data byte is written after the bitmap, so a bitmap of up to
    // eight bytes in a record of eight or more is set by one store.
    bool BitmapByOneStore = false;
    std::vector<TSource> Sources;
    // The flags of the operators on the sources' way that say a side is
    // Null in this row (ChildIsNull's, found once: the links stay while
    // the result is filled).
    std::vector<const bool*> NullSideFlags;
    std::vector<TMove> Moves;
    // The data bytes (offset, count) no move writes: zero in every row.
    std::vector<std::pair<int32_t, int32_t>> Gaps;
    // A null bitmap of every bit set, as long as any move reads: an empty
    // source's record, so a move looks at no source for nullptr.
    std::vector<uint8_t> NullRecord;
};
