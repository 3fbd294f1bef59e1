// Guards, accounting, limits and reallocation of the engine allocator.
#include "db/foundation/containers/memory_manager.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"

namespace {

// Each test gets its own manager, so counts of other code do not interfere.
class MemoryManagerTest : public ::testing::Test {
protected:
    TVDBMemoryManager M;
};

}  // namespace

TEST_F(MemoryManagerTest, BlockLayoutAndAccounting) {
    void* P = M.GetMem(1);
    EXPECT_EQ(M.GetMemSize(P), 1);
    EXPECT_EQ(M.InUse, 1);  // the guards are not counted
    const auto* Block = static_cast<const unsigned char*>(P) - 9;
    EXPECT_EQ(LoadInt32(Block), 1);
    EXPECT_EQ(LoadUInt32(Block + 5), 0xACCACCACu);
    EXPECT_EQ(LoadUInt32(Block + 10), 0xACCEACCEu);
    M.FreeAndNillMem(P);
    EXPECT_EQ(P, nullptr);
    EXPECT_EQ(M.InUse, 0);
    EXPECT_EQ(M.GetMemSize(nullptr), 0);
}

TEST_F(MemoryManagerTest, MethodsBySize) {
    const struct {
        int64_t Total;
        uint8_t Method;
    } Cases[] = {{14, 0},      {726, 0},     {727, 2},        {64500, 2},         {64501, 0},
                 {1048576, 0}, {1048577, 2}, {2147483647, 2}, {2147483648LL, 255}};
    for (const auto& C : Cases)
        EXPECT_EQ(TVDBMemoryManager::SelectAllocationMethod(C.Total), C.Method) << C.Total;
    void* P = M.GetMem(1000);
    EXPECT_EQ(LoadUInt8(static_cast<unsigned char*>(P) - 5), 2);
    M.FreeAndNillMem(P);
}

TEST_F(MemoryManagerTest, AllocMemZeroes) {
    auto* P = static_cast<unsigned char*>(M.AllocMem(100));
    for (int I = 0; I < 100; ++I) ASSERT_EQ(P[I], 0);
    M.FreeAndNillMem(P);
}

TEST_F(MemoryManagerTest, LimitCountsRequestedBytesOnly) {
    M.Limit = 1000;
    void* A = M.GetMem(900);
    void* B = M.GetMem(100);
    EXPECT_EQ(M.InUse, 1000);
    M.FreeAndNillMem(B);
    EXPECT_EQ(NativeErrorOf([&] { M.GetMem(101); }), 30004);
    EXPECT_EQ(M.InUse, 900);
    try {
        M.GetMem(101);
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.Message(), "Memory limit exceeded (Limit = 1000 bytes) - Native error: 30004");
    }
    M.FreeAndNillMem(A);
}

TEST_F(MemoryManagerTest, RefusedSizes) {
    EXPECT_EQ(NativeErrorOf([&] { M.GetMem(0); }), 30286);
    // The header holds 32 bits of size: 2 GiB or more must be refused, never
    // truncated into a smaller block.
    EXPECT_EQ(NativeErrorOf([&] { M.GetMem(int64_t{1} << 31); }), 30015);
    EXPECT_EQ(NativeErrorOf([&] { M.GetMem((int64_t{1} << 32) + 5); }), 30015);
    EXPECT_EQ(NativeErrorOf([&] { M.GetMem(-1); }), 30015);
    // Too large for any row of the method table: the unknown method is reported
    // inside the GetMem error.
    try {
        M.GetMem(2147483640);
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, 30015);
        EXPECT_NE(E.Message().find("Unknown GetMem method type: 255 - Native error: 30340"),
                  std::string::npos);
    }
    EXPECT_EQ(M.InUse, 0);
}

TEST_F(MemoryManagerTest, OverrunIsReportedAfterTheBlockIsReleased) {
    auto* P = static_cast<unsigned char*>(M.GetMem(16));
    P[16] = 0;  // one byte past the end
    EXPECT_EQ(NativeErrorOf([&] { M.FreeAndNillMem(P); }), 30137);
    EXPECT_EQ(P, nullptr);
    EXPECT_EQ(M.InUse, 0);
}

