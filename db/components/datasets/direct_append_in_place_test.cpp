// The local cursor's append of a record made in place, over a writer the
// caller names: where the table is a TEMP table that keeps nothing but its
// records and has room, the record the writer makes is appended as an
// insert of the same record would be; anywhere else nothing is written and
// the writer is never called, so the row can go the general way.
#include "db/components/datasets/direct_append_in_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/components/local/engine_error.h"
#include "db/components/local/local_engine.h"
#include "db/components/testing/local_cursor_test_bed.h"

namespace {

// Writes the image Source holds (a record of the table's size) and counts
// its calls.
struct TImageWriter {
    const std::vector<unsigned char>* Image = nullptr;
    int* Calls = nullptr;
    void operator()(unsigned char* Record) const noexcept {
        ++*Calls;
        std::copy(Image->begin(), Image->end(), Record);
    }
};

// The record image of (Id, Name) as the cursor's own insert would store it.
std::vector<unsigned char> ImageOf(TBufferedCursor& C, int32_t Id, const std::string& Name) {
    C.InitRecordBuffer(C.RecordBuffer, true);
    C.SetInt(0, Id);
    if (!Name.empty()) C.SetText(1, Name);
    return {C.RecordBuffer, C.RecordBuffer + C.RecordDataSize};
}

enum class TShape { RecordsOnly, KeyIndex, Counter, Blob, MemoryTable, Closed };

class DirectAppendInPlace : public ::testing::Test {
protected:
    void TearDown() override { StopLocalEngine(); }
};

TEST_F(DirectAppendInPlace, TakesOnlyATableThatKeepsNothingButItsRecords) {
    const struct {
        const char* What;
        TShape Shape;
        bool InPlace;
    } Cases[] = {
        {"records only", TShape::RecordsOnly, true},
        {"an index", TShape::KeyIndex, false},
        {"a counter field", TShape::Counter, false},
        {"a BLOB field", TShape::Blob, false},
        {"a MEMORY table", TShape::MemoryTable, false},
        {"a closed cursor", TShape::Closed, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TLocalCursorBed Bed(Case.Shape == TShape::MemoryTable ? "MEMORY" : "TEMP");
        TBufferedCursor& C = Bed.NewCursor("Work");
        TLocalCursorBed::CreateIdName(C, {Case.Shape == TShape::Counter, Case.Shape == TShape::Blob,
                                          Case.Shape == TShape::KeyIndex});
        // The first row makes the store's memory block: an insert.
        ASSERT_EQ(TLocalCursorBed::Insert(C, 1, "First"), VDBEngineResult::OK);
        // A row refused before: the append's own result replaces it.
        C.LastErrorCode = VDBEngineResult::InsertFailed;
        C.LastErrorText = "before";
        const std::vector<unsigned char> Image = ImageOf(C, 7, "Ann");
        int Calls = 0;
        const TImageWriter Write{&Image, &Calls};
        if (Case.Shape == TShape::Closed) C.Close();
        const bool Appended = C.AppendInPlace(Write);
        EXPECT_EQ(Appended, Case.InPlace);
        EXPECT_EQ(Calls, Case.InPlace ? 1 : 0);
        if (Case.Shape == TShape::Closed) continue;
        if (!Case.InPlace) {
            EXPECT_EQ(C.LastErrorCode, VDBEngineResult::InsertFailed);
            EXPECT_EQ(C.GetRecordCount(), 1);
            continue;
        }
        EXPECT_EQ(C.LastErrorCode, VDBEngineResult::OK);
        EXPECT_TRUE(C.LastErrorText.empty());
        EXPECT_FALSE(C.AtBOF || C.AtEOF);
        EXPECT_EQ(C.GetRecordCount(), 2);
        // The cursor stands on the new record, read back whole.
        const TVDBRecordID Made = C.RecordID;
        ASSERT_EQ(C.GetRecord(GetModeCurrent), GetResultOK);
        EXPECT_EQ(C.RecordID, Made);
        EXPECT_TRUE(std::equal(Image.begin(), Image.end(), C.RecordBuffer));
    }
}

// In-place appends between inserts of the same table number, count and read
// back as the inserts do, in the order they went in.
TEST_F(DirectAppendInPlace, AppendsAndInsertsNumberAsOne) {
    TLocalCursorBed Bed("TEMP");
    TBufferedCursor& C = Bed.NewCursor("Work");
    TLocalCursorBed::CreatePeople(C, false);
    std::vector<TVDBRecordID> Made;
    std::vector<std::string> Names;
    int Calls = 0;
    for (int32_t Id = 1; Id <= 40; ++Id) {
        const std::string Name = "N" + std::to_string(Id);
        Names.push_back(Name);
        if (Id % 3 == 0) {
            ASSERT_EQ(TLocalCursorBed::Insert(C, Id, Name), 0);
        } else {
            const std::vector<unsigned char> Image = ImageOf(C, Id, Name);
            // A BLOB field makes the table keep more than its records.
            if (C.AppendInPlace(TImageWriter{&Image, &Calls})) {
                ADD_FAILURE() << "a table with a BLOB field took the row in place";
            }
            ASSERT_EQ(TLocalCursorBed::Insert(C, Id, Name), 0);
        }
        Made.push_back(C.RecordID);
    }
    EXPECT_EQ(Calls, 0);
    // Without the BLOB field.
    TBufferedCursor& D = Bed.NewCursor("Plain");
    TLocalCursorBed::CreateIdName(D, {});
    std::vector<TVDBRecordID> Posted;
    for (int32_t Id = 1; Id <= 40; ++Id) {
        const std::string Name = "N" + std::to_string(Id);
        if (Id % 3 == 0) {
            ASSERT_EQ(TLocalCursorBed::Insert(D, Id, Name), 0);
        } else {
            const std::vector<unsigned char> Image = ImageOf(D, Id, Name);
            if (!D.AppendInPlace(TImageWriter{&Image, &Calls})) {
                // No room in the block: the insert grows it.
                ASSERT_EQ(TLocalCursorBed::Insert(D, Id, Name), 0);
            }
        }
        EXPECT_FALSE(D.AtBOF || D.AtEOF);
        Posted.push_back(D.RecordID);
    }
    EXPECT_GT(Calls, 0);
    EXPECT_EQ(D.GetRecordCount(), 40);
    EXPECT_EQ(Posted, Made);
    std::vector<std::string> Read;
    std::vector<TVDBRecordID> ReadIDs;
    D.SetToBegin();
    while (D.GetRecord(GetModeNext) == GetResultOK) {
        Read.push_back(D.TextAt(1));
        ReadIDs.push_back(D.RecordID);
    }
    EXPECT_EQ(Read, Names);
    EXPECT_EQ(ReadIDs, Posted);
}

}  // namespace
