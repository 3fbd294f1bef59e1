// BLOB values between a table's stored form and the dataset layer.
#include "db/storage/table/blob_stream.h"

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/table/field_defs.h"

void StoreBlobDescriptor(const TVDBBlobDescriptor& Descriptor, void* Dest) {
    auto* Bytes = static_cast<unsigned char*>(Dest);
    StoreInt32(Bytes, Descriptor.BlockCount);
    StoreInt64(Bytes + 4, Descriptor.UncompressedSize);
    StoreInt64(Bytes + 12, Descriptor.StoredSize);
}

TVDBBlobDescriptor LoadBlobDescriptor(const void* Source) {
    const auto* Bytes = static_cast<const unsigned char*>(Source);
    return {.BlockCount = LoadInt32(Bytes),
            .UncompressedSize = LoadInt64(Bytes + 4),
            .StoredSize = LoadInt64(Bytes + 12)};
}

TVDBCompressedBLOBDescriptor NewFieldBlobDescriptor(const TVDBFieldDef& Field,
                                                    int32_t BlockSizeZeroCode) {
    if (Field.BlobBlockSize == 0) {
        throw EVDBException(BlockSizeZeroCode, "Stream block size = 0 is not allowed");
    }
    TVDBCompressedBLOBDescriptor Descriptor;
    Descriptor.BlockSize = Field.BlobBlockSize;
    Descriptor.CompressionAlgorithm = Field.BlobCompressionAlgorithm;
    Descriptor.CompressionMode = Field.BlobCompressionMode;
    return Descriptor;
}

TVDBTableBlobStream::TVDBTableBlobStream(std::unique_ptr<TVDBStream> Work, bool IsNew,
                                         const TVDBCompressedBLOBDescriptor& Descriptor,
                                         int32_t FieldNo, uint8_t Mode, TVDBCursor* Cursor)
    : FieldNo(FieldNo),
      Mode(Mode),
      Cursor(Cursor),
      WorkStream(std::move(Work)),
      Compressed(*WorkStream, false, IsNew, Descriptor) {}

TVDBTableBlobStream::TVDBTableBlobStream(bool DisableTempFiles,
                                         const TVDBCompressedBLOBDescriptor& Descriptor,
                                         int32_t FieldNo, uint8_t Mode, TVDBCursor* Cursor)
    : FieldNo(FieldNo),
      Mode(Mode),
      Cursor(Cursor),
      SharedWork(std::in_place, DisableTempFiles),
      Compressed(*SharedWork, false, true, Descriptor) {}

TVDBTableBlobStream::TVDBTableBlobStream(TVDBSharedBlobBytes Bytes, int64_t Size,
                                         bool DisableTempFiles,
                                         const TVDBCompressedBLOBDescriptor& Descriptor,
                                         int32_t FieldNo, uint8_t Mode, TVDBCursor* Cursor)
    : FieldNo(FieldNo),
      Mode(Mode),
      Cursor(Cursor),
      SharedWork(std::in_place, std::move(Bytes), Size, DisableTempFiles),
      Compressed(*SharedWork, false, false, Descriptor) {}

void TVDBTableBlobStream::SetSize(int64_t NewSize) {
    Compressed.SetSize(NewSize);
    Modified = true;
}

int64_t TVDBTableBlobStream::Write(const void* Buffer, int64_t Count) {
    Modified = true;
    return Compressed.Write(Buffer, Count);
}

TVDBBlobDescriptor TVDBTableBlobStream::GetDescriptor() {
    return {.BlockCount = static_cast<int32_t>(Compressed.GetBlockCount()),
            .UncompressedSize = Compressed.GetSize(),
            .StoredSize = Compressed.GetCompressedSize()};
}
