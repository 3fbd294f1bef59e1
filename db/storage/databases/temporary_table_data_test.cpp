// "TEMP" tables: creation, appends, record numbers, refused edits, BLOB
// values in the table's BLOB stream, emptying and deleting.
#include "db/storage/databases/temporary_table_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/databases/temporary_database_data.h"
#include "db/storage/databases/temporary_page_manager.h"
#include "db/storage/databases/temporary_record_manager.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_table.h"

namespace {

// Makes a factory that gives every index manager a TTestIndex built on it. The database and the
// tables made by hand both take one. The test that needs real index pages passes
// BTreeIndexFactory() instead.
TVDBBaseIndexManager::TIndexFactory TestIndexes() {
    return [](TVDBBaseIndexManager* M) { return std::make_unique<TTestIndex>(M); };
}

// Holds one database with one table "T" of two fields: field 0 is the integer N, field 1 the BLOB
// B. The helpers below address the fields by these numbers, so a change of order here breaks them.
class TTempTableTest : public ::testing::Test {
protected:
    void SetUp() override { Create(false); }

    // Builds database, table and cursor anew. A test may call it again after SetUp, so the old
    // cursor goes first: it refers to a table of the database that the next line replaces.
    // InMemory and the field definitions must be on the cursor before CreateTable, which takes
    // them from there.
    void Create(bool InMemory) {
        Cursor.reset();
        Database = std::make_unique<TVDBTemporaryDatabaseData>(TestIndexes());
        Table = new TVDBTemporaryTableData(Database.get(), "T", TestIndexes());
        Cursor = std::make_unique<TTestCursor>(*Table, Session);
        Cursor->InMemory = InMemory;
        AddTestField(Cursor->TableFieldDefs, "N", adtInteger);
        AddTestField(Cursor->TableFieldDefs, "B", adtBlob);
        Cursor->TableFieldDefs.GetFieldDef(1).BlobBlockSize = 64;
        Cursor->CreateTable();
        Cursor->Refresh();
    }

    // Appends a record holding N by calling the table directly. The cursor's RecordBuffer still
    // holds that record afterwards, and WriteBlob and ReadBlob work on that buffer, so a test
    // inserts before it writes a BLOB.
    bool Insert(int32_t N) {
        Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
        SetFieldNull(Cursor->RecordBuffer, 0, false);
        StoreInt32(Cursor->RecordBuffer + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset, N);
        return Table->InsertRecord(Cursor.get());
    }

    // Replaces the value of field B for the record in the cursor's buffer. SetSize(0) drops what
    // OpenBlob brought along, so a shorter text leaves no tail of the old one. Modified is set by
    // hand before saving, because an empty Text writes no bytes yet must still make the field
    // NULL.
    void WriteBlob(const std::string& Text) {
        auto Stream = Table->OpenBlob(Cursor.get(), false, 1, 1);
        Stream->SetSize(0);
        Stream->Write(Text.data(), static_cast<int64_t>(Text.size()));
        Stream->Modified = true;
        Table->SaveBlobStream(Cursor.get(), 1, *Stream);
    }

    // No records and an empty BLOB stream, which takes a new value.
    void ExpectEmptyAndWritable(const std::string& Value) {
        EXPECT_EQ(Table->InternalGetRecordCount(Cursor.get()), 0);
        // An ASSERT ends only this helper, not the calling test, but that is enough to keep the
        // next line from using a null stream.
        ASSERT_NE(Table->GetBlobStream(), nullptr);
        EXPECT_EQ(Table->GetBlobStream()->GetSize(), 0);
        // A record has to be in the cursor's buffer before WriteBlob can put a reference into it.
        ASSERT_TRUE(Insert(2));
        WriteBlob(Value);
        EXPECT_EQ(ReadBlob(), Value);
    }

    // Opens the value anew through the reference in the cursor's RecordBuffer, so it shows what
    // was saved and not what a writing stream still holds. The position is set to 0 so that the
    // result does not depend on where OpenBlob leaves it. A NULL field gives an empty string.
    std::string ReadBlob() {
        auto Stream = Table->OpenBlob(Cursor.get(), false, 1, 1);
        std::string Text(static_cast<size_t>(Stream->GetSize()), '\0');
        Stream->SetPosition(0);
        Stream->Read(Text.data(), static_cast<int64_t>(Text.size()));
        return Text;
    }

