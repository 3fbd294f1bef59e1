// Filters (handler and text), Locate, Lookup, the find operations and lookup fields.
#include <gtest/gtest.h>

#include "platform/dataset/fields.h"
#include "platform/dataset/testing/test_support.h"

namespace {

// Runs filters and searches over five small records and checks which IDs remain visible or become
// current. The fixture opens the dataset, appends the records and returns to the first, so a
// search that fails should leave ID 1 current. Filters come as a handler or as a text, and both
// take effect through SetFiltered, while the find operations use the text even when that flag is
// off. The last test uses two datasets of its own, where a field of one shows a value looked up in
// the other.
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
        // The null name is what the null tests in filters and Locate look for.
        ds.AppendRecord({5, TVariant(), 50.0});
        ds.First();
    }
    int Id() { return ds.FieldByName("ID")->AsInteger(); }
    TMemoryDataSet ds;
};

TEST_F(SearchTest, FilterHandlerHidesRecordsFromNavigationAndCount) {
    ds.SetOnFilterRecord(
        [](TDataSet& D, bool& Accept) { Accept = D.FieldByName("ID")->AsInteger() % 2 == 1; });
    EXPECT_EQ(ds.RecordCount(), 5);  // not filtered yet
    ds.SetFiltered(true);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Last();
    // Record numbers count visible records, so ID 5 is number 3.
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_FALSE(ds.Locate("ID", 2, 0));  // hidden records are not found
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(SearchTest, ANewFilterHandlerReplacesTheOldOneAtOnce) {
    ds.SetOnFilterRecord(
        [](TDataSet& D, bool& Accept) { Accept = D.FieldByName("ID")->AsInteger() % 2 == 0; });
    ds.SetFiltered(true);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{2, 4}));
    // The flag stays on throughout: installing the handler alone must make record 5 appear and
    // record 2 vanish.
    ds.SetOnFilterRecord(
        [](TDataSet& D, bool& Accept) { Accept = D.FieldByName("ID")->AsInteger() >= 4; });
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{4, 5}));
}

TEST_F(SearchTest, FilterHandlerThatNeverAssignsShowsEverything) {
    ds.SetOnFilterRecord([](TDataSet&, bool&) {});
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(SearchTest, AFailingHandlerGoesToTheApplicationAndTheScanGoesOn) {
    std::vector<std::string> Reported;
    SetApplicationExceptionHandler([&](std::exception_ptr E) {
        try {
            std::rethrow_exception(E);
        } catch (const std::exception& X) {
            Reported.push_back(X.what());
        }
    });
    ds.SetOnFilterRecord([](TDataSet& D, bool& Accept) {
        // Accept is false when the handler throws for record 2, so that record stays hidden while
        // the scan reaches 3, 4 and 5.
        Accept = false;
        if (D.FieldByName("ID")->AsInteger() == 2) throw std::runtime_error("bad record");
        Accept = true;
    });
    ds.SetFiltered(true);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{1, 3, 4, 5}));
    // The application handler writes to a local vector, so it is removed before the test ends.
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(Reported, (std::vector<std::string>{"bad record"}));
}

TEST_F(SearchTest, PostedRecordsAreFilteredAgain) {
    ds.SetOnFilterRecord(
        [](TDataSet& D, bool& Accept) { Accept = D.FieldByName("Amount")->AsFloat() < 35; });
    ds.SetFiltered(true);
    ds.First();
    ds.Edit();
    ds.FieldByName("Amount")->SetAsFloat(99);
    // 99 fails the limit of 35, so the post hides record 1 and the next visible one becomes
    // current.
    ds.Post();
    EXPECT_EQ(Id(), 2);  // the edited record left the view
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{2, 3}));
}

