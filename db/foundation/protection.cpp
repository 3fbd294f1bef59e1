// The common base of the engine's ciphers and hashes.
#include "db/foundation/protection.h"

#include <ctime>
#include <vector>

#include "db/foundation/string_formats.h"

TProtection::TProtection(std::shared_ptr<TProtection> chained) {
    SetChained(std::move(chained));
}

// Walks the new chain before storing it, so a refused call leaves the old link in place. With A
// chained to B, B.SetChained(A) visits A, then meets B itself and throws. Null ends the walk at
// once and clears the link.
void TProtection::SetChained(std::shared_ptr<TProtection> chained) {
    for (const TProtection* link = chained.get(); link != nullptr; link = link->Chained.get()) {
        if (link == this) {
            throw EProtection("Circular Protection detected, Protection Object is invalid.");
        }
    }
    Chained = std::move(chained);
}

void TProtection::StartCoding(TPAction action) {
    if (Chained) Chained->StartCoding(action);
}

void TProtection::FinishCoding(TPAction action) {
    if (Chained) Chained->FinishCoding(action);
}

void TProtection::TransformChunk(uint8_t* buffer, int32_t size, TPAction action) {
    if (Chained) Chained->TransformChunk(buffer, size, action);
}

// FinishCoding runs whether TransformChunk returns or throws, and the exception then goes on to
// the caller. StartCoding stands outside the try, so if it throws, FinishCoding is not called.
int32_t TProtection::TransformBuffer(uint8_t* buffer, int32_t size, TPAction action) {
    StartCoding(action);
    try {
        TransformChunk(buffer, size, action);
    } catch (...) {
        FinishCoding(action);
        throw;
    }
    FinishCoding(action);
    return size;
}

std::string TProtection::TransformString(const std::string& source, TPAction action,
                                         int32_t formatId) {
    if (source.empty()) return {};
    // Decoding undoes the text format first and then transforms the raw bytes; the other actions
    // transform first and format last.
    if (action == paDecode) {
        std::string raw = FormatToStr(source, formatId);
        TransformBuffer(reinterpret_cast<uint8_t*>(raw.data()), static_cast<int32_t>(raw.size()),
                        action);
        return raw;
    }
    std::string raw = source;
    TransformBuffer(reinterpret_cast<uint8_t*>(raw.data()), static_cast<int32_t>(raw.size()),
                    action);
    return StrToFormat(raw, formatId);
}

void XORBuffers(const uint8_t* source1, const uint8_t* source2, int32_t size, uint8_t* dest) {
    for (int32_t i = 0; i < size; ++i) dest[i] = source1[i] ^ source2[i];
}

uint32_t RndTimeSeed() {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    tm local{};
    time_t seconds = wall.tv_sec;
    localtime_r(&seconds, &local);
    // Milliseconds since local midnight: 01:00:00.250 gives 3600250.
    uint32_t msOfDay = static_cast<uint32_t>(
        ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + wall.tv_nsec / 1000000);
    timespec counter{};
    clock_gettime(CLOCK_MONOTONIC, &counter);
    uint64_t ticks = static_cast<uint64_t>(counter.tv_sec) * 1000000000u +
                     static_cast<uint64_t>(counter.tv_nsec);
    return msOfDay ^ static_cast<uint32_t>(ticks);
}

uint32_t RndXORBuffer(uint32_t seed, uint8_t* buffer, int32_t size) {
    for (int32_t i = 0; i < size; ++i) {
        // Only the seed's low byte is mixed with the data; the product wraps modulo 2^32. Seed 0
        // and byte 1 give 0x08088406, so 0x08 is stored. Passing the returned seed to the next
        // call continues the same sequence.
        seed = ((seed & 0xFFFFFF00u) | ((seed ^ buffer[i]) & 0xFFu)) * 134775813u + 1u;
        buffer[i] = static_cast<uint8_t>(seed >> 24);
    }
    return seed;
}

uint32_t SwapInteger(uint32_t value) {
    return __builtin_bswap32(value);
}

// count is in 32-bit words, not bytes. Each word is read before its slot is written, so dest may
// equal source.
void SwapIntegerBuffer(const uint32_t* source, uint32_t* dest, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dest[i] = SwapInteger(source[i]);
}
