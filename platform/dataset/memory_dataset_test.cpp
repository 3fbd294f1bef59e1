// The memory dataset as the fuel list uses it: append, edit, post, cancel,
// delete, BOF/EOF, sort by a field, modified flags, BLOBs.
#include "platform/dataset/memory_dataset.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/dataset/fields.h"
#include "platform/dataset/stream.h"
#include "platform/dataset/testing/test_support.h"

namespace {

class MemoryDataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ds.SetName("People");
        DefinePeople(ds);
        ds.Open();
    }
    TMemoryDataSet ds;
};

TEST_F(MemoryDataSetTest, OpensEmptyWithBofAndEof) {
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_TRUE(ds.FieldByName("Name")->IsNull());
}

TEST_F(MemoryDataSetTest, AppendKeepsInsertionOrderAndWalksFromBofToEof) {
    FillPeople(ds, 5);
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{1, 2, 3, 4, 5}));
    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 5);
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5);
}

TEST_F(MemoryDataSetTest, InsertGoesBeforeTheCurrentRecord) {
    FillPeople(ds, 3);
    ds.First();
    ds.Next();  // ID 2
    ds.Insert();
    ds.FieldByName("ID")->SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 9);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{1, 9, 2, 3}));
}

TEST_F(MemoryDataSetTest, EditPostStoresAndCancelRestores) {
    FillPeople(ds, 2);
    ds.First();
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("Changed");
    EXPECT_TRUE(ds.Modified());
    ds.Cancel();
    EXPECT_FALSE(ds.Modified());
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "N1");
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("Changed");
    ds.Post();
    ds.Last();
    ds.First();
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Changed");
}

TEST_F(MemoryDataSetTest, CancelAfterAppendLeavesNoRecord) {
    FillPeople(ds, 2);
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(3);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
}

TEST_F(MemoryDataSetTest, DeleteMovesToTheNextRecordOrTheNewLast) {
    FillPeople(ds, 3);
    ds.First();
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    ds.Last();
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    ds.Delete();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST_F(MemoryDataSetTest, RequiredFieldIsCheckedOnPost) {
    ds.Append();
    ds.FieldByName("Name")->SetAsString("no id");
    try {
        ds.Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "People: Field 'ID' must have a value");
    }
    EXPECT_EQ(ds.State(), dsInsert);
    ds.FieldByName("ID")->SetAsInteger(1);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(MemoryDataSetTest, SortByFieldKeepsTheCurrentRecordCurrent) {
    // The fuel list's shift-up: swap N of two neighbours, sort by N, step back.
    FillPeople(ds, 4);
    ds.First();
    ds.Next();
    ds.Next();  // ID 3
    ds.Edit();
    ds.FieldByName("ID")->SetAsInteger(2);
    ds.Post();
    ds.Prior();  // the old ID 2
    ds.Edit();
    ds.FieldByName("ID")->SetAsInteger(3);
    ds.Post();
    ds.SortOnFields("ID");
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "N2");
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "N3");
    std::vector<std::string> names;
    for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(ds.FieldByName("Name")->AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"N1", "N3", "N2", "N4"}));
}

TEST_F(MemoryDataSetTest, SortDescendingAndByTextIgnoringCase) {
    ds.AppendRecord({1, "b"});
    ds.AppendRecord({2, "A"});
    ds.AppendRecord({3, "C"});
    ds.AppendRecord({4, TVariant()});
    ds.SortOnFields("Name");
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{4, 2, 1, 3}));
    ds.SortOnFields("ID", true, true);
    EXPECT_EQ(IdsInOrder(ds), (std::vector<int>{4, 3, 2, 1}));
}

