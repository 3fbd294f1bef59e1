// Fuzz target: random bytes as a compressed block of each algorithm.
//
// Input: byte 0 picks the algorithm (1 zlib, 2 bzip2, 3 PPM), bytes 1-3 the
// expected plain size (at most 1 MiB), the rest is the block. Decompression
// must answer true or false and stay within the expected size.
#include <cstdint>
#include <cstdlib>

#include "db/foundation/block_compression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 5) return 0;
    const uint8_t Algorithm = static_cast<uint8_t>(Data[0] % 3 + 1);
    const int32_t Expected = Data[1] | Data[2] << 8 | (Data[3] & 0x0F) << 16;
    int32_t OutSize = Expected;
    void* Out = nullptr;
    if (DecompressBuffer(Algorithm, Data + 4, static_cast<int32_t>(Size - 4), OutSize, Out)) {
        if (OutSize <= 0 || (Expected > 0 && OutSize > Expected)) std::abort();
        std::free(Out);
    }
    return 0;
}
