// The engine dataset over a memory table: properties, the database held by
// the use flags, navigation, record numbers, bookmarks and date field data.
#include "db/components/datasets/vdb_dataset.h"

#include <gtest/gtest.h>

#include <functional>

#include "db/components/database/database_component.h"
#include "db/components/local/local_cursor.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/test_dataset.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"

namespace {

// Adds the set-key state to the test dataset. The state that EnterSetKey returns must be handed
// back to LeaveSetKey, or the dataset stays in dsSetKey.
class TTestTable : public TTestDataSet {
public:
    using TTestDataSet::TTestDataSet;
    // Field writes go to the lookup key, as a table's SetKey does.
    TDataSetState EnterSetKey() {
        // The lookup buffer is chosen before the state changes, so whatever runs in dsSetKey
        // already finds the right KeyBuffer.
        KeyBuffer = KeyBufferOf(kiLookup);
        return SetTempState(dsSetKey);
    }
    void LeaveSetKey(TDataSetState Saved) { RestoreState(Saved); }
};

// Each test gets its own session and a MEMORY table People with three rows. Table starts closed
// and without a database name, so a test has to name the database before it opens.
class VDBDataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartSessionLayer();
        Bed = std::make_unique<TLocalCursorBed>("MEMORY");
        TBufferedCursor& Cursor = Bed->NewCursor("People");
        TLocalCursorBed::DefinePeople(Cursor);
        TLocalCursorBed::AddField(Cursor, "Born", adtDate, 0);
        TLocalCursorBed::AddField(Cursor, "At", adtTime, 0);
        TLocalCursorBed::AddField(Cursor, "Stamp", adtDateTime, 0);
        Cursor.CreateTable();
        Cursor.OpenWithBuffers();
        // The rows go in as 3, 1, 2, so the natural order differs from the ID order. A plain walk
        // gives 3, 1, 2 and a walk over PK gives 1, 2, 3, which shows whether an index is in use.
        for (int32_t Id : {3, 1, 2}) {
            Cursor.BeginInsert();
            Cursor.InitRecordBuffer(Cursor.RecordBuffer, true);
            Cursor.SetInt(0, Id);
            Cursor.SetText(1, "P" + std::to_string(Id));
            TVDBVariant Born;
            // ID 1 gets day 1, the lowest date used here, and the others days after 693594: ID 2
            // gets 693596 and ID 3 gets 693597. The dates thus lie on both sides of 1899-12-30.
            Born.SetAsDateInt(Id == 1 ? 1 : 693594 + Id);
            // Field 3 is Born, after ID, Name and Memo at 0 to 2. Memo and At are never filled,
            // and later tests count on finding them Null.
            Cursor.SetFieldValue(Born, 3, nullptr, false);
            Cursor.PostRecord(true);
        }
        Table.SetName("TablePeople");
    }
    void TearDown() override {
        // The order matters: the dataset lets go of its cursor and database while both still
        // exist, then the bed goes, and the session layer they run on goes last.
        Table.Close();
        Bed.reset();
        StopSessionLayer();
    }

    std::unique_ptr<TLocalCursorBed> Bed;
    TTestTable Table;
};

TEST_F(VDBDataSetTest, PropertiesAndABlankDatabaseName) {
    EXPECT_EQ(Table.GetCurrentVersion(), "5.11 ");
    // Without a database name the opening raises, and the failed attempt leaves no database
    // attached.
    EXPECT_THROW(Table.Open(), EDatabaseError);
    EXPECT_EQ(Table.GetDatabase(), nullptr);
    // The in-memory property and the database name are one setting seen two ways: turning it on
    // writes MEMORY, any other name turns it off, and the comparison ignores letter case, so
    // "memory" turns it on again.
    Table.SetInMemory(true);
    EXPECT_EQ(Table.GetDatabaseName(), "MEMORY");
    Table.SetDatabaseName("Other");
    EXPECT_FALSE(Table.GetInMemory());
    Table.SetDatabaseName("memory");
    EXPECT_TRUE(Table.GetInMemory());
}

