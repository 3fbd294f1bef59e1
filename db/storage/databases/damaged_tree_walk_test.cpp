// A walk of the whole index over a tree damaged by a few bytes (entries
// swapped or copied, record IDs swapped or naming what is no record, a
// page's count or flag changed, a child link or a separator bent) hands out
// every record once in the index's order, or raises: then the table and the
// file are marked, and the next open asks for a repair. Rows handed out
// before the error are in order and none twice. Forwards and backwards, with
// and without a position cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "db/storage/testing/damaged_tree_files.h"
#include "db/storage/testing/disk_table_test_handle.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

using TTreeWalkCase = TDamagedWalkCase<TDamagedTreeFile>;

class DamagedTreeWalk : public TScratchFolderTest,
                        public ::testing::WithParamInterface<TTreeWalkCase> {};

TEST_P(DamagedTreeWalk, HandsOutEveryRowInOrderOrRaisesAndMarks) {
    const TTreeWalkCase& Case = GetParam();
    const std::string Path = PathOf("damaged.vdb");
    ASSERT_EQ(WriteDamagedTreeFile(Path, Case.File), "");
    const bool ByK = std::string(Case.File.Index) == "ByK";
    std::string Error;
    {
        THandle H(Path, false);
        H.Open();
        TIndexWalkResult Walk =
            WalkDamagedIndex(H, Case, 2 * static_cast<size_t>(kDamagedTreeRows));
        std::vector<int32_t>& Walked = Walk.Keys;
        Error = Walk.Error;
        if (!Case.Forward) std::reverse(Walked.begin(), Walked.end());
        EXPECT_EQ(DamagedTreeOrderFaults(Walked, ByK, [](int32_t) { return true; }), "");
        if (Error.empty()) {
            EXPECT_EQ(Walked.size(), static_cast<size_t>(kDamagedTreeRows));
            return;
        }
        EXPECT_TRUE(H.Table->RepairNeeded) << Error;
    }
    THandle Again(Path, false);
    EXPECT_TRUE(Again.Session.RepairNeeded) << Error;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedTreeWalk,
                         ::testing::ValuesIn(DamagedWalkCases(kDamagedTreeFiles)),
                         DamagedWalkName<::testing::TestParamInfo<TTreeWalkCase>>);

}  // namespace
