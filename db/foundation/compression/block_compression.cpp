// Block compression of BLOB blocks and internal files, and the format's CRC-32.
#include "db/foundation/compression/block_compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "db/foundation/compression/ppm_compressor.h"

namespace {

// Compresses and unpacks byte blocks with zlib, bzip2 or PPM and keeps a running CRC-32.
// CompressBuffer and DecompressBuffer check the arguments, pick a coder by number and turn a
// failure or exception into false with a null buffer and size 0. Each coder writes into its own
// THeapOutput, which frees its memory on an early return and gives it up through Release on
// success. OutSize has two roles when unpacking: the expected size going in, the real size coming
// out. The zlib and bzip2 decoders share OutputLimit, so a block cannot make them allocate without
// bound.
constexpr int32_t kGrowStep = 256;
// Deflate and bzip2 cannot expand data by more than about 1:1032 and 1:45899;
// when no expected size is given this caps what a damaged block may produce.
constexpr int64_t kMaxExpansion = 46000;

// Rounds up to a multiple of 256: 1 gives 256, 256 stays, 1112 gives 1280. The parameter is 64
// bits wide so that callers can add their margin before rounding.
int32_t RoundUp256(int64_t Size) {
    return static_cast<int32_t>((Size + 255) / 256 * 256);
}

// A growable C-heap output buffer, released unless handed over.
class THeapOutput {
public:
    ~THeapOutput() { std::free(Data); }
    // Sizes stay within int32_t because Capacity and the callers' OutSize have that type. If
    // realloc fails, Data still holds the old block, which the destructor frees. Newly gained
    // bytes are zeroed and bytes already written keep their offsets, though the block itself may
    // move.
    bool Reserve(int64_t capacity) {
        if (capacity > INT32_MAX) return false;
        void* Grown = std::realloc(Data, static_cast<size_t>(std::max<int64_t>(capacity, 1)));
        if (Grown == nullptr) return false;
        if (capacity > Capacity) {
            std::memset(static_cast<char*>(Grown) + Capacity, 0,
                        static_cast<size_t>(capacity - Capacity));
        }
        Data = Grown;
        Capacity = static_cast<int32_t>(capacity);
        return true;
    }
    // Trims to Size and gives the buffer to the caller.
    void* Release(int32_t Size) {
        // Size 0 is left out because realloc to zero bytes may free the block. If trimming fails,
        // the larger block is still valid and is handed over as it is.
        if (Size > 0 && Size < Capacity) {
            if (void* Trimmed = std::realloc(Data, static_cast<size_t>(Size))) Data = Trimmed;
        }
        void* Result = Data;
        // Clearing Data passes ownership to the caller; otherwise the destructor would free the
        // buffer just returned.
        Data = nullptr;
        Capacity = 0;
        return Result;
    }
    char* Bytes() { return static_cast<char*>(Data); }
    int32_t Capacity = 0;

private:
    void* Data = nullptr;
};

// ---- zlib -------------------------------------------------------------------------------

bool ZlibCompress(int Level, const void* In, int32_t InSize, int32_t& OutSize, void*& OutBuf) {
    THeapOutput Out;
    // Room for the input plus a tenth and 12 bytes: 1000 input bytes ask for 1112, rounded to
    // 1280.
    if (!Out.Reserve(RoundUp256(int64_t{InSize} + InSize / 10 + 12))) return false;
    z_stream Strm{};
    // Level comes straight from the caller's mode; zlib refuses values above 9, which ends here as
    // false.
    if (deflateInit(&Strm, Level) != Z_OK) return false;
    Strm.next_in = static_cast<Bytef*>(const_cast<void*>(In));
    Strm.avail_in = static_cast<uInt>(InSize);
    Strm.next_out = reinterpret_cast<Bytef*>(Out.Bytes());
    Strm.avail_out = static_cast<uInt>(Out.Capacity);
    int Result;
    while ((Result = deflate(&Strm, Z_FINISH)) != Z_STREAM_END) {
        // With Z_FINISH, Z_OK or Z_BUF_ERROR means that the output is full and the call must be
        // repeated with more room. Other negative codes are final. The loop is left by break, not
        // return, so that deflateEnd still runs.
        if (Result < 0 && Result != Z_BUF_ERROR) break;
        // Incompressible input: a little more room at the same offset.
        if (!Out.Reserve(int64_t{Out.Capacity} + kGrowStep)) {
            Result = Z_MEM_ERROR;
            break;
        }
        // Reserve may have moved the block, so the write position is rebuilt from the new base and
        // the bytes already produced.
        Strm.next_out = reinterpret_cast<Bytef*>(Out.Bytes() + Strm.total_out);
        Strm.avail_out = static_cast<uInt>(Out.Capacity - static_cast<int32_t>(Strm.total_out));
    }
    deflateEnd(&Strm);
    if (Result != Z_STREAM_END) return false;
    OutSize = static_cast<int32_t>(Strm.total_out);
    OutBuf = Out.Release(OutSize);
    return true;
}

// The output limit of a decompression: the expected size, or when none is
// given a cap by the largest expansion the formats allow.
int64_t OutputLimit(int32_t Expected, int32_t InSize) {
    // For a block of 100 bytes without an expected size the limit is 4,600,000; for 50,000 bytes
    // the product exceeds INT32_MAX and is cut to it.
    return Expected > 0 ? Expected : std::min<int64_t>(INT32_MAX, int64_t{InSize} * kMaxExpansion);
}

bool ZlibDecompress(const void* In, int32_t InSize, int32_t& OutSize, void*& OutBuf) {
    // One byte of room beyond the limit shows output that would exceed it.
    const int64_t Limit = OutputLimit(OutSize, InSize);
    // Growth step when no expected size is given: the packed size rounded up, so larger blocks
    // grow in larger steps.
    const int32_t Increment = RoundUp256(InSize);
    THeapOutput Out;
    // With an expected size of 1000 this reserves 1001 bytes at once. A correct stream then
    // reaches its end with a byte to spare, and the buffer never has to grow.
    if (!Out.Reserve(
            std::min<int64_t>(OutSize >= 1 ? int64_t{OutSize} + 1 : Increment, Limit + 1))) {
        return false;
    }
    z_stream Strm{};
    if (inflateInit(&Strm) != Z_OK) return false;
    Strm.next_in = static_cast<Bytef*>(const_cast<void*>(In));
    Strm.avail_in = static_cast<uInt>(InSize);
    bool Ok = false;
    for (;;) {
        Strm.next_out = reinterpret_cast<Bytef*>(Out.Bytes() + Strm.total_out);
        Strm.avail_out = static_cast<uInt>(Out.Capacity - static_cast<int32_t>(Strm.total_out));
        int Result = inflate(&Strm, Z_NO_FLUSH);
        if (Result == Z_STREAM_END) {
            // A stream can end properly and still have filled the spare byte, so the count is
            // checked against the limit here too.
            Ok = static_cast<int64_t>(Strm.total_out) <= Limit;
            break;
        }
        // A preset dictionary or an error: the block is damaged. Room left
        // over means the input ended before the stream did. Either way more
        // output room would not help.
        if ((Result != Z_OK && Result != Z_BUF_ERROR) || Strm.avail_out != 0) break;
        // A capacity above Limit means that the spare byte is already in use and full: the block
        // holds more than allowed.
        if (Out.Capacity > Limit) break;
        if (!Out.Reserve(std::min<int64_t>(int64_t{Out.Capacity} + Increment, Limit + 1))) break;
    }
    const int32_t Produced = static_cast<int32_t>(Strm.total_out);
    if (inflateEnd(&Strm) != Z_OK) Ok = false;
    if (!Ok) return false;
    OutSize = Produced;
    OutBuf = Out.Release(Produced);
    return true;
}

// ---- bzip2 ------------------------------------------------------------------------------

bool BzipCompress(int BlockSize, const void* In, int32_t InSize, int32_t& OutSize, void*& OutBuf) {
    THeapOutput Out;
    if (!Out.Reserve(RoundUp256(int64_t{InSize} + InSize / 10 + 12))) return false;
    bz_stream Strm{};
    // BlockSize comes from the caller's mode and must be 1 to 9, or bzip2 refuses it. The two
    // zeros select no diagnostic output and the default work factor.
    if (BZ2_bzCompressInit(&Strm, BlockSize, 0, 0) != BZ_OK) return false;
    Strm.next_in = static_cast<char*>(const_cast<void*>(In));
    Strm.avail_in = static_cast<unsigned>(InSize);
    int32_t Produced = 0;
    int Result;
    for (;;) {
        Strm.next_out = Out.Bytes() + Produced;
        Strm.avail_out = static_cast<unsigned>(Out.Capacity - Produced);
        Result = BZ2_bzCompress(&Strm, BZ_FINISH);
        // The low half of bzip2's 64-bit counter is enough, since Reserve keeps the output within
        // int32_t. Codes that are neither the end nor negative mean that more room is needed.
        Produced = static_cast<int32_t>(Strm.total_out_lo32);
        if (Result == BZ_STREAM_END || Result < 0) break;
        if (!Out.Reserve(int64_t{Out.Capacity} + kGrowStep)) {
            Result = BZ_MEM_ERROR;
            break;
        }
    }
    BZ2_bzCompressEnd(&Strm);
    if (Result != BZ_STREAM_END) return false;
    OutSize = Produced;
    OutBuf = Out.Release(Produced);
    return true;
}

// Follows the same steps as ZlibDecompress: a spare byte beyond the limit, growth only while the
// output is full, and success only at the stream's end.
bool BzipDecompress(const void* In, int32_t InSize, int32_t& OutSize, void*& OutBuf) {
    const int64_t Limit = OutputLimit(OutSize, InSize);
    const int32_t Increment = RoundUp256(InSize);
    THeapOutput Out;
    if (!Out.Reserve(
            std::min<int64_t>(OutSize != 0 ? int64_t{OutSize} + 1 : Increment, Limit + 1))) {
        return false;
    }
    bz_stream Strm{};
    if (BZ2_bzDecompressInit(&Strm, 0, 0) != BZ_OK) return false;
    Strm.next_in = static_cast<char*>(const_cast<void*>(In));
    Strm.avail_in = static_cast<unsigned>(InSize);
    bool Ok = false;
    int32_t Produced = 0;
    for (;;) {
        Strm.next_out = Out.Bytes() + Produced;
        Strm.avail_out = static_cast<unsigned>(Out.Capacity - Produced);
        int Result = BZ2_bzDecompress(&Strm);
        Produced = static_cast<int32_t>(Strm.total_out_lo32);
        if (Result == BZ_STREAM_END) {
            Ok = Produced <= Limit;
            break;
        }
        // An error, or input that ended before the stream's end (room left
        // over): growing the output would only spin.
        if (Result != BZ_OK || Strm.avail_out != 0) break;
        if (Out.Capacity > Limit) break;
        if (!Out.Reserve(std::min<int64_t>(int64_t{Out.Capacity} + Increment, Limit + 1))) break;
    }
    BZ2_bzDecompressEnd(&Strm);
    // A stream that unpacks to nothing counts as a failure, as DecompressBuffer also treats an
    // empty result.
    if (!Ok || Produced == 0) return false;
    OutSize = Produced;
    OutBuf = Out.Release(Produced);
    return true;
}

// ---- PPM ----------------------------------------------------------------------------------

constexpr int32_t kPpmOrders[9] = {2, 3, 4, 5, 7, 8, 10, 13, 16};
constexpr int32_t kPpmMemoryMiB[9] = {2, 3, 7, 16, 22, 25, 40, 100, 100};

bool PpmCompress(uint8_t Mode, const void* In, int32_t InSize, int32_t& OutSize, void*& OutBuf) {
    const auto* bytes = static_cast<const uint8_t*>(In);
    // The usual room first; data that does not shrink gets a second, larger try.
    for (int64_t capacity : {int64_t{InSize} + InSize / 20 + 50, int64_t{InSize} * 2 + 1024}) {
        // Declared inside the loop so that the first try's buffer is freed before the larger one
        // is allocated. For 1000 input bytes the tries have 1100 and 3024 bytes.
        THeapOutput Out;
        if (!Out.Reserve(std::min<int64_t>(capacity, INT32_MAX))) return false;
        int32_t Written =
            PpmEncodeBuffer(bytes, InSize, reinterpret_cast<uint8_t*>(Out.Bytes()), Out.Capacity,
                            PpmModelOrder(Mode), PpmModelMemoryMiB(Mode));
        if (Written > 0) {
            OutSize = Written;
            OutBuf = Out.Release(Written);
            return true;
        }
    }
    return false;
}

bool PpmDecompress(const void* In, int32_t InSize, int32_t& OutSize, void*& OutBuf) {
    // PPM needs the expected size, because it sets the decoder's whole output room; there is no
    // growing loop as in the other two.
    if (OutSize <= 0) return false;
    THeapOutput Out;
    if (!Out.Reserve(OutSize)) return false;
    int32_t Decoded = PpmDecodeBuffer(static_cast<const uint8_t*>(In), InSize,
                                      reinterpret_cast<uint8_t*>(Out.Bytes()), Out.Capacity);
    if (Decoded <= 0) return false;
    // The decoder may produce fewer bytes than expected; the caller then gets the smaller count.
    OutSize = Decoded;
    OutBuf = Out.Release(Decoded);
    return true;
}

}  // namespace

