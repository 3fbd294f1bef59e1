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

// The same Size and Seed give the same bytes on every run, so a failing round trip can be
// repeated.
std::vector<uint8_t> Text(size_t Size, uint32_t Seed = 3) {
    static const char* Words[] = {
        "Abgasverlust ", "Kohlenmonoxid ", "Sauerstoff ", "Taupunkt ", "Heizwert ",
        "Wirkungsgrad ", "Luftzahl ",      "12,5 ",       "-3 ",       "\r\n"};
    std::vector<uint8_t> text;
    while (text.size() < Size) {
        Seed = Seed * 1664525u + 1013904223u;
        for (const char* C = Words[(Seed >> 20) % 10]; *C; ++C) text.push_back(*C);
        // The low four bits of Seed run through a 16-step cycle, so every 16th word is followed by
        // one extra byte of any value, which takes the data beyond the plain word list.
        if ((Seed & 0xF) == 0) text.push_back(static_cast<uint8_t>(Seed >> 8));
    }
    // The loop stops only after a whole word, so the excess is cut to give exactly Size bytes.
    text.resize(Size);
    return text;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& Plain, int Order, int Memory,
                            int32_t* Restarts = nullptr) {
    // Room for input that does not shrink: one plain byte gets 1 + 0 + 50 = 51 bytes, enough for
    // the info word and flush that outweigh it.
    std::vector<uint8_t> Out(Plain.size() + Plain.size() / 20 + 50);
    int32_t N = PpmEncodeBuffer(Plain.data(), static_cast<int32_t>(Plain.size()), Out.data(),
                                static_cast<int32_t>(Out.size()), Order, Memory, Restarts);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a failure N
    // is 0 and the caller gets an empty vector.
    EXPECT_GT(N, 0);
    Out.resize(static_cast<size_t>(N));
    return Out;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& Packed, size_t Capacity) {
    std::vector<uint8_t> Out(Capacity);
    int32_t N = PpmDecodeBuffer(Packed.data(), static_cast<int32_t>(Packed.size()), Out.data(),
                                static_cast<int32_t>(Out.size()));
    // A refused decode returns 0 and so becomes an empty vector, which the refusal tests look for.
    Out.resize(static_cast<size_t>(N));
    return Out;
}

TEST(PpmCompressor, InfoWord) {
    // Order 7 gives 6, 22 MiB gives 21 << 4 = 0x150 and the variant gives 0x6000, together 0x6156.
    EXPECT_EQ(PpmInfoWord(7, 22), 0x6156u);
    std::vector<uint8_t> Packed = Encode(Text(1000), PpmModelOrder(5), PpmModelMemoryMiB(5));
    ASSERT_GE(Packed.size(), 4u);
    // Low byte first. These bytes also pin mode 5 to order 7 and 22 MiB, since stored blocks carry
    // them.
    EXPECT_EQ(Packed[0], 0x56);
    EXPECT_EQ(Packed[1], 0x61);
    EXPECT_EQ(Packed[2], 0x00);
    EXPECT_EQ(Packed[3], 0x00);
}

TEST(PpmCompressor, OneByte) {
    std::vector<uint8_t> Packed = Encode({'x'}, 2, 2);
    // Info word, the byte with the end mark, the four flush bytes.
    EXPECT_GE(Packed.size(), 9u);
    // Eight bytes are fixed, which leaves at most four for the coded byte and its end mark.
    EXPECT_LE(Packed.size(), 12u);
    // A capacity of exactly one byte shows that the end mark takes no room in the output.
    EXPECT_EQ(Decode(Packed, 1), std::vector<uint8_t>{'x'});
}

TEST(PpmCompressor, RoundTripsEveryMode) {
    const std::vector<uint8_t> text = Text(200000);
    for (uint8_t Mode = 1; Mode <= 9; ++Mode) {
        SCOPED_TRACE(int(Mode));
        int32_t Size = 0;
        void* Packed = nullptr;
        ASSERT_TRUE(CompressBuffer(caPpm, Mode, text.data(), Size, Packed,
                                   static_cast<int32_t>(text.size())));
        EXPECT_LT(Size, static_cast<int32_t>(text.size() / 3));
        int32_t PlainSize = static_cast<int32_t>(text.size());
        void* Plain = nullptr;
        ASSERT_TRUE(DecompressBuffer(caPpm, Packed, Size, PlainSize, Plain));
        ASSERT_EQ(PlainSize, static_cast<int32_t>(text.size()));
        EXPECT_EQ(std::memcmp(Plain, text.data(), text.size()), 0);
        std::free(Packed);
        std::free(Plain);
    }
}

