// TVDBLocalBLOBStream: a BLOB field's value opened through a local cursor.
//
// It sits on the table's BLOB stream (the compressed blocks over a work
// stream) and refuses every change in read mode. The cursor keeps it in its
// BlobStreams list; the dataset's BLOB stream that wraps it registers as its
// owner, so that the cursor can tell the owner when it closes the stream
// first (a cancelled edit, a closed cursor).
#pragma once

#include <cstdint>
#include <memory>

#include "db/foundation/streams/stream.h"
#include "db/storage/table/blob_stream.h"

class TVDBCursor;

namespace VDBError {
inline constexpr int32_t BlobWriteReadOnly = 10115;
inline constexpr int32_t BlobSetSizeReadOnly = 10116;
}  // namespace VDBError

// The dataset-side stream that wraps a local BLOB stream.
class TVDBBlobStreamOwner {
public:
    virtual ~TVDBBlobStreamOwner() = default;
    // The cursor closed the engine stream; the owner must not touch it again.
    virtual void EngineStreamClosed() = 0;
};

class TVDBLocalBLOBStream : public TVDBStream {
public:
    TVDBLocalBLOBStream(std::unique_ptr<TVDBTableBlobStream> Stream, TVDBCursor* Cursor,
                        uint8_t Mode, int32_t FieldNo);

    int64_t GetSize() override { return Stream->GetSize(); }
    // 10116 in read mode, also for the present size.
    void SetSize(int64_t NewSize) override;
    int64_t Read(void* Buffer, int64_t Count) override { return Stream->Read(Buffer, Count); }
    // 10115 in read mode, also for a count of 0.
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        return Stream->Seek(Offset, Origin);
    }

    bool IsWritable() const { return Mode == BlobModeWrite || Mode == BlobModeReadWrite; }
    bool IsModified() const { return Modified || Stream->Modified; }
    TVDBTableBlobStream& TableStream() { return *Stream; }

    const uint8_t Mode;
    TVDBBlobStreamOwner* Owner = nullptr;
    const int32_t FieldNo;  // the table field number
    TVDBCursor* const Cursor;

private:
    std::unique_ptr<TVDBTableBlobStream> Stream;
};
