// The compressed BLOB stream: block layout, appends, seeks, extension,
// truncation, damaged blocks and the pass-through mode.
#include "db/foundation/compression/compressed_blob_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/compression/block_compression.h"
#include "db/foundation/streams/memory_stream.h"

namespace {

// A memory stream that counts the reads made of it.
class TCountingStream : public TVDBMemoryStream {
public:
    // Counts calls, not bytes, so a test can tell how often the BLOB stream goes back to its
    // underlying stream. The read itself is passed on unchanged.
    int64_t Read(void* Buffer, int64_t Count) override {
        ++Reads;
        return TVDBMemoryStream::Read(Buffer, Count);
    }
    int Reads = 0;
};

// The same Size and Seed give the same bytes on every run. In each stretch of 97 bytes the first
// 60 are letters fixed by position and the other 37 come from the generator, so a block shrinks
// when compressed but not to almost nothing.
std::string Pattern(size_t Size, uint32_t Seed = 1) {
    std::string Data(Size, '\0');
    for (size_t I = 0; I < Size; ++I) {
        Seed = Seed * 1664525u + 1013904223u;
        // Mostly repetitive so it compresses, with some noise in it.
        Data[I] = static_cast<char>((I % 97 < 60) ? 'a' + (I % 7) : (Seed >> 24));
    }
    return Data;
}

// Start is where the first block header goes in the underlying stream. The block count and plain
// size are not set here; the tests take them from the descriptor of a written stream.
TVDBCompressedBLOBDescriptor Descriptor(uint8_t Algorithm, int32_t blockSize, int64_t Start = 0) {
    TVDBCompressedBLOBDescriptor D;
    D.BlockSize = blockSize;
    D.StartPosition = Start;
    D.CompressionAlgorithm = Algorithm;
    D.CompressionMode = 6;
    return D;
}

// Rewinds first, so the position before the call does not matter, and leaves the stream at its
// end. The whole size is asked for in a single Read, which therefore has to cross every block
// boundary. A short read is reported without stopping the test.
std::string ReadAll(TVDBStream& Stream) {
    Stream.Seek(0, TSeekOrigin::soBeginning);
    std::string Data(static_cast<size_t>(Stream.GetSize()), '\0');
    EXPECT_EQ(Stream.Read(Data.data(), static_cast<int64_t>(Data.size())),
              static_cast<int64_t>(Data.size()));
    return Data;
}

// Returns 0 when the action does not throw, so a missing error shows up as a mismatch with the
// expected code. Exceptions of other types pass through and fail the test.
int32_t ErrorCodeOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EVDBException& E) {
        return E.NativeError;
    }
    return 0;
}

TEST(CompressedBLOBStream, DefaultBlockSizes) {
    EXPECT_EQ(DefaultBLOBBlockSize(0), 102400);
    EXPECT_EQ(DefaultBLOBBlockSize(3), 524288);
    EXPECT_EQ(DefaultBLOBBlockSize(5), 1048576);
    EXPECT_EQ(DefaultBLOBBlockSize(9), 1572864);
    TVDBMemoryStream Under;
    // A new BLOB with block size 0 takes the default for its compression mode, here 1048576 for
    // mode 5, and both the descriptor and BlockSize have to show the chosen value.
    TVDBCompressedBLOBDescriptor D = Descriptor(caZlib, 0);
    D.CompressionMode = 5;
    TVDBCompressedBLOBStream Blob(Under, false, true, D);
    EXPECT_EQ(Blob.Descriptor.BlockSize, 1048576);
    EXPECT_EQ(Blob.BlockSize, 1048576);
}

