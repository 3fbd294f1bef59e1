// "MEMORY" and "TEMP" tables with their real indexes: B-trees in the
// table's own page store (for TEMP, pages past a tiny memory budget in the
// spill file), walked in index order, also through a filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/databases/memory_database_data.h"
#include "db/storage/databases/memory_table_data.h"
#include "db/storage/databases/temporary_database_data.h"
#include "db/storage/databases/temporary_page_manager.h"
#include "db/storage/databases/temporary_table_data.h"
#include "db/storage/table/table_test_util.h"
#include "db/storage/table/testing/test_expression.h"
#include "db/storage/table/testing/test_table.h"

namespace {

class TBTreeTablesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            Database = std::make_unique<TVDBTemporaryDatabaseData>();
            // Memory for two index pages: the rest spill to the file.
            Table = new TVDBTemporaryTableData(Database.get(), "T", BTreeIndexFactory(), 1000, 10,
                                               int64_t{10} * 4096 * 2);
        } else {
            Database = std::make_unique<TVDBMemoryDatabaseData>();
            Table = new TVDBMemoryTableData(Database.get(), "M", BTreeIndexFactory());
        }
        Cursor = std::make_unique<TTestCursor>(*Table, Session);
        AddTestField(Cursor->TableFieldDefs, "K", adtInteger);
        AddTestField(Cursor->TableFieldDefs, "Pad", adtString, 60);
        TVDBIndexDef& Index = Cursor->IndexDefs.Add();
        Index.Name = "ByK";
        Index.SetColumnCount(1);
        Index.GetColumn(0).FieldName = "K";
        Cursor->CreateTable();
        Cursor->Refresh();
        IndexID = Table->IndexManager->IndexDefs.GetIndexDef(0).ObjectID;
    }
    int32_t Key(const unsigned char* Buffer) const {
        return LoadInt32(Buffer + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset);
    }

    TTestSession Session;
    std::unique_ptr<TVDBDatabaseData> Database;
    TVDBTableData* Table = nullptr;
    std::unique_ptr<TTestCursor> Cursor;
    int32_t IndexID = -1;
};

}  // namespace

TEST_P(TBTreeTablesTest, IndexOrderAndFilteredIndexOrderMatchTheSortedKeys) {
    std::mt19937 Random(5);
    std::uniform_int_distribution<int32_t> Value(0, 499);
    std::vector<int32_t> Keys;
    for (int32_t I = 0; I < 3000; ++I) {
        Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
        const int32_t K = Value(Random);
        SetFieldNull(Cursor->RecordBuffer, 0, false);
        StoreInt32(Cursor->RecordBuffer + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset, K);
        ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
        Keys.push_back(K);
    }
    if (GetParam()) {
        auto* Pages = dynamic_cast<TVDBTemporaryPageManager*>(Table->PageManager);
        ASSERT_NE(Pages, nullptr);
        EXPECT_TRUE(Pages->HasTemporaryFile());
    }
    std::sort(Keys.begin(), Keys.end());
    Cursor->IndexObjectID = IndexID;
    Cursor->SetToBegin();
    std::vector<int32_t> Seen;
    while (Cursor->GetRecord(GetModeNext) == GetResultOK) Seen.push_back(Key(Cursor->RecordBuffer));
    EXPECT_EQ(Seen, Keys);

    TTestExpression Odd([this](const unsigned char* B) { return Key(B) % 2 == 1; });
    Cursor->FilterExpression = &Odd;
    Cursor->ResetRecordBitmap();
    std::vector<int32_t> Expected;
    std::copy_if(Keys.begin(), Keys.end(), std::back_inserter(Expected),
                 [](int32_t K) { return K % 2 == 1; });
    Seen.clear();
    Cursor->SetToBegin();
    while (Cursor->GetRecord(GetModeNext) == GetResultOK) Seen.push_back(Key(Cursor->RecordBuffer));
    EXPECT_EQ(Seen, Expected);
    EXPECT_EQ(Cursor->GetRecordCount(), static_cast<int64_t>(Expected.size()));
    Seen.clear();
    Cursor->SetToEnd();
    while (Cursor->GetRecord(GetModePrior) == GetResultOK)
        Seen.push_back(Key(Cursor->RecordBuffer));
    std::reverse(Seen.begin(), Seen.end());
    EXPECT_EQ(Seen, Expected);
    Cursor->FilterExpression = nullptr;
}

INSTANTIATE_TEST_SUITE_P(MemoryAndTemp, TBTreeTablesTest, ::testing::Values(false, true));
