// A session's filled new pages written ahead of its commit: only past the
// changed pages it keeps (far more than the shared cache), only pages nobody holds, only by the file's sole
// writer. What the session reads, commits or rolls back is what it is when
// every page waits for the commit (a file shared with others, which writes
// nothing ahead but parks them in the session's spill file), enciphered
// files too; a write that fails raises and leaves
// the pages it did not write for the commit, and a crash at it leaves the
// committed file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/testing/page_pattern.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

namespace page_write_ahead {

using TOp = TFileFaultPlan::TOperation;

constexpr int32_t Session = 0;
constexpr int32_t PageBytes = 1024;
constexpr int32_t CachePages = 16;
constexpr int32_t FilledCount = 1000;
const TVDBPassword Plain{};
const TVDBPassword Enciphered{"pw", 0};

using page_pattern::Fill;
using page_pattern::Holds;

class PageWriteAheadTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("ahead.vdb");
    }

    // A new file with one committed page filled in round 0.
    void CreateFile(const TVDBPassword& Password) {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, Password, 8, PageBytes);
        TBorrowedPage Page(&Manager, Manager.AddNewPage(SystemSessionID, ptTableRecord));
        Fill(Page.Get(), 0);
        Committed = Page->PageNo;
        Manager.ReleasePage(Page.Release());
        Manager.Commit(SystemSessionID);
    }
    // Opened as the sole writer or beside other processes.
    void Open(TVDBDiskPageManager& Manager, const TVDBPassword& Password, bool Sole) {
        bool MultiUser = false, Repair = false, ReadOnly = false;
        Manager.OpenDatabase(Path, Password, MultiUser, Sole, Repair, ReadOnly);
        ASSERT_FALSE(Repair);
        ASSERT_EQ(Manager.IsSoleWriter(), Sole);
        Manager.MaxCachedPages = CachePages;
        Manager.MaxChangedPages = CachePages;
    }
    // Adds filled pages, each let go at once, until Numbers lists Until;
    // the most changed pages the session held.
    static int32_t AddFilled(TVDBDiskPageManager& Manager, std::vector<int32_t>& Numbers,
                             uint8_t Round, int32_t Until = FilledCount) {
        int32_t Most = 0;
        while (Numbers.size() < static_cast<size_t>(Until)) {
            TVDBPage* Page = Manager.AddNewPage(Session, ptTableBlob, false);
            Fill(Page, Round);
            Numbers.push_back(Page->PageNo);
            Manager.ReleasePage(Page);
            Most = std::max(Most, Manager.SessionPages(Session).DirtyPages.GetCount());
        }
        return Most;
    }
    static int32_t CountHeld(TVDBDiskPageManager& Manager, const std::vector<int32_t>& Numbers) {
        int32_t Held = 0;
        for (const int32_t PageNo : Numbers) {
            if (Manager.SessionPages(Session).DirtyPages.Find(PageNo) != nullptr) ++Held;
        }
        return Held;
    }
    // Whether every page holds its round, read in the session or afresh.
    static bool ReadBack(TVDBDiskPageManager& Manager, int32_t SessionID,
                         const std::vector<int32_t>& Numbers, const std::vector<uint8_t>& Rounds) {
        bool All = true;
        for (size_t I = 0; I < Numbers.size(); ++I) {
            TBorrowedPage Page(&Manager,
                               Manager.GetPage(SessionID, Numbers[I], false, ptTableBlob));
            if (!Holds(Page.Get(), Rounds[I])) {
                ADD_FAILURE() << "page " << Numbers[I];
                All = false;
            }
        }
        return All;
    }

    std::string Path;
    int32_t Committed = -1;
};

