// Field-by-field transfers of the definition stream format stored in table
// metadata: little-endian integers and the three name forms, each raising
// its own native code when the stream falls short.
//
// The name forms: a short name is a length byte and the characters; the
// not-null and check constraints store "u8 (length + 1), u8 length, chars"
// and the key constraints "i32 (length + 1), u8 length, chars". A read
// checks the whole shape (both lengths agree) before it trusts a byte.
#pragma once

#include <cstdint>
#include <string>

class TVDBStream;

struct TStreamCodes {
    int32_t First;   // the length (or the only member)
    int32_t Second;  // the characters
};

void SaveU8(TVDBStream& Stream, uint8_t Value, int32_t Code);
uint8_t LoadU8(TVDBStream& Stream, int32_t Code);
void SaveI32(TVDBStream& Stream, int32_t Value, int32_t Code);
int32_t LoadI32(TVDBStream& Stream, int32_t Code);
void SaveI64(TVDBStream& Stream, int64_t Value, int32_t Code);
int64_t LoadI64(TVDBStream& Stream, int32_t Code);

// u8 length, characters; a name over 255 bytes cannot be written.
void SaveShortName(TVDBStream& Stream, const std::string& Name, TStreamCodes Codes);
std::string LoadShortName(TVDBStream& Stream, TStreamCodes Codes);

// u8 (length + 1), u8 length, characters; at most 254 bytes.
void SaveByteSizedName(TVDBStream& Stream, const std::string& Name, TStreamCodes Codes);
std::string LoadByteSizedName(TVDBStream& Stream, TStreamCodes Codes);

// i32 (length + 1), u8 length, characters; at most 255 bytes.
void SaveIntSizedName(TVDBStream& Stream, const std::string& Name, TStreamCodes Codes);
std::string LoadIntSizedName(TVDBStream& Stream, TStreamCodes Codes);

// A count read from a stream: refused (with Code) when negative or above
// Max, before anything is allocated for it.
int32_t LoadCount(TVDBStream& Stream, int32_t Code, int32_t Max);
