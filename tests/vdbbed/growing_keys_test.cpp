// Rows with growing keys (the autoincrement ID) go into a disk table while
// the last leaf of its index changes under them: a rollback takes back the
// pages of a transaction, rows leave from the top, a second cursor adds rows
// in between. Every index must list exactly the table's rows afterwards, and
// again after the file is opened anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/storage/table/scan_search_condition.h"
#include "db/storage/testing/storage_test_util.h"
#include "tests/vdbbed/bed_database.h"
#include "tests/vdbbed/measurement_table.h"
#include "tests/vdbbed/table_check.h"

namespace growing_keys {

void InsertRows(TBedTable& Table, int64_t FirstSeed, int64_t Count) {
    ASSERT_TRUE(InsertMeasurementRows(Table, FirstSeed, Count));
}

// The IDs in the order of the ID index.
std::vector<int64_t> IDsInOrder(TBedTable& Table) {
    Table.UseIndex("ByID");
    Table.First();
    std::vector<int64_t> IDs;
    while (Table.Next()) IDs.push_back(GetMeasurementRow(Table.Cursor()).ID);
    return IDs;
}

bool DeleteID(TBedTable& Table, int64_t ID) {
    Table.UseIndex("ByID");
    TMeasurementRow Key;
    Key.ID = ID;
    std::vector<unsigned char> Buffer(static_cast<size_t>(Table.Cursor().RecordBufferSize));
    Table.Cursor().InitRecordBuffer(Buffer.data(), false);
    PutMeasurementRow(Table.Cursor(), Key, Buffer.data());
    return Table.FindKey(Buffer.data(), 1, ScanKindEqual) && Table.Delete();
}

class GrowingKeysTest : public TScratchFolderTest {};

TEST_F(GrowingKeysTest, IndexesListTheRowsAfterARollbackRowsRemovedAndASecondCursor) {
    const std::string Path = PathOf("growing.vdb");
    std::vector<int64_t> Want;
    {
        auto Database = CreateDiskBedDatabase(Path);
        auto Table = Database->CreateTable("Measurement", DefineMeasurementTable);
        Database->StartTransaction();
        InsertRows(*Table, 1, 1500);
        Database->Commit(false);
        // Rows of a transaction taken back: pages the last leaf was among
        // go with it.
        Database->StartTransaction();
        InsertRows(*Table, 1501, 1000);
        Database->Rollback();
        ASSERT_EQ(IDsInOrder(*Table).size(), 1500u);

        Database->StartTransaction();
        InsertRows(*Table, 2501, 300);
        // The rows at the top leave (their leaves merge), then more come.
        std::vector<int64_t> IDs = IDsInOrder(*Table);
        for (size_t K = 0; K < 400; ++K) {
            ASSERT_TRUE(DeleteID(*Table, IDs.back()));
            IDs.pop_back();
        }
        InsertRows(*Table, 2801, 200);
        // A second cursor adds rows between the first one's.
        auto Other = Database->OpenTable("Measurement");
        for (int64_t Seed = 3001; Seed < 3201; Seed += 2) {
            InsertRows(*Table, Seed, 1);
            InsertRows(*Other, Seed + 1, 1);
        }
        Other.reset();
        Database->Commit(false);

        Want = IDsInOrder(*Table);
        EXPECT_EQ(Want.size(), 1500u + 300u - 400u + 200u + 200u);
        for (size_t I = 1; I < Want.size(); ++I) ASSERT_LT(Want[I - 1], Want[I]) << I;
        EXPECT_EQ(CheckIndexes(*Table), "");
    }
    bool Repair = false;
    auto Database = OpenDiskBedDatabase(Path, false, Repair);
    ASSERT_FALSE(Repair);
    auto Table = Database->OpenTable("Measurement");
    EXPECT_EQ(IDsInOrder(*Table), Want);
    EXPECT_EQ(CheckIndexes(*Table), "");
}

}  // namespace growing_keys
