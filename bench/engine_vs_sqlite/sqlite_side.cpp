// The SQLite side: the measurement table as an application would declare
// it in SQLite, with prepared statements, page size 4096, a cache of 1000
// pages, the default rollback journal and synchronous=OFF, so that neither
// side waits for the disk ($VOSTRAL_BENCH_SQLITE_SYNC=FULL: its default
// synchronous=FULL, beside ours, which syncs every commit that writes over
// committed pages).
#include "bench/engine_vs_sqlite/sqlite_side.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/vdbbed/measurement_table.h"

namespace {

// Runs the benchmark's workloads on SQLite behind the TBenchSide interface. One connection, Db, is
// shared by all of them: Create or Open sets it, and one of the two must come before any workload.
// Each workload prepares its SQL in a local TStatement, which is finalized on return, so that
// Close finds no statement left. Reads run inside a TReadTransaction and go through every fetched
// value, so that both fetching and decoding are timed. Any SQLite error prints its message and
// aborts, so a failed step can't pass for a fast one.
[[noreturn]] void Fail(sqlite3* Db, const char* What) {
    std::fprintf(stderr, "sqlite: %s: %s\n", What, Db != nullptr ? sqlite3_errmsg(Db) : "");
    std::abort();
}

class TStatement {
public:
    TStatement(sqlite3* Db, const char* Sql) : Db(Db) {
        if (sqlite3_prepare_v2(Db, Sql, -1, &Handle, nullptr) != SQLITE_OK) Fail(Db, Sql);
    }
    ~TStatement() { sqlite3_finalize(Handle); }
    // A copy would finalize the same handle a second time.
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    // True while a row is there.
    bool Step() {
        // SQLITE_DONE is the normal end, also of an INSERT, which gives no row; any other code but
        // SQLITE_ROW aborts.
        const int Result = sqlite3_step(Handle);
        if (Result == SQLITE_ROW) return true;
        if (Result != SQLITE_DONE) Fail(Db, "step");
        return false;
    }
    // Makes the statement ready to bind and step again; SQLite refuses new bindings on a statement
    // that was stepped and not reset. The old bindings stay in place.
    void Reset() { sqlite3_reset(Handle); }
    sqlite3_stmt* operator*() const { return Handle; }

private:
    sqlite3* Db;
    sqlite3_stmt* Handle = nullptr;
};

class TSqliteSide : public TBenchSide {
public:
    ~TSqliteSide() override { Close(); }

    void Create(const std::string& Path) override {
        // A journal or WAL left from an earlier run belongs to the old database and must not meet
        // the new one. Files that aren't there are passed over.
        for (const char* Suffix : {"", "-journal", "-wal", "-shm"})
            std::remove((Path + Suffix).c_str());
        Open(Path);
        Exec("PRAGMA page_size=4096");
        Exec(
            "CREATE TABLE measurement(id INTEGER PRIMARY KEY AUTOINCREMENT, customer_no TEXT, "
            "measured_on INTEGER, o2 REAL, co REAL, flue_temperature REAL, remark TEXT, "
            "memo TEXT)");
        // No read here searches by customer, so this index shows up as upkeep in the cost of
        // Insert. UpdateAll changes only o2, which isn't in it.
        Exec(
            "CREATE INDEX by_customer ON measurement(customer_no COLLATE NOCASE, "
            "measured_on DESC)");
        Exec("CREATE TABLE blobs(id INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB)");
    }
    void Open(const std::string& Path) override {
        if (sqlite3_open(Path.c_str(), &Db) != SQLITE_OK) Fail(Db, "open");
        // Cache size and synchronous belong to the connection, not to the file, so they are set
        // here on every open; Create gets them through its call of Open.
        Exec("PRAGMA cache_size=1000");
        // $VOSTRAL_BENCH_SQLITE_SYNC=FULL: its default durability, for the
        // workloads whose commits ours makes safe against a power cut.
        const char* Sync = std::getenv("VOSTRAL_BENCH_SQLITE_SYNC");
        Exec(Sync != nullptr && std::string(Sync) == "FULL" ? "PRAGMA synchronous=FULL"
                                                            : "PRAGMA synchronous=OFF");
    }
    void Close() override {
        // sqlite3_close refuses while a prepared statement is still alive, which would abort here.
        // With Db null, a second Close does nothing.
        if (Db != nullptr && sqlite3_close(Db) != SQLITE_OK) Fail(Db, "close");
        Db = nullptr;
    }
    int64_t FileSize(const std::string& Path) override {
        struct stat Info {};
        // Counts the main database file alone, without its journal; -1 when it can't be examined.
        return stat(Path.c_str(), &Info) == 0 ? static_cast<int64_t>(Info.st_size) : -1;
    }

