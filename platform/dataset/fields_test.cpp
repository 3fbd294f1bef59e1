// Field objects: conversions between value kinds, texts and formats, range
// checks, dates in the native layout.
#include "platform/dataset/fields.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/dataset/field_format.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/datetime/datetime.h"

namespace {

// Exercises field conversions on one appended, never posted record of an open in-memory dataset.
// The fixture builds that dataset afresh for each test; a test writes through a field's setters
// into the active record buffer and reads back through the getters or display texts. Expected
// texts use a decimal comma and day-first dates. The last two tests skip the dataset and call the
// date parser and the number formatter directly.
class FieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name matters: dataset errors start with it, as in the "T: 40000 is not a valid
        // value" text checked below.
        ds.SetName("T");
        ds.FieldDefs().Add("S", ftString, 10);
        ds.FieldDefs().Add("Small", ftSmallint);
        ds.FieldDefs().Add("I", ftInteger);
        ds.FieldDefs().Add("W", ftWord);
        ds.FieldDefs().Add("L", ftLargeint);
        ds.FieldDefs().Add("F", ftFloat);
        ds.FieldDefs().Add("B", ftBoolean);
        ds.FieldDefs().Add("D", ftDate);
        ds.FieldDefs().Add("T", ftTime);
        ds.FieldDefs().Add("DT", ftDateTime);
        ds.FieldDefs().Add("Bytes", ftVarBytes, 4);
        // The definitions must be complete before this call, because opening computes the record
        // layout from them.
        ds.Open();
        // Fields accept values only in edit or insert state, so each test starts inside a new
        // record.
        ds.Append();
    }
    TField* F(const char* Name) { return ds.FieldByName(Name); }
    TMemoryDataSet ds;
};

TEST_F(FieldsTest, StringFieldConvertsToOtherKinds) {
    F("S")->SetAsString("42");
    EXPECT_EQ(F("S")->AsInteger(), 42);
    F("S")->SetAsString("15,4");
    EXPECT_DOUBLE_EQ(F("S")->AsFloat(), 15.4);
    // Text written from a number uses the decimal comma, so it can be read back by the same field.
    F("S")->SetAsFloat(2.5);
    EXPECT_EQ(F("S")->AsString(), "2,5");
    F("S")->SetAsString("yes");
    EXPECT_TRUE(F("S")->AsBoolean());
    // A string field takes any text; the error comes only when the text is read as a number.
    F("S")->SetAsString("abc");
    EXPECT_THROW(F("S")->AsInteger(), EDatabaseError);
    F("S")->SetAsString("01.02.2023");
    // The text is day first while TryEncodeDate takes year, month, day. It returns an optional,
    // hence the dereference.
    EXPECT_EQ(F("S")->AsDateTime(), *TryEncodeDate(2023, 2, 1));
}

TEST_F(FieldsTest, IntegerRangesAreCheckedPerType) {
    // Values sit on or one step past the edge of each type: 32767 fits a smallint and 32768 does
    // not. The last case needs more than 32 bits.
    struct Case {
        const char* field;
        std::int64_t value;
        bool ok;
    } Cases[] = {
        {"Small", 32767, true},     {"Small", 32768, false},
        {"Small", -32768, true},    {"W", 65535, true},
        {"W", -1, false},           {"I", 2147483647, true},
        {"I", 2147483648LL, false}, {"L", 9000000000000LL, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.field) + " " + std::to_string(C.value));
        if (C.ok) {
            F(C.field)->SetAsLargeInt(C.value);
            EXPECT_EQ(F(C.field)->AsLargeInt(), C.value);
        } else {
            EXPECT_THROW(F(C.field)->SetAsLargeInt(C.value), EDatabaseError);
        }
    }
    // A plain EXPECT_THROW would not check the message. FAIL() catches the case where nothing is
    // thrown.
    try {
        F("Small")->SetAsString("40000");
        FAIL();
    } catch (const EDatabaseError& E) {
        EXPECT_STREQ(E.what(),
                     "T: 40000 is not a valid value for field 'Small'. The allowed range is -32768 "
                     "to 32767");
    }
    EXPECT_THROW(F("I")->SetAsString("12x"), EDatabaseError);
    F("I")->SetAsFloat(2.5);
    EXPECT_EQ(F("I")->AsInteger(), 2);  // halves to the even neighbour
    // Blank text clears the field and is not an error, unlike "12x" above.
    F("I")->SetAsString(" ");
    EXPECT_TRUE(F("I")->IsNull());
}

