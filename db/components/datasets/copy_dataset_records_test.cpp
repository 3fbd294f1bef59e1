/*
 * Runs CopyDataSetRecords and its progress arithmetic on in-memory datasets. A test shapes and
 * fills Source and Destination, sets Options, calls Copy and then looks at the destination, the
 * log and the state both datasets were left in. Log, Continue and Options last for the whole test,
 * so one that copies twice carries them over unless it resets them.
 */
#include "db/components/datasets/copy_dataset_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "platform/dataset/fields.h"
#include "platform/dataset/memory_dataset.h"

namespace {

// Source rows (ID, Name) and an empty destination of the same shape.
class CopyDataSetRecordsTest : public ::testing::Test {
protected:
    void Define(TMemoryDataSet& Data) {
        Data.FieldDefs().Add("ID", ftInteger);
        Data.FieldDefs().Add("Name", ftString, 20);
        Data.Open();
    }
    // Count 0 leaves both datasets open and empty.
    void Fill(int Count) {
        Define(Source);
        for (int I = 1; I <= Count; ++I) Source.AppendRecord({I, "n" + std::to_string(I)});
        Define(Destination);
    }
    // Sorted, so tests compare which records arrived and not the order the destination keeps them
    // in. Leaves the destination at its end.
    std::vector<int> DestinationIDs() {
        std::vector<int> IDs;
        for (Destination.First(); !Destination.Eof(); Destination.Next())
            IDs.push_back(Destination.FieldByName("ID")->AsInteger());
        std::sort(IDs.begin(), IDs.end());
        return IDs;
    }
    bool Copy() { return CopyDataSetRecords(Source, Destination, Log, Continue, Options); }

