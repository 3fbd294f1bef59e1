// Our engine against SQLite 3, the same workloads over the same
// measurement table in one run, one line per workload:
//   <workload> ours_ms=<x> sqlite_ms=<y> ratio=<x/y>
// and the file size of the table after the large single-transaction insert
// as "file_size ours_kb=<x> sqlite_kb=<y> ratio=<x/y>". Ratios above 1 mean
// we are slower (or larger).
//
//   engine_vs_sqlite            10k and 100k rows, 100k lookups, BLOBs of
//                               100 B, 4 KB, 100 KB and 1 MB
//   engine_vs_sqlite --quick    a tenth of each, well under a minute
//   engine_vs_sqlite --blobs    the BLOB workloads alone (with or without
//                               --quick), for profiling them apart
//   engine_vs_sqlite --rows N   the large table alone at N rows (1000 to
//                               10,000,000): its insert in one
//                               transaction, the file's size, 100,000
//                               lookups (a tenth with --quick), the range
//                               and the full scan; first the peak
//                               resident memory of each side's insert
//                               in one transaction, each in a child
//                               process of its own:
//     peak_rss_insert_<N>_txn ours_mib=<x> sqlite_mib=<y> ratio=<x/y>
//     peak_rss_target ours_mib=<x> target_mib=256 met=<yes|no>
//                               (256 MiB is the goal up to 5,000,000 rows)
//                               and the same insert's peak in each open
//                               mode of ours (exclusive, single-user,
//                               shared: the pages past the kept limit go
//                               to the spill file where the file may not
//                               take them before the commit):
//     peak_rss_insert_<N>_txn_<mode> ours_mib=<x> sqlite_mib=<y> ratio=<x/y>
//   engine_vs_sqlite --update N the large update: a table of N rows (1000
//                               to 10,000,000) filled unmeasured, then
//                               one field of every row changed in one
//                               transaction, in each open mode of ours;
//                               each side's update runs in a child process
//                               of its own, on a copy of the same file:
//     update_<N>_txn_<mode> ours_ms=<x> sqlite_ms=<y> ratio=<x/y>
//     peak_rss_update_<N>_txn_<mode> ours_mib=<x> sqlite_mib=<y> ratio=<x/y>
//     peak_rss_target ours_mib=<x> target_mib=256 met=<yes|no>
//                               (256 MiB is the goal up to 2,000,000 rows)
//
// The program first prints the machine header (bench/common/machine_header.h).
// The databases live in $VOSTRAL_BENCH_DIR when set, else in /var/tmp, so
// the numbers are those of a real disk rather than of a memory file system.
// $VOSTRAL_BENCH_ONLY, when set, runs only the workloads whose name contains
// it (the reads need the large single-transaction insert and run after it
// when they are asked for), for a profiler's run of one workload.
// $VOSTRAL_BENCH_KEEP, when set, leaves the databases behind after each
// workload (with $VOSTRAL_BENCH_ONLY naming one), for
// tools/pagecensus/page_census.py to count what the file holds.
// A workload that writes is timed by the wall clock once; a read-only one
// (lookups, scans, BLOB reads) three times, the two sides taking turns at
// going first, and the median of each side is printed: one sample of a
// read that goes to the kernel for most of its pages swings by half from
// run to run on either side. Both sides must give the same answer every
// time, or the program stops with exit code 1.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench/common/machine_header.h"
#include "bench/common/sqlite_lines.h"
#include "bench/common/system_calls.h"
#include "bench/engine_vs_sqlite/engine_side.h"
#include "bench/common/peak_memory.h"
#include "bench/engine_vs_sqlite/sqlite_side.h"

namespace {

struct TSizes {
    int64_t Small, Large, Lookups;
    struct TBlobs {
        const char* Name;
        int64_t Size, Count;
    };
    std::vector<TBlobs> Blobs;
};

const TSizes FullSizes{
    10000,
    100000,
    100000,
    {{"100B", 100, 10000}, {"4KB", 4096, 2500}, {"100KB", 102400, 200}, {"1MB", 1048576, 40}}};
const TSizes QuickSizes{
    1000,
    10000,
    10000,
    {{"100B", 100, 1000}, {"4KB", 4096, 250}, {"100KB", 102400, 20}, {"1MB", 1048576, 4}}};

// The peak resident memory a single-transaction insert of up to 5,000,000
// rows may take on our side.
constexpr double PeakResidentTargetMiB = 256;

// Whether the workload of that name is to run ($VOSTRAL_BENCH_ONLY).
bool Selected(const std::string& Name) {
    const char* Only = std::getenv("VOSTRAL_BENCH_ONLY");
    return Only == nullptr || Name.find(Only) != std::string::npos;
}

std::string Count(int64_t N) {
    if (N % 1000000 == 0) return std::to_string(N / 1000000) + "M";
    return N % 1000 == 0 ? std::to_string(N / 1000) + "k" : std::to_string(N);
}

struct TOpenMode {
    const char* Name;
    TBedOpenMode Mode;
};
const TOpenMode OpenModes[] = {{"exclusive", TBedOpenMode::Exclusive},
                               {"single_user", TBedOpenMode::SingleUser},
                               {"shared", TBedOpenMode::Shared}};

class TRun {
public:
    TRun() : Ours(CreateEngineSide()), Sqlite(CreateSqliteSide()) {}

