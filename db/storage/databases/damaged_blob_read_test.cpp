// Reads of BLOB values whose pages are damaged (a page's kind byte, a
// value's stored length, the next-page link or an entry of a long value's
// page list) hand out each value as it was written, or raise: then the table and the
// file are marked, and the next open asks for a repair. Through the value's
// stream and through the whole read, on the damaged file and on the same
// file undamaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/storage/table/blob_value_sink.h"
#include "db/storage/testing/damaged_blob_files.h"
#include "db/storage/testing/disk_table_test_handle.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

enum class TBlobRead { Stream, Whole };

struct TBlobReadCase {
    TDamagedBlobFile File;
    TBlobRead Read;
    bool Damaged;
};

std::string BlobReadName(const ::testing::TestParamInfo<TBlobReadCase>& Info) {
    return std::string(Info.param.File.Name) +
           (Info.param.Read == TBlobRead::Stream ? "Stream" : "Whole") +
           (Info.param.Damaged ? "" : "Undamaged");
}

std::vector<TBlobReadCase> BlobReadCases() {
    std::vector<TBlobReadCase> Cases;
    for (const TDamagedBlobFile& File : kDamagedBlobFiles) {
        for (TBlobRead Read : {TBlobRead::Stream, TBlobRead::Whole}) {
            Cases.push_back({File, Read, true});
        }
    }
    for (TBlobRead Read : {TBlobRead::Stream, TBlobRead::Whole}) {
        Cases.push_back({kDamagedBlobFiles[0], Read, false});
    }
    return Cases;
}

class DamagedBlobRead : public TScratchFolderTest,
                        public ::testing::WithParamInterface<TBlobReadCase> {};

TEST_P(DamagedBlobRead, HandsOutTheWrittenValuesOrRaisesAndMarks) {
    const TBlobReadCase& Case = GetParam();
    const std::string Path = PathOf("damaged.vdb");
    ASSERT_EQ(WriteDamagedBlobFile(Path, Case.File, Case.Damaged), "");
    std::map<int32_t, std::string> Read;
    std::string Error;
    {
        THandle H(Path, false);
        H.Open();
        H.Cursor->IndexObjectID = -1;
        H.Cursor->SetToBegin();
        try {
            while (H.Table->GetRecord(H.Cursor.get(), GetModeNext) == GetResultOK) {
                const int32_t K = H.KeyOf(H.Cursor->RecordBuffer);
                std::string Value;
                TVDBBlobValueInto<std::string> Into(Value);
                if (Case.Read == TBlobRead::Stream ||
                    !H.Table->ReadWholeBlob(H.Cursor.get(), 1, Into)) {
                    Value = H.GetBlob();
                }
                Read[K] = Value;
                H.Table->ReleaseRecordBuffer(H.Cursor->RecordBuffer);
            }
        } catch (const EVDBException& E) {
            Error = E.what();
        }
        for (const auto& [K, Value] : Read) {
            EXPECT_EQ(Value, DamagedBlobValue(K)) << "K = " << K << "; then " << Error;
        }
        if (Error.empty()) {
            EXPECT_EQ(Read.size(), static_cast<size_t>(kDamagedBlobRows));
            EXPECT_FALSE(H.Table->RepairNeeded);
            return;
        }
        EXPECT_TRUE(Case.Damaged) << Error;
        EXPECT_TRUE(H.Table->RepairNeeded) << Error;
        // The value the stream refused stays cached with the record.
        H.Close();
    }
    THandle Again(Path, false);
    EXPECT_TRUE(Again.Session.RepairNeeded) << Error;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedBlobRead, ::testing::ValuesIn(BlobReadCases()),
                         BlobReadName);

}  // namespace