    TTestSession Session;
    std::unique_ptr<TVDBTemporaryDatabaseData> Database;
    // Made with new and not deleted here: the database lists it in TableDatas and frees or keeps
    // it. After a DeleteTable that succeeds without Force the pointer may no longer be valid.
    TVDBTemporaryTableData* Table = nullptr;
    // Declared last so that it is destroyed first, while the table, database and session it refers
    // to still exist.
    std::unique_ptr<TTestCursor> Cursor;
};

// Stored record numbers start at 0, while the numbers of InternalSetRecNo and InternalGetRecNo
// start at 1. After five inserts the last record is therefore stored as number 4.
TEST_F(TTempTableTest, AppendsAndNumbersRecordsFromZero) {
    // Cursors skip the constraints of temporary results by this kind.
    EXPECT_EQ(Table->GetKind(), TVDBTableKind::Temporary);
    for (int32_t N = 0; N < 5; ++N) ASSERT_TRUE(Insert(N * 10));
    EXPECT_EQ(Table->InternalGetRecordCount(Cursor.get()), 5);
    EXPECT_EQ(TemporaryRecordNo(Cursor->RecordID), 4);
    // Number 1 is the first record, stored as 0. Number 0 lies below the range and lands on the
    // same record.
    for (const int64_t RecNo : {0, 1}) {
        Table->InternalSetRecNo(Cursor.get(), RecNo);
        EXPECT_EQ(TemporaryRecordNo(Cursor->RecordID), 0);
    }
    Table->InternalSetRecNo(Cursor.get(), 3);
    EXPECT_EQ(Table->InternalGetRecNo(Cursor.get()), 3);
    // The walk must return the records in the order of their insertion: 0, 10, 20, 30, 40. Seen is
    // both the count and the source of the expected value.
    Cursor->SetToBegin();
    int32_t Seen = 0;
    while (Cursor->GetRecord(GetModeNext) == GetResultOK) {
        EXPECT_EQ(
            LoadInt32(Cursor->RecordBuffer + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset),
            Seen * 10);
        ++Seen;
    }
    EXPECT_EQ(Seen, 5);
}

// A cursor reading the records as stored steps by record number; every
// step must land where the general search lands: the same result, record,
// position and ends, in memory, in the write buffer and in the spill file,
// with records appended by another cursor of the table between the steps.
TEST(TempTableStoredWalk, EveryStepLandsWhereTheGeneralSearchLands) {
    struct TCase {
        const char* Name;
        bool InMemory;
        int64_t AvailableMemory;  // sizes the records kept in memory
        int32_t Records;          // appended before the walk
    };
    // The last case allows 10 * 3 * 64 = 1920 bytes, which 9000 records exceed many times over.
    // The case without records starts on an empty table and gains its first records from the
    // appends during the walk.
    const TCase Cases[] = {
        {"no records", true, -1, 0},
        {"one record", true, -1, 1},
        {"in memory", true, -1, 40},
        {"spilled to the buffer and the file", false, 10 * 3 * 64, 9000},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTestSession Session;
        TVDBTemporaryDatabaseData Database(TestIndexes());
        // The database takes the table over, so there is no delete here. The values 1000 and 10
        // repeat the defaults of GrowBy and WriteBufferRecords, only to reach the AvailableMemory
        // parameter.
        auto* Table = new TVDBTemporaryTableData(&Database, "W", TestIndexes(), 1000, 10,
                                                 Case.AvailableMemory);
        auto Writer = std::make_unique<TTestCursor>(*Table, Session);
        Writer->InMemory = Case.InMemory;
        AddTestField(Writer->TableFieldDefs, "N", adtInteger);
        AddTestField(Writer->TableFieldDefs, "S", adtString, 40);
        Writer->CreateTable();
        Writer->Refresh();
        const int32_t Offset = Writer->TableFieldDefs.GetFieldDef(0).BufferOffset;
        int32_t Appended = 0;
        // Appends through Writer, so the buffers and positions of the two cursors compared below
        // stay untouched. The record number can be told from the value: record 5 holds 5 * 3 + 1 =
        // 16, so a step that lands one record off shows in the buffer.
        const auto Append = [&] {
            Writer->InitRecordBuffer(Writer->RecordBuffer, false);
            SetFieldNull(Writer->RecordBuffer, 0, false);
            StoreInt32(Writer->RecordBuffer + Offset, Appended * 3 + 1);
            // Every seventh record leaves its text Null.
            SetFieldNull(Writer->RecordBuffer, 1, Appended % 7 == 0);
            ASSERT_TRUE(Table->InsertRecord(Writer.get()));
            ++Appended;
        };
        for (int32_t I = 0; I < Case.Records; ++I) Append();
        // Makes sure the cases test what their names say: the 40 records stay without a file and
        // the 9000 have really reached one. The cases with 0 and 1 records are too small to tell.
        if (Case.Records > 3) {
            ASSERT_EQ(Table->Records().HasTemporaryFile(), !Case.InMemory);
        }

        TTestCursor Stepped(*Table, Session), General(*Table, Session);
        // Start the two in the same place, with buffers that differ, so a
        // step that reads nothing shows.
        std::fill(Stepped.Buffer.begin(), Stepped.Buffer.end(), 0xA5);
        std::fill(General.Buffer.begin(), General.Buffer.end(), 0xA5);
        // The seed is fixed, so a failing step, named by the trace below, comes back on the next
        // run.
        std::mt19937 Random(7);
        int32_t Reads = 0;
        for (int32_t Step = 0; Step < 3000; ++Step) {
            // Out of 100 choices, 2 go to the beginning, 2 to the end and 2 append a record. Of
            // the rest, 64 read the next record, 20 the prior and 10 the current one. The surplus
            // of forward steps carries the walk away from the beginning.
            const uint32_t Choice = Random() % 100;
            if (Choice < 2) {
                Stepped.SetToBegin(), General.SetToBegin();
                continue;
            }
            if (Choice < 4) {
                Stepped.SetToEnd(), General.SetToEnd();
                continue;
            }
            if (Choice < 6) {
                // Neither walking cursor is told of the new record. One that stood at the end must
                // now find it, or not find it, just as the general search does.
                Append();
                continue;
            }
            const uint8_t Mode = Choice < 70 ? GetModeNext : Choice < 90 ? GetModePrior : GetModeCurrent;
            SCOPED_TRACE(testing::Message() << "step " << Step << " mode " << int(Mode));
            const uint8_t Got = Stepped.GetRecord(Mode);
            // The qualified name bypasses the virtual call, so the base class search runs even
            // though this cursor reads as stored and would otherwise be stepped by record number.
            const uint8_t Expected = Table->TVDBTableData::GetRecord(&General, Mode);
            ASSERT_EQ(Got, Expected);
            ASSERT_EQ(Stepped.RecordID, General.RecordID);
            ASSERT_EQ(Stepped.AtBOF, General.AtBOF);
            ASSERT_EQ(Stepped.AtEOF, General.AtEOF);
            // Compared after failed reads too: a step that finds no record must leave the buffer
            // in the state in which the general search leaves it.
            ASSERT_EQ(Stepped.Buffer, General.Buffer);
            if (Got == GetResultOK) ++Reads;
        }
        // Guards against a walk that agrees only because both cursors keep answering that there is
        // no record. It tests Appended and not Case.Records, since the case without records may
        // have gained some on the way.
        if (Appended > 0) {
            EXPECT_GT(Reads, 1000);
        }
    }
}

// A cursor that does not read as stored (a filter, no record buffer) takes
// the general search with its answers and errors.
TEST(TempTableStoredWalk, AFilteredOrBufferlessCursorTakesTheGeneralSearch) {
    TTestSession Session;
    TVDBTemporaryDatabaseData Database(TestIndexes());
    auto* Table = new TVDBTemporaryTableData(&Database, "F", TestIndexes());
    auto Cursor = std::make_unique<TTestCursor>(*Table, Session);
    Cursor->InMemory = true;
    AddTestField(Cursor->TableFieldDefs, "N", adtInteger);
    Cursor->CreateTable();
    Cursor->Refresh();
    const int32_t Offset = Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset;
    for (int32_t N = 0; N < 10; ++N) {
        Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
        SetFieldNull(Cursor->RecordBuffer, 0, false);
        StoreInt32(Cursor->RecordBuffer + Offset, N);
        ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
    }
    // Lets only even values through. The cursor no longer reads the records as stored, and
    // stepping by record number alone would return the odd ones as well.
    Cursor->FilterCallback = [Offset](const void* Record) {
        return LoadInt32(static_cast<const unsigned char*>(Record) + Offset) % 2 == 0;
    };
    std::vector<int32_t> Seen;
    Cursor->SetToBegin();
    while (Cursor->GetRecord(GetModeNext) == GetResultOK) {
        Seen.push_back(LoadInt32(Cursor->RecordBuffer + Offset));
    }
    EXPECT_EQ(Seen, (std::vector<int32_t>{0, 2, 4, 6, 8}));
    // The filter must go before the next part, so that the missing buffer is the only thing left
    // that rules out the stepping.
    Cursor->FilterCallback = nullptr;

    Cursor->SetToBegin();
    Cursor->RecordBuffer = nullptr;
    const int32_t Stepped = NativeErrorOf([&] { Cursor->GetRecord(GetModeNext); });
    // The failed read may have moved the cursor, so the second one starts from the beginning
    // again. Both errors then arise from the same state.
    Cursor->SetToBegin();
    const int32_t General =
        NativeErrorOf([&] { Table->TVDBTableData::GetRecord(Cursor.get(), GetModeNext); });
    EXPECT_NE(Stepped, 0);
    EXPECT_EQ(Stepped, General);
    // Gives the cursor its own buffer back before it is destroyed.
    Cursor->RecordBuffer = Cursor->Buffer.data();
}

// The record count is checked as well, because an answer of false alone would not show that the
// record is still there.
TEST_F(TTempTableTest, UpdatesAndDeletesAnswerFalseAndChangeNothing) {
    ASSERT_TRUE(Insert(7));
    EXPECT_FALSE(Table->UpdateRecord(Cursor.get()));
    EXPECT_FALSE(Table->DeleteRecord(Cursor.get()));
    EXPECT_EQ(Table->InternalGetRecordCount(Cursor.get()), 1);
}

TEST_F(TTempTableTest, CreateTableWithoutFieldsIsRefused) {
    TTestCursor Empty(*Table, Session);
    // The list is cleared explicitly, so the test does not depend on whether a new cursor brings
    // the table's definitions with it.
    Empty.TableFieldDefs.Clear();
    EXPECT_EQ(NativeErrorOf([&] { Table->CreateTable(&Empty); }), 10132);
}

// The first value is 1003 bytes long, well over the field's block size of 64. Saving an empty
// value afterwards only marks the field NULL in the record buffer. The stream keeps its size, so
// the bytes of the old value stay in it without a reference.
TEST_F(TTempTableTest, BlobValuesRoundTripAndAnEmptyValueIsNull) {
    ASSERT_TRUE(Insert(1));
    const std::string Long(1000, 'x');
    WriteBlob(Long + "end");
    EXPECT_FALSE(IsFieldNull(Cursor->RecordBuffer, 1));
    EXPECT_EQ(ReadBlob(), Long + "end");
    const int64_t Size = Table->GetBlobStream()->GetSize();
    WriteBlob("");
    EXPECT_TRUE(IsFieldNull(Cursor->RecordBuffer, 1));
    EXPECT_EQ(Table->GetBlobStream()->GetSize(), Size);  // nothing written
    EXPECT_EQ(ReadBlob(), "");
}

// Carries a value from one record buffer to another without opening a BLOB stream object, as a
// copy between records would. The descriptor has to travel with the data; its UncompressedSize is
// 9, the length of "raw value".
TEST_F(TTempTableTest, RawBlobDataRoundTrips) {
    ASSERT_TRUE(Insert(1));
    WriteBlob("raw value");
    void* Data = nullptr;
    TVDBBlobDescriptor Descriptor;
    Table->GetBlobData(0, 1, Data, Descriptor, Cursor->RecordBuffer);
    ASSERT_NE(Data, nullptr);
    EXPECT_EQ(Descriptor.UncompressedSize, 9);
    std::vector<unsigned char> Other(static_cast<size_t>(Cursor->RecordBufferSize), 0);
    // Stores the value again and puts the new reference into Other, a zeroed buffer that has held
    // no reference before. Data is still the caller's afterwards and is released on the next line.
    Table->SetBlobData(0, 1, Data, Descriptor, Other.data());
    Table->FreeBlobData(Data);
    // ReadBlob follows the reference in the cursor's buffer, so the buffer with the new reference
    // has to be copied there first.
    std::memcpy(Cursor->RecordBuffer, Other.data(), Other.size());
    EXPECT_EQ(ReadBlob(), "raw value");
}

TEST_F(TTempTableTest, ADamagedBlobReferenceIsRefusedBeforeReading) {
    ASSERT_TRUE(Insert(1));
    WriteBlob("value");
    // The field's place in the record holds a 64-bit offset into the table's BLOB stream.
    // Overwriting it gives a reference beyond the end and then a negative one. OpenBlob must
    // refuse the first with 10141, GetBlobData the second with 10509.
    unsigned char* Reference =
        Cursor->RecordBuffer + Cursor->TableFieldDefs.GetFieldDef(1).BufferOffset;
    StoreInt64(Reference, Table->GetBlobStream()->GetSize() + 100);
    EXPECT_EQ(NativeErrorOf([&] { Table->OpenBlob(Cursor.get(), false, 1, 1); }), 10141);
    StoreInt64(Reference, -1);
    void* Data = nullptr;
    TVDBBlobDescriptor Descriptor;
    EXPECT_EQ(
        NativeErrorOf([&] { Table->GetBlobData(0, 1, Data, Descriptor, Cursor->RecordBuffer); }),
        10509);
}

TEST_F(TTempTableTest, EmptyTableStartsAFreshBlobStream) {
    // Emptying used to free the BLOB stream for good, so the next BLOB
    // write failed with a nil pointer.
    ASSERT_TRUE(Insert(1));
    WriteBlob("before");
    // The cursor stays connected while the table is emptied, and the same cursor must be able to
    // insert and write a BLOB afterwards.
    Table->EmptyTable(Cursor.get());
    ExpectEmptyAndWritable("after");
}

TEST_F(TTempTableTest, InMemoryTablesNeverCreateFiles) {
    // Replaces the table from SetUp, which was made with InMemory off.
    Create(true);
    ASSERT_TRUE(Insert(1));
    EXPECT_NE(dynamic_cast<TVDBMemoryStream*>(Table->GetBlobStream()), nullptr);
    // The value of 3,000,000 bytes checks that size alone does not move an in-memory table's BLOB
    // values elsewhere.
    WriteBlob(std::string(3000000, 'm'));
    EXPECT_EQ(ReadBlob().size(), 3000000u);
    EXPECT_FALSE(Table->Records().HasTemporaryFile());
}

// With Force and a connected cursor the call succeeds but the table stays listed. Without Force
// the same connection is an error, 20017. Once the cursor is gone the table can be deleted, and a
// null cursor is accepted for that.
TEST_F(TTempTableTest, DeleteTableWithForceKeepsATableThatCursorsStillUse) {
    Table->DeleteTable(Cursor.get(), true);
    EXPECT_EQ(Database->TableDatas.size(), 1u);
    EXPECT_EQ(NativeErrorOf([&] { Table->DeleteTable(nullptr, false); }), 20017);
    Cursor.reset();
    Table->DeleteTable(nullptr, false);
    EXPECT_TRUE(Database->TableDatas.empty());
}

// A deleted table's object is kept by the database for the next table made
// there; what the next table holds must not depend on what the kept one held.
class TKeptTempTableTest : public TTempTableTest {
protected:
    // Deletes the table (no cursor connected) and takes the database's
    // object for a table of Name, not created yet.
    void DeleteAndTakeNext(const std::string& Name) {
        // A connected cursor would make the deletion fail with 20017. The disconnected one still
        // serves as the argument of DeleteTable and then carries the new name to GetTableData.
        Cursor->Disconnect();
        Table->DeleteTable(Cursor.get(), false);
        Cursor->TableName = Name;
        Table = static_cast<TVDBTemporaryTableData*>(Database->GetTableData(Cursor.get()));
        // The table has no fields yet, so the new cursor starts unconnected. CreateNext connects
        // it once the table has been created. Being new, it also carries over no field definitions
        // from the deleted table.
        Cursor = std::make_unique<TTestCursor>(*Table, Session, TTestCursor::TUnconnected{});
    }
    void CreateNext(const std::function<void(TVDBFieldDefs&)>& AddFields) {
        AddFields(Cursor->TableFieldDefs);
        Cursor->CreateTable();
        Cursor->Connect();
    }
    // Lists what the database shows to its users; a kept object must not appear here.
    std::vector<std::string> Names() {
        std::vector<std::string> List;
        Database->GetTableNames(List);
        return List;
    }
};

TEST_F(TKeptTempTableTest, ADeletedTableLeavesTheListAndServesTheNextEmpty) {
    ASSERT_TRUE(Insert(7));
    WriteBlob("old value");
    const TVDBTemporaryTableData* Old = Table;
    // These steps are those of DeleteAndTakeNext, written out so that the state between deleting
    // and taking back can be checked: no table listed, one object kept.
    Cursor->Disconnect();
    Table->DeleteTable(Cursor.get(), false);
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(Database->KeptCount(), 1u);

    Cursor->TableName = "U";
    Table = static_cast<TVDBTemporaryTableData*>(Database->GetTableData(Cursor.get()));
    Cursor = std::make_unique<TTestCursor>(*Table, Session, TTestCursor::TUnconnected{});
    // The same address shows that the kept object was handed out again and no new one was made.
    // Without this the checks below would say nothing about reuse.
    EXPECT_EQ(Table, Old);
    EXPECT_EQ(Database->KeptCount(), 0u);
    EXPECT_EQ(Names(), std::vector<std::string>{"U"});
    CreateNext([](TVDBFieldDefs& Defs) {
        AddTestField(Defs, "S", adtString, 30);
        AddTestField(Defs, "N", adtInteger);
    });
    ASSERT_EQ(Table->FieldManager->FieldDefs.GetCount(), 2);
    EXPECT_EQ(Table->FieldManager->FieldDefs.GetFieldDef(0).Name, "S");
    EXPECT_EQ(Table->InternalGetRecordCount(Cursor.get()), 0);
    EXPECT_EQ(Table->Records().GetRecordSize(), Table->GetRecordDataSize());
    // The new table has no BLOB field, so the old table's stream must be gone and none made in its
    // place.
    EXPECT_EQ(Table->GetBlobStream(), nullptr);

    // Leaves field 0 NULL and sets only field 1, the reverse of the old table's record. Reading
    // record 0 straight from the record store would show a leftover of the old 7 or of its layout.
    Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
    const TVDBFieldDef& N = Cursor->TableFieldDefs.GetFieldDef(1);
    SetFieldNull(Cursor->RecordBuffer, 1, false);
    StoreInt32(Cursor->RecordBuffer + N.BufferOffset, 41);
    ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
    std::vector<unsigned char> Read(static_cast<size_t>(Cursor->RecordBufferSize));
    Table->Records().ReadRecord(0, Read.data());
    EXPECT_TRUE(IsFieldNull(Read.data(), 0));
    EXPECT_FALSE(IsFieldNull(Read.data(), 1));
    EXPECT_EQ(LoadInt32(Read.data() + N.BufferOffset), 41);
}

// The fields match those of the old table, so the record size does too and the old record store
// may serve again. This is where old records or BLOB values would be most likely to show through.
TEST_F(TKeptTempTableTest, TheSameShapeAgainStartsWithNoRecordsAndNoBlobValues) {
    for (int32_t N = 0; N < 3; ++N) ASSERT_TRUE(Insert(N));
    WriteBlob("old value");
    DeleteAndTakeNext("T2");
    CreateNext([](TVDBFieldDefs& Defs) {
        AddTestField(Defs, "N", adtInteger);
        AddTestField(Defs, "B", adtBlob).BlobBlockSize = 64;
    });
    ExpectEmptyAndWritable("new");
}

TEST_F(TKeptTempTableTest, StoresMadeUnderAnotherMemoryFigureAreMadeAnew) {
    const int32_t RecordSize = Table->Records().GetRecordSize();
    // The record limit comes out as the memory divided by ten record sizes: RecordSize * 10 * 20
    // bytes give 20 records. The figure is changed before the table is taken back, so the stores
    // made under the earlier one no longer fit.
    Database->AvailableMemory = int64_t{RecordSize} * 10 * 20;
    DeleteAndTakeNext("T2");
    CreateNext([](TVDBFieldDefs& Defs) {
        AddTestField(Defs, "N", adtInteger);
        AddTestField(Defs, "B", adtBlob);
    });
    EXPECT_EQ(Table->Records().GetMemoryRecordLimit(), 20);
    // Past the memory part the records go to the file, and read back.
    for (int32_t N = 0; N < 30; ++N) ASSERT_TRUE(Insert(N));
    EXPECT_TRUE(Table->Records().HasTemporaryFile());
    std::vector<unsigned char> Read(static_cast<size_t>(Cursor->RecordBufferSize));
    // Record 25 lies past the 20 records kept in memory, so this read cannot be answered from that
    // part.
    Table->Records().ReadRecord(25, Read.data());
    EXPECT_EQ(LoadInt32(Read.data() + Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset), 25);

    // The next table after one that went to its file starts empty, in memory.
    DeleteAndTakeNext("T3");
    CreateNext([](TVDBFieldDefs& Defs) {
        AddTestField(Defs, "N", adtInteger);
        AddTestField(Defs, "B", adtBlob);
    });
    EXPECT_FALSE(Table->Records().HasTemporaryFile());
    EXPECT_EQ(Table->InternalGetRecordCount(Cursor.get()), 0);
}

TEST_F(TKeptTempTableTest, APageStoreThatHeldIndexPagesIsMadeAnew) {
    // The cursor goes before its database, as in Create. The objects are made anew because only
    // real B-tree indexes put pages into the page store.
    Cursor.reset();
    Database = std::make_unique<TVDBTemporaryDatabaseData>(BTreeIndexFactory());
    Table = new TVDBTemporaryTableData(Database.get(), "T", BTreeIndexFactory());
    Cursor = std::make_unique<TTestCursor>(*Table, Session);
    AddTestField(Cursor->TableFieldDefs, "N", adtInteger);
    Cursor->CreateTable();
    Cursor->Refresh();
    TVDBIndexDef Def;
    Def.Name = "ByN";
    Def.SetColumns({{"N"}, {""}, {""}});
    Cursor->AddIndex(Def);
    for (int32_t N = 0; N < 50; ++N) ASSERT_TRUE(Insert(N));
    // Without pages in the store the final check would hold for a reused store as well and prove
    // nothing.
    ASSERT_FALSE(static_cast<TVDBTemporaryPageManager*>(Table->PageManager)->NeverUsed());
    DeleteAndTakeNext("T2");
    CreateNext([](TVDBFieldDefs& Defs) { AddTestField(Defs, "N", adtInteger); });
    EXPECT_TRUE(static_cast<TVDBTemporaryPageManager*>(Table->PageManager)->NeverUsed());
    EXPECT_EQ(Table->IndexManager->IndexDefs.GetCount(), 0);
}

TEST_F(TKeptTempTableTest, ATableStillInUseIsNotKeptAndOnlyAFewAreKept) {
    // The cursor is still connected, so the object stays a listed table and must not be offered to
    // the next one.
    Table->DeleteTable(Cursor.get(), true);
    EXPECT_EQ(Database->KeptCount(), 0u);
    Cursor.reset();
    Table->DeleteTable(nullptr, false);
    EXPECT_EQ(Database->KeptCount(), 1u);
    std::vector<std::unique_ptr<TTestCursor>> Cursors;
    std::vector<TVDBTemporaryTableData*> Tables;
    for (int32_t I = 0; I < 6; ++I) {
        // Made with new and not through GetTableData, so they leave the kept object alone. With it
        // there are seven candidates in the end, of which the database keeps four.
        Tables.push_back(new TVDBTemporaryTableData(Database.get(), "K" + std::to_string(I),
                                                    TestIndexes()));
        Cursors.push_back(std::make_unique<TTestCursor>(*Tables.back(), Session));
        AddTestField(Cursors.back()->TableFieldDefs, "N", adtInteger);
        Cursors.back()->CreateTable();
    }
    // The deletions below are made without Force and would fail with cursors still connected.
    Cursors.clear();
    for (TVDBTemporaryTableData* Each : Tables) Each->DeleteTable(nullptr, false);
    EXPECT_EQ(Database->KeptCount(), 4u);
    EXPECT_TRUE(Names().empty());
}

// The kept object's field manager serves the next table: what it holds
// (offsets, copy plan, BLOB and AUTOINC counts, counters, defaults) must be
// the next list's alone, whichever list it held before, and a list it
// refuses leaves it as empty as a new one.
TEST_F(TKeptTempTableTest, TheKeptFieldManagerHoldsOnlyTheNextList) {
    struct TShape {
        const char* What;
        // Runs twice per shape, once on a list of its own and once on the cursor's list, so it
        // must produce the same definitions both times.
        std::function<void(TVDBFieldDefs&)> AddFields;
    };
    // The order matters, since each shape is created on what the one before it left behind. Field
    // 1, for example, goes from a counter to absent, then to a BLOB and then to a plain integer.
    const std::vector<TShape> Shapes = {
        {"more fields, a counter",
         [](TVDBFieldDefs& Defs) {
             AddTestField(Defs, "A", adtString, 12);
             AddTestField(Defs, "C", adtAutoIncInteger).AutoincInitialValue = 100;
             AddTestField(Defs, "D", adtLargeInt);
         }},
        {"fewer fields, a default",
         [](TVDBFieldDefs& Defs) {
             TVDBFieldDef& N = AddTestField(Defs, "N", adtInteger);
             N.DefaultValue.SetAsInteger(7);
         }},
        {"a BLOB where the counter was",
         [](TVDBFieldDefs& Defs) {
             AddTestField(Defs, "A", adtString, 3);
             AddTestField(Defs, "B", adtBlob).BlobBlockSize = 64;
         }},
        {"the same names, other types and no default",
         [](TVDBFieldDefs& Defs) {
             AddTestField(Defs, "N", adtString, 40);
             AddTestField(Defs, "C", adtInteger);
         }},
    };
    int32_t Step = 0;
    for (const TShape& Shape : Shapes) {
        SCOPED_TRACE(Shape.What);
        DeleteAndTakeNext("K" + std::to_string(++Step));
        // The yardstick: a list that has had nothing to do with the kept manager. Its offsets are
        // calculated here because it does not go through CreateTable.
        TVDBFieldDefs Fresh;
        Shape.AddFields(Fresh);
        Fresh.CalculateOffsets();
        CreateNext(Shape.AddFields);
        const TVDBBaseFieldManager& Manager = *Table->FieldManager;
        ASSERT_EQ(Manager.FieldDefs.GetCount(), Fresh.GetCount());
        bool Blobs = false, Counters = false;
        for (int32_t I = 0; I < Fresh.GetCount(); ++I) {
            const TVDBFieldDef& Want = Fresh.GetFieldDef(I);
            const TVDBFieldDef& Got = Manager.FieldDefs.GetFieldDef(I);
            EXPECT_EQ(Got.Name, Want.Name);
            EXPECT_EQ(Got.AdvancedType, Want.AdvancedType);
            EXPECT_EQ(Got.Size, Want.Size);
            EXPECT_EQ(Got.BufferOffset, Want.BufferOffset);
            EXPECT_EQ(Got.StoredOffset, Want.StoredOffset);
            EXPECT_EQ(Got.BufferSize, Want.BufferSize);
            EXPECT_EQ(Got.DefaultValue.IsNull(), Want.DefaultValue.IsNull());
            EXPECT_EQ(Got.FieldNo, 0);
            // In the first shape this expects 0, 100, 0. In the later shapes every value must be
            // 0, so a counter left from the first one shows.
            EXPECT_EQ(Manager.LastAutoincValues.at(static_cast<size_t>(I)),
                      Want.IsAutoinc() ? Want.AutoincInitialValue : 0);
            Blobs = Blobs || Want.IsBlob();
            Counters = Counters || Want.IsAutoinc();
        }
        EXPECT_EQ(Manager.HasBlobFields(), Blobs);
        EXPECT_EQ(Manager.HasAutoincFields(), Counters);
        // The record data ends where the last field ends, so its offset plus its size is the whole
        // size.
        EXPECT_EQ(Table->GetRecordDataSize(),
                  Fresh.GetFieldDef(Fresh.GetCount() - 1).BufferOffset +
                      Fresh.GetFieldDef(Fresh.GetCount() - 1).BufferSize);
        // A record goes through the manager's copy plan and back whole.
        Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
        std::memset(Cursor->RecordBuffer, 0, static_cast<size_t>(Table->GetRecordDataSize()));
        const TVDBFieldDef& First = Fresh.GetFieldDef(0);
        SetFieldNull(Cursor->RecordBuffer, 0, false);
        // Three bytes fit the first field of every shape, the smallest being the string of 3. In
        // an integer field they are just raw bytes, which is enough to see whether they come back.
        std::memcpy(Cursor->RecordBuffer + First.BufferOffset, "xyz", 3);
        ASSERT_TRUE(Table->InsertRecord(Cursor.get()));
        std::vector<unsigned char> Read(static_cast<size_t>(Cursor->RecordBufferSize));
        Table->Records().ReadRecord(0, Read.data());
        EXPECT_FALSE(IsFieldNull(Read.data(), 0));
        EXPECT_EQ(std::memcmp(Read.data() + First.BufferOffset, "xyz", 3), 0);
    }

    // A list with a name twice is refused: no fields are left behind for
    // the manager to count, and the next list is taken as usual.
    DeleteAndTakeNext("Refused");
    // The names differ only in case and still count as the same name.
    AddTestField(Cursor->TableFieldDefs, "A", adtInteger);
    AddTestField(Cursor->TableFieldDefs, "a", adtString, 5);
    EXPECT_EQ(NativeErrorOf([&] { Cursor->CreateTable(); }), 10424);
    EXPECT_EQ(Table->FieldManager->FieldDefs.GetCount(), 0);
    EXPECT_TRUE(Table->FieldManager->LastAutoincValues.empty());
    EXPECT_FALSE(Table->FieldManager->HasBlobFields());
    // CreateNext adds to the list the cursor already has, so the refused fields must be removed or
    // the next creation would fail in the same way.
    Cursor->TableFieldDefs.Clear();
    CreateNext([](TVDBFieldDefs& Defs) { AddTestField(Defs, "Z", adtInteger); });
    ASSERT_EQ(Table->FieldManager->FieldDefs.GetCount(), 1);
    EXPECT_EQ(Table->FieldManager->FieldDefs.GetFieldDef(0).Name, "Z");
}

TEST_F(TTempTableTest, ObjectIDsCountUp) {
    const int32_t First = Database->GetNextObjectID();
    EXPECT_EQ(Database->GetNextObjectID(), First + 1);
}

}  // namespace
