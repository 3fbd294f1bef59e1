// The SQL type table, its lookups, the type classes and value sizes.
#include "db/foundation/values/data_types.h"

#include <cstring>

#include "db/foundation/streams/endian.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/runtime_errors.h"

using namespace StoredFieldType;

// Maps the engine's type numbers onto each other and does the sizing, loading, storing and copying
// of raw values by base type. Each row gives a name, an advanced type, a base type and a field
// type, and several rows may share a number. Lookups go through an index built from this table on
// first use, where the earliest row with a number answers, so row order decides the results.
// Adding or moving a row can change what a shared number maps to. The type-class tests further
// down use literal numbers from these columns and have to be kept in step by hand.
const TSQLFieldType SQLFieldTypes[SQLFieldTypeCount] = {
    {"CHAR", 1, 1, ftFixedChar},
    {"FIXEDCHAR", 1, 1, ftFixedChar},
    {"STRING", 2, 3, ftString},
    {"VARCHAR", 2, 3, ftString},
    {"VARCHAR2", 2, 3, ftString},
    {"WIDECHAR", 3, 2, ftWideString},
    {"FIXEDWIDECHAR", 3, 2, ftWideString},
    {"WIDESTRING", 4, 4, ftWideString},
    {"WIDEVARCHAR", 4, 4, ftWideString},
    {"SMALLINT", 6, 6, ftSmallint},
    {"SIGNEDINT16", 6, 6, ftSmallint},
    {"SHORTINT", 5, 5, ftSmallint},
    {"SIGNEDINT8", 5, 5, ftSmallint},
    {"INTEGER", 7, 7, ftInteger},
    {"SIGNEDINT32", 7, 7, ftInteger},
    {"LARGEINT", 8, 8, ftLargeint},
    {"INT64", 8, 8, ftLargeint},
    {"SIGNEDINT64", 8, 8, ftLargeint},
    {"WORD", 10, 10, ftWord},
    {"UNSIGNEDINT16", 10, 10, ftWord},
    {"BYTE", 9, 9, ftWord},
    {"UNSIGNEDINT8", 9, 9, ftWord},
    {"CARDINAL", 11, 11, ftLargeint},
    {"UNSIGNEDINT32", 11, 11, ftLargeint},
    {"AUTOINC", 12, 7, ftAutoInc},
    {"AUTOINCSHORTINT", 13, 5, ftAutoInc},
    {"AUTOINCSMALLINT", 14, 6, ftAutoInc},
    {"AUTOINCINTEGER", 15, 7, ftAutoInc},
    {"AUTOINCLARGEINT", 16, 8, ftLargeint},
    {"AUTOINCBYTE", 17, 9, ftAutoInc},
    {"AUTOINCWORD", 18, 10, ftAutoInc},
    // Its values reach 2^32 - 1, past a 32-bit automatic field.
    {"AUTOINCCARDINAL", 19, 11, ftLargeint},
    {"FLOAT", 21, 13, ftFloat},
    {"FLOAT", 21, 13, ftBCD},
    {"SINGLE", 20, 12, ftFloat},
    {"DOUBLE", 21, 13, ftFloat},
    {"EXTENDED", 22, 14, ftFloat},
    {"LOGICAL", 23, 21, ftBoolean},
    {"BOOLEAN", 23, 21, ftBoolean},
    {"BOOL", 23, 21, ftBoolean},
    {"BIT", 23, 21, ftBoolean},
    {"CURRENCY", 24, 22, ftCurrency},
    {"MONEY", 24, 22, ftCurrency},
    {"DATE", 25, 15, ftDate},
    {"TIME", 26, 16, ftTime},
    {"DATETIME", 27, 17, ftDateTime},
    {"TIMESTAMP", 28, 17, ftTimeStamp},
    {"BYTES", 29, 23, ftBytes},
    {"VARBYTES", 30, 24, ftVarBytes},
    {"BLOB", 31, 18, ftBlob},
    {"BLOB", 31, 18, ftParadoxOle},
    {"BLOB", 31, 18, ftTypedBinary},
    {"BLOB", 31, 18, ftDBaseOle},
    {"GRAPHIC", 32, 18, ftGraphic},
    {"MEMO", 33, 19, ftMemo},
    {"CLOB", 33, 19, ftMemo},
    {"FORMATTEDMEMO", 34, 19, ftFmtMemo},
    {"WIDEMEMO", 35, 20, ftBlob},
    {"WIDECLOB", 35, 20, ftMemo},
    {"GUID", 36, 1, ftGuid},
};

