// The memory stream.
#include "db/foundation/streams/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/seek_in_memory.h"
#include "db/foundation/containers/memory_manager.h"

namespace {
// The largest block the memory manager hands out.
constexpr int64_t MaxBlockSize = std::numeric_limits<int32_t>::max() - MemoryBlockOverhead - 1;
}  // namespace

// A Buffer takes precedence and InitialCapacity is then ignored. The destructor frees an adopted
// block, so the caller must not.
TVDBMemoryStream::TVDBMemoryStream(void* Buffer, int32_t InitialCapacity) {
    if (Buffer) {
        Memory = Buffer;
        Size = Capacity = static_cast<int32_t>(MemoryManager.GetMemSize(Buffer));
    } else if (InitialCapacity > 0) {
        Memory = MemoryManager.GetMem(InitialCapacity);
        Capacity = InitialCapacity;
    }
}

TVDBMemoryStream::~TVDBMemoryStream() {
    if (Memory) MemoryManager.FreeAndNillMem(Memory);
}

// Clearing the members keeps the destructor from freeing the block now owned by the caller.
void* TVDBMemoryStream::ReleaseMemory() {
    void* Block = Memory;
    Memory = nullptr;
    Size = Capacity = 0;
    Position = 0;
    return Block;
}

// New bytes are left as they are, so SetSize and Write do the clearing. A size of 0 or less frees
// the block.
bool TVDBMemoryStream::Resize(int64_t NewSize) {
    if (NewSize > MaxBlockSize) return false;
    if (NewSize <= 0) {
        if (Memory) MemoryManager.FreeAndNillMem(Memory);
        Size = Capacity = 0;
    } else if (Capacity == 0) {
        // An adopted block whose recorded size is 0 arrives here with Capacity 0 and is replaced.
        if (Memory) MemoryManager.FreeAndNillMem(Memory);
        Memory = MemoryManager.GetMem(NewSize);
        Size = Capacity = static_cast<int32_t>(NewSize);
    } else {
        if (NewSize > Capacity) {
            // Growing a 100-byte block to 120 reserves 240, so later small writes need no
            // reallocation.
            const int64_t NewCapacity = std::min(2 * NewSize, MaxBlockSize);
            MemoryManager.ReallocMem(Memory, NewCapacity, false);
            Capacity = static_cast<int32_t>(NewCapacity);
        }
        Size = static_cast<int32_t>(NewSize);
    }
    // This applies to growth too: at position 50, setting the size from 10 to 20 moves the
    // position to 20.
    if (Position > Size) Position = Size;
    return true;
}

void TVDBMemoryStream::SetSize(int64_t NewSize) {
    const int32_t OldSize = Size;
    if (!Resize(NewSize)) {
        throw EVDBException::CreateFmt(VDBError::GetMemFailed, "GetMem error: %s",
                                       "Cannot allocate " + std::to_string(NewSize) + " bytes");
    }
    // Shrinking from 10 to 4 keeps the old bytes in the block; growing again must zero them.
    if (Size > OldSize) std::memset(GetMemory() + OldSize, 0, Size - OldSize);
}

int64_t TVDBMemoryStream::Read(void* Buffer, int64_t Count) {
    if (Position >= Size || Count < 1) return 0;
    const int64_t N = std::min<int64_t>(Count, Size - Position);
    std::memcpy(Buffer, GetMemory() + Position, static_cast<size_t>(N));
    Position += N;
    return N;
}

int64_t TVDBMemoryStream::Write(const void* Buffer, int64_t Count) {
    // An empty write past the end does not grow the stream.
    if (Count < 1) return 0;
    const int64_t Start = Position;
    // Seek accepts huge positions, so the subtraction tests the limit without overflowing Start +
    // Count.
    if (Start > MaxBlockSize || Count > MaxBlockSize - Start) return 0;
    const int32_t OldSize = Size;
    // With size 4 and position 10, writing 3 bytes makes the size 13 and zeros bytes 4 to 9.
    if (Start + Count > Size) {
        if (!Resize(Start + Count)) return 0;
        // A seek past the end left a gap: it reads as zeros, not as stale bytes.
        if (Start > OldSize) std::memset(GetMemory() + OldSize, 0, Start - OldSize);
    }
    std::memcpy(GetMemory() + Start, Buffer, static_cast<size_t>(Count));
    Position = Start + Count;
    return Count;
}

int64_t TVDBMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    return SeekInMemory(Position, Size, Offset, Origin);
}
