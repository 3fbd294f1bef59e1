// The same SELECT statements on the same tables in our engine (through the
// SQL processor, as the program's queries run) and in SQLite, in one run,
// one line per query:
//   <query> ours_ms=<x> sqlite_ms=<y> ratio=<x/y>
// The time is the median of the repetitions of one run of the query: the
// text parsed, the statement executed and every result row read. The two
// sides take turns at going first, and a query is repeated at least five
// times and until each side has run for 25 ms (at most 101 times), so a
// statement of a tenth of a millisecond is timed often enough for its
// median to hold still. Under a profiler a run is slow enough that five
// repetitions reach the 25 ms; $VOSTRAL_BENCH_REPEATS fixes the count.
//
//   sql_vs_sqlite            tables of 100,000 rows, 1,000 key lookups
//   sql_vs_sqlite --quick    a tenth of each
//
// Two long statements over a table of three rows run on our side alone,
// since SQLite refuses them (past its limits of length or depth): a
// WHERE of 100,000 and 200,000 ANDed comparisons and a select list entry
// of as many texts joined by ||. Their lines give the time per 1,000
// terms instead of a ratio, which stays the same from the shorter to the
// longer statement while the work grows with the length:
//   <query> ours_ms=<x> per_1000_terms_ms=<y> sqlite: <its message>
//
// Tables: item(ID primary key, Grp = ID mod 100, Amount, Name) and
// detail(ID primary key, ItemID indexed, Qty), each item referenced by one
// detail row; wide(k, s VARCHAR(400)) of twice as many rows, each text
// twice, for DISTINCT over wide rows; and 24 tables of ten rows for a join
// of many tables. The
// databases live in $VOSTRAL_BENCH_DIR when set, else in /var/tmp. The
// program first prints the machine header (bench/common/machine_header.h).
// $VOSTRAL_BENCH_ONLY, when set, runs only the queries whose name
// contains it (for a profiler's run of one query). Both sides must give the same rows (a checksum of them), or the
// program stops with exit code 1.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/common/machine_header.h"
#include "bench/common/result_rows.h"
#include "bench/common/sqlite_lines.h"
#include "bench/common/system_calls.h"
#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/statements/sql_processor.h"
#include "db/storage/table/cursor.h"
#include "platform/dataset/field.h"

namespace {

constexpr int kMinRepeats = 5;
constexpr int kMaxRepeats = 101;
constexpr double kMinSideMs = 25.0;

// The fixed number of repetitions asked for in $VOSTRAL_BENCH_REPEATS, or 0.
int FixedRepeats() {
    const char* Text = std::getenv("VOSTRAL_BENCH_REPEATS");
    if (Text == nullptr) return 0;
    const int Count = std::atoi(Text);
    return Count > 0 && Count <= kMaxRepeats ? Count : 0;
}

// A result read: row count and a sum over its numbers and text lengths.
struct TAnswer {
    int64_t Rows = 0, Sum = 0;
    bool operator==(const TAnswer& Other) const { return Rows == Other.Rows && Sum == Other.Sum; }
};

// The rows both sides hold.
int32_t Amount(int32_t Id) { return static_cast<int32_t>((Id * 7919LL) % 1000); }
std::string Name(int32_t Id) {
    char Buffer[24];
    std::snprintf(Buffer, sizeof Buffer, "KD%06d", static_cast<int>((Id * 48271LL) % 1000003));
    return Buffer;
}
// A text of 380 to 400 characters for the DISTINCT over wide rows: the
// number first, so texts differ early and none is a prefix of another.
std::string WideText(int32_t N) {
    std::string Text = std::to_string(N) + "-";
    Text += std::string(380 + static_cast<size_t>(N % 20) - Text.size(), 'w');
    return Text;
}
// The item detail row Id refers to: a fixed shuffle of 1..Rows.
std::vector<int32_t> DetailItems(int32_t Rows) {
    std::vector<int32_t> Items(static_cast<size_t>(Rows));
    for (int32_t I = 0; I < Rows; ++I) Items[static_cast<size_t>(I)] = I + 1;
    std::shuffle(Items.begin(), Items.end(), std::mt19937(5));
    return Items;
}

class TOurs {
public:
    explicit TOurs(const std::string& Path) : Path(Path) {
        StartSessionLayer();
        InstallSQLExpressionServices();
        InstallSQLProcessor();
        std::remove(Path.c_str());
        Database.SetName("SqlBench");
        Database.SetDatabaseName("SqlBench");
        Database.SetDatabaseFileName(Path);
        Database.CreateDatabase();
        Query.SetDatabaseName("SqlBench");
    }
    ~TOurs() {
        Processor.reset();
        Database.Close();
        std::remove(Path.c_str());
    }

