// The edges of writing a large transaction's pages over the committed file
// ahead of its commit: a write, read or sync that fails on the way and a
// process that lives on (then rolls back, or goes on and commits), a page
// written ahead twice, pages written ahead and then removed, the map pages
// a large delete changes, another session's rollback in the middle, and a
// kill at any moment in between (the file and its journal as they stand).
// Every case ends with a file that opens without a repair at the edge of a
// commit: the committed pages byte for byte as they were and the new pages
// free, or the whole transaction, and a last used page the file holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/pages/page_write_in_place_test_util.h"
#include "db/storage/testing/killed_child.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

// Inside the helpers' namespace: their names need no declaration here, and
// other tests built in the same unit keep their own.
namespace write_in_place_testing::page_write_in_place_edges {


constexpr int32_t CommittedCount = 16;
constexpr int32_t NewCount = 10;

class PageWriteInPlaceEdgesTest : public TWriteInPlaceTest {
protected:
    void SetUp() override {
        TWriteInPlaceTest::SetUp();
        Path = PathOf("edges.vdb");
    }

    void CreateFile(const TVDBPassword& Password = Plain) { CreateFileOf(CommittedCount, Password); }

    static void Open(TVDBDiskPageManager& Manager, const std::string& File,
                     const TVDBPassword& Password, bool Sole) {
        OpenFile(Manager, File, Password, Sole);
    }

    static void Change(TVDBDiskPageManager& Manager, int32_t PageNo, int Round) {
        TBorrowedPage Page(&Manager, Manager.GetPage(Writer, PageNo, false, ptTableRecord));
        Fill(Page.Get(), Round);
        Manager.ReleasePage(Page.Release());
    }

    // Rewrites the committed pages given and adds Count new pages.
    static void Rewrite(TVDBDiskPageManager& Manager, const std::vector<int32_t>& Pages, int Round,
                        int32_t Count, std::vector<int32_t>& New) {
        for (const int32_t PageNo : Pages) Change(Manager, PageNo, Round);
        for (int32_t I = 0; I < Count; ++I) {
            TBorrowedPage Page(&Manager, Manager.AddNewPage(Writer, ptTableRecord));
            Fill(Page.Get(), Round);
            New.push_back(Page->PageNo);
            Manager.ReleasePage(Page.Release());
        }
    }

    // The file and its journal as a kill would leave them now, under
    // another name.
    std::string KilledCopy() {
        const std::string Copy = PathOf("killed.vdb");
        std::remove(TVDBPageJournal::PathFor(Copy).c_str());
        WriteFileBytes(Copy, FileBytes(Path));
        const std::vector<uint8_t> Journal = FileBytes(TVDBPageJournal::PathFor(Path));
        if (!Journal.empty()) WriteFileBytes(TVDBPageJournal::PathFor(Copy), Journal);
        return Copy;
    }

    // A kill now leaves the file as committed; then the writer commits (its
    // new pages changed once more, round 3) or rolls back, and closes.
    void EndAfterAKillCheck(TVDBDiskPageManager& Manager, bool Commit, std::vector<int32_t>& New) {
        ExpectFile(KilledCopy(), Plain, 0, New, false);
        if (Commit) {
            Rewrite(Manager, New, 3, 0, New);
            Manager.Commit(Writer);
        } else {
            Manager.Rollback(Writer);
        }
        Manager.CloseDatabase();
    }

