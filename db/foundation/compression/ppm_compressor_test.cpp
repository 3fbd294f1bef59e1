// PPM variant G: info word, round trips in every mode, model restarts and
// damaged input.
#include "db/foundation/compression/ppm_compressor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/compression/block_compression.h"

namespace {

std::vector<uint8_t> Text(size_t size, uint32_t seed = 3) {
    static const char* words[] = {
        "Abgasverlust ", "Kohlenmonoxid ", "Sauerstoff ", "Taupunkt ", "Heizwert ",
        "Wirkungsgrad ", "Luftzahl ",      "12,5 ",       "-3 ",       "\r\n"};
    std::vector<uint8_t> text;
    while (text.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        for (const char* c = words[(seed >> 20) % 10]; *c; ++c) text.push_back(*c);
        if ((seed & 0xF) == 0) text.push_back(static_cast<uint8_t>(seed >> 8));
    }
    text.resize(size);
    return text;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& plain, int order, int memory,
                            int32_t* restarts = nullptr) {
    std::vector<uint8_t> out(plain.size() + plain.size() / 20 + 50);
    int32_t n = PpmEncodeBuffer(plain.data(), static_cast<int32_t>(plain.size()), out.data(),
                                static_cast<int32_t>(out.size()), order, memory, restarts);
    EXPECT_GT(n, 0);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& packed, size_t capacity) {
    std::vector<uint8_t> out(capacity);
    int32_t n = PpmDecodeBuffer(packed.data(), static_cast<int32_t>(packed.size()), out.data(),
                                static_cast<int32_t>(out.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

TEST(PpmCompressor, InfoWord) {
    EXPECT_EQ(PpmInfoWord(7, 22), 0x6156u);
    std::vector<uint8_t> packed = Encode(Text(1000), PpmModelOrder(5), PpmModelMemoryMiB(5));
    ASSERT_GE(packed.size(), 4u);
    EXPECT_EQ(packed[0], 0x56);
    EXPECT_EQ(packed[1], 0x61);
    EXPECT_EQ(packed[2], 0x00);
    EXPECT_EQ(packed[3], 0x00);
}

TEST(PpmCompressor, OneByte) {
    std::vector<uint8_t> packed = Encode({'x'}, 2, 2);
    // Info word, the byte with the end mark, the four flush bytes.
    EXPECT_GE(packed.size(), 9u);
    EXPECT_LE(packed.size(), 12u);
    EXPECT_EQ(Decode(packed, 1), std::vector<uint8_t>{'x'});
}

TEST(PpmCompressor, RoundTripsEveryMode) {
    const std::vector<uint8_t> text = Text(200000);
    for (uint8_t mode = 1; mode <= 9; ++mode) {
        SCOPED_TRACE(int(mode));
        int32_t size = 0;
        void* packed = nullptr;
        ASSERT_TRUE(CompressBuffer(caPpm, mode, text.data(), size, packed,
                                   static_cast<int32_t>(text.size())));
        EXPECT_LT(size, static_cast<int32_t>(text.size() / 3));
        int32_t plainSize = static_cast<int32_t>(text.size());
        void* plain = nullptr;
        ASSERT_TRUE(DecompressBuffer(caPpm, packed, size, plainSize, plain));
        ASSERT_EQ(plainSize, static_cast<int32_t>(text.size()));
        EXPECT_EQ(std::memcmp(plain, text.data(), text.size()), 0);
        std::free(packed);
        std::free(plain);
    }
}

TEST(PpmCompressor, IncompressibleAndBinaryData) {
    std::vector<uint8_t> noise(100000);
    uint32_t seed = 99;
    for (uint8_t& b : noise) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    std::vector<uint8_t> zeros(100000, 0);
    for (const auto* data : {&noise, &zeros}) {
        int32_t size = 0;
        void* packed = nullptr;
        ASSERT_TRUE(CompressBuffer(caPpm, 4, data->data(), size, packed,
                                   static_cast<int32_t>(data->size())));
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(packed),
                                   static_cast<uint8_t*>(packed) + size);
        std::free(packed);
        EXPECT_EQ(Decode(bytes, data->size()), *data);
    }
}

TEST(PpmCompressor, ModelRestartsWhenMemoryRunsOut) {
    // Mode 1 (order 2, 2 MiB) over 10 MiB with a wide alphabet fills the
    // model memory several times.
    std::vector<uint8_t> data = Text(10 << 20, 11);
    uint32_t seed = 5;
    for (size_t i = 0; i < data.size(); i += 3) {
        seed = seed * 1664525u + 1013904223u;
        data[i] = static_cast<uint8_t>(seed >> 24);
    }
    int32_t restarts = 0;
    std::vector<uint8_t> packed = Encode(data, PpmModelOrder(1), PpmModelMemoryMiB(1), &restarts);
    EXPECT_GT(restarts, 0);
    EXPECT_EQ(Decode(packed, data.size()), data);
}

TEST(PpmCompressor, RefusesOtherVariantsAndDamagedData) {
    std::vector<uint8_t> text = Text(50000);
    std::vector<uint8_t> packed = Encode(text, 5, 16);
    // Variant H in bits 12-15.
    std::vector<uint8_t> variantH = packed;
    variantH[1] = static_cast<uint8_t>((variantH[1] & 0x0F) | 0x70);
    EXPECT_TRUE(Decode(variantH, text.size()).empty());
    // Fewer plain bytes expected than the data holds.
    EXPECT_TRUE(Decode(packed, text.size() - 1).empty());
    // Output that does not fit is refused, not written past the buffer.
    std::vector<uint8_t> small(60);
    EXPECT_EQ(
        PpmEncodeBuffer(text.data(), static_cast<int32_t>(text.size()), small.data(), 60, 5, 16),
        0);
    // Flipped and cut data decode to something else or fail, never crash.
    for (size_t at : {size_t{5}, size_t{100}, packed.size() / 2, packed.size() - 3}) {
        std::vector<uint8_t> damaged = packed;
        damaged[at] ^= 0x5A;
        std::vector<uint8_t> out = Decode(damaged, text.size());
        EXPECT_LE(out.size(), text.size());
    }
    std::vector<uint8_t> cut(packed.begin(), packed.begin() + packed.size() / 2);
    EXPECT_NE(Decode(cut, text.size()), text);
}

}  // namespace
