// The BLOB work stream: shared bytes stay as they are whatever the stream
// does, and a saved block reads on without a copy.
#include "db/storage/table/blob_work_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "db/foundation/errors/exception.h"

namespace {

std::vector<uint8_t> Pattern(size_t Size, uint8_t Seed) {
    std::vector<uint8_t> Bytes(Size);
    for (size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<uint8_t>(I * 13 + Seed);
    return Bytes;
}

TVDBSharedBlobBytes SharedCopy(const std::vector<uint8_t>& Bytes) {
    TMemoryBlock Block(MemoryManager.GetMem(static_cast<int64_t>(Bytes.size())));
    std::memcpy(Block.get(), Bytes.data(), Bytes.size());
    return ShareMemoryBlock(Block);
}

std::vector<uint8_t> Contents(const TVDBSharedBlobBytes& Bytes, size_t Size) {
    return std::vector<uint8_t>(Bytes.get(), Bytes.get() + Size);
}

std::vector<uint8_t> ReadAll(TVDBStream& Stream) {
    std::vector<uint8_t> All(static_cast<size_t>(Stream.GetSize()));
    Stream.SetPosition(0);
    EXPECT_EQ(Stream.Read(All.data(), static_cast<int64_t>(All.size())),
              static_cast<int64_t>(All.size()));
    return All;
}

// Every kind of change copies the shared bytes first and goes on from the
// same position; the bytes themselves never change.
TEST(BlobWorkStream, AChangeCopiesTheSharedBytesFirst) {
    const std::vector<uint8_t> Original = Pattern(5000, 1);
    const std::vector<uint8_t> Extra = Pattern(100, 2);
    struct TCase {
        const char* Name;
        std::function<void(TVDBStream&)> Change;
        std::vector<uint8_t> Expected;
    };
    std::vector<uint8_t> Overwritten = Original;
    std::copy(Extra.begin(), Extra.end(), Overwritten.begin() + 300);
    std::vector<uint8_t> Appended = Original;
    Appended.insert(Appended.end(), Extra.begin(), Extra.end());
    const std::vector<TCase> Cases = {
        {"write inside", [&](TVDBStream& S) { S.Write(Extra.data(), 100); }, Overwritten},
        {"write at the end",
         [&](TVDBStream& S) {
             S.Seek(0, TSeekOrigin::soEnd);
             S.Write(Extra.data(), 100);
         },
         Appended},
        {"shorter", [](TVDBStream& S) { S.SetSize(300); },
         std::vector<uint8_t>(Original.begin(), Original.begin() + 300)},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TVDBSharedBlobBytes Bytes = SharedCopy(Original);
        TVDBBlobWorkStream Stream(Bytes, 5000, true);
        std::vector<uint8_t> Head(300);
        ASSERT_EQ(Stream.Read(Head.data(), 300), 300);
        EXPECT_TRUE(Stream.IsShared());
        C.Change(Stream);
        EXPECT_FALSE(Stream.IsShared());
        EXPECT_EQ(ReadAll(Stream), C.Expected);
        EXPECT_EQ(Contents(Bytes, 5000), Original);
    }
}

TEST(BlobWorkStream, NoChangeKeepsTheBytesShared) {
    const std::vector<uint8_t> Original = Pattern(700, 3);
    const TVDBSharedBlobBytes Bytes = SharedCopy(Original);
    TVDBBlobWorkStream Stream(Bytes, 700, true);
    Stream.SetSize(700);
    EXPECT_EQ(Stream.Write(Original.data(), 0), 0);
    EXPECT_EQ(Stream.Seek(-1, TSeekOrigin::soBeginning), -1);
    EXPECT_EQ(Stream.Seek(800, TSeekOrigin::soBeginning), 800);
    uint8_t Byte = 0;
    EXPECT_EQ(Stream.Read(&Byte, 1), 0) << "past the end";
    EXPECT_TRUE(Stream.IsShared());
    EXPECT_EQ(ReadAll(Stream), Original);
    TVDBSharedBlobBytes Again;
    EXPECT_TRUE(Stream.Share(Again));
    EXPECT_EQ(Again.get(), Bytes.get());
}

// Saving hands the written block over; the stream reads on from it, and a
// later change leaves what was saved alone.
TEST(BlobWorkStream, ShareHandsTheWrittenBlockOver) {
    const std::vector<uint8_t> Written = Pattern(3000, 4);
    TVDBBlobWorkStream Stream(true);
    EXPECT_EQ(Stream.Write(Written.data(), 3000), 3000);
    Stream.SetPosition(1000);
    TVDBSharedBlobBytes Saved;
    ASSERT_TRUE(Stream.Share(Saved));
    ASSERT_NE(Saved, nullptr);
    EXPECT_TRUE(Stream.IsShared());
    EXPECT_EQ(Stream.GetPosition(), 1000);
    EXPECT_EQ(Contents(Saved, 3000), Written);
    EXPECT_EQ(Stream.Write(Written.data(), 10), 10);
    EXPECT_EQ(Contents(Saved, 3000), Written);
    std::vector<uint8_t> Changed = Written;
    std::copy(Written.begin(), Written.begin() + 10, Changed.begin() + 1000);
    EXPECT_EQ(ReadAll(Stream), Changed);
}

TEST(BlobWorkStream, AnEmptyStreamSharesNothing) {
    TVDBBlobWorkStream Stream(true);
    TVDBSharedBlobBytes Bytes = SharedCopy(Pattern(5, 5));
    EXPECT_TRUE(Stream.Share(Bytes));
    EXPECT_EQ(Bytes, nullptr);
    EXPECT_EQ(Stream.GetSize(), 0);
}

// A value past the temporary stream's threshold lives in a file: it is not
// shared, and the stream keeps all of it.
TEST(BlobWorkStream, AValueInATemporaryFileIsNotShared) {
    const std::vector<uint8_t> Large = Pattern(TemporaryStreamThreshold + 10, 6);
    TVDBBlobWorkStream Stream(false);
    ASSERT_EQ(Stream.Write(Large.data(), static_cast<int64_t>(Large.size())),
              static_cast<int64_t>(Large.size()));
    TVDBSharedBlobBytes Bytes;
    EXPECT_FALSE(Stream.Share(Bytes));
    EXPECT_EQ(Bytes, nullptr);
    EXPECT_EQ(ReadAll(Stream), Large);
}

// A copy that cannot be had (the memory limit) leaves the stream reading the
// shared bytes from where it was, and the next change copies them after all.
TEST(BlobWorkStream, ACopyThatFailsLeavesTheSharedBytesInUse) {
    const std::vector<uint8_t> Original = Pattern(5000, 4);
    const TVDBSharedBlobBytes Bytes = SharedCopy(Original);
    TVDBBlobWorkStream Stream(Bytes, 5000, true);
    Stream.SetPosition(1234);
    const int64_t OldLimit = MemoryManager.Limit;
    MemoryManager.Limit = MemoryManager.InUse + 100;
    const uint8_t One = 0x77;
    EXPECT_THROW(Stream.Write(&One, 1), EVDBException);
    MemoryManager.Limit = OldLimit;
    EXPECT_TRUE(Stream.IsShared());
    EXPECT_EQ(Stream.GetPosition(), 1234);
    EXPECT_EQ(ReadAll(Stream), Original);
    Stream.SetPosition(10);
    EXPECT_EQ(Stream.Write(&One, 1), 1);
    EXPECT_FALSE(Stream.IsShared());
    std::vector<uint8_t> Changed = Original;
    Changed[10] = One;
    EXPECT_EQ(ReadAll(Stream), Changed);
    EXPECT_EQ(Contents(Bytes, 5000), Original);
}

}  // namespace
