// Pages per second enciphering and deciphering a 4096-byte page with each
// engine cipher type, through the keyed-cipher cache the page code uses, and
// with a fresh key schedule per page for comparison.
#include <benchmark/benchmark.h>

#include <vector>

#include "db/foundation/protection/cipher_types.h"

namespace {

void BM_EncipherPage(benchmark::State& state) {
    const auto type = static_cast<uint8_t>(state.range(0));
    std::vector<uint8_t> page(4096, 0x5A);
    for (auto _ : state) {
        if (!EncipherWithCipherType(type, page.data(), 4096, "Kennwort")) {
            state.SkipWithError("encipher failed");
            break;
        }
        benchmark::DoNotOptimize(page.data());
    }
    state.SetLabel(CipherTypeName(type));
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecipherPage(benchmark::State& state) {
    const auto type = static_cast<uint8_t>(state.range(0));
    std::vector<uint8_t> page(4096, 0x5A);
    for (auto _ : state) {
        DecipherWithCipherType(type, page.data(), 4096, "Kennwort");
        benchmark::DoNotOptimize(page.data());
    }
    state.SetLabel(CipherTypeName(type));
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EncipherPageFreshKey(benchmark::State& state) {
    const auto type = static_cast<uint8_t>(state.range(0));
    std::vector<uint8_t> page(4096, 0x5A);
    for (auto _ : state) {
        CreateEngineCipher(type, "Kennwort")->EncipherBuffer(page.data(), page.data(), 4096);
        benchmark::DoNotOptimize(page.data());
    }
    state.SetLabel(CipherTypeName(type));
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EncipherPage)->DenseRange(0, EngineCipherTypeCount - 1);
BENCHMARK(BM_DecipherPage)->DenseRange(0, EngineCipherTypeCount - 1);
BENCHMARK(BM_EncipherPageFreshKey)->DenseRange(0, EngineCipherTypeCount - 1);

}  // namespace

BENCHMARK_MAIN();
