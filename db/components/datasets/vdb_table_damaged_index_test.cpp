// A table component walking a damaged index ends: the files of
// damaged_index_files.h (one byte of one index entry changed), walked by
// that index forwards, backwards and with an edit posted at every record
// (which drops the cursor's cached leaf, so that each step seeks again from
// its record), end within their rows with the engine's error 30705, and the
// file, marked for its repair, makes the next open ask for one.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "db/components/datasets/vdb_table.h"
#include "db/components/testing/damaged_file_test_bed.h"
#include "db/storage/testing/damaged_index_files.h"
#include "platform/dataset/field.h"

namespace {

enum class TDamagedWalk { Forward, Backward, EditingForward };

struct TComponentWalkCase {
    TDamagedIndexFile File;
    TDamagedWalk Walk;
};

std::string CaseName(const ::testing::TestParamInfo<TComponentWalkCase>& Info) {
    const char* Walks[] = {"Forward", "Backward", "EditingForward"};
    return std::string(Info.param.File.Name) + Walks[static_cast<int>(Info.param.Walk)];
}

std::vector<TComponentWalkCase> ComponentWalkCases() {
    std::vector<TComponentWalkCase> Cases;
    for (const TDamagedIndexFile& File : kDamagedIndexFiles) {
        for (TDamagedWalk Walk :
             {TDamagedWalk::Forward, TDamagedWalk::Backward, TDamagedWalk::EditingForward}) {
            Cases.push_back({File, Walk});
        }
    }
    return Cases;
}

class VDBTableDamagedIndex : public TDamagedFileTestBed<TComponentWalkCase> {};

TEST_P(VDBTableDamagedIndex, WalkEndsWithTheDamageAndTheNextOpenAsksForARepair) {
    const TComponentWalkCase& Case = GetParam();
    const int32_t Rows = Case.File.Rows;
    {
        TVDBTable Table;
        auto Db = OpenDatabaseFor(Table, Case.File.Index);
        Table.Open();
        // The field the walk's index is not on, changed by the editing walk.
        const bool ByK = std::string(Case.File.Index) == "ByK";
        int32_t Steps = 0;
        std::string Error;
        try {
            if (Case.Walk == TDamagedWalk::Backward) {
                for (Table.Last(); !Table.Bof() && Steps <= 3 * Rows; Table.Prior()) ++Steps;
            } else {
                for (Table.First(); !Table.Eof() && Steps <= 3 * Rows; Table.Next()) {
                    ++Steps;
                    if (Case.Walk != TDamagedWalk::EditingForward) continue;
                    Table.Edit();
                    if (ByK) {
                        Table.FieldByName("S")->SetAsString("e" + std::to_string(Steps));
                    } else {
                        Table.FieldByName("K")->SetAsInteger(100000 + Steps);
                    }
                    Table.Post();
                }
            }
        } catch (const std::exception& E) {
            Error = E.what();
        }
        EXPECT_LE(Steps, Rows);
        EXPECT_TRUE(NamesIndexDamage(Error)) << Error;
        Table.Close();
        Db->Close();
    }
    // The walk marked the file: its next open asks for the repair.
    EXPECT_TRUE(NextOpenAsksForRepair());
}

INSTANTIATE_TEST_SUITE_P(Files, VDBTableDamagedIndex, ::testing::ValuesIn(ComponentWalkCases()),
                         CaseName);

}  // namespace