TEST_F(FieldsTest, FloatTextsUseTheDecimalCommaAndDisplayFormat) {
    // DisplayFormat belongs to the number classes, so the TField pointer is cast to the class
    // created for ftFloat.
    auto* f = static_cast<TFloatField*>(F("F"));
    // Input may use a point as well; output comes back with the comma.
    f->SetAsString("8.6");
    EXPECT_EQ(f->AsString(), "8,6");
    // Halves round away from zero on the decimal digits: 1.005 is slightly less than that in
    // binary, yet must give 1,01. A negative value that rounds to zero loses its sign, and up to
    // three sections serve positive, negative and zero values.
    struct Case {
        const char* format;
        double value;
        const char* text;
    } Cases[] = {
        {"0.0", 15.44, "15,4"},
        {"0.00", 8.6, "8,60"},
        {"0.000", 0.009, "0,009"},
        {"0.0 %", 11.9, "11,9 %"},
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"0.0", -0.04, "0,0"},
        {"0.0", -2.25, "-2,3"},
        {"0.00", 8.605, "8,61"},
        {"0", 0.5, "1"},
        {"0.00", 0.125, "0,13"},
        {"0.00", 1.005, "1,01"},
        {"0.00", 123456789.125, "123456789,13"},
        {"0", 2.4999999, "2"},
        {"0.00", 0.0001234, "0,00"},
        {"0.000", 99.9996, "100,000"},
        {"#.##", 0.5, ",5"},
        {"0;(0);zero", -3, "(3)"},
        {"0;(0);zero", 0, "zero"},
        {"'Nr. '0", 7, "Nr. 7"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.format);
        f->DisplayFormat = C.format;
        f->SetAsFloat(C.value);
        EXPECT_EQ(f->DisplayText(), C.text);
    }
    f->DisplayFormat = "";
    // Without a format the text has up to 15 significant digits: 1/3 stops after fifteen threes,
    // and very large or very small values switch to an exponent.
    struct General {
        double value;
        const char* text;
    } general[] = {{15.4, "15,4"},
                   {1e20, "1E+20"},
                   {-0.000012345, "-1,2345E-05"},
                   {1.0 / 3, "0,333333333333333"},
                   {123456789012.0, "123456789012"}};
    for (const General& G : general) {
        f->SetAsFloat(G.value);
        EXPECT_EQ(f->DisplayText(), G.text);
    }
    f->DisplayFormat = "0.0";
    f->SetAsFloat(10.35);
    EXPECT_EQ(f->Text(), "10,35");  // editing shows every digit
    f->Clear();
    EXPECT_EQ(f->DisplayText(), "");
    // A second comma is no thousands sign on input, so the text is refused.
    EXPECT_THROW(f->SetAsString("1,2,3"), EDatabaseError);
}

TEST_F(FieldsTest, BooleanTextsFollowDisplayValues) {
    auto* B = static_cast<TBooleanField*>(F("B"));
    B->DisplayValues = "Ja;Nein";
    // The input matches without regard to case, but the text read back is the spelling in
    // DisplayValues.
    B->SetAsString("nein");
    EXPECT_FALSE(B->AsBoolean());
    EXPECT_EQ(B->AsString(), "Nein");
    B->SetAsBoolean(true);
    EXPECT_EQ(B->DisplayText(), "Ja");
    EXPECT_THROW(B->SetAsString("vielleicht"), EDatabaseError);
}

TEST_F(FieldsTest, DatesRoundTripThroughTheNativeLayout) {
    // The first and last supported days, the zero point of TDateTime and a leap day.
    double Dates[] = {*TryEncodeDate(1, 1, 1), 0.0, *TryEncodeDate(2024, 2, 29),
                      *TryEncodeDate(9999, 12, 31)};
    for (double D : Dates) {
        F("D")->SetAsDateTime(D);
        EXPECT_EQ(F("D")->AsDateTime(), D);
    }
    F("D")->SetAsDateTime(0.0);
    std::int32_t Native = 0;
    // GetData copies the raw slot, here a 32-bit day count, and returns false for null.
    ASSERT_TRUE(F("D")->GetData(&Native));
    // The native count is the TDateTime day plus 693594, so 30.12.1899 gives 693594 and 1.1.0001,
    // day -693593, gives 1.
    EXPECT_EQ(Native, 693594);
    F("D")->SetAsDateTime(*TryEncodeDate(1, 1, 1));
    ASSERT_TRUE(F("D")->GetData(&Native));
    EXPECT_EQ(Native, 1);

    // Before 1899 the time still counts forwards from midnight.
    F("DT")->SetAsDateTime(-1.25);
    EXPECT_DOUBLE_EQ(F("DT")->AsDateTime(), -1.25);
    // -1.25 is day -1, 29.12.1899, plus a quarter day forwards, 06:00. Treating it as plain
    // arithmetic would give 28.12.1899 18:00.
    EXPECT_EQ(F("DT")->DisplayText(), "29.12.1899 06:00:00");
    F("T")->SetAsString("13:45");
    EXPECT_EQ(F("T")->DisplayText(), "13:45:00");
    F("D")->SetAsString("3.4.24");
    EXPECT_EQ(F("D")->DisplayText(), "03.04.2024");
    EXPECT_THROW(F("D")->SetAsString("31.02.2024"), EDatabaseError);
    // A billion days lies far beyond 31.12.9999, which is day 2958465.
    EXPECT_THROW(F("D")->SetAsDateTime(1e9), EDatabaseError);
    F("DT")->SetAsString("2024-05-06 07:08:09");
    EXPECT_EQ(F("DT")->AsString(), "06.05.2024 07:08:09");
    F("DT")->SetAsDateTime(*TryEncodeDate(2024, 5, 6));
    EXPECT_EQ(F("DT")->DisplayText(), "06.05.2024");  // midnight shows no time
}

