// A kept page is trusted only while the page manager would answer that very
// page: every move of it between two reads (this session's change, another
// session's, a commit, a rollback, an eviction, a freed and reused number, a
// reused object) makes it look the page up again, while other pages read
// through a full cache leave it kept.
#include "db/storage/pages/kept_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/testing/storage_test_util.h"

namespace kept_page {

constexpr int32_t Mine = 0;
constexpr int32_t Theirs = 1;

class KeptPageTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Pages = std::make_unique<TVDBDiskPageManager>();
        Pages->CreateDatabase(PathOf("kept.vdb"), TVDBPassword{}, 8, 4096);
        for (int I = 0; I < 6; ++I) {
            TBorrowedPage Page(Pages.get(), Pages->AddNewPage(Mine, ptTableRecord));
            Page->GetPageData()[0] = static_cast<uint8_t>(I);
            Numbers.push_back(Page->PageNo);
        }
        Pages->Commit(Mine);
    }
    void TearDown() override {
        Pages.reset();
        TScratchFolderTest::TearDown();
    }

    // Reads the page as a walk does: looked up, kept, given back.
    void ReadAndKeep(int32_t Session, int32_t PageNo) {
        TBorrowedPage Page(Pages.get(), Pages->GetPage(Session, PageNo, true, AnyPageType));
        Kept.Keep(*Pages, Session, Page.Get());
    }
    // Writes the first data byte as Session (uncommitted).
    void Write(int32_t Session, int32_t PageNo, uint8_t Byte) {
        TBorrowedPage Page(Pages.get(), Pages->GetPage(Session, PageNo, true, AnyPageType));
        Page->GetPageData()[0] = Byte;
        Page->Dirty = true;
    }
    // The page the manager answers now, without keeping it borrowed.
    TVDBPage* LookedUp(int32_t Session, int32_t PageNo) {
        TBorrowedPage Page(Pages.get(), Pages->GetPage(Session, PageNo, true, AnyPageType));
        return Page.Get();
    }

    // The page a look-up would answer now, when a list holds it, without
    // lending it.
    TVDBPage* Listed(int32_t Session, int32_t PageNo) {
        if (TVDBPage* Changed = Pages->SessionPages(Session).DirtyPages.Find(PageNo)) {
            return Changed;
        }
        return Pages->SharedCache.Find(PageNo);
    }

    std::unique_ptr<TVDBDiskPageManager> Pages;
    std::vector<int32_t> Numbers;
    TVDBKeptPage Kept;
};

TEST_F(KeptPageTest, AnsweredForItsSessionAndNumberWhileNothingMoves) {
    ReadAndKeep(Mine, Numbers[0]);
    TVDBPage* Page = Kept.Find(Mine, Numbers[0]);
    ASSERT_NE(Page, nullptr);
    // Reading other cached pages moves nothing.
    for (const int32_t No : Numbers) LookedUp(Mine, No);
    EXPECT_EQ(Kept.Find(Mine, Numbers[0]), Page);
    EXPECT_EQ(Kept.Find(Mine, Numbers[1]), nullptr);
    EXPECT_EQ(Kept.Find(Theirs, Numbers[0]), nullptr);
    EXPECT_EQ(Page, LookedUp(Mine, Numbers[0]));
    Kept.Forget();
    EXPECT_EQ(Kept.Find(Mine, Numbers[0]), nullptr);
}

