// A commit stopped after each of its writes in turn, as a process killed
// there would leave it: the file opens consistent, holding the committed
// state before or after the transaction with every index in step, or it is
// flagged for repair, and the repair keeps every record the transaction did
// not touch, makes up none, and leaves indexes that agree with the table.
//
// The transaction inserts records (small, empty and page-spanning BLOB
// values), updates others (new names and BLOBs) and deletes some, on a table
// with a primary and a case-insensitive secondary index. A dry run counts
// its writes; then a forked child runs it once for each write number N with
// a file layer that fails the N-th write and every write after it, and
// exits. The parent examines what the child left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/scan_search_condition.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"
#include "tests/vdbbed/bed_database.h"
#include "tests/vdbbed/keyed_blob_table.h"
#include "tests/vdbbed/table_check.h"

// Named, not anonymous: the test shares its compile with the other bed tests,
// which use the same short names for their fields and rows.
namespace commit_stop {

using TOp = TFileFaultPlan::TOperation;

constexpr int32_t BaseRecords = 40;

struct TRow {
    std::string Name, Blob;
    bool operator==(const TRow&) const = default;
};
using TRows = std::map<int32_t, TRow>;

std::string BlobOf(int32_t Key, int32_t Version, size_t Size) {
    std::string Data(Size, '\0');
    uint32_t X = static_cast<uint32_t>(Key) * 2654435761u + static_cast<uint32_t>(Version) + 1;
    for (char& C : Data) {
        X ^= X << 13, X ^= X >> 17, X ^= X << 5;
        C = static_cast<char>(X);
    }
    return Data;
}

TRows BaseRows() {
    TRows Rows;
    for (int32_t K = 1; K <= BaseRecords; ++K) {
        const size_t Size = K % 4 == 0 ? 0 : K % 7 == 0 ? 9000 : static_cast<size_t>(K) * 37;
        Rows[K] = {"base-" + std::to_string(K), BlobOf(K, 0, Size)};
    }
    return Rows;
}

// What the transaction makes of the base rows.
struct TChange {
    TRows Inserted, Updated;
    std::set<int32_t> Deleted;
};

TChange TheChange() {
    TChange Change;
    for (int32_t K = 101; K <= 130; ++K) {
        const size_t Size = K % 5 == 0 ? 0 : K % 6 == 0 ? 12000 : static_cast<size_t>(K) * 11;
        Change.Inserted[K] = {"NEW-" + std::to_string(K), BlobOf(K, 1, Size)};
    }
    for (int32_t K = 3; K <= BaseRecords; K += 4) {
        Change.Updated[K] = {"upd-" + std::to_string(K), BlobOf(K, 2, static_cast<size_t>(K) * 101)};
    }
    for (int32_t K = 2; K <= BaseRecords; K += 9) Change.Deleted.insert(K);
    return Change;
}

TRows Apply(TRows Rows, const TChange& Change) {
    for (const auto& [K, Row] : Change.Inserted) Rows[K] = Row;
    for (const auto& [K, Row] : Change.Updated) Rows[K] = Row;
    for (const int32_t K : Change.Deleted) Rows.erase(K);
    return Rows;
}

class TStopTable {
public:
    explicit TStopTable(TBedTable& Table) : Keyed(Table) {}

    void Insert(int32_t K, const TRow& Row) { Keyed.Insert(K, Row.Name, Row.Blob); }
    void Run(const TChange& Change) {
        for (const auto& [K, Row] : Change.Inserted) Keyed.Insert(K, Row.Name, Row.Blob);
        for (const auto& [K, Row] : Change.Updated) Keyed.Update(K, Row.Name, Row.Blob);
        for (const int32_t K : Change.Deleted) Keyed.Delete(K);
    }

