// Index entries sorted by normalised byte strings instead of key
// comparisons, for keys of whole numbers.
#include "db/storage/btree/normalised_key_sort.h"

#include <algorithm>
#include <array>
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

// The bytes of a whole number of BaseType at Value, big-endian, with the
// sign bit flipped for signed types so that unsigned byte order is number
// order; 0 for a type that is not a whole number.
size_t NumberBytes(uint8_t BaseType, const uint8_t* Value, uint8_t* Out) {
    uint64_t Bits = 0;
    size_t Size = 0;
    switch (BaseType) {
        case btSmallInt:
            Bits = static_cast<uint16_t>(LoadInt16(Value)) ^ 0x8000u;
            Size = 2;
            break;
        case btInteger:
        case btDate:
        case btTime:
            Bits = static_cast<uint32_t>(LoadInt32(Value)) ^ 0x80000000u;
            Size = 4;
            break;
        case btCardinal:
            Bits = LoadUInt32(Value);
            Size = 4;
            break;
        case btLargeInt:
            Bits = static_cast<uint64_t>(LoadInt64(Value)) ^ (uint64_t{1} << 63);
            Size = 8;
            break;
        default:
            return 0;
    }
    for (size_t I = 0; I < Size; ++I) Out[I] = static_cast<uint8_t>(Bits >> (8 * (Size - 1 - I)));
    return Size;
}

size_t NumberSize(uint8_t BaseType) {
    uint8_t Scratch[8] = {};
    return NumberBytes(BaseType, Scratch, Scratch);
}

uint64_t LoadBigEndian(const uint8_t* Bytes) {
    uint64_t Value = 0;
    for (size_t I = 0; I < 8; ++I) Value = (Value << 8) | Bytes[I];
    return Value;
}

}  // namespace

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

    std::vector<TNormalisedEntry> Normalised(static_cast<size_t>(Count));
    for (int32_t N = 0; N < Count; ++N) {
        const uint8_t* Entry = Entries.data() + static_cast<size_t>(N) * EntrySize;
        std::array<uint8_t, kMaxNormalisedBytes> Bytes{};
        size_t At = 0;
        for (size_t I = 0; I < Columns; ++I) {
            const TVDBKeyColumn& C = Ref.Columns[I];
            const uint8_t* Column = Entry + C.KeyOffset;
            const size_t Start = At;
            // Null before every value, two Nulls equal: the key
            // reference's order of Nulls.
            if (Column[0] == 1) {
                Bytes[At++] = 0;
                At += NumberSize(C.BaseType);
            } else {
                Bytes[At++] = 1;
                At += NumberBytes(C.BaseType, Column + 1, Bytes.data() + At);
            }
            if (C.Descending != 0) {
                for (size_t J = Start; J < At; ++J) Bytes[J] = static_cast<uint8_t>(~Bytes[J]);
            }
        }
        const uint8_t* Payload = Entry + Ref.KeySize;
        if (PayloadSize == static_cast<size_t>(BTreeRecordIDSize)) {
            // A record ID orders by its signed page number, then its slot.
            NumberBytes(btInteger, Payload, Bytes.data() + At);
            Bytes[At + 4] = Payload[5];
            Bytes[At + 5] = Payload[4];
        } else {
            std::memcpy(Bytes.data() + At, Payload, PayloadSize);
        }
        TNormalisedEntry& Into = Normalised[static_cast<size_t>(N)];
        Into.High = LoadBigEndian(Bytes.data());
        Into.Low = LoadBigEndian(Bytes.data() + 8);
        Into.No = N;
    }
    // Equal strings (never two entries of one record) keep their order, as
    // the stable sort through the key reference keeps it.
    std::sort(Normalised.begin(), Normalised.end(),
              [](const TNormalisedEntry& A, const TNormalisedEntry& B) {
                  if (A.High != B.High) return A.High < B.High;
                  if (A.Low != B.Low) return A.Low < B.Low;
                  return A.No < B.No;
              });
    Order.resize(static_cast<size_t>(Count));
    for (int32_t N = 0; N < Count; ++N) {
        Order[static_cast<size_t>(N)] = Normalised[static_cast<size_t>(N)].No;
    }
    return true;
}
