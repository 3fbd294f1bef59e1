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

// Callers look for Null first, so the type alone decides. Types that fall through to vkOther share
// one constant hash, and Compare tells their values apart.
TValueKind KindOf(const TVDBVariant& Value) {
    const uint8_t Type = Value.GetDataType();
    if (IsStringType(Type) || Type == btBytes || Type == btVarBytes) return vkText;
    if (IsNumericType(Type)) return vkNumber;
    if (IsDateTimeType(Type)) return vkDateTime;
    if (Type == btLogical) return vkLogical;
    return vkOther;
}

// The result depends on the order of the calls, so a row (a, b) normally hashes unlike (b, a).
// Anything that hashes a row must start from 0 and go through the fields in the same order.
uint64_t Mix(uint64_t Hash, uint64_t Bits) {
    Hash ^= Bits + 0x9E3779B97F4A7C15u + (Hash << 6) + (Hash >> 2);
    return Hash * 0xFF51AFD7ED558CCDu;
}

// Values that count as equal must give equal bits, though their own bits may differ: both zeros
// give 0, and every NaN gives one pattern.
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
        // The terminator is a pair of zero bytes. "ab" in a field of 20 bytes gives 2 units and
        // keeps 6 bytes; a text that fills its field has no terminator, and the minimum stops at
        // Size.
        int32_t Units = 0;
        while (2 * Units + 1 < Size && (Data[2 * Units] != 0 || Data[2 * Units + 1] != 0)) ++Units;
        return std::min(Size, 2 * Units + 2);
    }
    if (IsStringType(Type)) {
        // "abc" in a field of 20 bytes keeps 4.
        const auto Length = static_cast<int32_t>(
            strnlen(reinterpret_cast<const char*>(Data), static_cast<size_t>(Size)));
        return std::min(Size, Length + 1);
    }
    return Size;
}

// The slot a hash starts from: its high bits folded into the low ones the
// mask keeps.
size_t SlotOf(uint64_t Hash) {
    // Without the fold, hashes that differ only in their upper half would all start at one slot
    // and make long probe runs.
    return static_cast<size_t>(Hash ^ (Hash >> 32));
}

// Header of a kept value: type, Null flag, size (int32).
constexpr int32_t ValueHeader = 6;
// The kept value at Row into Value, borrowed; the next value's place.
const uint8_t* ReadKept(const uint8_t* Row, TVDBVariant& Value) {
    // Kept rows are packed without alignment, so the size is copied out, not read through an int32
    // pointer. A Null was stored with size 0, and the step to the next value then covers its
    // header alone.
    int32_t Size = 0;
    std::memcpy(&Size, Row + 2, sizeof Size);
    if (Row[1] != 0) {
        Value.Clear(Row[0]);
    } else {
        Value.SetData(Row + ValueHeader, Size, Row[0], false);
    }
    return Row + ValueHeader + Size;
}

// The first block of kept rows, each next one twice as large up to
// MappedBlock; from MappedFrom bytes on a block is a mapped one.
constexpr int64_t FirstBlock = int64_t{64} << 10;
constexpr int64_t MappedFrom = int64_t{256} << 10;
// Must be a power of two: slots are picked with Capacity - 1 as a mask, and doubling keeps that
// true.
constexpr size_t FirstCapacity = 64;

}  // namespace

// Takes no block and charges nothing; the first Add does both.
TVDBDistinctRows::TVDBDistinctRows(int32_t FieldCount)
    : FieldCount(FieldCount),
      NextBlock(FirstBlock),
      Kinds(static_cast<size_t>(std::max(FieldCount, 0)), vkNone),
      Mixed(static_cast<size_t>(std::max(FieldCount, 0)), false) {}

// The memory goes back before its charge does, so the budget never shows less than is really held.
TVDBDistinctRows::~TVDBDistinctRows() {
    SlotBlock.reset();
    Blocks.clear();
    TVDBResultBudget::Release(Charged);
}

// The charge comes first: where it throws, Charged stays as it was and the destructor won't give
// back bytes that were never granted.
void TVDBDistinctRows::Take(int64_t Bytes) {
    TVDBResultBudget::Charge(Bytes);
    Charged += Bytes;
}

