#include "db/storage/pages/page_list.h"

#include <memory>
#include <random>
#include <vector>

#include "db/storage/pages/page.h"
#include "db/storage/storage_errors.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

class PageListTest : public ::testing::Test {
protected:
    TVDBPage* Make(int32_t PageNo) {
        Pages.push_back(std::make_unique<TVDBPage>(nullptr));
        Pages.back()->PageNo = PageNo;
        return Pages.back().get();
    }
    static std::vector<int32_t> WalkOrder(TVDBPageList& List) {
        std::vector<int32_t> Order;
        for (TVDBPage* P = List.GetLeastRecentlyUsed(); P != nullptr;
             P = List.GetNextLeastRecentlyUsed()) {
            Order.push_back(P->PageNo);
        }
        return Order;
    }
    static std::vector<int32_t> Numbers(const std::vector<TVDBPage*>& Listed) {
        std::vector<int32_t> Result;
        for (const TVDBPage* P : Listed) Result.push_back(P->PageNo);
        return Result;
    }
    std::vector<std::unique_ptr<TVDBPage>> Pages;
};

TEST_F(PageListTest, FindsPagesByNumberAndSortsThemOnRequest) {
    TVDBPageList List;
    for (int32_t No : {50, 10, 30, 20, 40}) List.Add(Make(No));
    ASSERT_EQ(List.GetCount(), 5);
    EXPECT_EQ(Numbers(List.SortedByPageNo()), (std::vector<int32_t>{10, 20, 30, 40, 50}));
    EXPECT_EQ(Numbers(List.Pages()), (std::vector<int32_t>{50, 10, 30, 20, 40}));
    EXPECT_EQ(List.Find(30)->PageNo, 30);
    EXPECT_EQ(List.Find(35), nullptr);
    List.Delete(30);
    EXPECT_EQ(List.Find(30), nullptr);
    EXPECT_EQ(List.GetCount(), 4);
    EXPECT_EQ(Numbers(List.SortedByPageNo()), (std::vector<int32_t>{10, 20, 40, 50}));
}

TEST_F(PageListTest, DeleteAndTouchFailures) {
    TVDBPageList List;
    EXPECT_EQ(NativeErrorOf([&] { List.Delete(1); }), VDBError::PageListDeleteEmpty);
    List.Add(Make(1));
    try {
        List.Delete(7);
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, VDBError::PageListDeleteNotFound);
        EXPECT_NE(E.Message().find("key = 7, itemCount = 1"), std::string::npos);
    }
    // A page of a listed number is not thereby in the list.
    EXPECT_EQ(NativeErrorOf([&] { List.Touch(Make(9)); }), VDBError::PageNotFound);
    EXPECT_EQ(NativeErrorOf([&] { List.Touch(Make(1)); }), VDBError::PageNotFound);
    EXPECT_FALSE(List.Remove(Make(1)));
    EXPECT_EQ(List.GetCount(), 1);
}

TEST_F(PageListTest, LeastRecentlyUsedWalkFollowsUseOrder) {
    TVDBPageList List;
    TVDBPage* P3 = Make(3);
    TVDBPage* P1 = Make(1);
    TVDBPage* P2 = Make(2);
    List.Add(P3);
    List.Add(P1);
    List.Add(P2);
    EXPECT_EQ(WalkOrder(List), (std::vector<int32_t>{3, 1, 2}));
    List.Touch(P3);
    EXPECT_EQ(WalkOrder(List), (std::vector<int32_t>{1, 2, 3}));
    // Deleting the page after the walk's current one during the walk.
    EXPECT_EQ(List.GetLeastRecentlyUsed(), P1);
    List.Delete(2);
    EXPECT_EQ(List.GetNextLeastRecentlyUsed(), P3);
    EXPECT_EQ(List.GetNextLeastRecentlyUsed(), nullptr);
    // A page touched during the walk comes again at its end.
    EXPECT_EQ(List.GetLeastRecentlyUsed(), P1);
    List.Touch(P1);
    EXPECT_EQ(List.GetNextLeastRecentlyUsed(), P3);
    EXPECT_EQ(List.GetNextLeastRecentlyUsed(), P1);
    List.Clear();
    EXPECT_EQ(List.GetLeastRecentlyUsed(), nullptr);
    EXPECT_EQ(List.Find(1), nullptr);
    // Cleared pages belong to no list and can be listed again.
    List.Add(P1);
    EXPECT_EQ(List.Find(1), P1);
}

TEST_F(PageListTest, EqualNumbersStandSideBySideAndTheFirstListedIsFound) {
    TVDBPageList List;
    TVDBPage* Older = Make(8);
    TVDBPage* Newer = Make(8);
    List.Add(Older);
    List.Add(Newer);
    for (int32_t No = 100; No < 200; ++No) List.Add(Make(No));  // grows the table
    EXPECT_EQ(List.Find(8), Older);
    EXPECT_TRUE(List.Remove(Older));
    EXPECT_EQ(List.Find(8), Newer);
    EXPECT_FALSE(List.Remove(Older));
    EXPECT_TRUE(List.Remove(Newer));
    EXPECT_EQ(List.Find(8), nullptr);
}

