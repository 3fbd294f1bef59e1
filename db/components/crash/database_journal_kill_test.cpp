// A writer killed at any moment never costs a committed record, and the
// commit it was in is wholly there or wholly absent.
//
// A forked child commits 1 to 3 records at a time (one commit in 16: 40) to
// a table of ID, Name and a BLOB of 0 to 14,000 bytes, and in the same
// commit deletes the record 300 numbers back; it reports the last ID of each
// commit on a pipe once the commit returned. Its page cache keeps 16 pages,
// so the larger commits write pages ahead, new ones and rewritten ones, and
// kills land there too. The parent kills it with SIGKILL after a random number of
// commits and a random spin more (the moment lands anywhere in a commit),
// then:
//   - when the file was left in state 2, its header's last used page is
//     the one the map marks last (on a copy, before anything settles);
//   - opens it through the database component, which must not ask for the
//     repair (a cut commit is put back from the journal);
//   - reads every record: the live records are exactly those of the commits
//     reported, or of those and the cut one, each BLOB byte for byte.
// The next round's writer goes on in the same file.
//
// VOSTRAL_CRASH_ROUNDS sets the number of rounds (a few by default, so the
// suite stays fast; run it with thousands before changing the commit).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/components/local/local_session.h"
#include "db/components/testing/fresh_database_file.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/testing/killed_child.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/dataset/field.h"
#include "platform/variant/variant.h"

// Named: the test programs compile in unity batches with other tests.
namespace journal_kill_test {

constexpr int32_t KeepBack = 300;
constexpr int32_t LargeCommitRecords = 40;
constexpr int32_t WriterCachePages = 16;
constexpr uint32_t MaxBlobBytes = 14000;
constexpr int DefaultRounds = 4;
constexpr int MaxRounds = 100000;
// A round waits for up to this many commits before its spin.
constexpr uint32_t MaxCommitsBeforeKill = 60;
constexpr uint32_t MaxSpin = 200000;
constexpr uint32_t MaxMarkPolls = 20000000;

int CrashRounds() {
    const char* Text = std::getenv("VOSTRAL_CRASH_ROUNDS");
    if (Text == nullptr || *Text == '\0') return DefaultRounds;
    char* End = nullptr;
    const long Value = std::strtol(Text, &End, 10);
    if (End == Text || *End != '\0' || Value < 1) return DefaultRounds;
    return static_cast<int>(std::min<long>(Value, MaxRounds));
}

uint32_t Mix(uint32_t Value) {
    Value ^= Value >> 16;
    Value *= 0x7feb352dU;
    Value ^= Value >> 15;
    Value *= 0x846ca68bU;
    Value ^= Value >> 16;
    return Value;
}

// The records of the commit that starts with ID First: 1 to 3, or one time
// in 16 a commit larger than the writer's page cache.
int32_t RecordsOfCommit(int32_t First) {
    const uint32_t Draw = Mix(static_cast<uint32_t>(First) * 3U + 1U);
    if (Draw % 16U == 0) return LargeCommitRecords;
    return 1 + static_cast<int32_t>(Draw % 3U);
}

// Record Id's BLOB: 0 to 14,000 bytes, each a function of Id and place
// (printable, so that no text conversion of the field stands between what
// is written and what is read).
std::string BlobOf(int32_t Id) {
    std::mt19937 Bytes(Mix(static_cast<uint32_t>(Id)));
    std::string Blob(Mix(static_cast<uint32_t>(Id) + 0x9e3779b9U) % (MaxBlobBytes + 1), ' ');
    for (char& Byte : Blob) Byte = static_cast<char>(' ' + Bytes() % 95U);
    return Blob;
}

std::string NameOf(int32_t Id) {
    return "N" + std::to_string(Id);
}

// The writer: never returns; exits 2 when an operation fails.
[[noreturn]] void RunWriter(const std::string& Path, int AckFd) {
    try {
        StartSessionLayer();
        TVDBDatabase Db;
        Db.SetName("WriterComponent");
        Db.SetDatabaseName("Writer");
        Db.SetDatabaseFileName(Path);
        // Exclusive, as a large transaction writes committed pages over in
        // place ahead of its commit only then: kills land inside that too.
        Db.Exclusive = true;
        Db.Open();
        auto* Data = static_cast<TVDBDiskDatabaseData*>(Db.GetHandle()->DatabaseData);
        if (!Data->GetDiskPageManager()->IsSoleWriter()) _exit(5);
        Data->GetDiskPageManager()->MaxCachedPages = WriterCachePages;
        Data->GetDiskPageManager()->MaxChangedPages = WriterCachePages;
        TVDBTable Notes;
        Notes.SetDatabaseName("Writer");
        Notes.SetTableName("Notes");
        Notes.SetIndexName("PK");
        Notes.Open();
        Notes.Last();
        int32_t Next = Notes.IsEmpty() ? 1 : Notes.FieldByName("ID")->AsInteger() + 1;
        for (;;) {
            const int32_t Count = RecordsOfCommit(Next);
            Db.StartTransaction();
            for (int32_t Id = Next; Id < Next + Count; ++Id) {
                Notes.Append();
                Notes.FieldByName("ID")->SetAsInteger(Id);
                Notes.FieldByName("Name")->SetAsString(NameOf(Id));
                Notes.FieldByName("Memo")->SetAsVariant(TVariant(BlobOf(Id)));
                Notes.Post();
                if (Id > KeepBack && Notes.FindKey({TVariant(Id - KeepBack)})) Notes.Delete();
            }
            Db.Commit(false);
            Next += Count;
            const int32_t Last = Next - 1;
            if (write(AckFd, &Last, sizeof Last) != static_cast<ssize_t>(sizeof Last)) _exit(4);
        }
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "writer failed: %s\n", Error.what());
    }
    _exit(2);
}

