// Speed of the foundation pieces the engine calls per record or per page,
// each paired with what a program would otherwise use: stream writes and
// copies against std::vector, the spilling temporary stream against tmpfile
// and fwrite, bitmap rank/select against the 100 ns a per-row call may cost,
// value arithmetic against std::variant, keyword lookup against a hash map,
// date parsing against strptime.
//
// glibc moves its mmap threshold as blocks are freed, so a loop that grows a
// 4 MiB buffer would otherwise measure fresh pages from the kernel on some
// iterations and reused memory on others. main fixes both thresholds, so the
// streams and the vectors they are compared with reuse the heap alike.
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "bench/common/paired_benchmarks.h"
#include "db/foundation/containers/bits_array.h"
#include "db/foundation/streams/memory_stream.h"
#include "db/foundation/streams/temporary_stream.h"
#include "db/foundation/text/sql_reserved_words.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/date_formatter.h"
#include "db/foundation/values/vdb_variant.h"

namespace {

constexpr int kPages = 1024;  // 4 MiB in pages of 4096 bytes
const std::vector<unsigned char>& Page() {
    static const std::vector<unsigned char> page(4096, 0x5A);
    return page;
}

void Bytes(benchmark::State& state, int64_t perIteration) {
    state.SetBytesProcessed(state.iterations() * perIteration);
}

// Writing 4 MiB a page at a time into a memory stream.
void MemoryStreamWrite(benchmark::State& state) {
    for (auto _ : state) {
        TVDBMemoryStream stream;
        for (int i = 0; i < kPages; ++i) stream.Write(Page().data(), 4096);
        benchmark::DoNotOptimize(stream.GetSize());
    }
    Bytes(state, 4096 * kPages);
}

void VectorAppend(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<unsigned char> vector;
        for (int i = 0; i < kPages; ++i) vector.insert(vector.end(), Page().begin(), Page().end());
        benchmark::DoNotOptimize(vector.data());
    }
    Bytes(state, 4096 * kPages);
}

// A temporary stream that spills: 4 MiB, moved to a file after the first MiB.
void TemporaryStreamSpill(benchmark::State& state) {
    for (auto _ : state) {
        TVDBTemporaryStream stream;
        for (int i = 0; i < kPages; ++i) stream.Write(Page().data(), 4096);
        benchmark::DoNotOptimize(stream.GetSize());
    }
    Bytes(state, 4096 * kPages);
}

void TmpfileWrite(benchmark::State& state) {
    for (auto _ : state) {
        std::FILE* file = std::tmpfile();
        for (int i = 0; i < kPages; ++i) std::fwrite(Page().data(), 1, 4096, file);
        std::fflush(file);
        benchmark::DoNotOptimize(std::ftell(file));
        std::fclose(file);
    }
    Bytes(state, 4096 * kPages);
}

// Copying a 4 MiB stream in the default 100 KiB blocks.
void SaveToStream(benchmark::State& state) {
    TVDBMemoryStream source;
    const std::vector<unsigned char> data(4 << 20, 1);
    source.Write(data.data(), static_cast<int64_t>(data.size()));
    for (auto _ : state) {
        TVDBMemoryStream dest;
        source.SaveToStream(dest);
        benchmark::DoNotOptimize(dest.GetSize());
    }
    Bytes(state, static_cast<int64_t>(data.size()));
}

void VectorCopy(benchmark::State& state) {
    const std::vector<unsigned char> source(4 << 20, 1);
    for (auto _ : state) {
        std::vector<unsigned char> dest(source);
        benchmark::DoNotOptimize(dest.data());
    }
    Bytes(state, static_cast<int64_t>(source.size()));
}

// A bitmap of 1M bits with every third bit set, as a filtered cursor's
// record bitmap; the directory is built before timing starts.
TVDBBitsArray& Bitmap() {
    static TVDBBitsArray bits;
    if (bits.GetBitCount() == 0) {
        bits.SetSize(1 << 20);
        for (int32_t i = 0; i < (1 << 20); i += 3) bits.SetBit(i, true);
        benchmark::DoNotOptimize(bits.GetSetBitIndex(0));
    }
    return bits;
}

