// The definition stream's integers and name forms.
#include "db/storage/table/definition_stream.h"

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/streams/stream.h"

namespace {

// Writes and reads the integers, names and counts of the definition stream. Integers pass through
// SaveValue and LoadValue, which fix the byte order, and the name forms are built from those
// integers plus raw characters. Both size-prefixed forms are read by LoadSizedName and differ only
// in the width of the prefix. The caller passes the error codes, so a failure tells which field of
// which definition broke.
[[noreturn]] void RaiseBadShape(int32_t Code, const char* What, int64_t Value) {
    throw EVDBException::CreateFmt(Code, "Invalid %s in definition stream: %d", What, Value);
}

void SaveNameBytes(TVDBStream& Stream, const std::string& Name, int32_t Code) {
    if (!Name.empty()) {
        SaveDataToStream(Name.data(), static_cast<int32_t>(Name.size()), Stream, Code);
    }
}

std::string LoadNameBytes(TVDBStream& Stream, uint8_t Length, int32_t Code) {
    std::string Name(Length, '\0');
    if (Length > 0) LoadDataFromStream(Name.data(), Length, Stream, Code);
    return Name;
}

// The length byte and characters that follow a size prefix; the prefix must
// be exactly one more than the length byte.
std::string LoadSizedName(TVDBStream& Stream, int64_t Prefix, TStreamCodes Codes) {
    // The prefix is the length plus one, so it runs from 1 for an empty name to 256 for 255 bytes.
    // An i32 prefix of 301 stops here with the first code, before the length byte is read.
    if (Prefix < 1 || Prefix > 256) RaiseBadShape(Codes.First, "name size", Prefix);
    const uint8_t Length = LoadU8(Stream, Codes.Second);
    // Length is promoted to int before the addition, so 255 + 1 is 256 and does not wrap to 0. A
    // prefix of 3 with a length byte of 1 is refused, as 2 is not 3.
    if (Length + 1 != Prefix) RaiseBadShape(Codes.Second, "name length", Length);
    return LoadNameBytes(Stream, Length, Codes.Second);
}

void CheckNameLength(const std::string& Name, size_t Max, int32_t Code) {
    if (Name.size() > Max) {
        throw EVDBException::CreateFmt(Code, "Name '%s' is too long to be stored (%d bytes)", Name,
                                       static_cast<int64_t>(Name.size()));
    }
}

}  // namespace

namespace {

template <class T>
void SaveValue(TVDBStream& Stream, T Value, int32_t Code) {
    unsigned char Bytes[sizeof(T)];
    // The bytes are laid out explicitly, so the stream is the same whatever the byte order of the
    // machine.
    StoreLE(Bytes, Value);
    SaveDataToStream(Bytes, sizeof(T), Stream, Code);
}

template <class T>
T LoadValue(TVDBStream& Stream, int32_t Code) {
    unsigned char Bytes[sizeof(T)];
    LoadDataFromStream(Bytes, sizeof(T), Stream, Code);
    return LoadLE<T>(Bytes);
}

}  // namespace

void SaveU8(TVDBStream& Stream, uint8_t Value, int32_t Code) {
    SaveValue(Stream, Value, Code);
}
uint8_t LoadU8(TVDBStream& Stream, int32_t Code) {
    return LoadValue<uint8_t>(Stream, Code);
}
void SaveI32(TVDBStream& Stream, int32_t Value, int32_t Code) {
    SaveValue(Stream, Value, Code);
}
int32_t LoadI32(TVDBStream& Stream, int32_t Code) {
    return LoadValue<int32_t>(Stream, Code);
}
void SaveI64(TVDBStream& Stream, int64_t Value, int32_t Code) {
    SaveValue(Stream, Value, Code);
}
int64_t LoadI64(TVDBStream& Stream, int32_t Code) {
    return LoadValue<int64_t>(Stream, Code);
}

void SaveShortName(TVDBStream& Stream, const std::string& Name, TStreamCodes Codes) {
    // Checked before the first write, so a refused name adds nothing to the stream. Without the
    // check the cast below would turn a size of 256 into a length byte of 0.
    CheckNameLength(Name, 255, Codes.First);
    SaveU8(Stream, static_cast<uint8_t>(Name.size()), Codes.First);
    SaveNameBytes(Stream, Name, Codes.Second);
}

std::string LoadShortName(TVDBStream& Stream, TStreamCodes Codes) {
    const uint8_t Length = LoadU8(Stream, Codes.First);
    return LoadNameBytes(Stream, Length, Codes.Second);
}

void SaveByteSizedName(TVDBStream& Stream, const std::string& Name, TStreamCodes Codes) {
    // length + 1 must fit the prefix byte.
    CheckNameLength(Name, 254, Codes.First);
    SaveU8(Stream, static_cast<uint8_t>(Name.size() + 1), Codes.First);
    SaveU8(Stream, static_cast<uint8_t>(Name.size()), Codes.Second);
    SaveNameBytes(Stream, Name, Codes.Second);
}

std::string LoadByteSizedName(TVDBStream& Stream, TStreamCodes Codes) {
    return LoadSizedName(Stream, LoadU8(Stream, Codes.First), Codes);
}

void SaveIntSizedName(TVDBStream& Stream, const std::string& Name, TStreamCodes Codes) {
    // The i32 prefix has room to spare; here the length byte sets the limit, which allows one byte
    // more than the byte-sized form.
    CheckNameLength(Name, 255, Codes.First);
    SaveI32(Stream, static_cast<int32_t>(Name.size() + 1), Codes.First);
    SaveU8(Stream, static_cast<uint8_t>(Name.size()), Codes.Second);
    SaveNameBytes(Stream, Name, Codes.Second);
}

std::string LoadIntSizedName(TVDBStream& Stream, TStreamCodes Codes) {
    return LoadSizedName(Stream, LoadI32(Stream, Codes.First), Codes);
}

int32_t LoadCount(TVDBStream& Stream, int32_t Code, int32_t Max) {
    const int32_t Count = LoadI32(Stream, Code);
    if (Count < 0 || Count > Max) RaiseBadShape(Code, "count", Count);
    return Count;
}