// Each event between two reads leaves the kept page unanswered, and the
// look-up then answers the bytes the session must see.
TEST_F(KeptPageTest, EveryChangeOfTheListsBetweenTwoReadsIsNoticed) {
    struct TCase {
        const char* Name;
        std::function<void(int32_t PageNo)> Event;
        uint8_t Seen;  // the first data byte the keeping session reads after it
    };
    const std::vector<TCase> Cases = {
        {"this session changes it", [&](int32_t No) { Write(Mine, No, 50); }, 50},
        {"another session changes it", [&](int32_t No) { Write(Theirs, No, 60); }, 1},
        {"another session changes and commits it",
         [&](int32_t No) {
             Write(Theirs, No, 61);
             Pages->Commit(Theirs);
         },
         61},
        {"this session changes it and rolls back",
         [&](int32_t No) {
             Write(Mine, No, 70);
             Pages->Rollback(Mine);
         },
         3},
        {"another session changes it and rolls back",
         [&](int32_t No) {
             Write(Theirs, No, 71);
             Pages->Rollback(Theirs);
         },
         4},
        {"it is evicted and read again",
         [&](int32_t) {
             Pages->MaxCachedPages = 2;
             for (const int32_t Other : Numbers) LookedUp(Mine, Other);
             Pages->MaxCachedPages = 1000;
         },
         5},
    };
    ASSERT_EQ(Cases.size(), Numbers.size());
    for (size_t I = 0; I < Cases.size(); ++I) {
        const TCase& C = Cases[I];
        const int32_t No = Numbers[I];  // its first data byte is I
        SCOPED_TRACE(C.Name);
        ReadAndKeep(Mine, No);
        ASSERT_NE(Kept.Find(Mine, No), nullptr);
        C.Event(No);
        EXPECT_EQ(Kept.Find(Mine, No), nullptr);
        ReadAndKeep(Mine, No);
        ASSERT_NE(Kept.Find(Mine, No), nullptr);
        EXPECT_EQ(Kept.Find(Mine, No)->GetPageData()[0], C.Seen);
        Pages->Rollback(Mine);
        Pages->Rollback(Theirs);
    }
}

TEST_F(KeptPageTest, AFreedAndReusedNumberIsLookedUpAgain) {
    ReadAndKeep(Mine, Numbers[2]);
    Pages->RemovePage(Theirs, Numbers[2]);
    Pages->Commit(Theirs);
    EXPECT_EQ(Kept.Find(Mine, Numbers[2]), nullptr);
    ReadAndKeep(Mine, Numbers[3]);
    TBorrowedPage Reused(Pages.get(), Pages->AddNewPage(Theirs, ptTableIndex));
    ASSERT_EQ(Reused->PageNo, Numbers[2]);
    EXPECT_EQ(Kept.Find(Mine, Numbers[3]), nullptr);
}

// A table larger than the cache: every other read takes a page from the
// file and evicts one, and the page kept stays answered throughout.
TEST_F(KeptPageTest, OtherPagesReadThroughAFullCacheLeaveItKept) {
    Pages->MaxCachedPages = 3;
    for (const int32_t No : Numbers) LookedUp(Mine, No);
    ReadAndKeep(Mine, Numbers[0]);
    TVDBPage* Page = Kept.Find(Mine, Numbers[0]);
    ASSERT_NE(Page, nullptr);
    for (int Round = 0; Round < 3; ++Round) {
        for (size_t I = 1; I < Numbers.size(); ++I) {
            // Used between the others, as a walk's index root is.
            EXPECT_EQ(LookedUp(Mine, Numbers[0]), Page);
            LookedUp(Mine, Numbers[I]);
            ASSERT_EQ(Kept.Find(Mine, Numbers[0]), Page) << Round << " " << I;
        }
    }
    EXPECT_EQ(Pages->SharedCache.GetCount(), 3);
    Pages->MaxCachedPages = 1000;
}

