// The read-only guard of a BLOB value opened through a local cursor.
#include "db/components/local/local_blob_stream.h"

#include "db/foundation/errors/exception.h"

namespace {
// Passes size changes and writes on to the table stream it owns; in read mode both throw before
// that stream is touched.
constexpr const char* ReadOnlyStream = "Cannot write to read only stream";
}

TVDBLocalBLOBStream::TVDBLocalBLOBStream(std::unique_ptr<TVDBTableBlobStream> Stream,
                                         TVDBCursor* Cursor, uint8_t Mode, int32_t FieldNo)
    : Mode(Mode), FieldNo(FieldNo), Cursor(Cursor), Stream(std::move(Stream)) {}

void TVDBLocalBLOBStream::SetSize(int64_t NewSize) {
    if (Mode == BlobModeRead) throw EVDBException(VDBError::BlobSetSizeReadOnly, ReadOnlyStream);
    Stream->SetSize(NewSize);
}

int64_t TVDBLocalBLOBStream::Write(const void* Buffer, int64_t Count) {
    // The message is the same as in SetSize; only the code, 10115 here against 10116 there, tells
    // which call was refused.
    if (Mode == BlobModeRead) throw EVDBException(VDBError::BlobWriteReadOnly, ReadOnlyStream);
    return Stream->Write(Buffer, Count);
}