// The record number of the n-th filtered record.
void BitsSelect(benchmark::State& state) {
    TVDBBitsArray& bits = Bitmap();
    int32_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bits.GetSetBitNo(index));
        index = (index + 7919) % bits.GetSetBitCount();
    }
}

// The position of a record among the filtered ones.
void BitsRank(benchmark::State& state) {
    TVDBBitsArray& bits = Bitmap();
    int32_t bitNo = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bits.GetSetBitIndex(bitNo));
        bitNo = (bitNo + 7919) % bits.GetBitCount();
    }
}

void VariantAddInteger(benchmark::State& state) {
    TVDBVariant sum(btInteger), one(btInteger);
    sum.SetAsInteger(0);
    one.SetAsInteger(1);
    for (auto _ : state) sum.Add(one);
    benchmark::DoNotOptimize(sum.GetAsInteger());
}

// A tagged value of the kinds a query adds, added through std::visit.
void StdVariantAdd(benchmark::State& state) {
    using TValue = std::variant<int32_t, double, std::string>;
    TValue sum = int32_t{0};
    const TValue one = int32_t{1};
    for (auto _ : state) {
        sum = std::visit(
            [](const auto& a, const auto& b) -> TValue {
                using A = std::decay_t<decltype(a)>;
                using B = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<A, std::string> || std::is_same_v<B, std::string>)
                    return std::string();
                else
                    return a + b;
            },
            sum, one);
        benchmark::DoNotOptimize(sum);
    }
}

const char* const kWords[] = {"select", "Kunde", "WHERE", "RNDUP", "name", "order"};

void KeywordLookup(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetSQLReservedWordId(kWords[i]));
        i = (i + 1) % 6;
    }
}

// The same question of a hash map of the upper-cased keywords.
void HashMapLookup(benchmark::State& state) {
    static const std::unordered_map<std::string, int> keywords = [] {
        std::unordered_map<std::string, int> map;
        const char* list[] = {"SELECT", "WHERE",  "ORDER",  "FROM",   "GROUP", "BY",
                              "RNDUP",  "INSERT", "UPDATE", "DELETE", "AND",   "OR"};
        for (int k = 0; k < 12; ++k) map.emplace(list[k], k);
        return map;
    }();
    size_t i = 0;
    for (auto _ : state) {
        std::string upper(kWords[i]);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto found = keywords.find(upper);
        benchmark::DoNotOptimize(found == keywords.end() ? -1 : found->second);
        i = (i + 1) % 6;
    }
}

void DateParse(benchmark::State& state) {
    const TDateFormater format("DD.MM.YYYY HH24:NN:SS");
    for (auto _ : state) benchmark::DoNotOptimize(format.ParseDateTime("07.03.2024 13:05:09"));
}

void Strptime(benchmark::State& state) {
    for (auto _ : state) {
        std::tm parts{};
        benchmark::DoNotOptimize(strptime("07.03.2024 13:05:09", "%d.%m.%Y %H:%M:%S", &parts));
        benchmark::DoNotOptimize(parts);
    }
}

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    using paired::TClock;
    paired::Pair("MemoryStreamWrite", "std::vector insert", MemoryStreamWrite, VectorAppend);
    paired::Pair("TemporaryStreamSpill", "tmpfile + fwrite", TemporaryStreamSpill, TmpfileWrite,
                 TClock::Real);
    paired::Pair("SaveToStream", "std::vector copy", SaveToStream, VectorCopy);
    paired::Goal("BitsSelect", "target", 100e-9, BitsSelect);
    paired::Goal("BitsRank", "target", 100e-9, BitsRank);
    paired::Pair("VariantAddInteger", "std::variant + std::visit", VariantAddInteger,
                 StdVariantAdd);
    paired::Pair("KeywordLookup", "std::unordered_map", KeywordLookup, HashMapLookup);
    paired::Pair("DateParse", "strptime", DateParse, Strptime);
    return paired::Main(argc, argv);
}