TEST_F(VDBDataSetTest, OpeningHoldsTheDatabaseAndClosingGivesItBack) {
    Table.SetDatabaseName("MEMORY");
    Table.Open();
    TVDBDatabase* Db = Table.GetDatabase();
    ASSERT_NE(Db, nullptr);
    EXPECT_TRUE(Db->GetSessionCreated());
    // One open dataset accounts for exactly one reference and one entry in the database's dataset
    // list; both must return to 0 on closing.
    EXPECT_EQ(Db->RefCount, 1);
    EXPECT_EQ(Db->GetDataSetCount(), 1);
    EXPECT_TRUE(Table.GetDBFlag(VDBUseFlag::Open));
    Table.Close();
    EXPECT_EQ(Table.GetDatabase(), nullptr);
    // Db is read after the dataset has let go of it, so this relies on the database object
    // outliving its last reference. With KeepConnections off, as in the next test, it would not.
    EXPECT_EQ(Db->RefCount, 0);
    EXPECT_EQ(Db->GetDataSetCount(), 0);

    // Closing the database closes the dataset on it.
    Table.Open();
    // The same link from the other side: here the database starts the closing and the dataset has
    // to follow.
    Table.GetDatabase()->Close();
    EXPECT_FALSE(Table.Active());
}

TEST_F(VDBDataSetTest, WithoutKeepConnectionTheLastReferenceFreesTheSessionsDatabase) {
    // Set before the opening, so that the database which the session supplies for it reports no
    // kept connection.
    DefaultSession()->KeepConnections = false;
    Table.SetDatabaseName("MEMORY");
    Table.Open();
    TVDBDatabase* Db = Table.GetDatabase();
    EXPECT_FALSE(Db->GetKeepConnection());
    // The dataset's reference comes back while the database closes.
    Db->Close();
    EXPECT_FALSE(Table.Active());
    // The database is still listed although its last reference is gone: that reference came back
    // from inside its own Close, and the object must not be freed while that call is running. The
    // second round is closed from the dataset, and then the list does become empty.
    EXPECT_EQ(DefaultSession()->GetDatabases().size(), 1u);
    Table.Open();
    Table.Close();
    EXPECT_TRUE(DefaultSession()->GetDatabases().empty());
}

TEST_F(VDBDataSetTest, NavigationRecordNumbersAndBookmarks) {
    Table.SetDatabaseName("MEMORY");
    Table.Open();
    EXPECT_EQ(Table.RecordCount(), 3);
    std::vector<int> Ids;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        Ids.push_back(Table.FieldByName("ID")->AsInteger());
    }
    // No index is chosen, so the records come in the order they were inserted.
    EXPECT_EQ(Ids, (std::vector<int>{3, 1, 2}));
    Table.First();
    // Record numbers start at 1 and follow the walking order, not the ID: number 1 is ID 3 and
    // number 2 is ID 1.
    EXPECT_EQ(Table.RecNo(), 1);
    const TBookmark First = Table.GetBookmark();
    Table.Last();
    EXPECT_EQ(Table.RecNo(), 3);
    EXPECT_EQ(Table.FieldByName("Name")->AsString(), "P2");
    const TBookmark Last = Table.GetBookmark();
    EXPECT_EQ(Table.CompareBookmarks(First, Last), -1);
    EXPECT_EQ(Table.CompareBookmarks(Last, First), 1);
    EXPECT_EQ(Table.CompareBookmarks(First, First), 0);
    // Empty bookmarks have a fixed place too: two of them are equal, and an empty one sorts after
    // a real one, whichever side it stands on.
    EXPECT_EQ(Table.CompareBookmarks({}, {}), 0);
    EXPECT_EQ(Table.CompareBookmarks({}, First), 1);
    EXPECT_EQ(Table.CompareBookmarks(First, {}), -1);
    EXPECT_TRUE(Table.BookmarkValid(First));
    Table.GotoBookmark(First);
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 3);
    Table.SetRecNo(2);
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 1);
    // GetCurrentRecord fills a whole record, so the caller's buffer must have the cursor's
    // RecordBufferSize.
    std::vector<uint8_t> Current(static_cast<size_t>(Table.GetCursor()->RecordBufferSize));
    ASSERT_TRUE(Table.GetCurrentRecord(Current.data()));
    int32_t Id = 0;
    // The field is read from the copy passed in, not from the cursor's own buffer, which proves
    // that the copy holds the record the dataset shows.
    ASSERT_TRUE(Table.GetCursor()->GetFieldData(0, &Id, Current.data()));
    EXPECT_EQ(Id, 1);
    Table.Insert();
    // A record being inserted has no number yet, hence -1. Cancel goes back to the record that was
    // current before, number 2.
    EXPECT_EQ(Table.RecNo(), -1);
    Table.Cancel();
    EXPECT_EQ(Table.RecNo(), 2);
}

