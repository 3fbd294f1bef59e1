// A writer killed at random moments never costs a committed record.
//
// A forked writer commits small transactions (inserts, updates, deletes of
// records with a key, a name and a BLOB value of any size, small or spread
// over pages) on a table with two indexes, acknowledging each commit on a
// pipe. The parent kills it with SIGKILL after a random number of commits or
// a random short wait, and opens the file again. It must be consistent,
// holding exactly what the acknowledged commits made (or one commit more,
// whose acknowledgement the kill swallowed), with every index in step; or
// flagged for repair, and after the repair every record of the acknowledged
// commits is there and the indexes agree with the table.
//
// Both sides draw the writer's operations from the round's seed and the
// table's state, so the parent knows what each commit made without being
// told. VOSTRAL_CRASH_ROUNDS sets the number of rounds (50 by default).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>

#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/scan_search_condition.h"
#include "db/storage/testing/storage_test_util.h"
#include "tests/vdbbed/bed_database.h"
#include "tests/vdbbed/keyed_blob_table.h"
#include "tests/vdbbed/table_check.h"

namespace {

struct TRow {
    std::string Name;
    uint32_t Generation = 0;
    int32_t BlobSize = 0;  // 0: NULL
    bool operator==(const TRow&) const = default;
};

// The committed state: rows by key, and the next key to insert.
struct TState {
    std::map<int32_t, TRow> Rows;
    int32_t NextKey = 1;
};

struct TOp {
    enum TKind { Insert, Update, Delete } Kind;
    int32_t Key;
    TRow Row;
};

std::string BlobOf(int32_t Key, const TRow& Row) {
    std::string Data(static_cast<size_t>(Row.BlobSize), '\0');
    uint32_t X = static_cast<uint32_t>(Key) * 2654435761u + Row.Generation * 40503u + 1;
    for (char& C : Data) {
        X ^= X << 13, X ^= X >> 17, X ^= X << 5;
        C = static_cast<char>(X);
    }
    return Data;
}

TRow RandomRow(std::mt19937& Random, uint32_t Generation) {
    static const char* const Names[] = {"alpha", "Beta", "GAMMA", "delta", "Epsilon", "zeta"};
    TRow Row;
    Row.Name = std::string(Names[Random() % 6]) + "-" + std::to_string(Random() % 1000);
    Row.Generation = Generation;
    const uint32_t Kind = Random() % 10;
    Row.BlobSize = Kind < 3   ? 0
                   : Kind < 8 ? static_cast<int32_t>(1 + Random() % 4000)
                              : static_cast<int32_t>(4000 + Random() % 30000);
    return Row;
}

// The operations of the next commit, applied to State.
std::vector<TOp> NextCommit(std::mt19937& Random, TState& State) {
    std::vector<TOp> Ops;
    for (uint32_t Count = 1 + Random() % 5; Count > 0; --Count) {
        const uint32_t Choice = Random() % 100;
        const bool Crowded = State.Rows.size() > 200;
        if (State.Rows.empty() || (Choice < 45 && !Crowded)) {
            TOp Op{TOp::Insert, State.NextKey++, RandomRow(Random, Random())};
            State.Rows[Op.Key] = Op.Row;
            Ops.push_back(Op);
            continue;
        }
        auto It = State.Rows.begin();
        std::advance(It, Random() % State.Rows.size());
        if (Choice < 80 && !Crowded) {
            TOp Op{TOp::Update, It->first, RandomRow(Random, Random())};
            It->second = Op.Row;
            Ops.push_back(Op);
        } else {
            Ops.push_back({TOp::Delete, It->first, {}});
            State.Rows.erase(It);
        }
    }
    return Ops;
}

class TCrashTable {
public:
    explicit TCrashTable(TBedTable& Table) : Keyed(Table) {}

