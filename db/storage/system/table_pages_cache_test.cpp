#include "db/storage/pages/table_pages_cache.h"

#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/testing/system_files_test_util.h"

namespace {

// A disk page manager that validates its cache through the registry and
// counts the pages it had to check against the disk.
class TValidatingPageManager : public TVDBDiskPageManager {
public:
    bool IsPageCacheValid(int32_t SessionID, TVDBPage* Page) override {
        return IsPageCacheValidUnder(Cache, MultiUser, SessionID, *Page);
    }
    void UpdatePageCacheVersion(int32_t SessionID, TVDBPage* Page) override {
        UpdatePageCacheVersionUnder(Cache, MultiUser, SessionID, *Page);
    }
    void RefreshPageIfChangedOnDisk(TVDBPage* Page) override {
        ++DiskChecks;
        TVDBDiskPageManager::RefreshPageIfChangedOnDisk(Page);
    }
    TVDBDiskTablePagesCacheManager Cache;
    int32_t DiskChecks = 0;
};

class PagesCacheTest : public TSystemFilesTest {
protected:
    void SetUp() override {
        TSystemFilesTest::SetUp();
        CreateNewDatabase(10);
        OpenShared(Pages);
        OpenShared(Writer);
    }

    // Reads the table-list page (page 4) as session 0 of the table.
    uint8_t Use() {
        TVDBPage* Page = Pages.GetPage(0, 4, true, ptTableList);
        const uint8_t Byte = Page->GetPageData()[100];
        Pages.ReleasePage(Page);
        return Byte;
    }
    void WriteFromOtherProcess(uint8_t Byte) {
        TVDBPage* Page = Writer.GetPage(0, 4, true, ptTableList);
        Page->GetPageData()[100] = Byte;
        Page->Dirty = true;
        Writer.ReleasePage(Page);
        Writer.Commit(0);
    }
    // A locked span of the table with the table version Version.
    void BeginSpan(int32_t Version) {
        Pages.Cache.IncReadLocks(0, Table);
        Pages.Cache.SetVersion(0, Table, Version);
        Pages.Cache.PushActiveTable(0, Table);
    }
    void EndSpan() {
        Pages.Cache.RemoveActiveTable(0, Table);
        Pages.Cache.DecReadLocks(0, Table);
    }

    static constexpr int32_t Table = 77;
    TValidatingPageManager Pages;
    TVDBDiskPageManager Writer;
};

TEST_F(PagesCacheTest, WithoutAnActiveTableEveryUseChecksTheDisk) {
    Use();
    for (int I = 1; I <= 3; ++I) {
        Use();
        EXPECT_EQ(Pages.DiskChecks, I);
    }
}

TEST_F(PagesCacheTest, ALockedSpanTrustsValidatedPages) {
    BeginSpan(5);
    Use();  // read from disk and stamped
    Use();
    Use();
    EXPECT_EQ(Pages.DiskChecks, 0);
    EndSpan();
    Use();  // no active table
    EXPECT_EQ(Pages.DiskChecks, 1);
}

TEST_F(PagesCacheTest, AVersionThatComesBackIsNotTrusted) {
    BeginSpan(5);
    EXPECT_EQ(Use(), 0);
    EndSpan();
    // Another process changes the page while nobody here holds a lock, and
    // the table's version ends where it was (a table emptied and refilled).
    WriteFromOtherProcess(42);
    BeginSpan(5);
    EXPECT_EQ(Use(), 42);
    EXPECT_EQ(Pages.DiskChecks, 1);
    EXPECT_EQ(Use(), 42);
    EXPECT_EQ(Pages.DiskChecks, 1);
    EndSpan();
}

TEST_F(PagesCacheTest, SingleUserTrustsEveryPage) {
    Pages.CloseDatabase();
    Writer.CloseDatabase();
    bool MultiUser = false, Repair = false, ReadOnly = false;
    Pages.OpenDatabase(Path, TVDBPassword{}, MultiUser, true, Repair, ReadOnly);
    Use();
    Use();
    EXPECT_EQ(Pages.DiskChecks, 0);
}

TEST(PagesCacheRegistryTest, CountsVersionsAndActiveTables) {
    TVDBDiskTablePagesCacheManager Cache;
    int32_t Version = 0;
    EXPECT_FALSE(Cache.GetActiveTableVersion(-2, Version));
    EXPECT_EQ(Cache.Sessions.size(), 1u);  // the system session is index 0

    Cache.DecReadLocks(3, 9);  // a count already 0 stays 0
    EXPECT_EQ(Cache.GetSessionInfo(3).GetTableInfo(9).ReadLockCount, 0);
    Cache.IncReadLocks(3, 9);
    Cache.IncCommitLocks(3, 9);
    Cache.SetVersion(3, 9, 100);
    Cache.SetVersion(3, 9, 200);  // recorded only once
    EXPECT_EQ(Cache.GetSessionInfo(3).GetTableInfo(9).Version, 100);
    Cache.PushActiveTable(3, 8);
    Cache.PushActiveTable(3, 9);
    int32_t First = 0;
    EXPECT_TRUE(Cache.GetActiveTableVersion(3, First));
    Cache.DecReadLocks(3, 9);
    EXPECT_TRUE(Cache.IsVersionKnown(3, 9));
    Cache.DecCommitLocks(3, 9);
    EXPECT_FALSE(Cache.IsVersionKnown(3, 9));
    EXPECT_FALSE(Cache.GetActiveTableVersion(3, Version));
    // The next span of the same version gets a later stamp.
    Cache.IncReadLocks(3, 9);
    Cache.SetVersion(3, 9, 100);
    int32_t Second = 0;
    EXPECT_TRUE(Cache.GetActiveTableVersion(3, Second));
    EXPECT_GT(Second, First);
    Cache.RemoveActiveTable(3, 9);
    EXPECT_FALSE(Cache.GetActiveTableVersion(3, Version));  // table 8: never locked
}

}  // namespace
