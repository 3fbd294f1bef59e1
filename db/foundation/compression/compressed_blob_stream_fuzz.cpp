// Fuzz target: random bytes as the stored form of a compressed BLOB.
//
// Input: byte 0 the algorithm (0..3), bytes 1-2 the block size, byte 3 the
// block count, the rest the underlying stream. Opening and reading the BLOB
// must either deliver bytes or raise EVDBException.
#include <cstdint>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/foundation/compression/compressed_blob_stream.h"
#include "db/foundation/streams/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 4) return 0;
    TVDBCompressedBLOBDescriptor Descriptor;
    Descriptor.CompressionAlgorithm = static_cast<uint8_t>(Data[0] % 4);
    Descriptor.CompressionMode = 1;
    Descriptor.BlockSize = Data[1] | Data[2] << 8;
    Descriptor.BlockCount = Data[3];
    Descriptor.UncompressedSize = static_cast<int64_t>(Size - 4);
    TVDBMemoryStream Under;
    Under.Write(Data + 4, static_cast<int64_t>(Size - 4));
    try {
        TVDBCompressedBLOBStream Blob(Under, Data[0] & 0x80, false, Descriptor);
        std::vector<uint8_t> Chunk(4096);
        for (int Round = 0; Round < 64 && Blob.Read(Chunk.data(), 4096) > 0; ++Round) {
        }
        Blob.Seek(0, TSeekOrigin::soEnd);
        const uint8_t Tail[3] = {1, 2, 3};
        Blob.Write(Tail, 3);
        Blob.SetSize(Blob.GetSize() / 2);
    } catch (const EVDBException&) {
    }
    return 0;
}
