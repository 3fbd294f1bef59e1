// A TVDBStream over one block of the engine's memory manager.
//
// The block grows to twice the wanted size when it must grow, and shrinks
// only when the size drops to 0. Bytes the stream has not written read as
// zeros: growing by SetSize, or writing after a seek past the end, clears
// the gap instead of exposing what the block held before.
#pragma once

#include <cstdint>

#include "db/foundation/streams/stream.h"

class TVDBMemoryStream : public TVDBStream {
public:
    // With a Buffer (a block of the memory manager) the stream adopts it and
    // takes its recorded size as Size and Capacity. Otherwise a positive
    // InitialCapacity reserves a block of that many bytes, Size staying 0.
    explicit TVDBMemoryStream(void* Buffer = nullptr, int32_t InitialCapacity = 0);
    ~TVDBMemoryStream() override;

    int64_t GetSize() override { return Size; }
    void SetSize(int64_t NewSize) override;
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Positions beyond the end are kept (a read there gives 0 bytes);
    // negative positions are refused.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    // The block (nil while the stream holds nothing); valid until the next
    // size change.
    unsigned char* GetMemory() const { return static_cast<unsigned char*>(Memory); }
    int32_t GetCapacity() const { return Capacity; }
    // Hands the block (GetCapacity bytes, the first GetSize of them the
    // stream's) to the caller, who frees it with the memory manager; the
    // stream is empty afterwards. nullptr while it holds nothing.
    void* ReleaseMemory();

private:
    // Sets Size, growing the block without clearing; returns false when the
    // size cannot be held in one block.
    bool Resize(int64_t NewSize);

    void* Memory = nullptr;
    int32_t Size = 0;
    int32_t Capacity = 0;
    int64_t Position = 0;
};