TEST_F(PageListTest, APageMovesBetweenListsAndLeavesOneItIsFreedFrom) {
    TVDBPageList Shared, Dirty;
    TVDBPage* P = Make(5);
    Shared.Add(P);
    Dirty.Add(P);
    EXPECT_EQ(Shared.GetCount(), 0);
    EXPECT_EQ(Shared.Find(5), nullptr);
    EXPECT_EQ(Dirty.Find(5), P);
    // A page freed while listed takes itself out.
    Pages.pop_back();
    EXPECT_EQ(Dirty.GetCount(), 0);
    EXPECT_EQ(Dirty.Find(5), nullptr);
    EXPECT_EQ(Dirty.GetLeastRecentlyUsed(), nullptr);
}

// Random adds, removals and touches against a plain model: every number
// found, the count, and the use order stay right while the table grows.
// What a kept page relies on: its own generation moves whenever it enters
// or leaves a list, the stamp whenever a page may be hidden or freed; pages
// merely used, or others entering and leaving the list asked last, move
// neither for it.
TEST_F(PageListTest, AKeptPageIsMovedOnlyByWhatMayChangeTheAnswer) {
    TVDBPageList Cache;
    Cache.SetAskedLast();
    TVDBPageList Changes;
    TVDBPage* Kept = Make(7);
    Cache.Add(Make(1));
    Cache.Add(Kept);
    uint64_t Generation = Kept->GetGeneration();
    uint64_t Stamp = TVDBPageList::KeptPagesStamp();
    auto Moved = [&] {
        const bool Result = Kept->GetGeneration() != Generation;
        Generation = Kept->GetGeneration();
        return Result;
    };
    auto Stamped = [&] {
        const bool Result = TVDBPageList::KeptPagesStamp() != Stamp;
        Stamp = TVDBPageList::KeptPagesStamp();
        return Result;
    };
    // Others read into the cache and dropped from it, and use.
    TVDBPage* Other = Make(2);
    Cache.Add(Other);
    Cache.Remove(Other);
    Cache.Touch(Kept);
    Cache.Find(7);
    EXPECT_FALSE(Moved());
    EXPECT_FALSE(Stamped());
    // A page entering a list asked before the cache may hide it.
    Changes.Add(Make(7));
    EXPECT_FALSE(Moved());
    EXPECT_TRUE(Stamped());
    // The page itself moving, dropped, listed again, cleared away.
    Changes.Add(Kept);
    EXPECT_TRUE(Moved());
    Changes.Remove(Kept);
    EXPECT_TRUE(Moved());
    Cache.Add(Kept);
    EXPECT_TRUE(Moved());
    Cache.Clear();
    EXPECT_TRUE(Moved());
    Stamped();
    // A cache whose chains are laid again, and any page object destroyed.
    Cache.Add(Kept);
    for (int32_t No = 100; Cache.GetCount() < Cache.GetBucketCount(); ++No) Cache.Add(Make(No));
    EXPECT_FALSE(Stamped());
    Cache.Add(Make(99));
    EXPECT_TRUE(Stamped());
    Pages.pop_back();
    EXPECT_TRUE(Stamped());
    // Written over, or made new for another page.
    Moved();
    Kept->MoveGeneration();
    EXPECT_TRUE(Moved());
    Cache.Remove(Kept);
    Moved();
    Kept->Recycle();
    EXPECT_TRUE(Moved());
}

TEST_F(PageListTest, AgreesWithAModelUnderRandomChanges) {
    TVDBPageList List;
    std::vector<TVDBPage*> Model;  // use order, oldest first
    std::mt19937 Random(7);
    for (int Step = 0; Step < 4000; ++Step) {
        const int Action = static_cast<int>(Random() % 3);
        if (Action == 0 || Model.empty()) {
            TVDBPage* P = Make(static_cast<int32_t>(Random() % 5000));
            if (List.Find(P->PageNo) != nullptr) continue;
            List.Add(P);
            Model.push_back(P);
        } else {
            const size_t At = Random() % Model.size();
            TVDBPage* P = Model[At];
            Model.erase(Model.begin() + static_cast<std::ptrdiff_t>(At));
            if (Action == 1) {
                ASSERT_TRUE(List.Remove(P));
            } else {
                List.Touch(P);
                Model.push_back(P);
            }
        }
        ASSERT_EQ(List.GetCount(), static_cast<int32_t>(Model.size()));
    }
    EXPECT_EQ(List.Pages(), Model);
    for (TVDBPage* P : Model) EXPECT_EQ(List.Find(P->PageNo), P);
    EXPECT_GE(List.GetBucketCount(), List.GetCount());
}

}  // namespace
