// Growth rules, rank/select and the stored bitmap form of the engine's
// containers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/foundation/compression/block_headers_array.h"
#include "db/foundation/containers/bits_array.h"
#include "db/foundation/containers/integer_array.h"
#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/protection/random_name.h"
#include "db/foundation/streams/memory_stream.h"
#include "db/foundation/testing/error_code_of_test_util.h"

// Exercises the growing arrays, the counted bitmap, the raw bit helpers, the block header list and
// the seeded random names through their public calls. The bitmap is tested in two ways: against
// hand-computed answers on a small fixture, and against a plain vector of bool or a running count
// that is walked one bit at a time. Pseudo-random input comes from generators with fixed seeds, so
// a failing case comes back on the next run. Expected exceptions are compared by their native
// error number, which NativeErrorOf returns.
TEST(IntegerArray, StepDoublesBeforeUseUpToTheCap) {
    TVDBIntegerArray Array(0, QueryListGrowth);
    const std::vector<std::pair<int, int>> AppendsToCapacity = {{1, 20},   {20, 20},   {21, 60},
                                                                {61, 140}, {141, 240}, {241, 340}};
    int Appended = 0;
    // The first number of a pair is a running total, not a batch: Appended carries over, so the
    // row for 21 appends one item to the 20 already there. The last two rows grow by 100 each, the
    // cap on the step.
    for (const auto& [Appends, Capacity] : AppendsToCapacity) {
        while (Appended < Appends) Array.Append(Appended++);
        EXPECT_EQ(Array.GetCapacity(), Capacity) << Appends << " appends";
    }
    EXPECT_EQ(Array.GetCount(), 241);
    EXPECT_EQ(Array[240], 240);
}

TEST(IntegerArray, DeleteShiftsAndKeepsCapacity) {
    TVDBIntegerArray Array(0, QueryListGrowth);
    for (int I = 0; I < 5; ++I) Array.Append(I * 10);
    Array.Delete(1);
    EXPECT_EQ(Array.GetCount(), 4);
    EXPECT_EQ(Array.GetCapacity(), 20);
    EXPECT_EQ(Array[1], 20);
    EXPECT_FALSE(Array.ValueExists(10));
    EXPECT_TRUE(Array.ValueExists(40));
    // After one deletion from five items the valid indexes are 0..3, so 4, equal to the count, is
    // the first one refused.
    EXPECT_EQ(NativeErrorOf([&] { Array.Delete(4); }), 10413);
    Array.SetSize(0);
    // Size 0 releases the whole capacity whatever the shrink threshold says; NewCapacity answers
    // it before looking at the steps.
    EXPECT_EQ(Array.GetCapacity(), 0);
}

TEST(IntegerArray, ShrinkCutsOnlyPastTheThreshold) {
    TVDBIntegerArray Array(100, {.MaxAllocBy = 1000, .AllocBy = 10});  // capacity 100
    Array.SetSize(95);
    EXPECT_EQ(Array.GetCapacity(), 100);  // 5 spare: within DeallocBy 10
    Array.SetSize(50);
    // 50 spare items exceed the threshold of 10, so the capacity drops to exactly the new count,
    // and the threshold doubles to 20 for the next cut.
    EXPECT_EQ(Array.GetCapacity(), 50);
}

// Ten bits with 3 and 7 set: two bytes, the second only partly used. Each test gets a freshly
// built fixture, so changes to Bits do not reach the next one.
class BitsArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bits.SetSize(10);
        Bits.SetBit(3, true);
        Bits.SetBit(7, true);
    }
    TVDBBitsArray Bits;
};

