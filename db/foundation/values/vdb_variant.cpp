// The engine's typed value: buffers, accessors and the stream form.
#include "db/foundation/values/vdb_variant.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/engine_datetime.h"
#include "db/foundation/values/value_conversion.h"

namespace {

// Bytes of a value of a fixed-size accessor type; 0 for the others.
int32_t FixedSize(uint8_t Type) {
    const bool Fixed =
        (Type >= btShortInt && Type <= btDateTime) || Type == btLogical || Type == btCurrency;
    return Fixed ? DataTypeSize(Type, 0) : 0;
}

// UTF-16 text as zero-terminated little-endian bytes, the engine's layout.
std::vector<unsigned char> WideTextBytes(const std::u16string& Text) {
    std::vector<unsigned char> Bytes((Text.size() + 1) * 2, 0);
    for (size_t I = 0; I < Text.size(); ++I) StoreUInt16(&Bytes[I * 2], Text[I]);
    return Bytes;
}

// The comparison reads MEMO text up to a zero character (it is given no
// size), but a MEMO holds its bytes without one: give it a copy that ends
// where the value does.
const void* TerminatedMemo(const void* Data, int32_t Size, uint8_t Type,
                           std::vector<unsigned char>& Copy) {
    if (!Data || Size < 0 || (Type != btMemo && Type != btWideMemo)) return Data;
    const int32_t Unit = Type == btWideMemo ? 2 : 1;
    const auto* Bytes = static_cast<const unsigned char*>(Data);
    Copy.assign(Bytes, Bytes + (Size - Size % Unit));
    Copy.resize(Copy.size() + static_cast<size_t>(Unit), 0);
    return Copy.data();
}

}  // namespace

TVDBVariant::TVDBVariant(uint8_t DataType) : DataType(DataType) {}

TVDBVariant::~TVDBVariant() {
    ReleaseBuffer();
}

void* TVDBVariant::NewOwnBuffer(int32_t Size) {
    return Size <= InlineSize ? static_cast<void*>(Inline) : MemoryManager.GetMem(Size);
}

void TVDBVariant::TakeBuffer(void* NewData, int32_t NewSize, uint8_t NewType) {
    ReleaseBuffer();
    Data = NewData;
    DataSize = NewSize;
    DataType = NewType;
    NullFlag = NewData ? 0 : NullFlagNull;
}

void TVDBVariant::CheckNotNull() const {
    if (IsNull()) throw EVDBException(VDBError::VariantValueIsNull, VDBMsg::ValueIsNull);
}

void TVDBVariant::SetDataType(uint8_t NewDataType) {
    if (IsNull()) {
        if (Data) {
            Clear(NewDataType);
        } else {
            DataType = NewDataType;
        }
        return;
    }
    try {
        Cast(NewDataType);
    } catch (...) {
        Clear(NewDataType);
    }
}

void TVDBVariant::Cast(uint8_t NewDataType) {
    if (DataType == NewDataType) return;
    if (IsNull()) {
        Clear(NewDataType);
        return;
    }
    if (DataType == btMemo && NewDataType == btString) {
        // The text only needs its terminator. A borrowed block belongs to
        // its lender (a record buffer, another value): copy it first, never
        // resize it under the lender's feet; nor is the value's own inline
        // storage a block to resize.
        if (!IsBorrowed && Data != Inline) {
            MemoryManager.ReallocMemZeroed(Data, static_cast<int64_t>(DataSize) + 1);
            ++DataSize;
            DataType = btString;
            return;
        }
        void* Text = MemoryManager.AllocMem(static_cast<int64_t>(DataSize) + 1);
        std::memcpy(Text, Data, static_cast<size_t>(DataSize));
        TakeBuffer(Text, DataSize + 1, btString);
        return;
    }
    int32_t NewSize = 0;
    void* Converted = ConvertValue(Data, DataSize, DataType, NewDataType, NewSize);
    TakeBuffer(Converted, NewSize, NewDataType);
}