namespace {

// Each statement maps the types of every field of its tables several ways;
// a scan of the sixty rows per question cost more than the rest of the
// mapping. The first row of each advanced, base and field type is worked
// out once; the first row answers, as a scan in table order would.
struct TFirstRows {
    // Row number by type, -1 where no row has it. With 256 entries, every uint8_t is a valid
    // index.
    int8_t ByAdvancedType[256];
    int8_t ByBaseType[256];
    int8_t ByFieldType[256];
};

// The local static is filled on the first call, and C++ makes that initialization thread-safe, so
// callers need no lock.
const TFirstRows& FirstRows() {
    static const TFirstRows Rows = [] {
        static_assert(SQLFieldTypeCount <= 127, "row numbers fit int8_t");
        TFirstRows R;
        // Setting every byte to 0xFF makes each int8_t entry -1.
        std::memset(&R, -1, sizeof R);
        // Runs backwards so that the lowest row is written last and wins. Base type 7 is in rows
        // 27, 24, 14 and 13; row 13, INTEGER, remains, so the base type maps to advanced type 7
        // and not to an automatic one.
        for (int I = SQLFieldTypeCount - 1; I >= 0; --I) {
            const TSQLFieldType& Row = SQLFieldTypes[I];
            R.ByAdvancedType[Row.AdvancedType] = static_cast<int8_t>(I);
            R.ByBaseType[Row.BaseType] = static_cast<int8_t>(I);
            R.ByFieldType[Row.FieldType] = static_cast<int8_t>(I);
        }
        return R;
    }();
    return Rows;
}

const TSQLFieldType* RowOf(const int8_t* ByType, uint8_t Type) {
    const int8_t No = ByType[Type];
    return No < 0 ? nullptr : &SQLFieldTypes[No];
}

const TSQLFieldType* RowOfAdvancedType(uint8_t AdvancedType) {
    return RowOf(FirstRows().ByAdvancedType, AdvancedType);
}
const TSQLFieldType* RowOfBaseType(uint8_t BaseType) {
    return RowOf(FirstRows().ByBaseType, BaseType);
}

}  // namespace

// Gives 0 for an unknown type, a number no row uses as its base type.
uint8_t AdvancedTypeToBaseType(uint8_t AdvancedType) {
    const auto* Row = RowOfAdvancedType(AdvancedType);
    return Row ? Row->BaseType : 0;
}

// Not an inverse of AdvancedTypeToBaseType: TIMESTAMP (28) has base type 17, which leads back to
// DATETIME (27), the earlier row.
uint8_t BaseTypeToAdvancedType(uint8_t BaseType) {
    const auto* Row = RowOfBaseType(BaseType);
    return Row ? Row->AdvancedType : 0;
}

uint8_t FieldTypeToAdvancedType(uint8_t FieldType) {
    const auto* Row = RowOf(FirstRows().ByFieldType, FieldType);
    // Unlike the other lookups, which answer 0 or "Unknown", an unmapped field type throws.
    if (!Row)
        throw EVDBException::CreateFmt(VDBError::UnknownFieldType, VDBMsg::UnknownDataType,
                                       std::to_string(FieldType));
    return Row->AdvancedType;
}

