// Records of a table through the abstract table data: the record manager's
// contract, and the index manager keeping every index in step with inserts,
// updates and deletes, temporary indexes included.
#include <gtest/gtest.h>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/table_errors.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_table.h"

namespace {

// Table "T" (ID INTEGER, N INTEGER) with a unique index on ID, one cursor.
class TTableRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The index store and the rebuild counts are reached through the class, not through the
        // fixture, so what one test leaves there would show up in the next.
        TTestIndex::Store().clear();
        TTestIndex::Rebuilds().clear();
        // The database takes ownership on construction, so nothing here deletes the table.
        Table = new TTestTableData(&Database, "T");
        TVDBFieldDefs Fields;
        AddTestField(Fields, "ID", adtInteger);
        AddTestField(Fields, "N", adtInteger);
        Table->SetFieldDefs(Fields);
        TVDBIndexDefs Indexes;
        TVDBIndexDef& Unique = Indexes.Add();
        Unique.Name = "IX_ID";
        Unique.Unique = true;
        Unique.SetColumns({{"ID"}, {""}, {""}});
        Table->SetIndexDefs(Indexes);
        Cursor = std::make_unique<TTestCursor>(*Table, Session);
        Cursor->CreateTable();
    }
    // The cursor goes first, while the table and session it was built on are still alive.
    void TearDown() override { Cursor.reset(); }

    // Writes both values into the cursor's buffer and clears their null flags, which are addressed
    // by field number from 0. The cursor stays on the new record, and later steps of the tests
    // rely on that.
    TVDBRecordID Insert(int32_t ID, int32_t N) {
        Cursor->BeginInsert();
        StoreInt32(
            Cursor->RecordBuffer + Table->FieldManager->FieldDefs.GetFieldDef(0).BufferOffset, ID);
        StoreInt32(
            Cursor->RecordBuffer + Table->FieldManager->FieldDefs.GetFieldDef(1).BufferOffset, N);
        SetFieldNull(Cursor->RecordBuffer, 0, false);
        SetFieldNull(Cursor->RecordBuffer, 1, false);
        EXPECT_TRUE(Cursor->Insert());
        return Cursor->RecordID;
    }
    std::vector<int64_t> Keys(int32_t IndexObjectID) {
        std::vector<int64_t> Result;
        for (const auto& Entry : TTestIndex::Store()[IndexObjectID]) Result.push_back(Entry.first);
        return Result;
    }
    // The name must exist: the lookup gives a null pointer for an unknown one, and the result is
    // dereferenced at once.
    int32_t IndexID(const std::string& Name) {
        return Table->IndexManager->IndexDefs.GetIndexDefByName(Name)->ObjectID;
    }

    TTestDatabaseData Database;
    TTestTableData* Table = nullptr;  // owned by Database
    TTestSession Session;
    std::unique_ptr<TTestCursor> Cursor;
};

