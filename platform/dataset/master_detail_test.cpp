// A detail dataset follows its master through a data source.
#include <gtest/gtest.h>

#include "platform/dataset/testing/test_support.h"

namespace {

// Checks that a detail dataset shows only the rows whose key equals that of the master's current
// record. The fixture fills both in-memory datasets first and links them through a data source
// last; each test then moves, edits, unlinks or closes one side and looks at the detail rows.
class MasterDetailTest : public ::testing::Test {
protected:
    void SetUp() override {
        master.SetName("Customers");
        DefinePeople(master);
        master.Open();
        FillPeople(master, 3);
        master.First();

        detail.SetName("Plants");
        detail.FieldDefs().Add("PlantID", ftInteger);
        detail.FieldDefs().Add("CustomerID", ftInteger);
        detail.Open();
        // (I + 1) / 2 maps plants 1 and 2 to customer 1, 3 and 4 to 2, 5 and 6 to 3; plant 7 then
        // gives customer 3 a third row.
        for (int I = 1; I <= 6; ++I) detail.AppendRecord({I, (I + 1) / 2});  // two plants each
        detail.AppendRecord({7, 3});
        masterSource.SetDataSet(&master);
        detail.DetailFields = "CustomerID";
        detail.SetMasterFields("ID");
        detail.SetMasterSource(&masterSource);
    }
    std::vector<int> Plants() {
        std::vector<int> Ids;
        for (detail.First(); !detail.Eof(); detail.Next())
            Ids.push_back(detail.FieldByName("PlantID")->AsInteger());
        return Ids;
    }
    TMemoryDataSet master, detail;
    TDataSource masterSource;
};

TEST_F(MasterDetailTest, DetailShowsTheRecordsOfTheCurrentMaster) {
    EXPECT_EQ(Plants(), (std::vector<int>{1, 2}));
    master.Next();
    EXPECT_EQ(Plants(), (std::vector<int>{3, 4}));
    master.Last();
    EXPECT_EQ(Plants(), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(detail.RecordCount(), 3);
}

TEST_F(MasterDetailTest, NewDetailRecordsTakeTheMasterKey) {
    master.Next();
    detail.Append();
    // The key was filled in when the record was created, before any field was set.
    EXPECT_EQ(detail.FieldByName("CustomerID")->AsInteger(), 2);
    detail.FieldByName("PlantID")->SetAsInteger(8);
    detail.Post();
    EXPECT_EQ(Plants(), (std::vector<int>{3, 4, 8}));
}

TEST_F(MasterDetailTest, MasterScrollPostsAPendingDetailEdit) {
    detail.First();
    detail.Edit();
    detail.FieldByName("PlantID")->SetAsInteger(11);
    // The scroll posts the open edit while the old range still holds, so plant 11 stays with
    // customer 1.
    master.Next();
    EXPECT_EQ(detail.State(), dsBrowse);
    master.First();
    EXPECT_EQ(Plants(), (std::vector<int>{11, 2}));
}

TEST_F(MasterDetailTest, UnlinkingShowsEverythingAgain) {
    detail.SetMasterSource(nullptr);
    EXPECT_EQ(detail.RecordCount(), 7);
}

TEST_F(MasterDetailTest, ClosingTheMasterShowsEverythingAndCirclesAreRefused) {
    master.Close();
    EXPECT_EQ(detail.RecordCount(), 7);
    TDataSource DetailSource;
    DetailSource.SetDataSet(&detail);
    try {
        // The detail already follows the master, so this link would close a loop.
        master.SetMasterSource(&DetailSource);
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_STREQ(E.what(), "Customers: Circular datalinks are not allowed");
    }
}

}  // namespace
