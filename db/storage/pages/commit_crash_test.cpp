// A writer killed at random moments never leaves a file that cannot be
// opened or crashes its reader, and a consistent file never lists a page
// twice.
//
// A forked child keeps a chain of pages hanging off a root page and commits
// one change at a time (push a new page, pop and remove the head, rewrite
// some pages), acknowledging each commit on a pipe. The parent kills it with
// SIGKILL after a random number of commits or a random short poll, then
// opens the file: it must either be consistent (state 2, every chained page
// allocated, in range and listed once) or flagged for repair. The writer
// works beside others or as the file's sole writer, which holds its map-page
// changes back until each commit.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <set>

#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

constexpr int Rounds = 200;
constexpr uint16_t TestPageSize = 1024;

class CommitCrashTest : public TScratchFolderTest, public testing::WithParamInterface<bool> {
protected:
    void CreateDatabase() {
        std::remove(PathOf("crash.vdb").c_str());
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(PathOf("crash.vdb"), TVDBPassword{}, 8, TestPageSize);
        TVDBPage* Root = Manager.AddNewPage(SystemSessionID, ptTableList);
        RootPageNo = Root->PageNo;
        Manager.ReleasePage(Root);
        Manager.Commit(SystemSessionID);
    }

    static void Open(TVDBDiskPageManager& Manager, const std::string& Path, bool& Repair,
                     bool Exclusive = false) {
        bool MultiUser = !Exclusive, ReadOnly = false;
        Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, Exclusive, Repair, ReadOnly);
    }

    // The writer: never returns; exits 3 when an operation fails.
    [[noreturn]] void RunWriter(int AckFd, uint32_t Seed) {
        try {
            std::mt19937 Random(Seed);
            TVDBDiskPageManager Manager;
            bool Repair = false;
            Open(Manager, PathOf("crash.vdb"), Repair, GetParam());
            if (Manager.IsSoleWriter() != GetParam()) _exit(5);
            for (uint32_t Counter = 0;; ++Counter) {
                TVDBPage* Root = Manager.GetPage(0, RootPageNo, true, ptTableList);
                const int32_t Head = Root->GetNextPage();
                const uint32_t Op = Random() % 20;
                if (Head == -1 || Op < 8) {
                    TVDBPage* Fresh = Manager.AddNewPage(0, ptTableRecord);
                    Fresh->SetNextPage(Head);
                    Fresh->GetPageData()[0] = static_cast<uint8_t>(Counter);
                    Root->SetNextPage(Fresh->PageNo);
                    Manager.ReleasePage(Fresh);
                } else if (Op < 15) {
                    TVDBPage* First = Manager.GetPage(0, Head, true, ptTableRecord);
                    Root->SetNextPage(First->GetNextPage());
                    Manager.ReleasePage(First);
                    Manager.RemovePage(0, Head);
                } else {
                    for (int32_t P = Head, Steps = 0; P != -1 && Steps < 3; ++Steps) {
                        TVDBPage* Page = Manager.GetPage(0, P, true, ptTableRecord);
                        Page->GetPageData()[1] = static_cast<uint8_t>(Counter);
                        Page->Dirty = true;
                        P = Page->GetNextPage();
                        Manager.ReleasePage(Page);
                    }
                }
                Root->Dirty = true;
                Manager.ReleasePage(Root);
                Manager.Commit(0);
                if (write(AckFd, "c", 1) != 1) _exit(4);
            }
        } catch (const std::exception& E) {
            std::fprintf(stderr, "writer failed: %s\n", E.what());
        }
        _exit(3);
    }

    // Opens the file and checks the chain. Returns whether it needs repair.
    bool Verify() {
        TVDBDiskPageManager Reader;
        bool Repair = false;
        Open(Reader, PathOf("crash.vdb"), Repair);
        const int32_t Total = Reader.HeaderTotalPageCount();
        EXPECT_GE(Reader.GetDatabaseFile().GetSize(),
                  Reader.PagesPos + int64_t{Total} * TestPageSize);
        std::set<int32_t> Seen;
        try {
            TVDBPage* Root = Reader.GetPage(0, RootPageNo, false, ptTableList);
            int32_t P = Root->GetNextPage();
            Reader.ReleasePage(Root);
            while (P != -1) {
                if (!Seen.insert(P).second) {
                    // An interrupted commit may have written the page that
                    // points at a new page but not the new page itself, whose
                    // old bytes then point anywhere.
                    EXPECT_TRUE(Repair) << "page " << P << " listed twice";
                    break;
                }
                if (!Repair) {
                    EXPECT_LT(P, Total);
                    EXPECT_TRUE(Reader.GetFreeSpaceManager()->IsPageUsed(P)) << "free page " << P;
                }
                if (P >= Total || P < 0) break;
                TVDBPage* Page = Reader.GetPage(0, P, false, ptTableRecord);
                P = Page->GetNextPage();
                Reader.ReleasePage(Page);
            }
        } catch (const EVDBException& E) {
            // Only a file flagged for repair may hold a chain it cannot follow.
            EXPECT_TRUE(Repair) << E.what();
        }
        return Repair;
    }

    int32_t RootPageNo = -1;
};

TEST_P(CommitCrashTest, KilledWriterLeavesAConsistentOrFlaggedFile) {
    CreateDatabase();
    std::mt19937 Random(std::random_device{}());
    int Flagged = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
        int Ack[2];
        ASSERT_EQ(pipe(Ack), 0);
        const uint32_t Seed = Random();
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            close(Ack[0]);
            RunWriter(Ack[1], Seed);
        }
        close(Ack[1]);
        if (Random() % 2 == 0) {
            for (uint32_t Commits = Random() % 4; Commits > 0; --Commits) {
                char Byte;
                if (read(Ack[0], &Byte, 1) != 1) break;
            }
        } else {
            pollfd Wait{Ack[0], POLLIN, 0};
            poll(&Wait, 1, static_cast<int>(Random() % 2));
        }
        kill(Child, SIGKILL);
        int Status = 0;
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        close(Ack[0]);
        ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL)
            << "the writer stopped on its own in round " << Round;
        if (Verify()) {
            ++Flagged;
            CreateDatabase();
        }
        if (HasFatalFailure() || HasNonfatalFailure()) break;
    }
    RecordProperty("FlaggedForRepair", Flagged);
}

INSTANTIATE_TEST_SUITE_P(BesideOthersOrSole, CommitCrashTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "SoleWriter" : "BesideOthers";
                         });

}  // namespace
