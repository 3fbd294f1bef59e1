// A transaction larger than the cache that rewrites pages the committed file
// holds: the file's sole writer writes them ahead of the commit, in place,
// once their before-images are in the journal. The writer reads its own
// bytes, every other session the committed ones; a commit keeps all of it,
// a rollback leaves those pages byte for byte as they were and the new pages
// free, another session's commit in between takes the written pages back
// into memory first, and a close with the transaction open gives its pages
// back. A kill or a power cut at any write, cut at any 4 KB boundary inside
// it, leaves a file that opens at the edge of a commit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/pages/page_write_in_place_test_util.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

// Inside the helpers' namespace: their names need no declaration here, and
// other tests built in the same unit keep their own.
namespace write_in_place_testing::page_write_in_place {

using TFailure = TFileFaultPlan::TFailure;

constexpr int32_t CommittedCount = 12;
constexpr int32_t NewCount = 10;

class PageWriteInPlaceTest : public TWriteInPlaceTest {
protected:
    void SetUp() override {
        TWriteInPlaceTest::SetUp();
        Path = PathOf("inplace.vdb");
    }

    // A file with CommittedCount pages of round 0.
    void CreateFile(const TVDBPassword& Password = Plain) { CreateFileOf(CommittedCount, Password); }

    void Open(TVDBDiskPageManager& Manager, const TVDBPassword& Password = Plain,
              bool Sole = true) {
        OpenFile(Manager, Path, Password, Sole);
    }

    // Rewrites every committed page and adds new pages (the first time), each
    // let go at once; answers the most changed pages the writer held.
    int32_t Rewrite(TVDBDiskPageManager& Manager, int Round, std::vector<int32_t>& New) {
        int32_t Most = 0;
        const auto Note = [&] {
            Most = std::max(Most, Manager.SessionPages(Writer).DirtyPages.GetCount());
        };
        for (const int32_t PageNo : Committed) {
            TBorrowedPage Page(&Manager, Manager.GetPage(Writer, PageNo, false, ptTableRecord));
            Fill(Page.Get(), Round);
            Manager.ReleasePage(Page.Release());
            Note();
        }
        if (New.empty()) {
            for (int32_t I = 0; I < NewCount; ++I) {
                TBorrowedPage Page(&Manager, Manager.AddNewPage(Writer, ptTableRecord));
                Fill(Page.Get(), Round);
                New.push_back(Page->PageNo);
                Manager.ReleasePage(Page.Release());
                Note();
            }
        }
        return Most;
    }

