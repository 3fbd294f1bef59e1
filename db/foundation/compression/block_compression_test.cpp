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

// Tests the block compression through its public functions: names, checksum, round trips, refusals
// and damaged input. SampleText and RandomBytes make repeatable data, one compressible and one
// not. Compress and Decompress wrap the C-style buffers into strings, freeing each buffer through
// THeapBuffer, and Decompress turns a refusal into "<failed>" so that a test can compare a single
// value. Two tests go outside the wrappers: one builds a zlib stream by hand, the other lets
// Python read the blocks.
struct TFreeDeleter {
    void operator()(void* P) const { std::free(P); }
};
using THeapBuffer = std::unique_ptr<void, TFreeDeleter>;

// Text-like data that compresses, with some variety so every coder works.
std::string SampleText(size_t Size) {
    static const char* Words[] = {"Abgas ",      "Messung ", "O2 ",     "CO2 ",  "Temperatur ",
                                  "Brennstoff ", "Heizöl ",  "Erdgas ", "20,9 ", "\r\n"};
    std::string Text;
    // The fixed start value gives the same text on every run, so a failure can be repeated.
    uint32_t State = 7;
    while (Text.size() < Size) {
        State = State * 1664525u + 1013904223u;
        // The word is picked by the top byte, because the low bits of such a generator repeat
        // after short periods.
        Text += Words[(State >> 24) % 10];
    }
    // Cuts the last word where needed so that the length is exactly Size.
    Text.resize(Size);
    return Text;
}

// Equal seeds give equal bytes. The values are spread so evenly that the coders find nothing to
// shorten.
std::string RandomBytes(size_t Size, uint32_t Seed) {
    std::string Bytes(Size, '\0');
    for (char& C : Bytes) {
        Seed = Seed * 1664525u + 1013904223u;
        C = static_cast<char>(Seed >> 24);
    }
    return Bytes;
}

std::string Compress(uint8_t Algorithm, uint8_t Mode, const std::string& Plain) {
    int32_t Size = 0;
    void* Out = nullptr;
    EXPECT_TRUE(CompressBuffer(Algorithm, Mode, Plain.data(), Size, Out,
                               static_cast<int32_t>(Plain.size())))
        << int(Algorithm) << "/" << int(Mode);
    THeapBuffer Owner(Out);
    return std::string(static_cast<const char*>(Out), static_cast<size_t>(Size));
}

// The plain bytes, or "<failed>".
std::string Decompress(uint8_t Algorithm, const std::string& Packed, int32_t Expected) {
    // Goes in as the expected size and comes back as the real one; 0 asks for unpacking without a
    // known size.
    int32_t Size = Expected;
    void* Out = nullptr;
    if (!DecompressBuffer(Algorithm, Packed.data(), static_cast<int32_t>(Packed.size()), Size,
                          Out)) {
        // Every refusal that passes through this helper also checks that no buffer and no size are
        // left behind.
        EXPECT_EQ(Out, nullptr);
        EXPECT_EQ(Size, 0);
        return "<failed>";
    }
    THeapBuffer Owner(Out);
    return std::string(static_cast<const char*>(Out), static_cast<size_t>(Size));
}

TEST(BlockCompression, AlgorithmNames) {
    EXPECT_EQ(StrToCompressionAlgorithm("zlib"), 1);
    EXPECT_EQ(StrToCompressionAlgorithm("BZIP"), 2);
    EXPECT_EQ(StrToCompressionAlgorithm("Ppm"), 3);
    EXPECT_EQ(StrToCompressionAlgorithm("none"), 0);
    EXPECT_EQ(StrToCompressionAlgorithm(""), 0);
    // "zip" is as long as "PPM", so this gets past the length check and is refused by its letters.
    EXPECT_EQ(StrToCompressionAlgorithm("zip"), 0);
}

