// The file grows a tenth at a time while rows come in; the pages of the last
// step that nothing took go back when the only writer leaves. The file must
// then end at its last used page, read the same when opened again, and grow
// again for more rows, in every way the last session can leave.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/testing/storage_test_util.h"
#include "tests/vdbbed/bed_database.h"
#include "tests/vdbbed/measurement_table.h"
#include "tests/vdbbed/table_check.h"

namespace unused_tail {

void InsertRows(TBedTable& Table, int64_t FirstSeed, int64_t Count) {
    ASSERT_TRUE(InsertMeasurementRows(Table, FirstSeed, Count));
}

struct TFileShape {
    int64_t Size = 0;
    int32_t TotalPages = 0, LastUsedPage = 0;
};

TFileShape ShapeOf(const std::string& Path) {
    TFileShape Shape;
    struct stat Info {};
    if (stat(Path.c_str(), &Info) == 0) Shape.Size = static_cast<int64_t>(Info.st_size);
    uint8_t Header[MainHeaderSize] = {};
    if (FILE* File = std::fopen(Path.c_str(), "rb")) {
        if (std::fread(Header, 1, sizeof Header, File) != sizeof Header) Shape.Size = -1;
        std::fclose(File);
    }
    Shape.TotalPages = LoadInt32(Header + MainHeader::TotalPageCount);
    Shape.LastUsedPage = LoadInt32(Header + MainHeader::LastUsedPageNo);
    return Shape;
}

class UnusedTailTest : public TScratchFolderTest {};

TEST_F(UnusedTailTest, TheLastWriterLeavingGivesBackThePagesNothingTook) {
    enum TLeaving { Committed, InTransaction, AfterRollback };
    const std::vector<std::pair<const char*, TLeaving>> Cases = {
        {"after a commit", Committed},
        {"inside a transaction", InTransaction},
        {"after a rollback", AfterRollback},
    };
    for (const auto& [Name, Leaving] : Cases) {
        SCOPED_TRACE(Name);
        const std::string Path = PathOf(std::string("tail_") + std::to_string(Leaving) + ".vdb");
        std::map<std::vector<unsigned char>, TRecordSnapshot> Want;
        {
            auto Database = CreateDiskBedDatabase(Path);
            auto Table = Database->CreateTable("Measurement", DefineMeasurementTable);
            Database->StartTransaction();
            InsertRows(*Table, 1, 3000);
            Database->Commit(false);
            Want = SnapshotTable(*Table);
            // Rows the file grows for, then taken back or left open.
            if (Leaving != Committed) {
                Database->StartTransaction();
                InsertRows(*Table, 3001, 2000);
                if (Leaving == AfterRollback) Database->Rollback();
            }
        }
        const TFileShape Shape = ShapeOf(Path);
        EXPECT_EQ(Shape.TotalPages, Shape.LastUsedPage + 1);
        EXPECT_EQ(Shape.Size, DefaultPagesPos + int64_t{Shape.TotalPages} * 4096);

        // Opened again, the file reads the same and grows for more rows.
        for (const int64_t More : {1500, 0}) {
            bool Repair = false;
            auto Database = OpenDiskBedDatabase(Path, false, Repair);
            ASSERT_FALSE(Repair);
            auto Table = Database->OpenTable("Measurement");
            EXPECT_EQ(SnapshotTable(*Table), Want);
            EXPECT_EQ(CheckIndexes(*Table), "");
            if (More == 0) break;
            Database->StartTransaction();
            InsertRows(*Table, 5001, More);
            Database->Commit(false);
            Want = SnapshotTable(*Table);
        }
        EXPECT_GT(ShapeOf(Path).TotalPages, Shape.TotalPages);
    }
}

}  // namespace unused_tail
