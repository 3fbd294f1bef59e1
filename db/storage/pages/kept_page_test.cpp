// A kept page is trusted only while the page manager would answer that very
// page: every change of the lists between two reads (this session's change,
// another session's, a commit, a rollback, an eviction, a freed and reused
// number) makes it look the page up again.
#include "db/storage/pages/kept_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/storage_test_util.h"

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

TEST_F(KeptPageTest, APageAnotherSessionHoldsIsNotAnswered) {
    ReadAndKeep(Mine, Numbers[1]);
    {
        TBorrowedPage Held(Pages.get(), Pages->GetPage(Theirs, Numbers[1], true, AnyPageType));
        EXPECT_EQ(Kept.Find(Mine, Numbers[1]), nullptr);
    }
    // Given back unchanged, it is the cached page again.
    EXPECT_EQ(Kept.Find(Mine, Numbers[1]), LookedUp(Mine, Numbers[1]));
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
        for (const int32_t S : {Mine, Theirs}) {
            for (const int32_t N : Numbers) {
                TVDBPage* Answered = KeptBy[S].Find(S, N);
                if (Answered != nullptr) {
                    ASSERT_EQ(Answered, LookedUp(S, N)) << Step;
                }
            }
        }
    }
    Pages->Rollback(Mine);
    Pages->Rollback(Theirs);
}

}  // namespace kept_page
