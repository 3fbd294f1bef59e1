// The table component reading BLOB values whose pages are damaged (a page's
// kind byte, a value's stored length, the next-page link or an entry of a
// long value's page list): each value comes as it was written, or the read raises and
// the next open asks for a repair. The same file undamaged reads whole and
// asks for none.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "db/components/datasets/vdb_table.h"
#include "db/components/testing/damaged_file_test_bed.h"
#include "db/storage/testing/damaged_blob_files.h"
#include "platform/dataset/field.h"

namespace {

struct TBlobFieldCase {
    TDamagedBlobFile File;
    bool Damaged;
};

std::string BlobFieldName(const ::testing::TestParamInfo<TBlobFieldCase>& Info) {
    return std::string(Info.param.File.Name) + (Info.param.Damaged ? "" : "Undamaged");
}

std::vector<TBlobFieldCase> BlobFieldCases() {
    std::vector<TBlobFieldCase> Cases;
    for (const TDamagedBlobFile& File : kDamagedBlobFiles) Cases.push_back({File, true});
    Cases.push_back({kDamagedBlobFiles[0], false});
    return Cases;
}

class VDBTableDamagedBlob : public TDamagedFileTestBed<TBlobFieldCase> {};

TEST_P(VDBTableDamagedBlob, ReadsTheWrittenValuesOrRaisesAndAsksForRepair) {
    const TBlobFieldCase& Case = GetParam();
    std::map<int32_t, std::string> Read;
    std::string Error;
    {
        TVDBTable Table;
        auto Db = OpenDatabaseFor(Table, "ByK");
        try {
            Table.Open();
            for (Table.First(); !Table.Eof(); Table.Next()) {
                Read[Table.FieldByName("K")->AsInteger()] = Table.FieldByName("B")->AsString();
            }
        } catch (const std::exception& E) {
            Error = E.what();
        }
        Table.Close();
        Db->Close();
    }
    for (const auto& [K, Value] : Read) {
        EXPECT_EQ(Value, DamagedBlobValue(K)) << "K = " << K << "; then " << Error;
    }
    if (Error.empty()) {
        EXPECT_EQ(Read.size(), static_cast<size_t>(kDamagedBlobRows));
        EXPECT_FALSE(NextOpenAsksForRepair());
        return;
    }
    EXPECT_TRUE(Case.Damaged) << Error;
    EXPECT_TRUE(NextOpenAsksForRepair()) << Error;
}

INSTANTIATE_TEST_SUITE_P(Files, VDBTableDamagedBlob, ::testing::ValuesIn(BlobFieldCases()),
                         BlobFieldName);

}  // namespace
