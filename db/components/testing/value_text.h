// Test helper: a value as its type and bytes in hex ("NULL" when Null), for
// comparing values of any type.
#pragma once

#include <cstdint>
#include <string>

#include "db/foundation/values/vdb_variant.h"

inline std::string ValueBytesText(const TVDBVariant& Value) {
    if (Value.IsNull()) return "NULL";
    static const char Digits[] = "0123456789abcdef";
    std::string Text = std::to_string(Value.GetDataType()) + ":";
    const auto* Bytes = static_cast<const unsigned char*>(Value.GetDataPointer());
    for (int32_t I = 0; I < Value.GetDataSize(); ++I) {
        Text += Digits[Bytes[I] >> 4];
        Text += Digits[Bytes[I] & 15];
    }
    return Text;
}
