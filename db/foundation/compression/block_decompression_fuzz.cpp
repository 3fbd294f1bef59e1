// Fuzz target: random bytes as a compressed block of each algorithm.
//
// Input: byte 0 picks the algorithm (1 zlib, 2 bzip2, 3 PPM), bytes 1-3 the
// expected plain size (at most 1 MiB), the rest is the block. Decompression
// must answer true or false and stay within the expected size.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "db/foundation/compression/block_compression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 5) return 0;
    const uint8_t Algorithm = static_cast<uint8_t>(Data[0] % 3 + 1);
    const int32_t Expected = Data[1] | Data[2] << 8 | (Data[3] & 0x0F) << 16;
    std::vector<uint8_t> Block(Data + 4, Data + Size);
    if (Algorithm == 3 && Block.size() >= 2) {
        // Keep the PPM model memory at 1-4 MiB, so that the fuzzer spends its
        // time in the coder rather than in clearing 256 MiB model blocks.
        Block[0] = static_cast<uint8_t>(Block[0] & 0x3F);
        Block[1] = static_cast<uint8_t>(Block[1] & 0xF0);
    }
    int32_t OutSize = Expected;
    void* Out = nullptr;
    if (DecompressBuffer(Algorithm, Block.data(), static_cast<int32_t>(Block.size()), OutSize,
                         Out)) {
        if (OutSize <= 0 || (Expected > 0 && OutSize > Expected)) std::abort();
        std::free(Out);
    }
    return 0;
}
