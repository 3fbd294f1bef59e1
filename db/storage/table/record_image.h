// The two forms of a record and the field-level access to a record buffer.
//
// Both forms start with a null bitmap of ceil(n / 8) bytes for n fields (bit
// set = Null). The record buffer (the working form) then holds every field
// at its BufferOffset in BufferSize bytes: zero-terminated text, UTF-16 text
// with a 16-bit terminator, little-endian numbers, and 10 bytes per BLOB
// (its 6-byte stored reference plus 4 bytes of the table implementation).
// The stored record holds every field at its StoredOffset in StoredSize
// bytes, which differs only for BLOBs (6 bytes). A cursor's record buffer
// adds the 6-byte record ID and one byte after the data part (data + 7);
// a key buffer is data + 6.
#pragma once

#include <cstdint>

#include "db/foundation/containers/bits_array.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/field_defs.h"

// Bytes a cursor's record buffer and key buffer add after the data part.
inline constexpr int32_t RecordIDSize = 6;
inline constexpr int32_t RecordBufferExtraSize = RecordIDSize + 1;
inline constexpr int32_t KeyBufferExtraSize = RecordIDSize;

inline bool IsFieldNull(const void* RecordBuffer, int32_t FieldNo) {
    return IsBitSet(FieldNo, RecordBuffer);
}
inline void SetFieldNull(void* RecordBuffer, int32_t FieldNo, bool Null) {
    SetBitValue(Null, FieldNo, RecordBuffer);
}

// Byte-by-byte equality of Size bytes; a nil buffer raises 10122 / 10123.
bool BuffersEqual(const void* Buffer1, const void* Buffer2, int32_t Size);

// Stores Value in an integer field; false (nothing written) when the type
// cannot hold it.
bool StoreIntegerField(void* Data, uint8_t BaseType, int64_t Value);

// Writes Value, cast to the field's base type, into the field: at most
// BufferSize bytes, the rest of the field zeroed, text always terminated
// (a longer text is cut). Does not touch the null bit; false (nothing
// written) when Value is Null.
bool StoreValueInField(const class TVDBVariant& Value, const TVDBFieldDef& Field,
                       void* RecordBuffer);

// One field between a record buffer and the dataset framework's field
// buffer: SHORTINT as 16 bits, CARDINAL as 64 bits, SINGLE and EXTENDED as
// a double, every other type in its record form. The field number is
// checked first (10000); a Null field gives false; BLOB types copy nothing.
bool GetRecordFieldData(int32_t FieldNo, const TVDBFieldDefs& FieldDefs, void* Dest,
                        const void* RecordBuffer);
// A nil Source, or an empty text, makes the field Null (its bytes stay).
void SetRecordFieldData(int32_t FieldNo, const TVDBFieldDefs& FieldDefs, const void* Source,
                        void* RecordBuffer);