TEST_F(BitsArrayTest, RankAndSelect) {
    EXPECT_EQ(Bits.GetSetBitCount(), 2);
    EXPECT_EQ(Bits.GetSetBitNo(0), 3);
    EXPECT_EQ(Bits.GetSetBitNo(1), 7);
    EXPECT_EQ(Bits.GetSetBitIndex(7), 1);
    // The bit asked about need not be set: bits 0..5 hold one set bit, bit 3, and one minus 1 is
    // 0.
    EXPECT_EQ(Bits.GetSetBitIndex(5), 0);
    // Nothing is set at 0..2, so the answer is -1, which is a valid result and not an error.
    EXPECT_EQ(Bits.GetSetBitIndex(2), -1);
    int32_t Found = -1;
    EXPECT_TRUE(Bits.FindSetBit(TBitSearchStart::Edge, TBitDirection::Backward, Found, 0));
    EXPECT_EQ(Found, 7);
    EXPECT_TRUE(Bits.FindSetBit(TBitSearchStart::Current, TBitDirection::Forward, Found, 3));
    EXPECT_EQ(Found, 7);
    EXPECT_FALSE(Bits.FindSetBit(TBitSearchStart::Current, TBitDirection::Forward, Found, 7));
    EXPECT_TRUE(Bits.FindFirstBit(false, Found));
    EXPECT_EQ(Found, 0);
    EXPECT_TRUE(Bits.FindFirstBit(true, Found));
    EXPECT_EQ(Found, 3);
}

// The searches go a word at a time; they find what a walk bit by bit finds
// from every start, in both directions, on bitmaps around word edges
// (empty, sparse, dense, full, set only past a shrink or by SetAllBits).
TEST(BitsArraySearch, WordSearchesFindWhatABitWalkFinds) {
    uint32_t Seed = 7;
    // Each call advances Seed and returns the new value; the unsigned product wraps, which is well
    // defined.
    const auto Next = [&] { return Seed = Seed * 1103515245u + 12345u; };
    for (const int32_t Size : {1, 2, 63, 64, 65, 127, 128, 129, 200, 513}) {
        // At 1000 the bitmap is filled by SetAllBits instead of bit by bit, which also sets the
        // unused high bits of the last byte, so the searches are tried with stray 1 bits behind
        // the count.
        for (const uint32_t PerMille : {0u, 5u, 100u, 500u, 990u, 1000u}) {
            TVDBBitsArray Bits;
            Bits.SetSize(Size);
            std::vector<bool> Plain(static_cast<size_t>(Size), false);
            if (PerMille == 1000u) {
                Bits.SetAllBits();
                Plain.assign(Plain.size(), true);
            } else {
                for (int32_t I = 0; I < Size; ++I) {
                    if (Next() % 1000u >= PerMille) continue;
                    Bits.SetBit(I, true);
                    Plain[static_cast<size_t>(I)] = true;
                }
            }
            // The reference search. A start outside the bitmap ends the loop at once and gives -1;
            // it is not moved to the nearest edge.
            const auto Walk = [&](int64_t From, int Step) -> int32_t {
                for (int64_t I = From; I >= 0 && I < Size; I += Step) {
                    if (Plain[static_cast<size_t>(I)]) return static_cast<int32_t>(I);
                }
                return -1;
            };
            const auto Search = [&](TBitSearchStart Start, TBitDirection Direction,
                                    int32_t Current) -> int32_t {
                int32_t Found = -1;
                return Bits.FindSetBit(Start, Direction, Found, Current) ? Found : -1;
            };
            const std::string Case = std::to_string(Size) + " bits, " +
                                     std::to_string(PerMille) + " per mille";
            EXPECT_EQ(Search(TBitSearchStart::Edge, TBitDirection::Forward, 0), Walk(0, 1)) << Case;
            EXPECT_EQ(Search(TBitSearchStart::Edge, TBitDirection::Backward, 0), Walk(Size - 1, -1))
                << Case;
            // The starts reach two steps outside on either side. Forward from -1 begins at bit 0
            // and backward from Size begins at the last bit, but forward from -2 or backward from
            // Size + 1 would begin outside the bitmap and must find nothing.
            for (int32_t Current = -2; Current <= Size + 1; ++Current) {
                EXPECT_EQ(Search(TBitSearchStart::Current, TBitDirection::Forward, Current),
                          Walk(int64_t{Current} + 1, 1))
                    << Case << ", after " << Current;
                EXPECT_EQ(Search(TBitSearchStart::Current, TBitDirection::Backward, Current),
                          Walk(int64_t{Current} - 1, -1))
                    << Case << ", before " << Current;
            }
            for (const bool Value : {false, true}) {
                int32_t Found = -1;
                int32_t Expected = -1;
                for (int32_t I = 0; I < Size && Expected < 0; ++I) {
                    if (Plain[static_cast<size_t>(I)] == Value) Expected = I;
                }
                // Looking for a clear bit is the delicate case at the end: in a full bitmap of 65
                // bits the answer is none, although the word that holds bit 64 has room for 63
                // more.
                EXPECT_EQ(Bits.FindFirstBit(Value, Found) ? Found : -1, Expected)
                    << Case << ", first " << Value;
            }
        }
    }
    // Bits past a shrink are not found, set or clear.
    TVDBBitsArray Shrunk;
    Shrunk.SetSize(100);
    Shrunk.SetAllBits();
    // 70 bits end inside byte 8, which covers bits 64..71, so bits 70 and 71 share a byte with
    // valid ones and must be kept out of the searches below.
    Shrunk.SetSize(70);
    int32_t Found = -1;
    EXPECT_TRUE(Shrunk.FindSetBit(TBitSearchStart::Edge, TBitDirection::Backward, Found, 0));
    EXPECT_EQ(Found, 69);
    EXPECT_FALSE(Shrunk.FindSetBit(TBitSearchStart::Current, TBitDirection::Forward, Found, 69));
    EXPECT_FALSE(Shrunk.FindFirstBit(false, Found));
}