TEST_F(MemoryManagerTest, BadHeaderChangesNothing) {
    auto* P = static_cast<unsigned char*>(M.GetMem(16));
    P[-1] ^= 0xFF;
    void* Q = P;
    EXPECT_EQ(NativeErrorOf([&] { M.FreeAndNillMem(Q); }), 30001);
    EXPECT_EQ(Q, P);
    EXPECT_EQ(NativeErrorOf([&] { M.GetMemSize(P); }), 30005);
    EXPECT_EQ(NativeErrorOf([&] { M.ReallocMem(Q, 20, false); }), 30014);
    EXPECT_EQ(M.InUse, 16);
    P[-1] ^= 0xFF;
    M.FreeAndNillMem(P);
    void* Nil = nullptr;
    EXPECT_EQ(NativeErrorOf([&] { M.FreeAndNillMem(Nil); }), 30001);
}

// The last heap block freed in the kept size range serves the next request
// it fits at least half filled, counted and guarded as a new block.
TEST_F(MemoryManagerTest, AFreedLargeBlockServesTheNextRequestItFits) {
    auto* P = static_cast<unsigned char*>(M.GetMem(100000));
    const unsigned char* Address = P;
    M.FreeAndNillMem(P);
    EXPECT_EQ(M.InUse, 0);
    auto* Q = static_cast<unsigned char*>(M.GetMem(90000));
    EXPECT_EQ(Q, Address);
    EXPECT_EQ(M.GetMemSize(Q), 90000);
    EXPECT_EQ(M.InUse, 90000);
    // The trailer moved with the size: a write past the new end is caught.
    Q[90000] = 0;
    EXPECT_EQ(NativeErrorOf([&] { M.FreeAndNillMem(Q); }), 30137);
    EXPECT_EQ(M.InUse, 0);

    // A kept block is not live: freeing its old pointer again fails.
    void* R = M.GetMem(200000);
    void* Stale = R;
    M.FreeAndNillMem(R);
    EXPECT_EQ(NativeErrorOf([&] { M.FreeAndNillMem(Stale); }), 30001);
    // Far too big for a small request, which gets a block of its own.
    void* Small = M.GetMem(70000);
    EXPECT_NE(Small, Stale);
    void* Fits = M.GetMem(150000);
    EXPECT_EQ(Fits, Stale);
    EXPECT_EQ(M.InUse, 220000);
    M.FreeAndNillMem(Small);
    M.FreeAndNillMem(Fits);
    EXPECT_EQ(M.InUse, 0);
}

TEST_F(MemoryManagerTest, MappedBlocksStartOnALargePageAndCountAsAnyOther) {
    const int64_t Size = int64_t{3} << 20;
    auto* P = static_cast<unsigned char*>(M.GetMappedMem(Size));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(P) % (uintptr_t{2} << 20), 0u);
    EXPECT_EQ(M.GetMemSize(P), Size);
    EXPECT_EQ(M.InUse, Size);
    std::memset(P, 0x5A, static_cast<size_t>(Size));
    M.FreeAndNillMem(P);
    EXPECT_EQ(P, nullptr);
    EXPECT_EQ(M.InUse, 0);

    auto* Q = static_cast<unsigned char*>(M.GetMappedMem(100));
    Q[100] = 0;  // one byte past the end
    EXPECT_EQ(NativeErrorOf([&] { M.FreeAndNillMem(Q); }), 30137);
    EXPECT_EQ(M.InUse, 0);

    EXPECT_EQ(NativeErrorOf([&] { M.GetMappedMem(0); }), 30286);
    EXPECT_EQ(NativeErrorOf([&] { M.GetMappedMem(int64_t{1} << 31); }), 30015);
    M.Limit = 1000;
    EXPECT_EQ(NativeErrorOf([&] { M.GetMappedMem(1001); }), 30004);
    EXPECT_EQ(M.InUse, 0);
}