TEST_F(VDBDataSetTest, ABookmarkOfADeletedRecordSortsBeforeEveryRecord) {
    Table.SetDatabaseName("MEMORY");
    Table.Open();
    Table.First();
    const TBookmark First = Table.GetBookmark();
    Table.Next();
    // Gone marks the middle row, ID 1, so after the deletion there is a living record on either
    // side to compare with.
    const TBookmark Gone = Table.GetBookmark();
    Table.Last();
    const TBookmark Last = Table.GetBookmark();
    Table.GotoBookmark(Gone);
    Table.Delete();
    EXPECT_FALSE(Table.BookmarkValid(Gone));
    // The deleted record once stood after First, yet its bookmark now sorts before it. It still
    // equals itself, and the order of the two living bookmarks is unchanged.
    EXPECT_EQ(Table.CompareBookmarks(Gone, First), -1);
    EXPECT_EQ(Table.CompareBookmarks(Last, Gone), 1);
    EXPECT_EQ(Table.CompareBookmarks(Gone, Gone), 0);
    EXPECT_EQ(Table.CompareBookmarks(First, Last), -1);
    // The dataset stays where it was.
    EXPECT_EQ(Table.RecNo(), 2);
    // After the deletion the rows are 3 and 2, and the dataset stands on the one that followed the
    // deleted row. Comparing bookmarks has to leave it there, although a comparison may need to
    // look records up.
    EXPECT_EQ(Table.FieldByName("ID")->AsInteger(), 2);
}

TEST_F(VDBDataSetTest, DatesReadAndWriteInTheNativeLayout) {
    Table.SetDatabaseName("MEMORY");
    Table.Open();
    TField* Born = Table.FieldByName("Born");
    std::vector<int32_t> Read;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        int32_t Native = 0;
        // The native form of a date is a 32-bit day number, so the buffer passed in must be an
        // int32_t.
        ASSERT_TRUE(Table.GetFieldData(Born, &Native));
        Read.push_back(Native);
    }
    // 0001-01-01 is 1, 1899-12-30 is 693594.
    EXPECT_EQ(Read, (std::vector<int32_t>{693597, 1, 693596}));

    Table.First();
    // A field write needs an edit or insert under way; while browsing it is refused with 10007.
    EXPECT_EQ(NativeErrorOf([&] {
                  int32_t Day = 5;
                  Table.SetFieldData(Born, &Day);
              }),
              10007);
    Table.Edit();
    // The days are the lowest date, 1899-12-30 itself and a day well after it, so an offset
    // mistake on either side of that day would show.
    for (int32_t Day : {1, 693594, 738000}) {
        Table.SetFieldData(Born, &Day);
        int32_t Back = 0;
        ASSERT_TRUE(Table.GetFieldData(Born, &Back));
        EXPECT_EQ(Back, Day);
    }
    // A null source clears the field. A read with a null target copies nothing and only tells
    // whether there is a value, here false.
    Table.SetFieldData(Born, nullptr);
    EXPECT_FALSE(Table.GetFieldData(Born, nullptr));

    TField* At = Table.FieldByName("At");
    // A time is the milliseconds since midnight, from 0 to 86399999, one less than 24 * 3600 *
    // 1000. Back starts at -1 so that a midnight read as 0 can be told from a buffer left
    // untouched.
    for (int32_t Ms : {0, 1, 43200000, 86399999}) {
        Table.SetFieldData(At, &Ms);
        int32_t Back = -1;
        ASSERT_TRUE(Table.GetFieldData(At, &Back));
        EXPECT_EQ(Back, Ms);
    }
    TField* Stamp = Table.FieldByName("Stamp");
    // A timestamp is a double: the day number times 86400000 plus the milliseconds of the day. The
    // three values are day 1 at midnight, 1899-12-30 at 01:00 and day 738000 at noon.
    for (double Native : {86400000.0, 693594.0 * 86400000.0 + 3600000.0, 738000.5 * 86400000.0}) {
        Table.SetFieldData(Stamp, &Native);
        double Back = 0;
        ASSERT_TRUE(Table.GetFieldData(Stamp, &Back));
        EXPECT_DOUBLE_EQ(Back, Native);
    }
    Table.Cancel();
}

