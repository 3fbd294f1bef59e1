// Pages read ahead in runs: every page kept is the page its look-up reads
// (enciphered files too), only pages of the asked type that no list holds
// are read, and what a look-up answers or raises for any page stays what it
// was without the read ahead.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/storage_errors.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

namespace {

constexpr int32_t Session = 0;
constexpr int32_t PageBytes = 1024;
const TVDBPassword Plain{};
const TVDBPassword Enciphered{"pw", 0};

// The data byte I of page PageNo.
uint8_t PatternByte(int32_t PageNo, int32_t I) {
    return static_cast<uint8_t>(PageNo * 13 + I * 7 + I / 251);
}

class PageReadAheadTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("ahead.vdb");
    }

    // A new file with one committed page of each type, in that order, each
    // filled with its pattern; their numbers, which follow one another.
    std::vector<int32_t> CreateFile(const TVDBPassword& Password,
                                    const std::vector<uint16_t>& Types) {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, Password, 8, PageBytes);
        std::vector<int32_t> Numbers;
        for (const uint16_t Type : Types) {
            TVDBPage* Page = Manager.AddNewPage(SystemSessionID, Type);
            for (int32_t I = 0; I < Manager.PageDataSize; ++I) {
                Page->GetPageData()[I] = PatternByte(Page->PageNo, I);
            }
            Numbers.push_back(Page->PageNo);
            Manager.ReleasePage(Page);
        }
        Manager.Commit(SystemSessionID);
        for (size_t I = 1; I < Numbers.size(); ++I) {
            EXPECT_EQ(Numbers[I], Numbers[I - 1] + 1) << "the test needs a run of pages";
        }
        return Numbers;
    }
    // Four enciphered BLOB pages, the third failing its checksum.
    std::vector<int32_t> CreateFileWithABadThirdPage() {
        const std::vector<int32_t> Numbers =
            CreateFile(Enciphered, std::vector<uint16_t>(4, ptTableBlob));
        std::vector<uint8_t> Bytes = FileBytes(Path);
        Bytes[static_cast<size_t>(380 + Numbers[2] * PageBytes + 100)] ^= 0x40;
        WriteFileBytes(Path, Bytes);
        return Numbers;
    }
    void Open(TVDBDiskPageManager& Manager, const TVDBPassword& Password, bool MultiUser = false) {
        Manager.LockTries = 2;
        Manager.LockDelayMs = 0;
        bool Repair = false, ReadOnly = false;
        Manager.OpenDatabase(Path, Password, MultiUser, false, Repair, ReadOnly);
    }
    static bool Cached(TVDBDiskPageManager& Manager, int32_t PageNo) {
        return Manager.SharedCache.Find(PageNo) != nullptr;
    }
    // The page as a look-up answers it holds its pattern.
    static void ExpectPattern(TVDBDiskPageManager& Manager, int32_t PageNo, uint16_t Type) {
        TBorrowedPage Page(&Manager, Manager.GetPage(Session, PageNo, true, Type));
        int32_t Wrong = 0;
        for (int32_t I = 0; I < Manager.PageDataSize; ++I) {
            if (Page->GetPageData()[I] != PatternByte(PageNo, I)) ++Wrong;
        }
        EXPECT_EQ(Wrong, 0) << "page " << PageNo;
    }

    std::string Path;
};

constexpr int32_t MaxAhead = TVDBPageManager::MaxReadAheadPages;
constexpr uint16_t B = ptTableBlob;
constexpr uint16_t R = ptTableRecord;

