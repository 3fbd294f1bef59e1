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

constexpr int32_t kGrowStep = 256;
// Deflate and bzip2 cannot expand data by more than about 1:1032 and 1:45899;
// when no expected size is given this caps what a damaged block may produce.
constexpr int64_t kMaxExpansion = 46000;

int32_t RoundUp256(int64_t size) {
    return static_cast<int32_t>((size + 255) / 256 * 256);
}

// A growable C-heap output buffer, released unless handed over.
class THeapOutput {
public:
    ~THeapOutput() { std::free(Data); }
    bool Reserve(int64_t capacity) {
        if (capacity > INT32_MAX) return false;
        void* grown = std::realloc(Data, static_cast<size_t>(std::max<int64_t>(capacity, 1)));
        if (grown == nullptr) return false;
        if (capacity > Capacity) {
            std::memset(static_cast<char*>(grown) + Capacity, 0,
                        static_cast<size_t>(capacity - Capacity));
        }
        Data = grown;
        Capacity = static_cast<int32_t>(capacity);
        return true;
    }
    // Trims to Size and gives the buffer to the caller.
    void* Release(int32_t size) {
        if (size > 0 && size < Capacity) {
            if (void* trimmed = std::realloc(Data, static_cast<size_t>(size))) Data = trimmed;
        }
        void* result = Data;
        Data = nullptr;
        Capacity = 0;
        return result;
    }
    char* Bytes() { return static_cast<char*>(Data); }
    int32_t Capacity = 0;

private:
    void* Data = nullptr;
};

// ---- zlib -------------------------------------------------------------------------------

bool ZlibCompress(int level, const void* in, int32_t inSize, int32_t& outSize, void*& outBuf) {
    THeapOutput out;
    if (!out.Reserve(RoundUp256(int64_t{inSize} + inSize / 10 + 12))) return false;
    z_stream strm{};
    if (deflateInit(&strm, level) != Z_OK) return false;
    strm.next_in = static_cast<Bytef*>(const_cast<void*>(in));
    strm.avail_in = static_cast<uInt>(inSize);
    strm.next_out = reinterpret_cast<Bytef*>(out.Bytes());
    strm.avail_out = static_cast<uInt>(out.Capacity);
    int result;
    while ((result = deflate(&strm, Z_FINISH)) != Z_STREAM_END) {
        if (result < 0 && result != Z_BUF_ERROR) break;
        // Incompressible input: a little more room at the same offset.
        if (!out.Reserve(int64_t{out.Capacity} + kGrowStep)) {
            result = Z_MEM_ERROR;
            break;
        }
        strm.next_out = reinterpret_cast<Bytef*>(out.Bytes() + strm.total_out);
        strm.avail_out = static_cast<uInt>(out.Capacity - static_cast<int32_t>(strm.total_out));
    }
    deflateEnd(&strm);
    if (result != Z_STREAM_END) return false;
    outSize = static_cast<int32_t>(strm.total_out);
    outBuf = out.Release(outSize);
    return true;
}

// The output limit of a decompression: the expected size, or when none is
// given a cap by the largest expansion the formats allow.
int64_t OutputLimit(int32_t expected, int32_t inSize) {
    return expected > 0 ? expected : std::min<int64_t>(INT32_MAX, int64_t{inSize} * kMaxExpansion);
}

bool ZlibDecompress(const void* in, int32_t inSize, int32_t& outSize, void*& outBuf) {
    // One byte of room beyond the limit shows output that would exceed it.
    const int64_t limit = OutputLimit(outSize, inSize);
    const int32_t increment = RoundUp256(inSize);
    THeapOutput out;
    if (!out.Reserve(
            std::min<int64_t>(outSize >= 1 ? int64_t{outSize} + 1 : increment, limit + 1))) {
        return false;
    }
    z_stream strm{};
    if (inflateInit(&strm) != Z_OK) return false;
    strm.next_in = static_cast<Bytef*>(const_cast<void*>(in));
    strm.avail_in = static_cast<uInt>(inSize);
    bool ok = false;
    for (;;) {
        strm.next_out = reinterpret_cast<Bytef*>(out.Bytes() + strm.total_out);
        strm.avail_out = static_cast<uInt>(out.Capacity - static_cast<int32_t>(strm.total_out));
        int result = inflate(&strm, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            ok = static_cast<int64_t>(strm.total_out) <= limit;
            break;
        }
        // A preset dictionary or an error: the block is damaged. Room left
        // over means the input ended before the stream did. Either way more
        // output room would not help.
        if ((result != Z_OK && result != Z_BUF_ERROR) || strm.avail_out != 0) break;
        if (out.Capacity > limit) break;
        if (!out.Reserve(std::min<int64_t>(int64_t{out.Capacity} + increment, limit + 1))) break;
    }
    const int32_t produced = static_cast<int32_t>(strm.total_out);
    if (inflateEnd(&strm) != Z_OK) ok = false;
    if (!ok) return false;
    outSize = produced;
    outBuf = out.Release(produced);
    return true;
}

