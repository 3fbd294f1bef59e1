// The stored table behind a statement's result: made by the component's
// opening and deleted by the close that ends it, never one more or one
// left behind, and never while another cursor reads it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/foundation/values/data_types.h"
#include "db/sql/relational/result_table.h"
#include "db/sql/relational/testing/relational_test_bed.h"

namespace result_table_life {

class ResultTableLifeTest : public TRelationalTestBed {
protected:
    // A closed temporary component named Name with two fields, one of them
    // a text.
    std::unique_ptr<TVDBTable> Defined(const std::string& Name) {
        auto Table = std::make_unique<TVDBTable>();
        Table->SetTemporary(true);
        Table->SetTableName(Name);
        TVDBAdvFieldDef& Number = Table->AdvFieldDefs.AddFieldDef();
        Number.Name = "N";
        Number.DataType = adtInteger;
        TVDBAdvFieldDef& Text = Table->AdvFieldDefs.AddFieldDef();
        Text.Name = "T";
        Text.DataType = adtString;
        Text.Size = 10;
        return Table;
    }

    static void Append(TVDBTable& Table, int32_t N, const std::string& T) {
        Table.Append();
        Table.Fields()[0]->SetAsInteger(N);
        Table.Fields()[1]->SetAsString(T);
        Table.Post();
    }

