// Calculated and lookup fields of the engine dataset: their values live in
// the calculated area behind the record ID, beside the record's own fields
// and its BLOB values, and are worked out again for every record read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/test_dataset.h"
#include "platform/dataset/fields.h"
#include "platform/dataset/memory_dataset.h"

namespace {

// Exercises calculated and lookup fields on a table of three people. SetUp fills an in-memory town
// table, binds the fields by hand and opens the table last; OnCalcFields derives two values from
// the ID and the name, while the town comes from the lookup by ID. The tests then walk the
// records, or edit one, and compare the derived fields with the record they belong to.
class VDBDataSetCalcTest : public TPeopleDataSetTest {
protected:
    void SetUp() override {
        StartPeople({{1, "Anna"}, {2, "Bert"}, {3, "Cleo"}}, false);
        Towns.FieldDefs().Add("ID", ftInteger);
        Towns.FieldDefs().Add("Town", ftString, 20);
        Towns.Open();
        // Only IDs 1 and 2 have a town, so the lookup for Cleo, ID 3, finds nothing and must give
        // Null.
        Towns.AppendRecord({1, "Ulm"});
        Towns.AppendRecord({2, "Bozen"});

        Id = Made<TIntegerField>("ID");
        Name = Made<TStringField>("Name", 20);
        Memo = Made<TBlobField>("Memo");
        Twice = Made<TIntegerField>("Twice", 0, fkCalculated);
        Wide = Made<TWideStringField>("Wide", 6, fkCalculated);
        Town = Made<TStringField>("Town", 20, fkLookup);
        Town->SetLookupDataSet(&Towns);
        Town->KeyFields = "ID";
        Town->LookupKeyFields = "ID";
        Town->LookupResultField = "Town";
        Table.OnCalcFields = [this](TDataSet&) {
            Twice->SetAsInteger(Id->AsInteger() * 2);
            // Longer than the field: cut to its six characters.
            Wide->SetAsString(Name->AsString() + " und mehr");
        };
        Table.Open();
    }

    // Size reaches only field classes whose constructor takes one; for the others it is ignored.
    // Owned keeps the field, and the returned pointer stays valid when the vector grows, because
    // only the unique_ptr moves.
    template <class TKind>
    TKind* Made(const std::string& Name, int Size = 0, TFieldKind Kind = fkData) {
        std::unique_ptr<TKind> Field;
        if constexpr (std::is_constructible_v<TKind, TComponent*, int>) {
            Field = std::make_unique<TKind>(nullptr, Size);
        } else {
            Field = std::make_unique<TKind>(nullptr);
        }
        Field->SetFieldName(Name);
        Field->SetFieldKind(Kind);
        Field->SetDataSet(&Table);
        Owned.push_back(std::move(Field));
        return static_cast<TKind*>(Owned.back().get());
    }
    void TearDown() override {
        Table.Close();
        // Fields let go of the closed table here, before the base class tears down what it set up.
        for (auto& Field : Owned) Field->SetDataSet(nullptr);
        TPeopleDataSetTest::TearDown();
    }

    TMemoryDataSet Towns;
    // Declared after Towns and so destroyed before it: the lookup field never outlives the dataset
    // it points to.
    std::vector<std::unique_ptr<TField>> Owned;
    TIntegerField* Id = nullptr;
    TStringField* Name = nullptr;
    TBlobField* Memo = nullptr;
    TIntegerField* Twice = nullptr;
    TWideStringField* Wide = nullptr;
    TStringField* Town = nullptr;
};

TEST_F(VDBDataSetCalcTest, CalculatedAndLookupValuesFollowEveryRecord) {
    struct TRow {
        int Twice;
        std::string Wide;
        std::string Town;
        bool TownNull;
    };
    const TRow Expected[] = {
        {2, "Anna u", "Ulm", false}, {4, "Bert u", "Bozen", false}, {6, "Cleo u", "", true}};
    int Row = 0;
    for (Table.First(); !Table.Eof(); Table.Next(), ++Row) {
        // Stops the test before a surplus record would index past Expected.
        ASSERT_LT(Row, 3);
        EXPECT_EQ(Twice->AsInteger(), Expected[Row].Twice);
        EXPECT_EQ(Wide->AsString(), Expected[Row].Wide);
        EXPECT_EQ(Town->AsString(), Expected[Row].Town);
        // An empty string alone would not tell a Null town from a blank one.
        EXPECT_EQ(Town->IsNull(), Expected[Row].TownNull);
        EXPECT_TRUE(Memo->IsNull());
    }
    // Catches a walk that ends early, which the checks inside the loop would miss.
    EXPECT_EQ(Row, 3);
}

TEST_F(VDBDataSetCalcTest, ABlobValueAndTheCalculatedAreaKeepApart) {
    Table.First();
    Table.Edit();
    Memo->SetAsString(std::string(5000, 'm'));
    Id->SetAsInteger(2);
    // Recomputed as the data changes, with the BLOB value beside it.
    EXPECT_EQ(Twice->AsInteger(), 4);
    EXPECT_EQ(Town->AsString(), "Bozen");
    EXPECT_EQ(Memo->AsString(), std::string(5000, 'm'));
    // Back to Anna's own ID, so the values after the refresh are 2 and Ulm again.
    Id->SetAsInteger(1);
    Table.Post();
    Table.Refresh();
    Table.First();
    EXPECT_EQ(Memo->AsString(), std::string(5000, 'm'));
    EXPECT_EQ(Twice->AsInteger(), 2);
    EXPECT_EQ(Wide->AsString(), "Anna u");
    EXPECT_EQ(Town->AsString(), "Ulm");
    // Only OnCalcFields writes a calculated field.
    Table.Edit();
    EXPECT_THROW(Twice->SetAsInteger(9), EDatabaseError);
    Table.Cancel();
}

}  // namespace
