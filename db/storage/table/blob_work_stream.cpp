// The shared work stream of a table's BLOB stream.
#include "db/storage/table/blob_work_stream.h"

#include <algorithm>
#include <cstring>

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/seek_in_memory.h"
#include "platform/scope/scope_exit.h"

namespace {

struct TOwnedBlock {
    TMemoryBlock Block;
};

// Sets up the owner first, then lets Take hand the block over.
template <class TTake>
TVDBSharedBlobBytes ShareTaken(TTake Take) {
    auto Owner = std::make_shared<TOwnedBlock>();
    Owner->Block.reset(Take());
    const auto* Bytes = static_cast<const uint8_t*>(Owner->Block.get());
    if (Bytes == nullptr) return nullptr;
    return TVDBSharedBlobBytes(std::move(Owner), Bytes);
}

}  // namespace

TVDBSharedBlobBytes ShareMemoryBlock(TMemoryBlock& Block) {
    if (!Block) return nullptr;
    return ShareTaken([&] { return Block.release(); });
}

TVDBBlobWorkStream::TVDBBlobWorkStream(bool DisableTempFiles)
    : DisableTempFiles(DisableTempFiles) {}

TVDBBlobWorkStream::TVDBBlobWorkStream(TVDBSharedBlobBytes Bytes, int64_t Size,
                                       bool DisableTempFiles)
    : Shared(std::move(Bytes)), SharedSize(Shared ? Size : 0), DisableTempFiles(DisableTempFiles) {}

int64_t TVDBBlobWorkStream::GetSize() {
    return Private ? Private->GetSize() : SharedSize;
}

void TVDBBlobWorkStream::SetSize(int64_t NewSize) {
    if (!Private && NewSize == SharedSize) {
        Position = std::min(Position, SharedSize);
        return;
    }
    MakePrivate();
    Private->SetSize(NewSize);
}

int64_t TVDBBlobWorkStream::Read(void* Buffer, int64_t Count) {
    if (Private) return Private->Read(Buffer, Count);
    if (Position >= SharedSize || Count < 1) return 0;
    const int64_t N = std::min(Count, SharedSize - Position);
    std::memcpy(Buffer, Shared.get() + Position, static_cast<size_t>(N));
    Position += N;
    return N;
}

int64_t TVDBBlobWorkStream::Write(const void* Buffer, int64_t Count) {
    if (!Private && Count < 1) return 0;
    MakePrivate();
    return Private->Write(Buffer, Count);
}

int64_t TVDBBlobWorkStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    if (Private) return Private->Seek(Offset, Origin);
    return SeekInMemory(Position, SharedSize, Offset, Origin);
}

void TVDBBlobWorkStream::MakePrivate() {
    if (Private) return;
    Private.emplace(DisableTempFiles);
    {
        // The stream reads on from the shared bytes.
        TScopeFail Forget([this] { Private.reset(); });
        if (SharedSize > 0 && Private->Write(Shared.get(), SharedSize) != SharedSize) {
            throw EVDBException::CreateFmt(VDBError::GetMemFailed, "GetMem error: %s",
                                           "Cannot copy the BLOB value");
        }
        Private->Seek(Position, TSeekOrigin::soBeginning);
    }
    // Only now that the copy holds everything do the shared bytes go.
    Shared.reset();
    SharedSize = 0;
}

bool TVDBBlobWorkStream::Share(TVDBSharedBlobBytes& Bytes) {
    if (Private) {
        if (!Private->IsInMemory()) return false;
        const int64_t Size = Private->GetSize();
        const int64_t At = Private->GetPosition();
        TVDBSharedBlobBytes Taken = ShareTaken([&] { return Private->ReleaseMemory(); });
        Private.reset();
        Shared = std::move(Taken);
        SharedSize = Shared ? Size : 0;
        Position = At;
    }
    Bytes = Shared;
    return true;
}
