// The engine's data types: codes, the SQL type table, sizes and predicates.
//
// Every engine value has a one-byte base type, which fixes its layout in
// memory and in records. Field definitions carry an advanced (SQL) type; many
// advanced types share a base type. SQLFieldTypes ties both to the SQL type
// words and to the dataset field types. Row order matters: every lookup takes
// the first matching row, which is how aliases resolve to one name.
//
// Date and time values use the engine's own encodings (engine_datetime.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Base types (stored in records, streams and value headers).
inline constexpr uint8_t btNone = 0;
inline constexpr uint8_t btChar = 1;
inline constexpr uint8_t btWideChar = 2;
inline constexpr uint8_t btString = 3;
inline constexpr uint8_t btWideString = 4;
inline constexpr uint8_t btShortInt = 5;
inline constexpr uint8_t btSmallInt = 6;
inline constexpr uint8_t btInteger = 7;
inline constexpr uint8_t btLargeInt = 8;
inline constexpr uint8_t btByte = 9;
inline constexpr uint8_t btWord = 10;
inline constexpr uint8_t btCardinal = 11;
inline constexpr uint8_t btSingle = 12;
inline constexpr uint8_t btFloat = 13;  // IEEE double
inline constexpr uint8_t btExtended = 14;
inline constexpr uint8_t btDate = 15;
inline constexpr uint8_t btTime = 16;
inline constexpr uint8_t btDateTime = 17;
inline constexpr uint8_t btBlob = 18;
inline constexpr uint8_t btMemo = 19;
inline constexpr uint8_t btWideMemo = 20;
inline constexpr uint8_t btLogical = 21;
inline constexpr uint8_t btCurrency = 22;
inline constexpr uint8_t btBytes = 23;
inline constexpr uint8_t btVarBytes = 24;
inline constexpr uint8_t btLast = 24;

// Advanced (SQL) types.
inline constexpr uint8_t adtChar = 1;
inline constexpr uint8_t adtString = 2;
inline constexpr uint8_t adtWideChar = 3;
inline constexpr uint8_t adtWideString = 4;
inline constexpr uint8_t adtShortInt = 5;
inline constexpr uint8_t adtSmallInt = 6;
inline constexpr uint8_t adtInteger = 7;
inline constexpr uint8_t adtLargeInt = 8;
inline constexpr uint8_t adtByte = 9;
inline constexpr uint8_t adtWord = 10;
inline constexpr uint8_t adtCardinal = 11;
inline constexpr uint8_t adtAutoInc = 12;
inline constexpr uint8_t adtAutoIncShortInt = 13;
inline constexpr uint8_t adtAutoIncSmallInt = 14;
inline constexpr uint8_t adtAutoIncInteger = 15;
inline constexpr uint8_t adtAutoIncLargeInt = 16;
inline constexpr uint8_t adtAutoIncByte = 17;
inline constexpr uint8_t adtAutoIncWord = 18;
inline constexpr uint8_t adtAutoIncCardinal = 19;
inline constexpr uint8_t adtSingle = 20;
inline constexpr uint8_t adtFloat = 21;
inline constexpr uint8_t adtExtended = 22;
inline constexpr uint8_t adtLogical = 23;
inline constexpr uint8_t adtCurrency = 24;
inline constexpr uint8_t adtDate = 25;
inline constexpr uint8_t adtTime = 26;
inline constexpr uint8_t adtDateTime = 27;
inline constexpr uint8_t adtTimeStamp = 28;
inline constexpr uint8_t adtBytes = 29;
inline constexpr uint8_t adtVarBytes = 30;
inline constexpr uint8_t adtBlob = 31;
inline constexpr uint8_t adtGraphic = 32;
inline constexpr uint8_t adtMemo = 33;
inline constexpr uint8_t adtFormattedMemo = 34;
inline constexpr uint8_t adtWideMemo = 35;
inline constexpr uint8_t adtGuid = 36;

// Ordinals of the dataset field types as the type table stores them; the
// order is part of the stored format and never changes.
namespace StoredFieldType {
inline constexpr uint8_t ftUnknown = 0, ftString = 1, ftSmallint = 2, ftInteger = 3, ftWord = 4,
                         ftBoolean = 5, ftFloat = 6, ftCurrency = 7, ftBCD = 8, ftDate = 9,
                         ftTime = 10, ftDateTime = 11, ftBytes = 12, ftVarBytes = 13,
                         ftAutoInc = 14, ftBlob = 15, ftMemo = 16, ftGraphic = 17, ftFmtMemo = 18,
                         ftParadoxOle = 19, ftDBaseOle = 20, ftTypedBinary = 21, ftCursor = 22,
                         ftFixedChar = 23, ftWideString = 24, ftLargeint = 25, ftADT = 26,
                         ftArray = 27, ftReference = 28, ftDataSet = 29, ftOraBlob = 30,
                         ftOraClob = 31, ftVariant = 32, ftInterface = 33, ftIDispatch = 34,
                         ftGuid = 35, ftTimeStamp = 36, ftFMTBcd = 37;
}  // namespace StoredFieldType

