// Index entries sorted by normalised byte strings instead of key
// comparisons, for keys of whole numbers.
#include "db/storage/btree/normalised_key_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/btree/key_ref.h"
#include "db/storage/btree/record_key_ref.h"

namespace {

// Two 64-bit words compare as the 16 bytes they were read from, big-endian.
constexpr size_t kMaxNormalisedBytes = 16;

struct TNormalisedEntry {
    uint64_t High = 0;
    uint64_t Low = 0;
    int32_t No = 0;
};

size_t NumberSize(uint8_t BaseType) {
    uint8_t Scratch[8] = {};
    uint64_t Bits = 0;
    return NormalisedNumberBits(BaseType, Scratch, Bits);
}

// At most this many distinct keys are counted into buckets; more, and the
// entries are sorted by comparisons.
constexpr size_t kMaxBucketKeys = 1024;

bool InOrder(const TNormalisedEntry& A, const TNormalisedEntry& B) {
    if (A.High != B.High) return A.High < B.High;
    if (A.Low != B.Low) return A.Low < B.Low;
    return A.No < B.No;
}

// The entries in order by counting them into one bucket per distinct key,
// for keys of at most one word (KeyBytes leading bytes of High) with few
// distinct values, as a grouping column has: a pass to count, one to place.
// Within a bucket the entries keep the order they came in; that is the
// order of their record IDs whenever the records were read in record ID
// order, and the result is checked for it. False, with Entries as they
// were, when there are too many keys or the check fails.
bool SortIntoBuckets(std::vector<TNormalisedEntry>& Entries, size_t KeyBytes) {
    if (KeyBytes == 0 || KeyBytes > 8 || Entries.size() < 2) return false;
    const unsigned Shift = static_cast<unsigned>(64 - 8 * KeyBytes);
    const auto KeyOf = [Shift](const TNormalisedEntry& Entry) { return Entry.High >> Shift; };
    // Open addressing over twice the most keys taken (no more than there
    // are entries: an index of a join's small temporary table sorts a few
    // entries, and clearing slots for 1,024 keys cost more than its sort);
    // Slot < 0 is free.
    const size_t KSlots = 2 * std::bit_ceil(std::min(Entries.size(), kMaxBucketKeys));
    const auto SlotShift = static_cast<unsigned>(64 - std::countr_zero(KSlots));
    std::vector<uint64_t> SlotKeys(KSlots);
    std::vector<int32_t> SlotBuckets(KSlots, -1);
    std::vector<uint64_t> Keys;
    std::vector<int32_t> EntryBuckets(Entries.size());
    const auto SlotOf = [&](uint64_t Key) {
        size_t Slot = static_cast<size_t>((Key * 0x9E3779B97F4A7C15ull) >> SlotShift);
        while (SlotBuckets[Slot] >= 0 && SlotKeys[Slot] != Key) Slot = (Slot + 1) % KSlots;
        return Slot;
    };
    for (size_t N = 0; N < Entries.size(); ++N) {
        const uint64_t Key = KeyOf(Entries[N]);
        const size_t Slot = SlotOf(Key);
        if (SlotBuckets[Slot] < 0) {
            if (Keys.size() == kMaxBucketKeys) return false;
            SlotKeys[Slot] = Key;
            SlotBuckets[Slot] = static_cast<int32_t>(Keys.size());
            Keys.push_back(Key);
        }
        EntryBuckets[N] = SlotBuckets[Slot];
    }
    // Buckets numbered in key order, each starting where the ones before end.
    std::vector<int32_t> ByKey(Keys.size());
    for (size_t I = 0; I < ByKey.size(); ++I) ByKey[I] = static_cast<int32_t>(I);
    std::sort(ByKey.begin(), ByKey.end(), [&](int32_t A, int32_t B) {
        return Keys[static_cast<size_t>(A)] < Keys[static_cast<size_t>(B)];
    });
    std::vector<size_t> Start(Keys.size() + 1, 0);
    for (const int32_t Bucket : EntryBuckets) ++Start[static_cast<size_t>(Bucket) + 1];
    std::vector<size_t> Next(Keys.size());
    size_t At = 0;
    for (const int32_t Bucket : ByKey) {
        Next[static_cast<size_t>(Bucket)] = At;
        At += Start[static_cast<size_t>(Bucket) + 1];
    }
    std::vector<TNormalisedEntry> Placed(Entries.size());
    for (size_t N = 0; N < Entries.size(); ++N) {
        Placed[Next[static_cast<size_t>(EntryBuckets[N])]++] = Entries[N];
    }
    for (size_t N = 1; N < Placed.size(); ++N) {
        if (!InOrder(Placed[N - 1], Placed[N])) return false;
    }
    Entries.swap(Placed);
    return true;
}

}  // namespace