// With blocks of 102400 bytes, 250000 bytes make two full blocks and a last one of 45200. The
// round trip is repeated for each of the three algorithms.
TEST(CompressedBLOBStream, BlocksAppendAndReopen) {
    for (uint8_t Algorithm : {caZlib, caBzip, caPpm}) {
        SCOPED_TRACE(int(Algorithm));
        TVDBMemoryStream Under;
        const std::string Data = Pattern(250000);
        TVDBCompressedBLOBDescriptor Stored;
        {
            TVDBCompressedBLOBStream Blob(Under, false, true, Descriptor(Algorithm, 102400));
            EXPECT_EQ(Blob.Write(Data.data(), 250000), 250000);
            ASSERT_EQ(Blob.GetBlockCount(), 3);
            const auto& headers = Blob.GetBlockHeaders();
            const int32_t Plain[] = {102400, 102400, 45200};
            for (int I = 0; I < 3; ++I) {
                EXPECT_EQ(headers.Headers[I].UncompSize, Plain[I]);
                // A block is a 20-byte header followed by CompSize bytes, and NextBlockOffset is
                // the distance from one header to the next.
                EXPECT_EQ(headers.Headers[I].NextBlockOffset, 20 + headers.Headers[I].CompSize);
            }
            EXPECT_EQ(Blob.Descriptor.BlockCount, 3);
            EXPECT_EQ(Blob.Descriptor.UncompressedSize, 250000);
            EXPECT_GT(Blob.GetCompressionRate(), 0.0);

            // Appending fills the last block; no fourth block.
            EXPECT_EQ(Blob.Write("0123456789", 10), 10);
            EXPECT_EQ(Blob.GetBlockCount(), 3);
            EXPECT_EQ(Blob.GetBlockHeaders().Headers[2].UncompSize, 45210);
            // Writing inside the BLOB changes nothing.
            Blob.Seek(1000, TSeekOrigin::soBeginning);
            // The position 1000 lies before the end of the 250010 bytes, and such a write returns
            // 0 instead of throwing.
            EXPECT_EQ(Blob.Write("x", 1), 0);
            // Reopening needs the final block count and size, so the descriptor is copied only
            // after the last write.
            Stored = Blob.Descriptor;
        }
        // The stored form is the chain of headers and data.
        EXPECT_EQ(LoadInt32(Under.GetMemory() + 4), 102400);

        TVDBCompressedBLOBStream Reopened(Under, false, false, Stored);
        EXPECT_EQ(Reopened.GetSize(), 250010);
        EXPECT_EQ(ReadAll(Reopened), Data + "0123456789");
        // A read across a block boundary.
        char Piece[8];
        // Four bytes come from the end of the first block and four from the start of the second,
        // as 102396 + 4 = 102400.
        Reopened.Seek(102396, TSeekOrigin::soBeginning);
        EXPECT_EQ(Reopened.Read(Piece, 8), 8);
        EXPECT_EQ(std::string(Piece, 8), Data.substr(102396, 8));
        Reopened.Seek(-5, TSeekOrigin::soEnd);
        // Only 5 of the 8 bytes asked for are left. A short count is the normal answer at the end,
        // and the next read returns 0.
        EXPECT_EQ(Reopened.Read(Piece, 8), 5);
        EXPECT_EQ(std::string(Piece, 5), "56789");
        EXPECT_EQ(Reopened.Read(Piece, 8), 0);
    }
}

TEST(CompressedBLOBStream, StartsAtTheDescriptorsPosition) {
    TVDBMemoryStream Under;
    Under.Write("HEAD", 4);
    const std::string Data = Pattern(5000);
    TVDBCompressedBLOBDescriptor Stored;
    {
        // The chain starts at offset 4, behind bytes that belong to someone else. 5000 bytes in
        // blocks of 1024 give four full blocks and one of 904, and neither writing nor reopening
        // may touch or misread the first four bytes.
        TVDBCompressedBLOBStream Blob(Under, false, true, Descriptor(caZlib, 1024, 4));
        Blob.Write(Data.data(), 5000);
        Stored = Blob.Descriptor;
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Under.GetMemory()), 4), "HEAD");
    TVDBCompressedBLOBStream Reopened(Under, false, false, Stored);
    EXPECT_EQ(ReadAll(Reopened), Data);
}

