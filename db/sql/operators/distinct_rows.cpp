// The rows a DISTINCT result kept, by hash.
#include "db/sql/operators/distinct_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "db/foundation/text/collation.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/databases/result_budget.h"

namespace {

// The kinds of value whose hashes agree with Compare within the kind.
enum TValueKind : uint8_t { vkNone = 0, vkText, vkNumber, vkDateTime, vkLogical, vkOther };

TValueKind KindOf(const TVDBVariant& Value) {
    const uint8_t Type = Value.GetDataType();
    if (IsStringType(Type) || Type == btBytes || Type == btVarBytes) return vkText;
    if (IsNumericType(Type)) return vkNumber;
    if (IsDateTimeType(Type)) return vkDateTime;
    if (Type == btLogical) return vkLogical;
    return vkOther;
}

uint64_t Mix(uint64_t Hash, uint64_t Bits) {
    Hash ^= Bits + 0x9E3779B97F4A7C15u + (Hash << 6) + (Hash >> 2);
    return Hash * 0xFF51AFD7ED558CCDu;
}

uint64_t DoubleBits(double Value) {
    if (std::isnan(Value)) return 0x7FF8000000000000u;
    if (Value == 0.0) return 0;  // -0 equals 0
    uint64_t Bits = 0;
    std::memcpy(&Bits, &Value, sizeof Bits);
    return Bits;
}

// The bytes of a value kept: a text up to its terminator and that one,
// everything else whole.
int32_t KeptSize(const TVDBVariant& Value) {
    const uint8_t Type = Value.GetDataType();
    const auto* Data = static_cast<const uint8_t*>(Value.GetDataPointer());
    const int32_t Size = Value.GetDataSize();
    if (Value.IsNull() || Data == nullptr || Size <= 0) return 0;
    if (IsWideStringType(Type)) {
        int32_t Units = 0;
        while (2 * Units + 1 < Size && (Data[2 * Units] != 0 || Data[2 * Units + 1] != 0)) ++Units;
        return std::min(Size, 2 * Units + 2);
    }
    if (IsStringType(Type)) {
        const auto Length = static_cast<int32_t>(
            strnlen(reinterpret_cast<const char*>(Data), static_cast<size_t>(Size)));
        return std::min(Size, Length + 1);
    }
    return Size;
}

// The slot a hash starts from: its high bits folded into the low ones the
// mask keeps.
size_t SlotOf(uint64_t Hash) {
    return static_cast<size_t>(Hash ^ (Hash >> 32));
}

// Header of a kept value: type, Null flag, size (int32).
constexpr int32_t ValueHeader = 6;
// The kept value at Row into Value, borrowed; the next value's place.
const uint8_t* ReadKept(const uint8_t* Row, TVDBVariant& Value) {
    int32_t Size = 0;
    std::memcpy(&Size, Row + 2, sizeof Size);
    if (Row[1] != 0) {
        Value.Clear(Row[0]);
    } else {
        Value.SetData(Row + ValueHeader, Size, Row[0], false);
    }
    return Row + ValueHeader + Size;
}

constexpr int64_t BlockBytes = int64_t{256} << 10;
constexpr size_t FirstCapacity = 64;

}  // namespace

TVDBDistinctRows::TVDBDistinctRows(int32_t FieldCount)
    : FieldCount(FieldCount),
      Kinds(static_cast<size_t>(std::max(FieldCount, 0)), vkNone),
      Mixed(static_cast<size_t>(std::max(FieldCount, 0)), false) {}

TVDBDistinctRows::~TVDBDistinctRows() {
    TVDBResultBudget::Release(Charged);
}

void TVDBDistinctRows::Take(int64_t Bytes) {
    TVDBResultBudget::Charge(Bytes);
    Charged += Bytes;
}

uint64_t TVDBDistinctRows::HashValue(const TVDBVariant& Value, int32_t Field) const {
    if (Value.IsNull()) return 1;
    if (Mixed[static_cast<size_t>(Field)]) return 2;
    const auto* Data = static_cast<const uint8_t*>(Value.GetDataPointer());
    const int32_t Size = Value.GetDataSize();
    switch (KindOf(Value)) {
        case vkText:
            if (IsWideStringType(Value.GetDataType())) {
                // Another wide comparison may be installed: its equal texts
                // are not known to share primary weights.
                if (WideCompareStringFunc != EngineCompareStringW) return 3;
                size_t Units = 0;
                const size_t Most = static_cast<size_t>(Size) / 2;
                std::vector<char16_t> Text(Most);
                std::memcpy(Text.data(), Data, Most * 2);
                while (Units < Most && Text[Units] != 0) ++Units;
                return CollationPrimaryHashWide(Text.data(), Units);
            }
            return CollationPrimaryHashAnsi(
                reinterpret_cast<const char*>(Data),
                strnlen(reinterpret_cast<const char*>(Data), static_cast<size_t>(Size)));
        case vkNumber:
            return DoubleBits(Value.GetAsDouble());
        case vkDateTime:
            return DoubleBits(Value.GetAsDateTime());
        case vkLogical:
            return Value.GetAsBoolean() ? 5 : 4;
        default:
            return 6;
    }
}

