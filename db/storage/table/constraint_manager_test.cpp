// Constraint checks: not null, check bounds, primary key nulls, names.
#include "db/storage/table/constraint_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/table_errors.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_table.h"

namespace {

// Table "T" (A INTEGER, B INTEGER) with a primary index over both fields.
class TConstraintTest : public ::testing::Test {
protected:
    // The fields come first because the index names them, and the buffer comes last because its
    // size depends on the table's layout. EveryKindIsCheckedInListOrder calls this again for each
    // case.
    void SetUp() override {
        Table = new TTestTableData(&Database, "T");
        TVDBFieldDefs Fields;
        AddTestField(Fields, "A", adtInteger);
        AddTestField(Fields, "B", adtInteger);
        Table->SetFieldDefs(Fields);
        TVDBIndexDefs Indexes;
        TVDBIndexDef& Primary = Indexes.Add();
        Primary.Name = "PK";
        Primary.Primary = true;
        Primary.SetColumns({{"A", "B"}, {"", ""}, {"", ""}});
        Table->SetIndexDefs(Indexes);
        Table->CreateRecordManager();
        // A zeroed buffer with both fields marked Null lets a test store just the values it needs.
        Record.assign(static_cast<size_t>(Table->GetRecordDataSize()), 0);
        SetFieldNull(Record.data(), 0, true);
        SetFieldNull(Record.data(), 1, true);
    }
    // The value and the Null flag are stored apart; without clearing the flag, the checks would
    // still take the field as Null.
    void Set(int32_t FieldNo, int32_t Value) {
        StoreInt32(Record.data() + Table->FieldManager->FieldDefs.GetFieldDef(FieldNo).BufferOffset,
                   Value);
        SetFieldNull(Record.data(), FieldNo, false);
    }
    // The record is checked as an insert, with no old record. Raising is switched on so that the
    // error code can be compared; the cases without a violation expect 0.
    int32_t Check() {
        return NativeErrorOf([&] {
            Table->ConstraintManager->CheckConstraints(0, Record.data(), nullptr, true, {}, true);
        });
    }

