// TVDBVariant: the engine's one value holder.
//
// One value of any base type, or Null. Expression results, SQL parameters,
// default and constraint values and the field values the dataset layer
// passes all live in it. The buffer is the value's own (a memory-manager
// block, or for a copied or set value of up to 32 bytes storage inside the
// value, so that a number or a short text allocates nothing), or a buffer
// borrowed from a record or another value, which is never freed or resized
// here: whoever lends it keeps it alive.
//
// A value keeps its declared type: a value set through an accessor of
// another type is converted into the held type. Only Clear, SetDataType,
// Cast, SetData, Assign, LoadFromStream, a typed setter on a value of type 0
// and the arithmetic (which promotes first) change the type.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/streams/stream.h"
#include "db/foundation/values/data_types.h"
#include "platform/datetime/datetime.h"

class TVariant;

namespace VDBError {
inline constexpr int32_t VariantSaveType = 10179;
inline constexpr int32_t VariantSaveNullFlag = 10180;
inline constexpr int32_t VariantSaveSize = 10181;
inline constexpr int32_t VariantSaveData = 10182;
inline constexpr int32_t VariantLoadType = 10183;
inline constexpr int32_t VariantLoadNullFlag = 10184;
inline constexpr int32_t VariantLoadSize = 10185;
inline constexpr int32_t VariantLoadData = 10186;
inline constexpr int32_t VariantBufferSizeExceeded = 20056;
inline constexpr int32_t VariantUnsupportedSetVariant = 30113;
inline constexpr int32_t VariantUnsupportedGetVariant = 30114;
inline constexpr int32_t VariantCannotNegate = 30123;
inline constexpr int32_t VariantAddNotNumeric = 30124;
inline constexpr int32_t VariantMultiplyNotNumeric = 30126;
inline constexpr int32_t VariantDivideNotNumeric = 30127;
inline constexpr int32_t VariantDivisionError = 30128;
}  // namespace VDBError

// How Compare treats strings and Nulls.
struct TVDBCompareOptions {
    bool RawResult = false;  // keep the Null codes 3, 4, 5
    bool CaseInsensitive = false;
    bool PartialByValueLength = false;  // compare only as many characters as Value has
};

class TVDBVariant {
public:
    inline static constexpr uint8_t NullFlagNull = 255;

    explicit TVDBVariant(uint8_t DataType = 0);
    ~TVDBVariant();
    TVDBVariant(const TVDBVariant&) = delete;
    TVDBVariant& operator=(const TVDBVariant&) = delete;

    // Life cycle and raw access.
    // Inline: a result's reader clears its value before every field.
    void Clear(uint8_t NewDataType) {
        ReleaseBuffer();
        DataType = NewDataType;
        NullFlag = NullFlagNull;
    }
    void SetNull() { NullFlag = NullFlagNull; }
    bool IsNull() const { return NullFlag != 0 || Data == nullptr; }
    void CheckNotNull() const;
    // Converts a present value; a failed conversion leaves it Null.
    void SetDataType(uint8_t NewDataType);
    // Converts in place; a failed conversion leaves the value unchanged.
    void Cast(uint8_t NewDataType);
    void Assign(const TVDBVariant& Source, bool CopyData);
    // A copy of up to InlineSize bytes into a value that owns no block (a
    // field read into a value of its own, for every field of every row)
    // goes into the value's own storage inline; everything else out of line.
    void SetData(const void* Buffer, int32_t Size, uint8_t NewDataType, bool CopyData) {
        if (CopyData && Buffer != nullptr && Size > 0 && Size <= InlineSize &&
            (Data == nullptr || Data == Inline || IsBorrowed)) {
            CopySmall(Inline, Buffer, Size);
            Data = Inline;
            DataType = NewDataType;
            DataSize = Size;
            NullFlag = 0;
            IsBorrowed = false;
            return;
        }
        SetDataOther(Buffer, Size, NewDataType, CopyData);
    }
    // False when Null or an empty string; BufferSize -1 is unlimited,
    // anything smaller than the value raises 20056.
    bool GetData(void* Buffer, int32_t BufferSize) const;
    // Stream form: type byte, null byte, then (present only) int32 size and data.
    void SaveToStream(TVDBStream& Stream) const;
    void LoadFromStream(TVDBStream& Stream);
    // Characters of a string value; -1 when Null or not a string.
    int32_t GetStringLength() const;

    bool IsNumeric() const { return IsNumericType(DataType); }
    bool IsString() const { return IsStringType(DataType); }
    bool IsWideString() const;
    bool IsBLOB() const;
    bool IsDateTime() const;

    uint8_t GetDataType() const { return DataType; }
    int32_t GetDataSize() const { return DataSize; }
    const void* GetDataPointer() const { return Data; }
    bool GetIsBorrowed() const { return IsBorrowed; }
    uint8_t GetNullFlag() const { return NullFlag; }

    // Typed access.
    void SetAsShortInt(int8_t Value);
    void SetAsSmallInt(int16_t Value);
    void SetAsInteger(int32_t Value);
    void SetAsLargeInt(int64_t Value);
    void SetAsByte(uint8_t Value);
    void SetAsWord(uint16_t Value);
    void SetAsCardinal(uint32_t Value);
    void SetAsString(const std::string& Value);
    void SetAsWideString(const std::u16string& Value);
    void SetAsSingle(float Value);
    void SetAsDouble(double Value);
    void SetAsExtended(long double Value);
    void SetAsDateInt(int32_t Value);
    void SetAsDate(TDateTime Value);
    void SetAsTimeInt(int32_t Value);
    void SetAsTime(TDateTime Value);
    // {date, time} as stored.
    void SetAsTimeStamp(int32_t Date, int32_t Time);
    void SetAsDateTime(TDateTime Value);
    void SetAsBoolean(bool Value);
    void SetAsCurrency(double Value);

