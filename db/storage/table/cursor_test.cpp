// The abstract cursor's own operations: projections, field values.
#include "db/storage/table/cursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/table_errors.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_table.h"

namespace {

// Table "T" (A, B, C INTEGER) and a cursor on it.
class TCursorProjectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Table = new TTestTableData(&Database, "T");
        TVDBFieldDefs Fields;
        for (const char* Name : {"A", "B", "C"}) AddTestField(Fields, Name, adtInteger);
        Table->SetFieldDefs(Fields);
        Cursor = std::make_unique<TTestCursor>(*Table, Session);
    }
    std::vector<std::string> Visible() const {
        std::vector<std::string> Names;
        for (int32_t I = 0; I < Cursor->FieldDefs.GetCount(); ++I)
            Names.push_back(Cursor->FieldDefs.GetDef(I).Name);
        return Names;
    }

    TTestDatabaseData Database;
    TTestTableData* Table = nullptr;  // owned by Database
    TTestSession Session;
    std::unique_ptr<TTestCursor> Cursor;
};

TEST_F(TCursorProjectionTest, DisplayNamesAreNumberedOnlyWhenAnotherVisibleFieldHasThem) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Fields, Display, Expected;
    };
    const TCase Cases[] = {
        {"no display names", {"C", "A"}, {"", ""}, {"C", "A"}},
        {"the same display name twice", {"A", "B"}, {"X", "X"}, {"X", "X_1"}},
        // Regression: a field shown under its own name became "A_1",
        // because the new visible field was taken for another one.
        {"a field under its own name", {"A", "B"}, {"A", "b"}, {"A", "b"}},
        {"another visible field has the name", {"A", "B"}, {"", "a"}, {"A", "a_1"}},
        // Regression: a field without a display name kept its own name even
        // when an earlier field was shown under it (A AS B, B).
        {"an earlier field shows its name", {"A", "B"}, {"B", ""}, {"B", "B_1"}},
        {"three under one name", {"A", "B", "C"}, {"Z", "Z", "Z"}, {"Z", "Z_1", "Z_2"}},
    };
    for (const TCase& Case : Cases) {
        Cursor->SetProjection(Case.Fields, Case.Display);
        EXPECT_EQ(Visible(), Case.Expected) << Case.Name;
        EXPECT_TRUE(Cursor->Projected);
    }
    EXPECT_EQ(Cursor->FieldDefs.GetFieldDef(2).FieldNo, 2);
}

TEST_F(TCursorProjectionTest, BadListsChangeNothing) {
    Cursor->SetProjection({"B"}, {""});
    EXPECT_EQ(NativeErrorOf([&] { Cursor->SetProjection({"A"}, {}); }),
              VDBError::ProjectionListsLength);
    EXPECT_EQ(NativeErrorOf([&] { Cursor->SetProjection({}, {}); }), VDBError::ProjectionNoFields);
    EXPECT_EQ(NativeErrorOf([&] {
                  Cursor->SetProjection({"A", "NOPE"}, {"", ""});
              }),
              VDBError::ProjectionFieldNotFound);
    EXPECT_EQ(Visible(), std::vector<std::string>{"B"});
}