    // Times Work on both sides; their answers must agree.
    void Measure(const std::string& Name, const std::function<int64_t(TBenchSide&)>& Work) {
        MeasureTurns(Name, 1, Work);
    }
    // A read-only workload: the median of three turns, the side going first
    // changing from one turn to the next.
    void MeasureReads(const std::string& Name, const std::function<int64_t(TBenchSide&)>& Work) {
        MeasureTurns(Name, 3, Work);
    }
    // Turns runs of Work on each side; the median time of each side and
    // its mean count of system calls are printed.
    void MeasureTurns(const std::string& Name, int Turns,
                      const std::function<int64_t(TBenchSide&)>& Work) {
        if (!Selected(Name)) return;
        std::vector<double> OursMs, SqliteMs;
        double OursCalls = 0, SqliteCalls = 0;
        for (int Turn = 0; Turn < Turns; ++Turn) {
            int64_t OursAnswer = 0, SqliteAnswer = 0;
            const auto Time = [&](TBenchSide& Side, int64_t& Answer, std::vector<double>& Ms,
                                  double& Calls) {
                const uint64_t CallsBefore = Counter.Count();
                Ms.push_back(paired::Milliseconds([&] { Answer = Work(Side); }));
                Calls += static_cast<double>(Counter.Count() - CallsBefore) / Turns;
            };
            if (Turn % 2 == 0) {
                Time(*Ours, OursAnswer, OursMs, OursCalls);
                Time(*Sqlite, SqliteAnswer, SqliteMs, SqliteCalls);
            } else {
                Time(*Sqlite, SqliteAnswer, SqliteMs, SqliteCalls);
                Time(*Ours, OursAnswer, OursMs, OursCalls);
            }
            if (OursAnswer != SqliteAnswer) {
                std::fprintf(stderr, "%s: ours answered %lld, SQLite %lld\n", Name.c_str(),
                             static_cast<long long>(OursAnswer), static_cast<long long>(SqliteAnswer));
                std::exit(1);
            }
        }
        const bool Counted = Counter.Available();
        paired::PrintSqliteLine(Name, "ms", Median(OursMs), Median(SqliteMs),
                                Counted ? OursCalls : -1, Counted ? SqliteCalls : -1);
    }
    static double Median(std::vector<double> Times) {
        std::nth_element(Times.begin(), Times.begin() + Times.size() / 2, Times.end());
        return Times[Times.size() / 2];
    }
    void Print(const std::string& Name, const char* Unit, double OursValue, double SqliteValue) {
        paired::PrintSqliteLine(Name, Unit, OursValue, SqliteValue);
    }
    void Create() {
        Ours->Create(OursFile);
        Sqlite->Create(SqliteFile);
    }
    void Close() {
        Ours->Close();
        Sqlite->Close();
    }
    void Remove() {
        if (std::getenv("VOSTRAL_BENCH_KEEP") != nullptr) return;
        for (const std::string& Path :
             {OursFile, SqliteFile, SqliteFile + "-journal", SqliteFile + "-wal"})
            std::remove(Path.c_str());
    }

    // Each side's insert of Rows rows in one transaction in a child process
    // of its own, made before this process has done any work, so that each
    // peak is that side's alone.
    void PeakMemory(int64_t Rows) {
        const std::string Name = "peak_rss_insert_" + Count(Rows) + "_txn";
        if (!Selected(Name)) return;
        const auto Peak = [&](TBenchSide& Side, const std::string& File) {
            const double MiB = paired::PeakResidentMiB([&] {
                Side.Create(File);
                Side.Insert(1, Rows, true);
                Side.Close();
            });
            if (MiB < 0) {
                std::fprintf(stderr, "%s: the child process failed\n", Name.c_str());
                std::exit(1);
            }
            return MiB;
        };
        const double OursMiB = Peak(*Ours, OursFile);
        const double SqliteMiB = Peak(*Sqlite, SqliteFile);
        Remove();
        Print(Name, "mib", OursMiB, SqliteMiB);
        PrintTarget(OursMiB);
        for (const TOpenMode& Mode : OpenModes) {
            const std::unique_ptr<TBenchSide> Side = CreateEngineSide(Mode.Mode);
            const double MiB = Peak(*Side, OursFile);
            Remove();
            Print(Name + "_" + Mode.Name, "mib", MiB, SqliteMiB);
            PrintTarget(MiB);
        }
    }
    static void PrintTarget(double OursMiB) {
        std::printf("peak_rss_target ours_mib=%.2f target_mib=%.0f met=%s\n", OursMiB,
                    PeakResidentTargetMiB, OursMiB <= PeakResidentTargetMiB ? "yes" : "no");
        std::fflush(stdout);
    }