TEST_F(TTableRecordsTest, InsertsUpdatesAndDeletesKeepTheIndexInStep) {
    const int32_t ID = IndexID("IX_ID");
    Insert(3, 30);
    const TVDBRecordID Second = Insert(1, 10);
    Insert(2, 20);
    // Inserted as 3, 1, 2, the keys come back sorted.
    EXPECT_EQ(Keys(ID), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(Table->IndexManager->IndexDefs.GetIndexDefByObjectID(ID)->BuildStamp, 3);

    // The last insert left the cursor on ID 2. Setting the record ID and reading the current
    // record brings ID 1 into the buffer, so the edit replaces key 1 by 7 and leaves 2 and 3
    // alone.
    Cursor->RecordID = Second;
    ASSERT_EQ(Cursor->GetRecord(GetModeCurrent), GetResultOK);
    Cursor->BeginEdit();
    StoreInt32(Cursor->RecordBuffer + Table->FieldManager->FieldDefs.GetFieldDef(0).BufferOffset,
               7);
    EXPECT_TRUE(Cursor->Update());
    EXPECT_EQ(Keys(ID), (std::vector<int64_t>{2, 3, 7}));

    // The cursor still stands on the updated record, so it is key 7 that goes.
    Cursor->DeleteRecord();
    EXPECT_EQ(Keys(ID), (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(Table->RecordManager->RecordCount, 2);
    // Deleting a record that is gone already touches no index.
    Cursor->DeleteRecord();
    EXPECT_EQ(Keys(ID), (std::vector<int64_t>{2, 3}));
}

TEST_F(TTableRecordsTest, TemporaryIndexesArePerSessionAndRebuiltWhenAnotherProcessWrote) {
    std::string Name;
    bool Created = false;
    const TVDBFieldOrder ByN{{"N"}, {""}, {""}};
    Cursor->FindOrCreateIndexForFields(ByN, Name, Created);
    EXPECT_TRUE(Created);
    std::string Again;
    // Created is still true from the first call, so false here shows that the call writes it when
    // it finds an existing index.
    Cursor->FindOrCreateIndexForFields(ByN, Again, Created);
    EXPECT_FALSE(Created);
    EXPECT_EQ(Again, Name);

    // A second session asking for the same column order gets an index of its own, under another
    // name.
    TTestSession Other(1);
    TTestCursor OtherCursor(*Table, Other);
    std::string OtherName;
    OtherCursor.FindOrCreateIndexForFields(ByN, OtherName, Created);
    EXPECT_TRUE(Created);
    EXPECT_NE(OtherName, Name);

    const int32_t Temporary = IndexID(Name);
    Insert(1, 50);
    EXPECT_EQ(Keys(Temporary), (std::vector<int64_t>{50}));
    // Starts as true so that the check below proves the call cleared it: the insert through the
    // cursor had already updated the index, leaving nothing to rebuild.
    bool Rebuilt = true;
    Table->IndexManager->RebuildTemporaryIndexes(Cursor.get(), Rebuilt);
    EXPECT_FALSE(Rebuilt);

    // Another process's insert moves only the change counter.
    TVDBRecordID Foreign;
    std::vector<unsigned char> Record(Cursor->Buffer);
    StoreInt32(Record.data() + Table->FieldManager->FieldDefs.GetFieldDef(1).BufferOffset, 40);
    // Going straight to the record manager bypasses the cursor's index upkeep, so the temporary
    // index still holds only 50 until the refresh rebuilds it to 40 and 50.
    Table->RecordManager->InsertRecord(0, Record.data(), Foreign);
    Table->RefreshCursorIndexes(0);
    EXPECT_EQ(Keys(Temporary), (std::vector<int64_t>{40, 50}));
    EXPECT_EQ(TTestIndex::Rebuilds()[Temporary], 1);
    // With no write since the last refresh, the rebuild count has to stay at 1.
    Table->RefreshCursorIndexes(0);
    EXPECT_EQ(TTestIndex::Rebuilds()[Temporary], 1);

    // Temporary indexes are never stored.
    TVDBMemoryStream Stream;
    Table->IndexManager->SaveIndexDefs(Stream);
    Stream.SetPosition(0);
    TVDBIndexDefs Stored;
    Stored.LoadFromStream(Stream);
    // The table has three index definitions by now, IX_ID and one temporary index for each
    // session; only IX_ID reaches the stream.
    EXPECT_EQ(Stored.GetCount(), 1);
}

TEST_F(TTableRecordsTest, EmptyingClosesIndexesAndResetsCounters) {
    const int32_t ID = IndexID("IX_ID");
    Insert(1, 1);
    // Opens the index first; otherwise finding it closed after the emptying would prove nothing.
    Table->IndexManager->GetIndex(ID);
    EXPECT_NE(Table->IndexManager->FindOpenIndex(ID), nullptr);
    Cursor->EmptyTable();
    EXPECT_EQ(Table->IndexManager->FindOpenIndex(ID), nullptr);
    EXPECT_TRUE(Keys(ID).empty());
    // Opening an unknown index raises an error, where looking for an open one gives a null
    // pointer.
    EXPECT_EQ(NativeErrorOf([&] { Table->IndexManager->OpenIndex(9999); }),
              VDBError::IndexNotFound);
}

TEST_F(TTableRecordsTest, AUniqueIndexAddsItsKeyConstraintWhichRefusesDuplicates) {
    TVDBIndexDef Def;
    Def.Name = "IX_N";
    Def.Unique = true;
    Def.SetColumns({{"N"}, {""}, {""}});
    Cursor->AddIndex(Def);
    // IX_ID is unique too but was set up through SetIndexDefs, which added no constraint; the
    // single one counted here comes from AddIndex.
    ASSERT_EQ(Table->ConstraintManager->ConstraintDefs.GetCount(), 1);
    EXPECT_EQ(Table->ConstraintManager->ConstraintDefs.GetDef(0).Name, "C_Unique$N");
    // An empty table never reports a duplicate.
    Insert(1, 5);
    // Filled by hand because the fixture's Insert expects success.
    Cursor->BeginInsert();
    StoreInt32(Cursor->RecordBuffer + Table->FieldManager->FieldDefs.GetFieldDef(1).BufferOffset,
               5);
    SetFieldNull(Cursor->RecordBuffer, 1, false);
    EXPECT_EQ(NativeErrorOf([&] { Cursor->Insert(); }), VDBError::UniqueDuplicate);
    // The refused record is still in the buffer. With false the check returns its verdict instead
    // of raising, and the same buffer passes once the index and its constraint are gone.
    EXPECT_FALSE(Cursor->CheckConstraints(false));
    EXPECT_EQ(Table->RecordManager->RecordCount, 1);

    Cursor->DeleteIndex("IX_N");
    EXPECT_EQ(Table->ConstraintManager->ConstraintDefs.GetCount(), 0);
    EXPECT_TRUE(Cursor->CheckConstraints(false));
}

// Regression: a key constraint that could not be added left its index
// built, and an index that could not be dropped had lost its constraint
// already: either way the table ended half changed.
TEST_F(TTableRecordsTest, AddingOrDroppingAKeyIndexIsWholeOrNothing) {
    TVDBIndexDef Def;
    Def.Name = "IX_GONE";
    Def.Unique = true;
    Def.SetColumns({{"GONE"}, {""}, {""}});
    EXPECT_EQ(NativeErrorOf([&] { Cursor->AddIndex(Def); }), VDBError::UniqueFieldNotFound);
    // The failed call must leave neither the index definition nor a constraint behind.
    EXPECT_EQ(Table->IndexManager->IndexDefs.GetIndexDefByName("IX_GONE"), nullptr);
    EXPECT_EQ(Table->ConstraintManager->ConstraintDefs.GetCount(), 0);

    Def.Name = "IX_N";
    Def.SetColumns({{"N"}, {""}, {""}});
    Cursor->AddIndex(Def);
    // Makes one drop fail with 99999. The second DeleteIndex succeeds without the flag being
    // cleared here.
    TTestIndex::FailNextDrop = true;
    EXPECT_EQ(NativeErrorOf([&] { Cursor->DeleteIndex("IX_N"); }), 99999);
    EXPECT_NE(Table->IndexManager->IndexDefs.GetIndexDefByName("IX_N"), nullptr);
    EXPECT_EQ(Table->ConstraintManager->ConstraintDefs.GetCount(), 1);
    Cursor->DeleteIndex("IX_N");
    EXPECT_EQ(Table->ConstraintManager->ConstraintDefs.GetCount(), 0);
}

TEST_F(TTableRecordsTest, RenamingAFieldRenamesItsIndexColumnsWhateverTheCase) {
    Table->RenameField("id", "KEY");
    EXPECT_EQ(Table->IndexManager->IndexDefs.GetIndexDef(0).GetColumn(0).FieldName, "KEY");
    EXPECT_EQ(NativeErrorOf([&] { Table->RenameField("nope", "X"); }),
              VDBError::RenameFieldNotFound);
    // The clash with field N is found although the case differs.
    EXPECT_EQ(NativeErrorOf([&] { Table->RenameField("KEY", "n"); }), VDBError::RenameFieldExists);
}

TEST_F(TTableRecordsTest, RecordNumbersFollowTheIndexOrPhysicalOrder) {
    Insert(3, 0);
    Insert(1, 0);
    Insert(2, 0);
    // No index is chosen yet, so numbers follow physical order, and 99 is cut to the last of three
    // records.
    Cursor->SetRecNo(99);
    EXPECT_EQ(Cursor->GetRecNo(), 3);
    Cursor->SetIndexName("ix_id");
    // In key order record 1 is ID 1, although it was inserted second.
    Cursor->SetRecNo(1);
    ASSERT_EQ(Cursor->GetRecord(GetModeCurrent), GetResultOK);
    EXPECT_EQ(LoadInt32(Cursor->RecordBuffer + 1), 1);
    EXPECT_EQ(Cursor->GetRecNo(), 1);
    Cursor->SetToBegin();
    // Before the first record there is no number, which reads as -1.
    EXPECT_EQ(Cursor->GetRecNo(), -1);
}

TEST(DatabaseData, SessionsTablesAndRollbackFanOut) {
    // On the heap because FreeIfUnused ends its life below; it must not be used after that call
    // returns true.
    auto* Database = new TTestDatabaseData;
    DatabaseDataList().Add(Database);
    TTestSession Session(5);
    Database->ConnectSession(&Session);
    // Connecting replaces the 5 the session was built with by 0, the number the rollback below
    // uses.
    EXPECT_EQ(Session.SessionID, 0);
    TTestSession Probe;
    TTestTableData* A = new TTestTableData(Database, "Alpha");
    new TTestTableData(Database, "Beta");
    TVDBFieldDefs Fields;
    AddTestField(Fields, "F", adtInteger);
    A->SetFieldDefs(Fields);
    {
        // The block ends this cursor before the rollback and the release; while it lives, it keeps
        // Alpha in use, so delete and rename are refused.
        TTestCursor Named(*A, Probe);
        Named.TableName = "ALPHA";
        EXPECT_EQ(Database->FindTableData(&Named), A);
        EXPECT_TRUE(Database->TableExists("beta"));
        Named.TableName = "Gamma";
        // Unlike FindTableData, this creates the table data when the name is unknown, which makes
        // Gamma the third table.
        EXPECT_EQ(Database->GetTableData(&Named)->TableName, "Gamma");
        EXPECT_EQ(Database->TableDatas.size(), 3u);
        EXPECT_EQ(NativeErrorOf([&] { A->DeleteTable(&Named, false); }),
                  VDBError::DeleteTableInUse);
        EXPECT_EQ(NativeErrorOf([&] { A->RenameTable("X", &Named); }), VDBError::RenameTableInUse);
    }
    Database->Rollback(0);
    for (TVDBTableData* Table : Database->TableDatas) {
        EXPECT_EQ(static_cast<TTestTableData*>(Table)->RolledBack, std::vector<int32_t>{0});
    }
    // The connected session still holds the database; only after the disconnect can it go.
    EXPECT_FALSE(Database->FreeIfUnused());
    Database->DisconnectSession(&Session);
    EXPECT_TRUE(Database->FreeIfUnused());
    // The predicate accepts any database, so a null result means the list is empty.
    EXPECT_EQ(DatabaseDataList().Find([](TVDBDatabaseData&) { return true; }), nullptr);
}

}  // namespace
