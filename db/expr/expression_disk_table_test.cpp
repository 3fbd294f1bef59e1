// Filter texts on a table of a database file: each condition selects, in
// physical and in index order, exactly the records a test written in C++
// selects, counted and located alike, also after the file is reopened.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/expr/sql_expression.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/databases/disk_table_data.h"
#include "db/storage/table/record_image.h"
#include "db/storage/testing/storage_test_util.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_table.h"

namespace {

// Table "T" (K INTEGER, S STRING(20)) with ByK on K and ByS on S
// descending, in one database file.
class TDiskFilterTest : public TScratchFolderTest {
protected:
    // The base class comes first because PathOf below needs its scratch folder. Creator only makes
    // the database file and then goes out of scope; the sessions, the table and the cursor come
    // later from Open, on fresh objects over the same path.
    void SetUp() override {
        TScratchFolderTest::SetUp();
        InstallSQLExpressionServices();
        Path = PathOf("filters.vdb");
        TVDBDiskDatabaseData Creator;
        Creator.DatabaseFileName = Path;
        Creator.CreateDatabase();
    }
    // Close runs here too, so a test that ends with the table open is still taken down in order.
    // It does nothing if the test closed already.
    void TearDown() override {
        Close();
        InstallExpressionServices(nullptr);
        TScratchFolderTest::TearDown();
    }
    // With Create the fields and both indexes are defined through the cursor and the table is
    // created before the cursor connects. Without it the table must already be in the file, and
    // its definitions come from there. The cursor starts unconnected because on the first run
    // there is no table yet to connect to.
    void Open(bool Create) {
        Database = std::make_unique<TVDBDiskDatabaseData>();
        Database->DatabaseFileName = Path;
        Database->ConnectSession(&Session);
        Table = new TVDBDiskTableData(Database.get(), "T");
        Cursor = std::make_unique<TTestCursor>(*Table, Session, TTestCursor::TUnconnected{});
        if (Create) {
            AddTestField(Cursor->TableFieldDefs, "K", adtInteger);
            AddTestField(Cursor->TableFieldDefs, "S", adtString, 20);
            TVDBIndexDef& ByK = Cursor->IndexDefs.Add();
            ByK.Name = "ByK";
            ByK.SetColumnCount(1);
            ByK.GetColumn(0).FieldName = "K";
            TVDBIndexDef& ByS = Cursor->IndexDefs.Add();
            ByS.Name = "ByS";
            ByS.SetColumnCount(1);
            ByS.GetColumn(0).FieldName = "S";
            ByS.GetColumn(0).Descending = true;
            Cursor->CreateTable();
        }
        Cursor->Connect();
    }
    // The teardown goes from user to used: the filter was built for the cursor, the cursor works
    // on the table, and the table belongs to the database. FreeIfUnused therefore comes after the
    // cursor is gone, and the session leaves before the database object is destroyed.
    void Close() {
        if (!Database) return;
        Filter.reset();
        Cursor.reset();
        if (Table != nullptr) Table->FreeIfUnused();
        Table = nullptr;
        Database->DisconnectSession(&Session);
        Database.reset();
    }
    // K from 0 to 199; S a word of the key, Null for every eleventh.
    void Fill() {
        for (int32_t K = 0; K < 200; ++K) {
            unsigned char* B = Cursor->RecordBuffer;
            Cursor->InitRecordBuffer(B, false);
            SetFieldNull(B, 0, false);
            StoreInt32(B + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset, K);
            if (K % 11 != 0) {
                // For K = 8 this gives 'a' + 1 and 3, so "b3". The words repeat every 35 keys,
                // which makes "b3" match 8, 43, 78, 113, 148 and 183. Where K is a multiple of 11
                // the field is left Null as the buffer was initialised.
                const std::string S =
                    std::string(1, static_cast<char>('a' + K % 7)) + std::to_string(K % 5);
                SetFieldNull(B, 1, false);
                std::memcpy(B + Cursor->TableFieldDefs.GetFieldDef(1).BufferOffset, S.c_str(),
                            S.size() + 1);
            }
            ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
        }
    }
    // Keys the cursor's filter passes, in the order of IndexName ("" for
    // physical order).
    std::vector<int32_t> Walk(const std::string& IndexName) {
        Cursor->SetIndexName(IndexName);
        Cursor->ResetRecordBitmap();
        std::vector<int32_t> Keys;
        Cursor->SetToBegin();
        while (Table->GetRecord(Cursor.get(), GetModeNext) == GetResultOK) {
            Keys.push_back(LoadInt32(Cursor->RecordBuffer +
                                     Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset));
        }
        // Back to physical order, so that the count and the Locate that follow a walk do not run
        // in the order of its index.
        Cursor->IndexObjectID = -1;
        return Keys;
    }
    void CheckFilters() {
        struct TCase {
            const char* Text;
            std::function<bool(int32_t)> Passes;
        };
        const auto S = [](int32_t K) {
            return std::string(1, static_cast<char>('a' + K % 7)) + std::to_string(K % 5);
        };
        // A Null S passes S <> 'c2', so 44 and 55 are expected in the third case. No integer
        // equals 12.5, which leaves 3 and 4 in that case, and the last one selects 3 and 10.
        const TCase Cases[] = {
            {"K < 17", [](int32_t K) { return K < 17; }},
            {"150 <= K", [](int32_t K) { return K >= 150; }},
            {"K > 40 AND K <= 60 AND S <> 'c2'",
             [&](int32_t K) { return K > 40 && K <= 60 && (K % 11 == 0 || S(K) != "c2"); }},
            {"S = 'b3'", [&](int32_t K) { return K % 11 != 0 && S(K) == "b3"; }},
            {"S IS NULL", [](int32_t K) { return K % 11 == 0; }},
            {"S >= 'f' AND K = 5", [&](int32_t K) { return K == 5 && K % 11 != 0 && S(K) >= "f"; }},
            {"K = 12.5 OR K IN (3, 4)", [](int32_t K) { return K == 3 || K == 4; }},
            {"NOT (K > 10) AND S LIKE 'd%'",
             [&](int32_t K) { return K <= 10 && K % 11 != 0 && S(K)[0] == 'd'; }},
        };
        for (const TCase& Case : Cases) {
            SCOPED_TRACE(Case.Text);
            Filter = CreateFilterExpression(Cursor.get(), Case.Text, false, false);
            // The cursor is handed a plain pointer while Filter owns the expression. It is taken
            // off the cursor again below, before the next case replaces Filter.
            Cursor->SetFilterExpression(Filter.get(), nullptr, nullptr);
            std::vector<int32_t> Expected;
            for (int32_t K = 0; K < 200; ++K) {
                if (Case.Passes(K)) Expected.push_back(K);
            }
            std::vector<int32_t> Physical = Walk("");
            std::sort(Physical.begin(), Physical.end());
            EXPECT_EQ(Physical, Expected);
            // Expected ascends by K, so this comparison is not sorted first and checks the order
            // of the index too. The other two walks are sorted and check only which keys came, and
            // how often.
            EXPECT_EQ(Walk("ByK"), Expected);
            std::vector<int32_t> ByS = Walk("ByS");
            std::sort(ByS.begin(), ByS.end());
            EXPECT_EQ(ByS, Expected);
            Cursor->ResetRecordBitmap();
            EXPECT_EQ(Cursor->GetRecordCount(), static_cast<int64_t>(Expected.size()));
            Cursor->SetFilterExpression(nullptr, nullptr, nullptr);
            // The cursor has no filter by now, so Locate searches by its own argument alone.
            EXPECT_EQ(Table->Locate(Cursor.get(), Filter.get()), !Expected.empty());
        }
    }

    std::string Path;
    TTestSession Session{-1};
    std::unique_ptr<TVDBDiskDatabaseData> Database;
    TVDBDiskTableData* Table = nullptr;
    std::unique_ptr<TTestCursor> Cursor;
    std::unique_ptr<TVDBExpression> Filter;
};

}  // namespace

// The second round inserts nothing: after Close every object is gone, and the records, fields and
// indexes it checks come from the file.
TEST_F(TDiskFilterTest, FilterTextsSelectWhatATestInCodeSelects) {
    Open(true);
    Fill();
    CheckFilters();
    Close();
    Open(false);
    CheckFilters();
}
