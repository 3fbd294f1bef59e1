// CRC-32C: the published check value, and the instruction and the table
// agreeing on every length and alignment a word loop can get wrong.
#include "db/foundation/compression/crc32c.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace crc32c_test {

// Both routines are held to the same constants, so an error shared by the two cannot hide behind
// their agreement. The empty text has to return the starting value 0.
TEST(CRC32CTest, KnownValues) {
    struct TCase {
        std::string Text;
        uint32_t Expected;
    };
    const TCase Cases[] = {
        {"", 0x00000000u},
        {"a", 0xC1D04330u},
        {"123456789", 0xE3069283u},
        {std::string(32, '\0'), 0x8A9136AAu},
        {std::string(32, '\xFF'), 0x62A8AB43u},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text.size());
        EXPECT_EQ(CRC32C(0, Case.Text.data(), Case.Text.size()), Case.Expected);
        EXPECT_EQ(CRC32CByTable(0, Case.Text.data(), Case.Text.size()), Case.Expected);
    }
}

TEST(CRC32CTest, EveryLengthAndAlignmentAgreesWithTheTableAndChains) {
    std::mt19937 Random(7);
    // The 16 spare bytes leave room for the largest start offset, 7, plus the longest size, 4096.
    std::vector<uint8_t> Bytes(4096 + 16);
    for (uint8_t& Byte : Bytes) Byte = static_cast<uint8_t>(Random());
    for (size_t Offset = 0; Offset < 8; ++Offset) {
        // Sizes around 8 and 16 leave word loops with no tail, a short tail or no whole word at
        // all.
        for (const size_t Size : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{15},
                                  size_t{16}, size_t{17}, size_t{4095}, size_t{4096}}) {
            SCOPED_TRACE(testing::Message() << "offset " << Offset << ", size " << Size);
            const uint8_t* Data = Bytes.data() + Offset;
            const uint32_t Whole = CRC32C(0, Data, Size);
            EXPECT_EQ(Whole, CRC32CByTable(0, Data, Size));
            // For size 1 the first half is empty, so chaining from an empty piece is covered too.
            const size_t Half = Size / 2;
            EXPECT_EQ(CRC32C(CRC32C(0, Data, Half), Data + Half, Size - Half), Whole);
        }
    }
    // A single changed bit changes the sum.
    const uint32_t Before = CRC32C(0, Bytes.data(), 4096);
    // Byte 4000 lies within the 4096 bytes summed.
    Bytes[4000] ^= 0x10;
    EXPECT_NE(CRC32C(0, Bytes.data(), 4096), Before);
}

}  // namespace crc32c_test
