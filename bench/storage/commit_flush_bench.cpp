// The cost of durable commits: the same small transaction (one new page and
// one rewritten page, the shape of a record insert) committed with and without
// fdatasync after the state-1 header write and after the page writes.
//
// The database lives in $VOSTRAL_BENCH_DIR when set, else in /var/tmp, so the
// numbers are those of a real disk rather than of a memory file system.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/storage/pages/disk_page_manager.h"

namespace {

std::string BenchFile() {
    const char* Dir = std::getenv("VOSTRAL_BENCH_DIR");
    return std::string(Dir != nullptr ? Dir : "/var/tmp") + "/vostral-commit-bench.vdb";
}

void CommitSmallTransaction(benchmark::State& State) {
    const bool Flush = State.range(0) != 0;
    const std::string Path = BenchFile();
    TVDBDiskPageManager Manager;
    Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
    TVDBPage* Root = Manager.AddNewPage(SystemSessionID, 6);
    const int32_t RootPageNo = Root->PageNo;
    Manager.ReleasePage(Root);
    Manager.Commit(SystemSessionID, true);
    uint8_t Counter = 0;
    for (auto _ : State) {
        TVDBPage* Page = Manager.AddNewPage(0, 10);
        Page->GetPageData()[0] = ++Counter;
        Manager.ReleasePage(Page);
        Root = Manager.GetPage(0, RootPageNo, false, 6);
        Root->GetPageData()[0] = Counter;
        Root->Dirty = true;
        Manager.ReleasePage(Root);
        Manager.Commit(0, Flush);
    }
    State.SetItemsProcessed(State.iterations());
    Manager.CloseDatabase();
    std::remove(Path.c_str());
}
BENCHMARK(CommitSmallTransaction)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("flush")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
