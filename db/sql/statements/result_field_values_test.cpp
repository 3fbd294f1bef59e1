// A statement's result read back as an application reads it: First/Next
// and a value per field. Every field type, with Nulls, read into values in
// every state a reader leaves them, must give the field's own bytes, type
// and width, as a copy the value owns.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "db/components/testing/value_text.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/testing/sql_test_bed.h"

namespace {

// A field's value as a typed setter writes it; nullptr leaves it Null.
using TSetter = void (*)(TVDBVariant&);

struct TTypedField {
    const char* Name;
    uint8_t Type;
    int32_t Size;
    TSetter Rows[4];
};

// Every type a result field takes but the BLOBs (whose whole-value read has
// its own path), with values of each kind and Nulls.
const TTypedField EveryType[] = {
    {"C", adtChar, 5, {[](TVDBVariant& V) { V.SetAsString("ab"); }, nullptr,
                       [](TVDBVariant& V) { V.SetAsString(""); }, nullptr}},
    {"S", adtString, 20, {[](TVDBVariant& V) { V.SetAsString("exact text"); }, nullptr,
                          [](TVDBVariant& V) { V.SetAsString(""); },
                          [](TVDBVariant& V) { V.SetAsString("twenty characters!!!"); }}},
    {"WC", adtWideChar, 4, {[](TVDBVariant& V) { V.SetAsWideString(u"wi"); }, nullptr, nullptr,
                            [](TVDBVariant& V) { V.SetAsWideString(u"\u00e9"); }}},
    {"WS", adtWideString, 12, {[](TVDBVariant& V) { V.SetAsWideString(u"wide text"); }, nullptr,
                               [](TVDBVariant& V) { V.SetAsWideString(u""); }, nullptr}},
    {"I8", adtShortInt, 0, {[](TVDBVariant& V) { V.SetAsShortInt(7); }, nullptr,
                            [](TVDBVariant& V) { V.SetAsShortInt(-128); },
                            [](TVDBVariant& V) { V.SetAsShortInt(127); }}},
    {"I16", adtSmallInt, 0, {[](TVDBVariant& V) { V.SetAsSmallInt(-300); }, nullptr,
                             [](TVDBVariant& V) { V.SetAsSmallInt(32767); }, nullptr}},
    {"I32", adtInteger, 0, {[](TVDBVariant& V) { V.SetAsInteger(2000000000); }, nullptr,
                            [](TVDBVariant& V) { V.SetAsInteger(-2147483647 - 1); },
                            [](TVDBVariant& V) { V.SetAsInteger(0); }}},
    {"I64", adtLargeInt, 0, {[](TVDBVariant& V) { V.SetAsLargeInt(-5); }, nullptr,
                             [](TVDBVariant& V) { V.SetAsLargeInt(1LL << 62); }, nullptr}},
    {"U8", adtByte, 0, {[](TVDBVariant& V) { V.SetAsByte(200); }, nullptr,
                        [](TVDBVariant& V) { V.SetAsByte(0); },
                        [](TVDBVariant& V) { V.SetAsByte(255); }}},
    {"U16", adtWord, 0, {[](TVDBVariant& V) { V.SetAsWord(65000); }, nullptr, nullptr,
                         [](TVDBVariant& V) { V.SetAsWord(1); }}},
    {"U32", adtCardinal, 0, {[](TVDBVariant& V) { V.SetAsCardinal(4294967295U); }, nullptr,
                             [](TVDBVariant& V) { V.SetAsCardinal(0); }, nullptr}},
    {"F32", adtSingle, 0, {[](TVDBVariant& V) { V.SetAsSingle(1.5F); }, nullptr, nullptr,
                           [](TVDBVariant& V) { V.SetAsSingle(-0.5F); }}},
    {"F64", adtFloat, 0, {[](TVDBVariant& V) { V.SetAsDouble(-2.25); }, nullptr,
                          [](TVDBVariant& V) { V.SetAsDouble(0.0); }, nullptr}},
    {"F80", adtExtended, 0, {[](TVDBVariant& V) { V.SetAsExtended(3.125L); }, nullptr, nullptr,
                             [](TVDBVariant& V) { V.SetAsExtended(1e300L); }}},
    {"L", adtLogical, 0, {[](TVDBVariant& V) { V.SetAsBoolean(true); }, nullptr,
                          [](TVDBVariant& V) { V.SetAsBoolean(false); }, nullptr}},
    {"M", adtCurrency, 0, {[](TVDBVariant& V) { V.SetAsCurrency(12.5); }, nullptr, nullptr,
                           [](TVDBVariant& V) { V.SetAsCurrency(-3.0); }}},
    {"D", adtDate, 0, {[](TVDBVariant& V) { V.SetAsDateInt(738000); }, nullptr,
                       [](TVDBVariant& V) { V.SetAsDateInt(1); }, nullptr}},
    {"T", adtTime, 0, {[](TVDBVariant& V) { V.SetAsTimeInt(3600000); }, nullptr,
                       [](TVDBVariant& V) { V.SetAsTimeInt(0); },
                       [](TVDBVariant& V) { V.SetAsTimeInt(86399999); }}},
    {"DT", adtDateTime, 0, {[](TVDBVariant& V) { V.SetAsTimeStamp(738000, 43200000); }, nullptr,
                            nullptr, [](TVDBVariant& V) { V.SetAsTimeStamp(1, 0); }}},
    {"B", adtBytes, 6, {[](TVDBVariant& V) { V.SetData("abc\0de", 6, btBytes, true); }, nullptr,
                        nullptr, [](TVDBVariant& V) { V.SetData("ghijkl", 6, btBytes, true); }}},
    {"VB", adtVarBytes, 6, {[](TVDBVariant& V) { V.SetData("xy", 2, btVarBytes, true); }, nullptr,
                            [](TVDBVariant& V) { V.SetData("q", 1, btVarBytes, true); }, nullptr}},
};
constexpr int32_t FieldCount = static_cast<int32_t>(std::size(EveryType));
constexpr int32_t RowCount = 4;

class ResultFieldValuesTest : public TSQLTestBed {
protected:
    // The table "every" with a field of each type and the four rows.
    void CreateEvery() {
        TBufferedCursor& Cursor = Bed->NewCursor("every");
        Cursor.TableFieldDefs.Clear();
        Cursor.IndexDefs.Clear();
        Cursor.ConstraintDefs.Clear();
        for (const TTypedField& Field : EveryType) {
            TLocalCursorBed::AddField(Cursor, Field.Name, Field.Type, Field.Size);
        }
        Cursor.CreateTable();
        Cursor.OpenWithBuffers();
        for (int32_t Row = 0; Row < RowCount; ++Row) {
            Cursor.BeginInsert();
            Cursor.InitRecordBuffer(Cursor.RecordBuffer, true);
            for (int32_t I = 0; I < FieldCount; ++I) {
                if (EveryType[I].Rows[Row] == nullptr) continue;
                TVDBVariant Value;
                EveryType[I].Rows[Row](Value);
                Cursor.SetFieldValue(Value, I, nullptr, true);
            }
            Cursor.PostRecord(true);
            ASSERT_EQ(Cursor.LastErrorCode, 0) << Cursor.LastErrorText;
        }
        Cursor.Close();
    }
};

// The value a field's bytes make by the general copy: a borrow of the
// bytes in the record, copied whole by Assign.
void GeneralRead(TVDBDataSet& Result, int32_t FieldNo, TVDBVariant& Value) {
    const void* Data = nullptr;
    int32_t Size = 0;
    uint8_t Type = 0;
    ASSERT_TRUE(Result.PeekFieldValue(FieldNo, false, Data, Size, Type));
    TVDBVariant Borrowed(Type);
    if (Data != nullptr) Borrowed.SetData(Data, Size, Type, false);
    Value.Assign(Borrowed, true);
}

void ExpectSameValue(const TVDBVariant& Read, const TVDBVariant& General,
                     const unsigned char* RecordBegin, const unsigned char* RecordEnd) {
    EXPECT_EQ(Read.GetDataType(), General.GetDataType());
    ASSERT_EQ(Read.IsNull(), General.IsNull());
    if (Read.IsNull()) return;
    EXPECT_FALSE(Read.GetIsBorrowed());
    const auto* Bytes = static_cast<const unsigned char*>(Read.GetDataPointer());
    EXPECT_FALSE(Bytes >= RecordBegin && Bytes < RecordEnd) << "the value borrows the record";
    ASSERT_EQ(Read.GetDataSize(), General.GetDataSize());
    EXPECT_EQ(std::memcmp(Bytes, General.GetDataPointer(), static_cast<size_t>(Read.GetDataSize())),
              0);
}

TEST_P(ResultFieldValuesTest, EveryFieldTypeReadsAsTheGeneralCopyInEveryValueState) {
    CreateEvery();
    // Run's own reading of the rows as texts knows no text of a BYTES value.
    Processor = std::make_unique<TVDBSQLProcessor>(&Query);
    Processor->SetSQLText("SELECT * FROM every");
    ASSERT_NE(Processor->Execute(), nullptr);
    TVDBTable& Result = *Processor->LastCommand()->GetResultTable();
    // The statement's own table, read as stored.
    EXPECT_TRUE(Result.GetTemporary());
    const TVDBCursor& Cursor = *Result.GetCursor();
    const int32_t Count = FieldCount;
    ASSERT_EQ(Cursor.FieldDefs.GetCount(), Count);
    ASSERT_EQ(Result.RecordCount(), RowCount);

    // Values kept from earlier rows: a copy must outlive the row.
    std::vector<std::vector<std::string>> Kept;
    std::vector<TVDBVariant> Held(static_cast<size_t>(Count));
    TVDBVariant Chained;  // every field of every row, never cleared
    int32_t Row = 0;
    for (Result.First(); !Result.Eof(); Result.Next(), ++Row) {
        const auto* Begin = static_cast<const unsigned char*>(Cursor.RecordBuffer);
        const auto* End = Begin + Cursor.RecordBufferSize;
        // The values held from the row before still read as then.
        if (Row > 0) {
            for (int32_t I = 0; I < Count; ++I) {
                const TVDBVariant& Value = Held[static_cast<size_t>(I)];
                EXPECT_EQ(ValueBytesText(Value), Kept.back()[static_cast<size_t>(I)]);
            }
        }
        Kept.emplace_back();
        for (int32_t I = 0; I < Count; ++I) {
            SCOPED_TRACE(testing::Message() << "row " << Row << " field " << EveryType[I].Name);
            const uint8_t Type = AdvancedTypeToBaseType(EveryType[I].Type);
            TVDBVariant General;
            GeneralRead(Result, I, General);
            EXPECT_EQ(General.GetDataType(), Type);
            // Nulls as the field objects see them (an empty text is stored
            // as a Null).
            EXPECT_EQ(General.IsNull(), Result.Fields()[I]->IsNull());
            if (EveryType[I].Rows[Row] == nullptr) {
                EXPECT_TRUE(General.IsNull());
            }

            // A fresh value, a cleared one, one holding a block, one
            // borrowing bytes, one holding the field before it, the field
            // read by its table number.
            TVDBVariant Fresh;
            Result.GetFieldAsVariant(Fresh, I, false);
            ExpectSameValue(Fresh, General, Begin, End);
            TVDBVariant Cleared;
            Cleared.SetAsInteger(9);
            Cleared.Clear(0);
            Result.GetFieldAsVariant(Cleared, I, false);
            ExpectSameValue(Cleared, General, Begin, End);
            TVDBVariant Block;
            Block.SetAsString(std::string(70, 'k'));
            Result.GetFieldAsVariant(Block, I, false);
            ExpectSameValue(Block, General, Begin, End);
            unsigned char Lent[40];
            std::memset(Lent, 0x5A, sizeof Lent);
            TVDBVariant Borrower;
            Borrower.SetData(Lent, 40, btBytes, false);
            Result.GetFieldAsVariant(Borrower, I, false);
            ExpectSameValue(Borrower, General, Begin, End);
            for (const unsigned char Byte : Lent) ASSERT_EQ(Byte, 0x5A) << "the lender was written";
            Result.GetFieldAsVariant(Chained, I, false);
            ExpectSameValue(Chained, General, Begin, End);
            TVDBVariant ByTableNumber;
            Result.GetFieldAsVariant(ByTableNumber, Cursor.FieldDefs.GetFieldDef(I).FieldNo, true);
            ExpectSameValue(ByTableNumber, General, Begin, End);

            Held[static_cast<size_t>(I)].Clear(0);
            Result.GetFieldAsVariant(Held[static_cast<size_t>(I)], I, false);
            Kept.back().push_back(ValueBytesText(Fresh));
        }
    }
    EXPECT_EQ(Row, RowCount);

    // The numbers and texts as an application takes them: an INTEGER stays
    // an integer value, a text its exact bytes.
    Result.First();
    TVDBVariant Value;
    Result.GetFieldAsVariant(Value, 6, false);
    EXPECT_EQ(Value.GetDataType(), btInteger);
    EXPECT_EQ(Value.GetAsLargeInt(), 2000000000);
    Result.GetFieldAsVariant(Value, 7, false);
    EXPECT_EQ(Value.GetDataType(), btLargeInt);
    EXPECT_EQ(Value.GetAsLargeInt(), -5);
    Result.GetFieldAsVariant(Value, 10, false);
    EXPECT_EQ(Value.GetAsLargeInt(), 4294967295LL);
    Result.GetFieldAsVariant(Value, 1, false);
    EXPECT_EQ(Value.GetDataType(), btString);
    EXPECT_EQ(Value.GetDataSize(), 21);
    EXPECT_EQ(Value.GetAsString(), "exact text");
    Result.Next();
    Result.GetFieldAsVariant(Value, 6, false);
    EXPECT_TRUE(Value.IsNull());
    EXPECT_EQ(Value.GetDataType(), btInteger);
}

// The result's walk as stored: forwards, backwards, the record count and
// the ends, and a second walk after the first reached the end.
TEST_P(ResultFieldValuesTest, AResultWalksBothWaysToItsEnds) {
    std::vector<std::vector<TBedValue>> Rows;
    for (int32_t N = 0; N < 300; ++N) Rows.push_back({N, "r" + std::to_string(N)});
    CreateTable("many", {{"N", adtInteger}, {"S", adtString, 8}}, {}, Rows);
    Run("SELECT N, S FROM many WHERE N >= 0");
    TVDBTable& Result = *Processor->LastCommand()->GetResultTable();
    EXPECT_TRUE(Result.GetTemporary());
    EXPECT_EQ(Result.RecordCount(), 300);
    TVDBVariant Value;
    for (int Pass = 0; Pass < 2; ++Pass) {
        int32_t Expected = 0;
        for (Result.First(); !Result.Eof(); Result.Next(), ++Expected) {
            Result.GetFieldAsVariant(Value, 0, false);
            ASSERT_EQ(Value.GetAsLargeInt(), Expected);
            Result.GetFieldAsVariant(Value, 1, false);
            ASSERT_EQ(Value.GetAsString(), "r" + std::to_string(Expected));
        }
        EXPECT_EQ(Expected, 300);
        for (Result.Last(); !Result.Bof(); Result.Prior()) {
            --Expected;
            Result.GetFieldAsVariant(Value, 0, false);
            ASSERT_EQ(Value.GetAsLargeInt(), Expected);
        }
        EXPECT_EQ(Expected, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, ResultFieldValuesTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
