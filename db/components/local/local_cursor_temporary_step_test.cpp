// The local cursor's step of a TEMP table, the way a statement's result is
// read back row by row (the table's step by record number): every step must
// land where the general search lands, with the same result, record, ends
// and image, and the record ID after the image as every read leaves it. A
// filtered cursor, a cursor on an index and a table of another kind go
// their own ways with the same answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "db/components/local/engine_error.h"
#include "db/components/local/local_engine.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/table_data.h"

namespace {

enum class TReader { AsStored, Filtered, OnIndex };

class LocalCursorTemporaryStep : public ::testing::Test {
protected:
    void TearDown() override { StopLocalEngine(); }
};

TEST_F(LocalCursorTemporaryStep, EveryStepLandsWhereTheGeneralSearchLands) {
    const struct {
        const char* What;
        const char* Database;
        int32_t Records;  // appended before the walk
        TReader Reader;
    } Cases[] = {
        {"no records", "TEMP", 0, TReader::AsStored},
        {"one record", "TEMP", 1, TReader::AsStored},
        {"many records", "TEMP", 60, TReader::AsStored},
        {"a filtered cursor", "TEMP", 60, TReader::Filtered},
        {"a cursor on the key index", "TEMP", 60, TReader::OnIndex},
        {"a MEMORY table", "MEMORY", 60, TReader::AsStored},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TLocalCursorBed Bed(Case.Database);
        TBufferedCursor& Writer = Bed.NewCursor("Work");
        TLocalCursorBed::CreateIdName(Writer, {.KeyIndex = Case.Reader == TReader::OnIndex});
        int32_t Appended = 0;
        const auto Append = [&] {
            ++Appended;
            // Every fifth name Null; the IDs fall as the records come, so a
            // walk on the key index runs against the stored order.
            ASSERT_EQ(TLocalCursorBed::Insert(Writer, 1000 - Appended,
                                              Appended % 5 == 0 ? "" : "N" + std::to_string(Appended)),
                      VDBEngineResult::OK);
        };
        for (int32_t I = 0; I < Case.Records; ++I) Append();

        TBufferedCursor& Stepped = Bed.NewCursor("Work");
        TBufferedCursor& General = Bed.NewCursor("Work");
        for (TBufferedCursor* C : {&Stepped, &General}) {
            C->OpenWithBuffers();
            if (Case.Reader == TReader::Filtered) C->SetFilter("ID >= 980");
            if (Case.Reader == TReader::OnIndex) C->SetIndexName("PK");
            // Buffers that differ from the start, so a step that reads
            // nothing shows.
            std::fill(C->Buffer.begin(), C->Buffer.end(), 0xA5);
            C->SetToBegin();
        }
        ASSERT_NE(Stepped.TableData, nullptr);
        EXPECT_EQ(Stepped.TableData->GetKind() == TVDBTableKind::Temporary,
                  std::string(Case.Database) == "TEMP");
        const size_t Image = static_cast<size_t>(Stepped.RecordDataSize);
        std::mt19937 Random(11);
        int32_t Reads = 0;
        for (int32_t Step = 0; Step < 1500; ++Step) {
            const uint32_t Choice = Random() % 100;
            if (Choice < 3) {
                Stepped.SetToBegin(), General.SetToBegin();
                continue;
            }
            if (Choice < 6) {
                Stepped.SetToEnd(), General.SetToEnd();
                continue;
            }
            if (Choice < 8) {
                Append();
                continue;
            }
            const uint8_t Mode = Choice < 70   ? GetModeNext
                                 : Choice < 90 ? GetModePrior
                                               : GetModeCurrent;
            SCOPED_TRACE(testing::Message() << "step " << Step << " mode " << int(Mode));
            const uint8_t Got = Stepped.GetRecord(Mode);
            const uint8_t Expected = General.TableData->TVDBTableData::GetRecord(&General, Mode);
            ASSERT_EQ(Got, Expected);
            ASSERT_EQ(Stepped.RecordID, General.RecordID);
            ASSERT_EQ(Stepped.AtBOF, General.AtBOF);
            ASSERT_EQ(Stepped.AtEOF, General.AtEOF);
            ASSERT_TRUE(std::equal(Stepped.Buffer.begin(), Stepped.Buffer.begin() + Image,
                                   General.Buffer.begin()));
            if (Got != GetResultOK) continue;
            ++Reads;
            EXPECT_EQ(Stepped.GetBufferRecordID(Stepped.RecordBuffer), Stepped.RecordID);
            // The fields read from the step's image are the record's.
            EXPECT_EQ(Stepped.IntAt(0), General.IntAt(0));
            EXPECT_EQ(Stepped.TextAt(1), General.TextAt(1));
        }
        if (Case.Records > 0) {
            EXPECT_GT(Reads, 300);
        }
    }
}

// A closed cursor's step raises the closed table's error, as before.
TEST_F(LocalCursorTemporaryStep, AClosedCursorRaisesItsOwnError) {
    TLocalCursorBed Bed("TEMP");
    TBufferedCursor& C = Bed.NewCursor("Work");
    TLocalCursorBed::CreateIdName(C, {});
    ASSERT_EQ(TLocalCursorBed::Insert(C, 1, "One"), VDBEngineResult::OK);
    C.Close();
    EXPECT_EQ(NativeErrorOf([&] { C.GetRecord(GetModeNext); }), VDBError::CursorLockNoTable);
}

}  // namespace
