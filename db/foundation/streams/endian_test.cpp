// Little-endian helpers on unaligned engine buffers.
#include "db/foundation/streams/endian.h"

#include <gtest/gtest.h>

// Stores numbers at unaligned offsets, checks single bytes for little-endian order and loads the
// values back.
TEST(VDBEndian, StoresLittleEndianAtAnyOffset) {
    unsigned char Buffer[32] = {};
    StoreInt32(Buffer + 9, -2);
    EXPECT_EQ(Buffer[9], 0xFE);
    EXPECT_EQ(Buffer[12], 0xFF);
    EXPECT_EQ(LoadInt32(Buffer + 9), -2);
    StoreUInt32(Buffer + 1, 0xACCACCACu);
    EXPECT_EQ(Buffer[1], 0xAC);
    EXPECT_EQ(Buffer[2], 0xCC);
    EXPECT_EQ(LoadUInt32(Buffer + 1), 0xACCACCACu);
    StoreInt64(Buffer + 3, INT64_MIN + 5);
    EXPECT_EQ(LoadInt64(Buffer + 3), INT64_MIN + 5);
    StoreDouble(Buffer + 5, 45358.5);
    EXPECT_EQ(LoadDouble(Buffer + 5), 45358.5);
}

TEST(VDBEndian, ExtendedKeepsAllSixtyFourMantissaBits) {
    unsigned char Buffer[16];
    // 1 + 2^-62 needs 63 significant bits, so a detour through double, which has 53, would load
    // exactly 1.0.
    const long double Value = 1.0L + 1.0L / (1ULL << 62);
    StoreExtended(Buffer + 3, Value);
    EXPECT_EQ(LoadExtended(Buffer + 3), Value);
    // 1.0 as x87 extended: mantissa 0x8000000000000000, exponent 0x3FFF.
    StoreExtended(Buffer, 1.0L);
    // Byte 7 is the top of the mantissa; bytes 8 and 9 hold the exponent, low byte first.
    EXPECT_EQ(Buffer[7], 0x80);
    EXPECT_EQ(Buffer[8], 0xFF);
    EXPECT_EQ(Buffer[9], 0x3F);
}
