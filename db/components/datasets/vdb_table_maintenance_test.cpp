// Table maintenance through the table component, on the in-memory database
// and on a database file: create, empty, indexes, import, copy and
// restructure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db/components/datasets/create_table_defs.h"
#include "db/components/datasets/table_maintenance_errors.h"
#include "db/components/local/definition_conversions.h"
#include "db/components/testing/table_test_bed.h"
#include "db/components/ui/headless_user_interface.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/system/table_lock_manager.h"
#include "platform/dataset/fields.h"
#include "platform/dataset/memory_dataset.h"

namespace {

// Checks each structural change by its return value or native error code, by the log it writes,
// and by the rows and table names found in the database afterwards. CreatePlants stores the three
// rows that PlantRows spells out, Rows reads a table back as sorted text, and TableNames lists
// what the database holds, so a lost record or a leftover table shows in one comparison. Most
// bodies run once with false, the memory database, and once with true, a database file. The last
// suite needs the table locks of a file and runs with true alone.
class TableMaintenanceTest : public TTableTestBed {
protected:
    // Plants: ID integer (primary index), Name string(20); rows 1 "Anna", 2
    // "Bert", 3 "Cleo".
    void CreatePlants() {
        CreateTable("Plants", {{"ID", adtInteger}, {"Name", adtString, 20}}, {{"PK", {"ID"}, true}},
                    {{Int(1), Text("Anna")}, {Int(2), Text("Bert")}, {Int(3), Text("Cleo")}});
    }
    // "ID=Name" of every record, in key order when the table has one.
    static std::vector<std::string> Rows(TVDBTable& Table, const std::string& NameField = "Name") {
        // Leaves the table open or closed as it was found, so a test may call this in either
        // state. An open table does lose its position, because the loop runs to the end.
        const bool WasActive = Table.Active();
        if (!WasActive) Table.Open();
        std::vector<std::string> Result;
        for (Table.First(); !Table.Eof(); Table.Next()) {
            Result.push_back(Table.FieldByName("ID")->AsString() + "=" +
                             Table.FieldByName(NameField)->AsString());
        }
        if (!WasActive) Table.Close();
        // Sorting as text makes the result independent of the current index. It also puts "10="
        // before "2=", so expected lists must be in text order.
        std::sort(Result.begin(), Result.end());
        return Result;
    }
    std::vector<std::string> TableNames() {
        // Asks the database itself and not a table component, so a working table left behind by a
        // failed operation would appear as an extra name. Each OpenDatabase is paired with a
        // CloseDatabase.
        TVDBDatabase* Database = DefaultSession()->OpenDatabase(Alias);
        std::vector<std::string> Names;
        Database->GetTableNames(Names);
        DefaultSession()->CloseDatabase(Database);
        std::sort(Names.begin(), Names.end());
        return Names;
    }
    static int32_t CodeOf(const std::function<void()>& Action) { return NativeErrorOf(Action); }