// The highest page the map marks in use that is not a map page; -1 when none.
int32_t LastMarkedPage(TVDBDiskPageManager& Manager) {
    TVDBDatabaseFreeSpaceManager* Map = Manager.GetFreeSpaceManager();
    for (int32_t P = Manager.HeaderTotalPageCount() - 1; P >= 0; --P) {
        if (!Map->IsMapPage(P) && Map->IsPageUsed(P)) return P;
    }
    return -1;
}

class DatabaseJournalKillTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("notes.vdb");
        CreateFreshDatabaseFile(Path, "Notes", [](TBufferedCursor& Cursor) {
            TLocalCursorBed::CreateIdName(Cursor, {.Blob = true, .KeyIndex = true});
        });
        StopSessionLayer();
    }

    // Kills a writer at a random moment; the last ID it reported (Last when
    // it reported none) and whether the file was marked mid-commit then.
    int32_t KillWriter(std::mt19937& Random, int32_t Last, bool& Marked) {
        TKilledChild Writer([this](int AckFd) { RunWriter(Path, AckFd); });
        const int Acks = Writer.Reports();
        const uint32_t Commits = Random() % (MaxCommitsBeforeKill + 1);
        int32_t Id = 0;
        for (uint32_t I = 0; I < Commits; ++I) {
            if (read(Acks, &Id, sizeof Id) != static_cast<ssize_t>(sizeof Id)) break;
            Last = Id;
        }
        // A spin of state-byte reads: the kill lands anywhere in the next
        // commit or between two; every other round it waits for a commit to
        // mark the file and lands among its page writes.
        const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        uint8_t State = StateConsistent;
        const bool InsideCommit = Random() % 2 == 0;
        for (uint32_t Spin = InsideCommit ? MaxMarkPolls : Random() % MaxSpin; Spin > 0; --Spin) {
            if (pread(Fd, &State, 1, MainHeader::State) != 1) break;
            if (InsideCommit && State == StateCommitting) break;
        }
        Writer.Kill();
        Marked = pread(Fd, &State, 1, MainHeader::State) == 1 && State == StateCommitting;
        close(Fd);
        while (read(Acks, &Id, sizeof Id) == static_cast<ssize_t>(sizeof Id)) Last = Id;
        return Last;
    }

    // Whether a file the kill left in state 2 has its last used page where
    // its map marks the last page: -1 below, 1 past it, 0 right (checked on
    // a copy without the journal, so nothing is settled first), 0 also for
    // a file in state 1.
    int LastUsedPageOffMark() {
        const std::string Copy = PathOf("copy.vdb");
        std::filesystem::copy_file(Path, Copy, std::filesystem::copy_options::overwrite_existing);
        TVDBDiskPageManager Manager;
        bool MultiUser = false, Repair = false, ReadOnly = true;
        Manager.OpenDatabase(Copy, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
        int Off = 0;
        if (Manager.HeaderState() == StateConsistent) {
            const int32_t Marked = LastMarkedPage(Manager);
            Off = Manager.HeaderLastUsedPageNo() < Marked ? -1
                  : Manager.HeaderLastUsedPageNo() > Marked ? 1 : 0;
        }
        Manager.CloseDatabase();
        std::remove(Copy.c_str());
        return Off;
    }

    // Opens the file through the component and reads every record.
    std::map<int32_t, std::string> ReadRecords(int& RepairAsked) {
        StartSessionLayer();
        std::map<int32_t, std::string> Records;
        {
            TVDBDatabase Db;
            Db.SetName("CheckComponent");
            Db.SetDatabaseName("Check");
            Db.SetDatabaseFileName(Path);
            Db.OnNeedRepair = [&](TVDBDatabase&, bool& DoRepair) {
                ++RepairAsked;
                DoRepair = false;
            };
            Db.Open();
            TVDBTable Notes;
            Notes.SetDatabaseName("Check");
            Notes.SetTableName("Notes");
            Notes.Open();
            for (Notes.First(); !Notes.Eof(); Notes.Next()) {
                const int32_t Id = Notes.FieldByName("ID")->AsInteger();
                TField* Memo = Notes.FieldByName("Memo");
                EXPECT_EQ(Notes.FieldByName("Name")->AsString(), NameOf(Id));
                const bool Fresh = Records.emplace(Id, Memo->IsNull() ? "" : Memo->AsString()).second;
                EXPECT_TRUE(Fresh) << "record " << Id << " twice";
            }
            Notes.Close();
            Db.Close();
        }
        StopSessionLayer();
        return Records;
    }

    std::string Path;
};

