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
#include <set>
#include <string>
#include <vector>

#include "db/foundation/containers/index_position_cache.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/testing/damaged_tree_files.h"
#include "db/storage/testing/disk_table_test_handle.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

struct TTreeWalkCase {
    TDamagedTreeFile File;
    bool Forward;
    bool Cached;
};

std::string TreeWalkName(const ::testing::TestParamInfo<TTreeWalkCase>& Info) {
    return std::string(Info.param.File.Name) + (Info.param.Forward ? "Forward" : "Backward") +
           (Info.param.Cached ? "Cached" : "Seeking");
}

std::vector<TTreeWalkCase> TreeWalkCases() {
    std::vector<TTreeWalkCase> Cases;
    for (const TDamagedTreeFile& File : kDamagedTreeFiles) {
        for (bool Forward : {true, false}) {
            for (bool Cached : {false, true}) Cases.push_back({File, Forward, Cached});
        }
    }
    return Cases;
}

// The order of the index: K, or S descending (records of one S in any
// order, compared by S alone).
bool InIndexOrder(bool ByK, int32_t A, int32_t B) {
    return ByK ? A < B : DamagedIndexText(A) >= DamagedIndexText(B);
}

class DamagedTreeWalk : public TScratchFolderTest,
                        public ::testing::WithParamInterface<TTreeWalkCase> {};

TEST_P(DamagedTreeWalk, HandsOutEveryRowInOrderOrRaisesAndMarks) {
    const TTreeWalkCase& Case = GetParam();
    const std::string Path = PathOf("damaged.vdb");
    ASSERT_EQ(WriteDamagedTreeFile(Path, Case.File), "");
    const bool ByK = std::string(Case.File.Index) == "ByK";
    std::vector<int32_t> Walked;
    std::string Error;
    {
        THandle H(Path, false);
        H.Open();
        TVDBIndexPositionCache Cache;
        if (Case.Cached) H.Cursor->PositionCache = &Cache;
        H.Cursor->SetIndexName(Case.File.Index);
        if (Case.Forward) {
            H.Cursor->SetToBegin();
        } else {
            H.Cursor->SetToEnd();
        }
        const uint8_t Mode = Case.Forward ? GetModeNext : GetModePrior;
        try {
            while (Walked.size() <= 2 * kDamagedTreeRows &&
                   H.Table->GetRecord(H.Cursor.get(), Mode) == GetResultOK) {
                Walked.push_back(H.KeyOf(H.Cursor->RecordBuffer));
            }
        } catch (const EVDBException& E) {
            Error = E.what();
        }
        H.Cursor->PositionCache = nullptr;
        if (!Case.Forward) std::reverse(Walked.begin(), Walked.end());
        std::set<int32_t> Seen;
        for (size_t I = 0; I < Walked.size(); ++I) {
            EXPECT_TRUE(Seen.insert(Walked[I]).second) << "twice: " << Walked[I];
            EXPECT_TRUE(Walked[I] >= 0 && Walked[I] < kDamagedTreeRows) << Walked[I];
            if (I > 0) {
                EXPECT_TRUE(InIndexOrder(ByK, Walked[I - 1], Walked[I]))
                    << Walked[I - 1] << " before " << Walked[I];
            }
        }
        if (Error.empty()) {
            EXPECT_EQ(Walked.size(), static_cast<size_t>(kDamagedTreeRows));
            return;
        }
        EXPECT_TRUE(H.Table->RepairNeeded) << Error;
    }
    THandle Again(Path, false);
    EXPECT_TRUE(Again.Session.RepairNeeded) << Error;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedTreeWalk, ::testing::ValuesIn(TreeWalkCases()),
                         TreeWalkName);

}  // namespace