// Several advanced types share a field type, so the way back can differ: BYTE (9) gives ftWord,
// and ftWord gives WORD (10).
uint8_t AdvancedTypeToFieldType(uint8_t AdvancedType) {
    const auto* Row = RowOfAdvancedType(AdvancedType);
    return Row ? Row->FieldType : 0;
}

// Aliases come out under their first name: BOOLEAN, BOOL and BIT are all type 23 and print as
// "LOGICAL".
std::string AdvancedTypeToName(uint8_t AdvancedType) {
    const auto* Row = RowOfAdvancedType(AdvancedType);
    return Row ? Row->TypeName : "Unknown";
}

std::string BaseTypeToName(uint8_t BaseType) {
    const auto* Row = RowOfBaseType(BaseType);
    return Row ? Row->TypeName : "Unknown";
}

// Takes a base type, where 2 and 4 are the wide strings. As an advanced type 2 is STRING, so the
// two numberings must not be mixed.
bool IsWideStringType(uint8_t T) {
    return T == 2 || T == 4;
}
// Base types again: 17 covers both DATETIME and TIMESTAMP.
bool IsDateTimeType(uint8_t T) {
    return T >= 15 && T <= 17;
}
// 36 is GUID, which shares base type 1 with CHAR.
bool IsStringAdvancedType(uint8_t T) {
    return (T >= 1 && T <= 4) || T == 36;
}
bool IsWideStringAdvancedType(uint8_t T) {
    return T == 3 || T == 4;
}
bool IsBytesAdvancedType(uint8_t T) {
    return T == 29 || T == 30;
}
bool IsAutoincAdvancedType(uint8_t T) {
    return T >= 12 && T <= 19;
}
bool IsBLOBAdvancedType(uint8_t T) {
    return T >= 31 && T <= 35;
}
// The types whose size follows from a declared length. GUID is left out, although it counts as a
// string type above.
bool IsSizedAdvancedType(uint8_t T) {
    return (T >= 1 && T <= 4) || T == 29 || T == 30;
}
// Leaves out BYTES, VARBYTES, BLOB, GRAPHIC and GUID; the memo types 33 to 35 are included.
bool IsComparableAdvancedType(uint8_t T) {
    return (T >= 1 && T <= 28) || (T >= 33 && T <= 35);
}

namespace {

// A size in 64 bits, refused when it leaves int32 (a length from a damaged
// definition must not wrap into a small or negative size).
int32_t CheckedSize(int64_t Size) {
    if (Size > INT32_MAX || Size < INT32_MIN) throw EIntOverflow("Integer overflow");
    return static_cast<int32_t>(Size);
}

}  // namespace

// Length matters only for the string and bytes types and is ignored for the rest.
int32_t DataTypeSize(uint8_t BaseType, int32_t Length) {
    switch (BaseType) {
        case btChar:
        case btString:
        case btBytes:
        case btVarBytes:
            // One byte more than the length: 10 gives 11.
            return CheckedSize(int64_t{Length} + 1);
        case btWideChar:
        case btWideString:
            // Length counts 16-bit units, plus one extra: 10 gives 22 bytes. A length of
            // 1073741823 would need 2^31 bytes and is refused.
            return CheckedSize(2 * (int64_t{Length} + 1));
        case btShortInt:
        case btByte:
            return 1;
        case btSmallInt:
        case btWord:
        case btLogical:
            return 2;
        case btInteger:
        case btCardinal:
        case btSingle:
        case btDate:
        case btTime:
            return 4;
        case btLargeInt:
        case btFloat:
        case btDateTime:
        case btCurrency:
            return 8;
        case btExtended:
        case btBlob:
        case btMemo:
        case btWideMemo:
            return 10;
        default:
            throw EVDBException::CreateFmt(VDBError::DataTypeSizeUnknownType,
                                           VDBMsg::UnknownDataType, BaseTypeToName(BaseType));
    }
}

