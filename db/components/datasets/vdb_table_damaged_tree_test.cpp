// The table component over a tree damaged by a few bytes (entries swapped
// or copied, record IDs swapped or naming what is no record, a page's count
// or flag changed, a child link or a separator bent): First/Next through the
// whole index, SetRange and a filter each hand out the undamaged file's rows
// in the index's order, or raise; rows handed out before the error are in
// order, in the range and none twice, and the next open asks for a repair.
// A range may miss the one entry a cut count drops (nothing cheap sees it);
// nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "db/components/datasets/vdb_table.h"
#include "db/components/testing/damaged_file_test_bed.h"
#include "db/storage/testing/damaged_tree_files.h"
#include "platform/dataset/field.h"

namespace {

enum class TTreeRead { Whole, Range, Filter };

struct TTreeReadCase {
    TDamagedTreeFile File;
    TTreeRead Read;
    bool Damaged;
};

std::string TreeReadName(const ::testing::TestParamInfo<TTreeReadCase>& Info) {
    const char* Reads[] = {"Whole", "Range", "Filter"};
    return std::string(Info.param.File.Name) + Reads[static_cast<int>(Info.param.Read)] +
           (Info.param.Damaged ? "" : "Undamaged");
}

std::vector<TTreeReadCase> TreeReadCases() {
    std::vector<TTreeReadCase> Cases;
    for (const TDamagedTreeFile& File : kDamagedTreeFiles) {
        for (TTreeRead Read : {TTreeRead::Whole, TTreeRead::Range, TTreeRead::Filter}) {
            Cases.push_back({File, Read, true});
        }
    }
    for (const TDamagedTreeFile& File : {kDamagedTreeFiles[0], kDamagedTreeFiles[8]}) {
        for (TTreeRead Read : {TTreeRead::Whole, TTreeRead::Range, TTreeRead::Filter}) {
            Cases.push_back({File, Read, false});
        }
    }
    return Cases;
}

class VDBTableDamagedTree : public TDamagedFileTestBed<TTreeReadCase> {};

TEST_P(VDBTableDamagedTree, HandsOutTheRowsInOrderOrRaisesAndAsksForRepair) {
    const TTreeReadCase& Case = GetParam();
    const bool ByK = std::string(Case.File.Index) == "ByK";
    // ByK: K from 130 to 230; ByS (descending): S from "s60" down to "s20".
    const auto Wanted = [&](int32_t K) {
        if (Case.Read == TTreeRead::Whole) return true;
        const std::string S = DamagedIndexText(K);
        return ByK ? K >= 130 && K <= 230 : S >= "s20" && S <= "s60";
    };
    // In the index's order, compared by the index's field (records of one S
    // come in any order).
    const auto Field = [&](int32_t K) { return ByK ? std::to_string(K) : DamagedIndexText(K); };
    std::vector<int32_t> Expected;
    for (int32_t K = 0; K < kDamagedTreeRows; ++K) {
        if (Wanted(K)) Expected.push_back(K);
    }
    if (!ByK) {
        std::stable_sort(Expected.begin(), Expected.end(), [](int32_t A, int32_t B) {
            return DamagedIndexText(A) > DamagedIndexText(B);
        });
    }
    std::vector<int32_t> Got;
    std::string Error;
    {
        TVDBTable Table;
        auto Db = OpenDatabaseFor(Table, Case.File.Index);
        try {
            // The open reads the first row already.
            Table.Open();
            if (Case.Read == TTreeRead::Filter) {
                Table.SetFilter(ByK ? "K >= 130 AND K <= 230" : "S >= 's20' AND S <= 's60'");
                Table.SetFiltered(true);
            } else if (Case.Read == TTreeRead::Range) {
                if (ByK) {
                    Table.SetRange({TVariant(130)}, {TVariant(230)});
                } else {
                    Table.SetRange({TVariant(std::string("s60"))}, {TVariant(std::string("s20"))});
                }
            }
            for (Table.First(); !Table.Eof() && Got.size() <= 2 * Expected.size(); Table.Next()) {
                Got.push_back(Table.FieldByName("K")->AsInteger());
            }
        } catch (const std::exception& E) {
            Error = E.what();
        }
        Table.Close();
        Db->Close();
    }
    std::vector<std::string> GotFields;
    std::vector<std::string> ExpectedFields;
    for (int32_t K : Got) GotFields.push_back(Field(K));
    for (int32_t K : Expected) ExpectedFields.push_back(Field(K));
    if (Error.empty()) {
        if (GotFields != ExpectedFields && Case.Read != TTreeRead::Whole && CutKey >= 0) {
            // The one entry a cut count drops may be missing from a range.
            ExpectedFields.erase(
                std::find(ExpectedFields.begin(), ExpectedFields.end(), Field(CutKey)));
        }
        EXPECT_EQ(GotFields, ExpectedFields);
        EXPECT_FALSE(NextOpenAsksForRepair() && !Case.Damaged);
        return;
    }
    EXPECT_TRUE(Case.Damaged) << Error;
    // Before the error: in order, wanted, none twice.
    EXPECT_EQ(DamagedTreeOrderFaults(Got, ByK, Wanted), "");
    EXPECT_TRUE(NextOpenAsksForRepair()) << Error;
}

INSTANTIATE_TEST_SUITE_P(Files, VDBTableDamagedTree, ::testing::ValuesIn(TreeReadCases()),
                         TreeReadName);

}  // namespace