// ---- bzip2 ------------------------------------------------------------------------------

bool BzipCompress(int blockSize, const void* in, int32_t inSize, int32_t& outSize, void*& outBuf) {
    THeapOutput out;
    if (!out.Reserve(RoundUp256(int64_t{inSize} + inSize / 10 + 12))) return false;
    bz_stream strm{};
    if (BZ2_bzCompressInit(&strm, blockSize, 0, 0) != BZ_OK) return false;
    strm.next_in = static_cast<char*>(const_cast<void*>(in));
    strm.avail_in = static_cast<unsigned>(inSize);
    int32_t produced = 0;
    int result;
    for (;;) {
        strm.next_out = out.Bytes() + produced;
        strm.avail_out = static_cast<unsigned>(out.Capacity - produced);
        result = BZ2_bzCompress(&strm, BZ_FINISH);
        produced = static_cast<int32_t>(strm.total_out_lo32);
        if (result == BZ_STREAM_END || result < 0) break;
        if (!out.Reserve(int64_t{out.Capacity} + kGrowStep)) {
            result = BZ_MEM_ERROR;
            break;
        }
    }
    BZ2_bzCompressEnd(&strm);
    if (result != BZ_STREAM_END) return false;
    outSize = produced;
    outBuf = out.Release(produced);
    return true;
}

bool BzipDecompress(const void* in, int32_t inSize, int32_t& outSize, void*& outBuf) {
    const int64_t limit = OutputLimit(outSize, inSize);
    const int32_t increment = RoundUp256(inSize);
    THeapOutput out;
    if (!out.Reserve(
            std::min<int64_t>(outSize != 0 ? int64_t{outSize} + 1 : increment, limit + 1))) {
        return false;
    }
    bz_stream strm{};
    if (BZ2_bzDecompressInit(&strm, 0, 0) != BZ_OK) return false;
    strm.next_in = static_cast<char*>(const_cast<void*>(in));
    strm.avail_in = static_cast<unsigned>(inSize);
    bool ok = false;
    int32_t produced = 0;
    for (;;) {
        strm.next_out = out.Bytes() + produced;
        strm.avail_out = static_cast<unsigned>(out.Capacity - produced);
        int result = BZ2_bzDecompress(&strm);
        produced = static_cast<int32_t>(strm.total_out_lo32);
        if (result == BZ_STREAM_END) {
            ok = produced <= limit;
            break;
        }
        // An error, or input that ended before the stream's end (room left
        // over): growing the output would only spin.
        if (result != BZ_OK || strm.avail_out != 0) break;
        if (out.Capacity > limit) break;
        if (!out.Reserve(std::min<int64_t>(int64_t{out.Capacity} + increment, limit + 1))) break;
    }
    BZ2_bzDecompressEnd(&strm);
    if (!ok || produced == 0) return false;
    outSize = produced;
    outBuf = out.Release(produced);
    return true;
}

// ---- PPM ----------------------------------------------------------------------------------

constexpr int32_t kPpmOrders[9] = {2, 3, 4, 5, 7, 8, 10, 13, 16};
constexpr int32_t kPpmMemoryMiB[9] = {2, 3, 7, 16, 22, 25, 40, 100, 100};

