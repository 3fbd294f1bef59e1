// The bed table over an in-memory database: measurement rows go in with
// their memo, come back by key and in both index orders.
#include "tests/vdbbed/bed_table.h"

#include <gtest/gtest.h>

#include "db/storage/table/scan_search_condition.h"
#include "tests/vdbbed/bed_database.h"
#include "tests/vdbbed/measurement_table.h"

// Seeds 1 to 300 each yield a row through MeasurementRow, which serves again as the expected
// value, so the test compares against regenerated rows rather than a kept list. One cursor does
// all the work in turn: inserting, searching by ID, then walking the customer index.
TEST(BedTableTest, MeasurementRowsComeBackByKeyAndInIndexOrder) {
    auto Database = CreateMemoryBedDatabase();
    auto Table = Database->CreateTable("Measurement", DefineMeasurementTable);
    for (int64_t Seed = 1; Seed <= 300; ++Seed) {
        const TMeasurementRow Row = MeasurementRow(Seed);
        Table->BeginInsert();
        PutMeasurementRow(Table->Cursor(), Row, Table->Cursor().RecordBuffer);
        // The memo goes in between BeginInsert and Post, while the new record is still pending in
        // the cursor.
        Table->WriteBlob(mfMemo, Row.Memo);
        ASSERT_TRUE(Table->Post());
    }
    EXPECT_EQ(Table->RecordCount(), 300);

    Table->UseIndex("ByID");
    TMeasurementRow Key;
    Key.ID = 123;
    // A search key is laid out like a whole record, though the count of 1 passed to FindKey makes
    // just the leading index field matter.
    std::vector<unsigned char> KeyBuffer(static_cast<size_t>(Table->Cursor().RecordBufferSize));
    Table->Cursor().InitRecordBuffer(KeyBuffer.data(), false);
    PutMeasurementRow(Table->Cursor(), Key, KeyBuffer.data());
    ASSERT_TRUE(Table->FindKey(KeyBuffer.data(), 1, ScanKindEqual));
    TMeasurementRow Found = GetMeasurementRow(Table->Cursor());
    Found.Memo = Table->ReadBlob(mfMemo);
    EXPECT_EQ(Found.ID, 123);
    EXPECT_TRUE(SameMeasurement(Found, MeasurementRow(123)));

    // Customer numbers ascending, and within one the newest date first.
    Table->UseIndex("ByCustomer");
    Table->First();
    TMeasurementRow Last;
    int64_t Seen = 0;
    // First stands before the first row, so Next also delivers that one; otherwise Seen would end
    // at 299.
    while (Table->Next()) {
        const TMeasurementRow Row = GetMeasurementRow(Table->Cursor());
        if (Seen++ > 0) {
            ASSERT_LE(Last.CustomerNo, Row.CustomerNo);
            if (Last.CustomerNo == Row.CustomerNo) {
                EXPECT_GE(Last.MeasuredOn, Row.MeasuredOn);
            }
        }
        Last = Row;
    }
    EXPECT_EQ(Seen, 300);
    Table.reset();
}