    void Fill(int32_t Rows) {
        TVDBTable Item;
        Item.SetDatabaseName("SqlBench");
        Item.SetTableName("item");
        Item.FieldDefs().Add("ID", ftInteger, 0, true);
        Item.FieldDefs().Add("Grp", ftInteger);
        Item.FieldDefs().Add("Amount", ftInteger);
        Item.FieldDefs().Add("Name", ftString, 20);
        Item.IndexDefs().Add("PK", "ID", ixPrimary);
        Item.CreateTable();
        TVDBTable Detail;
        Detail.SetDatabaseName("SqlBench");
        Detail.SetTableName("detail");
        Detail.FieldDefs().Add("ID", ftInteger, 0, true);
        Detail.FieldDefs().Add("ItemID", ftInteger);
        Detail.FieldDefs().Add("Qty", ftInteger);
        Detail.IndexDefs().Add("PK", "ID", ixPrimary);
        Detail.IndexDefs().Add("ByItem", "ItemID", {});
        Detail.CreateTable();

        const std::vector<int32_t> Items = DetailItems(Rows);
        Item.Open();
        Detail.Open();
        Database.StartTransaction();
        for (int32_t Id = 1; Id <= Rows; ++Id) {
            Item.Append();
            Item.Fields()[0]->SetAsInteger(Id);
            Item.Fields()[1]->SetAsInteger(Id % 100);
            Item.Fields()[2]->SetAsInteger(Amount(Id));
            Item.Fields()[3]->SetAsString(Name(Id));
            Item.Post();
            Detail.Append();
            Detail.Fields()[0]->SetAsInteger(Id);
            Detail.Fields()[1]->SetAsInteger(Items[static_cast<size_t>(Id - 1)]);
            Detail.Fields()[2]->SetAsInteger(Id % 10);
            Detail.Post();
        }
        Database.Commit(false);
        Item.Close();
        Detail.Close();
    }

    // wide(k, s VARCHAR(400)): Count rows, each text twice (k and k + Count / 2).
    void FillWide(int32_t Count) {
        TVDBTable Wide;
        Wide.SetDatabaseName("SqlBench");
        Wide.SetTableName("wide");
        Wide.FieldDefs().Add("k", ftInteger);
        Wide.FieldDefs().Add("s", ftString, 400);
        Wide.CreateTable();
        Wide.Open();
        Database.StartTransaction();
        for (int32_t K = 0; K < Count; ++K) {
            Wide.Append();
            Wide.Fields()[0]->SetAsInteger(K);
            Wide.Fields()[1]->SetAsString(WideText(K % (Count / 2)));
            Wide.Post();
        }
        Database.Commit(false);
        Wide.Close();
    }

    // A statement run only for what it does.
    void Exec(const std::string& Text) {
        Processor = std::make_unique<TVDBSQLProcessor>(&Query);
        Processor->SetSQLText(Text);
        Processor->Execute();
    }

    // Not inlined, so that a profiler can collect one statement's whole cost
    // (valgrind --tool=callgrind --toggle-collect='*TOurs::Run*').
    [[gnu::noinline]] TAnswer Run(const std::string& Text) {
        Processor = std::make_unique<TVDBSQLProcessor>(&Query);
        Processor->SetSQLText(Text);
        if (Processor->Execute() == nullptr) return {};
        const TResultRows Read = ReadResultRows(*Processor->LastCommand()->GetResultTable(), Value);
        return {Read.Rows, Read.Sum};
    }

private:
    std::string Path;
    TVDBDatabase Database;
    TVDBTable Query;
    std::unique_ptr<TVDBSQLProcessor> Processor;
    TVDBVariant Value;
};

// SQLite as an application would use it for these tables: page size 4096,
// a cache of 1000 pages, each statement prepared from its text.
class TSqlite {
public:
    explicit TSqlite(const std::string& Path) : Path(Path) {
        std::remove(Path.c_str());
        if (sqlite3_open(Path.c_str(), &Db) != SQLITE_OK) Fail("open");
        Exec("PRAGMA page_size=4096");
        Exec("PRAGMA cache_size=1000");
        Exec("PRAGMA synchronous=OFF");
    }
    ~TSqlite() {
        sqlite3_close(Db);
        for (const char* Suffix : {"", "-journal"}) std::remove((Path + Suffix).c_str());
    }