    int8_t GetAsShortInt() const;
    int16_t GetAsSmallInt() const;
    int32_t GetAsInteger() const;
    // Inline for an INTEGER or LARGEINT value, the whole numbers a result's
    // reader meets in most fields: straight from the bytes.
    int64_t GetAsLargeInt() const {
        if (NullFlag == 0 && Data != nullptr) {
            if (DataType == btInteger && DataSize >= 4) return LoadInt32(Data);
            if (DataType == btLargeInt && DataSize >= 8) return LoadInt64(Data);
        }
        return GetAsLargeIntOther();
    }
    uint8_t GetAsByte() const;
    uint16_t GetAsWord() const;
    uint32_t GetAsCardinal() const;
    // "" when Null. Inline for a plain text value, the text field a
    // result's reader meets in most rows: up to its terminator, at most its
    // size, with no conversion.
    std::string GetAsString() const {
        if (NullFlag == 0 && Data != nullptr && DataType == btString) {
            const auto* Text = static_cast<const char*>(Data);
            return std::string(Text, strnlen(Text, static_cast<size_t>(DataSize)));
        }
        return GetAsStringOther();
    }
    std::u16string GetAsWideString() const;  // u"" when Null
    float GetAsSingle() const;
    double GetAsDouble() const;
    long double GetAsExtended() const;
    int32_t GetAsDateInt() const;
    TDateTime GetAsDate() const;
    int32_t GetAsTimeInt() const;
    TDateTime GetAsTime() const;
    void GetAsTimeStamp(int32_t& Date, int32_t& Time) const;
    TDateTime GetAsDateTime() const;
    bool GetAsBoolean() const;
    double GetAsCurrency() const;

    // The bridge to the dataset layer's loosely typed value.
    void SetAsVariant(const TVariant& Value);
    TVariant GetAsVariant() const;

    // Arithmetic in place (the query language's evaluator); Other is not changed.
    void Negate();
    void Add(const TVDBVariant& Other);
    void Multiply(const TVDBVariant& Other);
    void Divide(const TVDBVariant& Other);
    // 0 equal, 1 less, 2 greater; with RawResult also 3 (only this Null),
    // 4 (only Value Null), 5 (both Null), otherwise Null sorts first.
    int Compare(const TVDBVariant& Value, TVDBCompareOptions Options = {}) const;

private:
    void SetDataOther(const void* Buffer, int32_t Size, uint8_t NewDataType, bool CopyData);
    int64_t GetAsLargeIntOther() const;
    std::string GetAsStringOther() const;
    // Size (1..InlineSize) bytes from Source to Dest, each part loaded
    // before any is stored, so that a copy of the value onto itself holds.
    // Always inline: the compiler kept it out of line, and a field read as
    // a value (every field of every result row read back) paid the call.
    [[gnu::always_inline]] static void CopySmall(void* Dest, const void* Source, int32_t Size) {
        auto* To = static_cast<unsigned char*>(Dest);
        const auto* From = static_cast<const unsigned char*>(Source);
        const auto Pair = [&](auto Word, int32_t Width) {
            decltype(Word) Head, Tail;
            std::memcpy(&Head, From, sizeof Head);
            std::memcpy(&Tail, From + Size - Width, sizeof Tail);
            std::memcpy(To, &Head, sizeof Head);
            std::memcpy(To + Size - Width, &Tail, sizeof Tail);
        };
        struct TWide {
            uint64_t Low, High;
        };
        if (Size >= 16) {
            Pair(TWide{}, 16);
        } else if (Size >= 8) {
            Pair(uint64_t{}, 8);
        } else if (Size >= 4) {
            Pair(uint32_t{}, 4);
        } else if (Size >= 2) {
            Pair(uint16_t{}, 2);
        } else {
            *To = *From;
        }
    }
    // Value points at the accessor's bytes in engine layout (for the string
    // types at zero-terminated text).
    void SetTypedValue(const void* Value, uint8_t AccessorType);
    // A new block holding this value as AccessorType, owned by the caller.
    TMemoryBlock GetValueAs(uint8_t AccessorType, int32_t& Size) const;
    // Copies the value as AccessorType into Dest (a fixed-size type).
    void GetTypedValue(void* Dest, uint8_t AccessorType) const;
    // Inline with Clear: a value that owns no block has nothing to free.
    // Its own storage asked first: a reader clearing the value before every
    // field finds it there after the read before.
    void ReleaseBuffer() {
        if (Data != Inline && Data != nullptr && !IsBorrowed) MemoryManager.FreeAndNillMem(Data);
        Data = nullptr;
        DataSize = 0;
        IsBorrowed = false;
    }
    // Room for a copied value of Size bytes that the value owns.
    void* NewOwnBuffer(int32_t Size);
    void TakeBuffer(void* NewData, int32_t NewSize, uint8_t NewType);
    // Casts this value to the type both operands promote to; then
    // computes this Operator Other ('+', '*' or '/') in that type.
    void ApplyOperator(const TVDBVariant& Other, char Operator);

    uint8_t DataType = 0;
    int32_t DataSize = 0;
    void* Data = nullptr;
    bool IsBorrowed = false;
    uint8_t NullFlag = NullFlagNull;
    static constexpr int32_t InlineSize = 32;
    alignas(8) unsigned char Inline[InlineSize];
};