// The one rule is that values Compare calls equal hash alike. Where no finer hash can promise
// that, a small constant is returned, which costs extra comparisons but never loses a repeat. Null
// is tested before Mixed, since a Null is the same whatever kinds its field has met.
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
                // The data may lie at an odd address, so it is copied to where char16_t can be
                // read.
                std::vector<char16_t> Text(Most);
                std::memcpy(Text.data(), Data, Most * 2);
                while (Units < Most && Text[Units] != 0) ++Units;
                return CollationPrimaryHashWide(Text.data(), Units);
            }
            return CollationPrimaryHashAnsi(
                reinterpret_cast<const char*>(Data),
                strnlen(reinterpret_cast<const char*>(Data), static_cast<size_t>(Size)));
        case vkNumber:
            // Every numeric type goes through double, so an integer 2 and a floating 2.0 meet.
            // Large integers that round to the same double merely share a hash.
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

// Must agree with HashRow on the same values. Trimming the texts doesn't disturb this, as
// HashValue itself stops at the terminator.
uint64_t TVDBDistinctRows::HashStoredRow(const uint8_t* Row) {
    uint64_t Hash = 0;
    for (int32_t I = 0; I < FieldCount; ++I) {
        Row = ReadKept(Row, Stored);
        Hash = Mix(Hash, HashValue(Stored, I));
    }
    // Stored is a scratch value that borrows from the row, so the pointer is dropped after use.
    Stored.Clear(0);
    return Hash;
}

// Values vary in length, so a field can be reached only by walking over those before it; the walk
// ends at the first difference.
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

// A Null says nothing about the kind. A field that met 2 and then "2x" goes from number to mixed,
// and stays mixed for good. All fields are looked at before returning, so several changes in one
// row cost a single rehash.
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

// On success Bytes holds the true size, all of it charged. Asked for 2 MiB and handed a kept block
// of 3, it charges the third and returns 3 in Bytes.
TMemoryBlock TVDBDistinctRows::TakeBlock(int64_t& Bytes) {
    Take(Bytes);
    TMemoryBlock Block;
    try {
        if (Bytes < MappedFrom) {
            Block.reset(MemoryManager.GetMem(Bytes));
        } else {
            // A kept block up to twice as large serves, its pages touched
            // already; charged whole.
            Block.reset(MemoryManager.GetMappedMem(Bytes, 2 * Bytes, Bytes));
            const int64_t Larger = MemoryManager.GetMemSize(Block.get()) - Bytes;
            // Where this throws, neither Bytes nor Charged has grown yet, so the handler gives
            // back exactly the first charge.
            Take(Larger);
            Bytes += Larger;
        }
    } catch (...) {
        Block.reset();
        TVDBResultBudget::Release(Bytes);
        Charged -= Bytes;
        throw;
    }
    return Block;
}

