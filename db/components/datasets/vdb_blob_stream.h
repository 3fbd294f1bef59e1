// TVDBBLOBStream: the stream the engine dataset hands out for a BLOB, memo,
// wide-memo or graphic field of its current record.
//
// Data-aware controls and the BLOB field classes (LoadFromStream,
// SaveToStream, AsString) read and write values through it. It is a thin
// front over the cursor's own stream of the field: it adds the read-only
// check, truncation when opened for writing, the modified mark and the
// field-change notification when it is destroyed. The new value reaches the
// record buffer only when the stream is destroyed (or when the cursor posts
// the record with the stream still open), so a writer is destroyed before
// the dataset leaves the edit or insert state.
//
// Positions follow the framework's stream rules: a seek outside 0..Size()
// is clamped. When the cursor gave no stream (the record is gone or was
// changed by another user) the stream is empty: reads give 0 bytes and
// writes take none.
#pragma once

#include <cstdint>

#include "db/components/local/local_blob_stream.h"
#include "platform/dataset/dataset_types.h"
#include "platform/dataset/stream.h"

class TField;
class TVDBDataSet;

namespace VDBError {
inline constexpr int32_t BlobStreamReadOnlyDataset = 10106;
}  // namespace VDBError

class TVDBBLOBStream : public TStream, private TVDBBlobStreamOwner {
public:
    // Mode is the framework's: read, write or read-write. The field must be
    // a BLOB field of an engine dataset.
    TVDBBLOBStream(TField* Field, TBlobStreamMode Mode);
    // Hands a changed value to the record and tells the field; a failure
    // goes to the application's exception handler.
    ~TVDBBLOBStream() override;
    TVDBBLOBStream(const TVDBBLOBStream&) = delete;
    TVDBBLOBStream& operator=(const TVDBBLOBStream&) = delete;

    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TStreamOrigin Origin) override;
    std::int64_t Size() override;
    // A negative size counts as 0.
    void SetSize(std::int64_t NewSize) override;

    // False when the cursor gave no stream for the record.
    bool HasInnerStream() const { return InnerStream != nullptr; }
    // Whether the value was changed, as taken from the cursor's stream on
    // destruction.
    bool GetModified() const { return Modified; }

private:
    void EngineStreamClosed() override { InnerStream = nullptr; }
    void Close();

    TField* Field = nullptr;
    TVDBDataSet* DataSet = nullptr;
    TVDBLocalBLOBStream* InnerStream = nullptr;
    bool Modified = false;
};
