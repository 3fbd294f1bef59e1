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
#include "db/storage/table/scan_request.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_expression.h"
#include "db/storage/testing/test_table.h"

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

// A filter of one key on a non-unique index, its first match found from an
// end: steps after a change of the table, a turn of direction or a count
// (which builds the filtered bitmap) must find what a fresh search finds.
TEST_P(TBTreeTablesTest, StepsOfAOneKeyFilterFindWhatAFreshSearchFinds) {
    std::mt19937 Random(31);
    std::uniform_int_distribution<int32_t> Value(0, 19);
    const auto Insert = [&](int32_t K) {
        Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
        SetFieldNull(Cursor->RecordBuffer, 0, false);
        StoreInt32(Cursor->RecordBuffer + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset, K);
        return Table->InsertRecord(Cursor.get());
    };
    for (int32_t I = 0; I < 600; ++I) ASSERT_TRUE(Insert(Value(Random)));
    // The records with key K in the walking direction, as the table stands.
    const auto RecordsWith = [&](int32_t K, bool Forward) {
        std::vector<TVDBRecordID> IDs;
        Cursor->IndexObjectID = -1;
        Cursor->FilterExpression = nullptr;
        Cursor->ResetRecordBitmap();
        Cursor->SetToBegin();
        while (Cursor->GetRecord(GetModeNext) == GetResultOK) {
            if (Key(Cursor->RecordBuffer) == K) IDs.push_back(Cursor->RecordID);
        }
        if (!Forward) std::reverse(IDs.begin(), IDs.end());
        return IDs;
    };
    struct TCase {
        const char* Name;
        bool Forward;
        int32_t ChangeAfter;  // insert a record with the key after this many steps, -1 none
        int32_t TurnAfter;    // step back once after this many steps, -1 none
        int32_t CountAfter;   // count the filtered records after this many steps, -1 none
    };
    const TCase Cases[] = {
        {"forward", true, -1, -1, -1},        {"backward", false, -1, -1, -1},
        {"forward, insert", true, 2, -1, -1}, {"backward, insert", false, 1, -1, -1},
        {"forward, turn", true, -1, 2, -1},   {"backward, turn", false, -1, 3, -1},
        {"forward, count", true, -1, -1, 1},  {"backward, count", false, -1, -1, 2},
    };
    int32_t KeyWalks = 0;
    for (const TCase& Case : Cases) {
        for (const int32_t K : {-1, 0, 7, 19, 20}) {
            SCOPED_TRACE(testing::Message() << Case.Name << ", K = " << K);
            TTestExpression Filter([&](const unsigned char* B) { return Key(B) == K; });
            Filter.OuterRows = false;
            TVDBScanSearchCondition Condition;
            Condition.KeyBuffer = Cursor->AllocRecordBuffer();
            Condition.KeyBufferSize = Cursor->RecordBufferSize;
            Cursor->InitRecordBuffer(Condition.KeyBuffer, false);
            auto* KeyBytes = static_cast<unsigned char*>(Condition.KeyBuffer);
            SetFieldNull(KeyBytes, 0, false);
            StoreInt32(KeyBytes + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset, K);
            Condition.KeyColumnCount = 1;
            Condition.ScanKind = ScanKindEqual;
            Condition.IndexID = IndexID;
            Filter.Offer(Condition);
            const std::vector<TVDBRecordID> Before = RecordsWith(K, Case.Forward);
            Cursor->FilterExpression = &Filter;
            Cursor->ResetRecordBitmap();
            const uint8_t Step = Case.Forward ? GetModeNext : GetModePrior;
            const uint8_t Back = Case.Forward ? GetModePrior : GetModeNext;
            if (Case.Forward) {
                Cursor->SetToBegin();
            } else {
                Cursor->SetToEnd();
            }
            std::vector<TVDBRecordID> Seen;
            TVDBRecordID Changed{};
            bool Ok = Cursor->GetRecord(Step) == GetResultOK;
            if (Ok && Cursor->ScanContinuation != nullptr &&
                Cursor->ScanContinuation->Request.Plan == ScanPlanIndexForNaturalOrder) {
                ++KeyWalks;
            }
            while (Ok && Seen.size() < 1000) {
                ASSERT_EQ(Key(Cursor->RecordBuffer), K);
                Seen.push_back(Cursor->RecordID);
                const int32_t Steps = static_cast<int32_t>(Seen.size());
                if (Steps == Case.ChangeAfter) {
                    Changed = Cursor->RecordID;
                    const TVDBCursorPosition At = Cursor->SavePosition();
                    ASSERT_TRUE(Insert(K));
                    Cursor->RestorePosition(At);
                    ASSERT_EQ(Cursor->GetRecord(GetModeCurrent), GetResultOK);
                }
                if (Steps == Case.TurnAfter) {
                    ASSERT_EQ(Cursor->GetRecord(Back), GetResultOK);
                    EXPECT_EQ(Cursor->RecordID, Seen[Seen.size() - 2]);
                    ASSERT_EQ(Cursor->GetRecord(Step), GetResultOK);
                    EXPECT_EQ(Cursor->RecordID, Seen.back());
                }
                if (Steps == Case.CountAfter) {
                    EXPECT_EQ(Cursor->GetRecordCount(), static_cast<int64_t>(Before.size()));
                }
                Ok = Cursor->GetRecord(Step) == GetResultOK;
            }
            // Past the last match (or none at all) the filtered count
            // still holds every record with the key.
            const int64_t Counted = Cursor->GetRecordCount();
            Cursor->FilterExpression = nullptr;
            const std::vector<TVDBRecordID> After = RecordsWith(K, Case.Forward);
            EXPECT_EQ(Counted, static_cast<int64_t>(After.size()));
            if (Case.ChangeAfter > 0 && static_cast<int32_t>(Seen.size()) >= Case.ChangeAfter) {
                // Up to the change the walk saw the records of before; from
                // it, the records ahead of it as the table stands after.
                const std::vector<TVDBRecordID> Up(Seen.begin(), Seen.begin() + Case.ChangeAfter);
                EXPECT_EQ(Up, std::vector<TVDBRecordID>(Before.begin(),
                                                        Before.begin() + Case.ChangeAfter));
                const auto At = std::find(After.begin(), After.end(), Changed);
                ASSERT_NE(At, After.end());
                EXPECT_EQ(std::vector<TVDBRecordID>(Seen.begin() + Case.ChangeAfter, Seen.end()),
                          std::vector<TVDBRecordID>(At + 1, After.end()));
                EXPECT_EQ(After.size(), Before.size() + 1);
            } else {
                EXPECT_EQ(Seen, Before);
            }
        }
    }
    // A table with pages plans the key's walk for most keys (the planner
    // weighs each key's share of the index), and each next step goes on
    // from where that walk stands: the path under test ran.
    if (GetParam()) {
        EXPECT_GE(KeyWalks, 16);
    }
}

INSTANTIATE_TEST_SUITE_P(MemoryAndTemp, TBTreeTablesTest, ::testing::Values(false, true));
