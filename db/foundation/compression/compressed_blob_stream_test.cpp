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
    int64_t Read(void* Buffer, int64_t Count) override {
        ++Reads;
        return TVDBMemoryStream::Read(Buffer, Count);
    }
    int Reads = 0;
};

std::string Pattern(size_t size, uint32_t seed = 1) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Mostly repetitive so it compresses, with some noise in it.
        data[i] = static_cast<char>((i % 97 < 60) ? 'a' + (i % 7) : (seed >> 24));
    }
    return data;
}

TVDBCompressedBLOBDescriptor Descriptor(uint8_t algorithm, int32_t blockSize, int64_t start = 0) {
    TVDBCompressedBLOBDescriptor d;
    d.BlockSize = blockSize;
    d.StartPosition = start;
    d.CompressionAlgorithm = algorithm;
    d.CompressionMode = 6;
    return d;
}

std::string ReadAll(TVDBStream& stream) {
    stream.Seek(0, TSeekOrigin::soBeginning);
    std::string data(static_cast<size_t>(stream.GetSize()), '\0');
    EXPECT_EQ(stream.Read(data.data(), static_cast<int64_t>(data.size())),
              static_cast<int64_t>(data.size()));
    return data;
}

int32_t ErrorCodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EVDBException& e) {
        return e.NativeError;
    }
    return 0;
}

TEST(CompressedBLOBStream, DefaultBlockSizes) {
    EXPECT_EQ(DefaultBLOBBlockSize(0), 102400);
    EXPECT_EQ(DefaultBLOBBlockSize(3), 524288);
    EXPECT_EQ(DefaultBLOBBlockSize(5), 1048576);
    EXPECT_EQ(DefaultBLOBBlockSize(9), 1572864);
    TVDBMemoryStream under;
    TVDBCompressedBLOBDescriptor d = Descriptor(caZlib, 0);
    d.CompressionMode = 5;
    TVDBCompressedBLOBStream blob(under, false, true, d);
    EXPECT_EQ(blob.Descriptor.BlockSize, 1048576);
    EXPECT_EQ(blob.BlockSize, 1048576);
}

TEST(CompressedBLOBStream, BlocksAppendAndReopen) {
    for (uint8_t algorithm : {caZlib, caBzip, caPpm}) {
        SCOPED_TRACE(int(algorithm));
        TVDBMemoryStream under;
        const std::string data = Pattern(250000);
        TVDBCompressedBLOBDescriptor stored;
        {
            TVDBCompressedBLOBStream blob(under, false, true, Descriptor(algorithm, 102400));
            EXPECT_EQ(blob.Write(data.data(), 250000), 250000);
            ASSERT_EQ(blob.GetBlockCount(), 3);
            const auto& headers = blob.GetBlockHeaders();
            const int32_t plain[] = {102400, 102400, 45200};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(headers.Headers[i].UncompSize, plain[i]);
                EXPECT_EQ(headers.Headers[i].NextBlockOffset, 20 + headers.Headers[i].CompSize);
            }
            EXPECT_EQ(blob.Descriptor.BlockCount, 3);
            EXPECT_EQ(blob.Descriptor.UncompressedSize, 250000);
            EXPECT_GT(blob.GetCompressionRate(), 0.0);

            // Appending fills the last block; no fourth block.
            EXPECT_EQ(blob.Write("0123456789", 10), 10);
            EXPECT_EQ(blob.GetBlockCount(), 3);
            EXPECT_EQ(blob.GetBlockHeaders().Headers[2].UncompSize, 45210);
            // Writing inside the BLOB changes nothing.
            blob.Seek(1000, TSeekOrigin::soBeginning);
            EXPECT_EQ(blob.Write("x", 1), 0);
            stored = blob.Descriptor;
        }
        // The stored form is the chain of headers and data.
        EXPECT_EQ(LoadInt32(under.GetMemory() + 4), 102400);

        TVDBCompressedBLOBStream reopened(under, false, false, stored);
        EXPECT_EQ(reopened.GetSize(), 250010);
        EXPECT_EQ(ReadAll(reopened), data + "0123456789");
        // A read across a block boundary.
        char piece[8];
        reopened.Seek(102396, TSeekOrigin::soBeginning);
        EXPECT_EQ(reopened.Read(piece, 8), 8);
        EXPECT_EQ(std::string(piece, 8), data.substr(102396, 8));
        reopened.Seek(-5, TSeekOrigin::soEnd);
        EXPECT_EQ(reopened.Read(piece, 8), 5);
        EXPECT_EQ(std::string(piece, 5), "56789");
        EXPECT_EQ(reopened.Read(piece, 8), 0);
    }
}