TEST_F(DatabaseJournalKillTest, EveryReportedRecordSurvivesAndTheCutCommitIsWholeOrAbsent) {
    const int Rounds = CrashRounds();
    std::mt19937 Random(std::random_device{}());
    int32_t Last = 0;
    int Marked = 0, CutThere = 0, RepairAsked = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
        SCOPED_TRACE(testing::Message() << "round " << Round << ", last reported " << Last);
        bool WasMarked = false;
        Last = KillWriter(Random, Last, WasMarked);
        if (WasMarked) ++Marked;
        // The sole writer holds the map's marks and the last used page back
        // together until the commit, also when it grows the file.
        ASSERT_EQ(LastUsedPageOffMark(), 0)
            << "a clean file whose last used page is not the last page its map marks";
        const std::map<int32_t, std::string> Records = ReadRecords(RepairAsked);
        ASSERT_EQ(RepairAsked, 0) << "a cut commit asked for the repair";
        // The commits reported, and possibly the cut one after them.
        const int32_t Cut = Last + RecordsOfCommit(Last + 1);
        const int32_t End = !Records.empty() && Records.rbegin()->first > Last ? Cut : Last;
        if (End != Last) ++CutThere;
        std::vector<int32_t> Expected;
        for (int32_t Id = std::max(1, End - KeepBack + 1); Id <= End; ++Id) Expected.push_back(Id);
        std::vector<int32_t> Found;
        for (const auto& [Id, Blob] : Records) Found.push_back(Id);
        ASSERT_EQ(Found, Expected) << "the live records are not those of whole commits";
        for (const auto& [Id, Blob] : Records) {
            ASSERT_EQ(Blob, BlobOf(Id)) << "record " << Id << " came back with other bytes";
        }
        // The cut commit counts as done when it is there.
        Last = End;
    }
    std::printf("[ kill test ] %d rounds, %d killed inside a commit, %d cut commits found whole, "
                "last ID %d\n",
                Rounds, Marked, CutThere, Last);
    RecordProperty("Rounds", Rounds);
    RecordProperty("KilledInsideACommit", Marked);
    EXPECT_GT(Last, 0) << "no commit in any round";
}

}  // namespace journal_kill_test