    TMemoryDataSet Source, Destination;
    std::string Log;
    bool Continue = true;
    TVDBCopyRecordsOptions Options;
};

TEST(CopyProgress, StepAndPercentFollowTheRange) {
    struct Case {
        int64_t Count;
        int Min, Max;
        int64_t Step;
    };
    // 1000 / 100 + 1 and 1000 / 99 + 1 both give 11 in whole numbers, and 5 / 100 + 1 gives 1. The
    // range 100..0 would give 1000 / -100 + 1 = -9, which is raised to 1.
    for (const Case& C : {Case{1000, 0, 100, 11}, Case{1000, 0, 99, 11}, Case{5, 0, 100, 1},
                          Case{1000, 40, 40, 1}, Case{0, 0, 100, 1}, Case{1000, 100, 0, 1}}) {
        EXPECT_EQ(CopyProgressStep(C.Count, C.Min, C.Max), C.Step)
            << C.Count << " " << C.Min << ".." << C.Max;
    }
    // Halves round to the even neighbour.
    EXPECT_EQ(CopyProgressPercent(5, 1000, 0, 100), 0);
    // 15 of 1000 is 1.5 percent and goes up to 2; 25 is 2.5 and goes down to 2.
    EXPECT_EQ(CopyProgressPercent(15, 1000, 0, 100), 2);
    EXPECT_EQ(CopyProgressPercent(25, 1000, 0, 100), 2);
    // Half of the range's 10 points, added to its start: 10 + 5.
    EXPECT_EQ(CopyProgressPercent(1, 2, 10, 20), 15);
    // Without a record count the share cannot be worked out, so the end of the range is reported.
    EXPECT_EQ(CopyProgressPercent(3, 0, 0, 100), 100);
}

TEST_F(CopyDataSetRecordsTest, ReportsAfterTheFirstRecordAndThenEveryStep) {
    Fill(1000);
    std::vector<std::pair<int, int>> Reports;  // records copied, percent
    Options.OnProgress = [&](TComponent& Sender, int Percent, bool&) {
        EXPECT_EQ(&Sender, &Source);
        Reports.emplace_back(Destination.RecordCount(), Percent);
    };
    EXPECT_TRUE(Copy());
    EXPECT_EQ(Log, "");
    EXPECT_EQ(Destination.RecordCount(), 1000);
    // The step is 11, so reports follow records 1, 12, 23 and so on to 991: 990 / 11 + 1 = 91. The
    // next would be record 1002, so this copy ends without reporting 100.
    ASSERT_EQ(Reports.size(), 91u);
    using TReports = std::vector<std::pair<int, int>>;
    // Record 45 is 4.5 percent, which rounds to the even 4.
    const TReports First = {{1, 0}, {12, 1}, {23, 2}, {34, 3}, {45, 4}};
    EXPECT_EQ(TReports(Reports.begin(), Reports.begin() + 5), First);
    EXPECT_EQ(Reports.back(), std::make_pair(991, 99));
}

TEST_F(CopyDataSetRecordsTest, AStopFromTheProgressHandlerEndsTheCopy) {
    Fill(1000);
    int Calls = 0;
    // The first call, after record 1, lets the copy go on; the second, after record 12, stops it.
    // Records already posted stay.
    Options.OnProgress = [&](TComponent&, int, bool& Go) { Go = ++Calls < 2; };
    EXPECT_FALSE(Copy());
    EXPECT_FALSE(Continue);
    EXPECT_EQ(Destination.RecordCount(), 12);
    EXPECT_EQ(Log, "Terminated by User.\r\n");
}

TEST_F(CopyDataSetRecordsTest, ARefusedRecordIsLoggedAndTheOthersAreCopied) {
    Fill(4);
    Options.TableName = "People";
    Options.IgnoreErrors = true;
    Destination.BeforePost = [](TDataSet& Data) {
        if (Data.FieldByName("ID")->AsInteger() == 3) throw EVDBException(20100, "Key violation");
    };
    EXPECT_FALSE(Copy());
    EXPECT_EQ(Log, "Error copying table \"People\". Record #3 was not imported due to error: " +
                       EVDBException(20100, "Key violation").Message() + "\r\n\r\n");
    EXPECT_EQ(DestinationIDs(), (std::vector<int>{1, 2, 4}));
    // The refused record was cancelled, so the destination is not left in insert state.
    EXPECT_EQ(Destination.State(), dsBrowse);
}

TEST_F(CopyDataSetRecordsTest, WithoutIgnoreErrorsTheRefusalGoesOnAndTheSourceReturns) {
    Fill(4);
    Source.First();
    // The copy will fail on record 3, so standing on 2 shows that the source went back and did not
    // stay where the error struck.
    Source.Next();  // on ID 2
    Destination.BeforePost = [](TDataSet& Data) {
        if (Data.FieldByName("ID")->AsInteger() == 3) throw EVDBException(20100, "Key violation");
    };
    EXPECT_THROW(Copy(), EVDBException);
    EXPECT_NE(Log.find("\"unknown\". Record #3 was not imported"), std::string::npos);
    // Nothing is rolled back: the records posted before the error remain.
    EXPECT_EQ(DestinationIDs(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Destination.State(), dsBrowse);
    EXPECT_EQ(Source.FieldByName("ID")->AsInteger(), 2);
}

TEST_F(CopyDataSetRecordsTest, AValueThatDoesNotConvertIsCopiedAsNull) {
    Define(Source);
    Source.AppendRecord({1, "x"});
    Destination.FieldDefs().Add("ID", ftInteger);
    Destination.FieldDefs().Add("Name", ftInteger);  // text does not fit a number
    Destination.Open();
    Options.IgnoreErrors = true;
    EXPECT_FALSE(Copy());
    // rfind from position 0 tests for a prefix. The conversion error's own wording is left open.
    EXPECT_EQ(Log.rfind("Error copying table \"unknown\". Record #1, field 'Name' was copied "
                        "with Null value due to error: ",
                        0),
              0u);
    EXPECT_EQ(Log.substr(Log.size() - 2), "\r\n");
    ASSERT_EQ(Destination.RecordCount(), 1);
    Destination.First();
    // Only the failed field is lost; the record is still posted with its ID.
    EXPECT_TRUE(Destination.FieldByName("Name")->IsNull());
    EXPECT_EQ(Destination.FieldByName("ID")->AsInteger(), 1);

    Options.IgnoreErrors = false;
    EXPECT_ANY_THROW(Copy());
    EXPECT_EQ(Destination.RecordCount(), 1);  // the half-filled record was not kept
    EXPECT_EQ(Destination.State(), dsBrowse);
}

TEST_F(CopyDataSetRecordsTest, ADefinitionWithoutAFieldObjectIsNotSupported) {
    // A field object made before Open keeps the dataset from creating its own, so "Extra" below
    // has a definition but no field. With two definitions and one field the copy looks fields up
    // by name, not by position. Source owns the object and frees it.
    auto* ID = new TIntegerField(&Source);
    ID->SetFieldName("ID");
    ID->SetDataSet(&Source);
    Source.FieldDefs().Add("ID", ftInteger);
    Source.FieldDefs().Add("Extra", ftInteger);
    Source.Open();
    Source.AppendRecord({7});
    Define(Destination);
    Options.TableName = "T";
    try {
        Copy();
        // Reached only when Copy did not throw, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "copied a field it cannot read";
    } catch (const EVDBException& Error) {
        EXPECT_EQ(Error.NativeError, VDBError::CopyFieldTypeUnsupported);
    }
    EXPECT_EQ(Destination.RecordCount(), 0);
    EXPECT_NE(Log.find("\"T\""), std::string::npos);
    EXPECT_NE(Log.find("'Extra'"), std::string::npos);

    Log.clear();
    // The unreadable field is now logged and skipped, and the rest of the record is copied; the
    // result is false all the same.
    Options.IgnoreErrors = true;
    EXPECT_FALSE(Copy());
    EXPECT_EQ(DestinationIDs(), std::vector<int>{7});
}

TEST_F(CopyDataSetRecordsTest, FieldIDsDecideWhereAValueGoes) {
    Define(Source);
    Source.AppendRecord({5, "five"});
    Destination.FieldDefs().Add("Label", ftString, 20);  // the renamed Name
    Destination.FieldDefs().Add("ID", ftInteger);
    Destination.FieldDefs().Add("Added", ftString, 20);
    Destination.Open();
    // Source field ID carries 1, found at destination position 1; Name carries 2, found at
    // position 0, so its value lands in Label although the names differ. No source field leads to
    // Added, which stays Null without a log entry.
    Options.SourceFieldIDs = {1, 2};
    Options.DestinationFieldIDs = {2, 1, -1};
    EXPECT_TRUE(Copy());
    Destination.First();
    EXPECT_EQ(Destination.FieldByName("Label")->AsString(), "five");
    EXPECT_EQ(Destination.FieldByName("ID")->AsInteger(), 5);
    EXPECT_TRUE(Destination.FieldByName("Added")->IsNull());
}

TEST_F(CopyDataSetRecordsTest, WithoutAnIDMatchTheNameDecides) {
    Define(Source);
    Source.AppendRecord({5, "five"});
    Define(Destination);
    // The -1 in both lists is no match, as it marks a field without an ID, and 9 is missing from
    // the destination's list. Both fields fall back to their names.
    Options.SourceFieldIDs = {-1, 9};
    Options.DestinationFieldIDs = {-1, 3};
    EXPECT_TRUE(Copy());
    Destination.First();
    EXPECT_EQ(Destination.FieldByName("ID")->AsInteger(), 5);
    EXPECT_EQ(Destination.FieldByName("Name")->AsString(), "five");
}

TEST_F(CopyDataSetRecordsTest, AnEmptySourceCopiesNothingAndReportsNothing) {
    Fill(0);
    int Calls = 0;
    Options.OnProgress = [&](TComponent&, int, bool&) { ++Calls; };
    EXPECT_TRUE(Copy());
    // Progress is reported from inside the record loop, so an empty source gives no closing report
    // either.
    EXPECT_EQ(Calls, 0);
    EXPECT_EQ(Destination.RecordCount(), 0);
}

}  // namespace