TEST(CompressedBLOBStream, StartsAtTheDescriptorsPosition) {
    TVDBMemoryStream under;
    under.Write("HEAD", 4);
    const std::string data = Pattern(5000);
    TVDBCompressedBLOBDescriptor stored;
    {
        TVDBCompressedBLOBStream blob(under, false, true, Descriptor(caZlib, 1024, 4));
        blob.Write(data.data(), 5000);
        stored = blob.Descriptor;
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(under.GetMemory()), 4), "HEAD");
    TVDBCompressedBLOBStream reopened(under, false, false, stored);
    EXPECT_EQ(ReadAll(reopened), data);
}

TEST(CompressedBLOBStream, TruncateAndExtend) {
    TVDBMemoryStream under;
    const std::string data = Pattern(250000);
    TVDBCompressedBLOBStream blob(under, false, true, Descriptor(caZlib, 102400));
    blob.Write(data.data(), 250000);

    blob.SetSize(150000);
    ASSERT_EQ(blob.GetBlockCount(), 2);
    const auto& headers = blob.GetBlockHeaders();
    EXPECT_EQ(headers.Headers[1].UncompSize, 47600);
    EXPECT_EQ(under.GetSize(), headers.Positions[1] + 20 + headers.Headers[1].CompSize);
    EXPECT_EQ(blob.GetSize(), 150000);
    EXPECT_EQ(blob.Descriptor.UncompressedSize, 150000);
    EXPECT_EQ(ReadAll(blob), data.substr(0, 150000));

    // On a block boundary the surplus blocks only leave the chain.
    blob.SetSize(102400);
    EXPECT_EQ(blob.GetBlockCount(), 1);
    EXPECT_EQ(ReadAll(blob), data.substr(0, 102400));

    // Writing past the end first fills the gap with zeros.
    blob.Seek(300000, TSeekOrigin::soBeginning);
    EXPECT_EQ(blob.Write("0123456789", 10), 10);
    EXPECT_EQ(blob.GetSize(), 300010);
    std::string all = ReadAll(blob);
    EXPECT_EQ(all.substr(0, 102400), data.substr(0, 102400));
    EXPECT_EQ(all.substr(102400, 300000 - 102400), std::string(300000 - 102400, '\0'));
    EXPECT_EQ(all.substr(300000), "0123456789");

    blob.SetSize(0);
    EXPECT_EQ(blob.GetBlockCount(), 0);
    EXPECT_EQ(blob.GetSize(), 0);
    blob.SetSize(5);
    EXPECT_EQ(ReadAll(blob), std::string(5, '\0'));
    EXPECT_EQ(blob.Seek(-10, TSeekOrigin::soBeginning), 0);
}

TEST(CompressedBLOBStream, SmallReadsDecompressEachBlockOnce) {
    TCountingStream under;
    const std::string data = Pattern(1000000);
    TVDBCompressedBLOBDescriptor stored;
    {
        TVDBCompressedBLOBStream blob(under, false, true, Descriptor(caZlib, 102400));
        blob.Write(data.data(), 1000000);
        stored = blob.Descriptor;
    }
    TVDBCompressedBLOBStream blob(under, false, false, stored);
    under.Reads = 0;
    std::string back;
    char chunk[1000];
    for (int64_t n; (n = blob.Read(chunk, sizeof(chunk))) > 0;) back.append(chunk, n);
    EXPECT_EQ(back, data);
    EXPECT_EQ(under.Reads, 10);  // one read of compressed data per block
}