// An evicted page's object serves the next page read: kept for the page it
// held, it is not answered for that page, nor for the one it holds now
// until that is kept.
TEST_F(KeptPageTest, AReusedPageObjectIsNotTakenForThePageItHeld) {
    Pages->MaxCachedPages = 2;
    for (const int32_t No : Numbers) LookedUp(Mine, No);
    const int32_t Held = Numbers[4];
    ReadAndKeep(Mine, Held);
    TVDBPage* Object = Kept.Find(Mine, Held);
    ASSERT_NE(Object, nullptr);
    // Two more pages push it out; the third is read into its object.
    LookedUp(Mine, Numbers[0]);
    LookedUp(Mine, Numbers[1]);
    EXPECT_EQ(Kept.Find(Mine, Held), nullptr);
    ASSERT_EQ(LookedUp(Mine, Numbers[2]), Object);
    EXPECT_EQ(Kept.Find(Mine, Held), nullptr);
    EXPECT_EQ(Kept.Find(Mine, Numbers[2]), nullptr);
    // Pushed out and read into the same object for the same number again:
    // a new read, so not answered through the old keeping either.
    ReadAndKeep(Mine, Numbers[2]);
    ASSERT_EQ(Kept.Find(Mine, Numbers[2]), Object);
    LookedUp(Mine, Numbers[3]);
    LookedUp(Mine, Numbers[0]);
    ASSERT_EQ(LookedUp(Mine, Numbers[2]), Object);
    EXPECT_EQ(Kept.Find(Mine, Numbers[2]), nullptr);
    EXPECT_EQ(LookedUp(Mine, Numbers[2])->GetPageData()[0], 2);
    Pages->MaxCachedPages = 1000;
}

// A cached copy the session's own new page of the same number hides: the
// copy stayed where it was, but the look-up answers the new page.
TEST_F(KeptPageTest, ACachedCopyHiddenByANewPageOfTheSessionIsNotAnswered) {
    const int32_t No = Numbers[5];
    ReadAndKeep(Mine, No);
    TVDBPage* Copy = Kept.Find(Mine, No);
    ASSERT_NE(Copy, nullptr);
    Pages->RemovePage(Theirs, No);
    {
        // Held by a third session while the number is freed and taken
        // again: the copy stays listed.
        constexpr int32_t Third = 2;
        TBorrowedPage Holding(Pages.get(), Pages->GetPage(Third, No, true, AnyPageType));
        Pages->Commit(Theirs);
        TBorrowedPage Fresh(Pages.get(), Pages->AddNewPage(Mine, ptTableIndex));
        ASSERT_EQ(Fresh->PageNo, No);
        ASSERT_TRUE(Pages->SharedCache.Contains(Copy));
    }
    EXPECT_EQ(Kept.Find(Mine, No), nullptr);
    EXPECT_NE(LookedUp(Mine, No), Copy);
    Pages->Rollback(Mine);
}

// Each move of the kept page itself, or bytes written over it from outside.
TEST_F(KeptPageTest, BytesWrittenOverTheCopyAreNoticed) {
    ReadAndKeep(Mine, Numbers[0]);
    TVDBPage* Page = Kept.Find(Mine, Numbers[0]);
    ASSERT_NE(Page, nullptr);
    Page->MoveGeneration();
    EXPECT_EQ(Kept.Find(Mine, Numbers[0]), nullptr);
    // Another session's commit copies its bytes into the cached copy the
    // keeping session read meanwhile.
    Write(Theirs, Numbers[1], 90);
    ReadAndKeep(Mine, Numbers[1]);
    TVDBPage* Copy = Kept.Find(Mine, Numbers[1]);
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(Copy->GetPageData()[0], 1);
    Pages->Commit(Theirs);
    EXPECT_EQ(Kept.Find(Mine, Numbers[1]), nullptr);
    EXPECT_EQ(LookedUp(Mine, Numbers[1]), Copy);
    EXPECT_EQ(Copy->GetPageData()[0], 90);
}

// The store closed and opened again: the kept object is gone, and is never
// read through (the sanitizer build would report it).
TEST_F(KeptPageTest, AStoreClosedAndOpenedAgainForgetsItsPages) {
    ReadAndKeep(Mine, Numbers[0]);
    ASSERT_NE(Kept.Find(Mine, Numbers[0]), nullptr);
    Pages.reset();
    EXPECT_EQ(Kept.Find(Mine, Numbers[0]), nullptr);
    Pages = std::make_unique<TVDBDiskPageManager>();
    bool MultiUser = false, Repair = false, ReadOnly = false;
    Pages->OpenDatabase(PathOf("kept.vdb"), TVDBPassword{}, MultiUser, true, Repair, ReadOnly);
    ASSERT_FALSE(MultiUser);
    EXPECT_EQ(Kept.Find(Mine, Numbers[0]), nullptr);
    ReadAndKeep(Mine, Numbers[0]);
    ASSERT_NE(Kept.Find(Mine, Numbers[0]), nullptr);
    EXPECT_EQ(Kept.Find(Mine, Numbers[0])->GetPageData()[0], 0);
}

