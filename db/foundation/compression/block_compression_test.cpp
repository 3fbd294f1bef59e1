// Block compression: round trips, the CRC, damaged blocks and foreign decoders.
#include "db/foundation/compression/block_compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TFreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using THeapBuffer = std::unique_ptr<void, TFreeDeleter>;

// Text-like data that compresses, with some variety so every coder works.
std::string SampleText(size_t size) {
    static const char* words[] = {"Abgas ",      "Messung ", "O2 ",     "CO2 ",  "Temperatur ",
                                  "Brennstoff ", "Heizöl ",  "Erdgas ", "20,9 ", "\r\n"};
    std::string text;
    uint32_t state = 7;
    while (text.size() < size) {
        state = state * 1664525u + 1013904223u;
        text += words[(state >> 24) % 10];
    }
    text.resize(size);
    return text;
}

std::string RandomBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::string Compress(uint8_t algorithm, uint8_t mode, const std::string& plain) {
    int32_t size = 0;
    void* out = nullptr;
    EXPECT_TRUE(CompressBuffer(algorithm, mode, plain.data(), size, out,
                               static_cast<int32_t>(plain.size())))
        << int(algorithm) << "/" << int(mode);
    THeapBuffer owner(out);
    return std::string(static_cast<const char*>(out), static_cast<size_t>(size));
}

// The plain bytes, or "<failed>".
std::string Decompress(uint8_t algorithm, const std::string& packed, int32_t expected) {
    int32_t size = expected;
    void* out = nullptr;
    if (!DecompressBuffer(algorithm, packed.data(), static_cast<int32_t>(packed.size()), size,
                          out)) {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(size, 0);
        return "<failed>";
    }
    THeapBuffer owner(out);
    return std::string(static_cast<const char*>(out), static_cast<size_t>(size));
}

TEST(BlockCompression, AlgorithmNames) {
    EXPECT_EQ(StrToCompressionAlgorithm("zlib"), 1);
    EXPECT_EQ(StrToCompressionAlgorithm("BZIP"), 2);
    EXPECT_EQ(StrToCompressionAlgorithm("Ppm"), 3);
    EXPECT_EQ(StrToCompressionAlgorithm("none"), 0);
    EXPECT_EQ(StrToCompressionAlgorithm(""), 0);
    EXPECT_EQ(StrToCompressionAlgorithm("zip"), 0);
}