    TTestDatabaseData Database;
    TTestTableData* Table = nullptr;
    std::vector<unsigned char> Record;
};

TEST_F(TConstraintTest, EveryKindIsCheckedInListOrder) {
    TVDBConstraintDefs Defs;
    TVDBConstraintDefPrimary& Key = Defs.AddPrimaryKey();
    Key.Name = "KEY";
    // The target "pk" and the column "b" differ in letter case from the index "PK" and the field
    // "B", so installing the list also tests that names are matched without regard to case.
    Key.TargetName = "pk";
    Key.KeyColumns = {{"A", 0}, {"b", 0}};
    Defs.AddNotNull().TargetName = "B";
    TVDBConstraintDefCheck& Range = Defs.AddCheck();
    Range.TargetName = "A";
    Range.MinValue.SetAsInteger(10);
    // The maximum is a large integer while the field and the minimum are plain integers, which
    // makes the check compare across types.
    Range.MaxValue.SetAsLargeInt(20);
    Table->SetConstraintDefs(Defs);
    const TVDBConstraintDefs& Installed = Table->ConstraintManager->ConstraintDefs;
    // The key constraint came with a name; these two had none and get theirs from kind, table and
    // field.
    EXPECT_EQ(Installed.GetDef(1).Name, "$C_NotNull$T$B");
    EXPECT_EQ(Installed.GetDef(2).Name, "$C_Check$T$A");
    EXPECT_EQ(Installed.GetConstraintDef(0).TableName, "T");

    struct TCase {
        const char* Name;
        // An empty value leaves the field Null, as SetUp made it.
        std::optional<int32_t> A, B;
        int32_t Code;
    };
    // The cases walk down the list. With A 12 and B Null the key passes, being only partly Null,
    // and the not-null constraint fails before the range is looked at. The value 10 equals the
    // minimum and passes.
    const TCase Cases[] = {
        {"both key fields Null", std::nullopt, std::nullopt, VDBError::PrimaryKeyNull},
        {"one key field Null goes on; B is not null", 12, std::nullopt, VDBError::NotNullViolated},
        {"below the minimum", 9, 1, VDBError::CheckBelowMinimum},
        {"above the maximum", 21, 1, VDBError::CheckAboveMaximum},
        {"inside the bounds", 10, 1, 0},
        {"a Null checked field passes", std::nullopt, 1, 0},
    };
    for (const TCase& Case : Cases) {
        // A new table and record keep the values of one case out of the next.
        SetUp();
        Table->SetConstraintDefs(Defs);
        if (Case.A) Set(0, *Case.A);
        if (Case.B) Set(1, *Case.B);
        EXPECT_EQ(Check(), Case.Code) << Case.Name;
    }
}

TEST_F(TConstraintTest, UnknownNamesAndKindsChangeNothing) {
    TVDBConstraintDefs Defs;
    Defs.AddNotNull().TargetName = "B";
    Table->SetConstraintDefs(Defs);
    TVDBConstraintDefs Bad;
    Bad.AddNotNull().TargetName = "MISSING";
    EXPECT_EQ(NativeErrorOf([&] { Table->SetConstraintDefs(Bad); }),
              VDBError::ConstraintFieldNotFound);
    // The field name is still the missing one, so getting the code for the kind shows that the
    // kind is refused before the name is looked up.
    Bad.GetConstraintDef(0).ConstraintKind = 1;
    EXPECT_EQ(NativeErrorOf([&] { Table->SetConstraintDefs(Bad); }),
              VDBError::SetConstraintsUnknownKind);
    // Both refused lists must have left the one installed first in place.
    ASSERT_EQ(Table->ConstraintManager->ConstraintDefs.GetCount(), 1);
    EXPECT_EQ(Table->ConstraintManager->ConstraintDefs.GetConstraintDef(0).TargetName, "B");
}

TEST_F(TConstraintTest, TwoUnnamedConstraintsOnOneFieldGetDistinctNames) {
    TVDBConstraintDefs Defs;
    Defs.AddNotNull().TargetName = "A";
    Defs.AddNotNull().TargetName = "A";
    Table->SetConstraintDefs(Defs);
    const std::string First = Table->ConstraintManager->ConstraintDefs.GetDef(0).Name;
    const std::string Second = Table->ConstraintManager->ConstraintDefs.GetDef(1).Name;
    EXPECT_EQ(First, "$C_NotNull$T$A");
    EXPECT_NE(Second, First);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // second name begins with the first. The name is short, so nothing is cut and the number
    // simply follows it.
    EXPECT_EQ(Second.rfind(First, 0), 0u);
}

// Regression: a generated name longer than 255 characters was cut back to
// the same text after every random number, so naming never ended.
TEST(ConstraintNames, AGeneratedNameAtTheLengthLimitStillGetsItsNumber) {
    TTestDatabaseData Database;
    // The generated text has 11 + 200 + 1 + 100 = 312 characters, well over the limit of 255, and
    // both constraints start from the same text.
    auto* Table = new TTestTableData(&Database, std::string(200, 'T'));
    const std::string Field(100, 'F');
    TVDBFieldDefs Fields;
    AddTestField(Fields, Field, adtInteger);
    Table->SetFieldDefs(Fields);
    TVDBConstraintDefs Defs;
    Defs.AddNotNull().TargetName = Field;
    Defs.AddNotNull().TargetName = Field;
    Table->SetConstraintDefs(Defs);
    const std::string First = Table->ConstraintManager->ConstraintDefs.GetDef(0).Name;
    const std::string Second = Table->ConstraintManager->ConstraintDefs.GetDef(1).Name;
    EXPECT_EQ(First, ("$C_NotNull$" + std::string(200, 'T') + "$" + Field).substr(0, 255));
    EXPECT_NE(Second, First);
    EXPECT_LE(Second.size(), 255u);
    // A suffix has at most five digits, so at least 250 characters of the text are kept; comparing
    // 240 stays clear of the number.
    EXPECT_EQ(Second.substr(0, 240), First.substr(0, 240));
}

// Regression: a check on a byte field compared the bound and the field up
// to a zero byte that neither holds, reading past both; and its violation
// came out as a conversion error, the bound having no text form.
TEST(CheckConstraint, ByteValuesWithoutAZeroAreComparedWithinTheirBytes) {
    TTestDatabaseData Database;
    auto* Table = new TTestTableData(&Database, "T");
    TVDBFieldDefs Fields;
    AddTestField(Fields, "K", adtBytes, 4);
    Table->SetFieldDefs(Fields);
    Table->CreateRecordManager();
    TVDBConstraintDefs Defs;
    TVDBConstraintDefCheck& Range = Defs.AddCheck();
    Range.TargetName = "K";
    // The bound has four bytes and no zero, while the field's buffer has five, so the two sides
    // also differ in length.
    Range.MinValue.SetData("bbbb", 4, btBytes, true);
    Table->SetConstraintDefs(Defs);

    const TVDBFieldDef& Field = Table->FieldManager->FieldDefs.GetFieldDef(0);
    // Exactly the data part: the field is the last bytes of the record.
    std::vector<unsigned char> Record(static_cast<size_t>(Table->GetRecordDataSize()), 0);
    // With the field at the very end of the buffer, a comparison running on past the field would
    // leave the vector.
    ASSERT_EQ(Field.BufferOffset + Field.BufferSize, static_cast<int32_t>(Record.size()));
    SetFieldNull(Record.data(), 0, false);
    auto Check = [&](const char* Value) {
        // All five bytes of the field are overwritten, so no zero is left in it to end a
        // comparison.
        std::memcpy(Record.data() + Field.BufferOffset, Value,
                    static_cast<size_t>(Field.BufferSize));
        return Table->ConstraintManager->CheckConstraints(0, Record.data(), nullptr, true, {},
                                                          false);
    };
    ASSERT_EQ(Field.BufferSize, 5);
    // Only a minimum is set, so any value above "bbbb" passes.
    EXPECT_TRUE(Check("ccccc"));
    EXPECT_FALSE(Check("aaaaa"));
    // The violation names the bound, though no text conversion takes bytes.
    try {
        // The record still holds "aaaaa" from the last call, now checked with raising switched on.
        Table->ConstraintManager->CheckConstraints(0, Record.data(), nullptr, true, {}, true);
        ADD_FAILURE() << "no violation";
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, VDBError::CheckBelowMinimum);
        // The quotes are part of the search, so the text must end right after the four bytes of
        // the bound.
        EXPECT_NE(E.Message().find("'bbbb'"), std::string::npos) << E.Message();
    }
}