struct TSQLFieldType {
    const char* TypeName;
    uint8_t AdvancedType;
    uint8_t BaseType;
    uint8_t FieldType;
};

inline constexpr int SQLFieldTypeCount = 60;
// Rows 1..60 of the table are SQLFieldTypes[0..59].
extern const TSQLFieldType SQLFieldTypes[SQLFieldTypeCount];

// Table lookups: the first matching row; 0 (or "Unknown") when none matches.
uint8_t AdvancedTypeToBaseType(uint8_t AdvancedType);
uint8_t BaseTypeToAdvancedType(uint8_t BaseType);
// Raises 30289 for a field type no row holds.
uint8_t FieldTypeToAdvancedType(uint8_t FieldType);
uint8_t AdvancedTypeToFieldType(uint8_t AdvancedType);
std::string AdvancedTypeToName(uint8_t AdvancedType);
std::string BaseTypeToName(uint8_t BaseType);

// Type classes.
// Inline, as the numeric and string checks below: a result's reader asks
// them of every value it reads.
inline bool IsStringType(uint8_t BaseType) {
    return BaseType >= btChar && BaseType <= btWideString;
}
bool IsWideStringType(uint8_t BaseType);
// Inline: every record read asks it of each field (the BLOB handles a
// buffer holds).
inline bool IsBLOBType(uint8_t BaseType) {
    return BaseType >= btBlob && BaseType <= btWideMemo;
}
inline bool IsNumericType(uint8_t BaseType) {
    return (BaseType >= btShortInt && BaseType <= btExtended) || BaseType == btCurrency;
}
bool IsDateTimeType(uint8_t BaseType);
bool IsStringAdvancedType(uint8_t AdvancedType);
bool IsWideStringAdvancedType(uint8_t AdvancedType);
bool IsBytesAdvancedType(uint8_t AdvancedType);
bool IsAutoincAdvancedType(uint8_t AdvancedType);
bool IsBLOBAdvancedType(uint8_t AdvancedType);
bool IsSizedAdvancedType(uint8_t AdvancedType);
bool IsComparableAdvancedType(uint8_t AdvancedType);

// Bytes a value of the type takes; Length counts characters for strings and
// bytes for BYTES/VARBYTES. Raises 30050 for an unknown type.
int32_t DataTypeSize(uint8_t BaseType, int32_t Length);

// The whole-number base types, SHORTINT to CARDINAL (5..11).
inline bool IsIntegerBaseType(uint8_t BaseType) {
    return BaseType >= btShortInt && BaseType <= btCardinal;
}
// Bytes of a whole-number base type's value (DataTypeSize's answer, inline
// for the readers of every row's numbers); 0 for any other type.
inline int32_t IntegerBaseTypeSize(uint8_t BaseType) {
    switch (BaseType) {
        case btShortInt:
        case btByte:
            return 1;
        case btSmallInt:
        case btWord:
            return 2;
        case btInteger:
        case btCardinal:
            return 4;
        case btLargeInt:
            return 8;
        default:
            return 0;
    }
}
// An integer value (base types 5..11), sign-extended by its type: an
// unsigned CARDINAL 4294967295 stays positive, an INTEGER -1 stays -1; 0 for
// any other type.
int64_t LoadIntegerField(const void* Data, uint8_t BaseType);
// Stores Value cut to the integer type's width, without a range check (as
// one integer type converts into another).
void StoreTruncatedInteger(void* Data, uint8_t BaseType, int64_t Value);

// A copy of a value in a new MemoryManager block that the caller owns. Value
// points at the value's bytes (for string types at the zero-terminated text).
// An unknown type or a refused allocation leaves NewData nil; a failure after
// the block was obtained raises 30054.
void CopyValueToNewMemory(uint8_t BaseType, const void* Value, void*& NewData, int32_t& Size);

// Characters before the terminator of engine text in a buffer (which may be
// unaligned for UTF-16), reading at most Max characters.
std::size_t AnsiTextLength(const void* Text, std::size_t Max = SIZE_MAX);
std::size_t WideTextLength(const void* Text, std::size_t Max = SIZE_MAX);
// UTF-16 text from a possibly unaligned engine buffer.
std::u16string LoadWideText(const void* Text, std::size_t Length);
