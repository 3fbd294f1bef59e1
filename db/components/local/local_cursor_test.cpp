/*
 * Drives a local cursor through whole table and record operations on MEMORY and TEMP databases,
 * and checks error codes, cursor position, buffer contents and the records left behind. A test bed
 * supplies the session and the cursors; cursors taken from one bed without a table name work on
 * one shared table, which is how the conflict tests get two views of a record. Record operations
 * report through LastErrorCode, while table, field and index operations raise an exception whose
 * native code is compared. Within a test the steps build on each other, so their order matters.
 */
#include "db/components/local/local_cursor.h"

#include <gtest/gtest.h>

#include "db/components/local/engine_error.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/table/database_data.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_data.h"
#include "platform/variant/variant.h"

namespace {

// Holds one MEMORY bed, made on first use. Tests of TEMP tables make a bed of their own as a local
// variable, which is gone before TearDown runs.
class LocalCursorTest : public ::testing::Test {
protected:
    // The bed has to go while the engine still runs. Left to the fixture's destructor, it would be
    // destroyed after TearDown, with the engine already stopped.
    void TearDown() override {
        Bed.reset();
        StopLocalEngine();
    }
    TLocalCursorBed& Memory() {
        if (!Bed) Bed = std::make_unique<TLocalCursorBed>("MEMORY");
        return *Bed;
    }
    // People with records 1 Ann, 2 Bob, 3 Cid, open on a first cursor.
    TBufferedCursor& People() {
        // The checks in the loop are EXPECT, not ASSERT, because a failing ASSERT returns without
        // a value and this function must return the cursor.
        TBufferedCursor& C = Memory().NewCursor();
        TLocalCursorBed::CreatePeople(C);
        for (auto [Id, Name] : {std::pair{1, "Ann"}, {2, "Bob"}, {3, "Cid"}}) {
            EXPECT_EQ(TLocalCursorBed::Insert(C, Id, Name), 0);
        }
        return C;
    }
    // Opens the table People made, so People must run first: outside design mode, opening a MEMORY
    // table that does not exist raises an error.
    TBufferedCursor& Second() {
        TBufferedCursor& C = Memory().NewCursor();
        C.OpenWithBuffers();
        return C;
    }

