// Temporary pages: memory up to the budget, then the spill file; with
// DisableTempFiles never a file.
#include "db/storage/databases/temporary_page_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/databases/result_budget.h"
#include "db/storage/pages/page.h"

namespace {

// Writes Count pages, each filled with its own number, commits them and
// reads every one back.
void WriteAndReadBack(TVDBTemporaryPageManager& Pages, int32_t Count) {
    std::vector<int32_t> Numbers;
    for (int32_t I = 0; I < Count; ++I) {
        TBorrowedPage Page(&Pages, Pages.AddNewPage(0, 12));
        std::fill(Page->GetPageData(), Page->GetPageData() + 4096, static_cast<uint8_t>(I));
        Numbers.push_back(Page->PageNo);
    }
    Pages.Commit(0);
    for (int32_t I = 0; I < Count; ++I) {
        TBorrowedPage Page(&Pages, Pages.GetPage(0, Numbers[I], false, 12));
        EXPECT_EQ(Page->GetPageData()[0], static_cast<uint8_t>(I));
        EXPECT_EQ(Page->GetPageData()[4095], static_cast<uint8_t>(I));
    }
}

}  // namespace

TEST(TemporaryPageManagerTest, PagesPastTheBudgetGoToTheFileAndReadBack) {
    TVDBTemporaryPageManager Pages(false, int64_t{10} * 4096 * 3);
    EXPECT_EQ(Pages.GetMemoryPageLimit(), 3);
    WriteAndReadBack(Pages, 3);
    EXPECT_FALSE(Pages.HasTemporaryFile());
    WriteAndReadBack(Pages, 7);
    EXPECT_TRUE(Pages.HasTemporaryFile());
    EXPECT_EQ(Pages.GetTotalPageCount(), 10);
}

TEST(TemporaryPageManagerTest, DisableTempFilesKeepsEveryPageInMemory) {
    TVDBTemporaryPageManager Pages(true, 0);
    WriteAndReadBack(Pages, 20);
    EXPECT_FALSE(Pages.HasTemporaryFile());
}

TEST(TemporaryPageManagerTest, PagesNotAllocatedAreRefused) {
    TVDBTemporaryPageManager Pages(false, 0);
    TVDBPage Page(&Pages);
    Page.PageNo = 4;
    EXPECT_EQ(NativeErrorOf([&] { Pages.ReadPage(&Page); }), 10396);
    EXPECT_EQ(NativeErrorOf([&] { Pages.WritePage(&Page); }), 10397);
}

// Every page taken, in memory or in the file, is charged to the result
// budget before it is used and given back as it is freed; a page past the
// budget is refused (30613) with nothing taken; the store gives back the
// rest when it goes.
TEST(TemporaryPageManagerTest, PagesAreChargedToTheResultBudget) {
    const int64_t Before = TVDBResultBudget::GetHeld();
    {
        TVDBTemporaryPageManager Pages(false, int64_t{10} * 4096 * 2);
        WriteAndReadBack(Pages, 5);
        EXPECT_TRUE(Pages.HasTemporaryFile());
        EXPECT_EQ(TVDBResultBudget::GetHeld() - Before, 5 * 4096);
        std::vector<int32_t> Numbers;
        for (int32_t I = 0; I < 2; ++I) {
            TBorrowedPage Page(&Pages, Pages.AddNewPage(0, 12));
            Numbers.push_back(Page->PageNo);
        }
        Pages.Commit(0);
        EXPECT_EQ(TVDBResultBudget::GetHeld() - Before, 7 * 4096);
        for (const int32_t No : Numbers) Pages.RemovePage(0, No);
        Pages.Commit(0);
        EXPECT_EQ(TVDBResultBudget::GetHeld() - Before, 5 * 4096);
        TVDBResultBudget::SetLimit(TVDBResultBudget::GetHeld() + 4096);
        { TBorrowedPage Page(&Pages, Pages.AddNewPage(0, 12)); }
        const int32_t Count = Pages.GetTotalPageCount();
        EXPECT_EQ(NativeErrorOf([&] { TBorrowedPage Page(&Pages, Pages.AddNewPage(0, 12)); }),
                  30613);
        TVDBResultBudget::SetLimit(TVDBResultBudget::DefaultLimit);
        EXPECT_EQ(Pages.GetTotalPageCount(), Count);
        EXPECT_EQ(TVDBResultBudget::GetHeld() - Before, 6 * 4096);
    }
    EXPECT_EQ(TVDBResultBudget::GetHeld(), Before);
    {
        TVDBTemporaryPageManager Pages(true, 0);
        WriteAndReadBack(Pages, 9);
        EXPECT_EQ(TVDBResultBudget::GetHeld() - Before, 9 * 4096);
    }
    EXPECT_EQ(TVDBResultBudget::GetHeld(), Before);
}