    void Fill(int32_t Rows) {
        Exec("CREATE TABLE item(ID INTEGER PRIMARY KEY, Grp INTEGER, Amount INTEGER, Name TEXT)");
        Exec("CREATE TABLE detail(ID INTEGER PRIMARY KEY, ItemID INTEGER, Qty INTEGER)");
        Exec("CREATE INDEX ByItem ON detail(ItemID)");
        const std::vector<int32_t> Items = DetailItems(Rows);
        sqlite3_stmt* Item = Prepare("INSERT INTO item VALUES(?, ?, ?, ?)");
        sqlite3_stmt* Detail = Prepare("INSERT INTO detail VALUES(?, ?, ?)");
        Exec("BEGIN");
        for (int32_t Id = 1; Id <= Rows; ++Id) {
            const std::string Text = Name(Id);
            sqlite3_bind_int(Item, 1, Id);
            sqlite3_bind_int(Item, 2, Id % 100);
            sqlite3_bind_int(Item, 3, Amount(Id));
            sqlite3_bind_text(Item, 4, Text.c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(Item) != SQLITE_DONE) Fail("insert");
            sqlite3_reset(Item);
            sqlite3_bind_int(Detail, 1, Id);
            sqlite3_bind_int(Detail, 2, Items[static_cast<size_t>(Id - 1)]);
            sqlite3_bind_int(Detail, 3, Id % 10);
            if (sqlite3_step(Detail) != SQLITE_DONE) Fail("insert");
            sqlite3_reset(Detail);
        }
        Exec("COMMIT");
        sqlite3_finalize(Item);
        sqlite3_finalize(Detail);
    }

    void FillWide(int32_t Count) {
        Exec("CREATE TABLE wide(k INTEGER, s TEXT)");
        sqlite3_stmt* Insert = Prepare("INSERT INTO wide VALUES(?, ?)");
        Exec("BEGIN");
        for (int32_t K = 0; K < Count; ++K) {
            const std::string Text = WideText(K % (Count / 2));
            sqlite3_bind_int(Insert, 1, K);
            sqlite3_bind_text(Insert, 2, Text.c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(Insert) != SQLITE_DONE) Fail("insert");
            sqlite3_reset(Insert);
        }
        Exec("COMMIT");
        sqlite3_finalize(Insert);
    }

    // SQLite's message for a statement it does not prepare; empty when it
    // does.
    std::string Refusal(const std::string& Text) {
        sqlite3_stmt* Statement = nullptr;
        if (sqlite3_prepare_v2(Db, Text.c_str(), -1, &Statement, nullptr) == SQLITE_OK) {
            sqlite3_finalize(Statement);
            return std::string();
        }
        return sqlite3_errmsg(Db);
    }
    void Exec(const std::string& Text) { Exec(Text.c_str()); }