TEST_F(BitsArrayTest, OutOfRangeCodes) {
    EXPECT_EQ(NativeErrorOf([&] { Bits.GetBit(10); }), 10394);
    EXPECT_EQ(NativeErrorOf([&] { Bits.SetBit(10, true); }), 10395);
    EXPECT_EQ(NativeErrorOf([&] { Bits.GetSetBitNo(2); }), 10428);
    EXPECT_EQ(NativeErrorOf([&] { Bits.GetSetBitIndex(10); }), 10429);
    // A negative number gets the same code as one past the end.
    EXPECT_EQ(NativeErrorOf([&] { Bits.GetBit(-1); }), 10394);
}

TEST_F(BitsArrayTest, SetBitCountFollowsEveryChange) {
    Bits.SetBit(3, true);  // already set: no change
    EXPECT_EQ(Bits.GetSetBitCount(), 2);
    Bits.SetBit(3, false);
    EXPECT_EQ(Bits.GetSetBitCount(), 1);
    Bits.SetAllBits();
    EXPECT_EQ(Bits.GetSetBitCount(), 10);
    // With every bit set, select returns its own index.
    EXPECT_EQ(Bits.GetSetBitNo(9), 9);
    Bits.SetSize(4);
    // Shrinking must take the lost bits out of the count: of ten set bits, 0..3 remain.
    EXPECT_EQ(Bits.GetSetBitCount(), 4);
}

// Regression: growing within the last byte used to expose stale bits above
// the old count, so rank/select disagreed with SetBitCount.
TEST_F(BitsArrayTest, GrowingWithinTheLastByteClearsStaleBits) {
    Bits.SetSize(5);  // bit 7 was set; it now lies above the count
    EXPECT_EQ(Bits.GetSetBitCount(), 1);
    // Growing from 5 to 8 bits stays within one byte, so no new memory is cleared on the way; bit
    // 7 has to be 0 all the same.
    Bits.SetSize(8);
    EXPECT_FALSE(Bits.GetBit(7));
    EXPECT_EQ(Bits.GetSetBitCount(), Bits.CountSetBits());
    EXPECT_EQ(Bits.GetSetBitIndex(7), 0);

    TVDBBitsArray All;
    All.SetSize(3);
    All.SetAllBits();  // sets the high bits of the byte as well
    All.SetSize(7);
    EXPECT_EQ(All.GetSetBitCount(), 3);
    EXPECT_EQ(All.CountSetBits(), 3);
    EXPECT_EQ(All.GetSetBitNo(2), 2);
    // Bits 3..6 came in by growing and must be clear, so the rank at bit 6 is still three set bits
    // minus 1.
    EXPECT_EQ(All.GetSetBitIndex(6), 2);
}

