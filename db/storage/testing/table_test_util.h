// Test helpers of the table layer: definition lists built in one line, and
// the bytes a definition writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/foundation/streams/memory_stream.h"
#include "db/storage/table/field_defs.h"

// Appends a field of AdvancedType and Size named Name.
inline TVDBFieldDef& AddTestField(TVDBFieldDefs& Defs, const std::string& Name,
                                  uint8_t AdvancedType, int32_t Size = 0) {
    TVDBFieldDef& Def = Defs.Add();
    Def.Name = Name;
    Def.SetDataType(AdvancedType, Size);
    return Def;
}

// The bytes a stream holds, as lower-case hex pairs separated by blanks.
inline std::string HexOf(TVDBMemoryStream& Stream) {
    static const char Digits[] = "0123456789abcdef";
    std::string Hex;
    for (int64_t I = 0; I < Stream.GetSize(); ++I) {
        const unsigned char B = Stream.GetMemory()[I];
        if (!Hex.empty()) Hex += ' ';
        Hex += Digits[B >> 4];
        Hex += Digits[B & 15];
    }
    return Hex;
}

// A memory stream holding Hex (pairs separated by blanks), at position 0.
inline void WriteHex(TVDBMemoryStream& Stream, const std::string& Hex) {
    for (size_t I = 0; I + 1 < Hex.size() + 1; I += 3) {
        const unsigned char B =
            static_cast<unsigned char>(std::stoi(Hex.substr(I, 2), nullptr, 16));
        Stream.Write(&B, 1);
    }
    Stream.SetPosition(0);
}