    // A second component reading the temporary table Name.
    static std::unique_ptr<TVDBTable> Reader(const std::string& Name) {
        auto Table = std::make_unique<TVDBTable>();
        Table->SetTemporary(true);
        Table->SetTableName(Name);
        return Table;
    }
};

TEST_P(ResultTableLifeTest, TheOpeningMakesTheTableAndTheClosingDeletesIt) {
    auto Table = Defined("TEMPORARY_TABLE_life1");
    OpenNewStoredTable(*Table);
    ASSERT_TRUE(Table->Active());
    EXPECT_EQ(TemporaryTables(), 1);
    ASSERT_EQ(Table->FieldCount(), 2);
    EXPECT_EQ(Table->Fields()[1]->FieldName(), "T");
    EXPECT_EQ(Table->Fields()[1]->Size(), 10);
    Append(*Table, 1, "one");
    Append(*Table, 2, "two");
    EXPECT_EQ(Rows(*Table), (std::vector<std::string>{"1|one", "2|two"}));
    EXPECT_TRUE(Table->CloseDeletingTable());
    EXPECT_FALSE(Table->Active());
    EXPECT_EQ(TemporaryTables(), 0);
    EXPECT_FALSE(Table->GetExists());
}

// The opening makes one table: opening again after the deleting close
// finds none, and a plain close leaves the table where it was.
TEST_P(ResultTableLifeTest, OnlyTheOpeningItWasGivenToMakesATableAndOnlyTheLastCloseDeletesIt) {
    auto Table = Defined("TEMPORARY_TABLE_life2");
    OpenNewStoredTable(*Table);
    Append(*Table, 7, "seven");
    Table->Close();
    EXPECT_EQ(TemporaryTables(), 1);
    Table->Open();
    EXPECT_EQ(Rows(*Table), (std::vector<std::string>{"7|seven"}));
    EXPECT_TRUE(Table->CloseDeletingTable());
    EXPECT_EQ(TemporaryTables(), 0);
    EXPECT_ANY_THROW(Table->Open());
    EXPECT_FALSE(Table->Active());
    EXPECT_EQ(TemporaryTables(), 0);
}

TEST_P(ResultTableLifeTest, ATableAnotherCursorReadsIsNotDeletedUnderIt) {
    auto Table = Defined("TEMPORARY_TABLE_life3");
    OpenNewStoredTable(*Table);
    Append(*Table, 3, "three");
    auto Other = Reader("TEMPORARY_TABLE_life3");
    Other->Open();
    EXPECT_FALSE(Table->CloseDeletingTable());
    EXPECT_FALSE(Table->Active());
    EXPECT_EQ(TemporaryTables(), 1);
    EXPECT_EQ(Rows(*Other), (std::vector<std::string>{"3|three"}));
    Other->Close();
    DeleteStoredTable(*Table);
    EXPECT_EQ(TemporaryTables(), 0);
}

TEST_P(ResultTableLifeTest, OnlyATemporaryTableIsMadeByItsOpening) {
    auto Table = Defined("life4");
    Table->SetTemporary(false);
    Table->SetDatabaseName(Alias);
    EXPECT_ANY_THROW(OpenNewStoredTable(*Table));
    EXPECT_FALSE(Table->Active());
    EXPECT_FALSE(Table->GetExists());
}

// A definition the table refuses (no fields) makes no table and leaves
// the component closed; the next opening is an ordinary one.
TEST_P(ResultTableLifeTest, ARefusedDefinitionLeavesNoTable) {
    auto Table = std::make_unique<TVDBTable>();
    Table->SetTemporary(true);
    Table->SetTableName("TEMPORARY_TABLE_life5");
    EXPECT_ANY_THROW(OpenNewStoredTable(*Table));
    EXPECT_FALSE(Table->Active());
    EXPECT_EQ(TemporaryTables(), 0);
    EXPECT_ANY_THROW(Table->Open());
    EXPECT_EQ(TemporaryTables(), 0);
}

// A result takes no restructure targets; the fields and indexes it reads
// are whole all the same, and a dataset that asks for the targets again
// has them at its next opening.
TEST_P(ResultTableLifeTest, AResultOpensWithoutRestructureTargetsAndItsDefinitionsWhole) {
    auto Table = Defined("TEMPORARY_TABLE_life6");
    TVDBAdvIndexDef& Index = Table->AdvIndexDefs.AddIndexDef();
    Index.Name = "TEMPORARY_INDEX_life6";
    Index.Fields = "T";
    Table->SetRestructureTargets(false);
    OpenNewStoredTable(*Table);
    EXPECT_EQ(Table->AdvFieldDefs.GetCount(), 2);
    EXPECT_EQ(Table->AdvIndexDefs.GetCount(), 1);
    EXPECT_EQ(Table->IndexDefs().Count(), 1);
    EXPECT_EQ(Table->RestructureFieldDefs.GetCount(), 0);
    EXPECT_EQ(Table->RestructureIndexDefs.GetCount(), 0);
    Table->Close();
    Table->SetRestructureTargets(true);
    Table->Open();
    EXPECT_EQ(Table->RestructureFieldDefs.GetCount(), 2);
    EXPECT_EQ(Table->RestructureIndexDefs.GetCount(), 1);
    EXPECT_TRUE(Table->CloseDeletingTable());
    EXPECT_EQ(TemporaryTables(), 0);
}

// A result keeps no engine copy of its visible fields: its field objects,
// rows and extended definitions are whole without it, and a dataset that
// asks for the copy again has it at its next opening.
TEST_P(ResultTableLifeTest, AResultWithoutTheEngineCopyOfItsFieldsReadsAndWritesWhole) {
    auto Table = Defined("TEMPORARY_TABLE_life7");
    Table->SetEngineFieldsCopy(false);
    OpenNewStoredTable(*Table);
    EXPECT_EQ(Table->EngineFieldDefs.GetCount(), 0);
    ASSERT_EQ(Table->FieldCount(), 2);
    EXPECT_EQ(Table->Fields()[0]->FieldName(), "N");
    EXPECT_EQ(Table->Fields()[1]->Size(), 10);
    ASSERT_EQ(Table->AdvFieldDefs.GetCount(), 2);
    EXPECT_EQ(Table->AdvFieldDefs.GetItem(1).Name, "T");
    EXPECT_EQ(Table->AdvFieldDefs.GetItem(1).Size, 10);
    Append(*Table, 5, "five");
    Append(*Table, 6, "six");
    EXPECT_EQ(Rows(*Table), (std::vector<std::string>{"5|five", "6|six"}));
    Table->Close();
    Table->SetEngineFieldsCopy(true);
    Table->Open();
    ASSERT_EQ(Table->EngineFieldDefs.GetCount(), 2);
    EXPECT_EQ(Table->EngineFieldDefs.GetFieldDef(0).Name, "N");
    EXPECT_EQ(Table->EngineFieldDefs.GetFieldDef(1).Name, "T");
    EXPECT_EQ(Rows(*Table), (std::vector<std::string>{"5|five", "6|six"}));
    EXPECT_TRUE(Table->CloseDeletingTable());
    EXPECT_EQ(TemporaryTables(), 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, ResultTableLifeTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace result_table_life