size_t NormalisedNumberBits(uint8_t BaseType, const uint8_t* Value, uint64_t& Bits) {
    switch (BaseType) {
        case btSmallInt:
            Bits = static_cast<uint16_t>(LoadInt16(Value)) ^ 0x8000u;
            return 2;
        case btInteger:
        case btDate:
        case btTime:
            Bits = static_cast<uint32_t>(LoadInt32(Value)) ^ 0x80000000u;
            return 4;
        case btCardinal:
            Bits = LoadUInt32(Value);
            return 4;
        case btLargeInt:
            Bits = static_cast<uint64_t>(LoadInt64(Value)) ^ (uint64_t{1} << 63);
            return 8;
        default:
            Bits = 0;
            return 0;
    }
}

bool SortByNormalisedKeys(const TVDBRecordKeyRef& Ref, const std::vector<uint8_t>& Entries,
                          size_t EntrySize, int32_t Count, std::vector<int32_t>& Order) {
    const size_t Columns = std::min<size_t>(static_cast<size_t>(std::max(Ref.ColumnCount, 0)),
                                            Ref.Columns.size());
    const auto PayloadSize = static_cast<size_t>(Ref.PayloadSize);
    if (EntrySize != static_cast<size_t>(Ref.KeySize) + PayloadSize) return false;
    if (Entries.size() < EntrySize * static_cast<size_t>(std::max(Count, 0))) return false;
    size_t Width = PayloadSize;
    for (size_t I = 0; I < Columns; ++I) {
        const TVDBKeyColumn& C = Ref.Columns[I];
        const size_t Size = NumberSize(C.BaseType);
        if (Size == 0 || C.PrefixExtra != 0 || static_cast<size_t>(C.KeyColumnSize) < Size + 1) {
            return false;
        }
        Width += 1 + Size;
    }
    if (Width > kMaxNormalisedBytes) return false;

    // What a column needs per entry, looked up once.
    struct TColumnPlan {
        int32_t Offset = 0;
        uint8_t BaseType = 0;
        size_t Size = 0;
        bool Descending = false;
    };
    std::vector<TColumnPlan> Plan(Columns);
    for (size_t I = 0; I < Columns; ++I) {
        const TVDBKeyColumn& C = Ref.Columns[I];
        Plan[I] = {C.KeyOffset, C.BaseType, NumberSize(C.BaseType), C.Descending != 0};
    }
    std::vector<TNormalisedEntry> Normalised(static_cast<size_t>(Count));
    for (int32_t N = 0; N < Count; ++N) {
        const uint8_t* Entry = Entries.data() + static_cast<size_t>(N) * EntrySize;
        // High holds the string's first eight bytes once it is complete.
        TVDBTwoWordString String;
        for (const TColumnPlan& C : Plan) {
            const uint8_t* Column = Entry + C.Offset;
            const auto ValueBits = static_cast<unsigned>(8 * C.Size);
            // Null before every value, two Nulls equal: the key
            // reference's order of Nulls.
            uint64_t Flag = 0;
            uint64_t Bits = 0;
            if (Column[0] != 1) {
                Flag = 1;
                NormalisedNumberBits(C.BaseType, Column + 1, Bits);
            }
            if (C.Descending) {
                Flag ^= 0xFFu;
                Bits = ~Bits & (ValueBits == 64 ? ~uint64_t{0} : (uint64_t{1} << ValueBits) - 1);
            }
            String.Append(Flag, 8);
            String.Append(Bits, ValueBits);
        }
        const uint8_t* Payload = Entry + Ref.KeySize;
        if (PayloadSize == static_cast<size_t>(BTreeRecordIDSize)) {
            // A record ID orders by its signed page number, then its slot.
            const uint64_t Page = static_cast<uint32_t>(LoadInt32(Payload)) ^ 0x80000000u;
            String.Append((Page << 16) | uint64_t{Payload[5]} << 8 | Payload[4], 48);
        } else {
            for (size_t I = 0; I < PayloadSize; ++I) String.Append(Payload[I], 8);
        }
        // The string's first byte at the top of High.
        for (size_t Rest = kMaxNormalisedBytes - Width; Rest > 0;) {
            const size_t Part = std::min<size_t>(Rest, 7);
            String.Append(0, static_cast<unsigned>(8 * Part));
            Rest -= Part;
        }
        TNormalisedEntry& Into = Normalised[static_cast<size_t>(N)];
        Into.High = String.High;
        Into.Low = String.Low;
        Into.No = N;
    }
    // Equal strings (never two entries of one record) keep their order, as
    // the stable sort through the key reference keeps it.
    if (!SortIntoBuckets(Normalised, Width - PayloadSize)) {
        std::sort(Normalised.begin(), Normalised.end(), InOrder);
    }
    Order.resize(static_cast<size_t>(Count));
    for (int32_t N = 0; N < Count; ++N) {
        Order[static_cast<size_t>(N)] = Normalised[static_cast<size_t>(N)].No;
    }
    return true;
}