// Each service raises its own error code when it is called on a closed dataset, so the code alone
// tells which call failed.
TEST_F(VDBDataSetTest, ServicesWithoutACursorNameTheirPlace) {
    TVDBVariant Value;
    EXPECT_EQ(NativeErrorOf([&] { Table.GetFieldAsVariant(Value, 0, false); }), 10315);
    EXPECT_EQ(NativeErrorOf([&] { Table.SetProjection({"N"}, {"Name"}); }), 10320);
    EXPECT_EQ(NativeErrorOf([&] { Table.IsSortedByFields(); }), 10326);
    EXPECT_EQ(NativeErrorOf([&] { Table.CopyFieldValueTo(0, false, 0, nullptr); }), 10500);
    Table.SetDatabaseName("MEMORY");
    Table.Open();
    // The source is checked before the target. The same null target gave 10500 while Table was
    // closed and gives 10503 now that it is open; a target that exists but is closed gives 10504.
    EXPECT_EQ(NativeErrorOf([&] { Table.CopyFieldValueTo(0, false, 0, nullptr); }), 10503);
    TTestTable Closed;
    EXPECT_EQ(NativeErrorOf([&] { Table.CopyFieldValueTo(0, false, 0, &Closed); }), 10504);
}

TEST_F(VDBDataSetTest, FieldValuesAndAProjectionOverTheSameCursor) {
    Table.SetDatabaseName("MEMORY");
    Table.Open();
    Table.First();
    TVDBVariant Value;
    Table.GetFieldAsVariant(Value, 1, false);
    EXPECT_EQ(Value.GetAsString(), "P3");
    TVDBVariant Memo;
    // The last argument says how the number counts: true over the table's fields, false over the
    // visible ones. Without a projection both give the same field, so this test may mix them.
    Table.GetFieldAsVariant(Memo, 2, true);
    EXPECT_TRUE(Memo.IsNull());
    Table.Edit();
    Value.SetAsString("Renamed");
    Table.SetFieldAsVariant(Value, 1, true);
    EXPECT_EQ(Table.FieldByName("Name")->AsString(), "Renamed");
    const std::string Text = "a memo of some length";
    // The type is taken from the Null read above, so the value written is a memo of the field's
    // own type and the type comparison below means something.
    Memo.SetData(Text.data(), static_cast<int32_t>(Text.size()), Memo.GetDataType(), true);
    Table.SetFieldAsVariant(Memo, 2, false);
    TVDBVariant Read;
    Table.GetFieldAsVariant(Read, 2, true);
    ASSERT_FALSE(Read.IsNull());
    EXPECT_EQ(std::string(static_cast<const char*>(Read.GetDataPointer()),
                          static_cast<size_t>(Read.GetDataSize())),
              Text);
    EXPECT_EQ(Read.GetDataType(), Memo.GetDataType());
    // The edit is dropped before the projection, which reopens the dataset.
    Table.Cancel();

    TVDBCursor* Before = Table.GetCursor();
    Table.SetProjection({"Who", "Born"}, {"Name", "Born"});
    // The projection reopens the dataset over the cursor it already has. HandlesMade staying at 1
    // shows that no second cursor was made and thrown away.
    EXPECT_EQ(Table.GetCursor(), Before);
    EXPECT_EQ(Table.HandlesMade, 1);
    ASSERT_EQ(Table.FieldCount(), 2);
    Table.Last();
    EXPECT_EQ(Table.FieldByName("Who")->AsString(), "P2");
    // A table field left out of the projection cannot be found by name any more, though the cursor
    // still reads it from the table.
    EXPECT_EQ(Table.FindField("ID"), nullptr);
    EXPECT_FALSE(Table.IsSortedByFields());
    // The dataset owns the cursor again: closing frees it.
    Table.Close();
    EXPECT_EQ(Table.GetCursor(), nullptr);
}