TEST_F(PageReadAheadTest, KeptPagesAreThoseALookUpReads) {
    struct TCase {
        const char* Name;
        const TVDBPassword* Password;
        std::vector<uint16_t> Types;
        int32_t From, Count;     // the read ahead, by index into the pages
        std::vector<bool> Kept;  // per page
    };
    const std::vector<TCase> Cases = {
        {"a run of BLOB pages", &Plain, {B, B, B, B, B, B}, 0, 6, {1, 1, 1, 1, 1, 1}},
        {"enciphered", &Enciphered, {B, B, B, B, B, B}, 0, 6, {1, 1, 1, 1, 1, 1}},
        {"part of the pages", &Plain, {B, B, B, B, B, B}, 1, 3, {0, 1, 1, 1, 0, 0}},
        {"a page of another type between", &Plain, {B, B, R, B, B, B}, 0, 6, {1, 1, 0, 1, 1, 1}},
        {"enciphered, another type between", &Enciphered, {B, R, B, B}, 0, 4, {1, 0, 1, 1}},
        {"one page is no run", &Plain, {B, B, B}, 1, 1, {0, 0, 0}},
        {"past the file's end", &Plain, {B, B, B, B}, 2, MaxAhead, {0, 0, 0, 0}},
        {"enciphered, past the end", &Enciphered, {B, B, B}, 1, MaxAhead, {0, 0, 0}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::vector<int32_t> Numbers = CreateFile(*Case.Password, Case.Types);
        TVDBDiskPageManager Manager;
        Open(Manager, *Case.Password);
        Manager.ReadAhead(Session, Numbers[static_cast<size_t>(Case.From)], Case.Count, B);
        for (size_t I = 0; I < Numbers.size(); ++I) {
            EXPECT_EQ(Cached(Manager, Numbers[I]), Case.Kept[I]) << "page " << I;
        }
        for (size_t I = 0; I < Numbers.size(); ++I)
            ExpectPattern(Manager, Numbers[I], Case.Types[I]);
        // A page of another type still raises what its look-up raised.
        for (size_t I = 0; I < Numbers.size(); ++I) {
            if (Case.Types[I] == B) continue;
            Manager.DropAllPages();
            Manager.ReadAhead(Session, Numbers.front(), static_cast<int32_t>(Numbers.size()), B);
            EXPECT_EQ(NativeErrorOf([&] { Manager.GetPage(Session, Numbers[I], true, B); }),
                      VDBError::InvalidPageType);
        }
    }
}

// A page the session changed, and one already cached, are the look-up's
// answer before and after: the read ahead leaves both alone and reads the
// runs between them; a run of one page is left to its look-up.
TEST_F(PageReadAheadTest, PagesAListHoldsAreNotReadAgain) {
    const std::vector<int32_t> Numbers = CreateFile(Plain, {B, B, B, B, B, B, B});
    TVDBDiskPageManager Manager;
    Open(Manager, Plain);
    TVDBPage* Cached = Manager.GetPage(Session, Numbers[1], true, B);
    Cached->GetPageData()[0] = 0xEE;  // marks the cached object, never written back
    Manager.ReleasePage(Cached);
    {
        TBorrowedPage Changed(&Manager, Manager.GetPage(Session, Numbers[4], true, B));
        Changed->GetPageData()[0] = 0xDD;
        Changed->Dirty = true;
    }
    Manager.ReadAhead(Session, Numbers[0], 7, B);
    EXPECT_EQ(Manager.SharedCache.Find(Numbers[1]), Cached);
    EXPECT_EQ(Manager.SharedCache.Find(Numbers[4]), nullptr);
    const bool Kept[] = {false, true, true, true, false, true, true};
    for (size_t I = 0; I < Numbers.size(); ++I) {
        EXPECT_EQ(Manager.SharedCache.Find(Numbers[I]) != nullptr, Kept[I]) << "page " << I;
    }
    {
        TBorrowedPage Page(&Manager, Manager.GetPage(Session, Numbers[1], true, B));
        EXPECT_EQ(Page.Get(), Cached);
        EXPECT_EQ(Page->GetPageData()[0], 0xEE);
    }
    {
        TBorrowedPage Page(&Manager, Manager.GetPage(Session, Numbers[4], true, B));
        EXPECT_EQ(Page->GetPageData()[0], 0xDD) << "the session's change";
    }
    for (const size_t I : {0, 2, 3, 5, 6}) ExpectPattern(Manager, Numbers[I], B);
    Manager.Rollback(Session);
    ExpectPattern(Manager, Numbers[4], B);
}

// An enciphered page whose bytes fail their checksum is never kept; its
// look-up raises the checksum failure as before, its neighbours read well.
TEST_F(PageReadAheadTest, APageFailingItsChecksumIsLeftToItsLookUp) {
    const std::vector<int32_t> Numbers = CreateFileWithABadThirdPage();
    TVDBDiskPageManager Manager;
    Open(Manager, Enciphered);
    Manager.ReadAhead(Session, Numbers[0], 4, B);
    EXPECT_NE(Manager.SharedCache.Find(Numbers[1]), nullptr);
    EXPECT_EQ(Manager.SharedCache.Find(Numbers[2]), nullptr);
    EXPECT_EQ(NativeErrorOf([&] { Manager.GetPage(Session, Numbers[2], true, B); }),
              VDBError::PageCRCFailed);
    for (const size_t I : {0, 1, 3}) ExpectPattern(Manager, Numbers[I], B);
}

// Under a look that uses its pages once, the cache keeps what it holds,
// full or with room: the run goes into the passing pages, each the page its
// look-up reads (or left to its look-up, as the cache leaves it), answered
// only until the look ends. Without a look the cache takes the run.
TEST_F(PageReadAheadTest, ACacheUnderALookOnceKeepsItsPages) {
    struct TCase {
        const char* Name;
        const TVDBPassword* Password;
        std::vector<uint16_t> Types;  // the first page fills the cache
        int32_t From, Count;          // the read ahead, by index into the pages
        std::vector<bool> Passing;    // per page
    };
    const std::vector<TCase> Cases = {
        {"a run of BLOB pages", &Plain, {R, B, B, B, B, B}, 1, 5, {0, 1, 1, 1, 1, 1}},
        {"enciphered", &Enciphered, {R, B, B, B, B}, 1, 4, {0, 1, 1, 1, 1}},
        {"part of the pages", &Plain, {R, B, B, B, B, B}, 2, 3, {0, 0, 1, 1, 1, 0}},
        {"a page of another type between", &Plain, {R, B, R, B, B}, 1, 4, {0, 1, 0, 1, 1}},
        {"the cached page inside the run", &Plain, {R, B, B, B}, 0, 4, {0, 1, 1, 1}},
        {"one page, read alone", &Plain, {R, B, B}, 1, 1, {0, 1, 0}},
        {"past the file's end: the pages it holds",
         &Plain,
         {R, B, B, B},
         2,
         MaxAhead,
         {0, 0, 1, 1}},
    };
    for (const TCase& Case : Cases) {
        for (const int32_t MaxCached : {1, 100}) {
            SCOPED_TRACE(Case.Name);
            SCOPED_TRACE(MaxCached == 1 ? "a full cache" : "a cache with room");
            const std::vector<int32_t> Numbers = CreateFile(*Case.Password, Case.Types);
            TVDBDiskPageManager Manager;
            Open(Manager, *Case.Password);
            Manager.MaxCachedPages = MaxCached;
            Manager.ReleasePage(Manager.GetPage(Session, Numbers[0], true, R));
            {
                const TVDBPassingLook Look(Manager.PassingPages, Manager.PassingStamp(Session));
                Manager.ReadAhead(Session, Numbers[static_cast<size_t>(Case.From)], Case.Count, B);
                EXPECT_EQ(Manager.SharedCache.GetCount(), 1);
                EXPECT_TRUE(Cached(Manager, Numbers[0]));
                for (size_t I = 0; I < Numbers.size(); ++I) {
                    const TVDBPage* Page = Manager.PassingPages.Find(Numbers[I]);
                    ASSERT_EQ(Page != nullptr, Case.Passing[I]) << "page " << I;
                    if (Page == nullptr) continue;
                    EXPECT_FALSE(Cached(Manager, Numbers[I]));
                    int32_t Wrong = 0;
                    for (int32_t J = 0; J < Manager.PageDataSize; ++J) {
                        if (Page->GetPageData()[J] != PatternByte(Numbers[I], J)) ++Wrong;
                    }
                    EXPECT_EQ(Wrong, 0) << "page " << I;
                }
                // A second read ahead over the same pages reads none again.
                Manager.ReadAhead(Session, Numbers[static_cast<size_t>(Case.From)], Case.Count, B);
                for (size_t I = 0; I < Numbers.size(); ++I) {
                    EXPECT_EQ(Manager.PassingPages.Find(Numbers[I]) != nullptr, Case.Passing[I]);
                }
            }
            for (const int32_t PageNo : Numbers)
                EXPECT_EQ(Manager.PassingPages.Find(PageNo), nullptr);
            for (size_t I = 0; I < Numbers.size(); ++I)
                ExpectPattern(Manager, Numbers[I], Case.Types[I]);
        }
    }
}

TEST_F(PageReadAheadTest, WithoutALookTheCacheTakesTheRunFullOrNot) {
    const std::vector<int32_t> Numbers = CreateFile(Plain, {B, B, B, B});
    for (const bool Full : {false, true}) {
        SCOPED_TRACE(Full ? "full" : "with room");
        TVDBDiskPageManager Manager;
        Open(Manager, Plain);
        Manager.MaxCachedPages = Full ? 0 : 10;
        Manager.ReadAhead(Session, Numbers[0], 4, B);
        for (const int32_t PageNo : Numbers) {
            EXPECT_TRUE(Cached(Manager, PageNo));
            EXPECT_EQ(Manager.PassingPages.Find(PageNo), nullptr);
        }
    }
}

// A page the session changed is the look's answer: a full cache's look
// reads around it, the changed bytes stay the look-up's answer.
TEST_F(PageReadAheadTest, APassingLookLeavesTheSessionsChangedPages) {
    const std::vector<int32_t> Numbers = CreateFile(Plain, {B, B, B, B, B});
    TVDBDiskPageManager Manager;
    Open(Manager, Plain);
    Manager.MaxCachedPages = 0;
    {
        TBorrowedPage Changed(&Manager, Manager.GetPage(Session, Numbers[2], true, B));
        Changed->GetPageData()[0] = 0xDD;
        Changed->Dirty = true;
    }
    {
        const TVDBPassingLook Look(Manager.PassingPages, Manager.PassingStamp(Session));
        Manager.ReadAhead(Session, Numbers[0], 5, B);
        const bool Passing[] = {true, true, false, true, true};
        for (size_t I = 0; I < Numbers.size(); ++I) {
            EXPECT_EQ(Manager.PassingPages.Find(Numbers[I]) != nullptr, Passing[I]) << I;
        }
        TBorrowedPage Page(&Manager, Manager.GetPage(Session, Numbers[2], true, B));
        EXPECT_EQ(Page->GetPageData()[0], 0xDD);
    }
    Manager.Rollback(Session);
    ExpectPattern(Manager, Numbers[2], B);
}

// A passing look's enciphered page failing its checksum is not answered;
// its look-up raises as before.
TEST_F(PageReadAheadTest, APassingPageFailingItsChecksumIsLeftToItsLookUp) {
    const std::vector<int32_t> Numbers = CreateFileWithABadThirdPage();
    TVDBDiskPageManager Manager;
    Open(Manager, Enciphered);
    Manager.MaxCachedPages = 0;
    const TVDBPassingLook Look(Manager.PassingPages, Manager.PassingStamp(Session));
    Manager.ReadAhead(Session, Numbers[0], 4, B);
    EXPECT_NE(Manager.PassingPages.Find(Numbers[1]), nullptr);
    EXPECT_EQ(Manager.PassingPages.Find(Numbers[2]), nullptr);
    EXPECT_EQ(NativeErrorOf([&] { Manager.GetPage(Session, Numbers[2], true, B); }),
              VDBError::PageCRCFailed);
}

// Other writers may change the file between two look-ups; a multi-user
// store trusts a cached page only under the lock span that read it, so it
// reads nothing ahead.
TEST_F(PageReadAheadTest, AMultiUserStoreReadsNothingAhead) {
    const std::vector<int32_t> Numbers = CreateFile(Plain, {B, B, B});
    TVDBDiskPageManager Manager;
    Open(Manager, Plain, true);
    ASSERT_TRUE(Manager.MultiUser);
    Manager.ReadAhead(Session, Numbers[0], 3, B);
    for (const int32_t PageNo : Numbers) EXPECT_FALSE(Cached(Manager, PageNo));
    Manager.MaxCachedPages = 0;
    const TVDBPassingLook Look(Manager.PassingPages, Manager.PassingStamp(Session));
    Manager.ReadAhead(Session, Numbers[0], 3, B);
    for (const int32_t PageNo : Numbers) EXPECT_EQ(Manager.PassingPages.Find(PageNo), nullptr);
}

// The passing pages one look read serve the next look while the file is
// as it was and the looking session has no changed page; a write to the
// file, a session's changed page or the file closed and opened again
// forgets them. Outside a look none is answered.
TEST_F(PageReadAheadTest, PassingPagesServeTheNextLookWhileTheFileIsUnchanged) {
    const std::vector<int32_t> Numbers = CreateFile(Plain, {B, B, B, B, R});
    constexpr int32_t Other = 1;
    TVDBDiskPageManager Manager;
    Open(Manager, Plain);
    auto ReadAll = [&] {
        const TVDBPassingLook Look(Manager.PassingPages, Manager.PassingStamp(Session));
        Manager.ReadAhead(Session, Numbers[0], 4, B);
    };
    auto Kept = [&](int32_t SessionID) {
        const TVDBPassingLook Look(Manager.PassingPages, Manager.PassingStamp(SessionID));
        int32_t Count = 0;
        for (const int32_t PageNo : Numbers) {
            if (const TVDBPage* Page = Manager.PassingPages.Find(PageNo)) {
                ++Count;
                EXPECT_EQ(Page->GetPageData()[5], PatternByte(PageNo, 5));
            }
        }
        return Count;
    };
    ReadAll();
    for (const int32_t PageNo : Numbers) EXPECT_EQ(Manager.PassingPages.Find(PageNo), nullptr);
    EXPECT_EQ(Kept(Session), 4);
    EXPECT_EQ(Kept(Other), 4);
    {
        SCOPED_TRACE("a session's changed page");
        TBorrowedPage Changed(&Manager, Manager.GetPage(Other, Numbers[4], true, R));
        Changed->GetPageData()[0] ^= 1;
        Changed->Dirty = true;
    }
    EXPECT_EQ(Kept(Other), 0);
    ReadAll();
    EXPECT_EQ(Kept(Session), 4);
    Manager.Rollback(Other);
    EXPECT_EQ(Kept(Other), 4);
    {
        SCOPED_TRACE("another session's commit");
        TBorrowedPage Changed(&Manager, Manager.GetPage(Other, Numbers[4], true, R));
        Changed->GetPageData()[0] ^= 1;
        Changed->Dirty = true;
    }
    Manager.Commit(Other);
    EXPECT_EQ(Kept(Session), 0);
    ReadAll();
    EXPECT_EQ(Kept(Session), 4);
    Manager.CloseDatabase();
    Open(Manager, Plain);
    EXPECT_EQ(Kept(Session), 0);
}

// A read ahead the file fails half-way (its second page) leaves no passing
// page, in that look or the next; the look-ups read the pages as always.
TEST_F(PageReadAheadTest, AReadFailingHalfWayLeavesNoPassingPage) {
    const std::vector<int32_t> Numbers = CreateFile(Plain, {B, B, B, B});
    const auto Plan = std::make_shared<TFileFaultPlan>();
    TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
    Open(Manager, Plain);
    for (int Look = 0; Look < 2; ++Look) {
        SCOPED_TRACE(Look);
        const TVDBPassingLook Passing(Manager.PassingPages, Manager.PassingStamp(Session));
        if (Look == 0) {
            Plan->Reset();
            // The file layer reads once more after a failure: both fail at
            // their second page.
            Plan->Fail(TFileFaultPlan::TOperation::Read, 2);
            Plan->Fail(TFileFaultPlan::TOperation::Read, 4);
            Manager.ReadAhead(Session, Numbers[0], 4, B);
            EXPECT_TRUE(Plan->HasFired());
            EXPECT_EQ(Plan->Count(TFileFaultPlan::TOperation::Read), 4);
        }
        for (const int32_t PageNo : Numbers) EXPECT_EQ(Manager.PassingPages.Find(PageNo), nullptr);
    }
    for (const int32_t PageNo : Numbers) ExpectPattern(Manager, PageNo, B);
}

// A value's read takes two pages, and twice as many each time the next
// value's first page lies at or just past the end of the last run (a page
// of another kind between), up to the most asked for; any other page
// starts again at two.
TEST(PassingPagesRunTest, RunsGrowWhileValuesFollowOneAnother) {
    TVDBPassingPages Pages;
    struct TStep {
        int32_t First, Run;
    };
    const TStep Steps[] = {{100, 2},  {102, 4},  {106, 8}, {114, 16}, {131, 32}, {163, 64},
                           {227, 64}, {291, 64}, {290, 2}, {500, 2},  {503, 4},  {508, 8},
                           {519, 2},  {520, 4},  {520, 2}, {0, 2},    {2, 4}};
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.First);
        EXPECT_EQ(Pages.RunFor(Step.First, 64), Step.Run);
    }
    EXPECT_EQ(Pages.RunFor(4, 3), 3);
    EXPECT_EQ(Pages.RunFor(1000, 1), 1);
}

}  // namespace