    void Apply(const TOp& Op) {
        switch (Op.Kind) {
            case TOp::Insert: Keyed.Insert(Op.Key, Op.Row.Name, BlobOf(Op.Key, Op.Row)); break;
            case TOp::Update: Keyed.Update(Op.Key, Op.Row.Name, BlobOf(Op.Key, Op.Row)); break;
            case TOp::Delete: Keyed.Delete(Op.Key); break;
        }
    }

    // Key -> (name, BLOB) of every record; unreadable BLOBs marked.
    using TSeen = TKeyedBlobTable::TSeen;
    std::map<int32_t, TSeen> Read(bool Tolerant) { return Keyed.Read(Tolerant); }

private:
    TKeyedBlobTable Keyed;
};

int CrashRounds() {
    const char* Text = std::getenv("VOSTRAL_CRASH_ROUNDS");
    const int Rounds = Text != nullptr ? std::atoi(Text) : 50;
    return Rounds > 0 ? Rounds : 50;
}

class WriterCrashTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("crash.vdb");
        auto Database = CreateDiskBedDatabase(Path);
        Database->CreateTable("Crash", DefineKeyedBlobTable);
    }

    // The writer: never returns; exits 3 when an operation fails.
    [[noreturn]] void RunWriter(int AckFd, uint32_t Seed, TState State) {
        try {
            std::mt19937 Random(Seed);
            bool Repair = false;
            auto Database = OpenDiskBedDatabase(Path, false, Repair);
            auto Table = Database->OpenTable("Crash");
            TCrashTable Crash(*Table);
            for (;;) {
                const std::vector<TOp> Ops = NextCommit(Random, State);
                Database->StartTransaction();
                for (const TOp& Op : Ops) Crash.Apply(Op);
                Database->Commit(false);
                if (write(AckFd, "c", 1) != 1) _exit(4);
            }
        } catch (const std::exception& E) {
            std::fprintf(stderr, "writer failed: %s\n", E.what());
        }
        _exit(3);
    }

    // Empty when Seen holds exactly State, else the first difference.
    static std::string Difference(const std::map<int32_t, TCrashTable::TSeen>& Seen,
                                  const TState& State) {
        for (const auto& [K, Row] : State.Rows) {
            auto It = Seen.find(K);
            if (It == Seen.end()) return "key " + std::to_string(K) + " missing";
            if (It->second.Name != Row.Name)
                return "key " + std::to_string(K) + " named " + It->second.Name + ", not " +
                       Row.Name;
            if (It->second.Blob != BlobOf(K, Row))
                return "key " + std::to_string(K) + " holds " +
                       std::to_string(It->second.Blob.size()) + " BLOB bytes, not the " +
                       std::to_string(Row.BlobSize) + " written";
        }
        for (const auto& [K, Row] : Seen) {
            if (State.Rows.count(K) == 0) return "key " + std::to_string(K) + " is extra";
        }
        return {};
    }
    static bool Holds(const std::map<int32_t, TCrashTable::TSeen>& Seen, const TState& State) {
        return Difference(Seen, State).empty();
    }

    std::string Path;
};

}  // namespace