    void Insert(int64_t First, int64_t Count, bool OneTransaction) override {
        TStatement Statement(Db,
                             "INSERT INTO measurement(customer_no, measured_on, o2, co, "
                             "flue_temperature, remark, memo) VALUES(?, ?, ?, ?, ?, ?, ?)");
        // Without this BEGIN each INSERT commits by itself: 1000 rows then cost 1000 commits
        // instead of one.
        if (OneTransaction) Exec("BEGIN");
        for (int64_t Seed = First; Seed < First + Count; ++Seed) {
            // SQLITE_STATIC makes SQLite keep the pointers without copying the text, so Row must
            // live until Step has run. Reset leaves those pointers bound, but the next round binds
            // all seven parameters again before it steps.
            const TMeasurementRow Row = MeasurementRow(Seed);
            sqlite3_stmt* S = *Statement;
            sqlite3_bind_text(S, 1, Row.CustomerNo.data(), static_cast<int>(Row.CustomerNo.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int(S, 2, Row.MeasuredOn);
            sqlite3_bind_double(S, 3, Row.O2);
            sqlite3_bind_double(S, 4, Row.CO);
            sqlite3_bind_double(S, 5, Row.FlueTemperature);
            sqlite3_bind_text(S, 6, Row.Remark.data(), static_cast<int>(Row.Remark.size()),
                              SQLITE_STATIC);
            sqlite3_bind_text(S, 7, Row.Memo.data(), static_cast<int>(Row.Memo.size()),
                              SQLITE_STATIC);
            Statement.Step();
            Statement.Reset();
        }
        if (OneTransaction) Exec("COMMIT");
    }
    int64_t UpdateAll() override {
        Exec("BEGIN");
        Exec("UPDATE measurement SET o2 = o2 + 1");
        // Number of rows the UPDATE touched, taken before another statement can change it.
        const int64_t Changed = sqlite3_changes(Db);
        Exec("COMMIT");
        return Changed;
    }
    int64_t Lookup(const std::vector<int64_t>& Keys) override {
        TStatement Statement(
            Db, "SELECT customer_no, measured_on, o2, remark FROM measurement WHERE id = ?");
        int64_t Sum = 0;
        TReadTransaction Read(*this);
        for (const int64_t Key : Keys) {
            sqlite3_bind_int64(*Statement, 1, Key);
            // An id is unique, so one Step is enough; a key that isn't there adds nothing to the
            // sum.
            if (Statement.Step()) Sum += ReadRow(*Statement);
            Statement.Reset();
        }
        return Sum;
    }
    int64_t RangeScan(int64_t From, int64_t To) override {
        // BETWEEN includes both ends: From 10 and To 19 give up to ten rows. The id is the table's
        // own key, so ORDER BY needs no separate sort.
        TStatement Statement(Db,
                             "SELECT customer_no, measured_on, o2, remark FROM measurement "
                             "WHERE id BETWEEN ? AND ? ORDER BY id");
        sqlite3_bind_int64(*Statement, 1, From);
        sqlite3_bind_int64(*Statement, 2, To);
        int64_t Count = 0;
        TReadTransaction Read(*this);
        while (Statement.Step()) Count += ReadRow(*Statement) > 0 ? 1 : 0;
        return Count;
    }
    int64_t FullScan() override {
        TStatement Statement(Db, "SELECT customer_no, measured_on, o2, remark FROM measurement");
        int64_t Count = 0;
        TReadTransaction Read(*this);
        while (Statement.Step()) Count += ReadRow(*Statement) > 0 ? 1 : 0;
        return Count;
    }

    void WriteBlobs(int64_t Size, int64_t Count) override {
        TStatement Statement(Db, "INSERT INTO blobs(data) VALUES(?)");
        Exec("BEGIN");
        for (int64_t Seed = 0; Seed < Count; ++Seed) {
            const std::string Data = BenchBlob(Seed, Size);
            // Data is bound without a copy and must outlive the Step below, as Row does in Insert.
            sqlite3_bind_blob64(*Statement, 1, Data.data(), Data.size(), SQLITE_STATIC);
            Statement.Step();
            Statement.Reset();
        }
        Exec("COMMIT");
    }
    int64_t ReadBlobs() override {
        TStatement Statement(Db, "SELECT data FROM blobs");
        int64_t Bytes = 0;
        TReadTransaction Read(*this);
        // Declared outside the loop so that its buffer is reused from blob to blob.
        std::string Copy;
        while (Statement.Step()) {
            // The pointer holds only until the next Step, so the bytes are copied out at once.
            const auto* Data = static_cast<const char*>(sqlite3_column_blob(*Statement, 0));
            const int Size = sqlite3_column_bytes(*Statement, 0);
            Copy.assign(Data, static_cast<size_t>(Size));
            Bytes += static_cast<int64_t>(Copy.size());
        }
        return Bytes;
    }

private:
    // Reads of many rows in one transaction: SQLite then takes its file
    // lock and checks its cache once, not once per statement, as our
    // single-user engine does not lock per read either.
    class TReadTransaction {
    public:
        // A plain BEGIN takes no lock yet; the first read does. SQLite doesn't nest transactions,
        // so this can't be used while another one is open.
        explicit TReadTransaction(TSqliteSide& Side) : Side(Side) { Side.Exec("BEGIN"); }
        ~TReadTransaction() { Side.Exec("COMMIT"); }
        TReadTransaction(const TReadTransaction&) = delete;
        TReadTransaction& operator=(const TReadTransaction&) = delete;

    private:
        TSqliteSide& Side;
    };

    void Exec(const char* Sql) {
        char* Error = nullptr;
        if (sqlite3_exec(Db, Sql, nullptr, nullptr, &Error) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s: %s\n", Sql, Error);
            std::abort();
        }
    }
    // The row's date, with every read column touched.
    static int64_t ReadRow(sqlite3_stmt* S) {
        // Every SELECT handed to this must list customer_no, measured_on, o2, remark in that
        // order. Columns count from 0, while bound parameters count from 1.
        const unsigned char* Customer = sqlite3_column_text(S, 0);
        const unsigned char* Remark = sqlite3_column_text(S, 3);
        const double O2 = sqlite3_column_double(S, 2);
        // A row dated 45000 with both texts present and o2 at 5 gives 45000; with a NULL remark
        // and o2 at -1 it gives 44998. The scans count a row when the result is above 0.
        return sqlite3_column_int(S, 1) + (Customer != nullptr && Remark != nullptr ? 0 : -1) +
               (O2 < 0 ? -1 : 0);
    }

    sqlite3* Db = nullptr;
};

}  // namespace

std::unique_ptr<TBenchSide> CreateSqliteSide() {
    return std::make_unique<TSqliteSide>();
}