TEST(CompressedBLOBStream, TruncateAndExtend) {
    TVDBMemoryStream Under;
    const std::string Data = Pattern(250000);
    TVDBCompressedBLOBStream Blob(Under, false, true, Descriptor(caZlib, 102400));
    Blob.Write(Data.data(), 250000);

    // The cut falls inside the second block: 150000 - 102400 leaves 47600 bytes in it. That block
    // gets a new compressed form, and the underlying stream has to end right behind it.
    Blob.SetSize(150000);
    ASSERT_EQ(Blob.GetBlockCount(), 2);
    const auto& headers = Blob.GetBlockHeaders();
    EXPECT_EQ(headers.Headers[1].UncompSize, 47600);
    EXPECT_EQ(Under.GetSize(), headers.Positions[1] + 20 + headers.Headers[1].CompSize);
    EXPECT_EQ(Blob.GetSize(), 150000);
    EXPECT_EQ(Blob.Descriptor.UncompressedSize, 150000);
    EXPECT_EQ(ReadAll(Blob), Data.substr(0, 150000));

    // On a block boundary the surplus blocks only leave the chain.
    Blob.SetSize(102400);
    EXPECT_EQ(Blob.GetBlockCount(), 1);
    EXPECT_EQ(ReadAll(Blob), Data.substr(0, 102400));

    // Writing past the end first fills the gap with zeros.
    Blob.Seek(300000, TSeekOrigin::soBeginning);
    EXPECT_EQ(Blob.Write("0123456789", 10), 10);
    EXPECT_EQ(Blob.GetSize(), 300010);
    std::string All = ReadAll(Blob);
    EXPECT_EQ(All.substr(0, 102400), Data.substr(0, 102400));
    EXPECT_EQ(All.substr(102400, 300000 - 102400), std::string(300000 - 102400, '\0'));
    EXPECT_EQ(All.substr(300000), "0123456789");

    // An empty BLOB has no blocks at all, and growing it from there has to start a new chain of
    // zeros.
    Blob.SetSize(0);
    EXPECT_EQ(Blob.GetBlockCount(), 0);
    EXPECT_EQ(Blob.GetSize(), 0);
    Blob.SetSize(5);
    EXPECT_EQ(ReadAll(Blob), std::string(5, '\0'));
    // A target before the beginning is clamped to 0 rather than refused.
    EXPECT_EQ(Blob.Seek(-10, TSeekOrigin::soBeginning), 0);
}

TEST(CompressedBLOBStream, SmallReadsDecompressEachBlockOnce) {
    TCountingStream Under;
    const std::string Data = Pattern(1000000);
    TVDBCompressedBLOBDescriptor Stored;
    {
        TVDBCompressedBLOBStream Blob(Under, false, true, Descriptor(caZlib, 102400));
        Blob.Write(Data.data(), 1000000);
        Stored = Blob.Descriptor;
    }
    TVDBCompressedBLOBStream Blob(Under, false, false, Stored);
    // Reset after opening, so that reads made while opening do not count.
    Under.Reads = 0;
    std::string Back;
    char Chunk[1000];
    // The chunk of 1000 bytes does not divide 102400, so some reads straddle two blocks. 1000000
    // bytes take ten blocks, and about a thousand small reads may still cause only ten reads
    // below.
    for (int64_t N; (N = Blob.Read(Chunk, sizeof(Chunk))) > 0;) Back.append(Chunk, N);
    EXPECT_EQ(Back, Data);
    EXPECT_EQ(Under.Reads, 10);  // one read of compressed data per block
}