// Damaged stored forms raise the stream's codes, never crash or allocate wildly.
TEST(CompressedBLOBStream, DamagedBlocks) {
    TVDBMemoryStream under;
    const std::string data = Pattern(250000);
    TVDBCompressedBLOBDescriptor stored;
    {
        TVDBCompressedBLOBStream blob(under, false, true, Descriptor(caZlib, 102400));
        blob.Write(data.data(), 250000);
        stored = blob.Descriptor;
    }
    const std::string pristine(reinterpret_cast<char*>(under.GetMemory()),
                               static_cast<size_t>(under.GetSize()));
    auto restore = [&] { std::copy(pristine.begin(), pristine.end(), under.GetMemory()); };
    auto readAll = [&] {
        TVDBCompressedBLOBStream blob(under, false, false, stored);
        ReadAll(blob);
    };
    const int64_t second = 20 + LoadInt32(under.GetMemory());

    // A flipped data byte: the decoder or the CRC notices.
    under.GetMemory()[second + 40] ^= 0x55;
    int32_t code = ErrorCodeOf(readAll);
    EXPECT_TRUE(code == 10087 || code == 10089) << code;
    restore();

    // A CompSize reaching beyond the stream is refused before allocating:
    // in the last block when reading it, elsewhere when the chain is loaded.
    const int64_t third = second + 20 + LoadInt32(under.GetMemory() + second);
    StoreInt32(under.GetMemory() + third, 0x7FFFFF00);
    StoreInt64(under.GetMemory() + third + 12, int64_t{20} + 0x7FFFFF00);
    EXPECT_EQ(ErrorCodeOf(readAll), 10086);
    restore();
    StoreInt32(under.GetMemory() + second, 0x7FFFFF00);
    StoreInt64(under.GetMemory() + second + 12, int64_t{20} + 0x7FFFFF00);
    EXPECT_EQ(ErrorCodeOf(readAll), 10082);
    restore();

    // UncompSize larger than the block size, or a short middle block.
    StoreInt32(under.GetMemory() + second + 4, 0x7FFFFFFF);
    EXPECT_EQ(ErrorCodeOf(readAll), 10088);
    StoreInt32(under.GetMemory() + second + 4, 1000);
    EXPECT_EQ(ErrorCodeOf(readAll), 10088);
    restore();

    // A chain that ends early.
    under.SetSize(second + 10);
    EXPECT_EQ(ErrorCodeOf(readAll), 10082);
    {
        TVDBCompressedBLOBStream truncated(under, true, false, stored);
        EXPECT_EQ(truncated.GetBlockCount(), 1);
        EXPECT_EQ(ReadAll(truncated), data.substr(0, 102400));
    }

    // A descriptor without a block size.
    stored.BlockSize = 0;
    EXPECT_EQ(ErrorCodeOf(readAll), 10088);
}

TEST(CompressedBLOBStream, PassThroughMirrorsTheUnderlyingStream) {
    TVDBMemoryStream under;
    under.Write("HEAD", 4);
    TVDBCompressedBLOBDescriptor d = Descriptor(caNone, 0, 4);
    {
        TVDBCompressedBLOBStream blob(under, false, true, d);
        EXPECT_EQ(blob.Write("plain bytes", 11), 11);
        EXPECT_EQ(blob.GetSize(), 11);
        EXPECT_EQ(blob.Descriptor.UncompressedSize, 11);
        EXPECT_EQ(blob.GetCompressionRate(), 0.0);
        EXPECT_EQ(blob.Seek(6, TSeekOrigin::soBeginning), 6);
        char part[5];
        EXPECT_EQ(blob.Read(part, 5), 5);
        EXPECT_EQ(std::string(part, 5), "bytes");
        blob.SetSize(5);
        EXPECT_EQ(under.GetSize(), 9);
    }
    d.UncompressedSize = 5;
    TVDBCompressedBLOBStream reopened(under, false, false, d);
    EXPECT_EQ(ReadAll(reopened), "plain");
    d.UncompressedSize = 50;
    EXPECT_EQ(ErrorCodeOf([&] { TVDBCompressedBLOBStream tooShort(under, false, false, d); }),
              10081);
}

}  // namespace
