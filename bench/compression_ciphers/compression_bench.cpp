// Block compression of one 1 MiB BLOB block of text-like data, both ways, at
// modes 1, 5 and 9, paired with the raw library call a program would make
// instead: compress2 / uncompress for zlib (mode = level), and
// BZ2_bzBuffToBuffCompress / Decompress for bzip2 (mode = block size in
// 100 KiB). PPM has no library to compare with and runs alone. Each side
// allocates its output per call.
#include <bzlib.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/machine_header.h"
#include "bench/common/paired_benchmarks.h"
#include "db/foundation/compression/block_compression.h"

namespace {

// Measures block compression and decompression of one fixed text, side by side with direct zlib
// and bzip2 calls. main registers a case for each algorithm, mode and direction, built from body
// factories that return closures. All bodies work on the same shared text, so both sides of a pair
// see identical input. Decompression bodies first pack that text outside the timed loop, with
// their own side's compressor. A failing call marks its run as an error, which keeps it out of the
// ratio table.
std::string BlockOfText() {
    static const char* words[] = {
        "Abgasverlust ", "Kohlenmonoxid ", "Sauerstoff ", "Taupunkt ", "Heizwert ",
        "Wirkungsgrad ", "Luftzahl ",      "12,5 ",       "-3 ",       "\r\n"};
    std::string text;
    uint32_t seed = 17;
    // The generator starts from a fixed seed, so each run builds the same text and its figures
    // stay comparable.
    while (text.size() < (1u << 20)) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the upper 12 bits, because the low bits of such a generator repeat after few
        // steps. A value of 4095 picks word 5.
        text += words[(seed >> 20) % 10];
        // The low five bits run through all 32 values before repeating, so a number of up to three
        // digits follows every 32nd word.
        if ((seed & 0x1F) == 0) text += std::to_string(seed % 1000);
    }
    // The last word may overshoot; cutting it gives exactly 1048576 bytes.
    text.resize(1u << 20);
    return text;
}

const std::string& Plain() {
    static const std::string plain = BlockOfText();
    return plain;
}

// Counts plain bytes in both directions, so compression and decompression rates share one scale:
// 50 iterations are 52428800 bytes, however small the packed block is.
void Rate(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Plain().size()));
}

paired::TBody Compress(uint8_t algorithm, uint8_t mode) {
    return [=](benchmark::State& state) {
        const std::string& plain = Plain();
        int32_t size = 0;
        for (auto _ : state) {
            void* out = nullptr;
            if (!CompressBuffer(algorithm, mode, plain.data(), size, out,
                                static_cast<int32_t>(plain.size()))) {
                // The library expects the loop to be left after an error is set, hence the break.
                state.SkipWithError("compression failed");
                break;
            }
            std::free(out);
        }
        Rate(state);
        // Packed size over plain size, so lower is better: 262144 packed bytes give 0.25. It is
        // unrelated to the time ratio in the table.
        state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(plain.size());
    };
}

paired::TBody Decompress(uint8_t algorithm, uint8_t mode) {
    return [=](benchmark::State& state) {
        const std::string& plain = Plain();
        int32_t packedSize = 0;
        void* packed = nullptr;
        // The library may call a body several times while it settles the iteration count. This
        // packing is repeated each time but stays outside the measured loop.
        CompressBuffer(algorithm, mode, plain.data(), packedSize, packed,
                       static_cast<int32_t>(plain.size()));
        for (auto _ : state) {
            // Set again on each pass, so no call starts from a size left by the one before.
            int32_t size = static_cast<int32_t>(plain.size());
            void* out = nullptr;
            if (!DecompressBuffer(algorithm, packed, packedSize, size, out)) {
                state.SkipWithError("decompression failed");
                break;
            }
            std::free(out);
        }
        // Also reached after a failure, since break only leaves the loop.
        std::free(packed);
        Rate(state);
    };
}

