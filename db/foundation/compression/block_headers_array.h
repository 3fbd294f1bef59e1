// The block table of a compressed BLOB stream: one 20-byte header per stored
// block, with the position of that header in the underlying stream.
#pragma once

#include <cstdint>
#include <vector>

#include "db/foundation/containers/integer_array.h"

// Header that precedes every compressed block in the stored form; 20 bytes
// little-endian in the order of the fields (see Load/Store).
struct TVDBCompressedStreamBlockHeader {
    int32_t CompSize = 0;         // compressed bytes after the header
    int32_t UncompSize = 0;       // plain bytes in the block
    uint32_t Crc32 = 0;           // CRC32 of the plain bytes
    int64_t NextBlockOffset = 0;  // from this header to the next: 20 + CompSize

    static constexpr int StoredSize = 20;
    static TVDBCompressedStreamBlockHeader Load(const void* Source);
    void Store(void* Dest) const;
};

class TVDBCompressedStreamBlockHeadersArray {
public:
    TVDBCompressedStreamBlockHeadersArray() = default;

    void SetSize(int64_t NewCount);
    void AppendHeader(const TVDBCompressedStreamBlockHeader& Header, int64_t Position);
    // Index of the last block whose header lies at or before Position (an
    // offset in the underlying stream); 0 before the first block and for an
    // empty table.
    int64_t FindBlock(int64_t Position) const;

    int64_t GetCount() const { return Count; }
    int64_t GetCapacity() const { return static_cast<int64_t>(Headers.size()); }

    std::vector<TVDBCompressedStreamBlockHeader> Headers;
    std::vector<int64_t> Positions;  // ascending

private:
    int64_t Count = 0;
    TVDBArrayGrowth Growth{10, 10, 10000};
};