uint8_t StrToCompressionAlgorithm(std::string_view Name) {
    // The position in this table is the returned algorithm number, so the order must match
    // TCompressionAlgorithm. The names must stay in capitals, since only the caller's text is
    // converted.
    static const char* const Names[] = {"NONE", "ZLIB", "BZIP", "PPM"};
    for (uint8_t I = 0; I < 4; ++I) {
        std::string_view Candidate(Names[I]);
        // The sizes must be compared first: std::equal reads as many characters from Candidate as
        // Name has.
        if (Candidate.size() == Name.size() &&
            std::equal(Name.begin(), Name.end(), Candidate.begin(), [](char A, char B) {
                return std::toupper(static_cast<unsigned char>(A)) == B;
            })) {
            return I;
        }
    }
    return caNone;
}

int32_t PpmModelOrder(uint8_t Mode) {
    // Modes outside 1 to 9 take the nearest end: 0 gives order 2 and 12 gives order 16. Mode 5
    // gives order 7, with 22 MiB from the other table. Packing uses both values, so changing a
    // table changes the stream written for that mode.
    return kPpmOrders[std::clamp<int>(Mode, 1, 9) - 1];
}
int32_t PpmModelMemoryMiB(uint8_t Mode) {
    return kPpmMemoryMiB[std::clamp<int>(Mode, 1, 9) - 1];
}

