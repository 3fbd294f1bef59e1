// The block table of a compressed BLOB stream.
#include "db/foundation/compression/block_headers_array.h"

#include <algorithm>

#include "db/foundation/streams/endian.h"

// Converts a 20-byte block header between memory and its little-endian stored form, and keeps a
// table of such headers with their stream positions. The two vectors run in parallel and are sized
// to the capacity, so Count alone tells which entries are live.
TVDBCompressedStreamBlockHeader TVDBCompressedStreamBlockHeader::Load(const void* Source) {
    const auto* In = static_cast<const unsigned char*>(Source);
    TVDBCompressedStreamBlockHeader Header;
    Header.CompSize = LoadInt32(In);
    Header.UncompSize = LoadInt32(In + 4);
    Header.Crc32 = LoadUInt32(In + 8);
    Header.NextBlockOffset = LoadInt64(In + 12);
    return Header;
}

void TVDBCompressedStreamBlockHeader::Store(void* Dest) const {
    auto* Out = static_cast<unsigned char*>(Dest);
    StoreInt32(Out, CompSize);
    StoreInt32(Out + 4, UncompSize);
    StoreUInt32(Out + 8, Crc32);
    StoreInt64(Out + 12, NextBlockOffset);
}

void TVDBCompressedStreamBlockHeadersArray::SetSize(int64_t NewCount) {
    const int64_t Capacity = Growth.NewCapacity(Count, GetCapacity(), NewCount);
    Headers.resize(static_cast<size_t>(Capacity));
    Positions.resize(static_cast<size_t>(Capacity));
    if (Capacity == 0) {
        Headers.shrink_to_fit();
        Positions.shrink_to_fit();
    }
    Count = std::max<int64_t>(NewCount, 0);
}

void TVDBCompressedStreamBlockHeadersArray::AppendHeader(
    const TVDBCompressedStreamBlockHeader& Header, int64_t Position) {
    // Grows first, so that Count - 1 is the new slot.
    SetSize(Count + 1);
    Headers[static_cast<size_t>(Count - 1)] = Header;
    Positions[static_cast<size_t>(Count - 1)] = Position;
}

int64_t TVDBCompressedStreamBlockHeadersArray::FindBlock(int64_t Position) const {
    if (Count == 0) return 0;
    const auto Begin = Positions.begin();
    // Entries from Count on are spare capacity and would break the ascending order the search
    // needs. With positions 0, 120 and 300, a Position of 150 finds 300 at index 2 and returns 1.
    const auto End = Begin + Count;
    // First header beyond Position; the block before it holds Position.
    const auto After = std::upper_bound(Begin, End, Position);
    return After == Begin ? 0 : (After - Begin) - 1;
}
