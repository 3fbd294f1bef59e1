// Speed of the foundation pieces the engine calls per record or per page:
// stream writes and copies, bitmap rank/select, value arithmetic, keyword
// lookup and date parsing.
#include <benchmark/benchmark.h>

#include <vector>

#include "db/foundation/containers/bits_array.h"
#include "db/foundation/values/date_formater.h"
#include "db/foundation/streams/memory_stream.h"
#include "db/foundation/text/sql_reserved_words.h"
#include "db/foundation/streams/temporary_stream.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/foundation/values/data_types.h"

namespace {

// Writing a page-sized chunk at a time into a memory stream (4 MiB total).
void BM_MemoryStreamWrite(benchmark::State& State) {
    const std::vector<unsigned char> Page(4096, 0x5A);
    for (auto _ : State) {
        TVDBMemoryStream Stream;
        for (int I = 0; I < 1024; ++I) Stream.Write(Page.data(), 4096);
        benchmark::DoNotOptimize(Stream.GetSize());
    }
    State.SetBytesProcessed(State.iterations() * 4096 * 1024);
}
BENCHMARK(BM_MemoryStreamWrite);

// A temporary stream that spills: 4 MiB, moved to a file after the first MiB.
void BM_TemporaryStreamSpill(benchmark::State& State) {
    const std::vector<unsigned char> Page(4096, 0x5A);
    for (auto _ : State) {
        TVDBTemporaryStream Stream;
        for (int I = 0; I < 1024; ++I) Stream.Write(Page.data(), 4096);
        benchmark::DoNotOptimize(Stream.GetSize());
    }
    State.SetBytesProcessed(State.iterations() * 4096 * 1024);
}
BENCHMARK(BM_TemporaryStreamSpill);

// Copying a 4 MiB stream in the default 100 KiB blocks.
void BM_SaveToStream(benchmark::State& State) {
    TVDBMemoryStream Source;
    const std::vector<unsigned char> Data(4 << 20, 1);
    Source.Write(Data.data(), static_cast<int64_t>(Data.size()));
    for (auto _ : State) {
        TVDBMemoryStream Dest;
        Source.SaveToStream(Dest);
        benchmark::DoNotOptimize(Dest.GetSize());
    }
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Data.size()));
}
BENCHMARK(BM_SaveToStream);

// Select in a bitmap of 1M bits with every third bit set: the record number
// of the n-th filtered record.
void BM_BitsSelect(benchmark::State& State) {
    TVDBBitsArray Bits;
    Bits.SetSize(1 << 20);
    for (int32_t I = 0; I < (1 << 20); I += 3) Bits.SetBit(I, true);
    int32_t Index = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(Bits.GetSetBitNo(Index));
        Index = (Index + 7919) % Bits.GetSetBitCount();
    }
}
BENCHMARK(BM_BitsSelect);

void BM_BitsRank(benchmark::State& State) {
    TVDBBitsArray Bits;
    Bits.SetSize(1 << 20);
    for (int32_t I = 0; I < (1 << 20); I += 3) Bits.SetBit(I, true);
    int32_t BitNo = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(Bits.GetSetBitIndex(BitNo));
        BitNo = (BitNo + 7919) % Bits.GetBitCount();
    }
}
BENCHMARK(BM_BitsRank);

void BM_VariantAddInteger(benchmark::State& State) {
    TVDBVariant Sum(btInteger), One(btInteger);
    Sum.SetAsInteger(0);
    One.SetAsInteger(1);
    for (auto _ : State) Sum.Add(One);
    benchmark::DoNotOptimize(Sum.GetAsInteger());
}
BENCHMARK(BM_VariantAddInteger);

void BM_KeywordLookup(benchmark::State& State) {
    const char* Words[] = {"select", "Kunde", "WHERE", "RNDUP", "name", "order"};
    size_t I = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(GetSQLReservedWordId(Words[I]));
        I = (I + 1) % 6;
    }
}
BENCHMARK(BM_KeywordLookup);

void BM_DateParse(benchmark::State& State) {
    const TDateFormater Format("DD.MM.YYYY HH24:NN:SS");
    for (auto _ : State) benchmark::DoNotOptimize(Format.ParseDateTime("07.03.2024 13:05:09"));
}
BENCHMARK(BM_DateParse);

}  // namespace

BENCHMARK_MAIN();