    // The file opens without a repair, consistent, with a last used page it
    // holds; the committed pages show Round, and the new pages are used
    // (and show Round) exactly when NewKept.
    void ExpectFile(const std::string& File, const TVDBPassword& Password, int Round,
                    const std::vector<int32_t>& New, bool NewKept) {
        TVDBDiskPageManager Reader;
        Open(Reader, File, Password, false);
        if (HasFatalFailure()) return;
        EXPECT_EQ(Reader.HeaderState(), StateConsistent);
        EXPECT_LT(Reader.HeaderLastUsedPageNo(), Reader.HeaderTotalPageCount());
        for (int32_t PageNo = Reader.HeaderLastUsedPageNo() + 1;
             PageNo < Reader.HeaderTotalPageCount(); ++PageNo) {
            EXPECT_FALSE(Reader.GetFreeSpaceManager()->IsPageUsed(PageNo))
                << "page " << PageNo << " used past the last used page";
        }
        EXPECT_EQ(Rounds(Reader, Writer, Committed), All(Round, Committed.size()));
        for (const int32_t PageNo : New) {
            const bool Used = PageNo < Reader.HeaderTotalPageCount() &&
                              Reader.GetFreeSpaceManager()->IsPageUsed(PageNo);
            EXPECT_EQ(Used, NewKept) << "page " << PageNo;
        }
        if (NewKept) {
            EXPECT_EQ(Rounds(Reader, Writer, New), All(Round, New.size()));
        }
        Reader.CloseDatabase();
        // After the open, which puts back what a kill left.
        if (Round == 0) ExpectCommittedPagesAsMade(File, DefaultPagesPos);
    }
};

// Each read, write and sync of a large transaction and its commit fails in
// turn, and the process lives on: the caller rolls back (the file is the
// committed one, byte for byte), or, when the failure came before the
// commit, does its changes again and commits (the file is the whole
// transaction).
TEST_F(PageWriteInPlaceEdgesTest, AFailureOnTheWayThenARollbackOrTheCommit) {
    struct TCase {
        const TVDBPassword* Password;
        bool Flush;
        TOp Operation;
        int64_t Nth;
        bool InCommit;
        bool Rollback;
    };
    std::vector<TCase> Cases;
    // Every failure with VOSTRAL_WRITE_AHEAD_FAULTS=all; by default about
    // four of each kind, always with the last before the commit and the
    // first inside it.
    const char* Every = std::getenv("VOSTRAL_WRITE_AHEAD_FAULTS");
    const bool AllFaults = Every != nullptr && std::string(Every) == "all";
    const struct {
        const TVDBPassword* Password;
        bool Flush;
    } Runs[] = {{&Plain, false}, {&Enciphered, true}};
    for (const auto& Run : Runs) {
        const TVDBPassword* Password = Run.Password;
        const bool Flush = Run.Flush;
        {
            CreateFile(*Password);
            auto Plan = std::make_shared<TFileFaultPlan>();
            std::array<int64_t, 4> BeforeCommit{}, Total{};
            {
                TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
                Open(Manager, Path, *Password, true);
                Plan->Reset();
                std::vector<int32_t> New;
                Rewrite(Manager, Committed, 1, NewCount, New);
                for (const TOp Op : {TOp::Read, TOp::Write, TOp::Sync}) {
                    BeforeCommit[static_cast<size_t>(Op)] = Plan->Count(Op);
                }
                Manager.Commit(Writer, Flush);
                for (const TOp Op : {TOp::Read, TOp::Write, TOp::Sync}) {
                    Total[static_cast<size_t>(Op)] = Plan->Count(Op);
                }
                Manager.CloseDatabase();
            }
            for (const TOp Op : {TOp::Read, TOp::Write, TOp::Sync}) {
                ASSERT_GT(BeforeCommit[static_cast<size_t>(Op)], 0) << "nothing written ahead";
                const int64_t Ahead = BeforeCommit[static_cast<size_t>(Op)];
                const int64_t Count = Total[static_cast<size_t>(Op)];
                const int64_t Step = AllFaults ? 1 : std::max<int64_t>(1, Count / 4);
                for (int64_t Nth = 1; Nth <= Count; ++Nth) {
                    if (Nth % Step != 0 && Nth != Ahead && Nth != Ahead + 1) continue;
                    const bool InCommit = Nth > Ahead;
                    Cases.push_back({Password, Flush, Op, Nth, InCommit, true});
                    if (!InCommit) Cases.push_back({Password, Flush, Op, Nth, InCommit, false});
                }
            }
        }
    }
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message()
                     << (Case.Password == &Plain ? "plain" : "enciphered") << ", flush "
                     << Case.Flush << ", operation " << static_cast<int>(Case.Operation) << " #"
                     << Case.Nth << (Case.InCommit ? " in the commit" : " ahead") << ", then "
                     << (Case.Rollback ? "rollback" : "commit"));
        CreateFile(*Case.Password);
        auto Plan = std::make_shared<TFileFaultPlan>();
        std::vector<int32_t> New;
        bool Failed = false;
        {
            TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
            Open(Manager, Path, *Case.Password, true);
            Plan->Reset();
            // The file layer tries a failed read or write once more: that
            // fails too. A failed sync is never tried again.
            Plan->Fail(Case.Operation, Case.Nth);
            if (Case.Operation != TOp::Sync) Plan->Fail(Case.Operation, Case.Nth + 1);
            try {
                Rewrite(Manager, Committed, 1, NewCount, New);
                Manager.Commit(Writer, Case.Flush);
            } catch (const EVDBException&) {
                Failed = true;
            }
            if (!Failed) {
                // A failure the store went round (a journal it could do
                // without): the transaction is committed whole.
                Manager.CloseDatabase();
                ExpectFile(Path, *Case.Password, 1, New, true);
                continue;
            }
            if (Case.Rollback) {
                Manager.Rollback(Writer);
            } else {
                // The same changes again, without the new pages already made.
                const int32_t Made = static_cast<int32_t>(New.size());
                Rewrite(Manager, Committed, 1, NewCount - Made, New);
                Manager.Commit(Writer, Case.Flush);
            }
            EXPECT_FALSE(Manager.GetJournal().IsActive());
            Manager.CloseDatabase();
        }
        ExpectFile(Path, *Case.Password, Case.Rollback ? 0 : 1, New, !Case.Rollback);
        if (HasFatalFailure()) return;
    }
    RecordProperty("Cases", static_cast<int>(Cases.size()));
}