    static bool JournalHot(TVDBDiskPageManager& Manager) {
        TVDBJournalHead Head;
        return Manager.GetJournal().ReadHead(Head) &&
               Head.CommitCounter == Manager.HeaderCommitCounter();
    }
};

TEST_F(PageWriteInPlaceTest, ATransactionLargerThanTheCacheCommitsOrRollsBackWhole) {
    const struct {
        const char* Case;
        const TVDBPassword* Password;
        bool Commit;
    } Cases[] = {
        {"committed", &Plain, true},
        {"rolled back", &Plain, false},
        {"committed, enciphered", &Enciphered, true},
        {"rolled back, enciphered", &Enciphered, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        CreateFile(*Case.Password);
        std::vector<int32_t> New;
        int64_t PagesPos = 0;
        {
            TVDBDiskPageManager Manager;
            Open(Manager, *Case.Password);
            PagesPos = Manager.PagesPos;
            const int32_t Most = Rewrite(Manager, 1, New);
            EXPECT_LE(Most, CachePages + 1);
            // Pages of the committed file went ahead, under the journal.
            EXPECT_TRUE(Manager.GetJournal().IsActive());
            EXPECT_TRUE(JournalHot(Manager));
            EXPECT_EQ(Rounds(Manager, Writer, Committed), All(1, Committed.size()));
            EXPECT_EQ(Rounds(Manager, Writer, New), All(1, New.size()));
            // Another session of the process reads what is committed, from
            // the journal where the file holds the writer's bytes, twice (the
            // second time from the shared cache).
            for (int Pass = 0; Pass < 2; ++Pass) {
                EXPECT_EQ(Rounds(Manager, Other, Committed), All(0, Committed.size()));
            }
            // The writer still reads its own after that.
            EXPECT_EQ(Rounds(Manager, Writer, Committed), All(1, Committed.size()));
            if (Case.Commit) {
                Manager.Commit(Writer);
                EXPECT_EQ(Rounds(Manager, Other, Committed), All(1, Committed.size()));
            } else {
                Manager.Rollback(Writer);
                EXPECT_EQ(Rounds(Manager, Other, Committed), All(0, Committed.size()));
                EXPECT_EQ(Rounds(Manager, Writer, Committed), All(0, Committed.size()));
            }
            EXPECT_FALSE(Manager.GetJournal().IsActive());
            EXPECT_FALSE(Manager.HasUncommittedPages());
            Manager.CloseDatabase();
        }
        if (!Case.Commit) ExpectCommittedPagesAsMade(Path, PagesPos);
        TVDBDiskPageManager Reader;
        Open(Reader, *Case.Password, false);
        EXPECT_EQ(Reader.HeaderState(), StateConsistent);
        EXPECT_FALSE(JournalHot(Reader));
        const int Round = Case.Commit ? 1 : 0;
        EXPECT_EQ(Rounds(Reader, Writer, Committed), All(Round, Committed.size()));
        for (const int32_t PageNo : New) {
            const bool Used = PageNo < Reader.HeaderTotalPageCount() &&
                              Reader.GetFreeSpaceManager()->IsPageUsed(PageNo);
            EXPECT_EQ(Used, Case.Commit) << "page " << PageNo;
        }
        if (Case.Commit) {
            EXPECT_EQ(Rounds(Reader, Writer, New), All(1, New.size()));
        }
    }
}

// Another session commits while the writer holds pages written over in
// place: they come back into the writer's memory and the file gets its
// committed bytes, so that commit's end leaves nothing of the writer's on
// the file; the writer goes on, writes ahead again, and commits or rolls
// back as if nothing happened.
TEST_F(PageWriteInPlaceTest, AnotherSessionCommitsInTheMiddle) {
    for (const bool Commit : {true, false}) {
        SCOPED_TRACE(Commit ? "the writer commits" : "the writer rolls back");
        CreateFile();
        std::vector<int32_t> New;
        int32_t OthersPage = -1;
        {
            TVDBDiskPageManager Manager;
            Open(Manager);
            Rewrite(Manager, 1, New);
            ASSERT_TRUE(Manager.GetJournal().IsActive());
            {
                TBorrowedPage Page(&Manager, Manager.AddNewPage(Other, ptTableRecord));
                Fill(Page.Get(), 2);
                OthersPage = Page->PageNo;
                Manager.ReleasePage(Page.Release());
            }
            Manager.Commit(Other);
            EXPECT_EQ(Rounds(Manager, Other, Committed), All(0, Committed.size()));
            EXPECT_EQ(Rounds(Manager, Writer, Committed), All(1, Committed.size()));
            // Once more, in place again.
            Rewrite(Manager, 3, New);
            EXPECT_TRUE(Manager.GetJournal().IsActive());
            EXPECT_EQ(Rounds(Manager, Other, Committed), All(0, Committed.size()));
            if (Commit) {
                Manager.Commit(Writer);
            } else {
                Manager.Rollback(Writer);
            }
            Manager.CloseDatabase();
        }
        if (!Commit) ExpectCommittedPagesAsMade(Path, DefaultPagesPos);
        TVDBDiskPageManager Reader;
        Open(Reader, Plain, false);
        EXPECT_FALSE(JournalHot(Reader));
        EXPECT_EQ(Rounds(Reader, Writer, Committed), All(Commit ? 3 : 0, Committed.size()));
        EXPECT_EQ(Rounds(Reader, Writer, {OthersPage}), All(2, 1));
        EXPECT_TRUE(Reader.GetFreeSpaceManager()->IsPageUsed(OthersPage));
        for (const int32_t PageNo : New) {
            const bool Used = PageNo < Reader.HeaderTotalPageCount() &&
                              Reader.GetFreeSpaceManager()->IsPageUsed(PageNo);
            EXPECT_EQ(Used, Commit) << "page " << PageNo;
        }
    }
}

// A database closed with a transaction open loses the transaction: its new
// pages are free again (they were marked used for good by the map pages
// written at the close), and pages it wrote over in place are as committed.
TEST_F(PageWriteInPlaceTest, ClosingWithATransactionOpenGivesItsPagesBack) {
    for (const bool Large : {false, true}) {
        SCOPED_TRACE(Large ? "written ahead" : "in memory");
        CreateFile();
        std::vector<int32_t> New;
        {
            TVDBDiskPageManager Manager;
            Open(Manager);
            if (Large) {
                Rewrite(Manager, 1, New);
            } else {
                for (int I = 0; I < 2; ++I) {
                    TBorrowedPage Page(&Manager, Manager.AddNewPage(Writer, ptTableRecord));
                    Fill(Page.Get(), 1);
                    New.push_back(Page->PageNo);
                }
            }
            Manager.CloseDatabase();
        }
        TVDBDiskPageManager Reader;
        Open(Reader, Plain, false);
        EXPECT_FALSE(JournalHot(Reader));
        EXPECT_EQ(Rounds(Reader, Writer, Committed), All(0, Committed.size()));
        for (const int32_t PageNo : New) {
            EXPECT_FALSE(PageNo < Reader.HeaderTotalPageCount() &&
                         Reader.GetFreeSpaceManager()->IsPageUsed(PageNo))
                << "page " << PageNo << " leaked";
        }
    }
}

// Every write of the transaction (its writes ahead, the journal's, the
// commit's) fails in turn, whole or cut at each 4 KB boundary inside it, as
// a kill would leave it, and with a power cut on top (what was not synced
// is lost, in both files): the file opens without a repair at the edge of
// the commit before or of this one, never a mix.
TEST_F(PageWriteInPlaceTest, CutAtAnyWriteTheFileOpensAtTheEdgeOfACommit) {
    CreateFile();
    struct TCase {
        bool Flush;
        int64_t Nth;
        TFailure How;
        int Boundary;
        bool PowerCut;
    };
    std::vector<TCase> Cases;
    std::vector<int32_t> New;
    for (const bool Flush : {false, true}) {
        auto Plan = std::make_shared<TFileFaultPlan>();
        WriteFileBytes(Path, Original);
        {
            TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
            Open(Manager);
            Plan->Reset();
            New.clear();
            Rewrite(Manager, 1, New);
            Manager.Commit(Writer, Flush);
        }
        const std::vector<TFileFaultPlan::TWriteExtent> Writes = Plan->Writes();
        bool InPlaceAhead = false;
        for (size_t I = 0; I < Writes.size(); ++I) {
            const int64_t Inside = TFileFaultPlan::BoundariesInside(Writes[I].Position,
                                                                    Writes[I].Count);
            for (const bool PowerCut : {false, true}) {
                if (PowerCut && !Flush) continue;
                const auto Nth = static_cast<int64_t>(I) + 1;
                Cases.push_back({Flush, Nth, TFailure::Error, 1, PowerCut});
                for (int Boundary = 1; Boundary <= Inside; ++Boundary) {
                    Cases.push_back({Flush, Nth, TFailure::CutAtBlock, Boundary, PowerCut});
                }
            }
            for (const int32_t PageNo : Committed) {
                InPlaceAhead = InPlaceAhead ||
                               (Writes[I].Path == Path &&
                                Writes[I].Position == DefaultPagesPos + int64_t{PageNo} * PageBytes);
            }
        }
        EXPECT_TRUE(InPlaceAhead) << "no committed page was written on its own";
    }
    int Old = 0, Done = 0;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "flush " << Case.Flush << ", write " << Case.Nth
                                        << ", boundary " << Case.Boundary << ", power cut "
                                        << Case.PowerCut);
        WriteFileBytes(Path, Original);
        std::remove(TVDBPageJournal::PathFor(Path).c_str());
        auto Plan = std::make_shared<TFileFaultPlan>();
        {
            TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
            Open(Manager);
            Plan->Reset();
            Plan->CrashAtFault = true;
            Plan->Fail(TOp::Write, Case.Nth, Case.How, EIO, Case.Boundary);
            New.clear();
            try {
                Rewrite(Manager, 1, New);
                Manager.Commit(Writer, Case.Flush);
            } catch (const EVDBException&) {
            }
            EXPECT_TRUE(Plan->HasFired());
        }
        if (Case.PowerCut) {
            ASSERT_TRUE(Plan->LoseUnsyncedWrites(Path));
            const std::string Journal = TVDBPageJournal::PathFor(Path);
            if (access(Journal.c_str(), F_OK) == 0) {
                ASSERT_TRUE(Plan->LoseUnsyncedWrites(Journal));
            }
        }
        TVDBDiskPageManager Reader;
        Open(Reader, Plain, false);
        EXPECT_EQ(Reader.HeaderState(), StateConsistent);
        const std::vector<int> Shown = Rounds(Reader, Writer, Committed);
        // Counted, not compared with All(0, n): GCC 12 at -O2 takes that
        // comparison's inlined vector for a pointer into the heap's middle.
        const bool ShowsOld = Shown.size() == Committed.size() &&
                              std::count(Shown.begin(), Shown.end(), 0) ==
                                  static_cast<std::ptrdiff_t>(Shown.size());
        if (ShowsOld) {
            ++Old;
            EXPECT_EQ(Reader.HeaderCommitCounter(), 1);
        } else {
            EXPECT_EQ(Shown, All(1, Committed.size())) << "neither the old state nor the new";
            EXPECT_EQ(Reader.HeaderCommitCounter(), 2);
            EXPECT_EQ(Rounds(Reader, Writer, New), All(1, New.size()));
            ++Done;
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(Old, 0);
    EXPECT_GT(Done, 0);
    RecordProperty("Cases", static_cast<int>(Cases.size()));
}

}  // namespace write_in_place_testing::page_write_in_place
