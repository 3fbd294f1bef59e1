// The byte-string sort of index entries gives exactly the order of the key
// reference's comparison and the record IDs, for every whole-number type,
// Nulls, descending columns and repeated keys, and declines other keys.
#include "db/storage/btree/normalised_key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/btree/key_ref.h"
#include "db/storage/btree/record_key_ref.h"

namespace {

// Checks SortByNormalisedKeys against a plain stable sort that uses the key reference and
// ComparePayloads. Each ordering test builds a key reference from a list of columns, fills a byte
// buffer with entries of key and record ID, sorts it both ways and expects the same entry numbers.
// One generator gives record IDs in random order and another gives rising ones, which lets the
// sort count entries into buckets. The remaining tests cover identical entries and the keys that
// must be refused.
struct TColumnCase {
    uint8_t Type;
    bool Descending;
};

struct TSortCase {
    const char* Name;
    std::vector<TColumnCase> Columns;
};

// The default covers the four-byte whole numbers: integer, cardinal, date and time. Text and float
// sizes are set by the test that needs them.
int32_t ValueSize(uint8_t Type) {
    switch (Type) {
        case adtSmallInt: return 2;
        case adtLargeInt: return 8;
        default: return 4;
    }
}

// Columns are laid one after another from offset 1: a smallint and an integer get offsets 1 and 3.
// The -1 means no prefix; PrefixColumnIsDeclined passes 2 in its place.
TVDBRecordKeyRef MakeRef(const std::vector<TColumnCase>& Columns) {
    TVDBRecordKeyRef Ref;
    int32_t Offset = 1;
    for (size_t I = 0; I < Columns.size(); ++I) {
        const int32_t Size = ValueSize(Columns[I].Type);
        Ref.AddColumn(static_cast<uint32_t>(I), Offset, Size, Columns[I].Type, -1,
                      Columns[I].Descending, false);
        Offset += Size;
    }
    Ref.PayloadSize = BTreeRecordIDSize;
    return Ref;
}

// Count entries of few distinct values (many repeats), a Null now and then,
// the extremes of each type, record IDs over negative and large pages.
std::vector<uint8_t> MakeEntries(const TVDBRecordKeyRef& Ref, int32_t Count, uint32_t Seed) {
    std::mt19937 Random(Seed);
    // An entry is the key followed directly by its payload; SortByNormalisedKeys refuses any other
    // entry size.
    const size_t EntrySize = static_cast<size_t>(Ref.KeySize) + Ref.PayloadSize;
    std::vector<uint8_t> Entries(EntrySize * static_cast<size_t>(Count), 0);
    // Narrower columns keep only the low bytes: 65535 becomes -1 in a smallint and INT64_MIN
    // becomes 0 in an integer. In a cardinal column the bytes of -1 read as 4294967295, the
    // greatest value.
    const int64_t Extremes[] = {INT64_MIN, -1, 0, 1, INT64_MAX, INT32_MIN, INT32_MAX, 65535};
    for (int32_t N = 0; N < Count; ++N) {
        uint8_t* Entry = Entries.data() + static_cast<size_t>(N) * EntrySize;
        for (const TVDBKeyColumn& C : Ref.Columns) {
            uint8_t* At = Entry + C.KeyOffset;
            if (Random() % 8 == 0) {
                At[0] = 1;  // Null: the value bytes stay zero, as a built key has them
                continue;
            }
            // The cast comes before the subtraction because the generator's numbers are unsigned:
            // 0 - 3 must give -3 and not a huge value. The common values are thus -3 to 3.
            const int64_t Value = Random() % 4 == 0
                                      ? Extremes[Random() % 8]
                                      : static_cast<int64_t>(Random() % 7) - 3;
            // KeyColumnSize counts the Null flag byte too, so the value has one byte less and
            // starts at At + 1.
            if (C.KeyColumnSize - 1 == 2) StoreInt16(At + 1, static_cast<int16_t>(Value));
            if (C.KeyColumnSize - 1 == 4) StoreInt32(At + 1, static_cast<int32_t>(Value));
            if (C.KeyColumnSize - 1 == 8) StoreInt64(At + 1, Value);
        }
        uint8_t* ID = Entry + Ref.KeySize;
        const int32_t Pages[] = {-5, 0, 3, 70000, INT32_MAX};
        StoreInt32(ID, Pages[Random() % 5]);
        // Slots from 256 up need both bytes, so a sort that read them in the wrong order would
        // show: slot 310 is stored as the bytes 54 and 1.
        StoreUInt16(ID + 4, static_cast<uint16_t>(Random() % 3 == 0 ? 300 + N : N));
    }
    return Entries;
}

// The expected order: key first, then record ID. The sort is stable, so entries equal in both keep
// their entry numbers rising, as SortByNormalisedKeys promises.
std::vector<int32_t> ByKeyReference(TVDBRecordKeyRef& Ref, std::vector<uint8_t>& Entries,
                                    int32_t Count) {
    const size_t EntrySize = static_cast<size_t>(Ref.KeySize) + Ref.PayloadSize;
    std::vector<int32_t> Order(static_cast<size_t>(Count));
    for (int32_t I = 0; I < Count; ++I) Order[static_cast<size_t>(I)] = I;
    std::stable_sort(Order.begin(), Order.end(), [&](int32_t A, int32_t B) {
        uint8_t* KeyA = Entries.data() + static_cast<size_t>(A) * EntrySize;
        uint8_t* KeyB = Entries.data() + static_cast<size_t>(B) * EntrySize;
        const int32_t R = Ref.CompareKeys(KeyA, KeyB, nullptr, nullptr, 0, false);
        if (R != 0) return R < 0;
        return ComparePayloads(KeyA + Ref.KeySize, KeyB + Ref.KeySize, Ref.PayloadSize) < 0;
    });
    return Order;
}

TEST(NormalisedKeySort, OrdersAsTheKeyReference) {
    // A column takes one flag byte plus its value and the record ID six, so date and time reach
    // exactly the limit of 16 bytes: 5 + 5 + 6. Without key columns only the record ID orders the
    // entries.
    const TSortCase Cases[] = {
        {"integer", {{adtInteger, false}}},
        {"integer descending", {{adtInteger, true}}},
        {"smallint", {{adtSmallInt, false}}},
        {"largeint", {{adtLargeInt, false}}},
        {"largeint descending", {{adtLargeInt, true}}},
        {"cardinal", {{adtCardinal, false}}},
        {"date and time", {{adtDate, false}, {adtTime, true}}},
        {"smallint and integer", {{adtSmallInt, true}, {adtInteger, false}}},
        {"no key column", {}},
    };
    for (const TSortCase& Case : Cases) {
        // Count 0 must succeed with an empty Order; 1 and 2 lie on both sides of the smallest size
        // that SortIntoBuckets accepts.
        for (const int32_t Count : {0, 1, 2, 500}) {
            TVDBRecordKeyRef Ref = MakeRef(Case.Columns);
            std::vector<uint8_t> Entries = MakeEntries(Ref, Count, static_cast<uint32_t>(Count));
            const size_t EntrySize = static_cast<size_t>(Ref.KeySize) + Ref.PayloadSize;
            std::vector<int32_t> Order;
            ASSERT_TRUE(SortByNormalisedKeys(Ref, Entries, EntrySize, Count, Order)) << Case.Name;
            EXPECT_EQ(Order, ByKeyReference(Ref, Entries, Count)) << Case.Name << " " << Count;
        }
    }
}

// Record IDs rising with the entry number, as a build reading records in
// record ID order gives them (pages from negative to large, slots within),
// except that Swaps pairs of neighbours trade places; Spread distinct
// values per column (0: the mix of MakeEntries).
std::vector<uint8_t> MakeEntriesInRecordOrder(const TVDBRecordKeyRef& Ref, int32_t Count,
                                              int32_t Spread, int32_t Swaps, uint32_t Seed) {
    std::vector<uint8_t> Entries = MakeEntries(Ref, Count, Seed);
    const size_t EntrySize = static_cast<size_t>(Ref.KeySize) + Ref.PayloadSize;
    std::mt19937 Random(Seed);
    for (int32_t N = 0; N < Count; ++N) {
        uint8_t* Entry = Entries.data() + static_cast<size_t>(N) * EntrySize;
        for (const TVDBKeyColumn& C : Ref.Columns) {
            // Nulls from MakeEntries stay Null, with their value bytes still zero.
            if (Spread == 0 || Entry[C.KeyOffset] == 1) continue;
            const int32_t Value = static_cast<int32_t>(Random() % static_cast<uint32_t>(Spread));
            if (C.KeyColumnSize - 1 == 2) StoreInt16(Entry + C.KeyOffset + 1, static_cast<int16_t>(Value));
            if (C.KeyColumnSize - 1 == 4) StoreInt32(Entry + C.KeyOffset + 1, Value);
            if (C.KeyColumnSize - 1 == 8) StoreInt64(Entry + C.KeyOffset + 1, Value);
        }
        uint8_t* ID = Entry + Ref.KeySize;
        // Forty entries share a page, with slots 7, 301 to 339. Entry 39 is page -3, slot 339 and
        // entry 40 is page -2, slot 7, so the IDs rise strictly across pages.
        StoreInt32(ID, N / 40 - 3);
        StoreUInt16(ID + 4, static_cast<uint16_t>(N % 40 == 0 ? 7 : 300 + N % 40));
    }
    for (int32_t I = 0; I < Swaps && Count > 1; ++I) {
        // A is at most Count - 2, so a right neighbour exists; the loop's Count > 1 also keeps the
        // divisor above zero. Whole entries are swapped, so each key keeps its record ID.
        const size_t A = Random() % static_cast<size_t>(Count - 1);
        std::vector<uint8_t> Kept(Entries.begin() + static_cast<std::ptrdiff_t>(A * EntrySize),
                                  Entries.begin() + static_cast<std::ptrdiff_t>((A + 1) * EntrySize));
        std::memmove(Entries.data() + A * EntrySize, Entries.data() + (A + 1) * EntrySize, EntrySize);
        std::memcpy(Entries.data() + (A + 1) * EntrySize, Kept.data(), EntrySize);
    }
    return Entries;
}

// Entries read in record ID order with few distinct keys (a grouping
// column) are counted into buckets; many keys, or record IDs out of order
// within a key, take the comparisons. Every way gives the key reference's
// order.
TEST(NormalisedKeySort, RecordOrderedEntriesOrderAsTheKeyReference) {
    struct TOrderedCase {
        const char* Name;
        std::vector<TColumnCase> Columns;
        int32_t Count;
        int32_t Spread;
        int32_t Swaps;
    };
    // Buckets take 1 to 8 key bytes and at most 1,024 keys. Smallint and integer use all 8 bytes,
    // and 30 values plus Null in each give at most 31 * 31 = 961 keys. Largeint has 9 bytes, date
    // and time 10, so both are compared. Swaps come with a Spread of 2 because a swap breaks the
    // order within a bucket only when both neighbours have the same key.
    const TOrderedCase Cases[] = {
        {"integer, few keys", {{adtInteger, false}}, 3000, 0, 0},
        {"integer, 100 keys", {{adtInteger, false}}, 3000, 100, 0},
        {"integer descending, 100 keys", {{adtInteger, true}}, 3000, 100, 0},
        {"smallint, few keys", {{adtSmallInt, true}}, 2000, 0, 0},
        {"largeint, few keys", {{adtLargeInt, false}}, 2000, 0, 0},
        {"largeint descending, few keys", {{adtLargeInt, true}}, 2000, 0, 0},
        {"cardinal, 7 keys", {{adtCardinal, false}}, 500, 7, 0},
        {"date and time, few keys", {{adtDate, false}, {adtTime, true}}, 2000, 0, 0},
        {"smallint and integer, 30 keys each", {{adtSmallInt, true}, {adtInteger, false}}, 4000, 30, 0},
        {"integer, 1,024 keys", {{adtInteger, false}}, 6000, 1024, 0},
        {"integer, more keys than buckets", {{adtInteger, false}}, 6000, 5000, 0},
        {"integer, record IDs out of order", {{adtInteger, false}}, 3000, 2, 20},
        {"no key column", {}, 300, 0, 0},
        {"no key column, record IDs out of order", {}, 300, 0, 2},
        {"two entries", {{adtInteger, false}}, 2, 0, 0},
    };
    for (const TOrderedCase& Case : Cases) {
        TVDBRecordKeyRef Ref = MakeRef(Case.Columns);
        std::vector<uint8_t> Entries =
            MakeEntriesInRecordOrder(Ref, Case.Count, Case.Spread, Case.Swaps, 11);
        const size_t EntrySize = static_cast<size_t>(Ref.KeySize) + Ref.PayloadSize;
        std::vector<int32_t> Order;
        ASSERT_TRUE(SortByNormalisedKeys(Ref, Entries, EntrySize, Case.Count, Order)) << Case.Name;
        // The function does not tell whether it counted or compared, so only the resulting order
        // can be checked.
        EXPECT_EQ(Order, ByKeyReference(Ref, Entries, Case.Count)) << Case.Name;
    }
}

TEST(NormalisedKeySort, EqualKeysOfOneRecordKeepTheirOrder) {
    TVDBRecordKeyRef Ref = MakeRef({{adtInteger, false}});
    std::vector<uint8_t> Entries = MakeEntries(Ref, 50, 7);
    const size_t EntrySize = static_cast<size_t>(Ref.KeySize) + Ref.PayloadSize;
    // Every entry becomes a copy of the first, record ID included, leaving only the entry number
    // to order them. One distinct key means one bucket, which passes the order check because the
    // numbers rise from 0 to 49.
    for (size_t At = 0; At < Entries.size(); At += EntrySize) {
        std::memcpy(Entries.data() + At, Entries.data(), EntrySize);
    }
    std::vector<int32_t> Order;
    ASSERT_TRUE(SortByNormalisedKeys(Ref, Entries, EntrySize, 50, Order));
    for (int32_t I = 0; I < 50; ++I) EXPECT_EQ(Order[static_cast<size_t>(I)], I);
}

TEST(NormalisedKeySort, DeclinesKeysItCannotOrder) {
    struct TDecline {
        const char* Name;
        std::vector<TColumnCase> Columns;
    };
    // The last case has only accepted types and fails on width alone: 9 + 5 + 6 = 20 bytes against
    // 16. In the third, one text column is enough to refuse the whole key.
    const TDecline Cases[] = {
        {"text", {{adtString, false}}},
        {"float", {{adtFloat, false}}},
        {"integer then text", {{adtInteger, false}, {adtString, false}}},
        {"wider than two words", {{adtLargeInt, false}, {adtInteger, false}}},
    };
    for (const TDecline& Case : Cases) {
        TVDBRecordKeyRef Ref;
        int32_t Offset = 1;
        for (size_t I = 0; I < Case.Columns.size(); ++I) {
            const int32_t Size = Case.Columns[I].Type == adtString  ? 21
                                 : Case.Columns[I].Type == adtFloat ? 8
                                                                    : ValueSize(Case.Columns[I].Type);
            Ref.AddColumn(static_cast<uint32_t>(I), Offset, Size, Case.Columns[I].Type, -1, false,
                          false);
            Offset += Size;
        }
        Ref.PayloadSize = BTreeRecordIDSize;
        const size_t EntrySize = static_cast<size_t>(Ref.KeySize) + Ref.PayloadSize;
        // Zeroed entries will do, since the refusal depends on the columns and is made before any
        // entry is read.
        std::vector<uint8_t> Entries(EntrySize * 3, 0);
        // The 9 is a marker: a refusal must leave Order as the caller passed it.
        std::vector<int32_t> Order = {9};
        EXPECT_FALSE(SortByNormalisedKeys(Ref, Entries, EntrySize, 3, Order)) << Case.Name;
        EXPECT_EQ(Order, std::vector<int32_t>{9}) << Case.Name;
    }
}

TEST(NormalisedKeySort, PrefixColumnIsDeclined) {
    TVDBRecordKeyRef Ref;
    // An integer column alone would be accepted, so the prefix argument of 2 is what brings the
    // refusal.
    Ref.AddColumn(0, 1, 4, adtInteger, 2, false, false);
    Ref.PayloadSize = BTreeRecordIDSize;
    const size_t EntrySize = static_cast<size_t>(Ref.KeySize) + Ref.PayloadSize;
    std::vector<uint8_t> Entries(EntrySize, 0);
    std::vector<int32_t> Order;
    EXPECT_FALSE(SortByNormalisedKeys(Ref, Entries, EntrySize, 1, Order));
}

}  // namespace