TEST_F(PageWriteAheadTest, PagesWrittenAheadReadAndCommitAsPagesHeldToTheCommit) {
    const struct {
        const char* Case;
        const TVDBPassword* Password;
        bool Sole;
    } Cases[] = {
        {"sole writer", &Plain, true},
        {"sole writer, enciphered", &Enciphered, true},
        {"beside others", &Plain, false},
        {"beside others, enciphered", &Enciphered, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        CreateFile(*Case.Password);
        std::vector<int32_t> Numbers;
        {
            TVDBDiskPageManager Manager;
            Open(Manager, *Case.Password, Case.Sole);
            const int32_t Most = AddFilled(Manager, Numbers, 1);
            EXPECT_LE(Most, CachePages + 1);
            EXPECT_LT(CountHeld(Manager, Numbers), Most);
            // Beside others nothing reaches the file before the commit:
            // the pages past the limit wait in the session's spill file.
            EXPECT_EQ(Manager.SessionPages(Session).SpilledCount() > 0, !Case.Sole);
            std::vector<uint8_t> Rounds(Numbers.size(), 1);
            EXPECT_TRUE(ReadBack(Manager, Session, Numbers, Rounds));
            // A page written ahead changed again, and one never let go.
            {
                TBorrowedPage Page(&Manager,
                                   Manager.GetPage(Session, Numbers[0], false, ptTableBlob));
                Fill(Page.Get(), 2);
                Rounds[0] = 2;
            }
            TBorrowedPage Last(&Manager, Manager.AddNewPage(Session, ptTableBlob, false));
            Fill(Last.Get(), 3);
            Numbers.push_back(Last->PageNo);
            Rounds.push_back(3);
            Manager.ReleasePage(Last.Release());
            EXPECT_TRUE(ReadBack(Manager, Session, Numbers, Rounds));
            Manager.Commit(Session);
            Manager.CloseDatabase();

            TVDBDiskPageManager Reader;
            Open(Reader, *Case.Password, false);
            EXPECT_EQ(Reader.HeaderState(), StateConsistent);
            EXPECT_TRUE(ReadBack(Reader, Session, Numbers, Rounds));
            for (const int32_t PageNo : Numbers) {
                EXPECT_TRUE(Reader.GetFreeSpaceManager()->IsPageUsed(PageNo)) << PageNo;
            }
        }
        std::filesystem::remove(Path);
    }
}

TEST_F(PageWriteAheadTest, PagesWrittenAheadAndRolledBackAreFreeAndLeaveNoCopies) {
    CreateFile(Plain);
    TVDBDiskPageManager Manager;
    Open(Manager, Plain, true);
    std::vector<int32_t> Numbers;
    AddFilled(Manager, Numbers, 1);
    ASSERT_LT(CountHeld(Manager, Numbers), FilledCount);
    // Read again: copies in the shared cache.
    ASSERT_TRUE(ReadBack(Manager, Session, Numbers, std::vector<uint8_t>(Numbers.size(), 1)));
    Manager.Rollback(Session);
    for (const int32_t PageNo : Numbers) {
        EXPECT_EQ(Manager.SharedCache.Find(PageNo), nullptr) << PageNo;
        EXPECT_FALSE(Manager.GetFreeSpaceManager()->IsPageUsed(PageNo)) << PageNo;
    }
    // The numbers serve again, as new pages of their own.
    TBorrowedPage Again(&Manager, Manager.AddNewPage(Session, ptTableBlob));
    EXPECT_EQ(Again->PageNo, Numbers[0]);
    for (int32_t I = 0; I < Again->GetPageDataSize(); ++I) ASSERT_EQ(Again->GetPageData()[I], 0);
    Manager.ReleasePage(Again.Release());
    Manager.Commit(Session);
    Manager.CloseDatabase();

    TVDBDiskPageManager Reader;
    Open(Reader, Plain, false);
    EXPECT_EQ(Reader.HeaderState(), StateConsistent);
    TBorrowedPage Page(&Reader, Reader.GetPage(Session, Committed, false, ptTableRecord));
    EXPECT_TRUE(Holds(Page.Get(), 0));
}

// A session keeps its changed pages up to its own limit, far above the
// shared cache's: an insert changes the leaves of an index in another order
// than the rows again and again, and a limit of the cache's size wrote and
// read such a leaf back for nearly every row. Within the limit nothing is
// read or written before the commit, however often and in whatever order
// the pages change; past it the oldest go, down to three quarters of it.
TEST_F(PageWriteAheadTest, ChangedPagesPastTheCacheStayInMemoryUpToTheirOwnLimit) {
    {
        TVDBDiskPageManager Fresh;
        EXPECT_GE(Fresh.MaxChangedPages, Fresh.MaxCachedPages);
        EXPECT_LE(Fresh.MaxChangedPages, std::max(Fresh.MaxCachedPages, MaxChangedPagesKept));
        if (Fresh.MaxCachedPages == MaxSharedCachePages) {
            EXPECT_GT(Fresh.MaxChangedPages, Fresh.MaxCachedPages);
        }
    }
    CreateFile(Plain);
    constexpr int32_t Kept = CachePages * 4;
    auto Plan = std::make_shared<TFileFaultPlan>();
    TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
    Open(Manager, Plain, true);
    Manager.MaxChangedPages = Kept;
    Plan->Reset();
    std::vector<int32_t> Numbers;
    EXPECT_EQ(AddFilled(Manager, Numbers, 1, Kept), Kept);
    // What adding them took (the file and its map growing), beside which
    // changing them again must take nothing.
    const int64_t Reads = Plan->Count(TOp::Read), Writes = Plan->Count(TOp::Write);
    // Changed again in a scattered order, as a random key's leaves are.
    for (uint8_t Round = 2; Round <= 4; ++Round) {
        for (int32_t Step = 0; Step < Kept; ++Step) {
            const int32_t PageNo = Numbers[static_cast<size_t>(Step * 7 % Kept)];
            TBorrowedPage Page(&Manager, Manager.GetPage(Session, PageNo, false, ptTableBlob));
            Fill(Page.Get(), Round);
        }
    }
    EXPECT_EQ(CountHeld(Manager, Numbers), Kept);
    EXPECT_EQ(Plan->Count(TOp::Read), Reads);
    EXPECT_EQ(Plan->Count(TOp::Write), Writes);
    const int32_t Most = AddFilled(Manager, Numbers, 1, Kept * 3);
    EXPECT_LE(Most, Kept + 1);
    EXPECT_GE(Most, Kept);
    EXPECT_LT(CountHeld(Manager, Numbers), Kept * 3);
    Manager.Rollback(Session);
}

// A page still held when a batch is written waits for the next one; a page
// the session reads again after it was written is not written ahead again.
TEST_F(PageWriteAheadTest, HeldPagesWaitForTheNextBatch) {
    CreateFile(Plain);
    TVDBDiskPageManager Manager;
    Open(Manager, Plain, true);
    TBorrowedPage First(&Manager, Manager.AddNewPage(Session, ptTableBlob, false));
    Fill(First.Get(), 1);
    std::vector<int32_t> Numbers{First->PageNo};
    const int32_t Most = AddFilled(Manager, Numbers, 1);
    EXPECT_LT(CountHeld(Manager, Numbers), Most);
    auto& Dirty = Manager.SessionPages(Session).DirtyPages;
    EXPECT_EQ(Dirty.Find(Numbers[0]), First.Get());
    Manager.ReleasePage(First.Release());
    // Enough for the next batch: the first page goes with it.
    AddFilled(Manager, Numbers, 1, FilledCount + CachePages + 1);
    EXPECT_EQ(Dirty.Find(Numbers[0]), nullptr);
    Manager.Commit(Session);
    Manager.CloseDatabase();

    TVDBDiskPageManager Reader;
    Open(Reader, Plain, false);
    EXPECT_TRUE(ReadBack(Reader, Session, Numbers, std::vector<uint8_t>(Numbers.size(), 1)));
}

// The n-th write of the file fails while pages are written ahead: the page
// asked for is refused with the file's error, the pages of runs not written
// stay the session's, and the transaction goes on to commit every page; a
// crash at the failure leaves the committed file as it was.
TEST_F(PageWriteAheadTest, AFailedWriteAheadRaisesAndLeavesItsPagesForTheCommit) {
    CreateFile(Plain);
    const std::vector<uint8_t> Original = FileBytes(Path);
    int64_t Writes = 0;
    {
        auto Plan = std::make_shared<TFileFaultPlan>();
        TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
        Open(Manager, Plain, true);
        Plan->Reset();
        std::vector<int32_t> Numbers;
        AddFilled(Manager, Numbers, 1);
        Writes = Plan->Count(TOp::Write);
        Manager.Rollback(Session);
    }
    ASSERT_GT(Writes, int64_t{FilledCount} / CachePages);
    for (const bool Crash : {false, true}) {
        for (const int64_t Nth : {int64_t{1}, int64_t{2}, Writes / 3, Writes / 2, Writes}) {
            SCOPED_TRACE(testing::Message() << "crash " << Crash << ", write " << Nth);
            WriteFileBytes(Path, Original);
            auto Plan = std::make_shared<TFileFaultPlan>();
            std::vector<int32_t> Numbers;
            int Refused = 0;
            bool Fired = false;
            {
                TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
                Open(Manager, Plain, true);
                Plan->Reset();
                Plan->CrashAtFault = Crash;
                Plan->Fail(TOp::Write, Nth);
                // The retry after the handle check fails as well.
                Plan->Fail(TOp::Write, Nth + 1);
                // A process that lives on goes on with the transaction; a
                // crashed one stops at the failure.
                while (Numbers.size() < static_cast<size_t>(FilledCount) && Refused < 3 &&
                       !(Crash && Refused > 0)) {
                    try {
                        AddFilled(Manager, Numbers, 1);
                    } catch (const EVDBException&) {
                        ++Refused;
                        Fired = Fired || Plan->HasFired();
                        if (!Crash) Plan->Reset();
                    }
                }
                EXPECT_TRUE(Fired);
                EXPECT_EQ(Refused, 1);
                if (!Crash) {
                    ASSERT_EQ(Numbers.size(), static_cast<size_t>(FilledCount));
                    Manager.Commit(Session);
                }
            }
            TVDBDiskPageManager Reader;
            Open(Reader, Plain, false);
            EXPECT_EQ(Reader.HeaderState(), StateConsistent);
            TBorrowedPage Page(&Reader, Reader.GetPage(Session, Committed, false, ptTableRecord));
            EXPECT_TRUE(Holds(Page.Get(), 0));
            if (!Crash) {
                EXPECT_TRUE(
                    ReadBack(Reader, Session, Numbers, std::vector<uint8_t>(Numbers.size(), 1)));
            } else {
                for (const int32_t PageNo : Numbers) {
                    if (PageNo >= Reader.HeaderTotalPageCount()) continue;
                    EXPECT_FALSE(Reader.GetFreeSpaceManager()->IsPageUsed(PageNo)) << PageNo;
                }
            }
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace page_write_ahead