TEST_F(WriterCrashTest, EveryAcknowledgedCommitSurvivesAKill) {
    std::mt19937 Random(std::random_device{}());
    TState State;
    int Flagged = 0;
    const int Rounds = CrashRounds();
    for (int Round = 0; Round < Rounds; ++Round) {
        int Ack[2];
        ASSERT_EQ(pipe(Ack), 0);
        const uint32_t Seed = Random();
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            close(Ack[0]);
            RunWriter(Ack[1], Seed, State);
        }
        close(Ack[1]);
        uint32_t Acknowledged = 0;
        const uint32_t Wanted = Random() % 6;
        char Byte;
        while (Acknowledged < Wanted && read(Ack[0], &Byte, 1) == 1) ++Acknowledged;
        if (Random() % 2 == 0) {
            pollfd Wait{Ack[0], POLLIN, 0};
            poll(&Wait, 1, static_cast<int>(Random() % 3));
        }
        kill(Child, SIGKILL);
        int Status = 0;
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        // Acknowledgements written before the kill still count.
        while (read(Ack[0], &Byte, 1) == 1) ++Acknowledged;
        close(Ack[0]);
        ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL)
            << "the writer stopped on its own in round " << Round;

        // What the acknowledged commits made, and what one more would have.
        std::mt19937 Replay(Seed);
        TState Committed = State;
        for (uint32_t I = 0; I < Acknowledged; ++I) NextCommit(Replay, Committed);
        TState OneMore = Committed;
        std::set<int32_t> Touched;
        for (const TOp& Op : NextCommit(Replay, OneMore)) Touched.insert(Op.Key);

        bool Repair = false;
        {
            auto Database = OpenDiskBedDatabase(Path, false, Repair);
            if (!Repair) {
                auto Table = Database->OpenTable("Crash");
                TCrashTable Crash(*Table);
                const auto Seen = Crash.Read(false);
                const bool IsCommitted = Holds(Seen, Committed);
                ASSERT_TRUE(IsCommitted || Holds(Seen, OneMore))
                    << "round " << Round << ", " << Acknowledged
                    << " commits acknowledged: " << Difference(Seen, Committed) << "; or "
                    << Difference(Seen, OneMore);
                ASSERT_EQ(CheckIndexes(*Table), "") << "round " << Round;
                State = IsCommitted ? Committed : OneMore;
            }
        }
        if (!Repair) continue;

        ++Flagged;
        RepairDiskBedDatabase(Path, {"Crash"});
        auto Database = OpenDiskBedDatabase(Path, false, Repair);
        ASSERT_FALSE(Repair) << "round " << Round << ": still flagged after the repair";
        auto Table = Database->OpenTable("Crash");
        ASSERT_EQ(CheckIndexes(*Table), "") << "round " << Round;
        TCrashTable Crash(*Table);
        const auto Seen = Crash.Read(false);
        // Records the interrupted commit did not touch are as committed; the
        // ones it touched are as before it or as it left them.
        State.Rows.clear();
        for (const auto& [K, Row] : Committed.Rows) {
            if (Touched.count(K) != 0) continue;
            auto It = Seen.find(K);
            ASSERT_NE(It, Seen.end()) << "round " << Round << ": committed key " << K << " lost";
            EXPECT_EQ(It->second.Name, Row.Name) << "round " << Round << ", key " << K;
            EXPECT_EQ(It->second.Blob, BlobOf(K, Row)) << "round " << Round << ", key " << K;
        }
        for (const auto& [K, Seen1] : Seen) {
            const bool Known = Committed.Rows.count(K) != 0 || OneMore.Rows.count(K) != 0;
            ASSERT_TRUE(Known) << "round " << Round << ": key " << K << " nobody wrote";
            if (Touched.count(K) == 0) {
                State.Rows[K] = Committed.Rows.at(K);
                continue;
            }
            // A touched record whose name and BLOB match neither version
            // would be a record the repair made up.
            for (const TState* Version : {&Committed, &OneMore}) {
                auto It = Version->Rows.find(K);
                if (It != Version->Rows.end() && It->second.Name == Seen1.Name) {
                    State.Rows[K] = It->second;
                    break;
                }
            }
            ASSERT_EQ(State.Rows.count(K), 1u) << "round " << Round << ": key " << K;
        }
        State.NextKey = OneMore.NextKey;
        // A touched record may keep a name of one version and a BLOB of the
        // other; the next round starts from the file, so rewrite it whole.
        Database->StartTransaction();
        TCrashTable Rewrite(*Table);
        for (const auto& [K, Row] : State.Rows) {
            if (Touched.count(K) != 0 && Seen.at(K).Blob != BlobOf(K, Row))
                Rewrite.Apply({TOp::Update, K, Row});
        }
        Database->Commit(false);
        if (HasFatalFailure()) break;
    }
    RecordProperty("FlaggedForRepair", Flagged);
}