TEST_F(KeptPageTest, APageLentToAnotherSessionIsNotAnswered) {
    ReadAndKeep(Mine, Numbers[1]);
    {
        TBorrowedPage Held(Pages.get(), Pages->GetPage(Theirs, Numbers[1], true, AnyPageType));
        EXPECT_EQ(Kept.Find(Mine, Numbers[1]), nullptr);
    }
    // Given back unchanged, it is the cached page again, answered once it
    // is kept again.
    EXPECT_EQ(Kept.Find(Mine, Numbers[1]), nullptr);
    ReadAndKeep(Mine, Numbers[1]);
    EXPECT_EQ(Kept.Find(Mine, Numbers[1]), LookedUp(Mine, Numbers[1]));
    // Lent to the same session again, as the keeping's own borrow is.
    EXPECT_EQ(Kept.Find(Mine, Numbers[1]), LookedUp(Mine, Numbers[1]));
    // A page handed to Keep for another session than it was lent to.
    TBorrowedPage Theirs1(Pages.get(), Pages->GetPage(Theirs, Numbers[2], true, AnyPageType));
    Kept.Keep(*Pages, Mine, Theirs1.Get());
    EXPECT_EQ(Kept.Find(Mine, Numbers[2]), nullptr);
}

TEST_F(KeptPageTest, NothingIsKeptOfAMultiUserStore) {
    Pages->MultiUser = true;
    ReadAndKeep(Mine, Numbers[0]);
    EXPECT_EQ(Kept.Find(Mine, Numbers[0]), nullptr);
    Pages->MultiUser = false;
}

// Bounded random sequences of reads, changes, commits, rollbacks and
// evictions by two sessions: whenever a kept page is answered, it is the
// page the look-up answers.
TEST_F(KeptPageTest, AnAnsweredPageIsAlwaysTheOneTheLookUpAnswers) {
    std::mt19937 Random(20261213);
    TVDBKeptPage KeptBy[2];
    int AnsweredCount = 0;
    for (int Step = 0; Step < 3000; ++Step) {
        const int32_t Session = static_cast<int32_t>(Random() % 2);
        const int32_t No = Numbers[Random() % Numbers.size()];
        switch (Random() % 8) {
            case 0:
                Write(Session, No, static_cast<uint8_t>(Step));
                break;
            case 1:
                Pages->Commit(Session);
                break;
            case 2:
                Pages->Rollback(Session);
                break;
            case 3:
                Pages->MaxCachedPages = 1 + static_cast<int32_t>(Random() % 4);
                LookedUp(Session, No);
                Pages->MaxCachedPages = 1000;
                break;
            default: {
                TBorrowedPage Page(Pages.get(), Pages->GetPage(Session, No, true, AnyPageType));
                KeptBy[Session].Keep(*Pages, Session, Page.Get());
            }
        }
        // Checked against the lists a look-up asks, which borrows nothing:
        // a look-up by one session would make the other's keeping refuse.
        for (const int32_t S : {Mine, Theirs}) {
            for (const int32_t N : Numbers) {
                TVDBPage* Answered = KeptBy[S].Find(S, N);
                if (Answered != nullptr) {
                    ASSERT_EQ(Answered, Listed(S, N)) << Step;
                    ++AnsweredCount;
                }
            }
        }
    }
    // Enough answers to have tested something.
    EXPECT_GT(AnsweredCount, 1000);
    Pages->Rollback(Mine);
    Pages->Rollback(Theirs);
}

}  // namespace kept_page
