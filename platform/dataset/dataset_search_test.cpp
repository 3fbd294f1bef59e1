// Filters (handler and text), Locate, Lookup, the find operations and lookup fields.
#include <gtest/gtest.h>

#include "platform/dataset/fields.h"
#include "platform/dataset/testing/test_support.h"

namespace {

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds.SetName("People");
        DefinePeople(ds);
        ds.Open();
        ds.AppendRecord({1, "M\xFCller", 10.0});
        ds.AppendRecord({2, "Meier", 20.0});
        ds.AppendRecord({3, "Schmidt", 30.0});
        ds.AppendRecord({4, "mayer", 40.0});
        ds.AppendRecord({5, TVariant(), 50.0});
        ds.First();
    }
    int Id() { return ds.FieldByName("ID")->AsInteger(); }
    TMemoryDataSet ds;
};

TEST_F(SearchTest, FilterHandlerHidesRecordsFromNavigationAndCount) {
    ds.SetOnFilterRecord(
        [](TDataSet& d, bool& accept) { accept = d.FieldByName("ID")->AsInteger() % 2 == 1; });
    EXPECT_EQ(ds.RecordCount(), 5);  // not filtered yet
    ds.SetFiltered(true);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Last();
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_FALSE(ds.Locate("ID", 2, 0));  // hidden records are not found
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(SearchTest, ANewFilterHandlerReplacesTheOldOneAtOnce) {
    ds.SetOnFilterRecord(
        [](TDataSet& d, bool& accept) { accept = d.FieldByName("ID")->AsInteger() % 2 == 0; });
    ds.SetFiltered(true);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{2, 4}));
    ds.SetOnFilterRecord(
        [](TDataSet& d, bool& accept) { accept = d.FieldByName("ID")->AsInteger() >= 4; });
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{4, 5}));
}

TEST_F(SearchTest, FilterHandlerThatNeverAssignsShowsEverything) {
    ds.SetOnFilterRecord([](TDataSet&, bool&) {});
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(SearchTest, AFailingHandlerGoesToTheApplicationAndTheScanGoesOn) {
    std::vector<std::string> reported;
    SetApplicationExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            reported.push_back(x.what());
        }
    });
    ds.SetOnFilterRecord([](TDataSet& d, bool& accept) {
        accept = false;
        if (d.FieldByName("ID")->AsInteger() == 2) throw std::runtime_error("bad record");
        accept = true;
    });
    ds.SetFiltered(true);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{1, 3, 4, 5}));
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(reported, (std::vector<std::string>{"bad record"}));
}

TEST_F(SearchTest, PostedRecordsAreFilteredAgain) {
    ds.SetOnFilterRecord(
        [](TDataSet& d, bool& accept) { accept = d.FieldByName("Amount")->AsFloat() < 35; });
    ds.SetFiltered(true);
    ds.First();
    ds.Edit();
    ds.FieldByName("Amount")->SetAsFloat(99);
    ds.Post();
    EXPECT_EQ(Id(), 2);  // the edited record left the view
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{2, 3}));
}

TEST_F(SearchTest, FilterText) {
    struct Case {
        const char* filter;
        TFilterOptions options;
        std::vector<int> ids;
    } cases[] = {
        {"Amount >= 30", 0, {3, 4, 5}},
        {"Name = 'M*'", 0, {1, 2}},
        {"Name = 'M*'", foCaseInsensitive, {1, 2, 4}},
        {"Name = 'M*'", foNoPartialCompare, {}},
        {"Name is null or ID = 1", 0, {1, 5}},
        {"not (ID < 3) and [Amount] <> 40", 0, {3, 5}},
        {"Name = 'Meier' or Name = 'Schmidt'", 0, {2, 3}},
        {"Name <> 'Meier'", 0, {1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        ds.SetFiltered(false);
        ds.SetFilter(c.filter);
        ds.SetFilterOptions(c.options);
        ds.SetFiltered(true);
        EXPECT_EQ(IdsInOrder(ds), c.ids);
    }
}

TEST_F(SearchTest, BadFilterTextIsAClearError) {
    ds.SetFilter("Amount >");
    EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(ds.Filtered());
    ds.SetFilter("Amount > 45");
    ds.SetFiltered(true);
    try {
        ds.SetFilter("Nope = 1");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "People: Filter expression 'Nope = 1': field 'Nope' not found");
    }
    EXPECT_EQ(ds.Filter(), "Amount > 45");  // the old filter stays in force
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{5}));
}