bool CompressBuffer(uint8_t Algorithm, uint8_t Mode, const void* InBuf, int32_t& OutSize,
                    void*& OutBuf, int32_t InSize) {
    // Both outputs are reset before any check, so a refused call leaves no stale size or pointer
    // with the caller.
    OutSize = 0;
    OutBuf = nullptr;
    if (InSize <= 0 || InBuf == nullptr) return false;
    try {
        switch (Algorithm) {
            case caZlib:
                return ZlibCompress(Mode, InBuf, InSize, OutSize, OutBuf) && OutSize > 0;
            case caBzip:
                return BzipCompress(Mode, InBuf, InSize, OutSize, OutBuf) && OutSize > 0;
            case caPpm:
                return PpmCompress(Mode, InBuf, InSize, OutSize, OutBuf) && OutSize > 0;
            default:
                return false;
        }
    } catch (...) {
        std::free(OutBuf);
        OutBuf = nullptr;
        OutSize = 0;
        return false;
    }
}

bool DecompressBuffer(uint8_t Algorithm, const void* InBuf, int32_t InSize, int32_t& OutSize,
                      void*& OutBuf) {
    OutBuf = nullptr;
    // An expected size of 0 is accepted and means unknown, which zlib and bzip2 can handle; a
    // negative one is refused.
    if (InSize <= 0 || InBuf == nullptr || OutSize < 0) {
        OutSize = 0;
        return false;
    }
    bool Ok = false;
    try {
        switch (Algorithm) {
            case caZlib:
                Ok = ZlibDecompress(InBuf, InSize, OutSize, OutBuf);
                break;
            case caBzip:
                Ok = BzipDecompress(InBuf, InSize, OutSize, OutBuf);
                break;
            case caPpm:
                Ok = PpmDecompress(InBuf, InSize, OutSize, OutBuf);
                break;
            default:
                break;
        }
    } catch (...) {
        Ok = false;
    }
    // A failed coder leaves OutSize at the expected size, so it is reset here. A zlib stream with
    // no content succeeds with a buffer but size 0; that buffer is freed and the call fails.
    if (!Ok || OutSize <= 0) {
        std::free(OutBuf);
        OutBuf = nullptr;
        OutSize = 0;
        return false;
    }
    return true;
}

uint32_t CRC32(uint32_t Crc, const void* Buffer, int32_t Size) {
    // A start of 0 reaches zlib as 0xFFFFFFFF, which it inverts back to 0. The result can be
    // passed in as Crc for the next piece.
    if (Buffer == nullptr || Size <= 0) return Crc;
    // zlib's crc32 inverts on entry and exit; undo both to get the plain
    // register the stored checksums use.
    return static_cast<uint32_t>(crc32(Crc ^ 0xFFFFFFFFu, static_cast<const Bytef*>(Buffer),
                                       static_cast<uInt>(Size))) ^
           0xFFFFFFFFu;
}