// A field read as a value checks its number once: a visible number reads
// the table field it shows, a Null keeps its type, and a bad number of
// either kind raises 10005.
TEST_F(VDBDataSetTest, AFieldReadAsAValueReadsTheTableFieldItsNumberNames) {
    Table.SetDatabaseName("MEMORY");
    Table.Open();
    // From here the two ways of counting differ: visible field 0 is Name and 1 is At, while the
    // table still counts ID 0, Name 1, Memo 2, Born 3, At 4 and Stamp 5.
    Table.SetProjection({"Who", "When"}, {"Name", "At"});
    Table.Last();  // P2
    // The limits are 2 visible and 6 table fields, so 2 and 6 are the first numbers past the end.
    // Number 0 reads "P2" as a visible field but "2", the ID, as a table field.
    const struct {
        int32_t FieldNo;
        bool UseTableFields;
        const char* Expected;  // the text read, "null", or the error code
    } Cases[] = {
        {0, false, "P2"}, {1, true, "P2"},   {0, true, "2"},     {1, false, "null"},
        {4, true, "null"}, {2, false, "10005"}, {-1, false, "10005"}, {6, true, "10005"},
        {-1, true, "10005"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.FieldNo) + (Case.UseTableFields ? " table" : " visible"));
        TVDBVariant Value;
        std::string Read;
        const int32_t Error = NativeErrorOf([&] {
            Table.GetFieldAsVariant(Value, Case.FieldNo, Case.UseTableFields);
            Read = Value.IsNull() ? "null" : Value.GetAsString();
        });
        // An error code of 0 means that nothing was raised, and then the text read is compared
        // instead.
        EXPECT_EQ(Error != 0 ? std::to_string(Error) : Read, Case.Expected);
    }
    TVDBVariant At;
    Table.GetFieldAsVariant(At, 1, false);
    TVDBVariant Typed;
    // A time value made here supplies the expected type, so the test need not name it.
    Typed.SetAsTimeInt(0);
    EXPECT_EQ(At.GetDataType(), Typed.GetDataType());
}

// Reopening for a projection costs a whole opening; lists that show the
// fields as they are shown skip it, and every list that changes a name, the
// order or the set of fields still reopens.
TEST_F(VDBDataSetTest, AProjectionThatChangesNothingLeavesTheDatasetAsItIs) {
    Table.SetDatabaseName("MEMORY");
    Table.Open();
    const std::vector<std::string> All = {"ID", "Name", "Memo", "Born", "At", "Stamp"};
    ASSERT_EQ(Table.FieldCount(), static_cast<int>(All.size()));
    Table.Last();
    TField* Name = Table.FieldByName("Name");
    // A name in another letter case without a display name shows the
    // table field under its own name: nothing changes.
    std::vector<std::string> Lower = All;
    // The display names passed with this list are all empty, so each field falls back to the
    // table's own spelling, ID and not id.
    Lower[0] = "id";
    // The result tells whether the dataset was reopened.
    EXPECT_FALSE(Table.SetProjection(std::vector<std::string>(All.size()), Lower));
    EXPECT_FALSE(Table.SetProjection(All, All));
    // No reopen: the same field objects, still on the last record.
    EXPECT_EQ(Table.FieldByName("Name"), Name);
    EXPECT_EQ(Name->AsString(), "P2");

    struct TCase {
        std::vector<std::string> Display, Fields, Shown;
    };
    // The cases build on each other, each compared with the projection the last one left: a new
    // name, two fields swapped, a shorter list with blank display names, one renamed field, and
    // two fields asking for the same name, where the second becomes ID_1.
    const std::vector<TCase> Changes = {
        {{"ID", "Title", "Memo", "Born", "At", "Stamp"}, All,
         {"ID", "Title", "Memo", "Born", "At", "Stamp"}},
        {{"Name", "ID", "Memo", "Born", "At", "Stamp"},
         {"Name", "ID", "Memo", "Born", "At", "Stamp"},
         {"Name", "ID", "Memo", "Born", "At", "Stamp"}},
        {{"", ""}, {"Name", "Born"}, {"Name", "Born"}},
        {{"Who", "Born"}, {"Name", "Born"}, {"Who", "Born"}},
        {{"ID", "ID"}, {"ID", "Name"}, {"ID", "ID_1"}},
    };
    auto Shown = [&] {
        std::vector<std::string> Names;
        for (int I = 0; I < Table.FieldCount(); ++I) Names.push_back(Table.Fields()[I]->FieldName());
        return Names;
    };
    for (const TCase& Case : Changes) {
        EXPECT_TRUE(Table.SetProjection(Case.Display, Case.Fields)) << Case.Shown[1];
        EXPECT_EQ(Shown(), Case.Shown);
        // The same lists again change nothing, unless a name was renamed
        // for a clash: that one shows under another name than asked, and
        // the reopen gives the same fields again.
        const bool Renamed = Case.Shown.back() == "ID_1";
        EXPECT_EQ(Table.SetProjection(Case.Display, Case.Fields), Renamed) << Case.Shown[1];
        EXPECT_EQ(Shown(), Case.Shown);
    }
    // An unknown field is refused as before.
    EXPECT_ANY_THROW(Table.SetProjection({"X"}, {"Nobody"}));
}

