// Openings handed over between the table components of one session: the
// next opening of an unchanged table takes what the previous one built, and
// any change of the table's definitions between the two (by this session,
// another session, the table's own maintenance, a temporary index) makes it
// read the definitions anew.
#include "db/components/local/kept_opening.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/components/local/local_session.h"
#include "db/storage/table/cursor.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/dataset/field.h"

namespace kept_opening {

using Strings = std::vector<std::string>;

// The parameter names the database: "MEMORY", "TEMP" or a file.
class KeptOpeningTest : public TScratchFolderTest,
                        public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        StartSessionLayer();
        Alias = GetParam();
        if (Alias == "File") {
            Alias = "Main";
            Db = MakeDatabase("MainComponent", Alias);
            Db->CreateDatabase();
            Db->SetConnected(true);
        }
        // Held open throughout, as the statements' query component holds
        // its database: the session and what it keeps live on.
        Held = DefaultSession()->OpenDatabase(Alias);
        Plants = MakeTable("Plants");
        Plants->FieldDefs().Add("ID", ftInteger, 0, true);
        Plants->FieldDefs().Add("Name", ftString, 20);
        Plants->IndexDefs().Add("PK", "ID", ixPrimary);
        Plants->CreateTable();
        Plants->Open();
        Plants->AppendRecord({TVariant(1), TVariant("Anna")});
        Plants->AppendRecord({TVariant(2), TVariant("Bert")});
        Plants->Close();
    }
    void TearDown() override {
        Tables.clear();
        Plants.reset();
        if (Held != nullptr) DefaultSession()->CloseDatabase(Held);
        Held = nullptr;
        if (Db) Db->SetConnected(false);
        Db.reset();
        StopSessionLayer();
        TScratchFolderTest::TearDown();
    }

    std::unique_ptr<TVDBDatabase> MakeDatabase(const std::string& Name,
                                               const std::string& DatabaseName) {
        auto Made = std::make_unique<TVDBDatabase>();
        Made->SetName(Name);
        Made->SetDatabaseName(DatabaseName);
        Made->SetDatabaseFileName(PathOf("main.vdb"));
        return Made;
    }
    std::unique_ptr<TVDBTable> MakeTable(const std::string& Name) {
        auto Made = std::make_unique<TVDBTable>();
        Made->SetDatabaseName(Alias);
        Made->SetTableName(Name);
        return Made;
    }
    // Opens a table component that shares openings, as a statement's table
    // operator does, and keeps it until the end of the test.
    TVDBTable& OpenShared(const std::string& Name = "Plants") {
        Tables.push_back(MakeTable(Name));
        TVDBTable& Table = *Tables.back();
        Table.SetShareOpenings(true);
        Table.Open();
        return Table;
    }
    // Closes it as the statement ends: its opening goes to the session.
    static void CloseHandingOver(TVDBTable& Table) {
        Table.HandOverOpeningAtClose();
        Table.Close();
    }
    size_t KeptCount() { return Held->GetHandle()->KeptOpenings.Count(); }
    // What an opening shows of the definitions, every list of the dataset
    // and the cursor, and the records.
    static std::string Shape(TVDBTable& Table) {
        std::string Text = "fields";
        for (int I = 0; I < Table.FieldDefs().Count(); ++I) Text += " " + Table.FieldDefs()[I].Name;
        Text += "; adv";
        for (int32_t I = 0; I < Table.AdvFieldDefs.GetCount(); ++I) {
            Text += " " + Table.AdvFieldDefs.GetItem(I).Name;
        }
        Text += "; engine " + std::to_string(Table.EngineFieldDefs.GetCount());
        Text += "; restructure " + std::to_string(Table.RestructureFieldDefs.GetCount());
        Text += "; indexes";
        for (int I = 0; I < Table.IndexDefs().Count(); ++I) Text += " " + Table.IndexDefs()[I].Name;
        Text += "; adv";
        for (int32_t I = 0; I < Table.AdvIndexDefs.GetCount(); ++I) {
            Text += " " + Table.AdvIndexDefs.GetItem(I).Name;
        }
        Text += "; cursor " + std::to_string(Table.GetCursor()->TableFieldDefs.GetCount()) + "/" +
                std::to_string(Table.GetCursor()->FieldDefs.GetCount()) + "/" +
                std::to_string(Table.GetCursor()->RecordDataSize);
        Text += "; rows";
        for (Table.First(); !Table.Eof(); Table.Next()) {
            for (TField* Field : Table.Fields()) Text += " " + Field->AsString();
        }
        return Text;
    }
    // The shape a table component that shares nothing opens with.
    std::string FreshShape(const std::string& Name = "Plants") {
        std::unique_ptr<TVDBTable> Fresh = MakeTable(Name);
        Fresh->Open();
        const std::string Text = Shape(*Fresh);
        Fresh->Close();
        return Text;
    }
    bool OnDisk() const { return Alias == "Main"; }

    std::string Alias;
    std::unique_ptr<TVDBDatabase> Db;
    TVDBDatabase* Held = nullptr;
    std::unique_ptr<TVDBTable> Plants;
    std::vector<std::unique_ptr<TVDBTable>> Tables;
};

