// The journal's index of the record each page is in: every page added is
// found at its record through the table's growth, a page not added is
// found nowhere, and a cleared index (small or given back) serves again.
#include "db/storage/pages/page_record_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace page_record_index {

// Pages added in the order of Pages; each is asked for, and the numbers
// next to them that were not added too.
void ExpectEveryPageFound(TVDBPageRecordIndex& Index, const std::vector<int32_t>& Pages) {
    std::vector<int32_t> Sorted = Pages;
    std::sort(Sorted.begin(), Sorted.end());
    for (size_t Record = 0; Record < Pages.size(); ++Record) {
        ASSERT_EQ(Index.Find(Pages, Pages[Record]), static_cast<int64_t>(Record))
            << "page " << Pages[Record];
        for (const int32_t Near : {Pages[Record] - 1, Pages[Record] + 1}) {
            if (std::binary_search(Sorted.begin(), Sorted.end(), Near)) continue;
            ASSERT_EQ(Index.Find(Pages, Near), -1) << "page " << Near;
        }
    }
}

TEST(PageRecordIndexTest, EveryPageIsFoundAtItsRecordAndNoOtherPage) {
    std::mt19937 Random(7);
    const struct {
        const char* Case;
        int32_t Count;
        int32_t Step;
        bool Shuffled;
    } Cases[] = {
        {"none", 0, 1, false},
        {"one", 1, 1, false},
        {"a small table's worth", 31, 1, false},
        {"growing past the small table, a run", 5000, 1, false},
        {"every 64th page (one hash slot apart)", 3000, 64, false},
        {"shuffled batches", 20000, 3, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Case);
        std::vector<int32_t> Pages;
        for (int32_t I = 0; I < Case.Count; ++I) Pages.push_back(1 + I * Case.Step);
        if (Case.Shuffled) std::shuffle(Pages.begin(), Pages.end(), Random);
        TVDBPageRecordIndex Index;
        for (size_t Record = 0; Record < Pages.size(); ++Record) {
            Index.Add(Pages, static_cast<uint32_t>(Record));
        }
        ExpectEveryPageFound(Index, Pages);
        EXPECT_EQ(Index.Find(Pages, 0), -1);
    }
}

TEST(PageRecordIndexTest, AClearedIndexFindsNothingAndServesAgain) {
    for (const int32_t Count : {3, 4000}) {
        SCOPED_TRACE(Count);
        std::vector<int32_t> Pages;
        TVDBPageRecordIndex Index;
        for (int32_t I = 0; I < Count; ++I) {
            Pages.push_back(10 + I);
            Index.Add(Pages, static_cast<uint32_t>(I));
        }
        Index.Clear();
        EXPECT_EQ(Index.Find(Pages, 10), -1);
        // The next journal's records, other pages at the same places.
        for (int32_t& PageNo : Pages) PageNo += 100000;
        for (int32_t I = 0; I < Count; ++I) Index.Add(Pages, static_cast<uint32_t>(I));
        ExpectEveryPageFound(Index, Pages);
        EXPECT_EQ(Index.Find(Pages, 10), -1);
    }
}

}  // namespace page_record_index
