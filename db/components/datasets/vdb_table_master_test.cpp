// A table component as the detail of another: it shows the master record's
// details, follows the master, and new details take the master's key.
#include <gtest/gtest.h>

#include "db/components/testing/table_test_bed.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"

namespace {

class VDBTableMasterTest : public TTableTestBed {
protected:
    void SetUp() override {
        TTableTestBed::SetUp();
        CreateTable("Windows", {{"WinID", adtInteger}, {"Caption", adtString, 20}},
                    {{"PK", {"WinID"}, true}},
                    {{Int(1), Text("one")}, {Int(2), Text("two")}, {Int(3), Text("three")}});
        CreateWindowTable({{2, 1}, {1, 2}, {1, 1}, {2, 2}});
        Master = &NewTable("Windows");
        Master->SetIndexName("PK");
        Source.SetDataSet(Master);
        Detail = &NewTable("window");
        Detail->SetIndexFieldNames("windowID;ID");
    }
    void TearDown() override {
        Detail->Close();
        Master->Close();
        TTableTestBed::TearDown();
    }
    TDataSource Source;
    TVDBTable* Master = nullptr;
    TVDBTable* Detail = nullptr;
};

TEST_P(VDBTableMasterTest, TheDetailShowsAndFollowsTheMastersRecord) {
    Master->Open();
    Detail->SetMasterSource(&Source);
    Detail->SetMasterFields("WinID");
    EXPECT_EQ(Detail->GetMasterFields(), "WinID");
    EXPECT_EQ(Detail->GetDataSource(), &Source);
    Detail->Open();
    EXPECT_EQ(Column(*Detail), (std::vector<std::string>{"1.1", "1.2"}));
    Master->Next();
    EXPECT_EQ(Column(*Detail), (std::vector<std::string>{"2.1", "2.2"}));
    Master->Next();
    EXPECT_TRUE(Detail->IsEmpty());
    Master->First();
    EXPECT_EQ(Column(*Detail), (std::vector<std::string>{"1.1", "1.2"}));
    // A closed master lets the detail show every record.
    Master->Close();
    EXPECT_EQ(Detail->RecordCount(), 4);
}

TEST_P(VDBTableMasterTest, ANewDetailRecordTakesTheMastersKey) {
    Master->Open();
    Master->Next();
    Detail->SetMasterSource(&Source);
    Detail->SetMasterFields("WinID");
    Detail->Open();
    // The form's own handler runs after the key is in and sees it.
    int SeenKey = 0;
    Detail->OnNewRecord = [&](TDataSet& DataSet) {
        SeenKey = DataSet.FieldByName("windowID")->AsInteger();
    };
    Detail->Append();
    EXPECT_EQ(SeenKey, 2);
    EXPECT_EQ(Detail->FieldByName("windowID")->AsInteger(), 2);
    Detail->FieldByName("ID")->SetAsInteger(3);
    Detail->FieldByName("Text")->SetAsString("2.3");
    Detail->Post();
    EXPECT_EQ(Column(*Detail), (std::vector<std::string>{"2.1", "2.2", "2.3"}));
}

TEST_P(VDBTableMasterTest, AMasterLinkedToTheDetailIsRefused) {
    Detail->SetMasterSource(&Source);
    TDataSource DetailSource;
    DetailSource.SetDataSet(Detail);
    try {
        Master->SetMasterSource(&DetailSource);
        FAIL() << "a circular link was taken";
    } catch (const EDatabaseError& Error) {
        EXPECT_NE(std::string(Error.what()).find("Circular datalinks are not allowed"),
                  std::string::npos);
    }
    EXPECT_EQ(Master->GetMasterSource(), nullptr);
    Detail->SetMasterSource(nullptr);
}

// The link is made only when asked for; a table that is no detail reads
// as one without a master, and each way of making it a detail works first.
TEST_P(VDBTableMasterTest, ATableThatIsNoDetailHasNoMasterUntilOneIsGiven) {
    EXPECT_EQ(Detail->GetMasterSource(), nullptr);
    EXPECT_EQ(Detail->GetDataSource(), nullptr);
    EXPECT_EQ(Detail->GetMasterFields(), "");
    Detail->SetMasterSource(nullptr);
    EXPECT_EQ(Detail->GetMasterSource(), nullptr);
    Detail->Open();
    EXPECT_EQ(Detail->RecordCount(), 4);
    Detail->Close();
    // Fields before the source: the link made by the fields keeps them.
    Master->Open();
    Detail->SetMasterFields("WinID");
    EXPECT_EQ(Detail->GetMasterFields(), "WinID");
    EXPECT_EQ(Detail->GetMasterSource(), nullptr);
    Detail->SetMasterSource(&Source);
    EXPECT_EQ(Detail->GetMasterLink().DataSource(), &Source);
    Detail->Open();
    EXPECT_EQ(Column(*Detail), (std::vector<std::string>{"1.1", "1.2"}));
    Master->Next();
    EXPECT_EQ(Column(*Detail), (std::vector<std::string>{"2.1", "2.2"}));
    Detail->SetMasterSource(nullptr);
    EXPECT_EQ(Detail->GetDataSource(), nullptr);
    Detail->Close();
    // A second table asked for its link alone has an empty one.
    TVDBTable& Other = NewTable("window");
    EXPECT_EQ(Other.GetMasterLink().DataSource(), nullptr);
    EXPECT_EQ(Other.GetMasterFields(), "");
}

INSTANTIATE_TEST_SUITE_P(Databases, VDBTableMasterTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