// Widens by the type's own signedness: a byte 0xFF is -1 as btShortInt and 255 as btByte. A
// non-integer type gives 0, which looks the same as a stored zero.
int64_t LoadIntegerField(const void* Data, uint8_t BaseType) {
    switch (BaseType) {
        case btShortInt:
            return LoadInt8(Data);
        case btSmallInt:
            return LoadInt16(Data);
        case btInteger:
            return LoadInt32(Data);
        case btLargeInt:
            return LoadInt64(Data);
        case btByte:
            return LoadUInt8(Data);
        case btWord:
            return LoadUInt16(Data);
        case btCardinal:
            return LoadUInt32(Data);
        default:
            return 0;
    }
}

// Keeps only the low bits, without a range check: 300 stored as btByte becomes 44.
void StoreTruncatedInteger(void* Data, uint8_t BaseType, int64_t Value) {
    switch (BaseType) {
        case btShortInt:
            StoreInt8(Data, static_cast<int8_t>(Value));
            break;
        case btSmallInt:
            StoreInt16(Data, static_cast<int16_t>(Value));
            break;
        case btInteger:
            StoreInt32(Data, static_cast<int32_t>(Value));
            break;
        case btLargeInt:
            StoreInt64(Data, Value);
            break;
        case btByte:
            StoreUInt8(Data, static_cast<uint8_t>(Value));
            break;
        case btWord:
            StoreUInt16(Data, static_cast<uint16_t>(Value));
            break;
        // btCardinal lands here, and so does any type not listed, so Data then needs room for four
        // bytes.
        default:
            StoreUInt32(Data, static_cast<uint32_t>(Value));
            break;
    }
}

// Without a terminator in the first Max bytes the result is Max, and nothing beyond them is read.
std::size_t AnsiTextLength(const void* Text, std::size_t Max) {
    return strnlen(static_cast<const char*>(Text), Max);
}

// Both Max and the result count 16-bit units, not bytes. Max is tested before each load, so the
// unit at Max is not read.
std::size_t WideTextLength(const void* Text, std::size_t Max) {
    const auto* P = static_cast<const unsigned char*>(Text);
    std::size_t N = 0;
    while (N < Max && LoadUInt16(P + 2 * N)) ++N;
    return N;
}

// Length is in units, and zeros inside the text are kept. Text is not touched when Length is 0.
std::u16string LoadWideText(const void* Text, std::size_t Length) {
    std::u16string S(Length, u'\0');
    if (Length) std::memcpy(S.data(), Text, 2 * Length);
    return S;
}

// Hands the caller a new MemoryManager block. String lengths are measured up to the terminator,
// which is copied too: "abc" takes 4 bytes, or 8 as wide text.
void CopyValueToNewMemory(uint8_t BaseType, const void* Value, void*& NewData, int32_t& Size) {
    // Cleared first, so that a failed sizing or allocation leaves a null block and size 0.
    NewData = nullptr;
    Size = 0;
    int32_t Bytes = 0;
    try {
        if (BaseType == btChar || BaseType == btString)
            Bytes = DataTypeSize(BaseType, static_cast<int32_t>(AnsiTextLength(Value)));
        else if (BaseType == btWideChar || BaseType == btWideString)
            Bytes = DataTypeSize(BaseType, static_cast<int32_t>(WideTextLength(Value)));
        else
            Bytes = DataTypeSize(BaseType, 0);
        NewData = MemoryManager.GetMem(Bytes);
    } catch (const std::exception&) {
        // No value: the callers treat a nil copy as "cannot convert" or Null.
        NewData = nullptr;
        return;
    }
    try {
        std::memcpy(NewData, Value, static_cast<std::size_t>(Bytes));
        // Set only after the copy, so Size stays 0 on each failing path.
        Size = Bytes;
    } catch (...) {
        // The block is given back before the throw, as the caller gets no value to free.
        MemoryManager.FreeAndNillMem(NewData);
        throw EVDBException(VDBError::CopyToNewMemoryFailed, "Cannot copy data into new memory");
    }
}
