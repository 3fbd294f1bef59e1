// TVDBBTreeKeyRef: what a B-tree knows about its keys, namely their size,
// the payload of a leaf entry and how two keys compare.
//
// Keys have a fixed size, so pages search and move them as raw bytes; only
// the comparison knows the columns. TVDBPageKeyRef is the key of the page
// indexes (a page number, int32 little-endian); the record index has its own
// kind built from the indexed fields of a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/text/collation.h"
#include "db/foundation/text/collation_tables.h"
#include "db/foundation/values/data_types.h"

struct TVDBKeyColumn {
    int32_t KeyOffset = 0;
    int32_t FullKeyOffset = 0;
    int32_t RecordOffset = 0;
    uint32_t FieldNo = 0;
    int32_t KeyColumnSize = 0;
    int32_t FullColumnSize = 0;
    // 2 for a column that stores only a prefix of the value, else 0.
    int32_t PrefixExtra = 0;
    uint8_t DataType = 0;
    uint8_t Descending = 0;
    uint8_t CaseInsensitive = 0;
    // DataType's base type, looked up once for every comparison.
    uint8_t BaseType = 0;
};

// Bytes of a leaf payload that is a record ID: int32 page, uint16 slot.
inline constexpr int32_t BTreeRecordIDSize = 6;

using TKeyBuffer = std::vector<uint8_t>;

// Orders two stored whole numbers of a key column's base type as the value
// comparison orders them; false for every other type. Keys are compared in
// every probe of every page search, and whole numbers are the common key.
inline bool CompareWholeNumbers(uint8_t BaseType, const uint8_t* A, const uint8_t* B,
                                int32_t& Result) {
    const auto Order = [](auto X, auto Y) { return static_cast<int32_t>((X > Y) - (X < Y)); };
    switch (BaseType) {
        case btInteger:
        case btDate:
        case btTime:
            Result = Order(LoadInt32(A), LoadInt32(B));
            return true;
        case btLargeInt:
            Result = Order(LoadInt64(A), LoadInt64(B));
            return true;
        case btSmallInt:
            Result = Order(LoadInt16(A), LoadInt16(B));
            return true;
        case btCardinal:
            Result = Order(LoadUInt32(A), LoadUInt32(B));
            return true;
        default:
            return false;
    }
}

inline bool IsAnsiTextBaseType(uint8_t BaseType) {
    return BaseType == btChar || BaseType == btString || BaseType == btBytes;
}

// Orders two stored ANSI texts of a key column, neither NULL, by the engine
// collation over at most Length characters, never past a terminator; as
// the value comparison orders them.
inline int32_t CompareKeyAnsiTexts(const TVDBKeyColumn& Column, const uint8_t* A,
                                   const uint8_t* B, int32_t Length) {
    const auto Limit = static_cast<size_t>(Length);
    return CollateAnsi(reinterpret_cast<const char*>(A), AnsiTextLength(A, Limit),
                       reinterpret_cast<const char*>(B), AnsiTextLength(B, Limit),
                       Column.CaseInsensitive != 0);
}

// The same with A's length already known (a page search measures the text it
// searches for once, not in every probe), A holding no terminator within it.
//
// Most probes of a search are told apart from the searched text by the first
// byte where the two differ, both characters of one plain primary weight
// each (customer numbers, names): that is settled here, as the collation
// settles it, without measuring B or calling out. The collation itself takes
// equal-looking bytes of different weight levels, ignorable characters and a
// text that is a prefix of the other.
inline int32_t CompareKeyAnsiTexts(const TVDBKeyColumn& Column, const uint8_t* A,
                                   std::size_t LengthA, const uint8_t* B, int32_t Length) {
    const auto Limit = static_cast<std::size_t>(Length);
    // B is readable up to Limit >= LengthA; bytes equal to A's are no
    // terminator, so the common run is also B's.
    const std::size_t K = CommonBytePrefix(A, B, LengthA);
    if (K == LengthA) {
        if (K == Limit || B[K] == 0) return 0;
    } else if (B[K] != 0) {
        const uint16_t PA = Cp1252SimplePrimary[A[K]];
        const uint16_t PB = Cp1252SimplePrimary[B[K]];
        if (PA != 0 && PB != 0 && PA != PB) return PA < PB ? -1 : 1;
    }
    return CollateAnsi(reinterpret_cast<const char*>(A), LengthA,
                       reinterpret_cast<const char*>(B), AnsiTextLength(B, Limit),
                       Column.CaseInsensitive != 0);
}

