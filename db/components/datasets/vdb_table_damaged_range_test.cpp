// Ranges and filters of the table component over a damaged index end, and
// hand out no record twice and none outside the range before they do: an
// index whose entry repeats the record of the entry before it (under an
// equal stored prefix), and one whose leaf links back to an earlier leaf,
// walked by SetRange, by SetRange with an edit posted at every record, and
// by a filter on the index's field. A walk that meets the damage raises
// 30705 (or, for the leaf linked back, the link error of the descent or the
// step that meets it) and marks the file, whose next open asks for a repair.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "db/components/datasets/vdb_table.h"
#include "db/components/testing/damaged_file_test_bed.h"
#include "db/storage/testing/damaged_index_files.h"
#include "platform/dataset/field.h"

namespace {

enum class TRangeWalk { Range, RangeEditing, Filter };

struct TRangeCase {
    TDamagedIndexFile File;
    TRangeWalk Walk;
    // Whether the file is damaged (an undamaged copy shows the walk whole).
    bool Damaged;
};

std::string RangeCaseName(const ::testing::TestParamInfo<TRangeCase>& Info) {
    const char* Walks[] = {"Range", "RangeEditing", "Filter"};
    return std::string(Info.param.File.Name) + Walks[static_cast<int>(Info.param.Walk)] +
           (Info.param.Damaged ? "" : "Undamaged");
}

std::vector<TRangeCase> RangeCases() {
    std::vector<TRangeCase> Cases;
    const TDamagedIndexFile Files[] = {kBySRepeatsPreviousFile, kLeafLinkBackFile};
    for (const TDamagedIndexFile& File : Files) {
        for (TRangeWalk Walk : {TRangeWalk::Range, TRangeWalk::RangeEditing, TRangeWalk::Filter}) {
            for (bool Damaged : {true, false}) Cases.push_back({File, Walk, Damaged});
        }
    }
    return Cases;
}

class VDBTableDamagedRange : public TDamagedFileTestBed<TRangeCase> {};

TEST_P(VDBTableDamagedRange, EndsWithinTheRangeAndMarksTheFile) {
    const TRangeCase& Case = GetParam();
    const int32_t Rows = Case.File.Rows;
    const bool ByK = std::string(Case.File.Index) == "ByK";
    // The range: ByK from 1 on (the first leaf's record 0 lies before it);
    // ByS (descending) every text there is.
    const auto InRange = [&](int32_t K, const std::string& S) {
        return ByK ? K >= 1 && K <= Rows - 1 : S >= "s0" && S <= "s99";
    };
    int32_t InRangeRows = 0;
    for (int32_t K = 0; K < Rows; ++K) InRangeRows += InRange(K, DamagedIndexText(K)) ? 1 : 0;
    std::set<int32_t> Seen;
    std::string Error;
    int32_t Steps = 0;
    bool Twice = false;
    bool Outside = false;
    {
        TVDBTable Table;
        auto Db = OpenDatabaseFor(Table, Case.File.Index);
        Table.Open();
        try {
            if (Case.Walk == TRangeWalk::Filter) {
                Table.SetFilter(ByK ? "K >= 1" : "S >= 's0' AND S <= 's99'");
                Table.SetFiltered(true);
            } else if (ByK) {
                Table.SetRange({TVariant(1)}, {TVariant(Rows - 1)});
            } else {
                Table.SetRange({TVariant(std::string("s99"))}, {TVariant(std::string("s0"))});
            }
            // A walk never reads a record twice; twice the rows is a circle.
            for (Table.First(); !Table.Eof() && Steps <= 2 * Rows; Table.Next()) {
                ++Steps;
                const int32_t K = Table.FieldByName("K")->AsInteger();
                const std::string S = Table.FieldByName("S")->AsString();
                Twice = Twice || !Seen.insert(K % 100000).second;
                Outside = Outside || !InRange(K % 100000, S);
                if (Case.Walk != TRangeWalk::RangeEditing) continue;
                Table.Edit();
                if (ByK) {
                    Table.FieldByName("S")->SetAsString("e" + S);
                } else {
                    Table.FieldByName("K")->SetAsInteger(100000 + K % 100000);
                }
                Table.Post();
            }
        } catch (const std::exception& E) {
            Error = E.what();
        }
        EXPECT_LE(Steps, InRangeRows);
        EXPECT_FALSE(Twice);
        EXPECT_FALSE(Outside);
        if (Case.Damaged) {
            EXPECT_TRUE(NamesIndexDamage(Error)) << Error;
        } else {
            EXPECT_EQ(Error, "");
            EXPECT_EQ(Steps, InRangeRows);
        }
        Table.Close();
        Db->Close();
    }
    EXPECT_EQ(NextOpenAsksForRepair(), Case.Damaged);
}

INSTANTIATE_TEST_SUITE_P(Files, VDBTableDamagedRange, ::testing::ValuesIn(RangeCases()),
                         RangeCaseName);

}  // namespace
