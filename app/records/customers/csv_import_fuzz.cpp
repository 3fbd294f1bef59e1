// Fuzz target of the customer file reader: any bytes split into lines and
// fields without reading outside them, and every field handed out once.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/records/customers/csv_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 1 << 16) return 0;
    tcsvimport Reader(';');
    Reader.LoadText(std::string(reinterpret_cast<const char*>(Data), Size));
    size_t Bytes = 0;
    for (int32_t I = -1; I <= Reader.LineCount(); ++I) {
        Reader.SelectLine(I);
        for (int32_t F = 0; F <= Reader.FieldCount(); ++F) Bytes += Reader.NextField().size();
    }
    // The fields of every line, with their separators, are the text itself.
    if (Bytes > Size) __builtin_trap();
    return 0;
}
