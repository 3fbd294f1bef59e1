// Conversion of raw values between base types, type promotion and comparison.
//
// A raw value is a pointer to bytes in its base type's layout (data_types.h);
// string types are zero-terminated, MEMO and WIDEMEMO carry no terminator of
// their own and run to their size (or to a zero when the size is unknown).
// Buffers may be unaligned: every typed access goes through endian.h.
//
// Numbers, dates and times become text, and text becomes them, under the
// user's FormatSettings; text parses as a float always with '.', and the SQL
// literal forms of dates and times hold under any settings.
#pragma once

#include <cstdint>

#include "db/foundation/text/collation.h"

// CompareValueBuffers results.
inline constexpr int CompareEqual = 0;
inline constexpr int CompareLess = 1;
inline constexpr int CompareGreater = 2;
inline constexpr int CompareFirstNull = 3;
inline constexpr int CompareSecondNull = 4;
inline constexpr int CompareBothNull = 5;

// A new MemoryManager block holding Source converted to DestType; the caller
// owns it. DestSize is its size (for text including the terminator).
// SourceSize is -1 when unknown (it matters for MEMO and WIDEMEMO only).
// A pair without a conversion raises 30052; a value that does not convert
// (bad text, a number out of range, an impossible date) raises 30051.
void* ConvertValue(const void* Source, int32_t SourceSize, uint8_t SourceType, uint8_t DestType,
                   int32_t& DestSize);

// The base type an operation on the two types is carried out in; 0 for none.
// The order of the operands matters (the table is not symmetric).
uint8_t GetPromotedDataType(uint8_t Type1, uint8_t Type2, bool ForComparison);
uint8_t GetPromotedAdvancedType(uint8_t Advanced1, uint8_t Advanced2, bool ForComparison);

// Compares two raw values of possibly different types: one of the Compare*
// codes above. PartialLength -1 compares whole strings, else at most that
// many characters of each (never past a string's own end).
int CompareValueBuffers(const void* Buffer1, const void* Buffer2, uint8_t Type1, uint8_t Type2,
                        bool IsNull1, bool IsNull2, int32_t PartialLength, bool CaseInsensitive,
                        uint32_t Locale = LOCALE_USER_DEFAULT);
// The same with each buffer's size in bytes known (-1 where it is not): no
// text is read past its buffer's size, a damaged one that fills its field
// without a terminator included.
int CompareSizedValueBuffers(const void* Buffer1, int32_t Size1, const void* Buffer2,
                             int32_t Size2, uint8_t Type1, uint8_t Type2, bool IsNull1,
                             bool IsNull2, int32_t PartialLength, bool CaseInsensitive,
                             uint32_t Locale = LOCALE_USER_DEFAULT);
// -1, 0 or 1; Null sorts first and two Nulls are equal.
int32_t CompareValues(const void* Buffer1, const void* Buffer2, uint8_t Type1, uint8_t Type2,
                      bool IsNull1, bool IsNull2, int32_t PartialLength, bool CaseInsensitive,
                      uint32_t Locale = LOCALE_USER_DEFAULT);
