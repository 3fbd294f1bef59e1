// What another session pays to read pages a large transaction wrote over
// ahead of its commit: each read takes the page's committed bytes from its
// record in the journal (TVDBPageJournal::ReadBeforeImage). A journal of N
// records is read whole, newest record first; the cost of one read should
// not grow with N (it did when the record was looked for along the list).
//
// Pages of 512 bytes keep the journal small (64,000 records: 33 MB); the
// look-up does not depend on the page size. The journal lives in
// $VOSTRAL_BENCH_DIR when set, else in /var/tmp; it is in the system's cache
// after its write, so the reads cost a system call each and no disk.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/paired_benchmarks.h"
#include "db/storage/pages/page_journal.h"

namespace {

constexpr uint16_t BenchPageSize = 512;

std::string BenchFile(const char* name) {
    const char* dir = std::getenv("VOSTRAL_BENCH_DIR");
    return std::string(dir != nullptr ? dir : "/var/tmp") + "/" + name;
}

void ReadEveryBeforeImage(benchmark::State& state) {
    const auto records = static_cast<int32_t>(state.range(0));
    const std::string database = BenchFile("vostral-journal-read-bench.vdb");
    TVDBPageJournal journal;
    journal.SetDatabaseFile(database);
    TVDBJournalHead head;
    head.PageSize = BenchPageSize;
    head.HeaderPos = 0;
    head.PagesPos = 380;
    journal.Begin(head);
    std::vector<uint8_t> page(BenchPageSize);
    // Written in batches, as a large transaction writes its pages ahead.
    constexpr int32_t Batch = 256;
    for (int32_t pageNo = 0; pageNo < records; ++pageNo) {
        page[0] = static_cast<uint8_t>(pageNo);
        journal.Add(pageNo, page.data());
        if ((pageNo + 1) % Batch == 0) journal.Write(false);
    }
    journal.Write(false);
    int64_t reads = 0;
    for (auto _ : state) {
        for (int32_t pageNo = records - 1; pageNo >= 0; --pageNo) {
            if (!journal.ReadBeforeImage(pageNo, page.data())) state.SkipWithError("no record");
        }
        reads += records;
    }
    state.SetItemsProcessed(reads);
    journal.End();
    journal.Close();
    std::remove(TVDBPageJournal::PathFor(database).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    paired::Alone(
        "JournalRead/every_page",
        "a journal's records each read once, newest first; the time per read should stay flat",
        ReadEveryBeforeImage, paired::TClock::Cpu, [](benchmark::internal::Benchmark* b) {
            b->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);
        });
    return paired::Main(argc, argv);
}