void TVDBVariant::Assign(const TVDBVariant& Source, bool CopyData) {
    if (&Source == this) return;
    Clear(0);
    DataType = Source.DataType;
    NullFlag = Source.NullFlag;
    if (Source.IsNull() || Source.DataSize <= 0) {
        NullFlag = NullFlagNull;
        return;
    }
    DataSize = Source.DataSize;
    if (CopyData) {
        Data = NewOwnBuffer(DataSize);
        std::memcpy(Data, Source.Data, static_cast<size_t>(DataSize));
    } else {
        Data = Source.Data;
    }
    IsBorrowed = !CopyData;
}

void TVDBVariant::SetDataOther(const void* Buffer, int32_t Size, uint8_t NewDataType,
                               bool CopyData) {
    if (!Buffer || Size <= 0) {
        Clear(NewDataType);
        return;
    }
    if (!CopyData) {
        // A field read where it lies, once per field of every row: only a
        // block the value owned before goes, nothing else to clear.
        if (Data && !IsBorrowed && Data != Inline) MemoryManager.FreeAndNillMem(Data);
        Data = const_cast<void*>(Buffer);
        DataType = NewDataType;
        DataSize = Size;
        NullFlag = 0;
        IsBorrowed = true;
        return;
    }
    if (!(Data && !IsBorrowed && DataSize == Size)) {
        Clear(NewDataType);
        Data = NewOwnBuffer(Size);
    }
    std::memmove(Data, Buffer, static_cast<size_t>(Size));
    DataType = NewDataType;
    DataSize = Size;
    NullFlag = 0;
    IsBorrowed = false;
}

bool TVDBVariant::GetData(void* Buffer, int32_t BufferSize) const {
    if (IsNull()) return false;
    if (BufferSize != -1 && BufferSize < DataSize) {
        throw EVDBException(VDBError::VariantBufferSizeExceeded, "Buffer size exceeded");
    }
    if (IsString() && DataSize <= 1) return false;
    std::memcpy(Buffer, Data, static_cast<size_t>(DataSize));
    return true;
}

void TVDBVariant::SaveToStream(TVDBStream& Stream) const {
    SaveDataToStream(&DataType, 1, Stream, VDBError::VariantSaveType);
    const uint8_t Flag = IsNull() ? NullFlagNull : 0;
    SaveDataToStream(&Flag, 1, Stream, VDBError::VariantSaveNullFlag);
    if (Flag != 0) return;
    unsigned char Size[4];
    StoreInt32(Size, DataSize);
    SaveDataToStream(Size, 4, Stream, VDBError::VariantSaveSize);
    SaveDataToStream(Data, DataSize, Stream, VDBError::VariantSaveData);
}

void TVDBVariant::LoadFromStream(TVDBStream& Stream) {
    Clear(0);
    uint8_t Type = 0, Flag = 0;
    LoadDataFromStream(&Type, 1, Stream, VDBError::VariantLoadType);
    LoadDataFromStream(&Flag, 1, Stream, VDBError::VariantLoadNullFlag);
    DataType = Type;
    NullFlag = Flag;
    if (Flag != 0) return;
    unsigned char SizeBytes[4];
    LoadDataFromStream(SizeBytes, 4, Stream, VDBError::VariantLoadSize);
    const int32_t Size = LoadInt32(SizeBytes);
    // The size comes from a file: no block larger than what is left to read.
    const int64_t Left = Stream.GetSize() - Stream.GetPosition();
    if (Size < 0 || Size > Left) {
        throw EVDBException::CreateFmt(VDBError::VariantLoadData, VDBMsg::CannotReadFromStream,
                                       Stream.GetPosition(), Stream.GetSize(), Size,
                                       Left < 0 ? 0 : Left);
    }
    if (Size == 0) {
        NullFlag = NullFlagNull;
        return;
    }
    // Fixed-size types read their bytes without a size: a stored size that
    // does not fit the type is a damaged value.
    const int32_t Fixed = FixedSize(Type);
    if (Fixed > 0 && Size != Fixed) {
        throw EVDBException::CreateFmt(VDBError::VariantLoadSize,
                                       "Invalid data size = %d for data type '%s'", Size,
                                       BaseTypeToName(Type));
    }
    TMemoryBlock Block(MemoryManager.GetMem(Size));
    LoadDataFromStream(Block.get(), Size, Stream, VDBError::VariantLoadData);
    // Text is read up to its terminator: make sure there is one.
    if (IsStringType(Type)) {
        const int32_t Unit = IsWideStringType(Type) ? 2 : 1;
        if (Size < Unit || Size % Unit != 0) {
            throw EVDBException::CreateFmt(VDBError::VariantLoadSize,
                                           "Invalid data size = %d for data type '%s'", Size,
                                           BaseTypeToName(Type));
        }
        std::memset(static_cast<unsigned char*>(Block.get()) + Size - Unit, 0,
                    static_cast<size_t>(Unit));
    }
    Data = Block.release();
    DataSize = Size;
}