// Damaged stored forms raise the stream's codes, never crash or allocate wildly.
TEST(CompressedBLOBStream, DamagedBlocks) {
    TVDBMemoryStream Under;
    const std::string Data = Pattern(250000);
    TVDBCompressedBLOBDescriptor stored;
    {
        TVDBCompressedBLOBStream Blob(Under, false, true, Descriptor(caZlib, 102400));
        Blob.Write(Data.data(), 250000);
        stored = Blob.Descriptor;
    }
    const std::string pristine(reinterpret_cast<char*>(Under.GetMemory()),
                               static_cast<size_t>(Under.GetSize()));
    // Copies the undamaged bytes back over the same buffer without resizing it. It can undo
    // changed bytes but not a shortened stream, which is why the truncation case comes after the
    // last Restore.
    auto Restore = [&] { std::copy(pristine.begin(), pristine.end(), Under.GetMemory()); };
    // Opens a new stream on each call, so errors raised while loading the chain and errors raised
    // while reading a block both reach the caller.
    auto readAll = [&] {
        TVDBCompressedBLOBStream Blob(Under, false, false, stored);
        ReadAll(Blob);
    };
    // CompSize is the first field of a header, so 20 plus that value is the offset of the second
    // block.
    const int64_t Second = 20 + LoadInt32(Under.GetMemory());

    // A flipped data byte: the decoder or the CRC notices.
    Under.GetMemory()[Second + 40] ^= 0x55;
    int32_t Code = ErrorCodeOf(readAll);
    EXPECT_TRUE(Code == 10087 || Code == 10089) << Code;
    Restore();

    // A CompSize reaching beyond the stream is refused before allocating:
    // in the last block when reading it, elsewhere when the chain is loaded.
    const int64_t Third = Second + 20 + LoadInt32(Under.GetMemory() + Second);
    StoreInt32(Under.GetMemory() + Third, 0x7FFFFF00);
    // The link at offset 12 is changed to match the false CompSize, so the header agrees with
    // itself and only the comparison with the stream's real length can reject it.
    StoreInt64(Under.GetMemory() + Third + 12, int64_t{20} + 0x7FFFFF00);
    EXPECT_EQ(ErrorCodeOf(readAll), 10086);
    Restore();
    StoreInt32(Under.GetMemory() + Second, 0x7FFFFF00);
    StoreInt64(Under.GetMemory() + Second + 12, int64_t{20} + 0x7FFFFF00);
    EXPECT_EQ(ErrorCodeOf(readAll), 10082);
    Restore();

    // UncompSize larger than the block size, or a short middle block.
    StoreInt32(Under.GetMemory() + Second + 4, 0x7FFFFFFF);
    EXPECT_EQ(ErrorCodeOf(readAll), 10088);
    StoreInt32(Under.GetMemory() + Second + 4, 1000);
    EXPECT_EQ(ErrorCodeOf(readAll), 10088);
    Restore();

    // A chain that ends early.
    Under.SetSize(Second + 10);
    EXPECT_EQ(ErrorCodeOf(readAll), 10082);
    {
        TVDBCompressedBLOBStream Truncated(Under, true, false, stored);
        EXPECT_EQ(Truncated.GetBlockCount(), 1);
        EXPECT_EQ(ReadAll(Truncated), Data.substr(0, 102400));
    }

    // A descriptor without a block size.
    stored.BlockSize = 0;
    EXPECT_EQ(ErrorCodeOf(readAll), 10088);
}

TEST(CompressedBLOBStream, PassThroughMirrorsTheUnderlyingStream) {
    TVDBMemoryStream Under;
    Under.Write("HEAD", 4);
    TVDBCompressedBLOBDescriptor d = Descriptor(caNone, 0, 4);
    {
        TVDBCompressedBLOBStream Blob(Under, false, true, d);
        EXPECT_EQ(Blob.Write("plain bytes", 11), 11);
        EXPECT_EQ(Blob.GetSize(), 11);
        EXPECT_EQ(Blob.Descriptor.UncompressedSize, 11);
        EXPECT_EQ(Blob.GetCompressionRate(), 0.0);
        EXPECT_EQ(Blob.Seek(6, TSeekOrigin::soBeginning), 6);
        char Part[5];
        EXPECT_EQ(Blob.Read(Part, 5), 5);
        EXPECT_EQ(std::string(Part, 5), "bytes");
        Blob.SetSize(5);
        // The start position of 4 plus the 5 remaining bytes: positions and sizes of the BLOB are
        // counted from its start, not from that of the underlying stream.
        EXPECT_EQ(Under.GetSize(), 9);
    }
    // Without block headers the length comes from the descriptor alone. 5 matches the stored
    // bytes, while 50 reaches past the end and makes the constructor throw.
    d.UncompressedSize = 5;
    TVDBCompressedBLOBStream Reopened(Under, false, false, d);
    EXPECT_EQ(ReadAll(Reopened), "plain");
    d.UncompressedSize = 50;
    EXPECT_EQ(ErrorCodeOf([&] { TVDBCompressedBLOBStream tooShort(Under, false, false, d); }),
              10081);
}

}  // namespace
