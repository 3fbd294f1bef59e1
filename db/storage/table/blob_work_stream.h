// The work stream under a table's BLOB stream (blob_stream.h): the value's
// stored bytes, shared with the table's BLOB cache for as long as nobody
// changes them.
//
// Opening a stored value hands the stream the cache entry's bytes instead of
// a copy of them, and saving a changed value hands the cache the stream's
// block instead of a copy. Shared bytes are never changed in place: the
// first change through the stream copies them into a private temporary
// stream, so a cache entry, another stream or a value being stored keeps
// what it has, and a freed cache entry leaves an open stream readable.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/streams/temporary_stream.h"

// Bytes in one block of the memory manager, freed with their last owner and
// never changed while shared.
using TVDBSharedBlobBytes = std::shared_ptr<const uint8_t>;

// The block as shared bytes. The sharing is set up before the block leaves
// its owner, so a failed allocation leaves it where it was.
TVDBSharedBlobBytes ShareMemoryBlock(TMemoryBlock& Block);

class TVDBBlobWorkStream final : public TVDBStream {
public:
    // An empty value.
    explicit TVDBBlobWorkStream(bool DisableTempFiles);
    // Reads Size shared bytes until the first change.
    TVDBBlobWorkStream(TVDBSharedBlobBytes Bytes, int64_t Size, bool DisableTempFiles);

    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    // The stream's bytes as shared ones (nullptr for none), the stream
    // reading on from them at the same position; false when they are in a
    // temporary file, which the caller then copies.
    bool Share(TVDBSharedBlobBytes& Bytes);
    bool IsShared() const { return !Private.has_value(); }

private:
    void MakePrivate();

    // While shared.
    TVDBSharedBlobBytes Shared;
    int64_t SharedSize = 0;
    int64_t Position = 0;
    // After the first change; inside this object, since nearly every value
    // written gets one.
    std::optional<TVDBTemporaryStream> Private;
    bool DisableTempFiles;
};
