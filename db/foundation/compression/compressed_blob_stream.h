// A BLOB value as a stream of its plain bytes, stored as a chain of
// independently compressed blocks in an underlying stream.
//
// Stored form, from the descriptor's StartPosition: BlockCount blocks, each a
// 20-byte header (CompSize, UncompSize, Crc32, NextBlockOffset = 20 +
// CompSize) followed by CompSize compressed bytes. Every block but the last
// holds exactly BlockSize plain bytes. Writes only append (the last block is
// recompressed when it grows); reads decompress only the blocks they touch
// and keep the last one, so reading a long BLOB in small pieces decompresses
// each block once. With algorithm 0 everything passes straight through to
// the underlying stream.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "db/foundation/compression/block_headers_array.h"
#include "db/foundation/streams/stream.h"

namespace VDBError {
// An existing value without compression whose stored bytes are fewer than
// its size says.
inline constexpr int32_t BlobStreamTooShort = 10081;
}  // namespace VDBError

// The creator's parameters, kept up to date by the stream (BlockCount and
// UncompressedSize follow every change).
struct TVDBCompressedBLOBDescriptor {
    int32_t BlockSize = 0;
    int64_t BlockCount = 0;
    int64_t UncompressedSize = 0;
    int64_t StartPosition = 0;
    uint8_t CompressionAlgorithm = 0;
    uint8_t CompressionMode = 0;
};

// The block size a new BLOB gets when its descriptor says 0.
int32_t DefaultBLOBBlockSize(uint8_t compressionMode);

class TVDBCompressedBLOBStream : public TVDBStream {
public:
    // The underlying stream is not owned. AllowTruncated accepts an
    // underlying stream that ends early (the engine always passes false).
    TVDBCompressedBLOBStream(TVDBStream& Stream, bool AllowTruncated, bool IsNew,
                             const TVDBCompressedBLOBDescriptor& Descriptor);

    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;
    int64_t Read(void* Buffer, int64_t Count) override;
    // Appends at the end; a position inside the BLOB writes nothing (0), a
    // position beyond it first fills the gap with zeros.
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    // The size of the underlying stream.
    int64_t GetCompressedSize() { return Stream.GetSize(); }
    // (1 - compressed / plain) * 100; 0 without compression or data.
    double GetCompressionRate() const { return CompressionRate; }
    int64_t GetBlockCount() const { return BlockHeaders.GetCount(); }
    const TVDBCompressedStreamBlockHeadersArray& GetBlockHeaders() const { return BlockHeaders; }

    TVDBCompressedBLOBDescriptor Descriptor;

private:
    bool PassThrough() const { return CompressionAlgorithm == 0; }
    void LoadHeaders();
    // The plain bytes of block Index (cached until a block changes).
    const std::vector<uint8_t>& DecompressBlock(int64_t Index);
    struct TFreeDeleter {
        void operator()(void* P) const { std::free(P); }
    };
    using THeapBytes = std::unique_ptr<void, TFreeDeleter>;
    // A compressed block and its header, not yet in the stream.
    struct TPackedBlock {
        TVDBCompressedStreamBlockHeader Header;
        THeapBytes Data;
    };
    TPackedBlock CompressBlock(const uint8_t* Plain, int32_t Size);
    // Writes header and data at the stream's position and records the header.
    void StoreBlock(int64_t Index, const TPackedBlock& Block, int32_t HeaderCode, int32_t DataCode);
    // Compresses Plain and writes it at block Index's recorded position.
    void WriteBlock(int64_t Index, const uint8_t* Plain, int32_t Size);
    void AppendBlocks(const uint8_t* Data, int64_t Count);
    void Truncate(int64_t NewSize);
    void Extend(int64_t NewSize);
    void UpdateSizes();

    TVDBStream& Stream;
    bool AllowTruncated;
    TVDBCompressedStreamBlockHeadersArray BlockHeaders;
    int64_t UncompressedSize = 0;
    int64_t CompressedSize = 0;
    int64_t BaseOffset = 0;
    int64_t CurrentBlock = 0;
    int64_t Position = 0;
    uint8_t CompressionMode = 0;
    uint8_t CompressionAlgorithm = 0;
    double CompressionRate = 0;
    int32_t PlainBlockSize = 0;

    int64_t CachedBlock = -1;
    std::vector<uint8_t> CachedPlain;
};