    // Not inlined either, for the same profiler's run of SQLite's side
    // (--toggle-collect='*TSqlite::Run*').
    [[gnu::noinline]] TAnswer Run(const std::string& Text) {
        sqlite3_stmt* Statement = Prepare(Text.c_str());
        TAnswer Answer;
        int Step;
        while ((Step = sqlite3_step(Statement)) == SQLITE_ROW) {
            ++Answer.Rows;
            for (int I = 0; I < sqlite3_column_count(Statement); ++I) {
                switch (sqlite3_column_type(Statement, I)) {
                    case SQLITE_NULL: break;
                    case SQLITE_TEXT: Answer.Sum += sqlite3_column_bytes(Statement, I); break;
                    default: Answer.Sum += sqlite3_column_int64(Statement, I);
                }
            }
        }
        if (Step != SQLITE_DONE) Fail(Text.c_str());
        sqlite3_finalize(Statement);
        return Answer;
    }

private:
    [[noreturn]] void Fail(const char* What) {
        std::fprintf(stderr, "sqlite: %s: %s\n", What, sqlite3_errmsg(Db));
        std::exit(1);
    }
    void Exec(const char* Sql) {
        if (sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(Sql);
    }
    sqlite3_stmt* Prepare(const char* Sql) {
        sqlite3_stmt* Statement = nullptr;
        if (sqlite3_prepare_v2(Db, Sql, -1, &Statement, nullptr) != SQLITE_OK) Fail(Sql);
        return Statement;
    }

    std::string Path;
    sqlite3* Db = nullptr;
};

// One workload: the statement texts run one after another.
struct TWorkload {
    std::string Name;
    std::vector<std::string> Texts;
};

double Median(std::vector<double> Times) {
    std::sort(Times.begin(), Times.end());
    return Times[Times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int Quick = paired::QuickOption(argc, argv);
    if (Quick < 0) return 2;
    const int32_t Rows = Quick ? 10000 : 100000;
    const int32_t Lookups = Quick ? 100 : 1000;
    paired::AddHeaderLine(std::string("reference: SQLite ") + sqlite3_libversion());
    paired::PrintMachineHeader(paired::BenchDir());

    TOurs Ours(paired::BenchFile("vostral-sql-bench.vdb"));
    TSqlite Sqlite(paired::BenchFile("vostral-sql-bench.sqlite"));
    Ours.Fill(Rows);
    Sqlite.Fill(Rows);
    // Wide rows for DISTINCT: twice the item rows, each text twice.
    Ours.FillWide(2 * Rows);
    Sqlite.FillWide(2 * Rows);

    // Small tables j0 .. j23 (k, v = k * k, ten rows each) for a join of
    // many tables that the WHERE pairs link in another order than they are
    // written: every table equal on k, in a chain that visits them by
    // steps of seven.
    const int JoinTables = 24;
    std::string JoinFrom, JoinWhere;
    for (int I = 0; I < JoinTables; ++I) {
        const std::string Name = "j" + std::to_string(I);
        std::string Fill = "INSERT INTO " + Name + " VALUES ";
        for (int K = 0; K < 10; ++K) {
            Fill += (K > 0 ? ", (" : "(") + std::to_string(K) + ", " + std::to_string(K * K) + ")";
        }
        for (const std::string& Text : {"CREATE TABLE " + Name + " (k INTEGER, v INTEGER)", Fill}) {
            Ours.Exec(Text);
            Sqlite.Exec(Text);
        }
        JoinFrom += (I > 0 ? ", " : "") + Name;
        if (I > 0) {
            JoinWhere += std::string(I > 1 ? " AND " : "") + "j" + std::to_string((I - 1) * 7 % JoinTables) +
                         ".k = j" + std::to_string(I * 7 % JoinTables) + ".k";
        }
    }

    std::vector<TWorkload> Workloads;
    TWorkload Lookup{"key_lookup_x" + std::to_string(Lookups), {}};
    std::mt19937 Random(11);
    for (int32_t I = 0; I < Lookups; ++I) {
        Lookup.Texts.push_back("SELECT ID, Grp, Amount, Name FROM item WHERE ID = " +
                               std::to_string(1 + static_cast<int32_t>(Random() % Rows)));
    }
    Workloads.push_back(Lookup);
    const int32_t From = Rows / 3;
    Workloads.push_back({"range_1pct_order_by",
                         {"SELECT ID, Amount, Name FROM item WHERE ID >= " + std::to_string(From) +
                          " AND ID < " + std::to_string(From + Rows / 100) + " ORDER BY ID"}});
    Workloads.push_back({"join_on_keys",
                         {"SELECT item.ID, item.Amount, detail.Qty FROM item INNER JOIN detail ON "
                          "item.ID = detail.ItemID"}});
    Workloads.push_back({"group_by_count_sum",
                         {"SELECT Grp, COUNT(*) AS N, SUM(Amount) AS Total FROM item GROUP BY Grp"}});
    Workloads.push_back({"like_filter", {"SELECT ID, Name FROM item WHERE Name LIKE '%77%'"}});
    // DISTINCT over wide rows (380 to 400 characters): a quarter, half and
    // all of the table, each text once in the first half and again in the
    // second; the time must grow with the rows read, not faster.
    for (const auto& [Name, Count] : {std::pair{"distinct_wide_quarter", Rows / 2},
                                      std::pair{"distinct_wide_half", Rows},
                                      std::pair{"distinct_wide_all", 2 * Rows}}) {
        Workloads.push_back({Name, {"SELECT DISTINCT s FROM wide WHERE k < " + std::to_string(Count)}});
    }
    // The same rows without DISTINCT: what reading them costs.
    Workloads.push_back({"distinct_wide_baseline_all", {"SELECT s FROM wide WHERE k < " + std::to_string(2 * Rows)}});
    // Select lists of 2,000 entries (SQLite's most result columns): one
    // column repeated, whose repeats are named ID_1, ID_2, ..., and 2,000
    // expressions; the naming of the list must grow with its length.
    std::string Repeated = "SELECT ID", Computed = "SELECT ID + 0";
    for (int I = 1; I < 2000; ++I) {
        Repeated += ", ID";
        Computed += ", ID + " + std::to_string(I);
    }
    Workloads.push_back({"select_list_2000_repeated", {Repeated + " FROM item WHERE ID = 7"}});
    Workloads.push_back({"select_list_2000_expressions", {Computed + " FROM item WHERE ID = 7"}});
    Workloads.push_back({"join_24_linked_tables",
                         {"SELECT j0.k, j5.v, j23.v FROM " + JoinFrom + " WHERE " + JoinWhere +
                          " AND j3.v > 10"}});

    const char* Only = std::getenv("VOSTRAL_BENCH_ONLY");
    const int Fixed = FixedRepeats();
    // The long statements, each run three times (the median printed):
    // parsing, building and running them is linear in their length.
    for (const std::string& Text : {std::string("CREATE TABLE t3 (a INTEGER, b VARCHAR(4))"),
                                    std::string("INSERT INTO t3 VALUES (1, 'x'), (2, 'yz'), (3, NULL)")}) {
        Ours.Exec(Text);
        Sqlite.Exec(Text);
    }
    for (const int Terms : {100000, 200000}) {
        std::string Condition = "SELECT a FROM t3 WHERE a > 0", Chain = "SELECT b";
        for (int I = 1; I < Terms; ++I) {
            Condition += " AND a > 0";
            Chain += " || b";
        }
        Chain += " AS c FROM t3";
        const std::string Suffix = "_" + std::to_string(Terms);
        for (const auto& [Name, Text] : {std::pair{"long_and" + Suffix, Condition},
                                         std::pair{"long_concat" + Suffix, Chain}}) {
            if (Only != nullptr && Name.find(Only) == std::string::npos) continue;
            std::vector<double> Times;
            for (int R = 0; R < 3; ++R) Times.push_back(paired::Milliseconds([&] { Ours.Run(Text); }));
            const double Ms = Median(Times);
            std::printf("%s ours_ms=%.2f per_1000_terms_ms=%.3f sqlite: %s\n", Name.c_str(), Ms,
                        Ms * 1000.0 / Terms, Sqlite.Refusal(Text).c_str());
            std::fflush(stdout);
        }
    }
    const paired::TSystemCallCounter Counter;
    for (const TWorkload& Work : Workloads) {
        if (Only != nullptr && Work.Name.find(Only) == std::string::npos) continue;
        std::vector<double> OursMs, SqliteMs;
        uint64_t OursCalls = 0, SqliteCalls = 0;
        TAnswer OursAnswer, SqliteAnswer;
        const auto RunOurs = [&] {
            const uint64_t Before = Counter.Count();
            OursMs.push_back(paired::Milliseconds([&] {
                OursAnswer = {};
                for (const std::string& Text : Work.Texts) {
                    const TAnswer One = Ours.Run(Text);
                    OursAnswer.Rows += One.Rows, OursAnswer.Sum += One.Sum;
                }
            }));
            OursCalls += Counter.Count() - Before;
        };
        const auto RunSqlite = [&] {
            const uint64_t Before = Counter.Count();
            SqliteMs.push_back(paired::Milliseconds([&] {
                SqliteAnswer = {};
                for (const std::string& Text : Work.Texts) {
                    const TAnswer One = Sqlite.Run(Text);
                    SqliteAnswer.Rows += One.Rows, SqliteAnswer.Sum += One.Sum;
                }
            }));
            SqliteCalls += Counter.Count() - Before;
        };
        double OursTotal = 0, SqliteTotal = 0;
        for (int R = 0;; ++R) {
            if (Fixed > 0 ? R >= Fixed
                          : R >= kMaxRepeats || (R >= kMinRepeats && R % 2 == 1 &&
                                                 OursTotal >= kMinSideMs &&
                                                 SqliteTotal >= kMinSideMs)) {
                break;
            }
            if (R % 2 == 0) {
                RunOurs();
                RunSqlite();
            } else {
                RunSqlite();
                RunOurs();
            }
            OursTotal += OursMs.back(), SqliteTotal += SqliteMs.back();
        }
        if (!(OursAnswer == SqliteAnswer)) {
            std::fprintf(stderr, "%s: ours %lld rows (sum %lld), SQLite %lld rows (sum %lld)\n",
                         Work.Name.c_str(), static_cast<long long>(OursAnswer.Rows),
                         static_cast<long long>(OursAnswer.Sum),
                         static_cast<long long>(SqliteAnswer.Rows),
                         static_cast<long long>(SqliteAnswer.Sum));
            return 1;
        }
        const double Runs = static_cast<double>(OursMs.size());
        paired::PrintSqliteLine(Work.Name, "ms", Median(OursMs), Median(SqliteMs),
                                Counter.Available() ? static_cast<double>(OursCalls) / Runs : -1,
                                Counter.Available() ? static_cast<double>(SqliteCalls) / Runs : -1);
    }
    return 0;
}