TEST_F(BitsArrayTest, StreamFormRoundTrips) {
    TVDBMemoryStream Stream;
    Bits.SaveToStream(Stream);
    ASSERT_EQ(Stream.GetSize(), 4 + 4 + 2);
    const unsigned char* Raw = Stream.GetMemory();
    EXPECT_EQ(Raw[0], 10);
    EXPECT_EQ(Raw[4], 2);
    // The lowest bit of a byte is its first: bit 3 gives 0x08 and bit 7 gives 0x80, together 0x88.
    EXPECT_EQ(Raw[8], 0x88);
    EXPECT_EQ(Raw[9], 0);

    // Writing left the position at the end; the load reads from the current position, so it must
    // be rewound.
    Stream.SetPosition(0);
    TVDBBitsArray Back;
    Back.LoadFromStream(Stream);
    EXPECT_EQ(Back.GetBitCount(), 10);
    EXPECT_EQ(Back.GetSetBitCount(), 2);
    EXPECT_EQ(Back.GetSetBitNo(1), 7);

    TVDBBitsArray Empty;
    TVDBMemoryStream EmptyStream;
    Empty.SaveToStream(EmptyStream);
    // An empty bitmap still writes its two counts, 4 bytes each, and no bit bytes.
    EXPECT_EQ(EmptyStream.GetSize(), 8);
}

TEST_F(BitsArrayTest, TruncatedStreamRaisesTheLoadCodes) {
    TVDBMemoryStream Stream;
    Bits.SaveToStream(Stream);
    // The full form is 10 bytes. Size 2 cuts the bit count, 6 cuts the set bit count, and 9 leaves
    // one of the two bit bytes.
    for (const auto& [Size, Code] :
         std::vector<std::pair<int, int>>{{2, 10401}, {6, 10426}, {9, 10402}}) {
        Stream.SetSize(Size);
        Stream.SetPosition(0);
        TVDBBitsArray Back;
        EXPECT_EQ(NativeErrorOf([&] { Back.LoadFromStream(Stream); }), Code) << Size;
    }
}

// A damaged count claims 256 MiB of bits that the stream does not hold: the
// load fails on the missing bytes without asking for the memory first.
TEST(BitsArray, ClaimedSizeBeyondTheStreamIsRefusedBeforeAllocating) {
    TVDBMemoryStream Stream;
    // The bit count is 0x7FFFFFFF, low byte first, which needs 268,435,456 bytes; the set bit
    // count is 0 and a single bit byte follows.
    const unsigned char Counts[] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0xAA};
    Stream.Write(Counts, sizeof Counts);
    Stream.SetPosition(0);
    const int64_t OldLimit = MemoryManager.Limit;
    // Leaves 1 MiB of room. A load that allocated the claimed size first would hit this limit and
    // report 30004 instead of 10402.
    MemoryManager.Limit = MemoryManager.InUse + 1024 * 1024;
    TVDBBitsArray Back;
    const int LoadCode = NativeErrorOf([&] { Back.LoadFromStream(Stream); });
    // Asked for directly, the largest count is sized without overflow and
    // refused by the memory limit.
    const int SizeCode = NativeErrorOf([&] { Back.SetSize(INT32_MAX); });
    // The limit is shared by the whole process, so it is put back before the results are judged.
    MemoryManager.Limit = OldLimit;
    EXPECT_EQ(LoadCode, 10402);
    EXPECT_EQ(SizeCode, 30004);
    // Neither the failed load nor the refused resize may leave a bit count behind without the
    // memory for it.
    EXPECT_EQ(Back.GetBitCount(), 0);
}