TEST(BlockCompression, Crc32) {
    const char* Check = "123456789";
    EXPECT_EQ(CRC32(0, Check, 9), 0x2DFD2D88u);
    // Starting with all ones and inverting the end gives the standard CRC-32, whose check value
    // for these nine digits is 0xCBF43926. The line above uses the bare register starting at 0.
    EXPECT_EQ(CRC32(0xFFFFFFFFu, Check, 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
    // Running over pieces equals one pass; no data leaves the register alone.
    EXPECT_EQ(CRC32(CRC32(0, Check, 4), Check + 4, 5), 0x2DFD2D88u);
    EXPECT_EQ(CRC32(1234, nullptr, 9), 1234u);
    EXPECT_EQ(CRC32(1234, Check, 0), 1234u);
}

TEST(BlockCompression, RoundTripsEveryAlgorithmAndMode) {
    const std::string Text = SampleText(150000);
    for (uint8_t Algorithm : {caZlib, caBzip}) {
        // Runs modes 1 to 9 for zlib and bzip2, 18 round trips in all. The packed text must also
        // be under 75,000 bytes, so a coder that merely stores its input would fail.
        for (uint8_t Mode = 1; Mode <= 9; ++Mode) {
            std::string Packed = Compress(Algorithm, Mode, Text);
            EXPECT_LT(Packed.size(), Text.size() / 2);
            EXPECT_EQ(Decompress(Algorithm, Packed, static_cast<int32_t>(Text.size())), Text)
                << int(Algorithm) << "/" << int(Mode);
        }
    }
}

TEST(BlockCompression, RefusesEmptyInputAndUnknownAlgorithms) {
    // Starts at 99 so that the first refused call must really write the 0.
    int32_t Size = 99;
    void* Out = nullptr;
    for (uint8_t Algorithm : {0, 1, 2, 3, 4}) {
        // The input pointer is valid but its size is 0, which is refused for known and unknown
        // algorithms alike.
        EXPECT_FALSE(CompressBuffer(Algorithm, 5, "x", Size, Out, 0));
        EXPECT_EQ(Size, 0);
    }
    EXPECT_FALSE(CompressBuffer(0, 5, "abc", Size, Out, 3));
    EXPECT_FALSE(CompressBuffer(4, 5, "abc", Size, Out, 3));
    EXPECT_EQ(Out, nullptr);
    EXPECT_EQ(Decompress(0, "abc", 3), "<failed>");
}

TEST(BlockCompression, IncompressibleInputGrowsTheOutput) {
    const std::string Noise = RandomBytes(1000, 42);
    std::string Packed = Compress(caZlib, 9, Noise);
    // Noise cannot be shortened, so the stream's own framing makes the result longer than the
    // input. It must still unpack exactly.
    EXPECT_GT(Packed.size(), 1000u);
    EXPECT_EQ(Decompress(caZlib, Packed, 1000), Noise);
    const std::string Big = RandomBytes(300000, 43);
    EXPECT_EQ(Decompress(caBzip, Compress(caBzip, 9, Big), 300000), Big);
}

// Damaged blocks must fail, promptly and within the expected size.
TEST(BlockCompression, DamagedBlocksFailWithoutGrowing) {
    const std::string Text = SampleText(200000);
    for (uint8_t Algorithm : {caZlib, caBzip}) {
        SCOPED_TRACE(int(Algorithm));
        std::string Packed = Compress(Algorithm, 6, Text);
        // Cutting 7 bytes removes the checksum at the end of either format, so the decoder runs
        // out of input before the stream's end.
        std::string Cut = Packed.substr(0, Packed.size() - 7);
        EXPECT_EQ(Decompress(Algorithm, Cut, 200000), "<failed>");
        // With no expected size the buffer may grow, so this checks that the loop stops once the
        // input is used up.
        EXPECT_EQ(Decompress(Algorithm, Cut, 0), "<failed>");
        EXPECT_EQ(Decompress(Algorithm, Packed.substr(0, Packed.size() / 2), 200000), "<failed>");
        // More data than the header promised is a damaged block, not a reason
        // to keep allocating.
        EXPECT_EQ(Decompress(Algorithm, Packed, 1000), "<failed>");
        // Without an expected size the block still decodes.
        EXPECT_EQ(Decompress(Algorithm, Packed, 0), Text);
    }
}

TEST(BlockCompression, PresetDictionaryStreamFails) {
    // A zlib stream that asks for a preset dictionary: inflate answers
    // Z_NEED_DICT forever, which must end the decompression at once.
    const std::string Dictionary = "Abgas Messung";
    const std::string Plain = "Abgas Messung Abgas Messung";
    z_stream Strm{};
    ASSERT_EQ(deflateInit(&Strm, 6), Z_OK);
    // The dictionary must be set after deflateInit and before the first deflate call, so that the
    // stream's header asks for it.
    ASSERT_EQ(deflateSetDictionary(&Strm, reinterpret_cast<const Bytef*>(Dictionary.data()),
                                   static_cast<uInt>(Dictionary.size())),
              Z_OK);
    // 256 bytes are ample for 27 input bytes, so a single deflate call finishes the stream.
    std::vector<Bytef> Out(256);
    Strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Plain.data()));
    Strm.avail_in = static_cast<uInt>(Plain.size());
    Strm.next_out = Out.data();
    Strm.avail_out = static_cast<uInt>(Out.size());
    ASSERT_EQ(deflate(&Strm, Z_FINISH), Z_STREAM_END);
    std::string Packed(reinterpret_cast<char*>(Out.data()), Strm.total_out);
    deflateEnd(&Strm);
    EXPECT_EQ(Decompress(caZlib, Packed, static_cast<int32_t>(Plain.size())), "<failed>");
    // Repeated without an expected size, where the loop would be free to grow the buffer if it
    // took the answer for a lack of room.
    EXPECT_EQ(Decompress(caZlib, Packed, 0), "<failed>");
}

// Our blocks are plain zlib and bzip2 streams: Python's modules read them.
TEST(BlockCompression, ForeignDecodersReadOurBlocks) {
    // Also skips where Python exists but lacks one of the two modules.
    if (std::system("python3 -c 'import zlib, bz2' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 with zlib and bz2 is not available";
    }
    const std::string Text = SampleText(100000);
    // A writable array, since mkdtemp replaces the X characters in place with the directory's
    // unique name.
    char Dir[] = "/tmp/vostral-blocksXXXXXX";
    ASSERT_NE(mkdtemp(Dir), nullptr);
    const std::string Base(Dir);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before Python opens them.
    std::ofstream(Base + "/plain", std::ios::binary) << Text;
    std::ofstream(Base + "/zlib", std::ios::binary) << Compress(caZlib, 6, Text);
    std::ofstream(Base + "/bzip", std::ios::binary) << Compress(caBzip, 9, Text);
    // The script uses only single quotes inside, because the command below wraps it in double
    // quotes for the shell. Its exit code is 0 only if both blocks unpack to the plain file.
    const std::string Script =
        "import zlib, bz2, sys; d = sys.argv[1]; p = open(d + '/plain', 'rb').read(); "
        "ok = zlib.decompress(open(d + '/zlib', 'rb').read()) == p and "
        "bz2.decompress(open(d + '/bzip', 'rb').read()) == p; sys.exit(0 if ok else 1)";
    int Status = std::system(("python3 -c \"" + Script + "\" " + Base).c_str());
    // The directory is removed before the status is checked.
    std::system(("rm -rf " + Base).c_str());
    EXPECT_EQ(Status, 0);
}

}  // namespace
