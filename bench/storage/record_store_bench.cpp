// The disk record and BLOB stores against SQLite doing the same in the same
// run: records of 100 bytes inserted in one transaction, walked in physical
// order and read by their ID at random; BLOB values of 100 B to 1 MB written
// (each with its commit) and read back.
//
// Ours works on the record manager and BLOB manager directly, SQLite on a
// table of one BLOB column through prepared statements, both with 4096-byte
// pages and without syncing. The files live in $VOSTRAL_BENCH_DIR when set,
// else in /var/tmp.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/common/machine_header.h"
#include "bench/common/paired_benchmarks.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/records/disk_blob_manager.h"
#include "db/storage/records/disk_record_manager.h"
#include "db/storage/table/record_navigation.h"

namespace {

constexpr int32_t RecordSize = 100;

// The constructor leaves a committed, empty table, so Fill's commit covers the inserts alone. Path
// is one fixed name, so two of these must not exist at the same time.
struct TOurTable {
    TOurTable() {
        std::remove(Path.c_str());
        Pages.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
        Records.InitLayout(RecordSize, RecordSize, 1);
        Records.CreatePageIndex(0);
        Pages.Commit(0);
    }
    ~TOurTable() {
        Pages.CloseDatabase();
        std::remove(Path.c_str());
    }
    // Adds Count records under a single commit and leaves their IDs in insertion order, so IDs[0]
    // belongs to the first record. OursLookup draws from that list and divides by its size, so it
    // needs a Count above zero.
    void Fill(int32_t Count) {
        std::vector<uint8_t> Record(RecordSize, 7);
        IDs.clear();
        for (int32_t I = 0; I < Count; ++I) {
            // The first byte is the position modulo 256 (record 255 holds 255, record 256 holds
            // 0). TSqliteTable::Fill writes the same bytes, so both scans add up the same data.
            Record[0] = static_cast<uint8_t>(I);
            TVDBRecordID ID{};
            if (!Records.InsertRecord(0, Record.data(), ID)) std::abort();
            IDs.push_back(ID);
        }
        Pages.Commit(0);
    }