TEST(BlockCompression, Crc32) {
    const char* check = "123456789";
    EXPECT_EQ(CRC32(0, check, 9), 0x2DFD2D88u);
    EXPECT_EQ(CRC32(0xFFFFFFFFu, check, 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
    // Running over pieces equals one pass; no data leaves the register alone.
    EXPECT_EQ(CRC32(CRC32(0, check, 4), check + 4, 5), 0x2DFD2D88u);
    EXPECT_EQ(CRC32(1234, nullptr, 9), 1234u);
    EXPECT_EQ(CRC32(1234, check, 0), 1234u);
}

TEST(BlockCompression, RoundTripsEveryAlgorithmAndMode) {
    const std::string text = SampleText(150000);
    for (uint8_t algorithm : {caZlib, caBzip}) {
        for (uint8_t mode = 1; mode <= 9; ++mode) {
            std::string packed = Compress(algorithm, mode, text);
            EXPECT_LT(packed.size(), text.size() / 2);
            EXPECT_EQ(Decompress(algorithm, packed, static_cast<int32_t>(text.size())), text)
                << int(algorithm) << "/" << int(mode);
        }
    }
}

TEST(BlockCompression, RefusesEmptyInputAndUnknownAlgorithms) {
    int32_t size = 99;
    void* out = nullptr;
    for (uint8_t algorithm : {0, 1, 2, 3, 4}) {
        EXPECT_FALSE(CompressBuffer(algorithm, 5, "x", size, out, 0));
        EXPECT_EQ(size, 0);
    }
    EXPECT_FALSE(CompressBuffer(0, 5, "abc", size, out, 3));
    EXPECT_FALSE(CompressBuffer(4, 5, "abc", size, out, 3));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Decompress(0, "abc", 3), "<failed>");
}

TEST(BlockCompression, IncompressibleInputGrowsTheOutput) {
    const std::string noise = RandomBytes(1000, 42);
    std::string packed = Compress(caZlib, 9, noise);
    EXPECT_GT(packed.size(), 1000u);
    EXPECT_EQ(Decompress(caZlib, packed, 1000), noise);
    const std::string big = RandomBytes(300000, 43);
    EXPECT_EQ(Decompress(caBzip, Compress(caBzip, 9, big), 300000), big);
}

// Damaged blocks must fail, promptly and within the expected size.
TEST(BlockCompression, DamagedBlocksFailWithoutGrowing) {
    const std::string text = SampleText(200000);
    for (uint8_t algorithm : {caZlib, caBzip}) {
        SCOPED_TRACE(int(algorithm));
        std::string packed = Compress(algorithm, 6, text);
        std::string cut = packed.substr(0, packed.size() - 7);
        EXPECT_EQ(Decompress(algorithm, cut, 200000), "<failed>");
        EXPECT_EQ(Decompress(algorithm, cut, 0), "<failed>");
        EXPECT_EQ(Decompress(algorithm, packed.substr(0, packed.size() / 2), 200000), "<failed>");
        // More data than the header promised is a damaged block, not a reason
        // to keep allocating.
        EXPECT_EQ(Decompress(algorithm, packed, 1000), "<failed>");
        // Without an expected size the block still decodes.
        EXPECT_EQ(Decompress(algorithm, packed, 0), text);
    }
}

TEST(BlockCompression, PresetDictionaryStreamFails) {
    // A zlib stream that asks for a preset dictionary: inflate answers
    // Z_NEED_DICT forever, which must end the decompression at once.
    const std::string dictionary = "Abgas Messung";
    const std::string plain = "Abgas Messung Abgas Messung";
    z_stream strm{};
    ASSERT_EQ(deflateInit(&strm, 6), Z_OK);
    ASSERT_EQ(deflateSetDictionary(&strm, reinterpret_cast<const Bytef*>(dictionary.data()),
                                   static_cast<uInt>(dictionary.size())),
              Z_OK);
    std::vector<Bytef> out(256);
    strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    strm.avail_in = static_cast<uInt>(plain.size());
    strm.next_out = out.data();
    strm.avail_out = static_cast<uInt>(out.size());
    ASSERT_EQ(deflate(&strm, Z_FINISH), Z_STREAM_END);
    std::string packed(reinterpret_cast<char*>(out.data()), strm.total_out);
    deflateEnd(&strm);
    EXPECT_EQ(Decompress(caZlib, packed, static_cast<int32_t>(plain.size())), "<failed>");
    EXPECT_EQ(Decompress(caZlib, packed, 0), "<failed>");
}

// Our blocks are plain zlib and bzip2 streams: Python's modules read them.
TEST(BlockCompression, ForeignDecodersReadOurBlocks) {
    if (std::system("python3 -c 'import zlib, bz2' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 with zlib and bz2 is not available";
    }
    const std::string text = SampleText(100000);
    char dir[] = "/tmp/vostral-blocksXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base(dir);
    std::ofstream(base + "/plain", std::ios::binary) << text;
    std::ofstream(base + "/zlib", std::ios::binary) << Compress(caZlib, 6, text);
    std::ofstream(base + "/bzip", std::ios::binary) << Compress(caBzip, 9, text);
    const std::string script =
        "import zlib, bz2, sys; d = sys.argv[1]; p = open(d + '/plain', 'rb').read(); "
        "ok = zlib.decompress(open(d + '/zlib', 'rb').read()) == p and "
        "bz2.decompress(open(d + '/bzip', 'rb').read()) == p; sys.exit(0 if ok else 1)";
    int status = std::system(("python3 -c \"" + script + "\" " + base).c_str());
    std::system(("rm -rf " + base).c_str());
    EXPECT_EQ(status, 0);
}

}  // namespace
