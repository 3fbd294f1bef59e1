// "MEMORY" tables: create, insert, update, delete and navigation in
// physical and index order, BLOB values in memory blocks and what happens
// to them when an edit is posted or cancelled.
#include "db/storage/databases/memory_table_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/databases/memory_database_data.h"
#include "db/storage/databases/memory_record_manager.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_range_index.h"
#include "db/storage/testing/test_table.h"

namespace {

// Runs a memory table through a test cursor, on a new database with table "M" for each fixture
// test. The table has an integer N, a BLOB B and an index over N. Insert, WriteBlob and ReadBlob
// all work on the cursor's one record buffer. A BLOB written there reaches the stored record only
// through UpdateRecord, and Reread loads the stored record back over the buffer. The BLOB tests
// count blocks between these steps to show who owns a block at each moment.
class TMemoryTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto Indexes = [](TVDBBaseIndexManager* M) {
            return std::make_unique<TTestRangeIndex>(M);
        };
        Database = std::make_unique<TVDBMemoryDatabaseData>(Indexes);
        Table = new TVDBMemoryTableData(Database.get(), "M", Indexes);
        Cursor = std::make_unique<TTestCursor>(*Table, Session);
        // The order of these two calls fixes the field numbers used below: N is field 0, B is
        // field 1.
        AddTestField(Cursor->TableFieldDefs, "N", adtInteger);
        AddTestField(Cursor->TableFieldDefs, "B", adtBlob);
        TVDBIndexDef& Index = Cursor->IndexDefs.Add();
        Index.Name = "ByN";
        Index.SetColumnCount(1);
        Index.GetColumn(0).FieldName = "N";
        Cursor->CreateTable();
        Cursor->Refresh();
        // Taken from the table's own list after CreateTable. Walk selects an order by object ID,
        // with -1 for physical order.
        IndexID = Table->IndexManager->IndexDefs.GetIndexDef(0).ObjectID;
    }

    int32_t ValueOf() const {
        return LoadInt32(Cursor->RecordBuffer + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset);
    }
    bool Insert(int32_t Value) {
        Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
        // The null flag is separate from the value bytes, so N needs both this call and the store
        // below.
        SetFieldNull(Cursor->RecordBuffer, 0, false);
        StoreInt32(Cursor->RecordBuffer + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset,
                   Value);
        return Table->InsertRecord(Cursor.get());
    }
    // Leaves the cursor past the last record with IndexObjectID still set to Index, so a test that
    // goes on by record number first sets it back to -1.
    std::vector<int32_t> Walk(int32_t Index) {
        Cursor->IndexObjectID = Index;
        Cursor->SetToBegin();
        std::vector<int32_t> Values;
        while (Cursor->GetRecord(GetModeNext) == GetResultOK) Values.push_back(ValueOf());
        return Values;
    }
    // Changes the record buffer only; UpdateRecord posts the value and CancelRecordBlobs drops it.
    // SetSize(0) comes first so that a shorter text keeps no tail of the old value, and an empty
    // text ends as a stream of size 0, which makes the field NULL.
    void WriteBlob(const std::string& Text) {
        auto Stream = Table->OpenBlob(Cursor.get(), false, 1, 1);
        Stream->SetSize(0);
        Stream->Write(Text.data(), static_cast<int64_t>(Text.size()));
        Table->SaveBlobStream(Cursor.get(), 1, *Stream);
    }
    // Reads whatever block the record buffer points at, which during an edit is the pending one.
    // Call Reread first to see the stored value.
    std::string ReadBlob() {
        auto Stream = Table->OpenBlob(Cursor.get(), false, 1, 1);
        std::string Text(static_cast<size_t>(Stream->GetSize()), '\0');
        Stream->SetPosition(0);
        Stream->Read(Text.data(), static_cast<int64_t>(Text.size()));
        return Text;
    }
    // Reads the stored record again into the cursor.
    void Reread() { ASSERT_EQ(Cursor->GetRecord(GetModeCurrent), GetResultOK); }

    // Members are destroyed in reverse order, so the cursor goes first, then the database, and the
    // session they were used with last.
    TTestSession Session;
    std::unique_ptr<TVDBMemoryDatabaseData> Database;
    TVDBMemoryTableData* Table = nullptr;
    std::unique_ptr<TTestCursor> Cursor;
    int32_t IndexID = -1;
};

}  // namespace