    std::string Path = paired::BenchFile("vostral-records-bench.vdb");
    // Pages stands before Records because Records is built with its address; members are destroyed
    // in reverse order, so Records goes first.
    TVDBDiskPageManager Pages;
    TVDBDiskRecordManager Records{&Pages, 5, nullptr};
    std::vector<TVDBRecordID> IDs;
};

// Statements from Prepare belong to the caller and must be finalized before this object goes:
// sqlite3_close refuses to close a connection that still has open statements.
struct TSqliteTable {
    TSqliteTable() {
        std::remove(Path.c_str());
        sqlite3_open(Path.c_str(), &Db);
        // The page size has to be set before the first table is created, since SQLite fixes it
        // when it writes the database.
        Exec("PRAGMA page_size=4096");
        // The limit is in pages: 1000 pages of 4096 bytes are about 4 MB, while 100,000 records
        // hold 10 MB of data, so the largest table does not fit in SQLite's own cache.
        Exec("PRAGMA cache_size=1000");
        Exec("PRAGMA synchronous=OFF");
        // With no key column declared, SQLite numbers the rows of the empty table 1, 2, 3 and so
        // on; both rowid queries below rely on that.
        Exec("CREATE TABLE t(v BLOB)");
    }
    ~TSqliteTable() {
        sqlite3_close(Db);
        for (const char* Suffix : {"", "-journal"}) std::remove((Path + Suffix).c_str());
    }
    void Exec(const char* Sql) {
        if (sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    sqlite3_stmt* Prepare(const char* Sql) {
        sqlite3_stmt* Statement = nullptr;
        if (sqlite3_prepare_v2(Db, Sql, -1, &Statement, nullptr) != SQLITE_OK) std::abort();
        return Statement;
    }
    void Fill(int32_t Count) {
        std::vector<uint8_t> Record(RecordSize, 7);
        sqlite3_stmt* Insert = Prepare("INSERT INTO t(v) VALUES(?)");
        // Without an open transaction each insert would commit by itself, and the comparison with
        // the single commit of TOurTable::Fill would be lost.
        Exec("BEGIN");
        for (int32_t I = 0; I < Count; ++I) {
            Record[0] = static_cast<uint8_t>(I);
            // SQLITE_STATIC makes SQLite read Record in place instead of copying it, so the buffer
            // may change again only after the step has run.
            sqlite3_bind_blob(Insert, 1, Record.data(), RecordSize, SQLITE_STATIC);
            sqlite3_step(Insert);
            sqlite3_reset(Insert);
        }
        Exec("COMMIT");
        sqlite3_finalize(Insert);
    }

    std::string Path = paired::BenchFile("vostral-records-bench.sqlite");
    sqlite3* Db = nullptr;
};

// A fresh table per iteration, filled in one transaction.
template <class TTable>
void Insert(benchmark::State& State) {
    for (auto _ : State) {
        State.PauseTiming();
        auto Table = std::make_unique<TTable>();
        State.ResumeTiming();
        Table->Fill(static_cast<int32_t>(State.range(0)));
        State.PauseTiming();
        // Destroyed here, while the clock is stopped; left to the end of the loop body, closing
        // and deleting the file would be timed. It also frees the fixed path before the next pass
        // creates its table.
        Table.reset();
        State.ResumeTiming();
    }
}

void OursScan(benchmark::State& State) {
    TOurTable Table;
    Table.Fill(static_cast<int32_t>(State.range(0)));
    std::vector<uint8_t> Buffer(RecordSize);
    for (auto _ : State) {
        TVDBRecordNavigation Nav;
        Nav.GetMode = GetModeNext;
        // The walk starts before the first record, and Nav carries the position from one GetRecord
        // call to the next, so each pass needs a new one.
        Nav.AtBOF = true;
        Nav.RecordBuffer = Buffer.data();
        int64_t Sum = 0;
        for (;;) {
            Table.Records.GetRecord(0, Nav);
            if (Nav.Result != GetResultOK) break;
            // Reading one byte per record gives both scans the same work on the result. For
            // 100,000 records the sum is 390 * 32640 + 12720 = 12,742,320.
            Sum += Buffer[0];
        }
        benchmark::DoNotOptimize(Sum);
    }
}

void SqliteScan(benchmark::State& State) {
    TSqliteTable Table;
    Table.Fill(static_cast<int32_t>(State.range(0)));
    sqlite3_stmt* Select = Table.Prepare("SELECT v FROM t");
    for (auto _ : State) {
        int64_t Sum = 0;
        while (sqlite3_step(Select) == SQLITE_ROW) {
            Sum += static_cast<const uint8_t*>(sqlite3_column_blob(Select, 0))[0];
        }
        // Rewinds the finished statement so that the next pass starts again at the first row.
        sqlite3_reset(Select);
        benchmark::DoNotOptimize(Sum);
    }
    sqlite3_finalize(Select);
}

void OursLookup(benchmark::State& State) {
    TOurTable Table;
    Table.Fill(static_cast<int32_t>(State.range(0)));
    std::vector<uint8_t> Buffer(RecordSize);
    // SqliteLookup uses the same seed and the same modulus, so both sides visit the same records
    // in the same order.
    std::mt19937 Random(1);
    for (auto _ : State) {
        TVDBRecordNavigation Nav;
        Nav.GetMode = GetModeCurrent;
        Nav.RecordID = Table.IDs[Random() % Table.IDs.size()];
        Nav.RecordBuffer = Buffer.data();
        Table.Records.GetRecord(0, Nav);
        benchmark::DoNotOptimize(Buffer[0]);
    }
}

void SqliteLookup(benchmark::State& State) {
    TSqliteTable Table;
    Table.Fill(static_cast<int32_t>(State.range(0)));
    sqlite3_stmt* Select = Table.Prepare("SELECT v FROM t WHERE rowid = ?");
    std::mt19937 Random(1);
    for (auto _ : State) {
        // Rowids start at 1 and IDs at index 0: a draw of 0 reads IDs[0] there and rowid 1 here.
        sqlite3_bind_int64(Select, 1, static_cast<int64_t>(Random() % State.range(0)) + 1);
        sqlite3_step(Select);
        benchmark::DoNotOptimize(sqlite3_column_blob(Select, 0));
        sqlite3_reset(Select);
    }
    sqlite3_finalize(Select);
}

void OursBlobWriteRead(benchmark::State& State, bool Read) {
    TOurTable Table;
    // Blobs works through pointers into Table, so it is declared after Table and destroyed before
    // it.
    TVDBDiskBlobManager Blobs(&Table.Pages, nullptr, &Table.Records);
    Blobs.CreatePageIndex(0);
    TVDBBlobCacheEntry Entry;
    std::vector<uint8_t> Bytes(static_cast<size_t>(State.range(0)), 3);
    TVDBBlobCache::SetData(Entry, Bytes.data(), static_cast<int64_t>(Bytes.size()));
    // Written before timing in both modes; the read mode fetches this one value on every pass.
    TVDBBlobAddress Address = Blobs.WriteBlob(0, Entry);
    Table.Pages.Commit(0);
    for (auto _ : State) {
        if (Read) {
            TVDBBlobCacheEntry Back;
            Blobs.ReadBlob(0, Back, Address);
            benchmark::DoNotOptimize(Back.Data);
            TVDBBlobCache::FreeData(Back);
        } else {
            Blobs.WriteBlob(0, Entry);
            Table.Pages.Commit(0);
        }
    }
    TVDBBlobCache::FreeData(Entry);
}

void SqliteBlobWriteRead(benchmark::State& State, bool Read) {
    TSqliteTable Table;
    std::vector<uint8_t> Bytes(static_cast<size_t>(State.range(0)), 3);
    sqlite3_stmt* Insert = Table.Prepare("INSERT INTO t(v) VALUES(?)");
    sqlite3_stmt* Select = Table.Prepare("SELECT v FROM t WHERE rowid = 1");
    // No BEGIN surrounds the step, so each call is a transaction of its own, matching the commit
    // after each WriteBlob in OursBlobWriteRead.
    auto Write = [&] {
        sqlite3_bind_blob(Insert, 1, Bytes.data(), static_cast<int>(Bytes.size()), SQLITE_STATIC);
        sqlite3_step(Insert);
        sqlite3_reset(Insert);
    };
    // The first row gets rowid 1, the one Select asks for.
    Write();
    for (auto _ : State) {
        if (Read) {
            sqlite3_step(Select);
            // The pointer is valid only until the statement is reset, so it is used before that.
            benchmark::DoNotOptimize(sqlite3_column_blob(Select, 0));
            sqlite3_reset(Select);
        } else {
            Write();
        }
    }
    sqlite3_finalize(Insert);
    sqlite3_finalize(Select);
}

}  // namespace

int main(int argc, char** argv) {
    paired::AddHeaderLine(std::string("reference: SQLite ") + sqlite3_libversion());
    using paired::TClock;
    auto Arg = [](int64_t Value) {
        // Value is captured by copy because the returned function outlives this call.
        return [Value](benchmark::internal::Benchmark* B) {
            B->Arg(Value);
            B->Unit(benchmark::kMicrosecond);
        };
    };
    for (const int64_t Count : {10000, 100000}) {
        paired::Pair("Records/insert/" + std::to_string(Count), "SQLite, one transaction",
                     Insert<TOurTable>, Insert<TSqliteTable>, TClock::Real, Arg(Count));
    }
    paired::Pair("Records/scan/100000", "SQLite full scan", OursScan, SqliteScan, TClock::Real,
                 Arg(100000));
    paired::Pair("Records/lookup/100000", "SQLite rowid lookup", OursLookup, SqliteLookup,
                 TClock::Real, Arg(100000));
    for (const int64_t Size : {100, 4096, 100 * 1024, 1024 * 1024}) {
        const std::string Suffix = "/" + std::to_string(Size);
        // The lambdas capture nothing: Size reaches them as State.range(0), set through Arg.
        paired::Pair(
            "Blob/write" + Suffix, "SQLite insert, autocommit",
            [](benchmark::State& S) { OursBlobWriteRead(S, false); },
            [](benchmark::State& S) { SqliteBlobWriteRead(S, false); }, TClock::Real, Arg(Size));
        paired::Pair(
            "Blob/read" + Suffix, "SQLite select",
            [](benchmark::State& S) { OursBlobWriteRead(S, true); },
            [](benchmark::State& S) { SqliteBlobWriteRead(S, true); }, TClock::Real, Arg(Size));
    }
    return paired::Main(argc, argv);
}