// The variant raises its own conversion error; where a key or a filter value
// meets a field, the dataset passes it on as its own error, with the text.
TEST_F(SearchTest, KeysAndFilterValuesThatDoNotConvertAreDatabaseErrors) {
    const std::string message = "Could not convert variant value 'zwei' to type Integer";
    try {
        ds.Locate("ID", "zwei", 0);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_THROW(ds.Lookup("ID", "zwei", "Name"), EDatabaseError);
    ds.SetFilter("Name");  // a text as a condition
    EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(ds.Filtered());
}

TEST_F(SearchTest, LongOrDeepFilterTextsNeitherOverflowNorHang) {
    std::string chain = "ID = 3";
    for (int i = 0; i < 100000; ++i) chain += " or ID = 4";
    ds.SetFilter(chain);
    ds.SetFiltered(true);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{3, 4}));
    ds.SetFilter("NOT NOT (((ID = 2)))");
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{2}));
    for (const char* opener : {"(", "not "}) {
        std::string deep;
        for (int i = 0; i < 100000; ++i) deep += opener;
        EXPECT_THROW(ds.SetFilter(deep + "ID = 1"), EDatabaseError) << opener;
    }
    EXPECT_EQ(ds.Filter(), "NOT NOT (((ID = 2)))");
}

TEST_F(SearchTest, FindOperationsHonourTheFilterEvenWhenNotFiltered) {
    ds.SetFilter("Amount > 15 and Amount < 45");
    EXPECT_TRUE(ds.FindFirst());
    EXPECT_EQ(Id(), 2);
    EXPECT_TRUE(ds.FindNext());
    EXPECT_EQ(Id(), 3);
    EXPECT_TRUE(ds.FindLast());
    EXPECT_EQ(Id(), 4);
    EXPECT_FALSE(ds.FindNext());
    EXPECT_FALSE(ds.Found());
    EXPECT_EQ(Id(), 4);
    EXPECT_TRUE(ds.FindPrior());
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(SearchTest, LocateWithOptions) {
    struct Case {
        const char* fields;
        TVariant values;
        TLocateOptions options;
        int id;  // 0: not found
    } cases[] = {
        {"ID", 3, 0, 3},
        {"ID", 3.0, 0, 3},
        {"Name", "meier", 0, 0},
        {"Name", "meier", loCaseInsensitive, 2},
        {"Name", "Schm", 0, 0},
        {"Name", "Schm", loPartialKey, 3},
        {"Name", "m\xDCller", loCaseInsensitive, 1},
        {"Name", TVariant(), 0, 5},
        {"Name;Amount", TVariant(std::vector<TVariant>{"mayer", 40}), 0, 4},
        {"Name;Amount", TVariant(std::vector<TVariant>{"mayer", 41}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        ds.First();
        bool found = ds.Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.id != 0);
        EXPECT_EQ(Id(), c.id != 0 ? c.id : 1);  // a miss leaves the record where it was
    }
    EXPECT_THROW(ds.Locate("ID;Name", 1, 0), EDatabaseError);
    EXPECT_THROW(ds.Locate("Missing", 1, 0), EDatabaseError);
}

TEST_F(SearchTest, LookupReadsWithoutMoving) {
    ds.Last();
    EXPECT_EQ(ds.Lookup("ID", 2, "Name").AsString(), "Meier");
    TVariant both = ds.Lookup("Name", "Schmidt", "ID;Amount");
    EXPECT_EQ(both.AsArray()[0].AsInteger(), 3);
    EXPECT_EQ(both.AsArray()[1].AsFloat(), 30.0);
    EXPECT_TRUE(ds.Lookup("ID", 99, "Name").IsNull());
    EXPECT_EQ(Id(), 5);
}

TEST(LookupFields, ShowTheValueOfAnotherDataSet) {
    TMemoryDataSet fuels;
    fuels.FieldDefs().Add("ID", ftInteger);
    fuels.FieldDefs().Add("Description", ftString, 30);
    fuels.Open();
    fuels.AppendRecord({1, "Erdgas"});
    fuels.AppendRecord({2, "Heiz\xF6l"});

    TMemoryDataSet plants;
    auto* fuelId = new TIntegerField(&plants);
    fuelId->SetFieldName("FuelID");
    fuelId->SetDataSet(&plants);
    auto* fuelName = new TStringField(&plants, 30);
    fuelName->SetFieldName("FuelName");
    fuelName->SetFieldKind(fkLookup);
    fuelName->SetLookupDataSet(&fuels);
    fuelName->KeyFields = "FuelID";
    fuelName->LookupKeyFields = "ID";
    fuelName->LookupResultField = "Description";
    fuelName->SetDataSet(&plants);
    plants.Open();
    plants.AppendRecord({2});
    EXPECT_EQ(fuelName->AsString(), "Heiz\xF6l");
    plants.Edit();
    fuelId->SetAsInteger(1);
    EXPECT_EQ(fuelName->AsString(), "Erdgas");
    fuelId->SetAsInteger(3);
    EXPECT_TRUE(fuelName->IsNull());
    plants.Cancel();
}

}  // namespace