class TVDBBTreeKeyRef {
public:
    virtual ~TVDBBTreeKeyRef() = default;

    virtual void SetColumnCount(int32_t Count);
    // Key1 is the key searched for, Key2 a key of a page entry. RecordID1,
    // when given, is the record of Key2, RecordID2 that of Key1. Key1 may be
    // changed during the call and is restored before it returns.
    virtual int32_t CompareKeys(uint8_t* Key1, const uint8_t* Key2, const uint8_t* RecordID1,
                                const uint8_t* RecordID2, int32_t SessionID,
                                bool ResolvePrefix) = 0;
    // CompareKeys where the first FirstColumn columns are known to compare
    // equal and none of them stores a prefix: a page search that ordered
    // the leading column itself goes on from the next one.
    virtual int32_t CompareKeysFrom(int32_t FirstColumn, uint8_t* Key1, const uint8_t* Key2,
                                    const uint8_t* RecordID1, const uint8_t* RecordID2,
                                    int32_t SessionID, bool ResolvePrefix) {
        (void)FirstColumn;
        return CompareKeys(Key1, Key2, RecordID1, RecordID2, SessionID, ResolvePrefix);
    }
    virtual int32_t CompareFullKeys(const uint8_t* FullKey1, const uint8_t* FullKey2) = 0;
    // The first key column when it is a whole number stored whole (a null
    // flag byte, then the value): where two keys differ in it, that
    // decides CompareKeys, so a page search orders them there without the
    // call. nullptr when keys have no such column.
    virtual const TVDBKeyColumn* LeadingWholeNumberColumn() const { return nullptr; }
    // The first key column when it is ANSI text, with the number of
    // characters CompareKeys compares of it now: where two keys, neither NULL
    // there, differ in it, that decides CompareKeys. nullptr otherwise.
    virtual const TVDBKeyColumn* LeadingAnsiTextColumn(int32_t& Length) const {
        Length = 0;
        return nullptr;
    }
    // The second key column, compared now, when it is a 32-bit whole number
    // (integer, date, time) stored whole: of two keys equal in their first
    // column and neither NULL in this one, a difference here decides
    // CompareKeys. nullptr otherwise.
    virtual const TVDBKeyColumn* SecondWholeNumber32Column() const { return nullptr; }

    int32_t GetColumnCount() const { return static_cast<int32_t>(Columns.size()); }
    // Told by the columns themselves, not by the key sizes: a prefix column
    // of a value only two bytes longer than its prefix stores as many bytes
    // as the whole value takes (the prefix, its two extra bytes), and prefix
    // columns longer and shorter than their values may sum to the full size.
    bool HasPrefixColumns() const {
        for (const TVDBKeyColumn& Column : Columns) {
            if (Column.PrefixExtra != 0) return true;
        }
        return false;
    }
    TKeyBuffer AllocKey() const { return TKeyBuffer(static_cast<size_t>(KeySize), 0); }
    TKeyBuffer AllocFullKey() const { return TKeyBuffer(static_cast<size_t>(FullKeySize), 0); }

    int32_t KeySize = 0;
    int32_t FullKeySize = 0;
    uint16_t PayloadSize = 0;
    // Columns taking part in comparisons; lowered for the duration of one
    // operation that compares on a leading part of the key only.
    int32_t ColumnCount = 0;
    std::vector<TVDBKeyColumn> Columns;
};

// -1, 0, 1. Six bytes are record IDs: page signed, then slot unsigned; any
// other size compares unsigned bytes from the first.
int32_t ComparePayloads(const uint8_t* A, const uint8_t* B, int32_t Size);

class TVDBPageKeyRef : public TVDBBTreeKeyRef {
public:
    TVDBPageKeyRef();
    int32_t CompareKeys(uint8_t* Key1, const uint8_t* Key2, const uint8_t* RecordID1,
                        const uint8_t* RecordID2, int32_t SessionID, bool ResolvePrefix) override;
    int32_t CompareFullKeys(const uint8_t* FullKey1, const uint8_t* FullKey2) override;
};