TEST_F(VDBDataSetTest, KeyFieldsOfTheCurrentIndex) {
    Table.SetDatabaseName("MEMORY");
    Table.Open();
    TField* Id = Table.FieldByName("ID");
    TField* Name = Table.FieldByName("Name");
    // In natural order there is no current index, so not even the primary key field counts as an
    // index field.
    EXPECT_FALSE(Table.GetIsIndexField(Id));
    Table.SwitchToIndex("PK");
    EXPECT_TRUE(Table.GetIsIndexField(Id));
    EXPECT_FALSE(Table.GetIsIndexField(Name));
    std::vector<int> Ids;
    // Id was fetched before the switch and is still used here: changing the index moves no field
    // objects, unlike a reopening.
    for (Table.First(); !Table.Eof(); Table.Next()) Ids.push_back(Id->AsInteger());
    EXPECT_EQ(Ids, (std::vector<int>{1, 2, 3}));

    // From here until the state is restored, field data reads and writes the lookup key, so the 2
    // written below changes no record and needs no Edit.
    const TDataSetState Saved = Table.EnterSetKey();
    int32_t Key = 2;
    Table.SetFieldData(Id, &Key);
    int32_t Back = 0;
    EXPECT_TRUE(Table.GetFieldData(Id, &Back));
    EXPECT_EQ(Back, 2);
    try {
        // Only fields of the current index have a place in the lookup key. Name is not part of PK,
        // so the write is refused by name with 20019.
        Table.SetFieldData(Name, "x");
        ADD_FAILURE() << "a field outside the index was taken";
    } catch (const EVDBException& Error) {
        EXPECT_EQ(Error.NativeError, 20019);
        EXPECT_EQ(std::string(Error.what()).rfind("Field Name is not in the current index", 0), 0u);
    }
    // Reached whether or not the write was refused, so the dataset does not stay in dsSetKey for
    // TearDown.
    Table.RestoreState(Saved);
}

}  // namespace

namespace current_buffer {

// The shortcut to the active record buffer answers as GetActiveRecordBuffer
// in every state: browsing a row, past the end, in an edit or insert, with
// the lookup key set, and on an empty dataset.
TEST_F(VDBDataSetTest, TheCurrentRecordBufferIsTheActiveOneInEveryState) {
    Table.SetDatabaseName("MEMORY");
    Table.Open();
    struct TStep {
        // Enter brings the dataset into a state and Leave takes it out again. The steps run in
        // order on one dataset, each starting where the one before left it.
        const char* What;
        std::function<void()> Enter, Leave;
    };
    // Declared outside the steps because one lambda stores the state and another one restores it.
    TDataSetState Saved = dsInactive;
    const TStep Steps[] = {
        {"first row", [&] { Table.First(); }, [] {}},
        {"second row", [&] { Table.Next(); }, [] {}},
        {"past the end", [&] {
             // Last only stands on the last record; it takes the Next after it to run past the
             // end.
             Table.Last();
             Table.Next();
         }, [] {}},
        {"editing", [&] { Table.Edit(); }, [&] { Table.Cancel(); }},
        {"inserting", [&] { Table.Insert(); }, [&] { Table.Cancel(); }},
        {"lookup key", [&] { Saved = Table.EnterSetKey(); }, [&] { Table.LeaveSetKey(Saved); }},
        {"filtered to nothing",
         [&] {
             // The highest ID is 3, so this filter leaves no record.
             Table.SetFilter("ID > 100");
             Table.SetFiltered(true);
         },
         [&] { Table.SetFiltered(false); }},
    };
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.What);
        Step.Enter();
        EXPECT_EQ(Table.CurrentRecordBuffer(), Table.GetActiveRecordBuffer());
        Step.Leave();
    }
    // The last step only switched filtering off and left its text in place, so switching it on
    // again empties the dataset.
    Table.SetFiltered(true);
    EXPECT_TRUE(Table.IsEmpty());
    // Checked against null itself, since two equal but wrong pointers would pass the comparison in
    // the loop.
    EXPECT_EQ(Table.CurrentRecordBuffer(), nullptr);
}

}  // namespace current_buffer
