// Temporary pages: memory up to the budget, then the spill file; with
// DisableTempFiles never a file.
#include "db/storage/databases/temporary_page_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "db/foundation/testing/error_code_of_test_util.h"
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