int32_t TVDBVariant::GetStringLength() const {
    if (IsNull() || !IsString()) return -1;
    // A value read from a record borrows the field's whole buffer, so the
    // text ends at its terminator, not at the buffer's end.
    if (IsWideString()) {
        const int32_t Capacity = std::max(DataSize / 2 - 1, 0);
        return static_cast<int32_t>(WideTextLength(Data, static_cast<size_t>(Capacity)));
    }
    const int32_t Capacity = std::max(DataSize - 1, 0);
    return static_cast<int32_t>(AnsiTextLength(Data, static_cast<size_t>(Capacity)));
}

bool TVDBVariant::IsWideString() const {
    return IsWideStringType(DataType);
}
bool TVDBVariant::IsBLOB() const {
    return IsBLOBType(DataType);
}
bool TVDBVariant::IsDateTime() const {
    return IsDateTimeType(DataType);
}

void TVDBVariant::SetTypedValue(const void* Value, uint8_t AccessorType) {
    const int32_t Fixed = FixedSize(AccessorType);
    if (DataType == AccessorType && Data && !IsBorrowed && !IsString() && Fixed > 0 &&
        DataSize == Fixed) {
        std::memcpy(Data, Value, static_cast<size_t>(Fixed));
        NullFlag = 0;
        return;
    }
    const uint8_t Target = DataType == 0 ? AccessorType : DataType;
    int32_t Size = Fixed;
    if (IsStringType(AccessorType)) {
        const size_t Length =
            IsWideStringType(AccessorType) ? WideTextLength(Value) : AnsiTextLength(Value);
        if (Length == 0) {
            Clear(Target);
            return;
        }
        Size = Length < InlineSize ? DataTypeSize(AccessorType, static_cast<int32_t>(Length)) : 0;
    }
    // A number, a date or a short text set as its own type is a plain copy,
    // held inside the value: a row's values set one by one need no block.
    if (Target == AccessorType && Size > 0 && Size <= InlineSize) {
        ReleaseBuffer();
        std::memmove(Inline, Value, static_cast<size_t>(Size));
        Data = Inline;
        DataSize = Size;
        DataType = Target;
        NullFlag = 0;
        return;
    }
    // The new buffer is made before the old one goes, so a failed
    // conversion leaves the value as it was.
    void* NewData = nullptr;
    int32_t NewSize = 0;
    if (Target == AccessorType) {
        CopyValueToNewMemory(AccessorType, Value, NewData, NewSize);
        if (!NewData) throw EVDBException(VDBError::CopyToNewMemoryFailed, VDBMsg::NilPointer);
    } else {
        NewData = ConvertValue(Value, -1, AccessorType, Target, NewSize);
    }
    TakeBuffer(NewData, NewSize, Target);
}

TMemoryBlock TVDBVariant::GetValueAs(uint8_t AccessorType, int32_t& Size) const {
    return TMemoryBlock(ConvertValue(Data, DataSize, DataType, AccessorType, Size));
}

void TVDBVariant::GetTypedValue(void* Dest, uint8_t AccessorType) const {
    CheckNotNull();
    const int32_t Fixed = FixedSize(AccessorType);
    if (DataType == AccessorType && DataSize >= Fixed) {
        std::memcpy(Dest, Data, static_cast<size_t>(Fixed));
        return;
    }
    // One whole number read as another (an INTEGER field as LARGEINT) is a
    // widening or a cut, as the general conversion makes it, without its
    // buffers.
    if (IsIntegerBaseType(DataType) && IsIntegerBaseType(AccessorType) &&
        DataSize >= FixedSize(DataType)) {
        StoreTruncatedInteger(Dest, AccessorType, LoadIntegerField(Data, DataType));
        return;
    }
    int32_t Size = 0;
    TMemoryBlock Converted = GetValueAs(AccessorType, Size);
    std::memcpy(Dest, Converted.get(), static_cast<size_t>(std::min(Size, Fixed)));
    FreeMemoryBlock(Converted);
}