// Freed mapped blocks are kept; the largest one that a request's range holds
// serves it, counted at its own size; requests none fits leave them kept.
TEST_F(MemoryManagerTest, FreedMappedBlocksServeRequestsOfARangeThatHoldsThem) {
    const int64_t MiB = int64_t{1} << 20;
    void* Large = M.GetMappedMem(MiB);
    void* Smaller = M.GetMappedMem(MiB / 2);
    const void* LargeAddress = Large;
    const void* SmallerAddress = Smaller;
    M.FreeAndNillMem(Large);
    M.FreeAndNillMem(Smaller);
    EXPECT_EQ(M.InUse, 0);
    EXPECT_EQ(M.GetKeptMappedCount(), 2);
    EXPECT_EQ(M.GetKeptMappedBytes(), MiB + MiB / 2);
    EXPECT_EQ(NativeErrorOf([&] {
                  void* Stale = const_cast<void*>(LargeAddress);
                  M.FreeAndNillMem(Stale);
              }),
              30001);

    const struct {
        const char* Case;
        int64_t Size, MaxSize, MinSize, Limit;
    } Misses[] = {
        {"no range", MiB / 4, 0, 0, 0},
        {"range below both", MiB / 8, MiB / 4, 0, 0},
        {"range above both", 2 * MiB, 4 * MiB, 0, 0},
        {"range between them", 3 * MiB / 4, 7 * MiB / 8, 0, 0},
        {"a lower least size, range still between", 3 * MiB / 4, 7 * MiB / 8, 5 * MiB / 8, 0},
        {"the limit lets only the request", MiB / 8, 2 * MiB, 0, MiB / 4},
    };
    // Each miss gets a block of its own, held until the kept ones are taken.
    std::vector<void*> Held;
    int64_t HeldBytes = 0;
    for (const auto& Miss : Misses) {
        M.Limit = Miss.Limit == 0 ? 0 : M.InUse + Miss.Limit;
        void* P = M.GetMappedMem(Miss.Size, Miss.MaxSize, Miss.MinSize);
        EXPECT_NE(P, LargeAddress) << Miss.Case;
        EXPECT_NE(P, SmallerAddress) << Miss.Case;
        EXPECT_EQ(M.GetMemSize(P), Miss.Size) << Miss.Case;
        static_cast<unsigned char*>(P)[Miss.Size - 1] = 1;
        Held.push_back(P);
        HeldBytes += Miss.Size;
        EXPECT_EQ(M.InUse, HeldBytes) << Miss.Case;
        EXPECT_EQ(M.GetKeptMappedCount(), 2) << Miss.Case;
    }
    M.Limit = 0;
    // The larger of the two that the range holds, then the other one, which
    // a least size below the request reaches.
    auto* P = static_cast<unsigned char*>(M.GetMappedMem(MiB / 4, 2 * MiB));
    EXPECT_EQ(P, LargeAddress);
    EXPECT_EQ(M.GetMemSize(P), MiB);
    EXPECT_EQ(M.InUse, HeldBytes + MiB);
    void* Q = M.GetMappedMem(MiB, 2 * MiB, MiB / 4);
    EXPECT_EQ(Q, SmallerAddress);
    EXPECT_EQ(M.GetMemSize(Q), MiB / 2);
    EXPECT_EQ(M.GetKeptMappedCount(), 0);
    M.FreeAndNillMem(Q);
    for (void* Each : Held) M.FreeAndNillMem(Each);
    EXPECT_EQ(M.GetKeptMappedCount(), 7);
    std::memset(P, 0x5A, static_cast<size_t>(MiB));
    // Guarded as a new block: a write past its end is caught.
    P[MiB] = 0;
    EXPECT_EQ(NativeErrorOf([&] { M.FreeAndNillMem(P); }), 30137);
    EXPECT_EQ(M.InUse, 0);
    // An overrun block is not kept: the largest of the others is.
    EXPECT_EQ(M.GetKeptMappedCount(), 7);
    void* Next = M.GetMappedMem(MiB / 4, 4 * MiB);
    EXPECT_EQ(M.GetMemSize(Next), 2 * MiB);
    M.FreeAndNillMem(Next);
    M.ReleaseKeptMapped();
    EXPECT_EQ(M.GetKeptMappedCount(), 0);
    EXPECT_EQ(M.GetKeptMappedBytes(), 0);
}