    std::unique_ptr<TLocalCursorBed> Bed;
};

TEST_F(LocalCursorTest, InsertsNavigatesUpdatesAndDeletes) {
    TBufferedCursor& C = People();
    EXPECT_EQ(C.GetRecordCount(), 3);
    EXPECT_EQ(C.Ids(), (std::vector<int32_t>{1, 2, 3}));
    ASSERT_TRUE(C.Seek(2));
    C.BeginEdit();
    ASSERT_EQ(C.LastErrorCode, 0);
    C.KeepBeforeEdit();
    C.SetText(1, "Bea");
    C.PostRecord(false);
    ASSERT_EQ(C.LastErrorCode, 0);
    ASSERT_TRUE(C.Seek(2));
    EXPECT_EQ(C.TextAt(1), "Bea");
    C.DeleteRecord();
    EXPECT_EQ(C.LastErrorCode, 0);
    EXPECT_EQ(C.Ids(), (std::vector<int32_t>{1, 3}));
}

// Two cursors of the process on one table, as two sessions of one file
// would be: the second changes or deletes the record the first edits.
TEST_F(LocalCursorTest, ConflictsWithAnotherCursorGiveTheirCodes) {
    TBufferedCursor& A = People();
    TBufferedCursor& B = Second();
    struct TCase {
        const char* What;
        // Plain function pointers suffice because the lambdas capture nothing. A failing ASSERT
        // inside one leaves only that lambda; the test itself goes on.
        void (*Other)(TBufferedCursor& B);
        bool Delete;
        int32_t Expected;
    } Cases[] = {
        {"post after a change",
         [](TBufferedCursor& B) {
             ASSERT_TRUE(B.Seek(1));
             B.KeepBeforeEdit();
             B.SetText(1, "Changed");
             B.PostRecord(false);
         },
         false, VDBEngineResult::ModifiedOnUpdate},
        {"delete after a change",
         [](TBufferedCursor& B) {
             ASSERT_TRUE(B.Seek(1));
             B.KeepBeforeEdit();
             B.SetText(1, "Again");
             B.PostRecord(false);
         },
         true, VDBEngineResult::ModifiedOnDelete},
        {"post after a delete",
         [](TBufferedCursor& B) {
             ASSERT_TRUE(B.Seek(1));
             B.DeleteRecord();
         },
         false, VDBEngineResult::DeletedOnUpdate},
    };
    // The cases share one table and run in order: record 1 becomes "Changed", then "Again", then
    // is deleted. The deleting case must stay last, since each case begins by seeking record 1.
    for (const TCase& Case : Cases) {
        ASSERT_TRUE(A.Seek(1)) << Case.What;
        A.BeginEdit();
        A.KeepBeforeEdit();
        A.SetText(1, "Mine");
        // Copied after A's own edit and before B acts, so the comparison below shows that the
        // refused operation left "Mine" in the buffer and did not load B's version.
        const std::vector<unsigned char> Mine = A.Buffer;
        Case.Other(B);
        // B's own write must have gone through; otherwise A would meet no conflict and its code
        // would prove nothing.
        ASSERT_EQ(B.LastErrorCode, 0) << Case.What;
        if (Case.Delete) {
            A.DeleteRecord();
        } else {
            A.PostRecord(false);
        }
        EXPECT_EQ(A.LastErrorCode, Case.Expected) << Case.What;
        EXPECT_EQ(A.Buffer, Mine) << Case.What;  // the dataset's buffer is kept
    }
    // The record the others changed was never overwritten.
    EXPECT_FALSE(A.Seek(1));
}

TEST_F(LocalCursorTest, DeletingARecordAnotherCursorDeletedGivesMinusSeven) {
    TBufferedCursor& A = People();
    TBufferedCursor& B = Second();
    // Both cursors take their place before either deletes. Once B has deleted the record, A could
    // no longer seek it and would have nothing to delete.
    ASSERT_TRUE(A.Seek(3));
    ASSERT_TRUE(B.Seek(3));
    B.DeleteRecord();
    A.DeleteRecord();
    EXPECT_EQ(A.LastErrorCode, VDBEngineResult::DeletedOnDelete);
}

TEST_F(LocalCursorTest, AConstraintViolationGivesMinusEightWithItsMessage) {
    TBufferedCursor& C = People();
    // The first insert breaks the rule that Name is not Null, the second repeats ID 2. The count
    // of 3 afterwards shows that neither was stored.
    EXPECT_EQ(TLocalCursorBed::Insert(C, 9, ""), VDBEngineResult::CheckFailed);
    EXPECT_NE(C.LastErrorText.find("'Name' cannot be null"), std::string::npos) << C.LastErrorText;
    EXPECT_EQ(TLocalCursorBed::Insert(C, 2, "Dup"), VDBEngineResult::CheckFailed);
    EXPECT_EQ(C.GetRecordCount(), 3);
    EXPECT_TRUE(C.CheckConstraintsFor(true, false) == false);
}

TEST_F(LocalCursorTest, RecordsOfATemporaryTableAreInsertedButNeverEditedOrDeleted) {
    TLocalCursorBed Temp("TEMP");
    TBufferedCursor& C = Temp.NewCursor("Work");
    TLocalCursorBed::CreatePeople(C, false);
    ASSERT_EQ(TLocalCursorBed::Insert(C, 1, "Ann"), 0);
    ASSERT_TRUE(C.Seek(1));
    C.BeginEdit();
    EXPECT_EQ(C.LastErrorCode, VDBEngineResult::TemporaryUpdate);
    C.DeleteRecord();
    EXPECT_EQ(C.LastErrorCode, VDBEngineResult::TemporaryDelete);
    // The error codes alone would not show that the record survived; the count does.
    EXPECT_EQ(C.GetRecordCount(), 1);
}

// A TEMP table that keeps nothing but its records takes an insert as the
// record store's append alone; one with indexes, counters, BLOB fields or a
// built bitmap keeps them as every insert does. Either way the rows come
// back in the order they went in, each buffer names the record it became,
// and what the table keeps beside the records holds every row.
TEST_F(LocalCursorTest, InsertsIntoATemporaryTableKeepWhatTheTableKeeps) {
    enum class TShape { RecordsOnly, KeyIndex, Counter, Blob, FilteredWalk };
    const struct {
        const char* What;
        TShape Shape;
    } Cases[] = {
        {"records only", TShape::RecordsOnly},
        {"an index", TShape::KeyIndex},
        {"a counter field", TShape::Counter},
        {"a BLOB field", TShape::Blob},
        {"a walk whose filter built a bitmap", TShape::FilteredWalk},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TLocalCursorBed Temp("TEMP");
        TBufferedCursor& C = Temp.NewCursor("Work");
        // The flags are, in order, counter field, BLOB field and key index. The records-only and
        // filtered shapes leave all three false, so those two tables are made alike.
        TLocalCursorBed::CreateIdName(C, {Case.Shape == TShape::Counter, Case.Shape == TShape::Blob,
                                          Case.Shape == TShape::KeyIndex});
        if (Case.Shape == TShape::FilteredWalk) {
            // The walk over the still empty table comes before the inserts, so the bitmap exists
            // when they arrive and each insert has to keep it up to date.
            C.SetFilter("ID > 1");
            ASSERT_EQ(C.Ids(), std::vector<int32_t>{});
        }
        std::vector<TVDBRecordID> Posted;
        for (auto [Id, Name] : {std::pair{3, "Cid"}, {1, "Ann"}, {2, "Bob"}}) {
            ASSERT_EQ(TLocalCursorBed::Insert(C, Id, Name), 0);
            EXPECT_FALSE(C.AtBOF || C.AtEOF);
            EXPECT_EQ(C.GetBufferRecordID(C.RecordBuffer), C.RecordID);
            Posted.push_back(C.RecordID);
        }
        if (Case.Shape == TShape::FilteredWalk) {
            // Of the inserted 3, 1, 2 the filter drops 1, and the rest keep the order of
            // insertion, not of ID.
            EXPECT_EQ(C.Ids(), (std::vector<int32_t>{3, 2}));
            // Without this the read below would miss Ann, and the filtered case would fail against
            // the full lists.
            C.ClearFilter();
        }
        EXPECT_EQ(C.GetRecordCount(), 3);
        std::vector<TVDBRecordID> Read;
        std::vector<std::string> Names;
        C.SetToBegin();
        while (C.GetRecord(GetModeNext) == GetResultOK) {
            Read.push_back(C.RecordID);
            Names.push_back(C.TextAt(1));
            if (Case.Shape == TShape::Counter) {
                // The counter follows insertion, not ID: Cid reads 1, Ann 2 and Bob 3. The record
                // was already added to Read, so its size is the number of the current row.
                EXPECT_EQ(C.IntAt(2), static_cast<int32_t>(Read.size()));
            }
        }
        EXPECT_EQ(Read, Posted);
        EXPECT_EQ(Names, (std::vector<std::string>{"Cid", "Ann", "Bob"}));
        if (Case.Shape == TShape::KeyIndex) {
            C.SetIndexFieldNames(TVDBFieldOrder{{"ID"}, {"ASC"}, {""}});
            EXPECT_EQ(C.Ids(), (std::vector<int32_t>{1, 2, 3}));
        }
    }
}

TEST_F(LocalCursorTest, RenameEdgeCases) {
    TBufferedCursor& Orders = Memory().NewCursor("Orders");
    TLocalCursorBed::CreatePeople(Orders);
    TBufferedCursor& Other = Memory().NewCursor("Other");
    TLocalCursorBed::CreatePeople(Other);
    Other.Close();
    // RenameTable closes the cursor before it checks the names, so even a refused rename leaves it
    // closed.
    EXPECT_EQ(NativeErrorOf([&] { Orders.RenameTable("Orders"); }), 30452);
    EXPECT_FALSE(Orders.Opened);
    // A name that differs from an existing table's only in case counts as taken.
    EXPECT_EQ(NativeErrorOf([&] { Orders.RenameTable("OTHER"); }), 30451);
    EXPECT_EQ(NativeErrorOf([&] { Orders.RenameTable("Other"); }), 30451);
    // A change of case alone is allowed: the test for a taken name is skipped when old and new
    // match without regard to case, and the test for renaming into itself compares exactly.
    Orders.RenameTable("ORDERS");
    EXPECT_EQ(Orders.TableName, "ORDERS");
    EXPECT_TRUE(Memory().Session.TableExists("ORDERS"));
    TBufferedCursor& Missing = Memory().NewCursor("Nowhere");
    EXPECT_EQ(NativeErrorOf([&] { Missing.RenameTable("X"); }), 20134);
    EXPECT_EQ(NativeErrorOf([&] { Missing.DeleteTable(); }), 20132);
    EXPECT_EQ(NativeErrorOf([&] { Missing.EmptyTable(); }), 20133);
}

TEST_F(LocalCursorTest, OpenEdgeCases) {
    TBufferedCursor& C = People();
    ASSERT_TRUE(C.Seek(2));
    C.Open();  // already open: nothing changes
    EXPECT_EQ(C.IntAt(0), 2);
    C.Close();
    C.OpenWithBuffers();
    EXPECT_TRUE(C.AtBOF);
    // The table's records outlive the closing of its cursor; only the position starts afresh.
    EXPECT_EQ(C.GetRecordCount(), 3);

    TBufferedCursor& Missing = Memory().NewCursor("Missing");
    EXPECT_EQ(NativeErrorOf([&] { Missing.Open(); }), 10028);
    EXPECT_FALSE(Memory().Session.TableExists("Missing"));

    // In design mode a missing memory table is made on open and goes on close.
    TBufferedCursor& Designed = Memory().NewCursor("Designed");
    TLocalCursorBed::DefinePeople(Designed);
    Designed.DesignMode = true;
    // Close deletes the table only for a connected design-mode cursor that is also marked InMemory
    // or Temporary, so DesignMode alone would leave the table behind.
    Designed.InMemory = true;
    Designed.OpenWithBuffers();
    EXPECT_TRUE(Memory().Session.TableExists("Designed"));
    Designed.Close();
    EXPECT_FALSE(Memory().Session.TableExists("Designed"));
}

TEST_F(LocalCursorTest, CreatingAnExistingTableReplacesItAndAFailedCreateLeavesNoTable) {
    TBufferedCursor& C = People();
    // Creating over an existing name deletes the old table first, and a table that another cursor
    // still has open is not deleted.
    C.Close();
    TBufferedCursor& Again = Memory().NewCursor();
    TLocalCursorBed::CreatePeople(Again);
    EXPECT_EQ(Again.GetRecordCount(), 0);
    Again.Close();

    TBufferedCursor& Empty = Memory().NewCursor("NoFields");
    // Any native error will do here. What counts is that MakeTable's undo then takes the half-made
    // table off the database's list.
    EXPECT_NE(NativeErrorOf([&] { Empty.CreateTable(); }), 0);
    EXPECT_FALSE(Memory().Session.TableExists("NoFields"));
}

TEST_F(LocalCursorTest, LayoutOfATableWithoutFieldsAndTheNullBitmapOfNineFields) {
    TBufferedCursor& C = Memory().NewCursor("Bare");
    TVDBTableData* Bare = Memory().Session.DatabaseData->CreateTableData(&C);
    // Attaching skips the creation step, which is how a cursor can come to stand on a table with
    // no fields. The data size is then 0, and the key and record buffers hold just their fixed
    // extras, 6 and 7 bytes.
    C.AttachTableData(Bare);
    EXPECT_EQ(C.RecordDataSize, 0);
    EXPECT_EQ(C.KeyBufferSize, 6);
    EXPECT_EQ(C.RecordBufferSize, 7);
    C.Close();

    TBufferedCursor& Nine = Memory().NewCursor("Nine");
    for (int I = 0; I < 9; ++I) {
        TLocalCursorBed::AddField(Nine, "F" + std::to_string(I), adtInteger, 0);
    }
    Nine.CreateTable();
    Nine.OpenWithBuffers();
    // The filler makes any byte that InitRecordBuffer fails to write show up. Nine fields need
    // nine null bits, so two bytes; both are set whole, and byte 2, the first of F0, is cleared.
    std::fill(Nine.Buffer.begin(), Nine.Buffer.end(), 0x55);
    Nine.InitRecordBuffer(Nine.RecordBuffer, false);
    EXPECT_EQ(Nine.NullBitmapSize, 2);
    EXPECT_EQ(Nine.Buffer[0], 0xFF);
    EXPECT_EQ(Nine.Buffer[1], 0xFF);
    EXPECT_EQ(Nine.Buffer[2], 0);
}

TEST_F(LocalCursorTest, CopiesFieldValuesByBytesOrThroughAValue) {
    TBufferedCursor& From = People();
    TBufferedCursor& To = Memory().NewCursor("Wide");
    TLocalCursorBed::AddField(To, "ID", adtInteger, 0);
    TLocalCursorBed::AddField(To, "Name", adtString, 30);
    To.CreateTable();
    To.OpenWithBuffers();
    To.InitRecordBuffer(To.RecordBuffer, false);
    ASSERT_TRUE(From.Seek(2));
    From.CopyFieldValueTo(1, false, 1, To);
    EXPECT_EQ(To.TextAt(1), "Bob");
    From.CopyFieldValueTo(0, true, 0, To);
    EXPECT_EQ(To.IntAt(0), 2);
    From.CopyFieldValueTo(2, false, 0, To);  // the Null memo makes the target Null
    // The target held 2 from the copy before, so -1, the bed's reading of a Null integer, shows
    // that the Null really was copied.
    EXPECT_EQ(To.IntAt(0), -1);
    // Each index is the first one past its table's end: People has fields 0 to 2, Wide 0 and 1.
    // Source and target have separate codes.
    EXPECT_EQ(NativeErrorOf([&] { From.CopyFieldValueTo(3, false, 0, To); }), 10501);
    EXPECT_EQ(NativeErrorOf([&] { From.CopyFieldValueTo(0, false, 2, To); }), 10502);
}

TEST_F(LocalCursorTest, FiltersAndSearches) {
    TBufferedCursor& C = People();
    C.SetFilter("ID > 1");
    EXPECT_EQ(C.Ids(), (std::vector<int32_t>{2, 3}));
    C.ClearFilter();
    EXPECT_EQ(C.Ids(), (std::vector<int32_t>{1, 2, 3}));
    TVDBVariant Value;
    Value.SetAsString("Cid");
    EXPECT_TRUE(C.LocateFieldValue(1, Value));
    EXPECT_EQ(C.IntAt(0), 3);
    Value.SetAsString("Nobody");
    EXPECT_FALSE(C.LocateFieldValue(1, Value));
    // A search that finds nothing leaves the cursor on the record it had.
    EXPECT_EQ(C.IntAt(0), 3);
    // The two flags are ignoring case and matching a beginning: "ann" finds Ann only with the
    // first set, and "B" finds Bob through the second.
    EXPECT_TRUE(C.Locate("Name", TVariant(std::string("ann")), true, false));
    EXPECT_EQ(C.IntAt(0), 1);
    EXPECT_FALSE(C.Locate("Name", TVariant(std::string("ann")), false, false));
    EXPECT_EQ(C.IntAt(0), 1);
    EXPECT_TRUE(C.Locate("Name", TVariant(std::string("B")), false, true));
    EXPECT_EQ(C.IntAt(0), 2);
    // The record-filter handler of the dataset needs no expressions.
    const int32_t Offset = C.TableFieldDefs.GetFieldDef(0).BufferOffset;
    C.FilterCallback = [Offset](const void* Record) {
        int32_t Id = 0;
        std::memcpy(&Id, static_cast<const unsigned char*>(Record) + Offset, sizeof Id);
        return Id != 2;
    };
    // The callback is set by plain assignment, so the bitmap must be reset by hand before the walk
    // can follow the new condition.
    C.ResetRecordBitmap();
    EXPECT_EQ(C.Ids(), (std::vector<int32_t>{1, 3}));
}

TEST_F(LocalCursorTest, IndexDefinitions) {
    TBufferedCursor& C = People();
    TVDBIndexDef ByName;
    ByName.Name = "ByName";
    ByName.SetColumnCount(1);
    ByName.GetColumn(0).FieldName = "Name";
    C.AddIndex(ByName);
    // CreatePeople already gave the table one index, so the added one makes two.
    EXPECT_EQ(C.GetIndexDefs().GetCount(), 2);
    ByName.Name = "BYNAME";
    EXPECT_EQ(NativeErrorOf([&] { C.AddIndex(ByName); }), 20022);
    C.DeleteIndex("byname");
    EXPECT_EQ(NativeErrorOf([&] { C.DeleteIndex("ByName"); }), 20021);
    TVDBFieldOrder Order{{"Name"}, {"DESC"}, {"CASE"}};
    // The index on Name is gone by now, yet the order still works: Cid, Bob, Ann, descending by
    // name.
    C.SetIndexFieldNames(Order);
    EXPECT_EQ(C.Ids(), (std::vector<int32_t>{3, 2, 1}));
}

TEST_F(LocalCursorTest, AutomaticTransactionsCommitOnce) {
    TBufferedCursor& C = People();
    C.StartAutoTransaction();
    C.StartAutoTransaction();
    EXPECT_TRUE(C.AutoTransactionPending);
    C.CommitAutoTransaction();
    EXPECT_FALSE(C.AutoTransactionPending);
    // With nothing pending, a further commit does nothing and raises nothing.
    C.CommitAutoTransaction();
    // The MEMORY database starts no transaction of its own; the session's
    // flag stands for one here.
    Memory().Session.InTransaction = true;
    // Inside a transaction the session already has, the cursor starts none of its own, so none is
    // pending for it to commit.
    C.StartAutoTransaction();
    EXPECT_FALSE(C.AutoTransactionPending);
    Memory().Session.InTransaction = false;
}

}  // namespace