    // The large update (--update): each side's table filled once in a child
    // process, then each update on a fresh copy of it in a child process
    // of its own, timed and its peak resident memory taken.
    void Update(int64_t Rows) {
        const std::string Filled = OursFile + ".filled";
        const std::string SqliteFilled = SqliteFile + ".filled";
        const auto Fill = [&](TBenchSide& Side, const std::string& File, const std::string& Copy) {
            if (paired::PeakResidentMiB([&] {
                    Side.Create(File);
                    Side.Insert(1, Rows, true);
                    Side.Close();
                }) < 0) {
                std::fprintf(stderr, "update: filling the table failed\n");
                std::exit(1);
            }
            std::filesystem::copy_file(File, Copy, std::filesystem::copy_options::overwrite_existing);
        };
        Fill(*Ours, OursFile, Filled);
        Fill(*Sqlite, SqliteFile, SqliteFilled);
        // One child: open the copy, update every row, close; the wall time
        // of the child and its peak.
        const auto Run = [&](TBenchSide& Side, const std::string& File, const std::string& From,
                             double& Ms) {
            std::filesystem::copy_file(From, File, std::filesystem::copy_options::overwrite_existing);
            double MiB = -1;
            Ms = paired::Milliseconds([&] {
                MiB = paired::PeakResidentMiB([&] {
                    Side.Open(File);
                    if (Side.UpdateAll() != Rows) _exit(3);
                    Side.Close();
                });
            });
            if (MiB < 0) {
                std::fprintf(stderr, "update: the child process failed or changed too few rows\n");
                std::exit(1);
            }
            return MiB;
        };
        double SqliteMs = 0;
        const double SqliteMiB = Run(*Sqlite, SqliteFile, SqliteFilled, SqliteMs);
        for (const TOpenMode& Mode : OpenModes) {
            const std::unique_ptr<TBenchSide> Side = CreateEngineSide(Mode.Mode);
            double Ms = 0;
            const double MiB = Run(*Side, OursFile, Filled, Ms);
            const std::string Suffix = Count(Rows) + "_txn_" + Mode.Name;
            Print("update_" + Suffix, "ms", Ms, SqliteMs);
            Print("peak_rss_update_" + Suffix, "mib", MiB, SqliteMiB);
            PrintTarget(MiB);
        }
        Remove();
        if (std::getenv("VOSTRAL_BENCH_KEEP") == nullptr) {
            std::remove(Filled.c_str());
            std::remove(SqliteFilled.c_str());
        }
    }