TEST(BitsArray, RankAndSelectAgreeWithCountingOneByOne) {
    TVDBBitsArray Bits;
    // 1003 bits take two 512-bit blocks, the second partly filled, and end three bits into the
    // last byte.
    Bits.SetSize(1003);
    uint32_t Seed = 12345;
    for (int32_t I = 0; I < 1003; ++I) {
        Seed = Seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the draw uses the upper
        // half; about one bit in three is set.
        if ((Seed >> 16) % 3 == 0) Bits.SetBit(I, true);
    }
    int32_t Rank = -1;
    for (int32_t I = 0; I < 1003; ++I) {
        if (Bits.GetBit(I)) {
            ++Rank;
            ASSERT_EQ(Bits.GetSetBitNo(Rank), I);
        }
        ASSERT_EQ(Bits.GetSetBitIndex(I), Rank) << I;
    }
    EXPECT_EQ(Rank + 1, Bits.GetSetBitCount());
}

// Rank and select through the rank directory against counting one bit at a
// time, over sizes around the 512-bit blocks and words, while bits change,
// the size moves and every bit is set: the directory must never answer for
// bits it no longer holds.
TEST(BitsArray, RankDirectoryAgreesWithANaiveCountThroughChanges) {
    uint32_t Seed = 2024;
    auto Next = [&Seed](uint32_t Bound) {
        Seed = Seed * 1664525u + 1013904223u;
        // The result lies in 0..Bound - 1, so Bound must not be 0.
        return (Seed >> 8) % Bound;
    };
    // A failed ASSERT returns only from this lambda; the rounds that follow still run. The
    // questions asked here also leave a directory built, so the next change has something to
    // invalidate.
    auto Check = [](const TVDBBitsArray& Bits, const std::vector<bool>& Naive) {
        int32_t Rank = -1;
        for (int32_t I = 0; I < static_cast<int32_t>(Naive.size()); ++I) {
            if (Naive[I]) {
                ++Rank;
                ASSERT_EQ(Bits.GetSetBitNo(Rank), I);
            }
            ASSERT_EQ(Bits.GetSetBitIndex(I), Rank) << I;
        }
        ASSERT_EQ(Bits.GetSetBitCount(), Rank + 1);
    };
    for (const int32_t Size : {1, 7, 63, 64, 65, 511, 512, 513, 1000, 1536, 2049}) {
        SCOPED_TRACE(Size);
        TVDBBitsArray Bits;
        std::vector<bool> Naive(static_cast<size_t>(Size));
        Bits.SetSize(Size);
        for (int Round = 0; Round < 12; ++Round) {
            // Between 1 and Size / 4 + 2 changes; the added 2 keeps the bound above 0 for the
            // smallest sizes.
            const int Changes = 1 + static_cast<int>(Next(Size / 4 + 2));
            for (int C = 0; C < Changes; ++C) {
                const int32_t BitNo = static_cast<int32_t>(Next(static_cast<uint32_t>(Size)));
                // Two draws in three set the bit, one clears it. Some write the value a bit
                // already has, which must leave the count alone.
                const bool Value = Next(3) != 0;
                Bits.SetBit(BitNo, Value);
                Naive[static_cast<size_t>(BitNo)] = Value;
            }
            Check(Bits, Naive);
            if (Round == 4) {
                // Every bit set, then some cleared: the last byte's high bits
                // stay set behind the count.
                Bits.SetAllBits();
                Naive.assign(Naive.size(), true);
                Check(Bits, Naive);
                // Check has just built the directory for a full bitmap. Clearing bit 0 lowers
                // every later rank by one, so a directory kept by mistake would show in the Check
                // that ends the round.
                Bits.SetBit(0, false);
                Naive[0] = false;
            }
            if (Round == 8) {
                // Drops about a third: 2049 bits become 1366, which crosses a block edge, while
                // size 1 stays 1.
                const int32_t Shrunk = Size - Size / 3;
                Bits.SetSize(Shrunk);
                Naive.resize(static_cast<size_t>(Shrunk));
                Check(Bits, Naive);
                Bits.SetSize(Size);
                // The bits cut off are lost, so both sides must come back with clear bits in the
                // regrown part.
                Naive.resize(static_cast<size_t>(Size), false);
            }
            Check(Bits, Naive);
        }
        // A loaded bitmap answers from its new bits, not the old directory.
        TVDBMemoryStream Stream;
        Bits.SaveToStream(Stream);
        TVDBBitsArray Other;
        Other.SetSize(Size);
        Other.SetBit(0, true);
        std::vector<bool> One(static_cast<size_t>(Size));
        One[0] = true;
        // Makes Other build a directory for its single bit before the load replaces the bits.
        Check(Other, One);
        Stream.SetPosition(0);
        Other.LoadFromStream(Stream);
        Check(Other, Naive);
    }
}

