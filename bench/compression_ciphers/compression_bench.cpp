// Block compression throughput (MB/s of plain data) for zlib, bzip2 and PPM
// at modes 1, 5 and 9, compressing and decompressing one BLOB block of 1 MiB
// of text-like data.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "db/foundation/compression/block_compression.h"

namespace {

std::string BlockOfText() {
    static const char* words[] = {
        "Abgasverlust ", "Kohlenmonoxid ", "Sauerstoff ", "Taupunkt ", "Heizwert ",
        "Wirkungsgrad ", "Luftzahl ",      "12,5 ",       "-3 ",       "\r\n"};
    std::string text;
    uint32_t seed = 17;
    while (text.size() < (1u << 20)) {
        seed = seed * 1664525u + 1013904223u;
        text += words[(seed >> 20) % 10];
        if ((seed & 0x1F) == 0) text += std::to_string(seed % 1000);
    }
    text.resize(1u << 20);
    return text;
}

const std::string& Plain() {
    static const std::string plain = BlockOfText();
    return plain;
}

void BM_Compress(benchmark::State& state) {
    const auto algorithm = static_cast<uint8_t>(state.range(0));
    const auto mode = static_cast<uint8_t>(state.range(1));
    const std::string& plain = Plain();
    int32_t size = 0;
    for (auto _ : state) {
        void* out = nullptr;
        if (!CompressBuffer(algorithm, mode, plain.data(), size, out,
                            static_cast<int32_t>(plain.size()))) {
            state.SkipWithError("compression failed");
            break;
        }
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(plain.size());
}

void BM_Decompress(benchmark::State& state) {
    const auto algorithm = static_cast<uint8_t>(state.range(0));
    const auto mode = static_cast<uint8_t>(state.range(1));
    const std::string& plain = Plain();
    int32_t packedSize = 0;
    void* packed = nullptr;
    CompressBuffer(algorithm, mode, plain.data(), packedSize, packed,
                   static_cast<int32_t>(plain.size()));
    for (auto _ : state) {
        int32_t size = static_cast<int32_t>(plain.size());
        void* out = nullptr;
        if (!DecompressBuffer(algorithm, packed, packedSize, size, out)) {
            state.SkipWithError("decompression failed");
            break;
        }
        std::free(out);
    }
    std::free(packed);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

void Modes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"alg", "mode"});
    for (int algorithm : {1, 2, 3}) {
        for (int mode : {1, 5, 9}) b->Args({algorithm, mode});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Compress)->Apply(Modes);
BENCHMARK(BM_Decompress)->Apply(Modes);

}  // namespace

BENCHMARK_MAIN();
