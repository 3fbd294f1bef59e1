// A dataset's field reads through its read plan against the cursor's
// general read of the same buffer: across walks, every state that reads
// another buffer, changes of the field lists by the dataset (close and
// reopen, a projection, calculated and lookup fields) and behind its back
// (the cursor's lists changed directly), and the errors of bad numbers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/test_dataset.h"
#include "db/components/testing/value_text.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/vdb_variant.h"
#include "platform/dataset/fields.h"
#include "platform/dataset/memory_dataset.h"

namespace {

// A value as its type and bytes, the type also of a Null.
std::string Describe(const TVDBVariant& Value) {
    return std::to_string(Value.GetDataType()) + "/" + ValueBytesText(Value);
}

// The general read of a field of the state's buffer: the cursor's own.
std::string GeneralRead(TVDBDataSet& DataSet, int32_t FieldNo, bool UseTableFields) {
    TVDBCursor& Cursor = *DataSet.GetCursor();
    Cursor.RecordBuffer = DataSet.GetActiveRecordBuffer();
    TVDBVariant Value;
    Cursor.GetFieldValue(Value, FieldNo, UseTableFields);
    return Describe(Value);
}

// Every field but the BLOBs (read whole, past the plan), by visible and by
// table number, into a value that held another before, as the general read
// gives it; returns how many of the reads the plan served.
int ExpectReadsAsGeneral(TVDBDataSet& DataSet) {
    const TVDBCursor& Cursor = *DataSet.GetCursor();
    int Planned = 0;
    for (const bool UseTableFields : {false, true}) {
        const TVDBFieldDefs& Defs = UseTableFields ? Cursor.TableFieldDefs : Cursor.FieldDefs;
        for (int32_t I = 0; I < Defs.GetCount(); ++I) {
            SCOPED_TRACE(testing::Message()
                         << "field " << I << (UseTableFields ? " of the table" : ""));
            const int32_t TableNo = UseTableFields ? I : Defs.GetFieldDef(I).FieldNo;
            if (Cursor.TableFieldDefs.GetFieldDef(TableNo).IsBlob()) {
                EXPECT_FALSE(DataSet.FieldReadPlanned(I, UseTableFields));
                continue;
            }
            if (DataSet.FieldReadPlanned(I, UseTableFields)) ++Planned;
            TVDBVariant Read;
            Read.SetAsString("held before");
            DataSet.GetFieldAsVariant(Read, I, UseTableFields);
            EXPECT_EQ(Describe(Read), GeneralRead(DataSet, I, UseTableFields));
        }
    }
    return Planned;
}

int32_t ErrorOfRead(TVDBDataSet& DataSet, int32_t FieldNo, bool UseTableFields) {
    TVDBVariant Value;
    try {
        DataSet.GetFieldAsVariant(Value, FieldNo, UseTableFields);
    } catch (const EVDBException& Error) {
        return Error.NativeError;
    }
    return 0;
}

class FieldReadPlanTest : public TPeopleDataSetTest {
protected:
    void SetUp() override {
        StartPeople({{1, "Anna"}, {2, "Bert"}, {3, "Cleo"}, {4, "Dora"}}, true);
    }
    // A walk from the first record reading every field of every row; the
    // plan serves from the second row on (ID and Name, by both numbers).
    void WalkAndRead(TVDBDataSet& DataSet, int ExpectedRows) {
        int Rows = 0;
        for (DataSet.First(); !DataSet.Eof(); DataSet.Next(), ++Rows) {
            SCOPED_TRACE(testing::Message() << "row " << Rows);
            const int Planned = ExpectReadsAsGeneral(DataSet);
            if (Rows >= 1) {
                EXPECT_EQ(Planned, 4);
            }
        }
        EXPECT_EQ(Rows, ExpectedRows);
    }
};

TEST_F(FieldReadPlanTest, AWalkReadsThroughThePlanAsTheGeneralRead) {
    EXPECT_FALSE(Table.FieldReadPlanned(0, false));
    WalkAndRead(Table, 4);
    // Backwards and from the end as well.
    for (Table.Last(); !Table.Bof(); Table.Prior()) EXPECT_EQ(ExpectReadsAsGeneral(Table), 4);
}

TEST_F(FieldReadPlanTest, BadNumbersRaiseWhatTheGeneralReadRaises) {
    const int32_t Expected[] = {ErrorOfRead(Table, -1, false), ErrorOfRead(Table, 3, false),
                                ErrorOfRead(Table, -1, true), ErrorOfRead(Table, 3, true)};
    for (const int32_t Code : Expected) EXPECT_NE(Code, 0);
    WalkAndRead(Table, 4);
    Table.First();
    ASSERT_TRUE(Table.FieldReadPlanned(0, false));
    EXPECT_EQ(ErrorOfRead(Table, -1, false), Expected[0]);
    EXPECT_EQ(ErrorOfRead(Table, 3, false), Expected[1]);
    EXPECT_EQ(ErrorOfRead(Table, -1, true), Expected[2]);
    EXPECT_EQ(ErrorOfRead(Table, 3, true), Expected[3]);
    EXPECT_EQ(ErrorOfRead(Table, 1 << 30, false), Expected[1]);
}

TEST_F(FieldReadPlanTest, StatesThatReadAnotherBufferTakeIt) {
    WalkAndRead(Table, 4);
    Table.First();
    ASSERT_TRUE(Table.FieldReadPlanned(1, false));
    TField* Name = Table.FieldByName("Name");
    TField* Id = Table.FieldByName("ID");

    // Edit: the edited buffer; the old values: the record as read.
    Table.Edit();
    Name->SetAsString("Zora");
    ExpectReadsAsGeneral(Table);
    TVDBVariant Value;
    Table.GetFieldAsVariant(Value, 1, false);
    EXPECT_EQ(Value.GetAsString(), "Zora");
    TDataSetState Saved = Table.SetTempState(dsOldValue);
    ExpectReadsAsGeneral(Table);
    Table.GetFieldAsVariant(Value, 1, false);
    EXPECT_EQ(Value.GetAsString(), "Anna");
    Table.RestoreState(Saved);
    Saved = Table.SetTempState(dsNewValue);
    Table.GetFieldAsVariant(Value, 1, false);
    EXPECT_EQ(Value.GetAsString(), "Zora");
    Table.RestoreState(Saved);
    Table.Cancel();
    // Browsing again, through the plan: the record as stored.
    ASSERT_TRUE(Table.FieldReadPlanned(1, false));
    Table.GetFieldAsVariant(Value, 1, false);
    EXPECT_EQ(Value.GetAsString(), "Anna");

    // Insert: the new record's buffer, a Null ID before it is set.
    Table.Append();
    Name->SetAsString("Emil");
    ExpectReadsAsGeneral(Table);
    Table.GetFieldAsVariant(Value, 0, false);
    EXPECT_TRUE(Value.IsNull());
    Id->SetAsInteger(5);
    Table.GetFieldAsVariant(Value, 0, true);
    EXPECT_EQ(Value.GetAsInteger(), 5);
    Table.Post();
    Table.GetFieldAsVariant(Value, 1, false);
    EXPECT_EQ(Value.GetAsString(), "Emil");
    WalkAndRead(Table, 5);

    // An empty browse: no buffer, the general read's error.
    Table.First();
    while (!Table.IsEmpty()) Table.Delete();
    EXPECT_NE(ErrorOfRead(Table, 0, false), 0);
}

TEST_F(FieldReadPlanTest, FilterAndCalculationReadTheirRecords) {
    WalkAndRead(Table, 4);
    std::vector<int64_t> Filtered;
    Table.SetOnFilterRecord([&](TDataSet&, bool& Accept) {
        ExpectReadsAsGeneral(Table);
        TVDBVariant Id;
        Table.GetFieldAsVariant(Id, 0, false);
        Filtered.push_back(Id.GetAsLargeInt());
        Accept = Id.GetAsLargeInt() % 2 == 0;
    });
    Table.SetFiltered(true);
    std::vector<int64_t> Seen;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        ExpectReadsAsGeneral(Table);
        TVDBVariant Id;
        Table.GetFieldAsVariant(Id, 0, false);
        Seen.push_back(Id.GetAsLargeInt());
    }
    EXPECT_EQ(Seen, (std::vector<int64_t>{2, 4}));
    EXPECT_FALSE(Filtered.empty());
    Table.SetFiltered(false);
    Table.SetOnFilterRecord(nullptr);
}