// Fixed-size setters and getters: the value in engine layout, then through
// the typed path. A value of the getter's own type (a field read as what it
// is, the common case) is loaded from its bytes at once: the same bytes the
// typed path would copy, without its size look-up and conversion checks.
#define VDB_FIXED_ACCESSORS(Name, CType, BaseType, Bytes, StoreFn, LoadFn) \
    void TVDBVariant::SetAs##Name(CType Value) {                           \
        unsigned char Raw[16];                                             \
        StoreFn(Raw, Value);                                               \
        SetTypedValue(Raw, BaseType);                                      \
    }                                                                      \
    CType TVDBVariant::GetAs##Name() const {                               \
        if (DataType == BaseType && !IsNull() && DataSize >= Bytes) {      \
            return LoadFn(Data);                                           \
        }                                                                  \
        unsigned char Raw[16] = {};                                        \
        GetTypedValue(Raw, BaseType);                                      \
        return LoadFn(Raw);                                                \
    }

VDB_FIXED_ACCESSORS(ShortInt, int8_t, btShortInt, 1, StoreInt8, LoadInt8)
VDB_FIXED_ACCESSORS(SmallInt, int16_t, btSmallInt, 2, StoreInt16, LoadInt16)
VDB_FIXED_ACCESSORS(Integer, int32_t, btInteger, 4, StoreInt32, LoadInt32)
VDB_FIXED_ACCESSORS(Byte, uint8_t, btByte, 1, StoreUInt8, LoadUInt8)
VDB_FIXED_ACCESSORS(Word, uint16_t, btWord, 2, StoreUInt16, LoadUInt16)
VDB_FIXED_ACCESSORS(Cardinal, uint32_t, btCardinal, 4, StoreUInt32, LoadUInt32)
VDB_FIXED_ACCESSORS(Single, float, btSingle, 4, StoreSingle, LoadSingle)
VDB_FIXED_ACCESSORS(Double, double, btFloat, 8, StoreDouble, LoadDouble)
VDB_FIXED_ACCESSORS(Extended, long double, btExtended, 10, StoreExtended, LoadExtended)
VDB_FIXED_ACCESSORS(DateInt, int32_t, btDate, 4, StoreInt32, LoadInt32)
VDB_FIXED_ACCESSORS(TimeInt, int32_t, btTime, 4, StoreInt32, LoadInt32)
VDB_FIXED_ACCESSORS(Currency, double, btCurrency, 8, StoreDouble, LoadDouble)

#undef VDB_FIXED_ACCESSORS

void TVDBVariant::SetAsLargeInt(int64_t Value) {
    unsigned char Raw[16];
    StoreInt64(Raw, Value);
    SetTypedValue(Raw, btLargeInt);
}

int64_t TVDBVariant::GetAsLargeIntOther() const {
    // Whole numbers, read as an application reads every numeric field: the
    // widening GetTypedValue would make, straight from the bytes.
    if (IsIntegerBaseType(DataType) && !IsNull() && DataSize >= IntegerBaseTypeSize(DataType)) {
        return LoadIntegerField(Data, DataType);
    }
    unsigned char Raw[16] = {};
    GetTypedValue(Raw, btLargeInt);
    return LoadInt64(Raw);
}

void TVDBVariant::SetAsDate(TDateTime Value) {
    SetAsDateInt(DateTimeToEngineDate(Value));
}
TDateTime TVDBVariant::GetAsDate() const {
    return EngineDateToDateTime(GetAsDateInt());
}
void TVDBVariant::SetAsTime(TDateTime Value) {
    SetAsTimeInt(DateTimeToEngineTime(Value));
}
TDateTime TVDBVariant::GetAsTime() const {
    return EngineTimeToDateTime(GetAsTimeInt());
}

void TVDBVariant::SetAsTimeStamp(int32_t Date, int32_t Time) {
    unsigned char Raw[8];
    StoreEngineTimeStamp(Raw, {Date, Time});
    SetTypedValue(Raw, btDateTime);
}