TEST_F(MemoryDataSetTest, EmptyTableDropsAllRecords) {
    FillPeople(ds, 3);
    ds.EmptyTable();
    EXPECT_TRUE(ds.IsEmpty());
    FillPeople(ds, 1);
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(MemoryDataSetTest, ClosingDuringAnEditDropsTheEditAndTheRecords) {
    FillPeople(ds, 1);
    ds.Edit();
    ds.FieldByName("Name")->SetAsString("x");
    ds.Close();
    EXPECT_EQ(ds.State(), dsInactive);
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(MemoryDataSetTest, StringsAreCutToTheFieldSize) {
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(1);
    ds.FieldByName("Name")->SetAsString("0123456789012345678901234567890");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "01234567890123456789");
}

TEST(MemoryDataSetBlob, MemoValuesGoThroughStreamsAndSurviveCancel) {
    TMemoryDataSet ds;
    ds.FieldDefs().Add("ID", ftInteger);
    ds.FieldDefs().Add("Text", ftMemo);
    ds.Open();
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(1);
    ds.FieldByName("Text")->SetAsString(std::string("line\r\n\xE4\xF6\xFC", 9));
    EXPECT_TRUE(ds.FieldByName("Text")->Modified);
    ds.Post();
    EXPECT_FALSE(ds.FieldByName("Text")->Modified);
    EXPECT_EQ(ds.FieldByName("Text")->AsString(), std::string("line\r\n\xE4\xF6\xFC", 9));

    ds.Edit();
    TMemoryStream replacement("other");
    static_cast<TBlobField*>(ds.FieldByName("Text"))->LoadFromStream(replacement);
    EXPECT_EQ(ds.FieldByName("Text")->AsString(), "other");
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("Text")->AsString(), std::string("line\r\n\xE4\xF6\xFC", 9));

    ds.Edit();
    ds.FieldByName("Text")->Clear();
    ds.Post();
    EXPECT_TRUE(ds.FieldByName("Text")->IsNull());
    EXPECT_THROW(ds.FieldByName("Text")->SetAsString("x"), EDatabaseError);  // not editing
}

// Seeking stays inside the data whatever offset a caller passes.
TEST(MemoryStream, SeekClampsEvenTheLargestOffsets) {
    TMemoryStream stream("abc");
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t offset;
        TStreamOrigin origin;
        std::int64_t expected;
    };
    const Case cases[] = {{1, soBeginning, 1}, {kMax, soCurrent, 3}, {kMin, soEnd, 0},
                          {-1, soEnd, 2},      {kMax, soEnd, 3},     {kMin, soCurrent, 0}};
    for (const Case& c : cases) EXPECT_EQ(stream.Seek(c.offset, c.origin), c.expected);
}

TEST(MemoryDataSetFields, PersistentFieldsDefineTheDataSet) {
    // The fuel list declares its fields; the dataset takes its definitions from them.
    TMemoryDataSet ds;
    auto* n = new TSmallintField(&ds);
    n->SetFieldName("N");
    n->SetDataSet(&ds);
    auto* description = new TStringField(&ds, 30);
    description->SetFieldName("Description");
    description->SetDataSet(&ds);
    auto* co2 = new TFloatField(&ds);
    co2->SetFieldName("Co2Max");
    co2->DisplayFormat = "0.0";
    co2->SetDataSet(&ds);
    ds.Open();
    ds.AppendRecord({1, "Heiz\xF6l EL", 15.4});
    EXPECT_EQ(ds.FieldDefs().Count(), 3);
    EXPECT_EQ(co2->DisplayText(), "15,4");
    EXPECT_EQ(co2->AsString(), "15,4");
    EXPECT_EQ(n->AsInteger(), 1);
    EXPECT_EQ(description->AsString(), "Heiz\xF6l EL");
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 3);  // persistent fields stay
}

}  // namespace

namespace {

// Default fields: one per definition in its order at every opening, none
// left over from the one before; a definition without a name is refused
// and leaves the dataset closed with no fields.
TEST(DefaultFieldsTest, OneFieldPerDefinitionInOrderAtEveryOpening) {
    TMemoryDataSet ds;
    ds.SetName("Shapes");
    const std::vector<std::string> names = {"A", "b", "C", "d", "E", "f", "G"};
    for (const std::string& name : names) ds.FieldDefs().Add(name, ftInteger);
    for (int opening = 0; opening < 2; ++opening) {
        ds.Open();
        ASSERT_EQ(ds.FieldCount(), static_cast<int>(names.size()));
        for (int i = 0; i < ds.FieldCount(); ++i) {
            EXPECT_EQ(ds.Fields()[i]->FieldName(), names[static_cast<size_t>(i)]);
            EXPECT_EQ(ds.Fields()[i]->DataSet(), &ds);
        }
        ds.Close();
    }

    ds.FieldDefs()[3].Name.clear();
    try {
        ds.Open();
        FAIL() << "a definition without a name was taken";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Shapes: Field name missing");
    }
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 0);
    ds.FieldDefs()[3].Name = "D";
    ds.Open();
    ASSERT_EQ(ds.FieldCount(), static_cast<int>(names.size()));
    EXPECT_EQ(ds.Fields()[3]->FieldName(), "D");
}

}  // namespace
