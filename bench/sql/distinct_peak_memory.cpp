// The peak resident memory of DISTINCT over many wide rows, in our engine
// (through the SQL processor) and in SQLite, over the same disk tables:
//   big(k INTEGER, s VARCHAR(400))    N rows, k = 0 .. N-1, s a text of 400
//                                     characters of its own per row
//   other(k INTEGER, s VARCHAR(400))  N rows, k = N-1 .. 0 (written in the
//                                     reverse order), s the text big holds
//                                     at 2 x (N-1-k): half of them are in big
// No index on either: the statements read every row.
//
//   in_distinct    SELECT COUNT(*) FROM other WHERE s IN (SELECT DISTINCT s FROM big)
//   join_distinct  SELECT DISTINCT a.s, b.k FROM big a JOIN other b ON a.k = b.k
//
// Each statement runs in a child process of its own on each side, which
// opens the database, runs it and reads every result row (wait4's
// ru_maxrss is the child's peak); the parent holds next to nothing when it
// forks. One line per statement and one for the base, a child that opens
// the database and counts other's rows:
//   peak_rss_<name> ours_mib=<x> sqlite_mib=<y> ratio=<x/y>
//   <name> ours_ms=<x> sqlite_ms=<y> ratio=<x/y>
//   <name> ours=<ran|refused_30613|failed_<code>> budget_peak_mib=<b>
//          budget_limit_mib=<l> rss_above_base_mib=<r> within=<yes|no>
// budget_peak_mib is the most the result budget held at once
// (TVDBResultBudget::GetPeak); within=yes where ours ran or was refused
// with 30613 and its peak stayed under the base + the budget + a fixed
// allowance for the processor's own buffers: a refusal must come before
// the process grows past the budget, not after.
//
//   distinct_peak_memory             N = 1,000,000
//   distinct_peak_memory --rows N    1,000 to 10,000,000
//
// The program first prints the machine header (bench/common/machine_header.h).
// The databases live in $VOSTRAL_BENCH_DIR when set, else in /var/tmp.
// Where both sides ran they must give the same rows (a checksum of them),
// or the program stops with exit code 1.
#include <sqlite3.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "bench/common/machine_header.h"
#include "bench/common/peak_memory.h"
#include "bench/common/result_rows.h"
#include "bench/common/sqlite_lines.h"
#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/statements/sql_processor.h"
#include "db/storage/databases/result_budget.h"
#include "db/storage/table/cursor.h"
#include "platform/dataset/field.h"