// A rollback whose put-back fails at one of its writes raises, and a
// second rollback or a close leaves the file as committed, byte for byte,
// with the new pages free: the pages written over in place wait in the
// journal meanwhile. A commit asked for instead is refused: it would make
// those pages the file's without the rest of the transaction. The same
// when the rollback's first write fails, a new page's free (the write of
// its version): the rollback asked again frees that page too.
TEST_F(PageWriteInPlaceEdgesTest, ARollbackThatFailsThenWhatFollows) {
    enum class TNext : uint8_t { RollbackAgain, Close, Commit };
    // The writes of the rollback that put a committed page back.
    std::vector<int64_t> PutBack;
    {
        CreateFile();
        auto Plan = std::make_shared<TFileFaultPlan>();
        TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
        Open(Manager, Path, Plain, true);
        std::vector<int32_t> New;
        Rewrite(Manager, Committed, 1, NewCount, New);
        Plan->Reset();
        Manager.Rollback(Writer);
        const std::vector<TFileFaultPlan::TWriteExtent> Writes = Plan->Writes();
        for (size_t I = 0; I < Writes.size(); ++I) {
            for (const int32_t PageNo : Committed) {
                if (Writes[I].Path == Path &&
                    Writes[I].Position == DefaultPagesPos + int64_t{PageNo} * PageBytes) {
                    PutBack.push_back(static_cast<int64_t>(I) + 1);
                }
            }
        }
        Manager.CloseDatabase();
    }
    ASSERT_FALSE(PutBack.empty());
    int Refused = 0;
    // The first, the last and a few between.
    std::vector<int64_t> Failing{1};
    const size_t Step = std::max<size_t>(1, PutBack.size() / 5);
    for (size_t I = 0; I < PutBack.size(); I += Step) Failing.push_back(PutBack[I]);
    if (Failing.back() != PutBack.back()) Failing.push_back(PutBack.back());
    for (const int64_t Nth : Failing) {
        for (const TNext Next : {TNext::RollbackAgain, TNext::Close, TNext::Commit}) {
            SCOPED_TRACE(testing::Message() << "write " << Nth << " of the rollback fails, then "
                                            << static_cast<int>(Next));
            CreateFile();
            auto Plan = std::make_shared<TFileFaultPlan>();
            std::vector<int32_t> New;
            {
                TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
                Open(Manager, Path, Plain, true);
                Rewrite(Manager, Committed, 1, NewCount, New);
                Plan->Reset();
                // The file layer tries a failed write once more: that fails too.
                Plan->Fail(TOp::Write, Nth);
                Plan->Fail(TOp::Write, Nth + 1);
                try {
                    Manager.Rollback(Writer);
                } catch (const EVDBException&) {
                    ++Refused;
                    if (Next == TNext::RollbackAgain) Manager.Rollback(Writer);
                    if (Next == TNext::Commit) {
                        EXPECT_THROW(Manager.Commit(Writer), EVDBException);
                    }
                }
                Manager.CloseDatabase();
            }
            ExpectFile(Path, Plain, 0, New, false);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(Refused, 0);
}

// A page written ahead, read back, changed and written ahead again keeps
// its first before-image: other sessions, a rollback and a kill find the
// committed bytes, never the first round's.
TEST_F(PageWriteInPlaceEdgesTest, APageWrittenAheadTwiceKeepsItsFirstBeforeImage) {
    for (const bool Commit : {false, true}) {
        SCOPED_TRACE(Commit ? "committed" : "rolled back");
        CreateFile();
        std::vector<int32_t> New;
        {
            TVDBDiskPageManager Manager;
            Open(Manager, Path, Plain, true);
            Rewrite(Manager, Committed, 1, NewCount, New);
            ASSERT_TRUE(Manager.GetJournal().IsActive());
            Rewrite(Manager, Committed, 2, 0, New);
            Rewrite(Manager, Committed, 3, 0, New);
            EXPECT_EQ(Rounds(Manager, Other, Committed), All(0, Committed.size()));
            EXPECT_EQ(Rounds(Manager, Writer, Committed), All(3, Committed.size()));
            EndAfterAKillCheck(Manager, Commit, New);
        }
        ExpectFile(Path, Plain, Commit ? 3 : 0, New, Commit);
    }
}

// Pages written over ahead and then removed by the same transaction, and
// new pages written ahead and removed: the commit frees them, a rollback
// and a kill leave them as committed (the new ones free).
TEST_F(PageWriteInPlaceEdgesTest, PagesWrittenAheadThenRemoved) {
    for (const bool Commit : {false, true}) {
        SCOPED_TRACE(Commit ? "committed" : "rolled back");
        CreateFile();
        std::vector<int32_t> New;
        std::vector<int32_t> Gone;
        {
            TVDBDiskPageManager Manager;
            Open(Manager, Path, Plain, true);
            Rewrite(Manager, Committed, 1, NewCount, New);
            ASSERT_TRUE(Manager.GetJournal().IsActive());
            // Every other committed page and the first new ones go.
            for (size_t I = 0; I < Committed.size(); I += 2) Gone.push_back(Committed[I]);
            Gone.insert(Gone.end(), New.begin(), New.begin() + 3);
            for (const int32_t PageNo : Gone) Manager.RemovePage(Writer, PageNo);
            // More changes push the rest ahead again.
            std::vector<int32_t> Kept;
            for (size_t I = 1; I < Committed.size(); I += 2) Kept.push_back(Committed[I]);
            Rewrite(Manager, Kept, 2, NewCount, New);
            ExpectFile(KilledCopy(), Plain, 0, New, false);
            if (Commit) {
                Manager.Commit(Writer);
            } else {
                Manager.Rollback(Writer);
            }
            Manager.CloseDatabase();
        }
        if (!Commit) {
            ExpectFile(Path, Plain, 0, New, false);
            continue;
        }
        TVDBDiskPageManager Reader;
        Open(Reader, Path, Plain, false);
        EXPECT_EQ(Reader.HeaderState(), StateConsistent);
        EXPECT_LT(Reader.HeaderLastUsedPageNo(), Reader.HeaderTotalPageCount());
        for (const int32_t PageNo : Gone) {
            EXPECT_FALSE(PageNo < Reader.HeaderTotalPageCount() &&
                         Reader.GetFreeSpaceManager()->IsPageUsed(PageNo))
                << "removed page " << PageNo << " still used";
        }
        for (size_t I = 1; I < Committed.size(); I += 2) {
            EXPECT_EQ(Rounds(Reader, Writer, {Committed[I]}), All(2, 1)) << Committed[I];
        }
    }
}

// Another session makes a page and rolls back while the writer holds pages
// written over in place: the writer's commit or rollback, and a kill before
// it, still leave the file at the edge of a commit with no page leaked.
TEST_F(PageWriteInPlaceEdgesTest, AnotherSessionRollsBackInTheMiddle) {
    for (const bool Commit : {false, true}) {
        SCOPED_TRACE(Commit ? "the writer commits" : "the writer rolls back");
        CreateFile();
        std::vector<int32_t> New;
        int32_t OthersPage = -1;
        {
            TVDBDiskPageManager Manager;
            Open(Manager, Path, Plain, true);
            Rewrite(Manager, Committed, 1, NewCount, New);
            ASSERT_TRUE(Manager.GetJournal().IsActive());
            {
                TBorrowedPage Page(&Manager, Manager.AddNewPage(Other, ptTableRecord));
                Fill(Page.Get(), 2);
                OthersPage = Page->PageNo;
                Manager.ReleasePage(Page.Release());
            }
            Manager.Rollback(Other);
            EXPECT_EQ(Rounds(Manager, Other, Committed), All(0, Committed.size()));
            EXPECT_EQ(Rounds(Manager, Writer, Committed), All(1, Committed.size()));
            Rewrite(Manager, Committed, 3, 0, New);
            EndAfterAKillCheck(Manager, Commit, New);
        }
        ExpectFile(Path, Plain, Commit ? 3 : 0, New, Commit);
        TVDBDiskPageManager Reader;
        Open(Reader, Path, Plain, false);
        EXPECT_FALSE(OthersPage < Reader.HeaderTotalPageCount() &&
                     Reader.GetFreeSpaceManager()->IsPageUsed(OthersPage))
            << "page " << OthersPage << " of the rolled back session leaked";
    }
}

// Damage found in the middle of a large transaction marks the file for the
// repair while pages stand written over in place: a kill then leaves a hot
// journal, whose put-back writes the header it holds. The next open puts
// the committed pages back and still asks for the repair.
TEST_F(PageWriteInPlaceEdgesTest, ARepairMarkMadeWhilePagesAreWrittenAheadSurvivesAKill) {
    CreateFile();
    {
        TKilledChild Child([this](int ReportFd) {
            TVDBDiskPageManager Manager;
            bool MultiUser = false, Repair = false, ReadOnly = false;
            Manager.OpenDatabase(Path, Plain, MultiUser, true, Repair, ReadOnly);
            Manager.MaxCachedPages = CachePages;
            Manager.MaxChangedPages = CachePages;
            std::vector<int32_t> New;
            Rewrite(Manager, Committed, 1, NewCount, New);
            const char Report = Manager.GetJournal().IsActive() ? 'j' : 'n';
            Manager.MarkForRepair();
            if (write(ReportFd, &Report, 1) != 1) _exit(4);
            pause();
        });
        char Report = 0;
        ASSERT_EQ(read(Child.Reports(), &Report, 1), 1);
        ASSERT_EQ(Report, 'j') << "no page was written over in place";
        ASSERT_TRUE(Child.Kill());
    }
    TVDBDiskPageManager Reader;
    bool MultiUser = false, Repair = false, ReadOnly = false;
    Reader.OpenDatabase(Path, Plain, MultiUser, false, Repair, ReadOnly);
    EXPECT_TRUE(Repair) << "the repair mark was lost";
    EXPECT_EQ(Reader.HeaderState(), StateCommitting);
    EXPECT_EQ(Rounds(Reader, Writer, Committed), All(0, Committed.size()));
    Reader.CloseDatabase();
    ExpectCommittedPagesAsMade(Path, DefaultPagesPos);
}

// A reader of the file beside its sole writer (another open that got no
// session slot and only reads) reads the committed bytes while the writer
// holds a transaction larger than its cache, and after the writer's
// rollback: a writer that did not open the file exclusively writes no
// committed page over in place ahead of its commit.
TEST_F(PageWriteInPlaceEdgesTest, AReaderBesideTheSoleWriterSeesNothingUncommitted) {
    CreateFile();
    std::vector<int32_t> New;
    TVDBDiskPageManager Manager;
    Open(Manager, Path, Plain, false);
    TVDBDiskPageManager Reader;
    Open(Reader, Path, Plain, false);
    // The writer took every session slot: it is the only one that writes.
    Manager.SetSoleWriter(true);
    Rewrite(Manager, Committed, 1, NewCount, New);
    EXPECT_EQ(Rounds(Reader, Writer, Committed), All(0, Committed.size()));
    Manager.Rollback(Writer);
    EXPECT_EQ(Rounds(Reader, Writer, Committed), All(0, Committed.size()));
    Manager.CloseDatabase();
    Reader.CloseDatabase();
}

}  // namespace write_in_place_testing::page_write_in_place_edges
