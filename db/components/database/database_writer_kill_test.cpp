// A writer killed in the middle of a commit, in a file with no page journal
// beside it (a program without one), leaves its database file marked as not
// correctly closed. The database component opening the file next asks
// for a repair, and the repaired file holds every record of the commits the
// writer finished.
//
// A forked child commits batches of People records in a loop and reports
// each finished commit on a pipe. The parent watches the file's state byte
// and kills the child with SIGKILL while a commit has the file marked; a
// round whose kill came after the commit ended is run again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/testing/fresh_database_file.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/pages/page_journal.h"
#include "db/storage/testing/killed_child.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

constexpr int Batch = 2000;
constexpr int Rounds = 20;
constexpr off_t StateOffset = 42;
constexpr long PollLimit = 200000000;

// The child: commits Batch records at a time, for ever.
[[noreturn]] void RunWriter(const std::string& Path, int AckFd) {
    try {
        TLocalCursorBed Bed("Main", Path);
        TBufferedCursor& Cursor = Bed.NewCursor("People");
        Cursor.OpenWithBuffers();
        for (int32_t Next = 2;;) {
            Bed.Session.StartTransaction();
            for (int I = 0; I < Batch; ++I, ++Next) {
                if (TLocalCursorBed::Insert(Cursor, Next, "W" + std::to_string(Next)) != 0) {
                    _exit(3);
                }
            }
            Bed.Session.Commit(true);
            if (write(AckFd, "c", 1) != 1) _exit(4);
        }
    } catch (...) {
        _exit(2);
    }
}

// The repair's copy of People: every record the damaged file still reads.
void CopyPeople(const TVDBTableCopy& Copy, std::string&, bool&) {
    TBufferedCursor From;
    From.Session = Copy.Source->GetHandle();
    From.TableName = Copy.TableName;
    From.OpenWithBuffers();
    TLocalCursorBed Target("CopyTarget", Copy.DestinationFileName);
    TBufferedCursor& To = Target.NewCursor(Copy.TableName);
    TLocalCursorBed::CreatePeople(To);
    Target.Session.StartTransaction();
    From.SetToBegin();
    while (From.GetRecord(GetModeNext) == GetResultOK) {
        if (TLocalCursorBed::Insert(To, From.IntAt(0), From.TextAt(1)) != 0) {
            throw std::runtime_error("record not copied");
        }
    }
    Target.Session.Commit(true);
}

class DatabaseWriterKillTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("main.vdb");
    }
    void TearDown() override {
        InstallTableCopier(nullptr);
        StopSessionLayer();
        TScratchFolderTest::TearDown();
    }

    void CreatePeopleFile() {
        CreateFreshDatabaseFile(Path, "People", [](TBufferedCursor& Cursor) {
            TLocalCursorBed::CreatePeople(Cursor);
            ASSERT_EQ(TLocalCursorBed::Insert(Cursor, 1, "Anna"), 0);
        });
    }
    uint8_t FileState() {
        const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        uint8_t State = 0;
        if (Fd >= 0 && pread(Fd, &State, 1, StateOffset) != 1) State = 0;
        if (Fd >= 0) close(Fd);
        return State;
    }
    // Kills a writer while a commit has the file marked; the number of
    // commits it reported, or -1 when the kill came too late.
    int KillWriterMidCommit() {
        TKilledChild Writer([this](int AckFd) { RunWriter(Path, AckFd); });
        const int Acks = Writer.Reports();
        char Byte = 0;
        int Commits = 0;
        // One commit finished: the batches run from here on.
        if (read(Acks, &Byte, 1) == 1) ++Commits;
        const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        uint8_t State = StateConsistent;
        for (long Poll = 0; Poll < PollLimit && State != StateCommitting; ++Poll) {
            if (pread(Fd, &State, 1, StateOffset) != 1) break;
        }
        Writer.Kill();
        close(Fd);
        while (read(Acks, &Byte, 1) == 1) ++Commits;
        // As a writer without the page journal leaves the file: the journal
        // would put the cut commit back (database_journal_kill_test.cpp).
        std::remove(TVDBPageJournal::PathFor(Path).c_str());
        return FileState() == StateCommitting ? Commits : -1;
    }

    std::string Path;
};

TEST_F(DatabaseWriterKillTest, AFileLeftMidCommitIsRepairedWithEveryFinishedCommit) {
    int Commits = -1;
    for (int Round = 0; Round < Rounds && Commits < 0; ++Round) {
        StopSessionLayer();
        CreatePeopleFile();
        Commits = KillWriterMidCommit();
    }
    ASSERT_GE(Commits, 1) << "no kill landed inside a commit";

    InstallTableCopier(CopyPeople);
    int Asked = 0;
    {
        TVDBDatabase Db;
        Db.SetName("MainComponent");
        Db.SetDatabaseName("Main");
        Db.SetDatabaseFileName(Path);
        Db.OnNeedRepair = [&](TVDBDatabase&, bool& DoRepair) {
            ++Asked;
            DoRepair = true;
        };
        Db.Open();
        EXPECT_TRUE(Db.GetConnected());
        Db.Close();
    }
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(FileState(), StateConsistent);

    // Every record of a finished commit is there; of the commit the kill
    // cut off, whatever pages reached the file before the kill.
    {
        TLocalCursorBed Bed("Main", Path);
        TBufferedCursor& Cursor = Bed.NewCursor("People");
        Cursor.OpenWithBuffers();
        const std::vector<int32_t> Ids = Cursor.Ids();
        const std::set<int32_t> Unique(Ids.begin(), Ids.end());
        ASSERT_FALSE(Unique.empty());
        EXPECT_EQ(Unique.size(), Ids.size());
        const size_t Finished = 1 + static_cast<size_t>(Commits) * Batch;
        EXPECT_LE(Ids.size(), Finished + Batch);
        EXPECT_LE(*Unique.rbegin(), static_cast<int32_t>(Finished + Batch));
        for (int32_t Id = 1; Id <= static_cast<int32_t>(Finished); ++Id) {
            ASSERT_TRUE(Unique.count(Id)) << "record " << Id << " of a finished commit is lost";
        }
    }

    // Opened again, the file asks nothing.
    TVDBDatabase Again;
    Again.SetDatabaseName("Again");
    Again.SetDatabaseFileName(Path);
    Again.OnNeedRepair = [&](TVDBDatabase&, bool&) { ++Asked; };
    Again.Open();
    EXPECT_EQ(Asked, 1);
}

}  // namespace