void TVDBVariant::GetAsTimeStamp(int32_t& Date, int32_t& Time) const {
    unsigned char Raw[8];
    GetTypedValue(Raw, btDateTime);
    const TEngineTimeStamp Stamp = LoadEngineTimeStamp(Raw);
    Date = Stamp.Date;
    Time = Stamp.Time;
}

void TVDBVariant::SetAsDateTime(TDateTime Value) {
    const TEngineTimeStamp Stamp = DateTimeToEngineTimeStamp(Value);
    SetAsTimeStamp(Stamp.Date, Stamp.Time);
}

TDateTime TVDBVariant::GetAsDateTime() const {
    int32_t Date = 0, Time = 0;
    GetAsTimeStamp(Date, Time);
    return EngineTimeStampToDateTime({Date, Time});
}

void TVDBVariant::SetAsBoolean(bool Value) {
    // A boolean result written again into its own block, as conditions do
    // once per record: no conversion needed.
    if (DataType == btLogical && Data && !IsBorrowed && DataSize == 2) {
        StoreInt16(Data, Value ? -1 : 0);
        NullFlag = 0;
        return;
    }
    unsigned char Raw[2];
    StoreInt16(Raw, Value ? -1 : 0);
    SetTypedValue(Raw, btLogical);
}

bool TVDBVariant::GetAsBoolean() const {
    if (DataType == btLogical && !IsNull() && DataSize >= 2) return LoadInt16(Data) != 0;
    unsigned char Raw[2];
    GetTypedValue(Raw, btLogical);
    return LoadInt16(Raw) != 0;
}

void TVDBVariant::SetAsString(const std::string& Value) {
    // The text ends at its first zero byte, as every engine string does.
    SetTypedValue(Value.c_str(), btString);
}

std::string TVDBVariant::GetAsStringOther() const {
    if (IsNull()) return std::string();
    if (DataType == btString) {
        return std::string(static_cast<const char*>(Data),
                           AnsiTextLength(Data, static_cast<size_t>(DataSize)));
    }
    int32_t Size = 0;
    TMemoryBlock Converted = GetValueAs(btString, Size);
    std::string Text(static_cast<const char*>(Converted.get()),
                     AnsiTextLength(Converted.get(), static_cast<size_t>(std::max(Size, 0))));
    FreeMemoryBlock(Converted);
    return Text;
}

void TVDBVariant::SetAsWideString(const std::u16string& Value) {
    const std::vector<unsigned char> Bytes = WideTextBytes(Value);
    SetTypedValue(Bytes.data(), btWideString);
}

std::u16string TVDBVariant::GetAsWideString() const {
    if (IsNull()) return std::u16string();
    if (DataType == btWideString) {
        return LoadWideText(Data, WideTextLength(Data, static_cast<size_t>(DataSize) / 2));
    }
    int32_t Size = 0;
    TMemoryBlock Converted = GetValueAs(btWideString, Size);
    std::u16string Text =
        LoadWideText(Converted.get(),
                     WideTextLength(Converted.get(), static_cast<size_t>(std::max(Size, 0)) / 2));
    FreeMemoryBlock(Converted);
    return Text;
}

int TVDBVariant::Compare(const TVDBVariant& Value, TVDBCompareOptions Options) const {
    const int32_t Partial = Options.PartialByValueLength ? Value.GetStringLength() : -1;
    std::vector<unsigned char> OwnText, OtherText;
    // A memo's copy ends in a terminator of its own; every other value is
    // bounded by its size, so a text that fills its field is read no further.
    const auto SizeBound = [](int32_t Size, uint8_t Type) {
        return Type == btMemo || Type == btWideMemo ? -1 : Size;
    };
    const int Result = CompareSizedValueBuffers(
        TerminatedMemo(Data, DataSize, DataType, OwnText), SizeBound(DataSize, DataType),
        TerminatedMemo(Value.Data, Value.DataSize, Value.DataType, OtherText),
        SizeBound(Value.DataSize, Value.DataType), DataType, Value.DataType, IsNull(),
        Value.IsNull(), Partial, Options.CaseInsensitive, LOCALE_USER_DEFAULT);
    if (Options.RawResult) return Result;
    switch (Result) {
        case CompareFirstNull:
            return CompareLess;
        case CompareSecondNull:
            return CompareGreater;
        case CompareBothNull:
            return CompareEqual;
        default:
            return Result;
    }
}