TEST(BitBuffers, BitOrderIsLowBitFirst) {
    unsigned char Buffer[2] = {0, 0};
    // Bit 9 is bit 1 of byte 1, hence 0x02 below.
    SetBitValue(true, 9, Buffer);
    SetBitValue(true, 0, Buffer);
    EXPECT_EQ(Buffer[0], 0x01);
    EXPECT_EQ(Buffer[1], 0x02);
    EXPECT_TRUE(IsBitSet(9, Buffer));
    SetBitValue(false, 9, Buffer);
    EXPECT_FALSE(IsBitSet(9, Buffer));
}

TEST(BlockHeadersArray, FindBlockByHeaderPosition) {
    TVDBCompressedStreamBlockHeadersArray Array;
    // An empty array answers 0, the same as a position in the first block, so the result alone
    // does not prove that a block exists.
    EXPECT_EQ(Array.FindBlock(55), 0);
    for (int64_t Position : {0, 100, 250}) Array.AppendHeader({}, Position);
    EXPECT_EQ(Array.GetCapacity(), 20);
    // The answer is the last block whose header starts at or before the position: 99 is still
    // block 0, 100 is block 1. Positions before the first header give 0, those past the last
    // header give the last block.
    const std::vector<std::pair<int64_t, int64_t>> Cases = {
        {0, 0}, {99, 0}, {100, 1}, {249, 1}, {250, 2}, {10000, 2}, {-5, 0}};
    for (const auto& [Position, Block] : Cases)
        EXPECT_EQ(Array.FindBlock(Position), Block) << Position;
}

TEST(BlockHeadersArray, HeaderIsTwentyBytesLittleEndian) {
    TVDBCompressedStreamBlockHeader Header;
    // Four different bytes, so a wrong byte order would show: the lowest, 0x04, must come first.
    Header.CompSize = 0x01020304;
    Header.UncompSize = 5;
    Header.Crc32 = 0xAABBCCDD;
    Header.NextBlockOffset = 20 + 0x01020304;
    unsigned char Raw[20];
    Header.Store(Raw);
    EXPECT_EQ(Raw[0], 0x04);
    EXPECT_EQ(Raw[8], 0xDD);
    // The offset is 0x01020304 + 20 = 0x01020318, so its low byte is 0x18.
    EXPECT_EQ(Raw[12], 0x18);
    const auto Back = TVDBCompressedStreamBlockHeader::Load(Raw);
    EXPECT_EQ(Back.CompSize, Header.CompSize);
    EXPECT_EQ(Back.Crc32, Header.Crc32);
    EXPECT_EQ(Back.NextBlockOffset, Header.NextBlockOffset);
}

TEST(RandomName, PrefixAndDigitsRepeatableBySeed) {
    SeedRandomNames(42);
    const std::string First = MakeRandomName("TMP");
    // Seeding again restarts the sequence, so the next name must equal the first one.
    SeedRandomNames(42);
    EXPECT_EQ(MakeRandomName("TMP"), First);
    // Guarantees at least one character after the prefix, which the look at Digits[0] below relies
    // on.
    ASSERT_GT(First.size(), 3u);
    EXPECT_EQ(First.substr(0, 3), "TMP");
    const std::string Digits = First.substr(3);
    EXPECT_LE(Digits.size(), 6u);
    EXPECT_TRUE(Digits == "0" || Digits[0] != '0');
    EXPECT_EQ(Digits.find_first_not_of("0123456789"), std::string::npos);
}