TEST_F(TMemoryTableTest, InsertUpdateDeleteAndNavigateInBothOrders) {
    EXPECT_EQ(Table->GetKind(), TVDBTableKind::Memory);
    // Unsorted on purpose: physical order and index order must give different lists.
    for (const int32_t V : {5, 3, 9, 1, 7}) ASSERT_TRUE(Insert(V));
    EXPECT_EQ(Walk(-1), (std::vector<int32_t>{5, 3, 9, 1, 7}));
    EXPECT_EQ(Walk(IndexID), (std::vector<int32_t>{1, 3, 5, 7, 9}));
    // Update 9 to 4.
    Cursor->IndexObjectID = -1;
    // Record numbers start at 1 in physical order, so 3 is the third inserted value, 9.
    Table->InternalSetRecNo(Cursor.get(), 3);
    Reread();
    Cursor->BeginEdit();
    StoreInt32(Cursor->RecordBuffer + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset, 4);
    ASSERT_TRUE(Table->UpdateRecord(Cursor.get()));
    // The key of 9 is gone and 4 stands between 3 and 5, so the update moved the index entry as
    // well as the record.
    EXPECT_EQ(Walk(IndexID), (std::vector<int32_t>{1, 3, 4, 5, 7}));
    // Delete 3: the cursor moves on to the next record.
    Cursor->IndexObjectID = -1;
    // Physical order is now 5, 3, 4, 1, 7, so record 2 holds 3.
    Table->InternalSetRecNo(Cursor.get(), 2);
    Reread();
    ASSERT_TRUE(Table->DeleteRecord(Cursor.get()));
    Reread();
    EXPECT_EQ(ValueOf(), 4);
    // The record holding 4 was number 3 and moves up to 2 when the one before it goes.
    EXPECT_EQ(Table->InternalGetRecNo(Cursor.get()), 2);
    EXPECT_EQ(Walk(-1), (std::vector<int32_t>{5, 4, 1, 7}));
    EXPECT_EQ(Walk(IndexID), (std::vector<int32_t>{1, 4, 5, 7}));
    EXPECT_EQ(Table->GetRecordCount(Cursor.get()), 4);
}

TEST_F(TMemoryTableTest, DeletingTheOnlyRecordLeavesTheCursorAtBOF) {
    ASSERT_TRUE(Insert(1));
    // The insert leaves the cursor on its new record, so no navigation is needed before the
    // delete.
    ASSERT_TRUE(Table->DeleteRecord(Cursor.get()));
    EXPECT_TRUE(Cursor->AtBOF);
    EXPECT_EQ(Table->InternalGetRecordCount(Cursor.get()), 0);
}

TEST_F(TMemoryTableTest, CreateWithoutFieldsAndUnknownConstraintKindsAreRefused) {
    TTestCursor Empty(*Table, Session);
    // CreateTable takes the definitions from the cursor it is given, so only this cursor's list
    // has to be empty.
    Empty.TableFieldDefs.Clear();
    EXPECT_EQ(NativeErrorOf([&] { Table->CreateTable(&Empty); }), 10025);
    TVDBConstraintDefs Defs;
    // Overwrites the kind AddCheck gave with one the table does not accept.
    Defs.AddCheck().ConstraintKind = 1;
    EXPECT_EQ(NativeErrorOf([&] { Table->SetConstraintDefs(Defs); }), 30040);
}

TEST_F(TMemoryTableTest, BlobValuesRoundTripAndAnEmptyValueIsNull) {
    ASSERT_TRUE(Insert(1));
    // One repeated letter compresses well, so a descriptor size of 5000 can only be the
    // uncompressed size.
    const std::string Text(5000, 'b');
    WriteBlob(Text);
    ASSERT_TRUE(Table->UpdateRecord(Cursor.get()));
    Reread();
    EXPECT_EQ(ReadBlob(), Text);
    void* Data = nullptr;
    TVDBBlobDescriptor Descriptor;
    Table->GetBlobData(0, 1, Data, Descriptor, Cursor->RecordBuffer);
    EXPECT_EQ(Descriptor.UncompressedSize, 5000);
    // Data is a copy made for the caller, who frees it here; the table's block is untouched, as
    // the steps below still count on it.
    Table->FreeBlobData(Data);
    WriteBlob("");
    EXPECT_TRUE(IsFieldNull(Cursor->RecordBuffer, 1));
    ASSERT_TRUE(Table->UpdateRecord(Cursor.get()));
    // Checked after the update, because the stored record keeps its block until it is written
    // without it.
    EXPECT_EQ(Table->GetBlobBlockCount(), 0u);
}