TEST_P(KeptOpeningTest, AnUnchangedTableTakesThePreviousOpeningOver) {
    TVDBTable& First = OpenShared();
    const std::string Before = Shape(First);
    CloseHandingOver(First);
    EXPECT_EQ(KeptCount(), 1U);
    TVDBTable& Second = OpenShared();
    EXPECT_EQ(KeptCount(), 0U);
    EXPECT_EQ(Shape(Second), Before);
    EXPECT_EQ(Shape(Second), FreshShape());
    // A close that does not hand over (the dataset may open again) keeps
    // its lists and leaves nothing.
    Second.Close();
    EXPECT_EQ(KeptCount(), 0U);
    EXPECT_EQ(Second.FieldDefs().Count(), 2);
}

// Each change of the definitions between two statements: the second
// opening reads the table as it is now and takes nothing kept.
struct TChange {
    const char* Name;
    void (*Make)(TVDBTable& Plants);
};

class KeptOpeningChangeTest : public KeptOpeningTest {
public:
    void Change(const TChange& What) { What.Make(*Plants); }
    TVDBTable& Extra(const std::string& Name) {
        Tables.push_back(MakeTable(Name));
        return *Tables.back();
    }
};

// The table dropped and made again under its name, without its index, with
// or without a third field.
void DropAndMake(TVDBTable& P, bool ThirdField) {
    P.DeleteTable();
    P.FieldDefs().Clear();
    P.IndexDefs().Clear();
    P.FieldDefs().Add("ID", ftInteger, 0, true);
    P.FieldDefs().Add("Name", ftString, 20);
    if (ThirdField) P.FieldDefs().Add("Extra", ftInteger);
    P.CreateTable();
}

const TChange Changes[] = {
    {"IndexAdded", [](TVDBTable& P) { P.AddIndex("ByName", "Name", "", "", 0); }},
    {"IndexDropped", [](TVDBTable& P) { P.DeleteIndex("PK"); }},
    {"FieldRenamed", [](TVDBTable& P) { P.RenameField("Name", "Label"); }},
    {"Emptied", [](TVDBTable& P) { P.EmptyTable(); }},
    {"Restructured",
     [](TVDBTable& P) {
         P.Open();
         TVDBAdvFieldDef& Added = P.RestructureFieldDefs.AddFieldDef();
         Added.Name = "Height";
         Added.DataType = P.RestructureFieldDefs.GetItem(0).DataType;
         P.Close();
         std::string Log;
         P.RestructureTable(Log);
     }},
    {"RenamedAndMadeAgain",
     [](TVDBTable& P) {
         P.RenameTable("Flowers");
         TVDBTable Again;
         Again.SetDatabaseName(P.GetDatabaseName());
         Again.SetTableName("Plants");
         Again.FieldDefs().Add("Code", ftString, 8);
         Again.CreateTable();
     }},
    {"DroppedAndMadeAgain", [](TVDBTable& P) { DropAndMake(P, true); }},
    {"DroppedAndMadeAgainAlike", [](TVDBTable& P) { DropAndMake(P, false); }},
};