// Calculated and lookup fields come and go with a close and an opening;
// the cursor's lists are made again and the plan with them.
TEST_F(FieldReadPlanTest, CalculatedAndLookupFieldsAndReopeningsMakeThePlanAgain) {
    WalkAndRead(Table, 4);
    Table.Close();
    TMemoryDataSet Towns;
    Towns.FieldDefs().Add("ID", ftInteger);
    Towns.FieldDefs().Add("Town", ftString, 20);
    Towns.Open();
    Towns.AppendRecord({1, "Ulm"});
    std::vector<std::unique_ptr<TField>> Owned;
    const auto Add = [&](std::unique_ptr<TField> Field, const std::string& Name, TFieldKind Kind) {
        Field->SetFieldName(Name);
        Field->SetFieldKind(Kind);
        Field->SetDataSet(&Table);
        Owned.push_back(std::move(Field));
        return Owned.back().get();
    };
    TField* Id = Add(std::make_unique<TIntegerField>(nullptr), "ID", fkData);
    Add(std::make_unique<TStringField>(nullptr, 20), "Name", fkData);
    Add(std::make_unique<TBlobField>(nullptr), "Memo", fkData);
    TField* Twice = Add(std::make_unique<TIntegerField>(nullptr), "Twice", fkCalculated);
    auto* Town = static_cast<TStringField*>(
        Add(std::make_unique<TStringField>(nullptr, 20), "Town", fkLookup));
    Town->SetLookupDataSet(&Towns);
    Town->KeyFields = "ID";
    Town->LookupKeyFields = "ID";
    Town->LookupResultField = "Town";
    // The calculation reads the record's fields in its own state.
    std::vector<std::string> Calculated;
    Table.OnCalcFields = [&](TDataSet&) {
        ExpectReadsAsGeneral(Table);
        TVDBVariant Value;
        Table.GetFieldAsVariant(Value, 1, false);
        Calculated.push_back(Value.GetAsString());
        Twice->SetAsInteger(Id->AsInteger() * 2);
    };
    Table.Open();
    WalkAndRead(Table, 4);
    EXPECT_GE(Calculated.size(), 4U);
    Table.First();
    EXPECT_EQ(Twice->AsInteger(), 2);
    EXPECT_EQ(Town->AsString(), "Ulm");

    // Without them again.
    Table.Close();
    Table.OnCalcFields = nullptr;
    for (auto& Field : Owned) Field->SetDataSet(nullptr);
    Owned.clear();
    Table.Open();
    WalkAndRead(Table, 4);
    Table.Close();
}

