// The stored table behind a statement's result: made by the component's
// opening and deleted by the close that ends it, never one more or one
// left behind, and never while another cursor reads it.
#include "db/sql/operators/result_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/values/data_types.h"
#include "db/sql/testing/relational_test_bed.h"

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

namespace {

// Every member of an engine definition a cursor reads, for comparing two
// lists whole.
std::vector<std::string> Described(const TVDBFieldDefs& Defs) {
    std::vector<std::string> Lines;
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        const TVDBFieldDef& Def = Defs.GetFieldDef(I);
        Lines.push_back(
            Def.Name + "|" + std::to_string(Def.ObjectID) + "|" + Def.Caption + "|" +
            std::to_string(Def.Tag) + "|" + std::to_string(Def.BaseType) + "|" +
            std::to_string(Def.AdvancedType) + "|" + std::to_string(Def.Size) + "|" +
            std::to_string(Def.StoredSize) + "|" + std::to_string(Def.BufferSize) + "|" +
            std::to_string(Def.StoredOffset) + "|" + std::to_string(Def.BufferOffset) + "|" +
            std::to_string(Def.FieldNo) + "|" +
            (Def.DefaultValue.IsNull() ? std::string("null") : Def.DefaultValue.GetAsString()) +
            "|" + std::to_string(Def.DefaultExpression != nullptr) + "|" +
            std::to_string(Def.BlobCompressionAlgorithm) + "|" +
            std::to_string(Def.BlobCompressionMode) + "|" + std::to_string(Def.BlobBlockSize) +
            "|" + std::to_string(Def.AutoincIncrement) + "|" +
            std::to_string(Def.AutoincInitialValue) + "|" + std::to_string(Def.AutoincMinValue) +
            "|" + std::to_string(Def.AutoincMaxValue) + "|" + std::to_string(Def.AutoincCycled));
    }
    return Lines;
}

std::vector<std::string> Described(const TVDBAdvFieldDefs& Defs) {
    std::vector<std::string> Lines;
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        const TVDBAdvFieldDef& Def = Defs.GetItem(I);
        Lines.push_back(Def.Name + "|" + std::to_string(Def.FieldID) + "|" +
                        std::to_string(Def.DataType) + "|" + std::to_string(Def.Required) + "|" +
                        std::to_string(Def.Size) + "|" +
                        (Def.DefaultValue.IsNull() ? "null" : Def.DefaultValue.GetAsString()) +
                        "|" + std::to_string(Def.BlobCompressionAlgorithm) + "|" +
                        std::to_string(Def.BlobCompressionMode) + "|" +
                        std::to_string(Def.BlobBlockSize) + "|" +
                        std::to_string(Def.AutoincIncrement));
    }
    return Lines;
}

std::string Layout(const TVDBCursor& Cursor) {
    return std::to_string(Cursor.RecordDataSize) + "|" + std::to_string(Cursor.RecordBufferSize) +
           "|" + std::to_string(Cursor.KeyBufferSize) + "|" +
           std::to_string(Cursor.FirstFieldOffset) + "|" + std::to_string(Cursor.RecordIDOffset);
}

struct TResultShape {
    const char* Name;
    std::function<void(TVDBAdvFieldDefs&)> Define;
};

}  // namespace

// The cursor that made the table keeps the list it made it from for its
// own, and the component its extended list read back in place: both read
// exactly as an ordinary opening of the same table reads them, whatever
// the fields (a default value, a not-null field, counters, BLOBs).
TEST_P(ResultTableLifeTest, TheOpeningThatMadeTheTableReadsItsDefinitionsAsAnyOpening) {
    const std::vector<TResultShape> Shapes = {
        {"number and text",
         [](TVDBAdvFieldDefs& Defs) {
             TVDBAdvFieldDef& N = Defs.AddFieldDef();
             N.Name = "N";
             N.DataType = adtInteger;
             TVDBAdvFieldDef& T = Defs.AddFieldDef();
             T.Name = "T";
             T.DataType = adtString;
             T.Size = 10;
         }},
        {"counter, BLOB and GUID",
         [](TVDBAdvFieldDefs& Defs) {
             TVDBAdvFieldDef& Id = Defs.AddFieldDef();
             Id.Name = "ID";
             Id.DataType = adtAutoIncInteger;
             Id.AutoincIncrement = 5;
             TVDBAdvFieldDef& Memo = Defs.AddFieldDef();
             Memo.Name = "Memo";
             Memo.DataType = adtMemo;
             Memo.BlobCompressionMode = 1;
             Memo.BlobBlockSize = 8192;
             TVDBAdvFieldDef& Key = Defs.AddFieldDef();
             Key.Name = "Key";
             Key.DataType = adtGuid;
         }},
        {"a default value and a not-null field",
         [](TVDBAdvFieldDefs& Defs) {
             TVDBAdvFieldDef& N = Defs.AddFieldDef();
             N.Name = "N";
             N.DataType = adtInteger;
             N.DefaultValue.SetAsInteger(42);
             TVDBAdvFieldDef& T = Defs.AddFieldDef();
             T.Name = "T";
             T.DataType = adtString;
             T.Size = 4;
             T.Required = true;
         }},
    };
    int32_t No = 0;
    for (const TResultShape& Shape : Shapes) {
        SCOPED_TRACE(Shape.Name);
        const std::string Name = "TEMPORARY_TABLE_life8_" + std::to_string(No++);
        auto Table = std::make_unique<TVDBTable>();
        Table->SetTemporary(true);
        Table->SetTableName(Name);
        Shape.Define(Table->AdvFieldDefs);
        OpenNewStoredTable(*Table);
        auto Other = Reader(Name);
        Other->Open();
        const TVDBCursor& Made = *Table->GetCursor();
        const TVDBCursor& Read = *Other->GetCursor();
        EXPECT_EQ(Described(Made.TableFieldDefs), Described(Read.TableFieldDefs));
        EXPECT_EQ(Described(Made.FieldDefs), Described(Read.FieldDefs));
        EXPECT_EQ(Layout(Made), Layout(Read));
        EXPECT_EQ(Described(Table->AdvFieldDefs), Described(Other->AdvFieldDefs));
        ASSERT_EQ(Table->FieldCount(), Other->FieldCount());
        for (int32_t I = 0; I < Table->FieldCount(); ++I) {
            EXPECT_EQ(Table->Fields()[I]->FieldName(), Other->Fields()[I]->FieldName());
            EXPECT_EQ(Table->Fields()[I]->Required, Other->Fields()[I]->Required);
        }
        // A second opening of the same component reads the table's list.
        Table->Close();
        Table->Open();
        EXPECT_EQ(Described(Table->GetCursor()->TableFieldDefs), Described(Read.TableFieldDefs));
        Other->Close();
        EXPECT_TRUE(Table->CloseDeletingTable());
    }
    EXPECT_EQ(TemporaryTables(), 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, ResultTableLifeTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace result_table_life
