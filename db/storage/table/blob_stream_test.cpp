// A table's BLOB stream over a value without compression works on its work
// stream without a compressed stream between; every call must answer as the
// layered stream does, the stored bytes included.
#include "db/storage/table/blob_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/exception.h"

namespace blob_stream_direct {

std::vector<uint8_t> Bytes(size_t Size, uint8_t Seed) {
    std::vector<uint8_t> All(Size);
    for (size_t I = 0; I < Size; ++I) All[I] = static_cast<uint8_t>(I * 7 + Seed);
    return All;
}

TVDBSharedBlobBytes Shared(const std::vector<uint8_t>& Value) {
    TMemoryBlock Block(MemoryManager.GetMem(static_cast<int64_t>(Value.size())));
    std::memcpy(Block.get(), Value.data(), Value.size());
    return ShareMemoryBlock(Block);
}

TVDBCompressedBLOBDescriptor Plain(int64_t Size, uint8_t Algorithm = 0) {
    TVDBCompressedBLOBDescriptor Descriptor;
    Descriptor.BlockSize = 1024;
    Descriptor.UncompressedSize = Size;
    Descriptor.CompressionAlgorithm = Algorithm;
    return Descriptor;
}

// The same stored value opened both ways: through a compressed stream (a
// work stream handed over, which always goes that way) and directly.
struct TPair {
    std::unique_ptr<TVDBTableBlobStream> Layered, Direct;
};

TPair Open(const std::vector<uint8_t>* Stored) {
    TPair Pair;
    if (Stored == nullptr) {
        Pair.Layered = std::make_unique<TVDBTableBlobStream>(
            std::make_unique<TVDBBlobWorkStream>(true), true, Plain(0), 1, BlobModeWrite, nullptr);
        Pair.Direct = std::make_unique<TVDBTableBlobStream>(true, Plain(0), 1, BlobModeWrite, nullptr);
    } else {
        const auto Size = static_cast<int64_t>(Stored->size());
        Pair.Layered = std::make_unique<TVDBTableBlobStream>(
            std::make_unique<TVDBBlobWorkStream>(Shared(*Stored), Size, true), false, Plain(Size), 1,
            BlobModeReadWrite, nullptr);
        Pair.Direct = std::make_unique<TVDBTableBlobStream>(Shared(*Stored), Size, true, Plain(Size), 1,
                                                            BlobModeReadWrite, nullptr);
    }
    EXPECT_TRUE(Pair.Layered->IsLayered());
    EXPECT_FALSE(Pair.Direct->IsLayered());
    return Pair;
}

void ExpectSame(TVDBTableBlobStream& Layered, TVDBTableBlobStream& Direct) {
    EXPECT_EQ(Direct.GetSize(), Layered.GetSize());
    const TVDBBlobDescriptor A = Layered.GetDescriptor(), B = Direct.GetDescriptor();
    EXPECT_EQ(B.BlockCount, A.BlockCount);
    EXPECT_EQ(B.UncompressedSize, A.UncompressedSize);
    EXPECT_EQ(B.StoredSize, A.StoredSize);
    EXPECT_EQ(Direct.Modified, Layered.Modified);
    EXPECT_EQ(Direct.GetPosition(), Layered.GetPosition());
}

using TStep = std::function<int64_t(TVDBStream&)>;

TStep Read(int64_t Count) {
    return [Count](TVDBStream& S) {
        std::vector<uint8_t> Into(static_cast<size_t>(Count) + 1, 0xEE);
        const int64_t Done = S.Read(Into.data(), Count);
        auto Sum = static_cast<uint64_t>(Done);
        for (const uint8_t B : Into) Sum = Sum * 31 + B;
        return static_cast<int64_t>(Sum >> 1);
    };
}
TStep Seek(int64_t Offset, TSeekOrigin Origin) {
    return [=](TVDBStream& S) { return S.Seek(Offset, Origin); };
}
TStep Write(int64_t Count) {
    return [Count](TVDBStream& S) {
        const std::vector<uint8_t> From = Bytes(static_cast<size_t>(Count), 99);
        return S.Write(From.data(), Count);
    };
}
TStep SetSize(int64_t Size) {
    return [Size](TVDBStream& S) {
        S.SetSize(Size);
        return int64_t{0};
    };
}

TEST(TableBlobStream, WithoutCompressionItAnswersAsThroughACompressedStream) {
    using O = TSeekOrigin;
    const std::vector<uint8_t> Stored = Bytes(100, 1);
    const struct {
        const char* Case;
        bool NewValue;
        std::vector<TStep> Steps;
    } Cases[] = {
        {"reads in pieces", false, {Read(10), Read(1000), Read(5), Seek(0, O::soCurrent)}},
        {"seeks",
         false,
         {Seek(-5, O::soBeginning), Seek(10, O::soCurrent), Seek(-3, O::soEnd), Read(10),
          Seek(50, O::soEnd), Read(4), Seek(-1000, O::soCurrent), Seek(7, O::soBeginning),
          Read(3)}},
        {"a write inside", false, {Seek(30, O::soBeginning), Write(20), Read(5), Seek(0, O::soBeginning), Read(200)}},
        {"shrunk below the position",
         false,
         {Seek(80, O::soBeginning), SetSize(40), Seek(0, O::soCurrent), Read(10), Write(5),
          Seek(0, O::soBeginning), Read(200)}},
        {"grown", false, {SetSize(200), Seek(0, O::soEnd), Write(10), Seek(0, O::soBeginning), Read(300)}},
        {"a write past the end", false, {Seek(150, O::soBeginning), Write(10), Seek(0, O::soBeginning), Read(300)}},
        {"a new value", true, {Write(100), SetSize(0), Write(3), Seek(0, O::soBeginning), Read(10)}},
        {"a new value left empty", true, {SetSize(0), Read(10)}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        TPair Pair = Open(Case.NewValue ? nullptr : &Stored);
        ExpectSame(*Pair.Layered, *Pair.Direct);
        for (size_t I = 0; I < Case.Steps.size(); ++I) {
            SCOPED_TRACE(I);
            EXPECT_EQ(Case.Steps[I](*Pair.Direct), Case.Steps[I](*Pair.Layered));
            ExpectSame(*Pair.Layered, *Pair.Direct);
        }
    }
}

// Only a value without compression at the work stream's start goes direct;
// bytes short of the described size are refused as before.
TEST(TableBlobStream, OnlyAPlainValueThatIsAllThereGoesDirect) {
    const std::vector<uint8_t> Stored = Bytes(100, 3);
    TVDBCompressedBLOBDescriptor Offset = Plain(100);
    Offset.StartPosition = 10;
    EXPECT_TRUE(TVDBTableBlobStream(true, Plain(0, 1), 1, BlobModeWrite, nullptr).IsLayered());
    EXPECT_TRUE(TVDBTableBlobStream(true, Offset, 1, BlobModeWrite, nullptr).IsLayered());
    EXPECT_FALSE(TVDBTableBlobStream(Shared(Stored), 100, true, Plain(60), 1, BlobModeRead, nullptr)
                     .IsLayered());
    EXPECT_THROW(TVDBTableBlobStream(Shared(Stored), 100, true, Plain(101), 1, BlobModeRead, nullptr),
                 EVDBException);
}

}  // namespace blob_stream_direct
