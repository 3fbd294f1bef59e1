// A commit writes each run of consecutive dirty pages with one gathered
// write: the file gets the same pages as page by page, the cached copies stay
// plain on an enciphered file, and a run that fails half-way leaves every
// page of it dirty and plain, so the next commit writes it whole.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/storage_errors.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

namespace page_run_write {

constexpr uint16_t RunPageSize = 1024;

std::string PayloadFor(int32_t PageNo, int Round) {
    return "page " + std::to_string(PageNo) + " round " + std::to_string(Round);
}

void SetPayload(TVDBPage* Page, const std::string& Payload) {
    std::memset(Page->GetPageData(), 0, 64);
    std::memcpy(Page->GetPageData(), Payload.data(), Payload.size());
    Page->Dirty = true;
}

std::string PayloadOf(TVDBPage* Page) {
    return std::string(reinterpret_cast<const char*>(Page->GetPageData()));
}

// The piece counts of the gathered writes a commit of these ascending page
// numbers makes: a new call at each gap and after a full run.
std::vector<size_t> RunsOf(const std::vector<int32_t>& Pages) {
    const size_t Most = static_cast<size_t>(TVDBPageManager::MaxPageRunBytes / RunPageSize);
    std::vector<size_t> Runs;
    for (size_t I = 0; I < Pages.size(); ++I) {
        if (I == 0 || Pages[I] != Pages[I - 1] + 1 || Runs.back() == Most) {
            Runs.push_back(1);
        } else {
            ++Runs.back();
        }
    }
    // A run of one page goes out with a plain write.
    std::erase(Runs, size_t{1});
    return Runs;
}

class PageRunWriteTest : public TScratchFolderTest,
                         public testing::WithParamInterface<TVDBPassword> {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("runs.vdb");
        Plan = std::make_shared<TFileFaultPlan>();
        Manager = std::make_unique<TVDBDiskPageManager>(FaultyFileFactory(Plan));
        // The runs' writes alone, without the journal's beside them.
        Manager->UseJournal = false;
        Manager->CreateDatabase(Path, GetParam(), 8, RunPageSize);
    }

    // Count new pages, committed with their first payloads.
    std::vector<int32_t> AddPages(int Count) {
        std::vector<int32_t> Pages;
        for (int I = 0; I < Count; ++I) {
            TBorrowedPage Page(Manager.get(), Manager->AddNewPage(SystemSessionID, ptTableRecord));
            SetPayload(Page.Get(), PayloadFor(Page->PageNo, 0));
            Pages.push_back(Page->PageNo);
        }
        Manager->Commit(SystemSessionID);
        return Pages;
    }

    void Change(const std::vector<int32_t>& Pages, int Round) {
        for (const int32_t PageNo : Pages) {
            TBorrowedPage Page(Manager.get(),
                               Manager->GetPage(SystemSessionID, PageNo, false, ptTableRecord));
            SetPayload(Page.Get(), PayloadFor(PageNo, Round));
        }
    }

    // What the manager's cache answers for each page; then what a fresh
    // manager reads from the file.
    void ExpectPayloads(const std::vector<int32_t>& Pages, const std::vector<int>& Rounds,
                        bool Flagged = false) {
        for (size_t I = 0; I < Pages.size(); ++I) {
            TBorrowedPage Page(Manager.get(),
                               Manager->GetPage(SystemSessionID, Pages[I], false, ptTableRecord));
            EXPECT_EQ(PayloadOf(Page.Get()), PayloadFor(Pages[I], Rounds[I])) << "cached";
        }
        Manager->CloseDatabase();
        Manager.reset();
        TVDBDiskPageManager Reader;
        bool MultiUser = true, Repair = true, ReadOnly = false;
        Reader.OpenDatabase(Path, GetParam(), MultiUser, false, Repair, ReadOnly);
        EXPECT_EQ(Repair, Flagged);
        for (size_t I = 0; I < Pages.size(); ++I) {
            TBorrowedPage Page(&Reader, Reader.GetPage(0, Pages[I], false, ptTableRecord));
            EXPECT_EQ(PayloadOf(Page.Get()), PayloadFor(Pages[I], Rounds[I])) << "from the file";
        }
    }