bool PpmCompress(uint8_t mode, const void* in, int32_t inSize, int32_t& outSize, void*& outBuf) {
    const auto* bytes = static_cast<const uint8_t*>(in);
    // The usual room first; data that does not shrink gets a second, larger try.
    for (int64_t capacity : {int64_t{inSize} + inSize / 20 + 50, int64_t{inSize} * 2 + 1024}) {
        THeapOutput out;
        if (!out.Reserve(std::min<int64_t>(capacity, INT32_MAX))) return false;
        int32_t written =
            PpmEncodeBuffer(bytes, inSize, reinterpret_cast<uint8_t*>(out.Bytes()), out.Capacity,
                            PpmModelOrder(mode), PpmModelMemoryMiB(mode));
        if (written > 0) {
            outSize = written;
            outBuf = out.Release(written);
            return true;
        }
    }
    return false;
}

bool PpmDecompress(const void* in, int32_t inSize, int32_t& outSize, void*& outBuf) {
    if (outSize <= 0) return false;
    THeapOutput out;
    if (!out.Reserve(outSize)) return false;
    int32_t decoded = PpmDecodeBuffer(static_cast<const uint8_t*>(in), inSize,
                                      reinterpret_cast<uint8_t*>(out.Bytes()), out.Capacity);
    if (decoded <= 0) return false;
    outSize = decoded;
    outBuf = out.Release(decoded);
    return true;
}

}  // namespace

uint8_t StrToCompressionAlgorithm(std::string_view name) {
    static const char* const names[] = {"NONE", "ZLIB", "BZIP", "PPM"};
    for (uint8_t i = 0; i < 4; ++i) {
        std::string_view candidate(names[i]);
        if (candidate.size() == name.size() &&
            std::equal(name.begin(), name.end(), candidate.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == b;
            })) {
            return i;
        }
    }
    return caNone;
}

int32_t PpmModelOrder(uint8_t mode) {
    return kPpmOrders[std::clamp<int>(mode, 1, 9) - 1];
}
int32_t PpmModelMemoryMiB(uint8_t mode) {
    return kPpmMemoryMiB[std::clamp<int>(mode, 1, 9) - 1];
}

bool CompressBuffer(uint8_t algorithm, uint8_t mode, const void* inBuf, int32_t& outSize,
                    void*& outBuf, int32_t inSize) {
    outSize = 0;
    outBuf = nullptr;
    if (inSize <= 0 || inBuf == nullptr) return false;
    try {
        switch (algorithm) {
            case caZlib:
                return ZlibCompress(mode, inBuf, inSize, outSize, outBuf) && outSize > 0;
            case caBzip:
                return BzipCompress(mode, inBuf, inSize, outSize, outBuf) && outSize > 0;
            case caPpm:
                return PpmCompress(mode, inBuf, inSize, outSize, outBuf) && outSize > 0;
            default:
                return false;
        }
    } catch (...) {
        std::free(outBuf);
        outBuf = nullptr;
        outSize = 0;
        return false;
    }
}

bool DecompressBuffer(uint8_t algorithm, const void* inBuf, int32_t inSize, int32_t& outSize,
                      void*& outBuf) {
    outBuf = nullptr;
    if (inSize <= 0 || inBuf == nullptr || outSize < 0) {
        outSize = 0;
        return false;
    }
    bool ok = false;
    try {
        switch (algorithm) {
            case caZlib:
                ok = ZlibDecompress(inBuf, inSize, outSize, outBuf);
                break;
            case caBzip:
                ok = BzipDecompress(inBuf, inSize, outSize, outBuf);
                break;
            case caPpm:
                ok = PpmDecompress(inBuf, inSize, outSize, outBuf);
                break;
            default:
                break;
        }
    } catch (...) {
        ok = false;
    }
    if (!ok || outSize <= 0) {
        std::free(outBuf);
        outBuf = nullptr;
        outSize = 0;
        return false;
    }
    return true;
}

uint32_t CRC32(uint32_t crc, const void* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return crc;
    // zlib's crc32 inverts on entry and exit; undo both to get the plain
    // register the stored checksums use.
    return static_cast<uint32_t>(crc32(crc ^ 0xFFFFFFFFu, static_cast<const Bytef*>(buffer),
                                       static_cast<uInt>(size))) ^
           0xFFFFFFFFu;
}
