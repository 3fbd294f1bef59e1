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

struct TColumnCase {
    uint8_t Type;
    bool Descending;
};

struct TSortCase {
    const char* Name;
    std::vector<TColumnCase> Columns;
};

int32_t ValueSize(uint8_t Type) {
    switch (Type) {
        case adtSmallInt: return 2;
        case adtLargeInt: return 8;
        default: return 4;
    }
}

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
    const size_t EntrySize = static_cast<size_t>(Ref.KeySize) + Ref.PayloadSize;
    std::vector<uint8_t> Entries(EntrySize * static_cast<size_t>(Count), 0);
    const int64_t Extremes[] = {INT64_MIN, -1, 0, 1, INT64_MAX, INT32_MIN, INT32_MAX, 65535};
    for (int32_t N = 0; N < Count; ++N) {
        uint8_t* Entry = Entries.data() + static_cast<size_t>(N) * EntrySize;
        for (const TVDBKeyColumn& C : Ref.Columns) {
            uint8_t* At = Entry + C.KeyOffset;
            if (Random() % 8 == 0) {
                At[0] = 1;  // Null: the value bytes stay zero, as a built key has them
                continue;
            }
            const int64_t Value = Random() % 4 == 0
                                      ? Extremes[Random() % 8]
                                      : static_cast<int64_t>(Random() % 7) - 3;
            if (C.KeyColumnSize - 1 == 2) StoreInt16(At + 1, static_cast<int16_t>(Value));
            if (C.KeyColumnSize - 1 == 4) StoreInt32(At + 1, static_cast<int32_t>(Value));
            if (C.KeyColumnSize - 1 == 8) StoreInt64(At + 1, Value);
        }
        uint8_t* ID = Entry + Ref.KeySize;
        const int32_t Pages[] = {-5, 0, 3, 70000, INT32_MAX};
        StoreInt32(ID, Pages[Random() % 5]);
        StoreUInt16(ID + 4, static_cast<uint16_t>(Random() % 3 == 0 ? 300 + N : N));
    }
    return Entries;
}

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

TEST(NormalisedKeySort, EqualKeysOfOneRecordKeepTheirOrder) {
    TVDBRecordKeyRef Ref = MakeRef({{adtInteger, false}});
    std::vector<uint8_t> Entries = MakeEntries(Ref, 50, 7);
    const size_t EntrySize = static_cast<size_t>(Ref.KeySize) + Ref.PayloadSize;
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
        std::vector<uint8_t> Entries(EntrySize * 3, 0);
        std::vector<int32_t> Order = {9};
        EXPECT_FALSE(SortByNormalisedKeys(Ref, Entries, EntrySize, 3, Order)) << Case.Name;
        EXPECT_EQ(Order, std::vector<int32_t>{9}) << Case.Name;
    }
}

TEST(NormalisedKeySort, PrefixColumnIsDeclined) {
    TVDBRecordKeyRef Ref;
    Ref.AddColumn(0, 1, 4, adtInteger, 2, false, false);
    Ref.PayloadSize = BTreeRecordIDSize;
    const size_t EntrySize = static_cast<size_t>(Ref.KeySize) + Ref.PayloadSize;
    std::vector<uint8_t> Entries(EntrySize, 0);
    std::vector<int32_t> Order;
    EXPECT_FALSE(SortByNormalisedKeys(Ref, Entries, EntrySize, 1, Order));
}

}  // namespace