    const std::vector<std::string> PlantRows = {"1=Anna", "2=Bert", "3=Cleo"};
};

TEST_P(TableMaintenanceTest, CreateTableFromFieldDefsOnly) {
    TVDBTable& Table = NewTable("Fresh");
    Table.FieldDefs().Add("ID", ftInteger, 0, true);
    Table.FieldDefs().Add("Name", ftString, 30);
    Table.FieldDefs().Add("Key", ftGuid);
    Table.IndexDefs().Add("PK", "ID", ixPrimary);
    Table.CreateTable();
    EXPECT_TRUE(Table.GetExists());
    // Creating the table also fills the advanced definitions from the plain ones. The GUID field
    // was added without a size and gets 38, the length of a GUID as text: 32 digits, 4 hyphens and
    // 2 braces. The index was added without a size limit and gets "20".
    EXPECT_EQ(Table.AdvFieldDefs.GetCount(), 3);
    EXPECT_EQ(Table.AdvFieldDefs.GetItem(2).Size, 38);
    EXPECT_EQ(Table.AdvIndexDefs.GetItem(0).MaxIndexedSizes, "20");

    Table.Open();
    ASSERT_EQ(Table.FieldCount(), 3);
    EXPECT_EQ(Table.FieldByName("Name")->Size(), 30);
    Table.AppendRecord({TVariant(7), TVariant("Ada")});
    ASSERT_NE(Table.IndexDefs().Find("PK"), nullptr);
    EXPECT_EQ(Table.IndexDefs().Find("PK")->Fields, "ID");
    // The key is enforced: a second record with the same ID is refused.
    EXPECT_ANY_THROW(Table.AppendRecord({TVariant(7), TVariant("Bob")}));
    // The refused record may still be pending in the insert state. Cancel drops it, so that Close
    // has nothing left to store.
    Table.Cancel();
    Table.Close();
    EXPECT_EQ(Rows(Table), std::vector<std::string>{"7=Ada"});
}

TEST_P(TableMaintenanceTest, AStringOfSizeZeroIsRefusedAndNothingIsCreated) {
    TVDBTable& Table = NewTable("Fresh");
    Table.FieldDefs().Add("Name", ftString, 0);
    // Adding the definition with size 0 raises nothing. The size is checked only when the table is
    // created, and before anything is stored.
    EXPECT_EQ(CodeOf([&] { Table.CreateTable(); }), VDBError::CreateTableFieldSizeInvalid);
    EXPECT_FALSE(Table.GetExists());
}

TEST_P(TableMaintenanceTest, StructuralChangesAreRefusedInATransaction) {
    if (!OnDisk()) GTEST_SKIP() << "the MEMORY database keeps no transactions";
    CreatePlants();
    TVDBDatabase* Database = DefaultSession()->OpenDatabase(Alias);
    Database->StartTransaction();
    TVDBTable& Fresh = NewTable("Fresh");
    Fresh.FieldDefs().Add("ID", ftInteger);
    // Each operation has an error code of its own, so a refusal for another reason, such as a
    // missing table, would fail the comparison. The arguments are valid for the same reason: only
    // the transaction stands in the way.
    EXPECT_EQ(CodeOf([&] { Fresh.CreateTable(); }), VDBError::CreateTableInTransaction);
    TVDBTable& Plants = NewTable("Plants");
    EXPECT_EQ(CodeOf([&] { Plants.DeleteTable(); }), VDBError::DeleteTableInTransaction);
    EXPECT_EQ(CodeOf([&] { Plants.RenameTable("Other"); }), VDBError::RenameTableInTransaction);
    EXPECT_EQ(CodeOf([&] { Plants.RenameField("Name", "Label"); }),
              VDBError::RenameFieldInTransaction);
    EXPECT_EQ(CodeOf([&] { Plants.AddIndex("ByName", "Name", "", "", 0); }),
              VDBError::AddIndexInTransaction);
    EXPECT_EQ(CodeOf([&] { Plants.DeleteIndex("PK"); }), VDBError::DeleteIndexInTransaction);
    std::string Log;
    EXPECT_EQ(CodeOf([&] { Plants.RestructureTable(Log); }), VDBError::RestructureInTransaction);
    Database->Rollback();
    DefaultSession()->CloseDatabase(Database);
    // After the rollback the names and rows are compared as a whole, which shows that none of the
    // refused calls did part of its work first.
    EXPECT_FALSE(Fresh.GetExists());
    EXPECT_EQ(TableNames(), std::vector<std::string>{"Plants"});
    EXPECT_EQ(Rows(Plants), PlantRows);
}

TEST_P(TableMaintenanceTest, DeleteEmptyAndRename) {
    CreatePlants();
    TVDBTable& Plants = NewTable("Plants");
    Plants.Open();
    // An open table is not emptied.
    EXPECT_THROW(Plants.EmptyTable(), EDatabaseError);
    // The count is read through the table that is still open: the refusal came before a record was
    // removed and did not close the table.
    EXPECT_EQ(Plants.RecordCount(), 3);
    Plants.Close();
    Plants.RenameTable("Flowers");
    // The component follows its table to the new name, so the later calls through Plants reach
    // "Flowers" without setting the name again.
    EXPECT_EQ(Plants.GetTableName(), "Flowers");
    EXPECT_EQ(TableNames(), std::vector<std::string>{"Flowers"});
    EXPECT_EQ(Rows(Plants), PlantRows);
    Plants.EmptyTable();
    EXPECT_EQ(Rows(Plants), std::vector<std::string>{});
    Plants.Open();
    Plants.DeleteTable();  // closes first
    EXPECT_FALSE(Plants.Active());
    EXPECT_TRUE(TableNames().empty());
}

TEST_P(TableMaintenanceTest, RenameFieldKeepsTheValues) {
    CreatePlants();
    TVDBTable& Plants = NewTable("Plants");
    Plants.RenameField("Name", "Label");
    // The rename leaves the component closed and without exclusive use, so it keeps no hold on the
    // table that could hinder the next open.
    EXPECT_FALSE(Plants.Active());
    EXPECT_FALSE(Plants.GetExclusive());
    EXPECT_EQ(Rows(Plants, "Label"), PlantRows);
}

TEST_P(TableMaintenanceTest, AddIndexChecksItsArgumentsAndAddsTheIndex) {
    CreatePlants();
    TVDBTable& Plants = NewTable("Plants");
    // The three refusals differ in one argument each: no name, no fields, and a field the table
    // does not have. The name "ByName" stays free for the call that succeeds.
    EXPECT_EQ(CodeOf([&] { Plants.AddIndex("", "Name", "", "", 0); }),
              VDBError::AddIndexNameInvalid);
    EXPECT_EQ(CodeOf([&] { Plants.AddIndex("ByName", "", "", "", 0); }),
              VDBError::AddIndexNoFields);
    EXPECT_EQ(CodeOf([&] { Plants.AddIndex("ByName", "Nope", "", "", 0); }),
              VDBError::IndexFieldMissing);
    // The fourth argument names the descending fields. The case-insensitive option applies to the
    // index as a whole: no field list for it is passed, yet the definition read back lists Name.
    Plants.AddIndex("ByName", "Name", "", "Name", ixCaseInsensitive);
    Plants.UpdateIndexDefs();
    const TIndexDef* Added = Plants.IndexDefs().Find("ByName");
    ASSERT_NE(Added, nullptr);
    EXPECT_EQ(Added->DescFields, "Name");
    EXPECT_EQ(Added->CaseInsFields, "Name");

    // On the open table the table's own cursor takes it.
    Plants.Open();
    Plants.AddIndex("ByNameID", "Name;ID", "", "", ixUnique);
    // The new index can be chosen without reopening the table. It is ascending and so starts at
    // "Anna", where the descending ByName would start at "Cleo".
    Plants.SetIndexName("ByNameID");
    Plants.First();
    EXPECT_EQ(Plants.FieldByName("Name")->AsString(), "Anna");
    Plants.Close();
    Plants.DeleteIndex("ByName");
    Plants.UpdateIndexDefs();
    EXPECT_EQ(Plants.IndexDefs().Find("ByName"), nullptr);
    EXPECT_NE(Plants.IndexDefs().Find("ByNameID"), nullptr);
}

TEST_P(TableMaintenanceTest, ImportFromAMemoryDataSet) {
    TMemoryDataSet Source;
    Source.FieldDefs().Add("ID", ftInteger);
    Source.FieldDefs().Add("Name", ftString, 20);
    Source.Open();
    // The third record repeats ID 2. The primary index refuses it, the import logs it as record
    // #3, counting from one, and goes on, so "Cleo" still arrives.
    for (auto [Id, Name] : std::vector<std::pair<int, const char*>>{
             {1, "Anna"}, {2, "Bert"}, {2, "Twice"}, {3, "Cleo"}}) {
        Source.AppendRecord({TVariant(Id), TVariant(Name)});
    }
    TIndexDefs Indexes;
    // An index definition without a name is accepted for the primary key and is stored as
    // "idxPrimaryKey". The one named "Odd" has no fields and is skipped with a log entry instead
    // of ending the import.
    Indexes.Add("", "ID", ixPrimary);
    Indexes.Add("Odd", "", 0);
    TVDBTable& Imported = NewTable("Imported");
    std::string Log;
    // False means that something was left out, not that nothing was imported: three of the four
    // records are in the table afterwards.
    EXPECT_FALSE(Imported.ImportTable(Source, Log, &Indexes));
    // A backward search that starts at position 0 can only match there, so this tests the
    // beginning of the log. The engine's own error text follows and is left open, which is why the
    // ending is checked separately.
    EXPECT_EQ(Log.rfind("Cannot import index 'Odd'. Index type is not supported, index skipped"
                        "Error importing table. Cannot copy data due to error: "
                        "Error copying table \"Imported\". Record #3 was not imported due to "
                        "error: ",
                        0),
              0u)
        << Log;
    EXPECT_EQ(Log.substr(Log.size() - 6), "\r\n\r\n\r\n");
    EXPECT_FALSE(Imported.Active());
    EXPECT_EQ(Rows(Imported), PlantRows);
    Imported.UpdateIndexDefs();
    ASSERT_NE(Imported.IndexDefs().Find("idxPrimaryKey"), nullptr);
    EXPECT_TRUE(Imported.IndexDefs().Find("idxPrimaryKey")->Options & ixPrimary);
}

TEST_P(TableMaintenanceTest, ImportFromAnEngineTableTakesItsDefinitions) {
    CreatePlants();
    TVDBTable& Plants = NewTable("Plants");
    Plants.AddIndex("ByName", "Name", "", "", 0);
    Plants.Open();
    TVDBTable& Imported = NewTable("Imported");
    std::string Log;
    // No index list is passed this time. PK and ByName are taken from the source, which can supply
    // them because it is a table of the engine.
    EXPECT_TRUE(Imported.ImportTable(Plants, Log));
    EXPECT_EQ(Log, "");
    EXPECT_EQ(Rows(Imported), PlantRows);
    Imported.UpdateIndexDefs();
    EXPECT_NE(Imported.IndexDefs().Find("PK"), nullptr);
    EXPECT_NE(Imported.IndexDefs().Find("ByName"), nullptr);
}

TEST_P(TableMaintenanceTest, CopyIntoAnExistingTable) {
    CreatePlants();
    // The destination has no index and one row that Plants lacks, so a refused copy and a
    // completed overwrite cannot be confused.
    CreateTable("Copy", {{"ID", adtInteger}, {"Name", adtString, 20}}, {}, {{Int(9), Text("Old")}});
    TVDBTable& Plants = NewTable("Plants");
    std::string Log;
    bool Continue = true;
    // The sixth argument chooses how a refusal arrives: with true the call returns false and
    // writes the log, without it the call raises, as the next one does. The seventh allows an
    // existing table to be overwritten.
    EXPECT_FALSE(Plants.CopyTable("Copy", Log, Continue, "", "", true, false));
    EXPECT_EQ(Log.rfind("Table '" + Alias + ".Copy' already exists", 0), 0u) << Log;
    EXPECT_EQ(CodeOf([&] { Plants.CopyTable("Copy", Log, Continue); }),
              VDBError::CopyTableExistsNoDatabase);
    TVDBTable& Copy = NewTable("Copy");
    EXPECT_EQ(Rows(Copy), std::vector<std::string>{"9=Old"});

    Log.clear();
    EXPECT_TRUE(Plants.CopyTable("Copy", Log, Continue, "", "", false, true));
    EXPECT_EQ(Log, "");
    EXPECT_EQ(Rows(Copy), PlantRows);
    Copy.UpdateIndexDefs();
    // Copy was made without indexes, so finding PK shows that overwriting replaces the table with
    // its definitions and not just its rows.
    EXPECT_NE(Copy.IndexDefs().Find("PK"), nullptr);
    EXPECT_FALSE(Plants.Active());
}

TEST_P(TableMaintenanceTest, CopyIntoItselfInItsOwnDatabaseIsRefused) {
    CreatePlants();
    TVDBTable& Plants = NewTable("Plants");
    std::string Log;
    bool Continue = true;
    // Overwriting would have deleted the table before its records were read.
    EXPECT_EQ(CodeOf([&] { Plants.CopyTable("plants", Log, Continue, "", "", false, true); }),
              VDBError::CopyTableIntoItself);
    // Here the destination is given as an empty file name or as "MEMORY", and both lead back to
    // the table's own database. The refusal goes to the log because the sixth argument is true.
    EXPECT_FALSE(
        Plants.CopyTable("Plants", Log, Continue, OnDisk() ? "" : "MEMORY", "", true, true));
    EXPECT_EQ(Log.rfind("Cannot copy table '" + Alias + ".Plants' into it self", 0), 0u) << Log;
    EXPECT_EQ(Rows(Plants), PlantRows);
    EXPECT_EQ(TableNames(), std::vector<std::string>{"Plants"});
}

TEST_P(TableMaintenanceTest, CopyRefusesAMissingDestinationFileAndAFieldWithoutObject) {
    CreatePlants();
    TVDBTable& Plants = NewTable("Plants");
    const std::string Missing = PathOf("missing.vdb");
    std::string Log;
    bool Continue = true;
    EXPECT_ANY_THROW(Plants.CopyTable("Plants", Log, Continue, Missing));
    EXPECT_FALSE(Plants.CopyTable("Plants", Log, Continue, Missing, "", true));
    EXPECT_EQ(Log.rfind("Cannot open database '" + Missing + "': ", 0), 0u) << Log;
    // Trying to open a missing destination must not create it, in the raising form or in the
    // logging one.
    EXPECT_FALSE(std::filesystem::exists(Missing));

    // Only ID has a field object: Name could not be read.
    auto* ID = new TIntegerField(&Plants);
    ID->SetFieldName("ID");
    ID->SetDataSet(&Plants);
    EXPECT_EQ(CodeOf([&] { Plants.CopyTable("Copy", Log, Continue); }),
              VDBError::CopyTableNoFieldObject);
    EXPECT_FALSE(Plants.Active());
    // The missing field object is noticed before the destination is created, so no empty "Copy" is
    // left.
    EXPECT_EQ(TableNames(), std::vector<std::string>{"Plants"});
}

TEST_P(TableMaintenanceTest, CopyKeepsAnOpenTableWhereItWas) {
    CreatePlants();
    TVDBTable& Plants = NewTable("Plants");
    Plants.Open();
    // Moves to the second record, so that a copy which merely returned to the first one would be
    // noticed below.
    Plants.Next();
    std::vector<int> Progress;
    Plants.OnCopyProgress = [&](TComponent&, int Percent, bool&) { Progress.push_back(Percent); };
    std::string Log;
    bool Continue = true;
    // The last two arguments bound the progress reports. Three records share the 30 points between
    // 10 and 40, which gives 20, 30 and 40.
    EXPECT_TRUE(Plants.CopyTable("Copy", Log, Continue, "MEMORY", "", false, false, false, 10, 40));
    EXPECT_TRUE(Plants.Active());
    EXPECT_EQ(Plants.FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(Progress, (std::vector<int>{20, 30, 40}));
    TVDBTable& Copy = NewTable("Copy");
    Copy.SetDatabaseName("MEMORY");
    EXPECT_EQ(Rows(Copy), PlantRows);
    Copy.UpdateIndexDefs();
    EXPECT_EQ(Copy.IndexDefs().Count(), 0);  // indexes were not asked for
}

TEST_P(TableMaintenanceTest, CopyIntoAnotherFileAndNotIntoItself) {
    if (!OnDisk()) GTEST_SKIP() << "a database file of its own";
    CreatePlants();
    const std::string Other = PathOf("other.vdb");
    {
        // A copy does not create its destination file, so one is made first. The block ends the
        // life of this component before the copy opens the same file.
        TVDBDatabase Creator;
        Creator.SetDatabaseName("Creator");
        Creator.SetDatabaseFileName(Other);
        Creator.CreateDatabase();
    }
    TVDBTable& Plants = NewTable("Plants");
    std::string Log;
    bool Continue = true;
    EXPECT_TRUE(Plants.CopyTable("Plants", Log, Continue, Other));
    EXPECT_EQ(Log, "");
    TVDBDatabase Target;
    Target.SetDatabaseName("Target");
    Target.SetDatabaseFileName(Other);
    TVDBTable& Copy = NewTable("Plants");
    Copy.SetDatabaseName("Target");
    EXPECT_EQ(Rows(Copy), PlantRows);
    // Releases the other file before the next copies open it again.
    Target.Close();

    // With a destination file named, an existing table has a different error code than it has when
    // no destination is given.
    EXPECT_EQ(CodeOf([&] { Plants.CopyTable("Plants", Log, Continue, Other); }),
              VDBError::CopyTableExists);
    // The table's own file, passed by its path, is recognised as the same database. The table
    // exists there as well, so the test for copying into itself comes before the one for an
    // existing table.
    EXPECT_EQ(CodeOf([&] { Plants.CopyTable("plants", Log, Continue, Path); }),
              VDBError::CopyTableIntoItself);
    Log.clear();
    EXPECT_FALSE(Plants.CopyTable("Plants", Log, Continue, Path, "", true));
    EXPECT_EQ(Log.rfind("Cannot copy table '" + Path + ".Plants' into it self", 0), 0u) << Log;
    EXPECT_EQ(Rows(Plants), PlantRows);
}

TEST_P(TableMaintenanceTest, RestructureMatchesFieldsByID) {
    CreatePlants();
    TVDBTable& Plants = NewTable("Plants");
    // Opening loads the stored definitions into RestructureFieldDefs, and they stay there after
    // the close. The edits below build on them.
    Plants.Open();
    Plants.Close();
    // Item 1 is Name, counting from zero. Only its name changes, so the field keeps its identity
    // and its values move to Label. Height matches no old field and stays null.
    Plants.RestructureFieldDefs.GetItem(1).Name = "Label";
    TVDBAdvFieldDef& Added = Plants.RestructureFieldDefs.AddFieldDef();
    Added.Name = "Height";
    Added.DataType = adtInteger;
    std::vector<int> Progress;
    Plants.OnRestructureProgress = [&](TComponent&, int Percent, bool&) {
        Progress.push_back(Percent);
    };
    std::string Log;
    EXPECT_TRUE(Plants.RestructureTable(Log));
    EXPECT_EQ(Log, "");
    EXPECT_EQ(Plants.GetTableName(), "Plants");
    EXPECT_EQ(TableNames(), std::vector<std::string>{"Plants"});
    EXPECT_EQ(Rows(Plants, "Label"), PlantRows);
    // One report comes for each record, 33 points apart. The last is 99, so a handler must not
    // wait for 100.
    EXPECT_EQ(Progress, (std::vector<int>{33, 66, 99}));
    Plants.Open();
    EXPECT_EQ(Plants.FindField("Name"), nullptr);
    EXPECT_TRUE(Plants.FieldByName("Height")->IsNull());
    Plants.Close();
}

TEST_P(TableMaintenanceTest, AFailedRestructureLeavesTheTableAsItWas) {
    CreatePlants();
    TVDBTable& Plants = NewTable("Plants");
    Plants.Open();
    Plants.Close();
    // A new field that must have a value: no old record can be copied.
    TVDBAdvFieldDef& Added = Plants.RestructureFieldDefs.AddFieldDef();
    Added.Name = "Height";
    Added.DataType = adtInteger;
    Added.Required = true;
    std::string Log;
    // A failed restructure raises and also fills the log, so the caller can still learn which
    // record stopped it.
    EXPECT_ANY_THROW(Plants.RestructureTable(Log));
    EXPECT_NE(Log.find("Record #1 was not imported"), std::string::npos) << Log;
    EXPECT_EQ(Plants.GetTableName(), "Plants");
    EXPECT_FALSE(Plants.Active());
    // The single name shows that no half-filled working table is left beside the original.
    EXPECT_EQ(TableNames(), std::vector<std::string>{"Plants"});
    EXPECT_EQ(Rows(Plants), PlantRows);
    // Opening again reads the stored structure, which must not contain the field that was added to
    // RestructureFieldDefs.
    Plants.Open();
    EXPECT_EQ(Plants.FindField("Height"), nullptr);
    Plants.Close();
}

TEST_P(TableMaintenanceTest, AWaitWindowShowsACopyWithoutEventsAndItsAbortStopsIt) {
    CreatePlants();
    TVDBHeadlessUserInterface Ui;
    // Puts Ui in place for as long as Scope lives. It is declared after Ui and therefore destroyed
    // before it.
    TVDBUserInterfaceScope Scope(Ui);
    TVDBTable& Plants = NewTable("Plants");
    // Abort is pressed while the first record is copied.
    Plants.AfterScroll = [&](TDataSet&) {
        // The event also fires when no window is up, as on the memory database, and taking the
        // last element of an empty list is undefined.
        if (!Ui.LiveWaitWindows.empty()) Ui.LiveWaitWindows.back()->ClickAbort();
    };
    std::string Log;
    bool Continue = true;
    // An aborted copy still returns true. The caller learns of the abort from Continue and from
    // the log.
    EXPECT_TRUE(Plants.CopyTable("Copy", Log, Continue));
    EXPECT_TRUE(Ui.LiveWaitWindows.empty());
    if (!OnDisk()) {
        // The memory database the session makes is silent: no window.
        EXPECT_EQ(Ui.WaitWindowsCreated, 0);
        EXPECT_TRUE(Continue);
        return;
    }
    EXPECT_EQ(Ui.WaitWindowsCreated, 1);
    ASSERT_TRUE(Ui.LastFreedWaitWindow.has_value());
    EXPECT_EQ(Ui.LastFreedWaitWindow->Message(), "Copy Table...");
    EXPECT_TRUE(Ui.LastFreedWaitWindow->IsFinished());
    EXPECT_FALSE(Continue);
    EXPECT_EQ(Log, "Terminated by User.\r\n");
    // Abort takes effect between records: the one in progress is still written, and the
    // destination keeps it.
    EXPECT_EQ(Rows(NewTable("Copy")), std::vector<std::string>{"1=Anna"});
}

INSTANTIATE_TEST_SUITE_P(Databases, TableMaintenanceTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

// AddIndex needs the table to itself: another user's open refuses it.
class TableMaintenanceMultiUserTest : public TTableTestBed {};

TEST_P(TableMaintenanceMultiUserTest, AddIndexIsRefusedWhileAnotherSessionHasTheTableOpen) {
    // Both sessions must be in multi-user mode, and this is set before the table is created and
    // opened.
    Db->MultiUser = true;
    Bed->Session.MultiUser = true;
    CreateTable("Plants", {{"ID", adtInteger}, {"Name", adtString, 20}}, {},
                {{Int(1), Text("Anna")}});
    TBufferedCursor& Other = Bed->NewCursor("Plants");
    Other.OpenWithBuffers();
    auto* Disk = dynamic_cast<TVDBDiskDatabaseData*>(Bed->Session.DatabaseData);
    ASSERT_NE(Disk, nullptr);
    // The lock waits run on a clock of their own.
    auto Clock = std::make_shared<int64_t>(0);
    // Sleeping moves the counter that NowMs reads, so a wait for a lock reaches its time limit
    // without real delay. The two belong together: with Sleep alone replaced, a loop would hardly
    // see time pass. The lambdas share ownership of the counter, so it lives as long as they do.
    Disk->GetTableLockManager()->Sleep = [Clock](int32_t Ms) { *Clock += Ms; };
    Disk->GetTableLockManager()->NowMs = [Clock] { return *Clock; };

    TVDBTable& Plants = NewTable("Plants");
    EXPECT_EQ(NativeErrorOf([&] { Plants.AddIndex("ByName", "Name", "", "", 0); }),
              VDBError::AddIndexTableInUse);
    Other.Close();
    // The same call succeeds once the other cursor is closed, so the refusal left nothing behind
    // that blocks a second try.
    Plants.AddIndex("ByName", "Name", "", "", 0);
    Plants.UpdateIndexDefs();
    EXPECT_NE(Plants.IndexDefs().Find("ByName"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Databases, TableMaintenanceMultiUserTest, ::testing::Values(true),
                         TTableTestBed::ParamName);

}  // namespace