    // LargeOnly: the large table's insert in one transaction and its reads
    // alone (--rows).
    void Inserts(const TSizes& Sizes, bool LargeOnly) {
        for (const int64_t Rows : {Sizes.Small, Sizes.Large}) {
            if (LargeOnly && Rows != Sizes.Large) continue;
            for (const bool OneTransaction : {true, false}) {
                if (LargeOnly && !OneTransaction) continue;
                const std::string Name =
                    "insert_" + Count(Rows) + (OneTransaction ? "_txn" : "_autocommit");
                const bool ReadsAfter = Rows == Sizes.Large && OneTransaction &&
                                        (Selected("lookup_" + Count(Sizes.Lookups)) ||
                                         Selected("range_scan_1pct") || Selected("full_scan"));
                if (!Selected(Name) && !ReadsAfter) continue;
                Create();
                // The reads' table is filled unmeasured when only they are asked for.
                if (!Selected(Name)) {
                    Ours->Insert(1, Rows, true);
                    Sqlite->Insert(1, Rows, true);
                }
                Measure(Name,
                        [&](TBenchSide& Side) {
                            Side.Insert(1, Rows, OneTransaction);
                            return Rows;
                        });
                if (ReadsAfter) Reads(Sizes);
                Close();
                if (Rows == Sizes.Large && OneTransaction && Selected(Name)) {
                    const int64_t OursSize = Ours->FileSize(OursFile);
                    if (OursSize >= 0)
                        Print("file_size", "kb", static_cast<double>(OursSize) / 1024,
                              static_cast<double>(Sqlite->FileSize(SqliteFile)) / 1024);
                }
                Remove();
            }
        }
    }
    // Over the large table: random keys, a 1 % key range, everything.
    void Reads(const TSizes& Sizes) {
        std::mt19937_64 Random(23);
        std::uniform_int_distribution<int64_t> Key(1, Sizes.Large);
        std::vector<int64_t> Keys(static_cast<size_t>(Sizes.Lookups));
        for (int64_t& K : Keys) K = Key(Random);
        MeasureReads("lookup_" + Count(Sizes.Lookups), [&](TBenchSide& S) { return S.Lookup(Keys); });
        const int64_t From = Sizes.Large / 3;
        MeasureReads("range_scan_1pct",
                [&](TBenchSide& S) { return S.RangeScan(From, From + Sizes.Large / 100 - 1); });
        MeasureReads("full_scan", [](TBenchSide& S) { return S.FullScan(); });
    }
    void Blobs(const TSizes& Sizes) {
        for (const TSizes::TBlobs& B : Sizes.Blobs) {
            const std::string Write = std::string("blob_write_") + B.Name;
            const std::string Read = std::string("blob_read_") + B.Name;
            if (!Selected(Write) && !Selected(Read)) continue;
            Create();
            // The read's table is written unmeasured when only it is asked for.
            if (!Selected(Write)) {
                Ours->WriteBlobs(B.Size, B.Count);
                Sqlite->WriteBlobs(B.Size, B.Count);
            }
            Measure(Write, [&](TBenchSide& S) {
                S.WriteBlobs(B.Size, B.Count);
                return B.Count;
            });
            MeasureReads(Read, [](TBenchSide& S) { return S.ReadBlobs(); });
            Close();
            Remove();
        }
    }

private:
    std::unique_ptr<TBenchSide> Ours, Sqlite;
    paired::TSystemCallCounter Counter;
    const std::string OursFile = paired::BenchFile("vostral-engine-bench.vdb");
    const std::string SqliteFile = paired::BenchFile("vostral-engine-bench.sqlite");
};

}  // namespace

std::string BenchBlob(int64_t Seed, int64_t Size) {
    std::string Data(static_cast<size_t>(Size), '\0');
    uint64_t State = static_cast<uint64_t>(Seed) * 0x9E3779B97F4A7C15ull + 1;
    for (char& C : Data) {
        State ^= State << 13, State ^= State >> 7, State ^= State << 17;
        C = static_cast<char>(State);
    }
    return Data;
}

// The command line: --blobs, --rows N, --update N and --quick in any order.
bool ParseOptions(int argc, char** argv, bool& Quick, bool& BlobsOnly, int64_t& Rows,
                  int64_t& UpdateRows) {
    for (int I = 1; I < argc; ++I) {
        const std::string Arg = argv[I];
        if (Arg == "--quick") {
            Quick = true;
        } else if (Arg == "--blobs") {
            BlobsOnly = true;
        } else if ((Arg == "--rows" || Arg == "--update") && I + 1 < argc) {
            char* End = nullptr;
            const long long N = std::strtoll(argv[++I], &End, 10);
            if (End == argv[I] || *End != '\0' || N < 1000 || N > 10000000) return false;
            (Arg == "--rows" ? Rows : UpdateRows) = N;
        } else {
            return false;
        }
    }
    return !(BlobsOnly && Rows > 0) && !(UpdateRows > 0 && (BlobsOnly || Rows > 0));
}

int main(int argc, char** argv) {
    bool Quick = false, BlobsOnly = false;
    int64_t Rows = 0, UpdateRows = 0;
    if (!ParseOptions(argc, argv, Quick, BlobsOnly, Rows, UpdateRows)) {
        std::fprintf(stderr,
                     "usage: %s [--quick] [--blobs | --rows N | --update N] (N: 1000 to "
                     "10000000)\n",
                     argv[0]);
        return 2;
    }
    TSizes Sizes = Quick ? QuickSizes : FullSizes;
    if (Rows > 0) Sizes.Large = Rows;
    paired::AddHeaderLine(std::string("reference: SQLite ") + sqlite3_libversion());
    paired::PrintMachineHeader(paired::BenchDir());
    TRun Run;
    if (UpdateRows > 0) {
        Run.Update(UpdateRows);
        return 0;
    }
    if (Rows > 0) Run.PeakMemory(Rows);
    if (!BlobsOnly) Run.Inserts(Sizes, Rows > 0);
    if (Rows == 0) Run.Blobs(Sizes);
    return 0;
}
