// What the table component answers a provider: its name, indexes, default
// order, key fields and the range of its parameters.
#include <gtest/gtest.h>

#include "db/components/testing/table_test_bed.h"
#include "platform/dataset/field.h"
#include "platform/dataset/params.h"

namespace {

// Checks the answers a provider builds its queries on, against tables chosen to reach each
// fallback. People has a plain, a primary and a unique index, Plain has only a non-unique one, and
// the window table has a two-field key for the parameter ranges. The definitions are read both
// from closed and from open tables, because an open table has field objects to compare them with
// and a closed one may have none.
class VDBTableProviderTest : public TTableTestBed {
protected:
    void SetUp() override {
        TTableTestBed::SetUp();
        CreateTable("People",
                    {{"ID", adtInteger}, {"Name", adtString, 20}, {"Code", adtInteger}},
                    {{"ByName", {"Name"}}, {"PK", {"ID"}, true}, {"UCode", {"Code"}, false, false, true}},
                    {{Int(1), Text("Ann"), Int(10)}, {Int(2), Text("Bob"), Int(20)}});
        CreateTable("Plain", {{"A", adtInteger}, {"B", adtString, 5}, {"C", adtInteger}},
                    {{"ByA", {"A"}}}, {});
        CreateWindowTable({{2, 1}, {1, 2}, {1, 1}, {2, 2}});
    }
};

TEST_P(VDBTableProviderTest, TheTableNameAndTheCommandText) {
    TVDBTable& Table = NewTable("People");
    EXPECT_EQ(Table.PSGetTableName(), "People");
    // An empty command text is ignored and does not clear the table name.
    Table.PSSetCommandText("");
    EXPECT_EQ(Table.PSGetTableName(), "People");
    Table.PSSetCommandText("Plain");
    EXPECT_EQ(Table.GetTableName(), "Plain");
}

TEST_P(VDBTableProviderTest, TheDefaultOrderIsTheCurrentIndexElseThePrimaryElseAUniqueOne) {
    TVDBTable& Table = NewTable("People");
    Table.Open();
    auto Order = Table.PSGetDefaultOrder();
    ASSERT_NE(Order, nullptr);
    // ByName was defined before PK but is not unique, so with no index chosen the primary one is
    // used.
    EXPECT_EQ(Order->Name, "PK");
    Table.SetIndexName("ByName");
    Order = Table.PSGetDefaultOrder();
    ASSERT_NE(Order, nullptr);
    EXPECT_EQ(Order->Name, "ByName");
    // Choosing by fields replaces the choice by name: the order is now looked up as the index on
    // Code, which is UCode.
    Table.SetIndexFieldNames("Code");
    Order = Table.PSGetDefaultOrder();
    ASSERT_NE(Order, nullptr);
    EXPECT_EQ(Order->Name, "UCode");
    EXPECT_EQ(Order->Fields, "Code");
    // A fresh copy: the table's own definition stays as it is.
    Order->Name = "changed";
    EXPECT_NE(Table.IndexDefs().Find("UCode"), nullptr);

    // Neither primary nor unique: no default order.
    TVDBTable& Plain = NewTable("Plain");
    Plain.Open();
    EXPECT_EQ(Plain.PSGetDefaultOrder(), nullptr);
    // An index name no index has counts as none, without an error.
    TVDBTable& Lost = NewTable("nosuch");
    // The table does not exist, and the error from reading its indexes ends as an empty answer.
    EXPECT_EQ(Lost.PSGetDefaultOrder(), nullptr);
}

TEST_P(VDBTableProviderTest, KeyFieldsComeFromTheFirstUniqueIndexElseEveryField) {
    TVDBTable& People = NewTable("People");
    // Nothing has been opened yet, so there are no field objects and the first unique index is
    // taken unchecked.
    EXPECT_EQ(People.PSGetKeyFields(), "ID");
    People.Open();
    EXPECT_EQ(People.PSGetKeyFields(), "ID");
    TVDBTable& Plain = NewTable("Plain");
    EXPECT_EQ(Plain.PSGetKeyFields(), "A;B;C");
    Plain.Open();
    EXPECT_EQ(Plain.PSGetKeyFields(), "A;B;C");
    TVDBTable& Missing = NewTable("nosuch");
    EXPECT_EQ(Missing.PSGetKeyFields(), "");
}

TEST_P(VDBTableProviderTest, IndexDefinitionsOfTheAskedKinds) {
    TVDBTable& Table = NewTable("People");
    // Zero means no filter, so the plain index is included. With flags given, an index needs just
    // one of them.
    EXPECT_EQ(Table.PSGetIndexDefs(0).size(), 3u);
    const std::vector<TIndexDef> Keys = Table.PSGetIndexDefs(ixPrimary | ixUnique);
    ASSERT_EQ(Keys.size(), 2u);
    EXPECT_EQ(Keys[0].Name, "PK");
    EXPECT_EQ(Keys[1].Name, "UCode");
}

TEST_P(VDBTableProviderTest, ParametersGiveTheRangeAndNoneShowEverything) {
    TVDBTable& Table = NewTable("window");
    Table.SetIndexFieldNames("windowID;ID");
    TParams Params;
    // A parameter without a name goes to the index field at its position, here windowID. It is the
    // only one, so ID stays unbounded and both records of window 2 appear.
    Params.CreateParam(ftInteger, "", TParamType::ptInput).SetAsInteger(2);
    // A closed table is opened for the range.
    Table.PSSetParams(Params);
    ASSERT_TRUE(Table.Active());
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"2.1", "2.2"}));

    TParams Named;
    Named.CreateParam(ftInteger, "windowID", TParamType::ptInput).SetAsInteger(1);
    Table.PSSetParams(Named);
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"1.1", "1.2"}));

    TParams Both;
    Both.CreateParam(ftInteger, "", TParamType::ptInput).SetAsInteger(1);
    Both.CreateParam(ftInteger, "", TParamType::ptInput).SetAsInteger(2);
    // Two parameters fix both key fields, 1 and 2, which leaves the single record "1.2".
    Table.PSSetParams(Both);
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"1.2"}));

    TParams None;
    // An empty list cancels the range of the previous call.
    Table.PSSetParams(None);
    EXPECT_EQ(Column(Table), (std::vector<std::string>{"1.1", "1.2", "2.1", "2.2"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, VDBTableProviderTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