uint64_t TVDBDistinctRows::HashRow(const std::vector<std::unique_ptr<TVDBVariant>>& Values) {
    uint64_t Hash = 0;
    for (int32_t I = 0; I < FieldCount; ++I) {
        Hash = Mix(Hash, HashValue(*Values[static_cast<size_t>(I)], I));
    }
    return Hash;
}

uint64_t TVDBDistinctRows::HashStoredRow(const uint8_t* Row) {
    uint64_t Hash = 0;
    for (int32_t I = 0; I < FieldCount; ++I) {
        Row = ReadKept(Row, Stored);
        Hash = Mix(Hash, HashValue(Stored, I));
    }
    Stored.Clear(0);
    return Hash;
}

bool TVDBDistinctRows::SameRow(const uint8_t* Row,
                               const std::vector<std::unique_ptr<TVDBVariant>>& Values) {
    bool Same = true;
    for (int32_t I = 0; I < FieldCount && Same; ++I) {
        Row = ReadKept(Row, Stored);
        Same = Stored.Compare(*Values[static_cast<size_t>(I)]) == 0;
    }
    Stored.Clear(0);
    return Same;
}

bool TVDBDistinctRows::NoteKinds(const std::vector<std::unique_ptr<TVDBVariant>>& Values) {
    bool Changed = false;
    for (size_t I = 0; I < Kinds.size(); ++I) {
        if (Values[I]->IsNull() || Mixed[I]) continue;
        const TValueKind Kind = KindOf(*Values[I]);
        if (Kinds[I] == vkNone) {
            Kinds[I] = Kind;
        } else if (Kinds[I] != Kind) {
            Mixed[I] = true;
            Changed = true;
        }
    }
    return Changed;
}

uint8_t* TVDBDistinctRows::Reserve(int64_t Bytes) {
    if (Bytes > FreeLeft) {
        const int64_t Size = std::max(Bytes, BlockBytes);
        Take(Size);
        try {
            // Not cleared: every byte handed out is written first.
            Blocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(Size)));
        } catch (...) {
            TVDBResultBudget::Release(Size);
            Charged -= Size;
            throw;
        }
        Free = Blocks.back().get();
        FreeLeft = Size;
    }
    uint8_t* At = Free;
    Free += Bytes;
    FreeLeft -= Bytes;
    return At;
}

const uint8_t* TVDBDistinctRows::Store(const std::vector<std::unique_ptr<TVDBVariant>>& Values) {
    int64_t Bytes = 0;
    for (int32_t I = 0; I < FieldCount; ++I) {
        Bytes += ValueHeader + KeptSize(*Values[static_cast<size_t>(I)]);
    }
    uint8_t* const Row = Reserve(std::max<int64_t>(Bytes, 1));
    uint8_t* At = Row;
    for (int32_t I = 0; I < FieldCount; ++I) {
        const TVDBVariant& Value = *Values[static_cast<size_t>(I)];
        const int32_t Size = KeptSize(Value);
        At[0] = Value.GetDataType();
        At[1] = Value.IsNull() ? 1 : 0;
        std::memcpy(At + 2, &Size, sizeof Size);
        if (Size > 0) std::memcpy(At + ValueHeader, Value.GetDataPointer(), static_cast<size_t>(Size));
        At += ValueHeader + Size;
    }
    return Row;
}

void TVDBDistinctRows::Rehash(size_t NewCapacity, bool Recompute) {
    const auto Bytes = static_cast<int64_t>(NewCapacity * sizeof(TSlot));
    Take(Bytes);
    std::vector<TSlot> Old;
    try {
        Old = std::exchange(Slots, std::vector<TSlot>(NewCapacity));
    } catch (...) {
        TVDBResultBudget::Release(Bytes);
        Charged -= Bytes;
        throw;
    }
    const size_t Mask = NewCapacity - 1;
    for (const TSlot& Slot : Old) {
        if (Slot.Row == nullptr) continue;
        const uint64_t Hash = Recompute ? HashStoredRow(Slot.Row) : Slot.Hash;
        size_t At = SlotOf(Hash) & Mask;
        while (Slots[At].Row != nullptr) At = (At + 1) & Mask;
        Slots[At] = {Hash, Slot.Row};
    }
    const auto OldBytes = static_cast<int64_t>(Old.size() * sizeof(TSlot));
    Old = std::vector<TSlot>();
    TVDBResultBudget::Release(OldBytes);
    Charged -= OldBytes;
}

void TVDBDistinctRows::Grow() {
    Rehash(Slots.empty() ? FirstCapacity : Slots.size() * 2, false);
}

bool TVDBDistinctRows::Add(const std::vector<std::unique_ptr<TVDBVariant>>& Values) {
    if (NoteKinds(Values) && !Slots.empty()) Rehash(Slots.size(), true);
    if (static_cast<size_t>(Count + 1) * 2 > Slots.size()) Grow();
    const uint64_t Hash = HashRow(Values);
    const size_t Mask = Slots.size() - 1;
    size_t At = SlotOf(Hash) & Mask;
    for (; Slots[At].Row != nullptr; At = (At + 1) & Mask) {
        if (Slots[At].Hash == Hash && SameRow(Slots[At].Row, Values)) return false;
    }
    Slots[At] = {Hash, Store(Values)};
    ++Count;
    return true;
}
