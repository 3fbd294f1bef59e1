// Little-endian loads and stores for engine buffers.
//
// Engine memory blocks start 9 bytes past their allocation and records pack
// fields without gaps, so a typed pointer into a buffer is almost never
// aligned. Every typed read or write of an engine buffer, record, page or
// stream image goes through these helpers: they copy bytes with memcpy (which
// the compiler turns into one plain load on x86) and fix the byte order, so the
// stored form is little-endian on any host.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <type_traits>

static_assert(LDBL_MANT_DIG == 64, "EXTENDED values need the x87 80-bit long double");

// Size of an EXTENDED value in engine buffers: the 80 significant bits of the
// x87 format, without the padding that long double carries in memory.
inline constexpr int ExtendedSize = 10;

template <class T>
inline T LoadLE(const void* Source) {
    static_assert(std::is_trivially_copyable_v<T> && !std::is_same_v<T, long double>);
    T Value;
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
        std::memcpy(&Value, Source, sizeof(T));
    } else {
        unsigned char Bytes[sizeof(T)];
        const auto* In = static_cast<const unsigned char*>(Source);
        for (std::size_t I = 0; I < sizeof(T); ++I) Bytes[I] = In[sizeof(T) - 1 - I];
        std::memcpy(&Value, Bytes, sizeof(T));
    }
    return Value;
}

template <class T>
inline void StoreLE(void* Dest, T Value) {
    static_assert(std::is_trivially_copyable_v<T> && !std::is_same_v<T, long double>);
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
        std::memcpy(Dest, &Value, sizeof(T));
    } else {
        unsigned char Bytes[sizeof(T)];
        std::memcpy(Bytes, &Value, sizeof(T));
        auto* Out = static_cast<unsigned char*>(Dest);
        for (std::size_t I = 0; I < sizeof(T); ++I) Out[I] = Bytes[sizeof(T) - 1 - I];
    }
}

inline int8_t LoadInt8(const void* P) { return LoadLE<int8_t>(P); }
inline int16_t LoadInt16(const void* P) { return LoadLE<int16_t>(P); }
inline int32_t LoadInt32(const void* P) { return LoadLE<int32_t>(P); }
inline int64_t LoadInt64(const void* P) { return LoadLE<int64_t>(P); }
inline uint8_t LoadUInt8(const void* P) { return LoadLE<uint8_t>(P); }
inline uint16_t LoadUInt16(const void* P) { return LoadLE<uint16_t>(P); }
inline uint32_t LoadUInt32(const void* P) { return LoadLE<uint32_t>(P); }
inline uint64_t LoadUInt64(const void* P) { return LoadLE<uint64_t>(P); }
inline float LoadSingle(const void* P) { return LoadLE<float>(P); }
inline double LoadDouble(const void* P) { return LoadLE<double>(P); }

inline void StoreInt8(void* P, int8_t V) { StoreLE(P, V); }
inline void StoreInt16(void* P, int16_t V) { StoreLE(P, V); }
inline void StoreInt32(void* P, int32_t V) { StoreLE(P, V); }
inline void StoreInt64(void* P, int64_t V) { StoreLE(P, V); }
inline void StoreUInt8(void* P, uint8_t V) { StoreLE(P, V); }
inline void StoreUInt16(void* P, uint16_t V) { StoreLE(P, V); }
inline void StoreUInt32(void* P, uint32_t V) { StoreLE(P, V); }
inline void StoreUInt64(void* P, uint64_t V) { StoreLE(P, V); }
inline void StoreSingle(void* P, float V) { StoreLE(P, V); }
inline void StoreDouble(void* P, double V) { StoreLE(P, V); }

// EXTENDED: the first 10 bytes of the x87 long double (64-bit mantissa with its
// explicit integer bit, then sign and 15-bit exponent), little-endian.
inline long double LoadExtended(const void* P) {
    static_assert(std::endian::native == std::endian::little, "x87 extended is little-endian");
    long double Value = 0;
    std::memset(&Value, 0, sizeof(Value));
    std::memcpy(&Value, P, ExtendedSize);
    return Value;
}

inline void StoreExtended(void* P, long double V) {
    std::memcpy(P, &V, ExtendedSize);
}