// The kept blocks stay within their count and their bytes: the smallest
// give way to a larger block, and a block smaller than every one that would
// have to go is not kept; nor is one above the largest kept size.
TEST_F(MemoryManagerTest, KeptMappedBlocksStayWithinTheirCountAndBytes) {
    const int64_t KiB = int64_t{1} << 10;
    const int64_t MiB = int64_t{1} << 20;
    const auto FreeBlockOf = [&](int64_t Size) {
        void* P = M.GetMappedMem(Size);
        M.FreeAndNillMem(P);
    };
    const struct {
        const char* Case;
        std::vector<int64_t> Freed;
        int Count;
        int64_t Bytes;
    } Cases[] = {
        {"the count: the smallest goes",
         {64 * KiB, 128 * KiB, 192 * KiB, 256 * KiB, 320 * KiB, 384 * KiB, 448 * KiB, 512 * KiB,
          576 * KiB},
         8,
         2816 * KiB},
        {"the count: a smaller one is not kept",
         {128 * KiB, 192 * KiB, 256 * KiB, 320 * KiB, 384 * KiB, 448 * KiB, 512 * KiB, 576 * KiB,
          64 * KiB},
         8,
         2816 * KiB},
        {"the bytes: the smaller ones make room",
         {4 * MiB, 6 * MiB, 12 * MiB, 12 * MiB, 14 * MiB},
         2,
         26 * MiB},
        {"the bytes: a smaller one is not kept", {12 * MiB, 12 * MiB, 10 * MiB}, 2, 24 * MiB},
        {"above the largest kept size", {16 * MiB, 1 * MiB}, 1, 1 * MiB},
    };
    for (const auto& Case : Cases) {
        for (const int64_t Size : Case.Freed) FreeBlockOf(Size);
        EXPECT_EQ(M.GetKeptMappedCount(), Case.Count) << Case.Case;
        EXPECT_EQ(M.GetKeptMappedBytes(), Case.Bytes) << Case.Case;
        EXPECT_LE(M.GetKeptMappedBytes(), TVDBMemoryManager::KeptMappedTotal) << Case.Case;
        EXPECT_EQ(M.InUse, 0) << Case.Case;
        M.ReleaseKeptMapped();
    }
}

TEST_F(MemoryManagerTest, ReallocKeepsContents) {
    auto* P = static_cast<unsigned char*>(M.GetMem(10));
    std::memcpy(P, "0123456789", 10);
    M.ReallocMem(P, 4, false);
    EXPECT_EQ(M.GetMemSize(P), 4);
    EXPECT_EQ(std::memcmp(P, "0123", 4), 0);
    M.ReallocMemZeroed(P, 10);
    EXPECT_EQ(std::memcmp(P, "0123\0\0\0\0\0\0", 10), 0);
    EXPECT_EQ(M.InUse, 10);
    // NewSize 0 fails inside GetMem; the old block stays valid.
    void* Q = P;
    try {
        M.ReallocMem(Q, 0, false);
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, 30014);
        EXPECT_EQ(E.Message(),
                  "ReallocMem error: Cannot allocate 0 bytes - Native error: 30286 - Native error: "
                  "30014");
    }
    EXPECT_EQ(Q, P);
    EXPECT_EQ(M.GetMemSize(P), 10);
    M.FreeAndNillMem(P);
    EXPECT_EQ(M.InUse, 0);
}

TEST_F(MemoryManagerTest, ReallocOfOverrunBlockKeepsTheNewBlock) {
    auto* P = static_cast<unsigned char*>(M.GetMem(4));
    std::memcpy(P, "abcd", 4);
    P[4] = 0;
    EXPECT_EQ(NativeErrorOf([&] { M.ReallocMem(P, 8, true); }), 30014);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(std::memcmp(P, "abcd\0\0\0\0", 8), 0);
    EXPECT_EQ(M.InUse, 8);
    M.FreeAndNillMem(P);
}

TEST(SafeMove, OverlappingShiftsMatchACopyThroughATemporary) {
    for (int Shift : {-5, -3, -1, 1, 2, 3, 4, 7}) {
        unsigned char Buffer[32], Expected[32], Temp[6];
        for (int I = 0; I < 32; ++I) Buffer[I] = Expected[I] = static_cast<unsigned char>(I);
        std::memcpy(Temp, Expected + 10, 6);
        std::memcpy(Expected + 10 + Shift, Temp, 6);
        SafeMove(Buffer + 10, Buffer + 10 + Shift, 6);
        EXPECT_EQ(std::memcmp(Buffer, Expected, 32), 0) << Shift;
    }
}