TEST_F(FieldsTest, VariantsAndNulls) {
    EXPECT_TRUE(F("I")->AsVariant().IsNull());
    F("I")->SetAsVariant(TVariant(std::int64_t{12}));
    EXPECT_EQ(F("I")->AsVariant().AsInteger(), 12);
    // An empty variant clears the field, and a null field then reads as 0.
    F("I")->SetAsVariant(TVariant());
    EXPECT_TRUE(F("I")->IsNull());
    EXPECT_EQ(F("I")->AsInteger(), 0);
    // The explicit lengths are needed because the data starts with a zero byte, where a plain C
    // string would end. The fifth byte exceeds the field size of 4 and is dropped.
    F("Bytes")->SetAsString(std::string("\x00\x01\x02\x03\x04", 5));
    EXPECT_EQ(F("Bytes")->AsString(), std::string("\x00\x01\x02\x03", 4));
    EXPECT_THROW(F("B")->AsDateTime(), EDatabaseError);
}

TEST_F(FieldsTest, ValidateAndChangeEvents) {
    std::vector<std::string> Seen;
    // The buffer holds the native value about to be stored, or is null when the field is cleared.
    // Throwing here stops the write before the slot changes, so the old 3 survives.
    F("I")->OnValidate = [&](TField&, const void* Buffer) {
        std::int32_t V = 0;
        if (Buffer != nullptr) std::memcpy(&V, Buffer, sizeof V);
        if (V < 0) DatabaseError("negative");
        Seen.push_back("validate " + std::to_string(V));
    };
    F("I")->OnChange = [&](TField& f) { Seen.push_back("change " + f.AsString()); };
    F("I")->SetAsInteger(3);
    EXPECT_THROW(F("I")->SetAsInteger(-1), EDatabaseError);
    EXPECT_EQ(F("I")->AsInteger(), 3);
    // The refused -1 leaves no entry: the handler throws before its push_back and the change event
    // is not reached.
    EXPECT_EQ(Seen, (std::vector<std::string>{"validate 3", "change 3"}));
}

TEST(FieldFormat, TextToDateTimeAcceptsShortDatesAndRefusesNonsense) {
    const TFormatSettings& S = FormatSettings();
    EXPECT_EQ(TextToDateTime("1.2.1950", S), TryEncodeDate(1950, 2, 1));
    // Two-digit years turn at 50: 49 means 2049 and 50 means 1950.
    EXPECT_EQ(TextToDateTime("01.02.49", S), TryEncodeDate(2049, 2, 1));
    EXPECT_EQ(TextToDateTime("01.02.50", S), TryEncodeDate(1950, 2, 1));
    EXPECT_FALSE(TextToDateTime("", S));
    EXPECT_FALSE(TextToDateTime("1.2", S));
    EXPECT_FALSE(TextToDateTime("1.2.2000 25:00", S));
    // The day number does not fit 32 bits, so the parser has to refuse it instead of overflowing.
    EXPECT_FALSE(TextToDateTime("99999999999.1.1", S));
}

// Values far from the usual ones need hundreds of digits; a fuel value read
// from a garbled file must show, not overrun the formatter.
TEST(FieldFormat, HugeValuesAndManyDecimalsFormatInFull) {
    const TFormatSettings& S = FormatSettings();
    struct Case {
        std::string format;
        double value;
        std::string expected;
    };
    // Digits come from the short decimal form and are padded with zeros, so 1e300 is a 1 and 300
    // zeros and not its exact binary expansion. At 45 decimals 1.25e-44 is 12.5 units of the last
    // place and rounds up to 13.
    const Case Cases[] = {
        {"0.00", 1e300, "1" + std::string(300, '0') + ",00"},
        {"0.00", -1e300, "-1" + std::string(300, '0') + ",00"},
        {"0.00", 9.999e299, "9999" + std::string(296, '0') + ",00"},
        {"0." + std::string(45, '0'), 0.5, "0,5" + std::string(44, '0')},
        {"0." + std::string(45, '0'), 1.25e-44, "0," + std::string(43, '0') + "13"},
        {"0.00", 2.675, "2,68"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(FormatFloat(C.format, C.value, S), C.expected) << C.format;
}

}  // namespace
