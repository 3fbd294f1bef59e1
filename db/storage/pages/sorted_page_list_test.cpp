/*
 * Tests the page list from outside: number order and lookups, the errors raised for absent pages,
 * the least-recently-used walk while pages are deleted or touched, and the capacity of the arrays.
 * The fixture creates the pages and owns them for the whole test, as the list only holds pointers
 * to them. Each test builds its own list, so stamps and walk position start afresh.
 */
#include "db/storage/pages/sorted_page_list.h"

#include <memory>
#include <vector>

#include "db/storage/pages/page.h"
#include "db/storage/storage_errors.h"
#include "db/storage/pages/storage_test_util.h"

namespace {

class SortedPageListTest : public ::testing::Test {
protected:
    TVDBPage* Make(int32_t PageNo) {
        Pages.push_back(std::make_unique<TVDBPage>(nullptr));
        Pages.back()->PageNo = PageNo;
        return Pages.back().get();
    }
    // The walk's position is kept in the list, so calling this ends a walk already under way
    // there.
    static std::vector<int32_t> WalkOrder(TVDBSortedPageList& List) {
        std::vector<int32_t> Order;
        for (TVDBPage* P = List.GetLeastRecentlyUsed(); P != nullptr;
             P = List.GetNextLeastRecentlyUsed()) {
            Order.push_back(P->PageNo);
        }
        return Order;
    }
    std::vector<std::unique_ptr<TVDBPage>> Pages;
};

TEST_F(SortedPageListTest, KeepsPageNumbersAscendingAndFindsThem) {
    TVDBSortedPageList List;
    for (int32_t No : {50, 10, 30, 20, 40}) List.Add(Make(No));
    ASSERT_EQ(List.GetCount(), 5);
    for (int32_t I = 0; I < 5; ++I) EXPECT_EQ(List.PageNoAt(I), 10 * (I + 1));
    EXPECT_EQ(List.Find(30)->PageNo, 30);
    EXPECT_EQ(List.Find(35), nullptr);
    EXPECT_EQ(List.IndexOf(35), -1);
    // 35 is absent but belongs between 30 at index 2 and 40 at index 3.
    EXPECT_EQ(List.FindInsertPos(35), 3);
    EXPECT_EQ(List.FindInsertPos(60), 5);
    List.Delete(30);
    // With 30 gone the numbers are 10, 20, 40, 50.
    EXPECT_EQ(List.IndexOf(40), 2);
}

TEST_F(SortedPageListTest, DeleteAndTouchFailures) {
    TVDBSortedPageList List;
    EXPECT_EQ(NativeErrorOf([&] { List.Delete(1); }), VDBError::PageListDeleteEmpty);
    List.Add(Make(1));
    try {
        List.Delete(7);
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, VDBError::PageListDeleteNotFound);
        EXPECT_NE(E.Message().find("key = 7, itemCount = 1"), std::string::npos);
    }
    EXPECT_EQ(NativeErrorOf([&] { List.Touch(Make(9)); }), VDBError::PageNotFound);
}

TEST_F(SortedPageListTest, LeastRecentlyUsedWalkFollowsUseOrder) {
    TVDBSortedPageList List;
    TVDBPage* P3 = Make(3);
    TVDBPage* P1 = Make(1);
    TVDBPage* P2 = Make(2);
    List.Add(P3);
    List.Add(P1);
    List.Add(P2);
    EXPECT_EQ(WalkOrder(List), (std::vector<int32_t>{3, 1, 2}));
    List.Touch(P3);
    EXPECT_EQ(WalkOrder(List), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_GT(List.StampAt(List.IndexOf(3)), List.StampAt(List.IndexOf(2)));
    // Deleting the page after the walk's current one during the walk.
    EXPECT_EQ(List.GetLeastRecentlyUsed(), P1);
    // P2 was next in the walk; its removal moves the walk on to P3.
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
}

TEST_F(SortedPageListTest, CapacityGrowsByDoublingSteps) {
    TVDBSortedPageList List;
    List.Add(Make(1));
    EXPECT_EQ(List.GetCapacity(), 2000);  // the first step doubles 1000
    // One more than the 2000 entries there is room for, so the arrays must grow.
    List.SetCount(2001);
    EXPECT_EQ(List.GetCapacity(), 6000);
    // Unlike Clear, a count of 0 set this way also gives the capacity back.
    List.SetCount(0);
    EXPECT_EQ(List.GetCapacity(), 0);
}

}  // namespace
