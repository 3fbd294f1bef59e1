// PPM compression, variant G.
#include "db/foundation/ppm_compressor.h"

uint32_t PpmInfoWord(int32_t maxOrder, int32_t memoryMiB) {
    return static_cast<uint32_t>((maxOrder - 1) & 0xF) |
           static_cast<uint32_t>(((memoryMiB - 1) & 0xFF) << 4) | (uint32_t{'G' - 'A'} << 12);
}

// The coder is not built yet: every call reports failure, which the block
// compression turns into a clear error of its caller.
int32_t PpmEncodeBuffer(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t) {
    return 0;
}
int32_t PpmDecodeBuffer(const uint8_t*, int32_t, uint8_t*, int32_t) {
    return 0;
}
