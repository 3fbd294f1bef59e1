// A walk stepped below the ring must leave the dataset, its ring and its
// cursor exactly as Next leaves them after every step: the record shown,
// its bookmark, the ends, the cursor's record and ends, and the error of a
// read that fails. Each case walks one component by TVDBWalkBelowRing and
// another over the same table by Next, and compares them step by step.
#include "db/components/datasets/walk_below_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/components/testing/table_test_bed.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/cursor.h"

namespace {

struct TWalkCase {
    const char* Name;
    int Rows;            // records 0 .. Rows - 1, ID = number
    const char* Index;   // "" for physical order
    const char* Filter;  // "" for none
    bool Watched;        // a scroll handler on both: the walk's step is Next's
    bool FailsHalfWay;   // the filter divides by zero at ID 700
};

// Everything a reader of the dataset or its cursor sees of where it stands.
std::string StateOf(TVDBTable& Table) {
    std::string Text = Table.Bof() ? "bof " : "";
    Text += Table.Eof() ? "eof " : "";
    Text += Table.IsEmpty() ? "empty " : "";
    const TBookmark Mark = Table.GetBookmark();
    Text += "#";
    for (std::uint8_t Byte : Mark) Text += std::to_string(Byte) + ".";
    if (const std::uint8_t* Record = Table.CurrentRecordBuffer()) {
        Text += " [" +
                std::string(reinterpret_cast<const char*>(Record),
                            static_cast<size_t>(Table.RecordDataSize())) +
                "]";
    }
    const TVDBCursor& Cursor = *Table.GetCursor();
    Text += Cursor.AtBOF ? " at-bof" : "";
    Text += Cursor.AtEOF ? " at-eof" : "";
    Text += " id";
    for (unsigned char Byte : Cursor.RecordID) Text += "." + std::to_string(Byte);
    return Text;
}

class WalkBelowRingTest : public TTableTestBed {
protected:
    void MakeTable(const std::string& Name, int Rows) {
        std::vector<std::vector<TBedValue>> Values;
        for (int I = 0; I < Rows; ++I) {
            // Names long enough that the records fill many pages.
            Values.push_back({Int(I), Text("name " + std::to_string(I) + std::string(40, 'x'))});
        }
        CreateTable(Name, {{"ID", adtInteger}, {"Name", adtString, 60}},
                    {{"PK", {"ID"}, true}}, Values);
    }
    TVDBTable& OpenWalk(const std::string& Name, const TWalkCase& Case, int& Scrolls) {
        TVDBTable& Table = NewTable(Name);
        if (*Case.Index != '\0') Table.SetIndexName(Case.Index);
        if (*Case.Filter != '\0') {
            Table.SetFilter(Case.Filter);
            Table.SetFiltered(true);
        }
        if (Case.Watched) Table.AfterScroll = [&Scrolls](TDataSet&) { ++Scrolls; };
        Table.Open();
        return Table;
    }
};

const TWalkCase kCases[] = {
    {"empty table", 0, "PK", "ID >= 10 AND ID < 30", false, false},
    {"one record", 1, "PK", "", false, false},
    {"one record in the range", 50, "PK", "ID >= 7 AND ID < 8", false, false},
    {"nothing in the range", 50, "PK", "ID >= 70 AND ID < 80", false, false},
    {"a range from the table's start", 1500, "PK", "ID >= 0 AND ID < 40", false, false},
    {"a range to the table's end", 1500, "PK", "ID >= 1460 AND ID <= 1499", false, false},
    {"a range over many leaves and pages", 1500, "PK", "ID > 100 AND ID < 1400", false, false},
    {"a filter left over above the range", 1500, "PK",
     "ID >= 100 AND ID < 1300 AND ID <> 555", false, false},
    {"a filter no index answers", 300, "", "ID + 0 >= 5 AND ID + 0 < 200", false, false},
    {"the whole table in physical order", 300, "", "", false, false},
    {"the whole table by its index", 300, "PK", "", false, false},
    {"a watched walk", 300, "PK", "ID >= 10 AND ID < 250", true, false},
    {"a read failing half-way", 1500, "PK", "ID >= 600 AND ID < 900 AND 5 / (ID - 700) < 9",
     false, true},
};

TEST_P(WalkBelowRingTest, EachStepLeavesTheDatasetAsNextLeavesIt) {
    int CaseNo = 0;
    for (const TWalkCase& Case : kCases) {
        SCOPED_TRACE(Case.Name);
        Tables.clear();
        const std::string Name = "w" + std::to_string(CaseNo++);
        MakeTable(Name, Case.Rows);
        int ByWalkScrolls = 0;
        int ByNextScrolls = 0;
        TVDBTable& ByWalk = OpenWalk(Name, Case, ByWalkScrolls);
        TVDBTable& ByNext = OpenWalk(Name, Case, ByNextScrolls);
        ByWalk.First();
        ByNext.First();
        TVDBWalkBelowRing Walk(ByWalk);
        int Steps = 0;
        bool Failed = false;
        while (!ByNext.Eof()) {
            ASSERT_EQ(StateOf(ByWalk), StateOf(ByNext)) << "step " << Steps;
            int32_t WalkError = 0;
            int32_t NextError = 0;
            bool Found = false;
            try {
                Found = Walk.Next();
            } catch (const EVDBException& E) {
                WalkError = E.NativeError;
            }
            try {
                ByNext.Next();
            } catch (const EVDBException& E) {
                NextError = E.NativeError;
            }
            ++Steps;
            ASSERT_EQ(WalkError, NextError) << "step " << Steps;
            ASSERT_EQ(StateOf(ByWalk), StateOf(ByNext)) << "step " << Steps;
            if (NextError != 0) {
                Failed = true;
                break;
            }
            ASSERT_EQ(Found, !ByNext.Eof()) << "step " << Steps;
            // The record read is the one shown; a watched walk's step is Next's.
            const std::uint8_t* Shown = Found && !Case.Watched ? ByWalk.CurrentRecordBuffer() : nullptr;
            ASSERT_EQ(Walk.RecordRead(), Shown) << "step " << Steps;
        }
        EXPECT_EQ(Failed, Case.FailsHalfWay);
        EXPECT_EQ(ByWalkScrolls, ByNextScrolls);
        if (Case.Watched) {
            EXPECT_GT(ByWalkScrolls, 0);
        }
        // Turned back, each walks on alike.
        if (!Failed && Case.Rows > 0) {
            ByWalk.Prior();
            ByNext.Prior();
            EXPECT_EQ(StateOf(ByWalk), StateOf(ByNext));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WalkBelowRingTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
