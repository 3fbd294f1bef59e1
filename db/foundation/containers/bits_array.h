// A bitmap that keeps the number of its set bits, with rank and select.
//
// Record bitmaps of filtered cursors and the page maps of the memory and
// temporary databases use it: "the n-th record that passes" is GetSetBitNo,
// "how many pass before this one" is GetSetBitIndex. Invariant: SetBitCount
// equals the number of 1 bits below BitCount, and the bits of the block above
// BitCount are 0 (SetAllBits aside, whose high bits nobody reads).
//
// Record bitmaps are asked for rank and select once per row of a scan, so
// both must not walk the bitmap: a rank directory (the set bits before each
// 512-bit block) is built on the first question after a change and dropped by
// every change. Rank is then a directory entry plus at most eight word
// counts, select a binary search over the directory and the same.
#pragma once

#include <cstdint>
#include <vector>

#include "db/foundation/streams/stream.h"

enum class TBitSearchStart { Edge, Current };
enum class TBitDirection { Forward, Backward };

class TVDBBitsArray {
public:
    TVDBBitsArray() = default;
    ~TVDBBitsArray();
    TVDBBitsArray(const TVDBBitsArray&) = delete;
    TVDBBitsArray& operator=(const TVDBBitsArray&) = delete;

    void SetSize(int32_t NewBitCount);
    bool GetBit(int32_t BitNo) const;
    void SetBit(int32_t BitNo, bool Value);
    int32_t CountSetBits() const;
    void SetAllBits();
    // Bit number of the Index-th set bit, counting from 0 (10428 when
    // Index is not below SetBitCount).
    int32_t GetSetBitNo(int32_t Index) const;
    // Number of set bits at 0..BitNo, minus 1 (10429 outside the bitmap).
    int32_t GetSetBitIndex(int32_t BitNo) const;
    bool FindFirstBit(bool Value, int32_t& BitNo) const;
    // From an edge (bit 0 forward, the last bit backward) or from the bit
    // after / before Current, the first set bit in the walking direction.
    bool FindSetBit(TBitSearchStart Start, TBitDirection Direction, int32_t& BitNo,
                    int32_t Current) const;

    // Stream form: int32 BitCount, int32 SetBitCount, ceil(BitCount / 8) bytes.
    void SaveToStream(TVDBStream& Stream) const;
    void LoadFromStream(TVDBStream& Stream);

    int32_t GetBitCount() const { return BitCount; }
    int32_t GetSetBitCount() const { return SetBitCount; }
    const unsigned char* GetBits() const { return Bits; }

private:
    int32_t ByteCount() const { return BitCount / 8 + (BitCount % 8 != 0 ? 1 : 0); }
    void CheckBitNo(int32_t BitNo, int32_t Code) const;
    // Bits 64 * Word .. 64 * Word + 63, bit 0 lowest; bits at or past
    // BitCount read as 0, whatever the last byte holds.
    uint64_t WordAt(int32_t Word) const;
    // The directory for the current bits, built when missing.
    const std::vector<int32_t>& Directory() const;
    void DropDirectory() { RankDirectory.clear(); }

    unsigned char* Bits = nullptr;
    int32_t BitCount = 0;
    int32_t SetBitCount = 0;
    // Entry B: the set bits below bit 512 * B; one entry per block plus one,
    // or empty when it must be rebuilt.
    mutable std::vector<int32_t> RankDirectory;
};

// The same bit order on any byte buffer, without bounds checks. Inline:
// every field read asks its record's null bit, a handful of instructions
// that a call would double.
inline bool IsBitSet(int32_t BitNo, const void* Buffer) {
    return (static_cast<const unsigned char*>(Buffer)[BitNo / 8] >> (BitNo % 8)) & 1u;
}
inline void SetBitValue(bool Value, int32_t BitNo, void* Buffer) {
    auto& Byte = static_cast<unsigned char*>(Buffer)[BitNo / 8];
    const auto Mask = static_cast<unsigned char>(1u << (BitNo % 8));
    Byte = Value ? (Byte | Mask) : (Byte & ~Mask);
}