    std::string Path;
    std::shared_ptr<TFileFaultPlan> Plan;
    std::unique_ptr<TVDBDiskPageManager> Manager;
};

TEST_P(PageRunWriteTest, EachRunOfConsecutivePagesIsOneWrite) {
    const std::vector<int32_t> Pages = AddPages(12);
    for (size_t I = 1; I < Pages.size(); ++I) ASSERT_EQ(Pages[I], Pages[I - 1] + 1);
    // Runs of 3, then one page alone, then 6: the gaps split them.
    const std::vector<int32_t> Changed = {Pages[0], Pages[1],  Pages[2], Pages[4], Pages[6],
                                          Pages[7], Pages[8],  Pages[9], Pages[10], Pages[11]};
    Plan->Reset();
    Change(Changed, 1);
    Manager->Commit(SystemSessionID);
    EXPECT_EQ(Plan->Gathered(), (std::vector<size_t>{3, 6}));

    std::vector<int> Rounds(Pages.size(), 0);
    for (size_t I = 0; I < Pages.size(); ++I) {
        if (I != 3 && I != 5) Rounds[I] = 1;
    }
    ExpectPayloads(Pages, Rounds);
}

TEST_P(PageRunWriteTest, ARunIsCutAtItsByteLimit) {
    const int Count = static_cast<int>(TVDBPageManager::MaxPageRunBytes / RunPageSize) + 40;
    // Every page waits for the commit: none is written ahead of it.
    Manager->MaxCachedPages = Count;
    Manager->MaxChangedPages = Count;
    Plan->Reset();
    const std::vector<int32_t> Pages = AddPages(Count);
    EXPECT_EQ(Plan->Gathered(), RunsOf(Pages));
    for (const size_t Pieces : Plan->Gathered()) {
        EXPECT_LE(Pieces * RunPageSize, static_cast<size_t>(TVDBPageManager::MaxPageRunBytes));
    }
    ExpectPayloads(Pages, std::vector<int>(Pages.size(), 0));
}

TEST_P(PageRunWriteTest, ARunFailedHalfWayStaysDirtyAndPlainAndGoesOutWholeNextTime) {
    const std::vector<int32_t> Pages = AddPages(5);
    for (size_t I = 1; I < Pages.size(); ++I) ASSERT_EQ(Pages[I], Pages[I - 1] + 1);
    Change(Pages, 1);
    Plan->Reset();
    // Write 1 marks the header; 2 to 6 are the run's pages: the third fails
    // after two reached the file, and so does every write after it (the
    // file's retry of the run too).
    Plan->CrashAtFault = true;
    Plan->Fail(TFileFaultPlan::TOperation::Write, 4);
    EXPECT_EQ(NativeErrorOf([&] { Manager->Commit(SystemSessionID); }), VDBError::PageWrite);
    EXPECT_EQ(Plan->Gathered(), (std::vector<size_t>{5, 5}));
    EXPECT_TRUE(Manager->HasPendingChanges(SystemSessionID));

    Plan->Reset();
    Plan->CrashAtFault = false;
    Manager->Commit(SystemSessionID);
    EXPECT_EQ(Plan->Gathered(), (std::vector<size_t>{5}));
    // The failed commit left its mark for a repair; the pages are whole.
    ExpectPayloads(Pages, std::vector<int>(Pages.size(), 1), true);
}

INSTANTIATE_TEST_SUITE_P(PlainOrEnciphered, PageRunWriteTest,
                         testing::Values(TVDBPassword{}, TVDBPassword{"Geheim!", 0},
                                         TVDBPassword{"Geheim!", 5}),
                         [](const testing::TestParamInfo<TVDBPassword>& Info) {
                             return Info.param.Password.empty()
                                        ? std::string("Plain")
                                        : "Cipher" + std::to_string(Info.param.CipherType);
                         });

}  // namespace page_run_write