TEST_P(KeptOpeningChangeTest, AChangeBetweenTwoOpeningsIsSeen) {
    for (const TChange& What : Changes) {
        SCOPED_TRACE(What.Name);
        TearDown();
        SetUp();
        TVDBTable& First = OpenShared();
        const std::string Before = Shape(First);
        CloseHandingOver(First);
        ASSERT_EQ(KeptCount(), 1U);
        Change(What);
        const std::string After = FreshShape();
        EXPECT_NE(After, Before);
        TVDBTable& Second = OpenShared();
        EXPECT_EQ(Shape(Second), After);
        // The stale opening was not taken: it stays until pushed out.
        EXPECT_EQ(KeptCount(), 1U);
    }
}

// A temporary index made for a sort by another component, held while the
// next statement opens the table.
TEST_P(KeptOpeningChangeTest, ATemporaryIndexMadeMeanwhileIsSeen) {
    TVDBTable& First = OpenShared();
    CloseHandingOver(First);
    TVDBTable& Sorter = Extra("Plants");
    Sorter.Open();
    TVDBFieldOrder ByName;
    ByName.FieldNames = {"NAME"};
    ByName.AscDesc = {"ASC"};
    ByName.Case = {"CASE"};
    Sorter.SortByFields(ByName);
    TVDBTable& Second = OpenShared();
    EXPECT_EQ(KeptCount(), 1U);
    EXPECT_EQ(Shape(Second), FreshShape());
    CloseHandingOver(Second);
    Sorter.Close();
    // The temporary index went with the sorter: the table is the same as
    // at the first opening again, yet under a new count.
    TVDBTable& Third = OpenShared();
    EXPECT_EQ(Shape(Third), FreshShape());
}

// Another session of this process (its own database component on the same
// file) adds an index between two statements of the first.
TEST_P(KeptOpeningChangeTest, AnotherSessionsChangeIsSeen) {
    if (!OnDisk()) GTEST_SKIP() << "a second database component opens a file";
    TVDBTable& First = OpenShared();
    CloseHandingOver(First);
    std::unique_ptr<TVDBDatabase> Other = MakeDatabase("OtherComponent", "Other");
    Other->SetConnected(true);
    {
        TVDBTable Theirs;
        Theirs.SetDatabaseName("Other");
        Theirs.SetTableName("Plants");
        Theirs.AddIndex("ByName", "Name", "", "", 0);
    }
    TVDBTable& Second = OpenShared();
    EXPECT_EQ(KeptCount(), 1U);
    EXPECT_EQ(Shape(Second), FreshShape());
    ASSERT_NE(Second.IndexDefs().Find("ByName"), nullptr);
    Second.Close();
    Other->SetConnected(false);
}

// A projection reopens the dataset with other visible fields: what it shows
// is not handed over as the table's opening.
TEST_P(KeptOpeningChangeTest, AProjectedOpeningIsNotHandedOver) {
    TVDBTable& First = OpenShared();
    First.SetProjection({"N"}, {"Name"});
    ASSERT_EQ(First.FieldDefs().Count(), 1);
    CloseHandingOver(First);
    EXPECT_EQ(KeptCount(), 0U);
    TVDBTable& Second = OpenShared();
    EXPECT_EQ(Shape(Second), FreshShape());
}

INSTANTIATE_TEST_SUITE_P(Databases, KeptOpeningTest, ::testing::Values("MEMORY", "TEMP", "File"),
                         [](const auto& Info) { return std::string(Info.param); });
INSTANTIATE_TEST_SUITE_P(Databases, KeptOpeningChangeTest,
                         ::testing::Values("MEMORY", "TEMP", "File"),
                         [](const auto& Info) { return std::string(Info.param); });

}  // namespace kept_opening
