// A walk in index order over a damaged index ends: a step that does not
// move on in the index's order (an entry that names a record out of its
// place, a key changed so that the record's entry is lost) raises 30705,
// marks the table and the file for their repair, and never goes round in a
// circle. Each file is written by the test and changed by one byte of one
// index entry; the walks go forwards and backwards, with and without a
// position cache (a cursor that seeks again at every step, and one that
// walks along its cached leaf).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/storage/btree/btree_errors.h"
#include "db/storage/btree/key_path.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/testing/damaged_index_files.h"
#include "db/storage/testing/disk_table_test_handle.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

using TWalkCase = TDamagedWalkCase<TDamagedIndexFile>;

class DamagedIndexWalk : public TScratchFolderTest,
                         public ::testing::WithParamInterface<TWalkCase> {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("damaged.vdb");
        ASSERT_EQ(WriteDamagedIndexFile(Path, GetParam().File), "");
    }

    std::string Path;
};

TEST_P(DamagedIndexWalk, EndsWithTheDamageAndMarksTheTableForRepair) {
    const TWalkCase& Case = GetParam();
    {
        THandle H(Path, false);
        H.Open();
        // Stored order does not go by the index: every record, once.
        EXPECT_EQ(H.Contents().size(), static_cast<size_t>(Case.File.Rows));
        EXPECT_FALSE(H.Table->RepairNeeded);

        // A walk never reads a record twice; three times the rows is a
        // circle.
        const TIndexWalkResult Walk =
            WalkDamagedIndex(H, Case, 3 * static_cast<size_t>(Case.File.Rows));
        const size_t Steps = Walk.Keys.size();
        const int32_t Code = Walk.Code;
        EXPECT_LE(Steps, static_cast<size_t>(Case.File.Rows));
        // A step that does not move on (30705), or the search for the
        // record a walk goes on from, which finds its entry out of order
        // with the one beside it (20028: one record's entry twice).
        EXPECT_TRUE(
            Code == VDBError::IndexWalkDamaged ||
            (Case.File.Damage == TIndexDamage::RepeatsPrevious && Code == VDBError::IndexLeafOrder))
            << Code;
        EXPECT_TRUE(H.Table->RepairNeeded);
        EXPECT_EQ(H.Database->GetDiskPageManager()->HeaderState(), StateCommitting);
        // The other index and the stored order still walk whole.
        const std::string Other = std::string(Case.File.Index) == "ByK" ? "ByS" : "ByK";
        EXPECT_EQ(H.KeysInIndex(Other).size(), static_cast<size_t>(Case.File.Rows));
    }
    // The mark is in the file: its next open asks for the repair.
    THandle Again(Path, false);
    EXPECT_TRUE(Again.Session.RepairNeeded);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedIndexWalk,
                         ::testing::ValuesIn(DamagedWalkCases(kDamagedIndexFiles)),
                         DamagedWalkName<::testing::TestParamInfo<TWalkCase>>);

}  // namespace
