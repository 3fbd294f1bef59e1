// A table's BLOB value as the dataset layer reads and writes it, and the
// descriptor a table keeps beside the value's stored bytes.
//
// The table opens a value as a compressed BLOB stream over a work stream
// that holds the stored (compressed block) form; the dataset reads and
// writes plain bytes through it, and the table saves the work stream's
// bytes back when the record is posted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "db/foundation/compression/compressed_blob_stream.h"
#include "db/foundation/streams/stream.h"
#include "db/storage/table/blob_work_stream.h"

class TVDBCursor;
class TVDBFieldDef;

// BLOB open modes of a table and a cursor: a write starts an empty value,
// a read and a read-write open the stored one.
inline constexpr uint8_t BlobModeWrite = 0;
inline constexpr uint8_t BlobModeRead = 1;
inline constexpr uint8_t BlobModeReadWrite = 2;

// Block count, plain size and stored size of a BLOB value; 20 bytes in
// little-endian order where a table stores it.
struct TVDBBlobDescriptor {
    int32_t BlockCount = 0;
    int64_t UncompressedSize = 0;
    int64_t StoredSize = 0;
};
inline constexpr int32_t BlobDescriptorSize = 20;

void StoreBlobDescriptor(const TVDBBlobDescriptor& Descriptor, void* Dest);
// The compressed form a BLOB field's new value takes (block size,
// algorithm and mode of the field); BlockSizeZeroCode when the field's
// block size is 0.
TVDBCompressedBLOBDescriptor NewFieldBlobDescriptor(const TVDBFieldDef& Field,
                                                    int32_t BlockSizeZeroCode);
TVDBBlobDescriptor LoadBlobDescriptor(const void* Source);

class TVDBTableBlobStream : public TVDBStream {
public:
    // Owns WorkStream. IsNew starts an empty value; otherwise WorkStream
    // holds the stored form described by Descriptor.
    TVDBTableBlobStream(std::unique_ptr<TVDBStream> WorkStream, bool IsNew,
                        const TVDBCompressedBLOBDescriptor& Descriptor, int32_t FieldNo,
                        uint8_t Mode, TVDBCursor* Cursor);
    // Over a work stream of its own whose bytes can be shared
    // (GetSharedWorkStream): an empty value, or Size shared bytes of the
    // stored form described by Descriptor. The work stream lives inside
    // this object: opening a value makes one object, not two.
    TVDBTableBlobStream(bool DisableTempFiles, const TVDBCompressedBLOBDescriptor& Descriptor,
                        int32_t FieldNo, uint8_t Mode, TVDBCursor* Cursor);
    TVDBTableBlobStream(TVDBSharedBlobBytes Bytes, int64_t Size, bool DisableTempFiles,
                        const TVDBCompressedBLOBDescriptor& Descriptor, int32_t FieldNo,
                        uint8_t Mode, TVDBCursor* Cursor);

    int64_t GetSize() override { return Direct ? SharedWork->GetSize() : Compressed->GetSize(); }
    void SetSize(int64_t NewSize) override;
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    // The descriptor of the value as it stands now.
    TVDBBlobDescriptor GetDescriptor();
    TVDBStream& GetWorkStream() { return SharedWork ? *SharedWork : *WorkStream; }
    // The work stream when its bytes can be shared, else nullptr.
    TVDBBlobWorkStream* GetSharedWorkStream() { return SharedWork ? &*SharedWork : nullptr; }
    // False when the calls go to the work stream without a compressed
    // stream (for tests).
    bool IsLayered() const { return !Direct; }

    const int32_t FieldNo;
    const uint8_t Mode;
    TVDBCursor* const Cursor;

private:
    // A value without compression that starts the work stream (every value
    // of a field that is not compressed) is its work stream's bytes as
    // they are: the compressed stream would only pass each call on, and
    // making it costs more than reading a small value. Such a stream works
    // on the shared work stream directly and makes no compressed stream.
    static bool IsDirect(const TVDBCompressedBLOBDescriptor& Descriptor) {
        return Descriptor.CompressionAlgorithm == 0 && Descriptor.StartPosition == 0;
    }

    // One of the two holds the work stream; both before Compressed, which
    // reads and writes it.
    std::optional<TVDBBlobWorkStream> SharedWork;
    std::unique_ptr<TVDBStream> WorkStream;
    std::optional<TVDBCompressedBLOBStream> Compressed;
    bool Direct = false;
    // Without Compressed: the position after the last read, write or seek,
    // which a seek from the current position starts from, as there.
    int64_t DirectPosition = 0;
};