TEST_F(TMemoryTableTest, OpenBlobRefusesBlockSizeZero) {
    ASSERT_TRUE(Insert(1));
    // Set in the table's own definition, not the cursor's, since that is the one OpenBlob checks.
    Table->FieldManager->FieldDefs.GetFieldDef(1).BlobBlockSize = 0;
    EXPECT_EQ(NativeErrorOf([&] { Table->OpenBlob(Cursor.get(), false, 1, 1); }), 10420);
}

TEST_F(TMemoryTableTest, ACancelledEditKeepsTheStoredValueAndFreesTheNewBlock) {
    // Saving a new value used to free the block the stored record still
    // pointed at, so cancelling the edit left the record dangling.
    ASSERT_TRUE(Insert(1));
    WriteBlob("stored");
    ASSERT_TRUE(Table->UpdateRecord(Cursor.get()));
    Reread();
    Cursor->BeginEdit();
    WriteBlob("edited");
    WriteBlob("edited again");  // the first edit's block is nobody's now
    // One block belongs to the stored record and one to "edited again"; the block of "edited" was
    // freed when it was replaced.
    EXPECT_EQ(Table->GetBlobBlockCount(), 2u);
    Table->CancelRecordBlobs(Cursor.get());
    EXPECT_EQ(Table->GetBlobBlockCount(), 1u);
    // The buffer is loaded again after the cancel, as its pending block has been freed.
    Reread();
    EXPECT_EQ(ReadBlob(), "stored");
    // Posted, the old block goes and the new one stays.
    Cursor->BeginEdit();
    WriteBlob("posted");
    ASSERT_TRUE(Table->UpdateRecord(Cursor.get()));
    EXPECT_EQ(Table->GetBlobBlockCount(), 1u);
    Reread();
    EXPECT_EQ(ReadBlob(), "posted");
    // Raw data follows the same rule.
    void* Data = nullptr;
    TVDBBlobDescriptor Descriptor;
    Table->GetBlobData(0, 1, Data, Descriptor, Cursor->RecordBuffer);
    // Puts the same bytes back as a new pending block, so the copy can be freed and the edit
    // cancelled without touching the stored block.
    Table->SetBlobData(0, 1, Data, Descriptor, Cursor->RecordBuffer);
    Table->FreeBlobData(Data);
    Table->CancelRecordBlobs(Cursor.get());
    Reread();
    EXPECT_EQ(ReadBlob(), "posted");
}

TEST_F(TMemoryTableTest, APointerTheTableNeverMadeIsNotFollowed) {
    ASSERT_TRUE(Insert(1));
    // The field must not be NULL, or the pointer would not be looked at. The table compares it
    // with the blocks it made and raises 10112 instead of reading from it.
    SetFieldNull(Cursor->RecordBuffer, 1, false);
    StoreUInt64(Cursor->RecordBuffer + Cursor->TableFieldDefs.GetFieldDef(1).BufferOffset, 0x1234);
    EXPECT_EQ(NativeErrorOf([&] { Table->OpenBlob(Cursor.get(), false, 1, 1); }), 10112);
}

TEST_F(TMemoryTableTest, DeleteAndEmptyFreeEveryBlock) {
    for (int32_t I = 0; I < 3; ++I) {
        ASSERT_TRUE(Insert(I));
        WriteBlob(std::string(10 + I, 'e'));
        ASSERT_TRUE(Table->UpdateRecord(Cursor.get()));
    }
    EXPECT_EQ(Table->GetBlobBlockCount(), 3u);
    // The cursor is still on the last record inserted, so one block of the three goes; EmptyTable
    // then has two left to free.
    ASSERT_TRUE(Table->DeleteRecord(Cursor.get()));
    EXPECT_EQ(Table->GetBlobBlockCount(), 2u);
    Table->EmptyTable(Cursor.get());
    EXPECT_EQ(Table->GetBlobBlockCount(), 0u);
    EXPECT_EQ(Table->InternalGetRecordCount(Cursor.get()), 0);
}

TEST(MemoryDatabaseTest, SessionsShareSessionIDZero) {
    // No table is made here, so the index factory can be null.
    TVDBMemoryDatabaseData Database(nullptr);
    TTestSession A(5), B(7);
    Database.ConnectSession(&A);
    Database.ConnectSession(&B);
    EXPECT_EQ(A.SessionID, 0);
    EXPECT_EQ(B.SessionID, 0);
    EXPECT_EQ(Database.DatabaseFileName, "MEMORY");
    Database.DisconnectSession(&A);
    Database.DisconnectSession(&B);
}
