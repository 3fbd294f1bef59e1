// Null bits, integer fields, bounded value stores and the dataset exchange.
#include "db/storage/table/record_image.h"

#include <algorithm>
#include <cstring>

#include "db/foundation/containers/bits_array.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/table_errors.h"

namespace {

// BufferOffset is added to the start of the whole record buffer, so it already includes the null
// bitmap in front of the fields.
unsigned char* FieldData(void* RecordBuffer, const TVDBFieldDef& Field) {
    return static_cast<unsigned char*>(RecordBuffer) + Field.BufferOffset;
}

const unsigned char* FieldData(const void* RecordBuffer, const TVDBFieldDef& Field) {
    return static_cast<const unsigned char*>(RecordBuffer) + Field.BufferOffset;
}

// Field numbers are 0-based. The caller passes its own error code, so that a failed read and a
// failed write can be told apart.
void CheckFieldNo(int32_t FieldNo, const TVDBFieldDefs& FieldDefs, int32_t Code) {
    if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount()) {
        throw EVDBException::CreateFmt(Code, VDBMsg::InvalidFieldNumber, FieldNo,
                                       FieldDefs.GetCount());
    }
}

// Copies text of CharSize-byte characters up to its terminator, reading at
// most SourceSize bytes and writing at most DestSize bytes including the
// terminator; the rest of Dest is zeroed.
void CopyTerminatedText(unsigned char* Dest, int32_t DestSize, const unsigned char* Source,
                        int32_t SourceSize, int CharSize) {
    // Zeroing first supplies the terminator and removes what a longer earlier text left behind.
    // Source must therefore not lie inside Dest, or it would be wiped before the copy.
    std::memset(Dest, 0, static_cast<size_t>(DestSize));
    // One character of Dest is kept for the terminator, none of Source, which may fill its size
    // without one. A 42-byte UTF-16 field takes 21 - 1 = 20 characters, but a 10-byte source
    // limits the copy to 5.
    const int32_t MaxChars = std::min(DestSize / CharSize - 1, SourceSize / CharSize);
    if (MaxChars <= 0) return;
    const size_t Limit = static_cast<size_t>(MaxChars);
    const size_t Chars =
        CharSize == 1 ? AnsiTextLength(Source, Limit) : WideTextLength(Source, Limit);
    std::memcpy(Dest, Source, Chars * static_cast<size_t>(CharSize));
}

}  // namespace

// Both pointers are checked before Size, so a nil buffer raises even when there is nothing to
// compare. A zero or negative Size counts as equal.
bool BuffersEqual(const void* Buffer1, const void* Buffer2, int32_t Size) {
    if (Buffer1 == nullptr) throw EVDBException(VDBError::BuffersEqualNil1, VDBMsg::NilPointer);
    if (Buffer2 == nullptr) throw EVDBException(VDBError::BuffersEqualNil2, VDBMsg::NilPointer);
    return Size <= 0 || std::memcmp(Buffer1, Buffer2, static_cast<size_t>(Size)) == 0;
}

// The range is tested before anything is stored, so a refused value leaves the field as it was.
// For example 40000 is refused by btSmallInt and fits btWord, while btByte takes 255 but neither
// 256 nor -1.
bool StoreIntegerField(void* Data, uint8_t BaseType, int64_t Value) {
    auto Fits = [Value](int64_t Low, int64_t High) { return Value >= Low && Value <= High; };
    switch (BaseType) {
        case btShortInt:
            if (!Fits(INT8_MIN, INT8_MAX)) return false;
            StoreInt8(Data, static_cast<int8_t>(Value));
            return true;
        case btSmallInt:
            if (!Fits(INT16_MIN, INT16_MAX)) return false;
            StoreInt16(Data, static_cast<int16_t>(Value));
            return true;
        case btInteger:
            if (!Fits(INT32_MIN, INT32_MAX)) return false;
            StoreInt32(Data, static_cast<int32_t>(Value));
            return true;
        case btLargeInt:
            // No range test is needed: the parameter already has exactly the range of this type.
            StoreInt64(Data, Value);
            return true;
        case btByte:
            if (!Fits(0, UINT8_MAX)) return false;
            StoreUInt8(Data, static_cast<uint8_t>(Value));
            return true;
        case btWord:
            if (!Fits(0, UINT16_MAX)) return false;
            StoreUInt16(Data, static_cast<uint16_t>(Value));
            return true;
        case btCardinal:
            if (!Fits(0, UINT32_MAX)) return false;
            StoreUInt32(Data, static_cast<uint32_t>(Value));
            return true;
        default:
            // A base type that is not an integer also gives false, so the caller cannot tell it
            // from a value out of range.
            return false;
    }
}

bool StoreValueInField(const TVDBVariant& Value, const TVDBFieldDef& Field, void* RecordBuffer) {
    if (Value.IsNull()) return false;
    TVDBVariant Typed;
    // The cast works on a copy, because Value belongs to the caller and must keep its own type.
    Typed.Assign(Value, true);
    Typed.Cast(Field.BaseType);
    // The cast itself can end in Null. This is tested before the field is touched, so false still
    // means that nothing was written; the caller uses the result to settle the null bit.
    if (Typed.IsNull()) return false;
    unsigned char* Dest = FieldData(RecordBuffer, Field);
    const auto* Source = static_cast<const unsigned char*>(Typed.GetDataPointer());
    if (IsStringType(Field.BaseType)) {
        CopyTerminatedText(Dest, Field.BufferSize, Source, Typed.GetDataSize(),
                           IsWideStringType(Field.BaseType) ? 2 : 1);
        return true;
    }
    // A value shorter than the field leaves zeros behind it instead of old bytes: 12 bytes in a
    // field of 20 are followed by 8 zeros. A longer one is cut to BufferSize by the copy below.
    std::memset(Dest, 0, static_cast<size_t>(Field.BufferSize));
    std::memcpy(Dest, Source, static_cast<size_t>(std::min(Field.BufferSize, Typed.GetDataSize())));
    return true;
}

