// The append-only record store of temporary tables: memory, spill file,
// navigation by record number.
#include "db/storage/databases/temporary_record_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/databases/result_budget.h"
#include "db/storage/table/record_navigation.h"

namespace {

constexpr int32_t TempRecordSize = 24;

std::vector<unsigned char> RecordOf(int64_t N) {
    std::vector<unsigned char> R(TempRecordSize);
    for (int32_t I = 0; I < TempRecordSize; ++I) R[I] = static_cast<unsigned char>(N * 7 + I);
    return R;
}

void Append(TVDBTemporaryRecordManager& M, int64_t Count) {
    for (int64_t N = M.RecordCount; Count-- > 0; ++N) {
        TVDBRecordID ID{};
        ASSERT_TRUE(M.InsertRecord(0, RecordOf(N).data(), ID));
        EXPECT_EQ(TemporaryRecordNo(ID), N);
    }
}

uint8_t Step(TVDBTemporaryRecordManager& M, TVDBRecordNavigation& Nav, uint8_t Mode,
             std::vector<unsigned char>& Buffer) {
    Nav.GetMode = Mode;
    Nav.RecordBuffer = Buffer.data();
    M.GetRecord(0, Nav);
    return Nav.Result;
}

}  // namespace

TEST(TemporaryRecordIDTest, HoldsTheRecordNumberIn48BitsLittleEndian) {
    const TVDBRecordID ID = TemporaryRecordID(0x0000A1B2C3D4E5F6LL);
    EXPECT_EQ(ID, (TVDBRecordID{0xF6, 0xE5, 0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(TemporaryRecordNo(ID), 0xA1B2C3D4E5F6LL);
    EXPECT_EQ(TemporaryRecordNo(TemporaryRecordID(0)), 0);
}

TEST(TemporaryRecordManagerTest, MemoryLimitIsComputedIn64BitsAndClamped) {
    // A large machine with small records: the count leaves int32 and must
    // not wrap to a negative or small limit.
    EXPECT_GT(TemporaryMemoryRecordLimit(int64_t{1} << 45, 1), 0);
    EXPECT_LE(int64_t{TemporaryMemoryRecordLimit(int64_t{1} << 45, 1)}, INT32_MAX);
    // The memory block must be allocatable: the limit never asks for more
    // than one block holds.
    EXPECT_LE(int64_t{TemporaryMemoryRecordLimit(int64_t{1} << 45, 16)} * 16, int64_t{INT32_MAX});
    EXPECT_EQ(TemporaryMemoryRecordLimit(1000, 10), 10);
    EXPECT_EQ(TemporaryMemoryRecordLimit(0, 10), 0);
    EXPECT_EQ(TemporaryMemoryRecordLimit(-5, 10), 0);
}

TEST(TemporaryRecordManagerTest, RefusesRecordSizeZero) {
    EXPECT_EQ(NativeErrorOf([] { TVDBTemporaryRecordManager M(0, false, 10, 10); }), 10124);
}

TEST(TemporaryRecordManagerTest, SpillsPastTheLimitInBatchesAndReadsEveryRecordBack) {
    // Memory for 5 records.
    TVDBTemporaryRecordManager M(TempRecordSize, false, 2, 10, int64_t{10} * TempRecordSize * 5);
    ASSERT_EQ(M.GetMemoryRecordLimit(), 5);
    Append(M, 5);
    EXPECT_FALSE(M.HasTemporaryFile());
    std::vector<unsigned char> Buffer(TempRecordSize);
    Append(M, 1);
    EXPECT_TRUE(M.HasTemporaryFile());
    M.ReadRecord(5, Buffer.data());  // right after the append
    EXPECT_EQ(Buffer, RecordOf(5));
    const int64_t Total = 5 + 3 * int64_t{M.GetWriteBufferCapacity()} + 7;
    Append(M, Total - M.RecordCount);
    // One write per full buffer, never one per record.
    EXPECT_EQ(M.GetFileWriteCount(), 3);
    for (int64_t N = 0; N < Total; ++N) {
        M.ReadRecord(N, Buffer.data());
        EXPECT_EQ(Buffer, RecordOf(N)) << N;
    }
}

TEST(TemporaryRecordManagerTest, DisableTempFilesKeepsEveryRecordInMemory) {
    TVDBTemporaryRecordManager M(TempRecordSize, true, 3, 10, int64_t{10} * TempRecordSize * 2);
    Append(M, 50);
    EXPECT_FALSE(M.HasTemporaryFile());
    std::vector<unsigned char> Buffer(TempRecordSize);
    M.ReadRecord(49, Buffer.data());
    EXPECT_EQ(Buffer, RecordOf(49));
}

TEST(TemporaryRecordManagerTest, DeleteAllRecordsDropsTheFileAndStartsAtZero) {
    TVDBTemporaryRecordManager M(TempRecordSize, false, 2, 1, int64_t{10} * TempRecordSize);
    Append(M, 4);
    EXPECT_TRUE(M.HasTemporaryFile());
    M.DeleteAllRecords(-2);
    EXPECT_FALSE(M.HasTemporaryFile());
    EXPECT_EQ(M.RecordCount, 0);
    Append(M, 3);
    std::vector<unsigned char> Buffer(TempRecordSize);
    M.ReadRecord(2, Buffer.data());
    EXPECT_EQ(Buffer, RecordOf(2));
}

TEST(TemporaryRecordManagerTest, NavigatesByRecordNumber) {
    TVDBTemporaryRecordManager M(TempRecordSize, false, 2, 10, int64_t{10} * TempRecordSize * 2);
    std::vector<unsigned char> Buffer(TempRecordSize);
    TVDBRecordNavigation Nav;
    EXPECT_EQ(Step(M, Nav, GetModeNext, Buffer), GetResultEOF);  // empty
    Append(M, 4);
    Nav.AtBOF = true;
    EXPECT_EQ(Step(M, Nav, GetModePrior, Buffer), GetResultBOF);
    EXPECT_EQ(Step(M, Nav, GetModeCurrent, Buffer), GetResultError);
    EXPECT_EQ(Step(M, Nav, GetModeNext, Buffer), GetResultOK);
    EXPECT_EQ(TemporaryRecordNo(Nav.RecordID), 0);
    EXPECT_EQ(Buffer, RecordOf(0));
    EXPECT_EQ(Step(M, Nav, GetModePrior, Buffer), GetResultBOF);
    Nav.RecordID = TemporaryRecordID(3);
    EXPECT_EQ(Step(M, Nav, GetModeNext, Buffer), GetResultEOF);
    EXPECT_EQ(Step(M, Nav, GetModeCurrent, Buffer), GetResultOK);
    EXPECT_EQ(Buffer, RecordOf(3));  // a spilled record
    Nav.RecordID = TemporaryRecordID(4);
    EXPECT_EQ(Step(M, Nav, GetModeCurrent, Buffer), GetResultError);
    Nav = {};
    Nav.AtEOF = true;
    EXPECT_EQ(Step(M, Nav, GetModeNext, Buffer), GetResultEOF);
    EXPECT_EQ(Step(M, Nav, GetModePrior, Buffer), GetResultOK);
    EXPECT_EQ(TemporaryRecordNo(Nav.RecordID), 3);
    EXPECT_EQ(M.GetApproximateRecNo(0, TemporaryRecordID(3)), 4);
    EXPECT_EQ(M.GetApproximateRecNo(0, TemporaryRecordID(4)), -1);
    EXPECT_EQ(M.CompareRecordIDs(TemporaryRecordID(2), TemporaryRecordID(300)), -1);
}

TEST(TemporaryRecordManagerTest, UpdatesAndDeletesAreRefused) {
    TVDBTemporaryRecordManager M(TempRecordSize, false, 2, 10);
    Append(M, 1);
    EXPECT_FALSE(M.UpdateRecord(0, RecordOf(9).data(), TemporaryRecordID(0)));
    EXPECT_FALSE(M.DeleteRecord(0, TemporaryRecordID(0)));
    EXPECT_EQ(M.RecordCount, 1);
}

// The memory block grows by half its size once that is more than the
// growth step, within the memory part; a large result is copied a few
// times, not once per step. Every record reads back after each growth.
TEST(TemporaryRecordManagerTest, TheMemoryBlockGrowsWithItsSizeWithinTheMemoryPart) {
    const struct {
        bool DisableTempFiles;
        int64_t Memory;  // records the memory part holds, times the size and ten
        int64_t Records;
        std::vector<int32_t> Capacities;  // after each growth
    } Cases[] = {
        {false, int64_t{1} << 40, 60, {10, 20, 30, 45, 67}},
        {true, 0, 60, {10, 20, 30, 45, 67}},
        {false, int64_t{TempRecordSize} * 10 * 50, 60, {10, 20, 30, 45, 50}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Memory);
        TVDBTemporaryRecordManager M(TempRecordSize, Case.DisableTempFiles, 10, 4, Case.Memory);
        std::vector<int32_t> Capacities;
        for (int64_t N = 0; N < Case.Records; ++N) {
            Append(M, 1);
            if (Capacities.empty() || Capacities.back() != M.GetMemoryCapacity()) {
                Capacities.push_back(M.GetMemoryCapacity());
            }
        }
        EXPECT_EQ(Capacities, Case.Capacities);
        std::vector<unsigned char> Read(TempRecordSize);
        for (int64_t N = 0; N < Case.Records; ++N) {
            M.ReadRecord(N, Read.data());
            ASSERT_EQ(Read, RecordOf(N)) << N;
        }
    }
}

// Where the memory manager refuses the larger block, the growth step is
// taken as before: a record that fitted then still fits, and the first one
// that did not is refused as before, with the records kept.
TEST(TemporaryRecordManagerTest, ARefusedLargerBlockFallsBackToTheGrowthStep) {
    TVDBTemporaryRecordManager M(TempRecordSize, true, 10, 4, 0);
    Append(M, 40);
    ASSERT_EQ(M.GetMemoryCapacity(), 45);
    Append(M, 5);
    // Room to move the block to 55 records (the step), not to 67.
    const int64_t SavedLimit = MemoryManager.Limit.load();
    MemoryManager.Limit = MemoryManager.InUse.load() + int64_t{55} * TempRecordSize + 8;
    bool Ok = true;
    for (int64_t N = 45; N < 55 && Ok; ++N) {
        TVDBRecordID ID{};
        Ok = M.InsertRecord(0, RecordOf(N).data(), ID);
        EXPECT_TRUE(Ok) << N;
    }
    TVDBRecordID ID{};
    const bool Refused = !M.InsertRecord(0, RecordOf(55).data(), ID);
    MemoryManager.Limit = SavedLimit;
    EXPECT_TRUE(Refused);
    EXPECT_EQ(M.GetMemoryCapacity(), 55);
    EXPECT_EQ(M.RecordCount, 55);
    std::vector<unsigned char> Read(TempRecordSize);
    for (int64_t N = 0; N < 55; ++N) {
        M.ReadRecord(N, Read.data());
        ASSERT_EQ(Read, RecordOf(N)) << N;
    }
}

namespace {

// Appends Count records and gives the memory capacities seen, one per
// growth.
std::vector<int32_t> AppendCountingCapacities(TVDBTemporaryRecordManager& M, int64_t Count) {
    std::vector<int32_t> Capacities;
    for (int64_t N = 0; N < Count; ++N) {
        Append(M, 1);
        if (Capacities.empty() || Capacities.back() != M.GetMemoryCapacity()) {
            Capacities.push_back(M.GetMemoryCapacity());
        }
    }
    return Capacities;
}

void ExpectEveryRecordBack(TVDBTemporaryRecordManager& M) {
    std::vector<unsigned char> Read(TempRecordSize);
    for (int64_t N = 0; N < M.RecordCount; ++N) {
        M.ReadRecord(N, Read.data());
        ASSERT_EQ(Read, RecordOf(N)) << N;
    }
}

// A mapped block of Bytes given back at once, so the memory manager keeps it.
void KeepAMappedBlockOf(int64_t Bytes) {
    void* Block = MemoryManager.GetMappedMem(Bytes);
    MemoryManager.FreeAndNillMem(Block);
}

}  // namespace

// From TemporaryMappedBlockMin bytes on the block is a mapped one: the
// records read back across the move from the heap and from one mapped block
// to the next, and the blocks the first result leaves serve the next large
// result whole (the kept block from one to two times the asked size).
TEST(TemporaryRecordManagerTest, ALargeResultTakesTheMappedBlocksAnEarlierOneLeft) {
    MemoryManager.ReleaseKeptMapped();
    const int64_t InUseBefore = MemoryManager.InUse.load();
    // 10,125 records of 24 bytes still fit below the mapped size.
    ASSERT_LT(int64_t{10125} * TempRecordSize, TemporaryMappedBlockMin);
    ASSERT_GE(int64_t{15187} * TempRecordSize, TemporaryMappedBlockMin);
    const struct {
        const char* Result;
        std::vector<int32_t> Capacities;
    } Cases[] = {
        // Fresh mapped blocks, each half as large again.
        {"first", {1000, 2000, 3000, 4500, 6750, 10125, 15187, 22780, 34170, 51255}},
        // 15,187 asked: the kept block of 22,780 serves; 34,170 asked: the
        // one of 51,255.
        {"second", {1000, 2000, 3000, 4500, 6750, 10125, 22780, 51255}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Result);
        TVDBTemporaryRecordManager M(TempRecordSize, true, 1000, 4, 0);
        EXPECT_EQ(AppendCountingCapacities(M, 40000), Case.Capacities);
        ExpectEveryRecordBack(M);
        M.DeleteAllRecords(-2);
        EXPECT_EQ(M.GetMemoryCapacity(), 0);
        EXPECT_EQ(MemoryManager.InUse.load(), InUseBefore);
        Append(M, 3);
        ExpectEveryRecordBack(M);
    }
    EXPECT_GT(MemoryManager.GetKeptMappedCount(), 0);
    MemoryManager.ReleaseKeptMapped();
}

// A kept block larger than the memory part holds no more records than the
// memory part: the rest still go to the file.
TEST(TemporaryRecordManagerTest, AKeptMappedBlockHoldsNoMoreThanTheMemoryPart) {
    MemoryManager.ReleaseKeptMapped();
    KeepAMappedBlockOf(int64_t{29000} * TempRecordSize);
    TVDBTemporaryRecordManager M(TempRecordSize, false, 1000, 4,
                                 int64_t{10} * TempRecordSize * 20000);
    ASSERT_EQ(M.GetMemoryRecordLimit(), 20000);
    EXPECT_EQ(AppendCountingCapacities(M, 25000),
              (std::vector<int32_t>{1000, 2000, 3000, 4500, 6750, 10125, 20000}));
    EXPECT_TRUE(M.HasTemporaryFile());
    ExpectEveryRecordBack(M);
    MemoryManager.ReleaseKeptMapped();
}

// A mapped block the memory limit refuses, kept or fresh, refuses the
// record with the block, its records and its capacity as they were; once
// the limit allows it, the same record goes in.
TEST(TemporaryRecordManagerTest, ARefusedMappedBlockLeavesTheRecordsAsTheyWere) {
    MemoryManager.ReleaseKeptMapped();
    TVDBTemporaryRecordManager M(TempRecordSize, true, 1000, 4, 0);
    Append(M, 10125);
    ASSERT_EQ(M.GetMemoryCapacity(), 10125);
    KeepAMappedBlockOf(int64_t{16000} * TempRecordSize);
    const int64_t SavedLimit = MemoryManager.Limit.load();
    MemoryManager.Limit = MemoryManager.InUse.load() + 1000;
    TVDBRecordID ID{};
    const bool Refused = !M.InsertRecord(0, RecordOf(10125).data(), ID);
    MemoryManager.Limit = SavedLimit;
    EXPECT_TRUE(Refused);
    EXPECT_EQ(M.RecordCount, 10125);
    EXPECT_EQ(M.GetMemoryCapacity(), 10125);
    EXPECT_EQ(MemoryManager.GetKeptMappedCount(), 1);
    ExpectEveryRecordBack(M);
    Append(M, 1);
    EXPECT_EQ(M.GetMemoryCapacity(), 16000);
    ExpectEveryRecordBack(M);
    MemoryManager.ReleaseKeptMapped();
}

// The result budget is charged what the store holds: its memory block
// (grown ones whole), the write buffer and the records in the file, each
// before it is taken; past the limit an append is refused with 30613 and
// the records kept, and all is given back as the store goes.
TEST(TemporaryRecordManagerTest, TheResultBudgetIsChargedWhatTheStoreHolds) {
    MemoryManager.ReleaseKeptMapped();
    const int64_t HeldBefore = TVDBResultBudget::GetHeld();
    const int64_t InUseBefore = MemoryManager.InUse.load();
    {
        TVDBTemporaryRecordManager M(TempRecordSize, false, 1000, 4,
                                     int64_t{10} * TempRecordSize * 20000);
        // In memory: what is charged is what the memory manager handed out,
        // after every growth, on the heap and mapped.
        for (int64_t N = 0; N < 20000; N += 250) {
            Append(M, 250);
            ASSERT_EQ(TVDBResultBudget::GetHeld() - HeldBefore,
                      MemoryManager.InUse.load() - InUseBefore)
                << N;
        }
        EXPECT_FALSE(M.HasTemporaryFile());
        // Past the memory part: the write buffer, then each buffer written.
        const int64_t InMemory = TVDBResultBudget::GetHeld() - HeldBefore;
        const int64_t Buffer = int64_t{TemporaryWriteBufferMinBytes / TempRecordSize} * TempRecordSize;
        Append(M, 1);
        EXPECT_EQ(TVDBResultBudget::GetHeld() - HeldBefore, InMemory + Buffer);
        Append(M, Buffer / TempRecordSize);
        EXPECT_EQ(TVDBResultBudget::GetHeld() - HeldBefore, InMemory + 2 * Buffer);
        ExpectEveryRecordBack(M);
        M.DeleteAllRecords(-2);
        EXPECT_EQ(TVDBResultBudget::GetHeld() - HeldBefore, Buffer);
        // A block the limit has no room for is refused before it is taken.
        Append(M, 1000);
        TVDBResultBudget::SetLimit(TVDBResultBudget::GetHeld() + 500 * TempRecordSize);
        const int64_t Held = TVDBResultBudget::GetHeld();
        const int64_t InUse = MemoryManager.InUse.load();
        TVDBRecordID ID{};
        const int32_t Code = NativeErrorOf([&] { M.InsertRecord(0, RecordOf(1000).data(), ID); });
        TVDBResultBudget::SetLimit(TVDBResultBudget::DefaultLimit);
        EXPECT_EQ(Code, VDBError::ResultLimitExceeded);
        EXPECT_EQ(TVDBResultBudget::GetHeld(), Held);
        EXPECT_EQ(MemoryManager.InUse.load(), InUse);
        EXPECT_EQ(M.RecordCount, 1000);
        ExpectEveryRecordBack(M);
    }
    EXPECT_EQ(TVDBResultBudget::GetHeld(), HeldBefore);
    // A larger block the budget refuses is not traded for the small step,
    // which would copy the block again every few records.
    {
        TVDBTemporaryRecordManager M(TempRecordSize, true, 1000, 4, 0);
        Append(M, 4500);
        ASSERT_EQ(M.GetMemoryCapacity(), 4500);
        // Room beside the block for the step to 5,500 records, not for 6,750.
        TVDBResultBudget::SetLimit(TVDBResultBudget::GetHeld() + 6000 * TempRecordSize);
        TVDBRecordID ID{};
        const int32_t Code = NativeErrorOf([&] { M.InsertRecord(0, RecordOf(4500).data(), ID); });
        TVDBResultBudget::SetLimit(TVDBResultBudget::DefaultLimit);
        EXPECT_EQ(Code, VDBError::ResultLimitExceeded);
        EXPECT_EQ(M.GetMemoryCapacity(), 4500);
        ExpectEveryRecordBack(M);
    }
    EXPECT_EQ(TVDBResultBudget::GetHeld(), HeldBefore);
    MemoryManager.ReleaseKeptMapped();
}

// A block larger than the kept mapped ones grows where it lies: the budget
// is charged the growth alone, never the old block and the new one at once
// (a result of 400 MB beside a DISTINCT's rows was refused so), and every
// record stays.
TEST(TemporaryRecordManagerTest, ALargeBlockGrowsWithoutHoldingItTwice) {
    constexpr int32_t Size = 4096;
    const int64_t HeldBefore = TVDBResultBudget::GetHeld();
    {
        TVDBTemporaryRecordManager M(Size, true, 1000, 4, 0);
        std::vector<unsigned char> Record(Size);
        TVDBRecordID ID{};
        int64_t N = 0;
        const auto AppendUpTo = [&](int64_t Bytes) {
            for (; int64_t{M.GetMemoryCapacity()} * Size <= Bytes; ++N) {
                std::memset(Record.data(), static_cast<int>(N % 251), Record.size());
                ASSERT_TRUE(M.InsertRecord(0, Record.data(), ID));
            }
        };
        AppendUpTo(TVDBMemoryManager::KeptMappedMax);
        TVDBResultBudget::ResetPeak();
        const int64_t Block = TVDBResultBudget::GetHeld() - HeldBefore;
        AppendUpTo(3 * Block);
        EXPECT_EQ(TVDBResultBudget::GetPeak(), TVDBResultBudget::GetHeld());
        EXPECT_EQ(TVDBResultBudget::GetHeld() - HeldBefore, int64_t{M.GetMemoryCapacity()} * Size);
        // Growing costs no copy here, so it takes small steps: what is
        // charged stays within one step of what the records take.
        EXPECT_LE(int64_t{M.GetMemoryCapacity()} * Size - N * Size, TemporaryInPlaceStepBytes);
        for (int64_t R = 0; R < N; ++R) {
            M.ReadRecord(R, Record.data());
            ASSERT_EQ(Record[Size - 1], static_cast<unsigned char>(R % 251)) << R;
        }
    }
    EXPECT_EQ(TVDBResultBudget::GetHeld(), HeldBefore);
}

// Records declared megabytes wide (a long VARCHAR) are charged as they are
// stored, not as a first block of GrowBy of them: two of 2 MB go under a
// budget of 16 MB, with much or little memory free, held in memory or
// spilled to the file.
TEST(TemporaryRecordManagerTest, WideRecordsAreChargedAsTheyAreStored) {
    constexpr int32_t Wide = 2000000;
    const int64_t HeldBefore = TVDBResultBudget::GetHeld();
    for (const int64_t Available : {int64_t{0}, int64_t{Wide} * 40, int64_t{1} << 40}) {
        for (const bool InMemory : {false, true}) {
            TVDBResultBudget::SetLimit(HeldBefore + int64_t{16} * 1024 * 1024);
            {
                TVDBTemporaryRecordManager M(Wide, InMemory, 1000, 10, Available);
                std::vector<unsigned char> Record(Wide, 'x');
                TVDBRecordID ID{};
                int32_t Code = 0;
                for (int N = 0; N < 2 && Code == 0; ++N) {
                    Code =
                        NativeErrorOf([&] { EXPECT_TRUE(M.InsertRecord(0, Record.data(), ID)); });
                }
                EXPECT_EQ(Code, 0) << Available << " " << InMemory;
                EXPECT_EQ(M.RecordCount, 2);
            }
            TVDBResultBudget::SetLimit(TVDBResultBudget::DefaultLimit);
            EXPECT_EQ(TVDBResultBudget::GetHeld(), HeldBefore);
        }
    }
}

// Past the size the memory manager keeps for the next result, the block
// grows in place: its records stay where they were written at every growth
// (a large result was copied into a fresh block each time), every record
// reads back, the budget is charged what the memory manager hands out, and
// the block freed serves the next large result at the same place.
TEST(TemporaryRecordManagerTest, ALargeResultGrowsItsBlockInPlace) {
    constexpr int32_t Wide = 4096;
    constexpr int64_t Records = 3 * TemporaryReservedBlockMin / Wide;
    MemoryManager.ReleaseKeptMapped();
    MemoryManager.ReleaseKeptReserved();
    const int64_t HeldBefore = TVDBResultBudget::GetHeld();
    const int64_t InUseBefore = MemoryManager.InUse.load();
    const auto RecordAt = [](int64_t N) {
        return std::vector<unsigned char>(Wide, static_cast<unsigned char>(N * 13));
    };
    TVDBTemporaryRecordManager M(Wide, true, 1000, 4, 0);
    std::vector<unsigned char> Read(Wide);
    const unsigned char* FirstBase = nullptr;
    for (int Fill = 0; Fill < 2; ++Fill) {
        SCOPED_TRACE(Fill);
        const unsigned char* Base = nullptr;
        std::vector<int32_t> CapacitiesInPlace;
        for (int64_t N = 0; N < Records; ++N) {
            TVDBRecordID ID{};
            ASSERT_TRUE(M.InsertRecord(0, RecordAt(N).data(), ID));
            const unsigned char* Room = M.FreeMemoryRoom();
            if (Room == nullptr) continue;
            const unsigned char* Now = Room - (N + 1) * Wide;
            if (int64_t{M.GetMemoryCapacity()} * Wide <= TemporaryReservedBlockMin) continue;
            if (Base == nullptr) Base = Now;
            ASSERT_EQ(Now, Base) << N;
            if (CapacitiesInPlace.empty() || CapacitiesInPlace.back() != M.GetMemoryCapacity()) {
                CapacitiesInPlace.push_back(M.GetMemoryCapacity());
            }
            ASSERT_EQ(TVDBResultBudget::GetHeld() - HeldBefore,
                      MemoryManager.InUse.load() - InUseBefore);
        }
        EXPECT_GE(CapacitiesInPlace.size(), 2u);
        if (Fill == 0) FirstBase = Base;
        EXPECT_EQ(Base, FirstBase) << "the kept block serves the second result";
        for (int64_t N = 0; N < Records; ++N) {
            M.ReadRecord(N, Read.data());
            ASSERT_EQ(Read, RecordAt(N)) << N;
        }
        M.DeleteAllRecords(-2);
        EXPECT_EQ(TVDBResultBudget::GetHeld(), HeldBefore);
        EXPECT_EQ(MemoryManager.InUse.load(), InUseBefore);
        EXPECT_TRUE(MemoryManager.HasKeptReserved());
    }
    MemoryManager.ReleaseKeptMapped();
    MemoryManager.ReleaseKeptReserved();
}