TEST(AvailableMemory, ReadsMemAvailableAndHonoursTheLimit) {
    EXPECT_EQ(ParseMemAvailable("MemTotal: 100 kB\nMemFree: 5 kB\nMemAvailable:    2048 kB\n"),
              2048 * 1024);
    EXPECT_EQ(ParseMemAvailable("MemTotal: 100 kB\n"), -1);
    TVDBMemoryManager M;
    const int64_t Free = M.GetAvailableMemory();
    EXPECT_GT(Free, 0);
    EXPECT_EQ(M.LastAvailable, Free);
    M.Limit = 4096;
    EXPECT_EQ(M.GetAvailableMemory(), 4096);
}

// Managers made one after another (as page stores are, several a statement)
// take the same young reading instead of reading the system's figures anew.
TEST(AvailableMemory, ManagersShareAYoungReading) {
    TVDBMemoryManager First, Second;
    // A reading may age out between two calls and the system's figure move
    // meanwhile; a second try starts a fresh reading, so only a manager that
    // reads on its own fails every try.
    bool Shared = false;
    for (int Try = 0; Try < 3 && !Shared; ++Try) {
        const int64_t Free = First.GetAvailableMemory();
        Shared = true;
        for (int I = 0; I < 50; ++I) Shared = Shared && Second.GetAvailableMemory() == Free;
        Shared = Shared && Second.LastAvailable == Free;
    }
    EXPECT_TRUE(Shared);
}

// A reserved block grows in place up to its reserve: the same address, its
// contents kept, counted at its size; growth past the limit is refused with
// the block as it was, past the reserve answered false; an overrun is still
// caught. The block freed is kept, untouched pages and all, and serves the
// next reserved block it has room for, at the same address.
TEST_F(MemoryManagerTest, AReservedBlockGrowsInPlaceAndServesTheNextOne) {
    const int64_t MiB = int64_t{1} << 20;
    auto* P = static_cast<unsigned char*>(M.GetReservedMem(MiB, 64 * MiB));
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(P) % (uintptr_t{2} << 20), 0u);
    EXPECT_EQ(M.InUse, MiB);
    std::memset(P, 0x5A, static_cast<size_t>(MiB));
    ASSERT_TRUE(M.GrowReservedMem(P, 40 * MiB));
    EXPECT_EQ(M.GetMemSize(P), 40 * MiB);
    EXPECT_EQ(M.InUse, 40 * MiB);
    EXPECT_EQ(P[0], 0x5A);
    EXPECT_EQ(P[MiB - 1], 0x5A);
    P[40 * MiB - 1] = 1;
    EXPECT_FALSE(M.GrowReservedMem(P, 65 * MiB));
    EXPECT_FALSE(M.GrowReservedMem(P, MiB));
    M.Limit = 50 * MiB;
    EXPECT_EQ(NativeErrorOf([&] { M.GrowReservedMem(P, 51 * MiB); }), 30004);
    M.Limit = 0;
    EXPECT_EQ(M.GetMemSize(P), 40 * MiB);
    EXPECT_EQ(M.InUse, 40 * MiB);
    unsigned char* const Was = P;
    M.FreeAndNillMem(P);
    EXPECT_EQ(M.InUse, 0);
    EXPECT_TRUE(M.HasKeptReserved());

    auto* Q = static_cast<unsigned char*>(M.GetReservedMem(2 * MiB, 60 * MiB));
    EXPECT_EQ(Q, Was);
    EXPECT_FALSE(M.HasKeptReserved());
    EXPECT_EQ(M.InUse, 2 * MiB);
    Q[2 * MiB] = 0;  // one byte past the end
    EXPECT_EQ(NativeErrorOf([&] { M.FreeAndNillMem(Q); }), 30137);
    EXPECT_FALSE(M.HasKeptReserved()) << "an overrun block is not kept";
    EXPECT_EQ(M.InUse, 0);

    // Plain blocks do not grow in place; a reserve smaller than the block,
    // or past what a block holds, is no reserved block.
    void* Plain = M.GetMappedMem(MiB);
    EXPECT_FALSE(M.GrowReservedMem(Plain, 2 * MiB));
    M.FreeAndNillMem(Plain);
    EXPECT_EQ(M.GetReservedMem(2 * MiB, MiB), nullptr);
    EXPECT_EQ(M.GetReservedMem(MiB, int64_t{1} << 32), nullptr);
    EXPECT_EQ(M.InUse, 0);
    M.ReleaseKeptMapped();
    M.ReleaseKeptReserved();
}