bool GetRecordFieldData(int32_t FieldNo, const TVDBFieldDefs& FieldDefs, void* Dest,
                        const void* RecordBuffer) {
    CheckFieldNo(FieldNo, FieldDefs, VDBError::GetFieldDataInvalidField);
    if (RecordBuffer == nullptr) {
        throw EVDBException(VDBError::GetFieldDataNilBuffer, VDBMsg::NilPointer);
    }
    if (IsFieldNull(RecordBuffer, FieldNo)) return false;
    // A nil Dest turns the call into a plain test for Null: true means the field has a value.
    if (Dest == nullptr) return true;
    const TVDBFieldDef& Field = FieldDefs.GetFieldDef(FieldNo);
    // True only says that the BLOB field is not Null; Dest stays untouched, so the caller must not
    // read a value from it.
    if (IsBLOBAdvancedType(Field.AdvancedType)) return true;
    const unsigned char* Data = FieldData(RecordBuffer, Field);
    switch (Field.AdvancedType) {
        case adtShortInt:
            // Widened types need more room in Dest than the field's BufferSize: 2 bytes for this
            // one, 8 for a CARDINAL or SINGLE. The sign is kept, so a stored -5 arrives as a
            // 16-bit -5.
            StoreInt16(Dest, LoadInt8(Data));
            break;
        // Unsigned 32-bit values reach past a 32-bit field: the dataset
        // reads them through a 64-bit one.
        case adtCardinal:
        case adtAutoIncCardinal:
            StoreInt64(Dest, LoadUInt32(Data));
            break;
        // The dataset reads these through wider fields (a word field, a
        // 32-bit automatic field); the bytes past the stored value are set too.
        case adtByte:
            StoreUInt16(Dest, LoadUInt8(Data));
            break;
        case adtAutoIncShortInt:
            StoreInt32(Dest, LoadInt8(Data));
            break;
        case adtAutoIncSmallInt:
            StoreInt32(Dest, LoadInt16(Data));
            break;
        case adtAutoIncByte:
            // Loading as unsigned matters here: a stored 200 stays 200, where a signed load would
            // give -56.
            StoreInt32(Dest, LoadUInt8(Data));
            break;
        case adtAutoIncWord:
            StoreInt32(Dest, LoadUInt16(Data));
            break;
        case adtSingle:
            StoreDouble(Dest, LoadSingle(Data));
            break;
        case adtExtended:
            StoreDouble(Dest, static_cast<double>(LoadExtended(Data)));
            break;
        default:
            // The other types are copied whole, so Dest must have room for BufferSize bytes,
            // including a text's terminator.
            std::memcpy(Dest, Data, static_cast<size_t>(Field.BufferSize));
    }
    return true;
}

void SetRecordFieldData(int32_t FieldNo, const TVDBFieldDefs& FieldDefs, const void* Source,
                        void* RecordBuffer) {
    CheckFieldNo(FieldNo, FieldDefs, VDBError::SetFieldDataInvalidField);
    const TVDBFieldDef& Field = FieldDefs.GetFieldDef(FieldNo);
    const auto* From = static_cast<const unsigned char*>(Source);
    const bool Wide = IsWideStringAdvancedType(Field.AdvancedType);
    const bool Text = IsStringAdvancedType(Field.AdvancedType);
    // Wide text is tested by its first 16-bit unit, not its first byte: the character U+0100 is
    // stored as the bytes 00 01 and would otherwise pass for an empty text.
    if (From == nullptr || (Text && !Wide && From[0] == 0) || (Wide && LoadUInt16(From) == 0)) {
        SetFieldNull(RecordBuffer, FieldNo, true);
        return;
    }
    // The null bit is cleared along with the write, since readers test it before the bytes; a
    // field that was Null may still hold an old value.
    SetFieldNull(RecordBuffer, FieldNo, false);
    unsigned char* Data = FieldData(RecordBuffer, Field);
    switch (Field.AdvancedType) {
        case adtShortInt:
            // From holds the wider form that GetRecordFieldData hands out, so each case here loads
            // that width and narrows it to the stored one.
            StoreInt8(Data, static_cast<int8_t>(LoadInt16(From)));
            break;
        case adtCardinal:
        case adtAutoIncCardinal:
            StoreUInt32(Data, static_cast<uint32_t>(LoadInt64(From)));
            break;
        case adtSingle:
            StoreSingle(Data, static_cast<float>(LoadDouble(From)));
            break;
        case adtExtended:
            StoreExtended(Data, LoadDouble(From));
            break;
        default:
            if (Text) {
                // Text is read up to its terminator, never past the field.
                CopyTerminatedText(Data, Field.BufferSize, From, Field.BufferSize, Wide ? 2 : 1);
            } else {
                // Byte and automatic types that the getter widens need no case of their own: their
                // low bytes come first. A 32-bit 1000 is E8 03 00 00, and the 2 bytes copied into
                // a word field, E8 03, are again 1000.
                std::memcpy(Data, From, static_cast<size_t>(Field.BufferSize));
            }
    }
}
