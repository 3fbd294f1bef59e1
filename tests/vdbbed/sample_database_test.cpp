// The sample database, written by the vdb_sample program in a process of
// its own, opens cleanly here with both tables, their indexes in step and
// their BLOB values, small and large, as written.
#include "tests/vdbbed/sample_database.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/vdbbed/bed_database.h"
#include "tests/vdbbed/measurement_table.h"
#include "tests/vdbbed/table_check.h"

TEST(SampleDatabaseTest, WrittenByTheProgramItOpensCleanWithEverything) {
    char Pattern[] = "/tmp/vostral-sample-XXXXXX";
    ASSERT_NE(mkdtemp(Pattern), nullptr);
    const std::string Dir = Pattern, Path = Dir + "/sample.vdb";
    const std::string Command = std::string(VDB_SAMPLE_PROGRAM).append(" ").append(Path).append(" > /dev/null");
    ASSERT_EQ(std::system(Command.c_str()), 0);
    {
        bool Repair = true;
        auto Database = OpenDiskBedDatabase(Path, false, Repair);
        EXPECT_FALSE(Repair);
        auto Measurements = Database->OpenTable("Measurement");
        auto Attachments = Database->OpenTable("Attachment");
        EXPECT_EQ(Measurements->RecordCount(), 175);
        EXPECT_EQ(Attachments->RecordCount(), 20);
        EXPECT_EQ(CheckIndexes(*Measurements), "");
        EXPECT_EQ(CheckIndexes(*Attachments), "");
        // Every measurement left keeps its row; every tenth one a long memo.
        int64_t Long = 0;
        Measurements->UseIndex("ByID");
        Measurements->First();
        while (Measurements->Next()) {
            TMeasurementRow Row = GetMeasurementRow(Measurements->Cursor());
            Row.Memo = Measurements->ReadBlob(mfMemo);
            if (Row.Memo == std::string(6000, 'm')) {
                ++Long;
                Row.Memo = MeasurementRow(Row.ID).Memo;
            }
            EXPECT_TRUE(SameMeasurement(Row, MeasurementRow(Row.ID))) << Row.ID;
        }
        EXPECT_EQ(Long, 17);
        int64_t Large = 0;
        for (const auto& [ID, Record] : SnapshotTable(*Attachments)) {
            ASSERT_EQ(Record.Blobs.size(), 1u);
            if (Record.Blobs.begin()->second.size() > 4096) ++Large;
        }
        EXPECT_GT(Large, 0);
        EXPECT_LT(Large, 20);
    }
    std::filesystem::remove_all(Dir);
}