// The raw library calls, into a buffer allocated per call as ours does.
bool RawCompress(uint8_t algorithm, int mode, const std::string& plain, std::string& packed) {
    if (algorithm == 1) {
        // The worst-case size for this input. compress2 takes length as the room available and
        // replaces it with the bytes written, which the assign below relies on.
        uLongf length = compressBound(plain.size());
        auto* out = static_cast<Bytef*>(std::malloc(length));
        const bool ok = compress2(out, &length, reinterpret_cast<const Bytef*>(plain.data()),
                                  plain.size(), mode) == Z_OK;
        packed.assign(reinterpret_cast<char*>(out), length);
        std::free(out);
        return ok;
    }
    // Room for input that does not shrink: one percent plus 600 bytes, so 1048576 becomes 1059661.
    // As with zlib, the call overwrites length with the packed size.
    unsigned int length = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
    char* out = static_cast<char*>(std::malloc(length));
    const bool ok =
        BZ2_bzBuffToBuffCompress(out, &length, const_cast<char*>(plain.data()),
                                 static_cast<unsigned int>(plain.size()), mode, 0, 0) == BZ_OK;
    packed.assign(out, length);
    std::free(out);
    return ok;
}

// The caller must pass the original size, as it sets the output buffer's capacity. The unpacked
// bytes are dropped; only the library's status is returned.
bool RawDecompress(uint8_t algorithm, const std::string& packed, size_t size) {
    void* out = std::malloc(size);
    bool ok;
    if (algorithm == 1) {
        uLongf length = size;
        ok = uncompress(static_cast<Bytef*>(out), &length,
                        reinterpret_cast<const Bytef*>(packed.data()), packed.size()) == Z_OK;
    } else {
        unsigned int length = static_cast<unsigned int>(size);
        ok = BZ2_bzBuffToBuffDecompress(static_cast<char*>(out), &length,
                                        const_cast<char*>(packed.data()),
                                        static_cast<unsigned int>(packed.size()), 0, 0) == BZ_OK;
    }
    std::free(out);
    return ok;
}

paired::TBody RawCompressBody(uint8_t algorithm, int mode) {
    return [=](benchmark::State& state) {
        // Lives across iterations, so later passes can reuse its storage for the copied result.
        std::string packed;
        for (auto _ : state) {
            if (!RawCompress(algorithm, mode, Plain(), packed)) {
                state.SkipWithError("compression failed");
                break;
            }
        }
        Rate(state);
    };
}

paired::TBody RawDecompressBody(uint8_t algorithm, int mode) {
    return [=](benchmark::State& state) {
        std::string packed;
        RawCompress(algorithm, mode, Plain(), packed);
        for (auto _ : state) {
            if (!RawDecompress(algorithm, packed, Plain().size())) {
                state.SkipWithError("decompression failed");
                break;
            }
        }
        Rate(state);
    };
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before Main, which prints the header at its start.
    paired::AddHeaderLine(std::string("reference: zlib ") + zlibVersion() + ", bzip2 " + BZ2_bzlibVersion());
    // Indexed by algorithm number; the empty entry fills slot 0 so that 1 is zlib.
    const char* names[] = {"", "zlib", "bzip2", "PPM"};
    // Affects only the console's unit; the recorder converts times back to seconds.
    auto millis = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
    for (uint8_t algorithm : {1, 2, 3}) {
        for (uint8_t mode : {1, 5, 9}) {
            // Gives names such as "zlib/mode5", which follow "Compress/" or "Decompress/" and can
            // be picked with a filter.
            const std::string name = std::string(names[algorithm]) + "/mode" + std::to_string(mode);
            if (algorithm == 3) {
                paired::Alone("Compress/" + name, "no library", Compress(algorithm, mode),
                              paired::TClock::Cpu, millis);
                paired::Alone("Decompress/" + name, "no library", Decompress(algorithm, mode),
                              paired::TClock::Cpu, millis);
                continue;
            }
            const std::string raw = algorithm == 1 ? "compress2" : "BZ2_bzBuffToBuffCompress";
            const std::string rawBack =
                algorithm == 1 ? "uncompress" : "BZ2_bzBuffToBuffDecompress";
            paired::Pair("Compress/" + name, raw, Compress(algorithm, mode),
                         RawCompressBody(algorithm, mode), paired::TClock::Cpu, millis);
            paired::Pair("Decompress/" + name, rawBack, Decompress(algorithm, mode),
                         RawDecompressBody(algorithm, mode), paired::TClock::Cpu, millis);
        }
    }
    return paired::Main(argc, argv);
}