// The visible fields shown in another order and fewer of them.
TEST_F(FieldReadPlanTest, AProjectionMakesThePlanAgain) {
    WalkAndRead(Table, 4);
    ASSERT_TRUE(Table.SetProjection({"N", ""}, {"Name", "ID"}));
    int Rows = 0;
    for (Table.First(); !Table.Eof(); Table.Next(), ++Rows) {
        ExpectReadsAsGeneral(Table);
        TVDBVariant Value;
        Table.GetFieldAsVariant(Value, 0, false);
        EXPECT_EQ(Value.GetDataType(), btString);
        Table.GetFieldAsVariant(Value, 1, false);
        EXPECT_EQ(Value.GetAsInteger(), Rows + 1);
    }
    EXPECT_EQ(Rows, 4);
    EXPECT_TRUE(Table.FieldReadPlanned(0, false));
    EXPECT_FALSE(Table.FieldReadPlanned(2, false));
}

// The cursor's lists changed as lists behind the dataset's back: the plan
// stops answering at once, and is made again from the lists as they are.
TEST_F(FieldReadPlanTest, ListsChangedBehindTheDatasetAreNoticed) {
    WalkAndRead(Table, 4);
    Table.First();
    TVDBCursor& Cursor = *Table.GetCursor();
    ASSERT_TRUE(Table.FieldReadPlanned(0, false));
    Cursor.FieldDefs.Move(0, 1);
    EXPECT_FALSE(Table.FieldReadPlanned(0, false));
    EXPECT_FALSE(Table.FieldReadPlanned(0, true));
    for (int Pass = 0; Pass < 3; ++Pass) ExpectReadsAsGeneral(Table);
    EXPECT_TRUE(Table.FieldReadPlanned(0, false));
    TVDBVariant Value;
    Table.GetFieldAsVariant(Value, 0, false);
    EXPECT_EQ(Value.GetAsString(), "Anna");
    // A visible field that shows no table field: the general read's error,
    // planned or not. (A definition changed in place is seen at the list's
    // next change, here two moves that leave the order as it was.)
    Cursor.FieldDefs.GetFieldDef(0).FieldNo = 7;
    Cursor.FieldDefs.Move(1, 0);
    Cursor.FieldDefs.Move(0, 1);
    for (int Pass = 0; Pass < 5; ++Pass) {
        EXPECT_NE(ErrorOfRead(Table, 0, false), 0);
        Table.GetFieldAsVariant(Value, 1, false);
        EXPECT_EQ(Value.GetAsInteger(), 1);
    }
    EXPECT_FALSE(Table.FieldReadPlanned(0, false));
    Cursor.FieldDefs.GetFieldDef(0).FieldNo = 1;
    Cursor.FieldDefs.Move(1, 0);
    Cursor.FieldDefs.Move(0, 1);
    ExpectReadsAsGeneral(Table);
    // The order the cursor opened with, for its close.
    Cursor.FieldDefs.Move(0, 1);
    WalkAndRead(Table, 4);
}

}  // namespace