// What is left of the old block is abandoned, since a row must lie in one piece. A row wider than
// NextBlock gets a block of its own size. Free and FreeLeft change only once the block is there,
// so after a refusal the set still serves smaller rows.
uint8_t* TVDBDistinctRows::Reserve(int64_t Bytes) {
    if (Bytes > FreeLeft) {
        int64_t Size = std::max(Bytes, NextBlock);
        NextBlock = std::min(NextBlock * 2, MappedBlock);
        // Not cleared: every byte handed out is written first.
        Blocks.push_back(TakeBlock(Size));
        Free = static_cast<uint8_t*>(Blocks.back().get());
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
    // With no fields Bytes is 0, and Reserve(0) on a fresh set would return nullptr, which marks
    // an empty slot. At least one byte gives the row a real address.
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

// The new table is filled completely before the old one goes, so both are charged for a while, and
// a refused block leaves the old table in use.
void TVDBDistinctRows::Rehash(size_t NewCapacity, bool Recompute) {
    // A heap block's data is not aligned: room to align the slots in it.
    int64_t Bytes = static_cast<int64_t>(NewCapacity * sizeof(TSlot) + alignof(TSlot));
    TMemoryBlock Block = TakeBlock(Bytes);
    const auto Start = reinterpret_cast<uintptr_t>(Block.get());
    // Rounds up to the next aligned address: with an alignment of 8, 1004 becomes 1008. The extra
    // bytes asked for above make up for the shift.
    auto* NewSlots = reinterpret_cast<TSlot*>((Start + alignof(TSlot) - 1) & ~(alignof(TSlot) - 1));
    std::memset(static_cast<void*>(NewSlots), 0, NewCapacity * sizeof(TSlot));
    const size_t Mask = NewCapacity - 1;
    for (size_t I = 0; I < Capacity; ++I) {
        const TSlot& Slot = Slots[I];
        if (Slot.Row == nullptr) continue;
        const uint64_t Hash = Recompute ? HashStoredRow(Slot.Row) : Slot.Hash;
        // The kept rows are known to differ, so the first empty slot will do and no values are
        // compared.
        size_t At = SlotOf(Hash) & Mask;
        while (NewSlots[At].Row != nullptr) At = (At + 1) & Mask;
        NewSlots[At] = {Hash, Slot.Row};
    }
    // Block now owns the old table, which is freed below before its bytes are released. On the
    // first call there is none and OldBytes is 0.
    std::swap(SlotBlock, Block);
    Slots = NewSlots;
    Capacity = NewCapacity;
    const int64_t OldBytes = std::exchange(SlotBytes, Bytes);
    Block.reset();
    TVDBResultBudget::Release(OldBytes);
    Charged -= OldBytes;
}

void TVDBDistinctRows::Grow() {
    Rehash(Capacity == 0 ? FirstCapacity : Capacity * 2, false);
}

// The kinds come first, because a second kind changes what HashRow gives and the table must be
// hashed by the same rule before it is searched.
bool TVDBDistinctRows::Add(const std::vector<std::unique_ptr<TVDBVariant>>& Values) {
    if (NoteKinds(Values) && Capacity != 0) Rehash(Capacity, true);
    // In a run of repeats (input in order) the next row is most likely the
    // same again; after a new row the look would mostly be wasted.
    if (LastWasRepeat && SameRow(Last, Values)) return false;
    // Keeps the table at most half full, so the probe below is sure to reach an empty slot. The
    // 33rd row needs 66 > 64 and doubles the first table. This has to precede the mask, which
    // depends on Capacity.
    if (static_cast<size_t>(Count + 1) * 2 > Capacity) Grow();
    const uint64_t Hash = HashRow(Values);
    const size_t Mask = Capacity - 1;
    size_t At = SlotOf(Hash) & Mask;
    for (; Slots[At].Row != nullptr; At = (At + 1) & Mask) {
        // The hash is a cheap filter; only SameRow decides, as texts differing in case can share a
        // hash.
        if (Slots[At].Hash == Hash && SameRow(Slots[At].Row, Values)) {
            Last = Slots[At].Row;
            LastWasRepeat = true;
            return false;
        }
    }
    // Stored before the slot and Count are touched: if no block can be had, the table holds no
    // half-made entry.
    Last = Store(Values);
    LastWasRepeat = false;
    Slots[At] = {Hash, Last};
    ++Count;
    return true;
}

// Only notes the places. Types and links wait for the first Read, when the inputs stand on a row.
TVDBDistinctRowReader::TVDBDistinctRowReader(TVDBAOBase& Operator,
                                             const std::vector<int32_t>& FieldNos, bool LinksStay)
    : LinksStay(LinksStay) {
    for (const int32_t No : FieldNos) {
        TField Field;
        Field.Place.Operator = &Operator;
        Field.Place.FieldNo = No;
        Fields.push_back(std::move(Field));
        Values.push_back(std::make_unique<TVDBVariant>());
    }
}

// The same variants are filled again on each call, so a caller must be done with one row, or have
// copied it, before reading the next.
const std::vector<std::unique_ptr<TVDBVariant>>& TVDBDistinctRowReader::Read() {
    if (!Started) {
        // Worked out on the first row, with the inputs open on it.
        for (TField& Field : Fields) {
            if (Field.Place.FieldNo < 0) continue;
            Field.StoredType =
                AdvancedTypeToBaseType(Field.Place.Operator->GetFieldAdvancedType(Field.Place.FieldNo));
            if (LinksStay) Field.Place.Bind(*Field.Place.Operator, Field.Place.FieldNo);
        }
        Started = true;
    }
    for (size_t I = 0; I < Fields.size(); ++I) {
        const TField& Field = Fields[I];
        TVDBVariant& Value = *Values[I];
        TVDBRawValue Raw;
        if (Field.Place.FieldNo < 0) {
            Value.Clear(0);
            continue;
        }
        // Peek borrows the bytes without a copy; where it can't, or where links change between
        // rows, the value is read in full below.
        if (LinksStay && Field.Place.Peek(Raw)) {
            if (Raw.Data == nullptr) {
                Value.Clear(Raw.BaseType);
            } else {
                Value.SetData(Raw.Data, Raw.Size, Raw.BaseType, false);
            }
        } else {
            Field.Place.Read(Value);
        }
        // Done before hashing so that rows are compared as the result will store them; values that
        // are not numbers, or go to a field that is not numeric, are left alone.
        if (Value.IsNumeric() && IsNumericType(Field.StoredType) &&
            Value.GetDataType() != Field.StoredType) {
            Value.Cast(Field.StoredType);
        }
    }
    return Values;
}