// A field is named by its table field number or by its visible one: each
// numbering has its own bounds and error code, and a visible field reads
// and writes the table field it shows.
TEST_F(TCursorProjectionTest, FieldNumbersOfEitherKindAreCheckedAndMapped) {
    Cursor->SetProjection({"C", "A"}, {"", ""});
    Cursor->InitRecordBuffer(Cursor->RecordBuffer, false);
    for (int32_t Table = 0; Table < 3; ++Table) {
        TVDBVariant Value;
        Value.SetAsInteger(10 + Table);
        Cursor->SetFieldValue(Value, Table, nullptr, true);
    }
    struct TCase {
        int32_t FieldNo;
        bool TableFields;
        int32_t Expected;  // the value read, or the error code
    };
    const TCase Cases[] = {
        {0, true, 10},
        {2, true, 12},
        {0, false, 12},
        {1, false, 10},
        {3, true, VDBError::CursorGetTableFieldValue},
        {-1, true, VDBError::CursorGetTableFieldValue},
        {2, false, VDBError::CursorGetVisibleFieldValue},
        {-1, false, VDBError::CursorGetVisibleFieldValue},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.FieldNo) + (Case.TableFields ? " table" : " visible"));
        const bool Valid = Case.Expected >= 10 && Case.Expected <= 12;
        TVDBVariant Read;
        int32_t Size = 0;
        uint8_t Type = 0;
        if (!Valid) {
            EXPECT_EQ(NativeErrorOf([&] {
                          Cursor->GetFieldValue(Read, Case.FieldNo, Case.TableFields);
                      }),
                      Case.Expected);
            EXPECT_EQ(NativeErrorOf([&] {
                          Cursor->PeekFieldValue(Case.FieldNo, Case.TableFields, Size, Type);
                      }),
                      Case.Expected);
            EXPECT_EQ(NativeErrorOf([&] {
                          Cursor->SetFieldValue(Read, Case.FieldNo, nullptr, Case.TableFields);
                      }),
                      Case.TableFields ? VDBError::CursorSetTableFieldValue
                                       : VDBError::CursorSetVisibleFieldValue);
            continue;
        }
        Cursor->GetFieldValue(Read, Case.FieldNo, Case.TableFields);
        EXPECT_EQ(Read.GetAsInteger(), Case.Expected);
        const void* Data = Cursor->PeekFieldValue(Case.FieldNo, Case.TableFields, Size, Type);
        ASSERT_NE(Data, nullptr);
        int32_t Peeked = 0;
        std::memcpy(&Peeked, Data, sizeof Peeked);
        EXPECT_EQ(Peeked, Case.Expected);
        EXPECT_EQ(Size, 4);
    }
}

// A value goes into a record field as it is when it has the field's type,
// and converted otherwise; the caller's value keeps its type either way. A
// value too large for its field leaves the record as it was.
TEST(TCursorFieldValueTest, ValuesOfTheFieldsTypeAndOthersReadBackTheSame) {
    TTestDatabaseData Database;
    auto* Table = new TTestTableData(&Database, "V");
    TVDBFieldDefs Fields;
    AddTestField(Fields, "I", adtInteger);
    AddTestField(Fields, "S", adtString, 5);
    AddTestField(Fields, "F", adtFloat);
    Table->SetFieldDefs(Fields);
    TTestSession Session;
    TTestCursor Cursor(*Table, Session);
    std::vector<unsigned char> Record(static_cast<size_t>(Cursor.RecordBufferSize), 0);

    struct TCase {
        const char* Name;
        int32_t Field;
        std::function<void(TVDBVariant&)> Set;
        std::string Expected;  // as text; "!" when the value does not fit
    };
    const TCase Cases[] = {
        {"integer as integer", 0, [](TVDBVariant& V) { V.SetAsInteger(-42); }, "-42"},
        {"text as integer", 0, [](TVDBVariant& V) { V.SetAsString("17"); }, "17"},
        {"text as text", 1, [](TVDBVariant& V) { V.SetAsString("abc"); }, "abc"},
        {"a shorter text after a longer one", 1, [](TVDBVariant& V) { V.SetAsString("z"); }, "z"},
        {"integer as text", 1, [](TVDBVariant& V) { V.SetAsInteger(12345); }, "12345"},
        {"text too long", 1, [](TVDBVariant& V) { V.SetAsString("abcdefgh"); }, "!"},
        {"float as float", 2, [](TVDBVariant& V) { V.SetAsDouble(-250.0); }, "-250"},
        {"integer as float", 2, [](TVDBVariant& V) { V.SetAsInteger(3); }, "3"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TVDBVariant Value;
        Case.Set(Value);
        const uint8_t TypeBefore = Value.GetDataType();
        const std::vector<unsigned char> RecordBefore = Record;
        bool Refused = false;
        try {
            Cursor.SetFieldValue(Value, Case.Field, Record.data(), true);
        } catch (const EVDBException&) {
            Refused = true;
        }
        EXPECT_EQ(Value.GetDataType(), TypeBefore);
        if (std::string(Case.Expected) == "!") {
            EXPECT_TRUE(Refused);
            EXPECT_EQ(Record, RecordBefore);
            continue;
        }
        ASSERT_FALSE(Refused);
        std::memcpy(Cursor.RecordBuffer, Record.data(), Record.size());
        TVDBVariant Read;
        Cursor.GetFieldValue(Read, Case.Field, true);
        EXPECT_EQ(Read.GetAsString(), Case.Expected);
    }
}

}  // namespace