TEST_F(SearchTest, FilterText) {
    // A trailing star matches any continuation, unless foNoPartialCompare makes it an ordinary
    // character. "not" binds tighter than "and": records 3, 4 and 5 pass the first part and 4
    // falls to the second. A comparison with a null name does not hold, so "<>" leaves out record
    // 5.
    struct Case {
        const char* filter;
        TFilterOptions options;
        std::vector<int> ids;
    } Cases[] = {
        {"Amount >= 30", 0, {3, 4, 5}},
        {"Name = 'M*'", 0, {1, 2}},
        {"Name = 'M*'", foCaseInsensitive, {1, 2, 4}},
        {"Name = 'M*'", foNoPartialCompare, {}},
        {"Name is null or ID = 1", 0, {1, 5}},
        {"not (ID < 3) and [Amount] <> 40", 0, {3, 5}},
        {"Name = 'Meier' or Name = 'Schmidt'", 0, {2, 3}},
        {"Name <> 'Meier'", 0, {1, 3, 4}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.filter);
        // Filtering is off while text and options change, so the two take effect together and not
        // one at a time against the previous case.
        ds.SetFiltered(false);
        ds.SetFilter(C.filter);
        ds.SetFilterOptions(C.options);
        ds.SetFiltered(true);
        EXPECT_EQ(IdsInOrder(ds), C.ids);
    }
}

TEST_F(SearchTest, BadFilterTextIsAClearError) {
    // With filtering off the text is only stored; the error comes when SetFiltered activates it,
    // and the flag falls back to false.
    ds.SetFilter("Amount >");
    EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(ds.Filtered());
    ds.SetFilter("Amount > 45");
    ds.SetFiltered(true);
    try {
        // With filtering on, a new text is parsed at once, so the setter itself throws.
        ds.SetFilter("Nope = 1");
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_STREQ(E.what(), "People: Filter expression 'Nope = 1': field 'Nope' not found");
    }
    EXPECT_EQ(ds.Filter(), "Amount > 45");  // the old filter stays in force
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{5}));
}

// The variant raises its own conversion error; where a key or a filter value
// meets a field, the dataset passes it on as its own error, with the text.
TEST_F(SearchTest, KeysAndFilterValuesThatDoNotConvertAreDatabaseErrors) {
    const std::string Message = "Could not convert variant value 'zwei' to type Integer";
    try {
        // The ID field needs a number, and the text "zwei" cannot become one.
        ds.Locate("ID", "zwei", 0);
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_EQ(E.what(), Message);
    }
    EXPECT_THROW(ds.Lookup("ID", "zwei", "Name"), EDatabaseError);
    ds.SetFilter("Name");  // a text as a condition
    EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(ds.Filtered());
}

TEST_F(SearchTest, LongOrDeepFilterTextsNeitherOverflowNorHang) {
    std::string Chain = "ID = 3";
    // A long chain of "or" terms is valid and must work without recursion depth growing into a
    // stack overflow.
    for (int I = 0; I < 100000; ++I) Chain += " or ID = 4";
    ds.SetFilter(Chain);
    ds.SetFiltered(true);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{3, 4}));
    ds.SetFilter("NOT NOT (((ID = 2)))");
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{2}));
    // Deep nesting must end in a database error and not exhaust the stack. Neither attempt may
    // replace the filter in force.
    for (const char* Opener : {"(", "not "}) {
        std::string Deep;
        for (int I = 0; I < 100000; ++I) Deep += Opener;
        EXPECT_THROW(ds.SetFilter(Deep + "ID = 1"), EDatabaseError) << Opener;
    }
    EXPECT_EQ(ds.Filter(), "NOT NOT (((ID = 2)))");
}