TEST_F(TConstraintTest, RecordBitmapCountsRecordsBeforeARecord) {
    TVDBRecordBitmap Bitmap(Table);
    EXPECT_EQ(NativeErrorOf([] { TVDBRecordBitmap Nil(nullptr); }), VDBError::RecordBitmapNilTable);
    Bitmap.SetRecord(MakeRecordID(0, 2));
    Bitmap.SetRecord(MakeRecordID(0, 5));
    EXPECT_EQ(Bitmap.GetCount(), 2);
    // Record numbers count from 1: of the set records 2 and 5, the latter is the second.
    EXPECT_EQ(Bitmap.RecNoOfRecordID(MakeRecordID(0, 5)), 2);
    // Record 3 is not set, yet it gets the number it would have, one more than the single set
    // record before it. Record 9, after the last set one, gives -1.
    EXPECT_EQ(Bitmap.RecNoOfRecordID(MakeRecordID(0, 3)), 2);
    EXPECT_EQ(Bitmap.RecNoOfRecordID(MakeRecordID(0, 9)), -1);
    TVDBRecordID ID{};
    // This is the way back from a number to a record: number 2 gives record 5 again.
    Bitmap.RecordIDOfRecNo(ID, 2);
    EXPECT_EQ(ID, MakeRecordID(0, 5));
    // With these flags the step goes backwards, from record 5 to record 2.
    ASSERT_TRUE(Bitmap.NextRecordID(false, false, ID, MakeRecordID(0, 5)));
    EXPECT_EQ(ID, MakeRecordID(0, 2));
    Bitmap.UseKeyPaths = true;
    Bitmap.Built = true;
    // With key paths in use, setting a record in a built bitmap clears Built and drops the bits.
    Bitmap.SetRecord(MakeRecordID(0, 1));
    EXPECT_FALSE(Bitmap.Built);
    EXPECT_EQ(Bitmap.Bits.GetBitCount(), 0);
}

}  // namespace
