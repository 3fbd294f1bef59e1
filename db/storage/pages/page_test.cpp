/*
 * Checks a page's buffer in isolation: its initial header, growth, type checks, per-session
 * versions and the reuse of freed buffers. A stub manager supplies the sizes and does no I/O, so a
 * page here gets its bytes from AllocPageBuffer or from an array the test lends it. Header and
 * data share one buffer, with the data starting right after the header. The manager has to outlive
 * its pages, which hold a pointer to it.
 */
#include "db/storage/pages/page.h"

#include <cstring>

#include "db/storage/pages/page_manager.h"
#include "db/storage/storage_errors.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

// Only the sizes of a manager matter to a page.
class TSizesOnly : public TVDBPageManager {
public:
    TSizesOnly(uint16_t Size, uint16_t HeaderSize) {
        PageSize = Size;
        PageHeaderSize = HeaderSize;
        // The data size is derived once, here: 128 with a 40-byte header gives 88. A test that
        // changes PageSize later must set this field again too.
        PageDataSize = static_cast<uint16_t>(Size - HeaderSize);
    }
    void AllocatePage(TVDBPage*) override {}
    void FreePage(int32_t) override {}
    bool ReadPage(TVDBPage*) override { return false; }
    void WritePage(TVDBPage*) override {}
};

TEST(Page, FreshBufferCarriesTheInitialHeader) {
    TSizesOnly Manager(128, DiskPageHeaderSize);
    TVDBPage Page(&Manager);
    EXPECT_EQ(Page.PageNo, -1);
    EXPECT_TRUE(Page.OwnsBuffer);
    EXPECT_TRUE(Page.Encipherable);
    Page.AllocPageBuffer();
    // Compared as raw bytes, so a moved field or a changed default fails here even if the setters
    // and getters still agree with each other.
    const uint8_t Expected[40] = {'V',  'D',  'B',  'P',  0,    0,    0,    0,    0,    0,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0,
                                  0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_EQ(std::memcmp(Page.GetPageBuffer(), Expected, 40), 0);
    EXPECT_EQ(Page.GetPageData(), Page.GetPageBuffer() + 40);
    EXPECT_EQ(Page.GetPageDataSize(), 88);
    Page.SetPageType(ptTableIndex);
    Page.SetNextPage(77);
    Page.SetOwnerObject(5);
    // The page type is stored at offset 8, and ptTableIndex has the value 12.
    EXPECT_EQ(Page.GetPageBuffer()[8], 12);
    EXPECT_EQ(Page.GetNextPage(), 77);
    EXPECT_EQ(Page.GetOwnerObject(), 5);
}

TEST(Page, HeaderlessStoresTouchNoHeader) {
    TSizesOnly Manager(4096, 0);
    TVDBPage Page(&Manager);
    Page.AllocPageBuffer();
    EXPECT_EQ(Page.GetPageData(), Page.GetPageBuffer());
    for (int I = 0; I < 40; ++I) ASSERT_EQ(Page.GetPageBuffer()[I], 0);
}

TEST(Page, ExpandBufferKeepsTheContents) {
    TSizesOnly Manager(64, DiskPageHeaderSize);
    TVDBPage Page(&Manager);
    // Before a buffer is allocated there is nothing to grow, so the call raises.
    EXPECT_EQ(NativeErrorOf([&] { Page.ExpandBuffer(128); }), VDBError::PageBufferNil);
    Page.AllocPageBuffer();
    Page.GetPageData()[0] = 9;
    // One byte below the current 64: a page may not shrink.
    EXPECT_EQ(NativeErrorOf([&] { Page.ExpandBuffer(63); }), VDBError::InvalidPageModification);
    Page.ExpandBuffer(200);
    EXPECT_EQ(Page.GetPageData()[0], 9);
    Page.GetPageBuffer()[199] = 1;  // the grown part is usable

    uint8_t Borrowed[64] = {};
    // Offset 41 is data byte 1, past the 40 header bytes.
    Borrowed[41] = 7;
    TVDBPage View(&Manager);
    View.Buffer = Borrowed;
    View.OwnsBuffer = false;
    // Growing a borrowed buffer moves the contents to one the page owns and leaves the lender's
    // array behind.
    View.ExpandBuffer(100);
    EXPECT_TRUE(View.OwnsBuffer);
    EXPECT_NE(View.Buffer, Borrowed);
    EXPECT_EQ(View.GetPageData()[1], 7);
}

TEST(Page, PageTypeNamesAndChecks) {
    EXPECT_STREQ(GetCheckedPageTypeName(ptPFS), "PFS Page");
    EXPECT_STREQ(GetCheckedPageTypeName(ptTableIndex), "TableIndex Page");
    EXPECT_EQ(NativeErrorOf([] { GetCheckedPageTypeName(13); }), VDBError::UnknownPageType);
    CheckPageType(ptEAM, ptEAM, 1);
    try {
        // Unlike the name lookup above, an unknown type raises the caller's own number, 4242, and
        // is named in the message.
        CheckPageType(400, ptEAM, 4242);
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, 4242);
        EXPECT_NE(E.Message().find("Found 'Unknown Page', but wanted: 'EAM Page'"),
                  std::string::npos);
    }
}

TEST(Page, SessionVersionsAreIndexedFromTheSystemSession) {
    TSizesOnly Manager(64, DiskPageHeaderSize);
    TVDBPage Page(&Manager);
    int32_t Version = 0;
    EXPECT_FALSE(Page.GetSessionVersion(SystemSessionID, Version));
    Page.SetSessionVersion(3, 17);
    // The list grows just far enough to hold session 3; the slots before it exist but still report
    // no version.
    EXPECT_EQ(Page.SessionVersions.size(), 6u);
    EXPECT_TRUE(Page.GetSessionVersion(3, Version));
    EXPECT_EQ(Version, 17);
    EXPECT_FALSE(Page.GetSessionVersion(SystemSessionID, Version));
    Page.SetSessionVersion(SystemSessionID, 4);
    EXPECT_TRUE(Page.GetSessionVersion(SystemSessionID, Version));
    EXPECT_EQ(Version, 4);
}

}  // namespace

TEST(Page, AFreedBufferServesTheNextPageCleanAndOnlyAtItsSize) {
    TSizesOnly Manager(128, DiskPageHeaderSize);
    uint8_t* Reused = nullptr;
    {
        TVDBPage Old(&Manager);
        Old.AllocPageBuffer();
        // Dirties header and data alike, so leftovers from the old page would show in the checks
        // below.
        std::memset(Old.GetPageBuffer(), 0xAB, 128);
        Reused = Old.GetPageBuffer();
    }
    TVDBPage Fresh(&Manager);
    Fresh.AllocPageBuffer();
    // Holds because Old was destroyed before Fresh allocated; the stale pointer is compared, not
    // read.
    EXPECT_EQ(Fresh.GetPageBuffer(), Reused);
    EXPECT_EQ(std::memcmp(Fresh.GetPageBuffer(), "VDBP", 4), 0);
    for (int32_t I = 0; I < Fresh.GetPageDataSize(); ++I) ASSERT_EQ(Fresh.GetPageData()[I], 0);
    // A buffer kept before the page size changed is not handed out again.
    {
        TVDBPage Old(&Manager);
        Old.AllocPageBuffer();
    }
    Manager.PageSize = 256;
    Manager.PageDataSize = 256 - DiskPageHeaderSize;
    TVDBPage Larger(&Manager);
    Larger.AllocPageBuffer();
    std::memset(Larger.GetPageBuffer(), 0, 256);  // ASan: the whole page is there
}