    // Every record by key; a key met twice fails.
    TRows Read() {
        TRows Rows;
        for (const auto& [K, Seen] : Keyed.Read(false)) {
            EXPECT_EQ(Seen.Times, 1) << "key " << K << " stored twice";
            Rows[K] = {Seen.Name, Seen.Blob};
        }
        return Rows;
    }

private:
    TKeyedBlobTable Keyed;
};

// Empty when Seen holds exactly Expected, else the first difference.
std::string Difference(const TRows& Seen, const TRows& Expected) {
    for (const auto& [K, Row] : Expected) {
        auto It = Seen.find(K);
        if (It == Seen.end()) return "key " + std::to_string(K) + " missing";
        if (!(It->second == Row)) return "key " + std::to_string(K) + " differs";
    }
    for (const auto& [K, Row] : Seen) {
        if (Expected.count(K) == 0) return "key " + std::to_string(K) + " is extra";
    }
    return {};
}

class CommitStopTest : public TScratchFolderTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("stop.vdb");
        {
            auto Database = CreateDiskBedDatabase(Path);
            auto Table = Database->CreateTable("Stop", DefineKeyedBlobTable);
            TStopTable Stop(*Table);
            Database->StartTransaction();
            for (const auto& [K, Row] : BaseRows()) Stop.Insert(K, Row);
            Database->Commit(true);
        }
        Baseline = FileBytes(Path);
    }

    // The transaction on a fresh copy of the base file, with Plan counting
    // (and failing) the writes from the moment the file is open. A failure
    // goes to Stopped while the database is still open, as a process that
    // dies there never closes it.
    void RunTransaction(const std::shared_ptr<TFileFaultPlan>& Plan,
                        const std::function<void()>& Stopped) {
        WriteFileBytes(Path, Baseline);
        bool Repair = false;
        auto Database = OpenDiskBedDatabase(Path, false, Repair, FaultyFileFactory(Plan));
        if (Repair) throw std::runtime_error("the base file is flagged");
        auto Table = Database->OpenTable("Stop");
        TStopTable Stop(*Table);
        Plan->Reset();
        Plan->Fail(TOp::Write, StopAt);
        try {
            Database->StartTransaction();
            Stop.Run(TheChange());
            Database->Commit(GetParam());
            // A stop in the commit's tail, past its commit point (the
            // journal's head cleared), is swallowed like one at the
            // disconnect and leaves the committed file as it is.
            if (Plan->HasFired()) Stopped();
        } catch (const std::exception&) {
            Stopped();
            throw;
        }
        // The last session's leaving writes too (the spare pages at the
        // file's end given back); a stop there is swallowed by the
        // disconnect and leaves the committed file as it is.
        const bool FiredBefore = Plan->HasFired();
        Table.reset();
        Database.reset();
        if (!FiredBefore && Plan->HasFired()) Stopped();
    }

    // The child: runs the transaction stopped at write StopAt and leaves
    // the file as it stands. Exit 0: stopped; 1: the commit went through.
    [[noreturn]] void RunStoppedWriter() {
        auto Plan = std::make_shared<TFileFaultPlan>();
        Plan->CrashAtFault = true;
        try {
            RunTransaction(Plan, [&] { _exit(Plan->HasFired() ? 0 : 3); });
        } catch (...) {
            _exit(4);
        }
        _exit(Plan->HasFired() ? 2 : 1);
    }

    std::string Path;
    std::vector<uint8_t> Baseline;
    int64_t StopAt = -1;
};

TEST_P(CommitStopTest, AFileStoppedAtAnyWriteIsConsistentOrRepairedWithoutLoss) {
    const TRows Before = BaseRows();
    const TChange Change = TheChange();
    const TRows After = Apply(Before, Change);
    std::set<int32_t> Touched;
    for (const auto& [K, Row] : Change.Updated) Touched.insert(K);
    Touched.insert(Change.Deleted.begin(), Change.Deleted.end());

    // The dry run counts the writes and checks the state a whole commit makes.
    int64_t Writes = 0;
    {
        auto Plan = std::make_shared<TFileFaultPlan>();
        ASSERT_NO_THROW(RunTransaction(Plan, [] {}));
        Writes = Plan->Count(TOp::Write);
    }
    ASSERT_GT(Writes, 8);
    {
        bool Repair = true;
        auto Database = OpenDiskBedDatabase(Path, false, Repair);
        ASSERT_FALSE(Repair);
        auto Table = Database->OpenTable("Stop");
        ASSERT_EQ(Difference(TStopTable(*Table).Read(), After), "");
        ASSERT_EQ(CheckIndexes(*Table), "");
    }

    int Flagged = 0;
    for (StopAt = 1; StopAt <= Writes; ++StopAt) {
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) RunStoppedWriter();
        int Status = 0;
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
            << "write " << StopAt << ": the writer ended with " << Status;

        bool Repair = false;
        {
            auto Database = OpenDiskBedDatabase(Path, false, Repair);
            if (!Repair) {
                auto Table = Database->OpenTable("Stop");
                const TRows Seen = TStopTable(*Table).Read();
                const std::string ToBefore = Difference(Seen, Before);
                ASSERT_TRUE(ToBefore.empty() || Difference(Seen, After).empty())
                    << "write " << StopAt << ": neither state: " << ToBefore;
                ASSERT_EQ(CheckIndexes(*Table), "") << "write " << StopAt;
                continue;
            }
        }
        ++Flagged;
        RepairDiskBedDatabase(Path, {"Stop"});
        auto Database = OpenDiskBedDatabase(Path, false, Repair);
        ASSERT_FALSE(Repair) << "write " << StopAt << ": still flagged after the repair";
        auto Table = Database->OpenTable("Stop");
        ASSERT_EQ(CheckIndexes(*Table), "") << "write " << StopAt;
        const TRows Seen = TStopTable(*Table).Read();
        for (const auto& [K, Row] : Before) {
            if (Touched.count(K) != 0) continue;
            auto It = Seen.find(K);
            ASSERT_NE(It, Seen.end()) << "write " << StopAt << ": committed key " << K << " lost";
            EXPECT_EQ(It->second, Row) << "write " << StopAt << ", key " << K;
        }
        for (const auto& [K, Row] : Seen) {
            const bool Known = (Before.count(K) != 0 && Before.at(K).Name == Row.Name) ||
                               (After.count(K) != 0 && After.at(K).Name == Row.Name);
            ASSERT_TRUE(Known) << "write " << StopAt << ": key " << K << " nobody wrote";
        }
        if (HasFatalFailure()) break;
    }
    RecordProperty("Writes", static_cast<int>(Writes));
    RecordProperty("FlaggedForRepair", Flagged);
}

INSTANTIATE_TEST_SUITE_P(Commit, CommitStopTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "Flushed" : "Unflushed";
                         });

}  // namespace commit_stop
