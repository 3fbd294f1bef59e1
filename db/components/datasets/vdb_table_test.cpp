// The table component on the in-memory database and on a database file:
// opening by name, the definitions it loads, the current index by name and
// by field list.
#include <gtest/gtest.h>

#include "db/components/local/local_cursor.h"
#include "db/components/local/local_engine.h"
#include "db/components/testing/table_test_bed.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/cursor.h"
#include "platform/dataset/field.h"

namespace {

class VDBTableTest : public TTableTestBed {
protected:
    void CreateWindowTable() { TTableTestBed::CreateWindowTable({{2, 1}, {1, 2}, {1, 1}, {3, 1}}); }
};

TEST_P(VDBTableTest, OpensTheTableByNameWithItsFieldsAndIndexes) {
    CreateWindowTable();
    TVDBTable& Table = NewTable("window");
    Table.Open();
    EXPECT_EQ(Table.RecordCount(), 4);
    ASSERT_EQ(Table.FieldCount(), 3);
    EXPECT_EQ(Table.Fields()[0]->FieldName(), "windowID");
    ASSERT_EQ(Table.IndexDefs().Count(), 1);
    EXPECT_EQ(Table.IndexDefs()[0].Name, "IndexName");
    EXPECT_EQ(Table.IndexDefs()[0].Fields, "windowID;ID");
    EXPECT_NE(Table.IndexDefs()[0].Options & ixPrimary, 0u);
    // Opened without an index, the records come in the order they were stored.
    EXPECT_EQ(Column(Table),
              (std::vector<std::string>{"2.1", "1.2", "1.1", "3.1"}));
    EXPECT_EQ(Table.AdvFieldDefs.GetCount(), 3);
    EXPECT_EQ(Table.RestructureFieldDefs.GetCount(), 3);
    EXPECT_EQ(Table.RestructureIndexDefs.GetCount(), 1);
    Table.Close();
    EXPECT_EQ(Table.AdvFieldDefs.GetCount(), 0);
    // The structure stays there to be changed for a restructure.
    EXPECT_EQ(Table.RestructureFieldDefs.GetCount(), 3);
}

TEST_P(VDBTableTest, ABlankOrUnknownTableNameRefusesToOpen) {
    CreateWindowTable();
    TVDBTable& Blank = NewTable("  ");
    try {
        Blank.Open();
        FAIL() << "a blank table name opened";
    } catch (const EDatabaseError& Error) {
        EXPECT_NE(std::string(Error.what()).find("Missing TableName property"), std::string::npos);
    }
    EXPECT_FALSE(Blank.Active());
    TVDBTable& Unknown = NewTable("nosuch");
    EXPECT_ANY_THROW(Unknown.Open());
    EXPECT_FALSE(Unknown.Active());
    EXPECT_EQ(Unknown.GetDatabase(), nullptr);
}

TEST_P(VDBTableTest, FieldAndIndexDefinitionsLoadWithoutOpening) {
    CreateWindowTable();
    TVDBTable& Table = NewTable("window");
    Table.FieldDefs().Updated = false;
    Table.UpdateFieldDefs();
    EXPECT_EQ(Table.FieldDefs().Count(), 3);
    Table.UpdateIndexDefs();
    ASSERT_EQ(Table.IndexDefs().Count(), 1);
    EXPECT_EQ(Table.IndexDefs()[0].Fields, "windowID;ID");
    EXPECT_FALSE(Table.Active());
    // Nothing keeps the database once the definitions are in.
    EXPECT_EQ(Table.GetDatabase(), nullptr);
}

TEST_P(VDBTableTest, IndexFieldNamesFindTheIndexThatServesThem) {
    CreateWindowTable();
    TVDBTable& Table = NewTable("window");
    Table.SetIndexFieldNames("windowID;ID");
    Table.Open();
    EXPECT_EQ(Table.GetCursor()->IndexName, "IndexName");
    EXPECT_EQ(Column(Table),
              (std::vector<std::string>{"1.1", "1.2", "2.1", "3.1"}));
    // The leading field alone is served by the same index.
    Table.SetIndexFieldNames("windowID");
    EXPECT_EQ(Table.GetCursor()->IndexName, "IndexName");
    // No index leads with Text: the framework's refusal, and the index
    // stays as it was.
    EXPECT_THROW(Table.SetIndexFieldNames("Text"), EDatabaseError);
    EXPECT_EQ(Table.GetIndexFieldNames(), "windowID");
    EXPECT_EQ(Table.GetCursor()->IndexName, "IndexName");
}

TEST_P(VDBTableTest, AFieldListNoIndexServesRefusesToOpen) {
    CreateWindowTable();
    TVDBTable& Table = NewTable("window");
    Table.SetIndexFieldNames("ID");
    EXPECT_THROW(Table.Open(), EDatabaseError);
    EXPECT_FALSE(Table.Active());
}

TEST_P(VDBTableTest, IndexNameAndIndexFieldNamesReadBackOnlyTheLastOneSet) {
    CreateWindowTable();
    TVDBTable& Table = NewTable("window");
    Table.SetIndexName("IndexName");
    EXPECT_EQ(Table.GetIndexName(), "IndexName");
    EXPECT_EQ(Table.GetIndexFieldNames(), "");
    Table.SetIndexFieldNames("windowID;ID");
    EXPECT_EQ(Table.GetIndexName(), "");
    EXPECT_EQ(Table.GetIndexFieldNames(), "windowID;ID");
    Table.Open();
    Table.SetIndexName("IndexName");
    EXPECT_EQ(Table.GetIndexFieldNames(), "");
    EXPECT_EQ(Table.GetCursor()->IndexName, "IndexName");
    // An empty field list is the natural order again.
    Table.SetIndexFieldNames("");
    EXPECT_EQ(Table.GetIndexName(), "");
    EXPECT_EQ(Table.GetCursor()->IndexName, "");
    EXPECT_EQ(Column(Table).front(), "2.1");
}

TEST_P(VDBTableTest, TheTableNameChangesOnlyWhileClosed) {
    CreateWindowTable();
    TVDBTable& Table = NewTable("window");
    Table.Open();
    EXPECT_THROW(Table.SetTableName("other"), EDatabaseError);
    EXPECT_EQ(Table.GetTableName(), "window");
    Table.Close();
    Table.SetTableName("other");
    EXPECT_EQ(Table.GetTableName(), "other");
}

TEST_P(VDBTableTest, AnotherTableNameLoadsThatTablesDefinitions) {
    CreateWindowTable();
    CreateTable("Plain", {{"A", adtInteger}, {"B", adtString, 5}}, {}, {{Int(7), Text("x")}});
    TVDBTable& Table = NewTable("window");
    Table.SetIndexFieldNames("windowID");
    Table.Open();
    Table.Close();
    Table.SetIndexFieldNames("");
    Table.SetTableName("Plain");
    Table.Open();
    ASSERT_EQ(Table.FieldCount(), 2);
    EXPECT_EQ(Table.Fields()[0]->FieldName(), "A");
    EXPECT_EQ(Table.IndexDefs().Count(), 0);
    EXPECT_EQ(Column(Table, "B"), (std::vector<std::string>{"x"}));
}

// Opening reads the field definitions once, while the cursor is made; the
// definitions held from before (read while closed, or from an earlier
// opening) never stand in for them.
TEST_P(VDBTableTest, OpeningReadsTheDefinitionsTheTableHasNow) {
    CreateTable("Plain", {{"A", adtInteger}}, {}, {{Int(1)}});
    TVDBTable& Table = NewTable("Plain");
    Table.FieldDefs().Updated = false;
    Table.UpdateFieldDefs();
    ASSERT_EQ(Table.FieldDefs().Count(), 1);
    CreateTable("Plain", {{"A", adtInteger}, {"B", adtString, 5}}, {}, {{Int(2), Text("y")}});
    Table.Open();
    ASSERT_EQ(Table.FieldCount(), 2);
    EXPECT_EQ(Column(Table, "B"), (std::vector<std::string>{"y"}));
    Table.Close();
    CreateTable("Plain", {{"C", adtString, 5}, {"A", adtInteger}, {"B", adtString, 5}}, {},
                {{Text("z"), Int(3), Text("w")}});
    Table.Open();
    ASSERT_EQ(Table.FieldCount(), 3);
    EXPECT_EQ(Table.Fields()[0]->FieldName(), "C");
    EXPECT_EQ(Column(Table, "C"), (std::vector<std::string>{"z"}));
    EXPECT_EQ(Table.AdvFieldDefs.GetCount(), 3);
}

TEST_P(VDBTableTest, ExistsAnswersWithoutEverRaising) {
    CreateWindowTable();
    TVDBTable& Table = NewTable("window");
    EXPECT_TRUE(Table.GetExists());
    EXPECT_EQ(Table.GetDatabase(), nullptr);
    Table.SetTableName("nosuch");
    EXPECT_FALSE(Table.GetExists());
    Table.SetTableName("window");
    Table.Open();
    EXPECT_TRUE(Table.GetExists());
    Table.Close();
    // A blank database name is not even looked up.
    TVDBTable& Unbound = NewTable("window");
    Unbound.SetDatabaseName("");
    EXPECT_FALSE(Unbound.GetExists());
    // An alias no database has is an error inside, and answers false.
    TVDBTable& Lost = NewTable("window");
    Lost.SetDatabaseName("NoSuchAlias");
    EXPECT_FALSE(Lost.GetExists());
}

TEST_P(VDBTableTest, TemporaryMovesTheTableIntoTheTemporaryDatabase) {
    TVDBTable& Table = NewTable("scratch");
    Table.SetTemporary(true);
    EXPECT_EQ(Table.GetDatabaseName(), "TEMP");
    EXPECT_TRUE(Table.GetTemporary());
}

// A missing table of the temporary database is made from the component's
// definitions when it opens only while forms are designed. Otherwise the
// opening refuses it, and a table that is there opens with the definitions
// it has, whatever the component carries.
TEST_P(VDBTableTest, AMissingTemporaryTableIsMadeOnOpeningOnlyInDesignMode) {
    TVDBTable& Missing = NewTable("scratch_missing");
    Missing.SetTemporary(true);
    Missing.FieldDefs().Add("A", ftInteger);
    EXPECT_ANY_THROW(Missing.Open());
    EXPECT_FALSE(Missing.Active());
    EXPECT_FALSE(Missing.GetExists());

    TVDBTable& Kept = NewTable("scratch_kept");
    Kept.SetTemporary(true);
    Kept.FieldDefs().Add("A", ftInteger);
    Kept.FieldDefs().Add("Name", ftString, 12);
    Kept.CreateTable();
    TVDBTable& Other = NewTable("scratch_kept");
    Other.SetTemporary(true);
    Other.FieldDefs().Add("X", ftFloat);
    Other.Open();
    ASSERT_EQ(Other.FieldCount(), 2);
    EXPECT_EQ(Other.Fields()[0]->FieldName(), "A");
    EXPECT_EQ(Other.Fields()[1]->FieldName(), "Name");
    Other.Close();

    struct TDesignMode {
        TDesignMode() { SetDesignTimeMode(true); }
        ~TDesignMode() { SetDesignTimeMode(false); }
    } Designing;
    TVDBTable& Designed = NewTable("scratch_designed");
    Designed.SetTemporary(true);
    Designed.FieldDefs().Add("A", ftInteger, 0, true);
    Designed.FieldDefs().Add("Name", ftString, 12);
    Designed.IndexDefs().Add("ByA", "A", ixPrimary);
    Designed.Open();
    ASSERT_EQ(Designed.FieldCount(), 2);
    EXPECT_EQ(Designed.Fields()[1]->FieldName(), "Name");
    ASSERT_EQ(Designed.IndexDefs().Count(), 1);
    EXPECT_EQ(Designed.IndexDefs()[0].Fields, "A");
    Designed.Append();
    Designed.Fields()[0]->SetAsInteger(7);
    Designed.Post();
    EXPECT_EQ(Designed.RecordCount(), 1);
}

TEST_P(VDBTableTest, TheLastAutoincValueOfThisSessionsInserts) {
    CreateTable("Counter", {{"N", adtAutoInc}, {"Name", adtString, 10}}, {}, {});
    TVDBTable& Table = NewTable("Counter");
    Table.Open();
    for (const char* Name : {"a", "b", "c"}) {
        Table.Append();
        Table.FieldByName("Name")->SetAsString(Name);
        Table.Post();
    }
    Table.Last();
    const int64_t Last = Table.FieldByName("N")->AsInteger();
    EXPECT_GT(Last, 0);
    EXPECT_EQ(Table.GetLastAutoincValue("N"), Last);
    EXPECT_THROW(Table.GetLastAutoincValue("Nope"), EDatabaseError);
    Table.Close();
    EXPECT_ANY_THROW(Table.GetLastAutoincValue("N"));
}

TEST_P(VDBTableTest, ATableOfAReadOnlyDatabaseOpensReadOnly) {
    if (!OnDisk()) GTEST_SKIP() << "only a database component is read-only";
    CreateWindowTable();
    // The file must not be open writable in the process already.
    Bed.reset();
    Db->SetReadOnly(true);
    TVDBTable& Table = NewTable("window");
    Table.Open();
    EXPECT_TRUE(Table.ReadOnly);
    EXPECT_TRUE(Table.GetCursor()->ReadOnly);
    EXPECT_FALSE(Table.CanModify());
    EXPECT_ANY_THROW(Table.Edit());
    EXPECT_EQ(Table.State(), dsBrowse);
}

// Temporary files: always off for the in-memory database; for a database
// component the program placed, its setting rules and not the table's.
TEST_P(VDBTableTest, TheCursorKeepsTemporaryDataAsTheDatabaseSays) {
    CreateWindowTable();
    TVDBTable& Table = NewTable("window");
    Table.DisableTempFiles = true;
    Table.SetExclusive(true);
    Table.Open();
    auto* Cursor = dynamic_cast<TVDBLocalCursor*>(Table.GetCursor());
    ASSERT_NE(Cursor, nullptr);
    EXPECT_TRUE(Cursor->Exclusive);
    EXPECT_EQ(Cursor->InMemory, !OnDisk());
    EXPECT_EQ(Cursor->DisableTempFiles, !OnDisk());
    Table.Close();
    if (!OnDisk()) return;
    Db->DisableTempFiles = true;
    Table.DisableTempFiles = false;
    Table.Open();
    EXPECT_TRUE(dynamic_cast<TVDBLocalCursor*>(Table.GetCursor())->DisableTempFiles);
}

TEST_P(VDBTableTest, GivenIndexDefinitionsAreCopiedAndMarkedForStoring) {
    TVDBTable& Table = NewTable("window");
    EXPECT_FALSE(Table.GetStoreDefs());
    TIndexDefs Given;
    TIndexDef& Index = Given.Add("IndexName", "windowID;ID", ixPrimary);
    Index.CaseInsFields = "windowID;ID";
    Table.SetIndexDefs(Given);
    EXPECT_TRUE(Table.GetStoreDefs());
    Index.Name = "changed";
    ASSERT_EQ(Table.IndexDefs().Count(), 1);
    EXPECT_EQ(Table.IndexDefs()[0].Name, "IndexName");
    EXPECT_EQ(Table.IndexDefs()[0].CaseInsFields, "windowID;ID");
}

INSTANTIATE_TEST_SUITE_P(Databases, VDBTableTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
