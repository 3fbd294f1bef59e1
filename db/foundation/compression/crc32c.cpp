// CRC-32C by the processor's instruction or by a table.
#include "db/foundation/compression/crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace {

// The reflected Castagnoli polynomial.
constexpr uint32_t Polynomial = 0x82F63B78u;

// Each entry is the effect of one byte pushed through the eight single-bit steps. Byte 128 shifts
// down to 1 in seven steps and meets the polynomial in the eighth, so Table[128] equals
// Polynomial.
constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> Table{};
    for (uint32_t Byte = 0; Byte < 256; ++Byte) {
        uint32_t Crc = Byte;
        for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc >> 1) ^ ((Crc & 1u) != 0 ? Polynomial : 0u);
        Table[Byte] = Crc;
    }
    return Table;
}

constexpr std::array<uint32_t, 256> Table = MakeTable();

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t ByInstruction(uint32_t Crc, const uint8_t* Bytes,
                                                         size_t Size) {
    // The sum is inverted on entry and again on return, so the inversion that starts a chained
    // call undoes the one that ended the call before it.
    uint64_t Wide = ~Crc;
    for (; Size >= 8; Bytes += 8, Size -= 8) {
        uint64_t Word = 0;
        // The copy permits any alignment of Bytes.
        std::memcpy(&Word, Bytes, 8);
        Wide = _mm_crc32_u64(Wide, Word);
    }
    auto Narrow = static_cast<uint32_t>(Wide);
    for (; Size > 0; ++Bytes, --Size) Narrow = _mm_crc32_u8(Narrow, *Bytes);
    return ~Narrow;
}

bool HasInstruction() {
    static const bool Has = __builtin_cpu_supports("sse4.2") != 0;
    return Has;
}
#endif

}  // namespace

uint32_t CRC32CByTable(uint32_t Crc, const void* Data, size_t Size) {
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    Crc = ~Crc;
    for (; Size > 0; ++Bytes, --Size) Crc = Table[(Crc ^ *Bytes) & 0xFFu] ^ (Crc >> 8);
    return ~Crc;
}

uint32_t CRC32C(uint32_t Crc, const void* Data, size_t Size) {
    // Nothing to add leaves the sum as it was, so an empty piece in a chain has no effect.
    if (Data == nullptr || Size == 0) return Crc;
#if defined(__x86_64__)
    if (HasInstruction()) return ByInstruction(Crc, static_cast<const uint8_t*>(Data), Size);
#endif
    return CRC32CByTable(Crc, Data, Size);
}
