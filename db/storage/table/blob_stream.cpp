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
      Compressed(std::in_place, *WorkStream, false, IsNew, Descriptor) {}

TVDBTableBlobStream::TVDBTableBlobStream(bool DisableTempFiles,
                                         const TVDBCompressedBLOBDescriptor& Descriptor,
                                         int32_t FieldNo, uint8_t Mode, TVDBCursor* Cursor)
    : FieldNo(FieldNo),
      Mode(Mode),
      Cursor(Cursor),
      SharedWork(std::in_place, DisableTempFiles),
      Direct(IsDirect(Descriptor)) {
    if (!Direct) Compressed.emplace(*SharedWork, false, true, Descriptor);
}

TVDBTableBlobStream::TVDBTableBlobStream(TVDBSharedBlobBytes Bytes, int64_t Size,
                                         bool DisableTempFiles,
                                         const TVDBCompressedBLOBDescriptor& Descriptor,
                                         int32_t FieldNo, uint8_t Mode, TVDBCursor* Cursor)
    : FieldNo(FieldNo),
      Mode(Mode),
      Cursor(Cursor),
      SharedWork(std::in_place, std::move(Bytes), Size, DisableTempFiles) {
    // Bytes short of the described size are refused by the compressed
    // stream, with its message.
    Direct = IsDirect(Descriptor) && SharedWork->GetSize() >= Descriptor.UncompressedSize;
    if (!Direct) Compressed.emplace(*SharedWork, false, false, Descriptor);
}

void TVDBTableBlobStream::SetSize(int64_t NewSize) {
    if (Direct) {
        SharedWork->SetSize(NewSize);
    } else {
        Compressed->SetSize(NewSize);
    }
    Modified = true;
}

int64_t TVDBTableBlobStream::Read(void* Buffer, int64_t Count) {
    if (!Direct) return Compressed->Read(Buffer, Count);
    const int64_t Done = SharedWork->Read(Buffer, Count);
    DirectPosition = SharedWork->GetPosition();
    return Done;
}

int64_t TVDBTableBlobStream::Write(const void* Buffer, int64_t Count) {
    Modified = true;
    if (!Direct) return Compressed->Write(Buffer, Count);
    const int64_t Done = SharedWork->Write(Buffer, Count);
    DirectPosition = SharedWork->GetPosition();
    return Done;
}

int64_t TVDBTableBlobStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    if (!Direct) return Compressed->Seek(Offset, Origin);
    // As the compressed stream seeks without compression: to an absolute
    // position of the work stream, answering where that one stands.
    int64_t Wanted = 0;
    switch (Origin) {
        case TSeekOrigin::soBeginning:
            Wanted = Offset;
            break;
        case TSeekOrigin::soCurrent:
            Wanted = DirectPosition + Offset;
            break;
        case TSeekOrigin::soEnd:
            Wanted = SharedWork->GetSize() + Offset;
            break;
        default:
            return DirectPosition;
    }
    SharedWork->Seek(Wanted, TSeekOrigin::soBeginning);
    DirectPosition = SharedWork->GetPosition();
    return DirectPosition;
}

TVDBBlobDescriptor TVDBTableBlobStream::GetDescriptor() {
    if (Direct) {
        const int64_t Size = SharedWork->GetSize();
        return {.BlockCount = 0, .UncompressedSize = Size, .StoredSize = Size};
    }
    return {.BlockCount = static_cast<int32_t>(Compressed->GetBlockCount()),
            .UncompressedSize = Compressed->GetSize(),
            .StoredSize = Compressed->GetCompressedSize()};
}
