// The cost of a small commit, with and without making it durable, against
// SQLite 3 doing the same in the same run.
//
// Ours: one new page and one rewritten page (the shape of a record insert)
// committed without flush, and with fdatasync at the three points the commit
// needs: the page journal (the rewritten page's before-image) before the
// first write in place, the pages before the header that ends the commit,
// and that header (docs/journal.md). Without flush the commit still syncs
// the journal and the pages (atomicity against a power cut); the sole
// writer's header waits for its next journal, the shared open's goes at
// once (Commit/noflush/shared: the program's own open). The same commits
// without the journal (as where none can be made beside the file: the
// state byte alone, synced after the mark instead) show what the journal
// costs.
//
// SQLite: one transaction inserting a 3000-byte row (a new 4096-byte page)
// and updating a row of another page, in WAL mode and with the rollback
// journal, each with synchronous=OFF (no sync) and FULL.
//
// The databases live in $VOSTRAL_BENCH_DIR when set, else in /var/tmp, so the
// numbers are those of a real disk rather than of a memory file system.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common/machine_header.h"
#include "bench/common/paired_benchmarks.h"
#include "db/storage/pages/disk_page_manager.h"

namespace {

void CommitSmallTransaction(benchmark::State& state, bool flush, bool journal,
                            bool shared = false) {
    const std::string path = paired::BenchFile("vostral-commit-bench.vdb");
    TVDBDiskPageManager manager;
    manager.UseJournal = journal;
    manager.CreateDatabase(path, TVDBPassword{}, 8, 4096);
    TVDBPage* root = manager.AddNewPage(SystemSessionID, 6);
    const int32_t rootPageNo = root->PageNo;
    manager.ReleasePage(root);
    manager.Commit(SystemSessionID, true);
    if (shared) {
        manager.CloseDatabase();
        bool multiUser = true, repair = false, readOnly = false;
        manager.OpenDatabase(path, TVDBPassword{}, multiUser, false, repair, readOnly);
    }
    uint8_t counter = 0;
    for (auto _ : state) {
        TVDBPage* page = manager.AddNewPage(0, 10);
        page->GetPageData()[0] = ++counter;
        manager.ReleasePage(page);
        root = manager.GetPage(0, rootPageNo, false, 6);
        root->GetPageData()[0] = counter;
        root->Dirty = true;
        manager.ReleasePage(root);
        manager.Commit(0, flush);
    }
    state.SetItemsProcessed(state.iterations());
    manager.CloseDatabase();
    std::remove(path.c_str());
}

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s: %s\n", sql, error);
        sqlite3_free(error);
        std::abort();
    }
}

void SqliteSmallTransaction(benchmark::State& state, bool wal, bool sync) {
    const std::string path = paired::BenchFile("vostral-commit-bench.sqlite");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((path + suffix).c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "PRAGMA page_size=4096");
    Exec(db, wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
    Exec(db, sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, v BLOB)");
    Exec(db, "INSERT INTO t(id, n, v) VALUES(1, 0, zeroblob(3000))");
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(n, v) VALUES(?, zeroblob(3000))", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE t SET n = ? WHERE id = 1", -1, &update, nullptr);
    int counter = 0;
    for (auto _ : state) {
        ++counter;
        Exec(db, "BEGIN");
        sqlite3_bind_int(insert, 1, counter);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_bind_int(update, 1, counter);
        sqlite3_step(update);
        sqlite3_reset(update);
        Exec(db, "COMMIT");
    }
    state.SetItemsProcessed(state.iterations());
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((path + suffix).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    paired::AddHeaderLine(std::string("reference: SQLite ") + sqlite3_libversion());
    using paired::TClock;
    auto micros = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); };
    auto ours = [](bool flush, bool journal = true) {
        return [flush, journal](benchmark::State& s) { CommitSmallTransaction(s, flush, journal); };
    };
    auto sqlite = [](bool wal, bool sync) {
        return [wal, sync](benchmark::State& s) { SqliteSmallTransaction(s, wal, sync); };
    };
    paired::Pair("Commit/noflush", "SQLite WAL, synchronous=OFF", ours(false), sqlite(true, false),
                 TClock::Real, micros);
    paired::AlsoAgainst("Commit/noflush", "journal", "SQLite rollback journal, synchronous=OFF",
                        sqlite(false, false), TClock::Real, micros);
    paired::AlsoAgainst("Commit/noflush", "journalfull", "SQLite rollback journal, synchronous=FULL",
                        sqlite(false, true), TClock::Real, micros);
    paired::Alone("Commit/noflush/shared", "the program's own open: beside other processes",
                  [](benchmark::State& s) { CommitSmallTransaction(s, false, true, true); },
                  TClock::Real, micros);
    paired::Pair("Commit/flush", "SQLite WAL, synchronous=FULL", ours(true), sqlite(true, true),
                 TClock::Real, micros);
    paired::AlsoAgainst("Commit/flush", "journal", "SQLite rollback journal, synchronous=FULL",
                        sqlite(false, true), TClock::Real, micros);
    paired::Alone("Commit/noflush/nojournal", "the journal's cost: the same without it",
                  ours(false, false), TClock::Real, micros);
    paired::Alone("Commit/flush/nojournal", "the journal's cost: the same without it",
                  ours(true, false), TClock::Real, micros);
    return paired::Main(argc, argv);
}