TEST(PpmCompressor, IncompressibleAndBinaryData) {
    std::vector<uint8_t> Noise(100000);
    uint32_t Seed = 99;
    for (uint8_t& B : Noise) {
        Seed = Seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of this generator repeat after short cycles,
        // which the model could learn.
        B = static_cast<uint8_t>(Seed >> 24);
    }
    std::vector<uint8_t> Zeros(100000, 0);
    for (const auto* Data : {&Noise, &Zeros}) {
        int32_t Size = 0;
        void* Packed = nullptr;
        ASSERT_TRUE(CompressBuffer(caPpm, 4, Data->data(), Size, Packed,
                                   static_cast<int32_t>(Data->size())));
        std::vector<uint8_t> Bytes(static_cast<uint8_t*>(Packed),
                                   static_cast<uint8_t*>(Packed) + Size);
        std::free(Packed);
        EXPECT_EQ(Decode(Bytes, Data->size()), *Data);
    }
}

TEST(PpmCompressor, ModelRestartsWhenMemoryRunsOut) {
    // Mode 1 (order 2, 2 MiB) over 10 MiB with a wide alphabet fills the
    // model memory several times.
    std::vector<uint8_t> Data = Text(10 << 20, 11);
    uint32_t Seed = 5;
    // Noise in every third byte breaks up the repeated words, so new contexts keep filling the
    // model.
    for (size_t I = 0; I < Data.size(); I += 3) {
        Seed = Seed * 1664525u + 1013904223u;
        Data[I] = static_cast<uint8_t>(Seed >> 24);
    }
    int32_t Restarts = 0;
    std::vector<uint8_t> Packed = Encode(Data, PpmModelOrder(1), PpmModelMemoryMiB(1), &Restarts);
    EXPECT_GT(Restarts, 0);
    // The decoder is not told of the restarts; it has to make them at the same points as the
    // encoder, or the rest of the data would differ.
    EXPECT_EQ(Decode(Packed, Data.size()), Data);
}

TEST(PpmCompressor, RefusesOtherVariantsAndDamagedData) {
    std::vector<uint8_t> text = Text(50000);
    std::vector<uint8_t> Packed = Encode(text, 5, 16);
    // Variant H in bits 12-15.
    std::vector<uint8_t> VariantH = Packed;
    // Only the variant nibble changes; the memory bits in the low nibble stay valid, so the
    // refusal can only come from the variant.
    VariantH[1] = static_cast<uint8_t>((VariantH[1] & 0x0F) | 0x70);
    EXPECT_TRUE(Decode(VariantH, text.size()).empty());
    // Fewer plain bytes expected than the data holds.
    EXPECT_TRUE(Decode(Packed, text.size() - 1).empty());
    // Output that does not fit is refused, not written past the buffer.
    std::vector<uint8_t> Small(60);
    EXPECT_EQ(
        PpmEncodeBuffer(text.data(), static_cast<int32_t>(text.size()), Small.data(), 60, 5, 16),
        0);
    // Flipped and cut data decode to something else or fail, never crash.
    for (size_t At : {size_t{5}, size_t{100}, Packed.size() / 2, Packed.size() - 3}) {
        std::vector<uint8_t> Damaged = Packed;
        Damaged[At] ^= 0x5A;
        std::vector<uint8_t> Out = Decode(Damaged, text.size());
        EXPECT_LE(Out.size(), text.size());
    }
    std::vector<uint8_t> Cut(Packed.begin(), Packed.begin() + Packed.size() / 2);
    // The end mark is lost with the second half, so the result is open, but it must not equal the
    // whole text.
    EXPECT_NE(Decode(Cut, text.size()), text);
}

}  // namespace