namespace {

constexpr int64_t MiB = 1024 * 1024;
// What a process past its base may hold besides the result budget: the
// open tables' page caches, the processor's row buffers and the heap's
// slack.
constexpr double FixedAllowanceMiB = 128;
// Rows written per transaction while filling (the fill is not measured).
constexpr int32_t FillBatch = 100000;

// The text of row N of big: its number first, so texts differ early.
std::string BigText(int32_t N) {
    std::string Text = std::to_string(N) + "-";
    Text.resize(400, 'x');
    return Text;
}

// What a child found, written where the parent reads it.
struct TOutcome {
    double Ms = 0;
    int64_t Rows = 0, Sum = 0;
    int32_t ErrorCode = 0;  // 0: ran
    int64_t BudgetPeak = 0;
    char Message[200] = {};
};

// A page shared with the children, which outlive nothing of the parent.
TOutcome* SharedOutcome() {
    void* Page =
        mmap(nullptr, sizeof(TOutcome), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (Page == MAP_FAILED) {
        std::perror("mmap");
        std::exit(1);
    }
    return new (Page) TOutcome();
}

class TOurs {
public:
    explicit TOurs(const std::string& Path) {
        Database.SetName("PeakBench");
        Database.SetDatabaseName("PeakBench");
        Database.SetDatabaseFileName(Path);
        Query.SetDatabaseName("PeakBench");
    }
    ~TOurs() {
        Processor.reset();
        Database.Close();
    }

    void Create(int32_t Rows) {
        Database.CreateDatabase();
        for (const char* Name : {"big", "other"}) {
            TVDBTable Table;
            Table.SetDatabaseName("PeakBench");
            Table.SetTableName(Name);
            Table.FieldDefs().Add("k", ftInteger);
            Table.FieldDefs().Add("s", ftString, 400);
            Table.CreateTable();
            Table.Open();
            const bool Big = std::strcmp(Name, "big") == 0;
            for (int32_t First = 0; First < Rows; First += FillBatch) {
                Database.StartTransaction();
                for (int32_t I = First; I < Rows && I < First + FillBatch; ++I) {
                    Table.Append();
                    Table.Fields()[0]->SetAsInteger(Big ? I : Rows - 1 - I);
                    Table.Fields()[1]->SetAsString(BigText(Big ? I : 2 * I));
                    Table.Post();
                }
                Database.Commit(false);
            }
            Table.Close();
        }
    }

    // Runs Text and reads every row into Outcome; an error of ours is
    // noted there, not raised.
    void Run(const std::string& Text, TOutcome& Outcome) {
        TVDBResultBudget::ResetPeak();
        // Timed up to the refusal where there is one: how long it took to
        // say no is worth knowing too.
        Outcome.Ms = paired::Milliseconds([&] {
            try {
                Processor = std::make_unique<TVDBSQLProcessor>(&Query);
                Processor->SetSQLText(Text);
                if (Processor->Execute() == nullptr) return;
                const TResultRows Read =
                    ReadResultRows(*Processor->LastCommand()->GetResultTable(), Value);
                Outcome.Rows = Read.Rows;
                Outcome.Sum = Read.Sum;
            } catch (const EVDBException& Error) {
                Outcome.ErrorCode = Error.NativeError;
                std::snprintf(Outcome.Message, sizeof Outcome.Message, "%s", Error.what());
            }
        });
        Outcome.BudgetPeak = TVDBResultBudget::GetPeak();
    }

private:
    TVDBDatabase Database;
    TVDBTable Query;
    std::unique_ptr<TVDBSQLProcessor> Processor;
    TVDBVariant Value;
};

// SQLite as sql_vs_sqlite sets it up: page size 4096, a cache of 1000
// pages.
class TSqlite {
public:
    explicit TSqlite(const std::string& Path) {
        if (sqlite3_open(Path.c_str(), &Db) != SQLITE_OK) Fail("open");
        Exec("PRAGMA page_size=4096");
        Exec("PRAGMA cache_size=1000");
        Exec("PRAGMA synchronous=OFF");
    }
    ~TSqlite() { sqlite3_close(Db); }

    void Create(int32_t Rows) {
        for (const char* Name : {"big", "other"}) {
            Exec(std::string("CREATE TABLE ") + Name + "(k INTEGER, s VARCHAR(400))");
            sqlite3_stmt* Insert = Prepare(std::string("INSERT INTO ") + Name + " VALUES(?, ?)");
            const bool Big = std::strcmp(Name, "big") == 0;
            Exec("BEGIN");
            for (int32_t I = 0; I < Rows; ++I) {
                const std::string Text = BigText(Big ? I : 2 * I);
                sqlite3_bind_int(Insert, 1, Big ? I : Rows - 1 - I);
                sqlite3_bind_text(Insert, 2, Text.c_str(), -1, SQLITE_STATIC);
                if (sqlite3_step(Insert) != SQLITE_DONE) Fail("insert");
                sqlite3_reset(Insert);
            }
            Exec("COMMIT");
            sqlite3_finalize(Insert);
        }
    }

    void Run(const std::string& Text, TOutcome& Outcome) {
        Outcome.Ms = paired::Milliseconds([&] {
            sqlite3_stmt* Statement = Prepare(Text);
            int Step;
            while ((Step = sqlite3_step(Statement)) == SQLITE_ROW) {
                ++Outcome.Rows;
                for (int I = 0; I < sqlite3_column_count(Statement); ++I) {
                    const int Type = sqlite3_column_type(Statement, I);
                    if (Type == SQLITE_TEXT) {
                        Outcome.Sum += sqlite3_column_bytes(Statement, I);
                    } else if (Type != SQLITE_NULL) {
                        Outcome.Sum += sqlite3_column_int64(Statement, I);
                    }
                }
            }
            if (Step != SQLITE_DONE) Fail(Text.c_str());
            sqlite3_finalize(Statement);
        });
    }

private:
    [[noreturn]] void Fail(const std::string& What) {
        std::fprintf(stderr, "sqlite: %s: %s\n", What.c_str(), sqlite3_errmsg(Db));
        std::exit(1);
    }
    void Exec(const std::string& Sql) {
        if (sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(Sql);
    }
    sqlite3_stmt* Prepare(const std::string& Sql) {
        sqlite3_stmt* Statement = nullptr;
        if (sqlite3_prepare_v2(Db, Sql.c_str(), -1, &Statement, nullptr) != SQLITE_OK) Fail(Sql);
        return Statement;
    }

    sqlite3* Db = nullptr;
};

struct TStatement {
    const char* Name;
    const char* Text;
};
const TStatement Statements[] = {
    {"in_distinct", "SELECT COUNT(*) FROM other WHERE s IN (SELECT DISTINCT s FROM big)"},
    {"join_distinct", "SELECT DISTINCT a.s, b.k FROM big a JOIN other b ON a.k = b.k"},
};

// The rows --rows asks for, 1,000,000 without it; -1 (usage printed) for
// anything else.
int32_t RowsOption(int argc, char** argv) {
    if (argc == 1) return 1000000;
    if (argc == 3 && std::strcmp(argv[1], "--rows") == 0) {
        char* End = nullptr;
        const long long Rows = std::strtoll(argv[2], &End, 10);
        if (*End == 0 && Rows >= 1000 && Rows <= 10000000) return static_cast<int32_t>(Rows);
    }
    std::fprintf(stderr, "usage: %s [--rows N]   (N from 1000 to 10000000)\n", argv[0]);
    return -1;
}

// Runs Work in a child process; its peak in MiB. The program stops where
// the child did not end normally.
double InChild(const char* What, const std::function<void()>& Work) {
    const double Peak = paired::PeakResidentMiB(Work);
    if (Peak < 0) {
        std::fprintf(stderr, "%s: the child process failed\n", What);
        std::exit(1);
    }
    return Peak;
}

std::string OursState(const TOutcome& Outcome) {
    if (Outcome.ErrorCode == 0) return "ran";
    if (Outcome.ErrorCode == VDBError::ResultLimitExceeded) return "refused_30613";
    return "failed_" + std::to_string(Outcome.ErrorCode);
}

}  // namespace

int main(int argc, char** argv) {
    const int32_t Rows = RowsOption(argc, argv);
    if (Rows < 0) return 2;
    StartSessionLayer();
    InstallSQLExpressionServices();
    InstallSQLProcessor();
    paired::AddHeaderLine(std::string("reference: SQLite ") + sqlite3_libversion());
    paired::AddHeaderLine("rows: " + std::to_string(Rows) + " in big and in other");
    paired::PrintMachineHeader(paired::BenchDir());

    const std::string OursFile = paired::BenchFile("vostral-peak-bench.vdb");
    const std::string SqliteFile = paired::BenchFile("vostral-peak-bench.sqlite");
    for (const std::string& Path : {OursFile, SqliteFile, SqliteFile + "-journal"})
        std::remove(Path.c_str());
    // The fills in children too: the parent stays small, so that what each
    // measuring child starts with is next to nothing.
    InChild("fill ours", [&] { TOurs(OursFile).Create(Rows); });
    InChild("fill sqlite", [&] { TSqlite(SqliteFile).Create(Rows); });

    TOutcome& Ours = *SharedOutcome();
    TOutcome& Sqlite = *SharedOutcome();
    const auto Measure = [&](const char* Name, const std::string& Text, double& OursMiB,
                             double& SqliteMiB) {
        Ours = TOutcome();
        Sqlite = TOutcome();
        OursMiB = InChild(Name, [&] { TOurs(OursFile).Run(Text, Ours); });
        SqliteMiB = InChild(Name, [&] { TSqlite(SqliteFile).Run(Text, Sqlite); });
    };
    double OursBase = 0, SqliteBase = 0;
    Measure("base", "SELECT COUNT(*) FROM other", OursBase, SqliteBase);
    paired::PrintSqliteLine("peak_rss_base", "mib", OursBase, SqliteBase);

    int Status = 0;
    const double LimitMiB = static_cast<double>(TVDBResultBudget::DefaultLimit) / MiB;
    for (const TStatement& Statement : Statements) {
        double OursMiB = 0, SqliteMiB = 0;
        Measure(Statement.Name, Statement.Text, OursMiB, SqliteMiB);
        const bool Ran = Ours.ErrorCode == 0;
        if (Ran && (Ours.Rows != Sqlite.Rows || Ours.Sum != Sqlite.Sum)) {
            std::fprintf(stderr, "%s: ours %lld rows (sum %lld), SQLite %lld rows (sum %lld)\n",
                         Statement.Name, static_cast<long long>(Ours.Rows),
                         static_cast<long long>(Ours.Sum), static_cast<long long>(Sqlite.Rows),
                         static_cast<long long>(Sqlite.Sum));
            Status = 1;
        }
        if (!Ran) std::fprintf(stderr, "%s: %s\n", Statement.Name, Ours.Message);
        paired::PrintSqliteLine(std::string("peak_rss_") + Statement.Name, "mib", OursMiB,
                                SqliteMiB);
        paired::PrintSqliteLine(Statement.Name, "ms", Ours.Ms, Sqlite.Ms);
        // Refused or not, the process must never have grown past the budget.
        const bool Within = (Ran || Ours.ErrorCode == VDBError::ResultLimitExceeded) &&
                            OursMiB <= OursBase + LimitMiB + FixedAllowanceMiB;
        std::printf(
            "%s ours=%s budget_peak_mib=%.1f budget_limit_mib=%.0f rss_above_base_mib=%.1f "
            "within=%s\n",
            Statement.Name, OursState(Ours).c_str(), static_cast<double>(Ours.BudgetPeak) / MiB,
            LimitMiB, OursMiB - OursBase, Within ? "yes" : "no");
        std::fflush(stdout);
    }
    for (const std::string& Path : {OursFile, SqliteFile, SqliteFile + "-journal"})
        std::remove(Path.c_str());
    return Status;
}