TEST_F(SearchTest, FindOperationsHonourTheFilterEvenWhenNotFiltered) {
    // Filtering stays off: the text guides only the Find calls and selects records 2, 3 and 4,
    // while the record count at the end is still 5.
    ds.SetFilter("Amount > 15 and Amount < 45");
    EXPECT_TRUE(ds.FindFirst());
    EXPECT_EQ(Id(), 2);
    EXPECT_TRUE(ds.FindNext());
    EXPECT_EQ(Id(), 3);
    EXPECT_TRUE(ds.FindLast());
    EXPECT_EQ(Id(), 4);
    // Record 5 has Amount 50, so nothing follows 4; the failed search stays there and clears
    // Found.
    EXPECT_FALSE(ds.FindNext());
    EXPECT_FALSE(ds.Found());
    EXPECT_EQ(Id(), 4);
    EXPECT_TRUE(ds.FindPrior());
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(SearchTest, LocateWithOptions) {
    // Number keys match across kinds, 3.0 against an integer field and 40 against a float field.
    // Ignoring case also covers the umlaut, and several fields take an array with one value each.
    struct Case {
        const char* fields;
        TVariant values;
        TLocateOptions options;
        int id;  // 0: not found
    } Cases[] = {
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
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.fields);
        // Starting from record 1 gives each miss a known place to stay.
        ds.First();
        bool found = ds.Locate(C.fields, C.values, C.options);
        EXPECT_EQ(found, C.id != 0);
        EXPECT_EQ(Id(), C.id != 0 ? C.id : 1);  // a miss leaves the record where it was
    }
    // One value for two fields is refused, as is an unknown field name.
    EXPECT_THROW(ds.Locate("ID;Name", 1, 0), EDatabaseError);
    EXPECT_THROW(ds.Locate("Missing", 1, 0), EDatabaseError);
}

TEST_F(SearchTest, LookupReadsWithoutMoving) {
    // Standing on record 5, which no lookup below asks for, makes any move visible in the final
    // check.
    ds.Last();
    EXPECT_EQ(ds.Lookup("ID", 2, "Name").AsString(), "Meier");
    // Several result fields come back as an array in the order they were named; a key that is not
    // found gives null.
    TVariant Both = ds.Lookup("Name", "Schmidt", "ID;Amount");
    EXPECT_EQ(Both.AsArray()[0].AsInteger(), 3);
    EXPECT_EQ(Both.AsArray()[1].AsFloat(), 30.0);
    EXPECT_TRUE(ds.Lookup("ID", 99, "Name").IsNull());
    EXPECT_EQ(Id(), 5);
}

TEST(LookupFields, ShowTheValueOfAnotherDataSet) {
    // Declared before the dataset that refers to it, so it is destroyed after it.
    TMemoryDataSet Fuels;
    Fuels.FieldDefs().Add("ID", ftInteger);
    Fuels.FieldDefs().Add("Description", ftString, 30);
    Fuels.Open();
    Fuels.AppendRecord({1, "Erdgas"});
    Fuels.AppendRecord({2, "Heiz\xF6l"});

    TMemoryDataSet Plants;
    auto* FuelId = new TIntegerField(&Plants);
    FuelId->SetFieldName("FuelID");
    FuelId->SetDataSet(&Plants);
    auto* FuelName = new TStringField(&Plants, 30);
    FuelName->SetFieldName("FuelName");
    FuelName->SetFieldKind(fkLookup);
    FuelName->SetLookupDataSet(&Fuels);
    // The value of FuelID in this dataset is searched in the ID field of the other, and
    // Description of the record found becomes the field's value.
    FuelName->KeyFields = "FuelID";
    FuelName->LookupKeyFields = "ID";
    FuelName->LookupResultField = "Description";
    FuelName->SetDataSet(&Plants);
    Plants.Open();
    // Only the key is given; the name is derived from it.
    Plants.AppendRecord({2});
    EXPECT_EQ(FuelName->AsString(), "Heiz\xF6l");
    Plants.Edit();
    // The lookup follows the key while the record is still being edited, before any post.
    FuelId->SetAsInteger(1);
    EXPECT_EQ(FuelName->AsString(), "Erdgas");
    // There is no fuel 3, so the result is null and not the previous name.
    FuelId->SetAsInteger(3);
    EXPECT_TRUE(FuelName->IsNull());
    Plants.Cancel();
}

}  // namespace
