// The typed value: Null rules, borrowed buffers, conversions through the
// accessors, arithmetic, comparison, the stream form and the TVariant bridge.
#include "db/foundation/values/vdb_variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/runtime_errors.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/streams/memory_stream.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/integer_range.h"
#include "db/foundation/values/value_conversion.h"
#include "platform/variant/variant.h"

namespace {

void SetStamp(TVDBVariant& V, int32_t Date, int32_t Time) {
    V.SetAsTimeStamp(Date, Time);
}

std::pair<int32_t, int32_t> StampOf(const TVDBVariant& V) {
    int32_t Date = 0, Time = 0;
    V.GetAsTimeStamp(Date, Time);
    return {Date, Time};
}

}  // namespace

TEST(VDBVariant, NullValuesAndTypedSetters) {
    TVDBVariant V(btInteger);
    EXPECT_TRUE(V.IsNull());
    EXPECT_EQ(NativeErrorOf([&] { V.GetAsInteger(); }), 30016);
    EXPECT_EQ(V.GetAsString(), "");
    EXPECT_EQ(V.GetStringLength(), -1);

    TVDBVariant S(btString);
    S.SetAsString("");
    EXPECT_TRUE(S.IsNull());

    V.SetAsString("12");
    EXPECT_EQ(V.GetDataType(), btInteger);
    EXPECT_EQ(V.GetAsInteger(), 12);
    EXPECT_EQ(V.GetAsString(), "12");

    TVDBVariant Untyped;
    Untyped.SetAsInteger(7);
    EXPECT_EQ(Untyped.GetDataType(), btInteger);

    TVDBVariant Text;
    Text.SetAsString("abc");
    EXPECT_EQ(Text.GetDataType(), btString);
    EXPECT_EQ(Text.GetStringLength(), 3);
    Text.SetNull();
    EXPECT_TRUE(Text.IsNull());
    EXPECT_EQ(Text.GetDataType(), btString);
}

TEST(VDBVariant, EveryFixedAccessorRoundTrips) {
    TVDBVariant V;
    V.Clear(btShortInt);
    V.SetAsShortInt(-5);
    EXPECT_EQ(V.GetAsShortInt(), -5);
    V.Clear(btSmallInt);
    V.SetAsSmallInt(-300);
    EXPECT_EQ(V.GetAsSmallInt(), -300);
    V.Clear(btLargeInt);
    V.SetAsLargeInt(1LL << 40);
    EXPECT_EQ(V.GetAsLargeInt(), 1LL << 40);
    V.Clear(btByte);
    V.SetAsByte(200);
    EXPECT_EQ(V.GetAsByte(), 200);
    V.Clear(btWord);
    V.SetAsWord(60000);
    EXPECT_EQ(V.GetAsWord(), 60000);
    V.Clear(btCardinal);
    V.SetAsCardinal(4000000000u);
    EXPECT_EQ(V.GetAsCardinal(), 4000000000u);
    V.Clear(btSingle);
    V.SetAsSingle(1.5f);
    EXPECT_EQ(V.GetAsSingle(), 1.5f);
    V.Clear(btFloat);
    V.SetAsDouble(2.25);
    EXPECT_EQ(V.GetAsDouble(), 2.25);
    V.Clear(btExtended);
    V.SetAsExtended(3.5L);
    EXPECT_EQ(V.GetAsExtended(), 3.5L);
    V.Clear(btCurrency);
    V.SetAsCurrency(9.99);
    EXPECT_EQ(V.GetAsCurrency(), 9.99);
    V.Clear(btLogical);
    V.SetAsBoolean(true);
    EXPECT_TRUE(V.GetAsBoolean());
    V.Clear(btDate);
    V.SetAsDate(45358);
    EXPECT_EQ(V.GetAsDateInt(), 45358 + 693594);
    EXPECT_EQ(V.GetAsDate(), 45358);
    V.Clear(btTime);
    V.SetAsTime(0.5);
    EXPECT_EQ(V.GetAsTimeInt(), 43200000);
    V.Clear(btDateTime);
    V.SetAsDateTime(45358.25);
    EXPECT_EQ(StampOf(V), std::make_pair(45358 + 693594, 21600000));
    EXPECT_DOUBLE_EQ(V.GetAsDateTime(), 45358.25);
    V.Clear(btWideString);
    V.SetAsWideString(u"\u20ACuro");
    EXPECT_EQ(V.GetAsWideString(), u"\u20ACuro");
    EXPECT_EQ(V.GetStringLength(), 4);
    EXPECT_EQ(V.GetDataSize(), 10);
}

TEST(VDBVariant, BorrowedBuffersAreSharedNotOwned) {
    TVDBVariant Source(btInteger);
    Source.SetAsInteger(5);
    {
        TVDBVariant Borrower;
        Borrower.Assign(Source, false);
        EXPECT_TRUE(Borrower.GetIsBorrowed());
        Source.SetAsInteger(6);  // in place: the borrower sees it
        EXPECT_EQ(Borrower.GetAsInteger(), 6);
        // Writing through the borrower must not write into the lender.
        Borrower.SetAsInteger(9);
        EXPECT_FALSE(Borrower.GetIsBorrowed());
        EXPECT_EQ(Source.GetAsInteger(), 6);
    }
    EXPECT_EQ(Source.GetAsInteger(), 6);  // ASan: still a live block

    TVDBVariant Copy;
    Copy.Assign(Source, true);
    Source.SetAsInteger(1);
    EXPECT_EQ(Copy.GetAsInteger(), 6);

    char Record[4] = {'x', 'y', 0, 0};
    TVDBVariant Raw;
    Raw.SetData(Record, 3, btString, false);
    EXPECT_EQ(Raw.GetAsString(), "xy");
    Raw.SetData(Record, 3, btString, true);
    Record[0] = 'q';
    EXPECT_EQ(Raw.GetAsString(), "xy");
}

// Regression: casting a borrowed MEMO to STRING resized the lender's block.
TEST(VDBVariant, CastingABorrowedMemoCopiesFirst) {
    void* Lender = MemoryManager.GetMem(5);
    std::memcpy(Lender, "hello", 5);
    {
        TVDBVariant Memo;
        Memo.SetData(Lender, 5, btMemo, false);
        Memo.Cast(btString);
        EXPECT_FALSE(Memo.GetIsBorrowed());
        EXPECT_NE(Memo.GetDataPointer(), Lender);
        EXPECT_EQ(Memo.GetAsString(), "hello");
        EXPECT_EQ(Memo.GetDataSize(), 6);
    }
    EXPECT_EQ(MemoryManager.GetMemSize(Lender), 5);
    EXPECT_EQ(std::memcmp(Lender, "hello", 5), 0);
    MemoryManager.FreeAndNillMem(Lender);

    TVDBVariant Owned;
    Owned.SetData("memo", 4, btMemo, true);
    Owned.Cast(btString);
    EXPECT_EQ(Owned.GetAsString(), "memo");
}

TEST(VDBVariant, FailedConversionsKeepOrClearTheValue) {
    TVDBVariant Text;
    Text.SetAsString("abc");
    EXPECT_NE(NativeErrorOf([&] { Text.Cast(btInteger); }), 0);
    EXPECT_EQ(Text.GetDataType(), btString);
    EXPECT_EQ(Text.GetAsString(), "abc");
    Text.SetDataType(btInteger);
    EXPECT_TRUE(Text.IsNull());
    EXPECT_EQ(Text.GetDataType(), btInteger);

    TVDBVariant Number(btInteger);
    Number.SetAsInteger(3);
    EXPECT_NE(NativeErrorOf([&] { Number.SetAsString("x"); }), 0);
    EXPECT_EQ(Number.GetAsInteger(), 3);
}

TEST(VDBVariant, GetDataChecksTheBuffer) {
    TVDBVariant V(btInteger);
    V.SetAsInteger(0x01020304);
    unsigned char Small[2], Enough[4];
    EXPECT_EQ(NativeErrorOf([&] { V.GetData(Small, 2); }), 20056);
    EXPECT_TRUE(V.GetData(Enough, 4));
    EXPECT_EQ(Enough[0], 0x04);
    TVDBVariant Empty(btInteger);
    EXPECT_FALSE(Empty.GetData(Enough, -1));
}

TEST(VDBVariant, AddFollowsTheNullRules) {
    TVDBVariant A;
    A.SetAsString("abc");
    TVDBVariant Null(btInteger);
    A.Add(Null);
    EXPECT_EQ(A.GetAsString(), "abc");

    TVDBVariant NullText(btString);
    NullText.Add(A);
    EXPECT_EQ(NullText.GetAsString(), "abc");

    TVDBVariant Two(btInteger);
    Two.SetAsInteger(2);
    Two.Add(Null);
    EXPECT_TRUE(Two.IsNull());

    TVDBVariant Tail;
    Tail.SetAsString("def");
    A.Add(Tail);
    EXPECT_EQ(A.GetAsString(), "abcdef");
}

TEST(VDBVariant, ArithmeticByType) {
    TVDBVariant Max(btInteger), One(btInteger);
    Max.SetAsInteger(std::numeric_limits<int32_t>::max());
    One.SetAsInteger(1);
    // A sum past the type's range is refused, never kept as its low bits.
    EXPECT_EQ(NativeErrorOf([&] { Max.Add(One); }), VDBError::VariantIntegerOverflow);

    TVDBVariant Seven(btInteger), Two(btInteger);
    Seven.SetAsInteger(-7);
    Two.SetAsInteger(2);
    Seven.Divide(Two);
    EXPECT_EQ(Seven.GetAsInteger(), -3);
    Seven.Multiply(Two);
    EXPECT_EQ(Seven.GetAsInteger(), -6);

    TVDBVariant Half(btFloat);
    Half.SetAsDouble(1.0);
    Half.Divide(Two);
    EXPECT_EQ(Half.GetDataType(), btFloat);
    EXPECT_DOUBLE_EQ(Half.GetAsDouble(), 0.5);

    TVDBVariant Stamp(btDateTime), Other(btDateTime);
    SetStamp(Stamp, 1, 86399999);
    SetStamp(Other, 0, 2);
    Stamp.Add(Other);
    EXPECT_EQ(StampOf(Stamp), std::make_pair(2, 1));

    TVDBVariant False(btLogical), True(btLogical);
    False.SetAsBoolean(false);
    True.SetAsBoolean(true);
    False.Multiply(True);  // every operator is OR on logical values
    EXPECT_TRUE(False.GetAsBoolean());
}

// Regression: DATE + TIME added the TIME's missing date (the "no date"
// marker) into the day number.
TEST(VDBVariant, DatePlusTimeIsThatDateAtThatTime) {
    TVDBVariant Date(btDate), Time(btTime);
    Date.SetAsDate(45358);
    Time.SetAsTimeInt(13 * 3600000);
    Date.Add(Time);
    EXPECT_EQ(Date.GetDataType(), btDateTime);
    EXPECT_EQ(StampOf(Date), std::make_pair(45358 + 693594, 13 * 3600000));

    TVDBVariant Time2(btTime), Date2(btDate);
    Time2.SetAsTimeInt(1000);
    Date2.SetAsDate(1);
    Time2.Add(Date2);
    EXPECT_EQ(StampOf(Time2), std::make_pair(1 + 693594, 1000));
}

TEST(VDBVariant, DivisionFailuresBecome30128) {
    const auto DivideDoubles = [](double A, double B) {
        TVDBVariant X(btFloat), Y(btFloat);
        X.SetAsDouble(A);
        Y.SetAsDouble(B);
        return NativeErrorOf([&] { X.Divide(Y); });
    };
    EXPECT_EQ(DivideDoubles(1, 0), 30128);
    EXPECT_EQ(DivideDoubles(std::nan(""), 2), 30128);
    EXPECT_EQ(DivideDoubles(1e308, 1e-308), 30128);
    EXPECT_EQ(DivideDoubles(1, 4), 0);

    TVDBVariant Int(btInteger), Zero(btInteger), MinusOne(btInteger);
    Int.SetAsInteger(std::numeric_limits<int32_t>::min());
    Zero.SetAsInteger(0);
    MinusOne.SetAsInteger(-1);
    EXPECT_EQ(NativeErrorOf([&] { Int.Divide(Zero); }), 30128);
    EXPECT_EQ(NativeErrorOf([&] { Int.Divide(MinusOne); }), 30128);
    try {
        Int.Divide(Zero);
    } catch (const EVDBException& E) {
        EXPECT_NE(std::string(E.what()).find("Division error: Division by zero"),
                  std::string::npos);
    }
}

TEST(VDBVariant, NotNumericOperandsRaise) {
    TVDBVariant A, B;
    A.SetAsString("x");
    B.SetAsString("y");
    EXPECT_EQ(NativeErrorOf([&] { A.Multiply(B); }), 30126);
    EXPECT_EQ(NativeErrorOf([&] { A.Divide(B); }), 30127);
    TVDBVariant Blob;
    Blob.SetData("raw", 3, btBlob, true);
    EXPECT_EQ(NativeErrorOf([&] { A.Add(Blob); }), 30052);
    EXPECT_EQ(NativeErrorOf([&] { Blob.Negate(); }), 30123);
}

TEST(VDBVariant, NegateByType) {
    TVDBVariant Logical(btLogical);
    Logical.SetAsBoolean(false);
    Logical.Negate();
    EXPECT_TRUE(Logical.GetAsBoolean());

    TVDBVariant Card(btCardinal);
    Card.SetAsCardinal(0);
    Card.Negate();
    EXPECT_EQ(Card.GetAsCardinal(), 0u);
    Card.SetAsCardinal(1);
    EXPECT_EQ(NativeErrorOf([&] { Card.Negate(); }), 30643);

    // Whatever has no place in the type is refused, never wrapped.
    TVDBVariant Byte(btByte);
    Byte.SetAsByte(5);
    EXPECT_EQ(NativeErrorOf([&] { Byte.Negate(); }), 30643);
    Byte.SetAsByte(0);
    Byte.Negate();
    EXPECT_EQ(Byte.GetAsByte(), 0);

    TVDBVariant Short(btShortInt);
    Short.SetAsShortInt(-128);
    EXPECT_EQ(NativeErrorOf([&] { Short.Negate(); }), 30643);
    Short.SetAsShortInt(-127);
    Short.Negate();
    EXPECT_EQ(Short.GetAsShortInt(), 127);

    TVDBVariant Small(btSmallInt);
    Small.SetAsSmallInt(-32768);
    EXPECT_EQ(NativeErrorOf([&] { Small.Negate(); }), 30643);

    TVDBVariant Int(btInteger);
    Int.SetAsInteger(std::numeric_limits<int32_t>::min());
    EXPECT_EQ(NativeErrorOf([&] { Int.Negate(); }), 30643);
    Int.SetAsInteger(4);
    Int.Negate();
    EXPECT_EQ(Int.GetAsInteger(), -4);
}

TEST(VDBVariant, CompareNullsAndPartialStrings) {
    TVDBVariant Null(btInteger), Five(btInteger);
    Five.SetAsInteger(5);
    EXPECT_EQ(Null.Compare(Five), 1);
    EXPECT_EQ(Null.Compare(Five, {.RawResult = true}), 3);
    EXPECT_EQ(Five.Compare(Null, {.RawResult = true}), 4);
    EXPECT_EQ(Null.Compare(Null), 0);
    EXPECT_EQ(Null.Compare(Null, {.RawResult = true}), 5);

    TVDBVariant Long, Short;
    Long.SetAsString("Abcdef");
    Short.SetAsString("abc");
    EXPECT_EQ(Long.Compare(Short), 2);
    EXPECT_EQ(Long.Compare(Short, {.CaseInsensitive = true, .PartialByValueLength = true}), 0);
}

// MEMO text carries no terminator of its own: a comparison reads it to its
// size, never into the bytes after the block.
TEST(VDBVariant, CompareMemosStopsAtTheirSize) {
    TVDBVariant Abc, Abd, WideAb, WideAc;
    Abc.SetData("abc", 3, btMemo, true);
    Abd.SetData("abd", 3, btMemo, true);
    EXPECT_EQ(Abc.Compare(Abd), 1);
    EXPECT_EQ(Abd.Compare(Abc), 2);
    EXPECT_EQ(Abc.Compare(Abc), 0);
    const unsigned char Ab[4] = {'a', 0, 'b', 0}, Ac[4] = {'a', 0, 'c', 0};
    WideAb.SetData(Ab, 4, btWideMemo, true);
    WideAc.SetData(Ac, 4, btWideMemo, true);
    EXPECT_EQ(WideAb.Compare(WideAc), 1);
    TVDBVariant Text;
    Text.SetAsString("abc");
    EXPECT_EQ(Abc.Compare(Text), 0);
    EXPECT_EQ(Text.Compare(Abd), 1);
}

// Raw data shorter than its type is not a value of that type: reading it
// through another accessor fails instead of reading past the buffer.
// Whole numbers read as another whole-number type take a short way past the
// general conversion; it must give what the conversion gives, for every
// pair of types, sign and width.
TEST(VDBVariant, WholeNumbersReadAsAnotherWholeNumberTypeAsTheConversionDoes) {
    const int64_t Values[] = {0, 1, -1, 127, -128, 255, 32767, -32768, 65535,
                              2147483647, -2147483647 - 1, 4294967295LL,
                              std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min()};
    for (uint8_t Source = btShortInt; Source <= btCardinal; ++Source) {
        for (const int64_t Value : Values) {
            unsigned char Raw[8] = {};
            StoreTruncatedInteger(Raw, Source, Value);
            TVDBVariant V;
            V.SetData(Raw, DataTypeSize(Source, 0), Source, true);
            const int64_t Stored = LoadIntegerField(Raw, Source);
            auto Converted = [&](uint8_t Dest) {
                int32_t Size = 0;
                void* Block = ConvertValue(Raw, DataTypeSize(Source, 0), Source, Dest, Size);
                const int64_t Result = LoadIntegerField(Block, Dest);
                MemoryManager.FreeAndNillMem(Block);
                return Result;
            };
            SCOPED_TRACE(testing::Message() << "type " << int(Source) << " value " << Stored);
            EXPECT_EQ(V.GetAsShortInt(), Converted(btShortInt));
            EXPECT_EQ(V.GetAsSmallInt(), Converted(btSmallInt));
            EXPECT_EQ(V.GetAsInteger(), Converted(btInteger));
            EXPECT_EQ(V.GetAsLargeInt(), Converted(btLargeInt));
            EXPECT_EQ(V.GetAsByte(), Converted(btByte));
            EXPECT_EQ(V.GetAsWord(), Converted(btWord));
            EXPECT_EQ(V.GetAsCardinal(), Converted(btCardinal));
        }
    }
}

// Short copied values live inside the value, longer ones in a block: either
// way the copy is the value's own, survives its source and is given up
// when the value changes size.
TEST(VDBVariant, CopiedValuesAreTheirOwnAtEverySize) {
    for (const int32_t Size : {1, 31, 32, 33, 64}) {
        SCOPED_TRACE(Size);
        std::string Source(static_cast<size_t>(Size - 1), 'a');
        TVDBVariant V;
        V.SetData(Source.c_str(), Size, btString, true);
        EXPECT_FALSE(V.GetIsBorrowed());
        EXPECT_NE(V.GetDataPointer(), static_cast<const void*>(Source.c_str()));
        Source.assign(Source.size(), 'b');
        EXPECT_EQ(V.GetAsString(), std::string(static_cast<size_t>(Size - 1), 'a'));

        TVDBVariant Copy;
        Copy.Assign(V, true);
        V.SetAsString("zz");
        EXPECT_EQ(Copy.GetAsString(), std::string(static_cast<size_t>(Size - 1), 'a'));

        // Growing and shrinking through both kinds of storage.
        const std::string Long(40, 'L');
        Copy.SetData(Long.c_str(), 41, btString, true);
        EXPECT_EQ(Copy.GetAsString(), Long);
        Copy.SetData("s", 2, btString, true);
        EXPECT_EQ(Copy.GetAsString(), "s");
        Copy.Clear(btInteger);
        EXPECT_TRUE(Copy.IsNull());
    }

    // A value borrowed from a short owned value sees it changed in place.
    TVDBVariant Lender;
    Lender.SetAsLargeInt(5);
    TVDBVariant Borrower;
    Borrower.Assign(Lender, false);
    Lender.SetAsLargeInt(8);
    EXPECT_EQ(Borrower.GetAsLargeInt(), 8);
}

namespace inline_values {

// True when the value's bytes lie inside the value object itself.
bool HeldInside(const TVDBVariant& V) {
    const auto* Begin = reinterpret_cast<const unsigned char*>(&V);
    const auto* Bytes = static_cast<const unsigned char*>(V.GetDataPointer());
    return Bytes != nullptr && Bytes >= Begin && Bytes < Begin + sizeof(TVDBVariant);
}

}  // namespace inline_values

// A value set through a typed setter as its own type is held inside the
// value up to 32 bytes, in a block above; every change of size, type or
// owner moves it between the two without losing or sharing it.
TEST(VDBVariant, TypedSettersHoldShortValuesInsideTheValue) {
    using inline_values::HeldInside;
    struct TCase {
        const char* Name;
        void (*Set)(TVDBVariant&);
        uint8_t Type;
        int32_t Size;
        bool Inside;
        std::string Text;
    };
    const TCase Cases[] = {
        {"integer", [](TVDBVariant& V) { V.SetAsInteger(-7); }, btInteger, 4, true, "-7"},
        {"largeint", [](TVDBVariant& V) { V.SetAsLargeInt(1LL << 40); }, btLargeInt, 8, true,
         "1099511627776"},
        {"double", [](TVDBVariant& V) { V.SetAsDouble(-2.0); }, btFloat, 8, true, "-2"},
        {"extended", [](TVDBVariant& V) { V.SetAsExtended(3.0L); }, btExtended,
         DataTypeSize(btExtended, 0), true, "3"},
        {"boolean", [](TVDBVariant& V) { V.SetAsBoolean(true); }, btLogical, 2, true, "True"},
        {"short text", [](TVDBVariant& V) { V.SetAsString("K0001234"); }, btString, 9, true,
         "K0001234"},
        {"31 characters", [](TVDBVariant& V) { V.SetAsString(std::string(31, 'a')); }, btString,
         32, true, std::string(31, 'a')},
        {"32 characters", [](TVDBVariant& V) { V.SetAsString(std::string(32, 'b')); }, btString,
         33, false, std::string(32, 'b')},
        {"short wide text", [](TVDBVariant& V) { V.SetAsWideString(u"ab"); }, btWideString, 6,
         true, "ab"},
        {"long wide text", [](TVDBVariant& V) { V.SetAsWideString(std::u16string(20, u'w')); },
         btWideString, 42, false, std::string(20, 'w')},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TVDBVariant V;
        Case.Set(V);
        EXPECT_EQ(V.GetDataType(), Case.Type);
        EXPECT_EQ(V.GetDataSize(), Case.Size);
        EXPECT_EQ(HeldInside(V), Case.Inside);
        EXPECT_FALSE(V.GetIsBorrowed());
        EXPECT_EQ(V.GetAsString(), Case.Text);

        // A copy is its own, whichever storage it took.
        TVDBVariant Copy;
        Copy.Assign(V, true);
        EXPECT_NE(Copy.GetDataPointer(), V.GetDataPointer());
        V.Clear(0);
        EXPECT_TRUE(V.IsNull());
        EXPECT_EQ(Copy.GetAsString(), Case.Text);

        // Set again over a value of the other storage.
        V.SetAsString(std::string(40, 'x'));
        EXPECT_FALSE(HeldInside(V));
        V.Clear(0);
        Case.Set(V);
        EXPECT_EQ(HeldInside(V), Case.Inside);
        EXPECT_EQ(V.GetAsString(), Case.Text);
        V.SetNull();
        EXPECT_TRUE(V.IsNull());
        EXPECT_EQ(V.GetDataType(), Case.Type);
        Case.Set(V);
        EXPECT_EQ(V.GetAsString(), Case.Text);
    }
}

TEST(VDBVariant, InsideValuesCastAssignAndFailLikeBlocks) {
    using inline_values::HeldInside;
    // Cast from inside to a block and back.
    TVDBVariant V;
    V.SetAsInteger(123456);
    ASSERT_TRUE(HeldInside(V));
    V.Cast(btWideString);
    EXPECT_EQ(V.GetAsWideString(), u"123456");
    V.Cast(btLargeInt);
    EXPECT_EQ(V.GetAsLargeInt(), 123456);

    // A text grown into a block and shrunk back inside.
    TVDBVariant Text;
    Text.SetAsString("abc");
    Text.SetAsString(std::string(50, 'z'));
    EXPECT_FALSE(HeldInside(Text));
    Text.SetAsString("d");
    EXPECT_TRUE(HeldInside(Text));
    EXPECT_EQ(Text.GetStringLength(), 1);
    EXPECT_EQ(Text.GetDataSize(), 2);

    // A borrower of an inside value sees it changed in place, and writing
    // through the borrower never writes into the lender.
    TVDBVariant Lender;
    Lender.SetAsDouble(1.5);
    TVDBVariant Borrower;
    Borrower.Assign(Lender, false);
    EXPECT_EQ(Borrower.GetDataPointer(), Lender.GetDataPointer());
    Lender.SetAsDouble(2.5);
    EXPECT_EQ(Borrower.GetAsDouble(), 2.5);
    Borrower.SetAsDouble(9.0);
    EXPECT_FALSE(Borrower.GetIsBorrowed());
    EXPECT_TRUE(HeldInside(Borrower));
    EXPECT_EQ(Lender.GetAsDouble(), 2.5);

    // A text set into a number converts; a failed conversion keeps the
    // value that was there.
    TVDBVariant Number(btInteger);
    Number.SetAsString("12");
    EXPECT_EQ(Number.GetDataType(), btInteger);
    EXPECT_EQ(Number.GetAsInteger(), 12);
    EXPECT_NE(NativeErrorOf([&] { Number.SetAsString("x"); }), 0);
    EXPECT_EQ(Number.GetAsInteger(), 12);
    EXPECT_EQ(Number.GetDataType(), btInteger);

    // A number set into a text value of its own type converts into text.
    TVDBVariant Label(btString);
    Label.SetAsInteger(42);
    EXPECT_EQ(Label.GetDataType(), btString);
    EXPECT_EQ(Label.GetAsString(), "42");

    // The stream form of an inside value reads back the same.
    TVDBMemoryStream Stream;
    V.SaveToStream(Stream);
    Stream.SetPosition(0);
    TVDBVariant Loaded;
    Loaded.LoadFromStream(Stream);
    EXPECT_EQ(Loaded.GetDataType(), btLargeInt);
    EXPECT_EQ(Loaded.GetAsLargeInt(), 123456);
}

// A field's bytes copied into a value, as a result's reader does for every
// field of every row: whatever the value held before (nothing, a Null of
// another type, a value inside it, a block, a lender's bytes), the copy is
// the value's own, whole, of the new type and size, and the storage it
// left is neither written nor leaked.
TEST(VDBVariant, ACopyLandsWholeOverEveryKindOfValueBefore) {
    using inline_values::HeldInside;
    enum TBefore { Empty, NullOfOtherType, InsideOther, BlockOther, Borrowed, Count };
    const char* Names[] = {"empty", "null of another type", "inside", "block", "borrowed"};
    unsigned char Lent[48];
    for (int32_t I = 0; I < 48; ++I) Lent[I] = static_cast<unsigned char>(200 + I % 50);
    for (int32_t Size = 1; Size <= 40; ++Size) {
        std::vector<unsigned char> Source(static_cast<size_t>(Size));
        for (int32_t I = 0; I < Size; ++I) Source[static_cast<size_t>(I)] = static_cast<unsigned char>(I * 7 + Size);
        for (int Before = Empty; Before < Count; ++Before) {
            SCOPED_TRACE(testing::Message() << "size " << Size << " over " << Names[Before]);
            TVDBVariant V;
            switch (Before) {
                case NullOfOtherType:
                    V.SetAsDouble(1.5);
                    V.SetNull();
                    break;
                case InsideOther:
                    V.SetAsString("inside");
                    break;
                case BlockOther:
                    V.SetAsString(std::string(60, 'q'));
                    break;
                case Borrowed:
                    V.SetData(Lent, 48, btBytes, false);
                    break;
                default:
                    break;
            }
            V.SetData(Source.data(), Size, btVarBytes, true);
            EXPECT_FALSE(V.IsNull());
            EXPECT_FALSE(V.GetIsBorrowed());
            EXPECT_EQ(V.GetDataType(), btVarBytes);
            EXPECT_EQ(V.GetDataSize(), Size);
            EXPECT_NE(V.GetDataPointer(), static_cast<const void*>(Source.data()));
            EXPECT_EQ(HeldInside(V), Size <= 32);
            EXPECT_EQ(std::memcmp(V.GetDataPointer(), Source.data(), static_cast<size_t>(Size)), 0);
            for (int32_t I = 0; I < 48; ++I) {
                ASSERT_EQ(Lent[I], static_cast<unsigned char>(200 + I % 50)) << "lender byte " << I;
            }
            // The source changing later leaves the copy as it was.
            const std::vector<unsigned char> Kept = Source;
            std::fill(Source.begin(), Source.end(), 0);
            EXPECT_EQ(std::memcmp(V.GetDataPointer(), Kept.data(), static_cast<size_t>(Size)), 0);
            Source = Kept;
        }
    }
}

// A value copied from its own bytes (all of them, or a part further on)
// reads them before it writes any.
TEST(VDBVariant, ACopyFromTheValuesOwnBytesKeepsThem) {
    for (const int32_t Size : {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 24, 31, 32}) {
        SCOPED_TRACE(Size);
        std::vector<unsigned char> Bytes(static_cast<size_t>(Size));
        for (int32_t I = 0; I < Size; ++I) Bytes[static_cast<size_t>(I)] = static_cast<unsigned char>(I + 1);
        TVDBVariant V;
        V.SetData(Bytes.data(), Size, btBytes, true);
        V.SetData(V.GetDataPointer(), Size, btBytes, true);
        ASSERT_EQ(V.GetDataSize(), Size);
        EXPECT_EQ(std::memcmp(V.GetDataPointer(), Bytes.data(), static_cast<size_t>(Size)), 0);
        if (Size < 2) continue;
        const auto* Own = static_cast<const unsigned char*>(V.GetDataPointer());
        V.SetData(Own + 1, Size - 1, btBytes, true);
        ASSERT_EQ(V.GetDataSize(), Size - 1);
        EXPECT_EQ(std::memcmp(V.GetDataPointer(), Bytes.data() + 1, static_cast<size_t>(Size - 1)), 0);
    }
}

// The whole numbers read inline (INTEGER, LARGEINT) and every other type
// read as a LARGEINT answer as the conversion does, Nulls and values too
// short for their type raising as before.
TEST(VDBVariant, LargeIntReadsOfEveryKindOfValue) {
    struct TCase {
        const char* Name;
        void (*Set)(TVDBVariant&);
        int64_t Expected;  // or the error code when Raises
        bool Raises;
    };
    const TCase Cases[] = {
        {"integer", [](TVDBVariant& V) { V.SetAsInteger(-2147483647 - 1); }, -2147483648LL, false},
        {"largeint", [](TVDBVariant& V) { V.SetAsLargeInt(-(1LL << 50)); }, -(1LL << 50), false},
        {"cardinal", [](TVDBVariant& V) { V.SetAsCardinal(4294967295U); }, 4294967295LL, false},
        {"smallint", [](TVDBVariant& V) { V.SetAsSmallInt(-3); }, -3, false},
        {"double", [](TVDBVariant& V) { V.SetAsDouble(41.0); }, 41, false},
        {"text", [](TVDBVariant& V) { V.SetAsString("77"); }, 77, false},
        {"null integer with its bytes kept",
         [](TVDBVariant& V) {
             V.SetAsInteger(5);
             V.SetNull();
         },
         30016, true},
        {"null largeint with its bytes kept",
         [](TVDBVariant& V) {
             V.SetAsLargeInt(5);
             V.SetNull();
         },
         30016, true},
        {"integer of two bytes",
         [](TVDBVariant& V) {
             const unsigned char Two[2] = {1, 0};
             V.SetData(Two, 2, btInteger, true);
         },
         30051, true},
        {"largeint of four bytes",
         [](TVDBVariant& V) {
             const unsigned char Four[4] = {1, 0, 0, 0};
             V.SetData(Four, 4, btLargeInt, true);
         },
         30051, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TVDBVariant V;
        Case.Set(V);
        int64_t Read = 0;
        const int32_t Error = NativeErrorOf([&] { Read = V.GetAsLargeInt(); });
        if (Case.Raises) {
            EXPECT_EQ(Error, Case.Expected);
        } else {
            EXPECT_EQ(Error, 0);
            EXPECT_EQ(Read, Case.Expected);
        }
    }
}

TEST(VDBVariant, RawDataTooShortForItsTypeDoesNotConvert) {
    const unsigned char Two[2] = {1, 0};
    TVDBVariant V;
    V.SetData(Two, 2, btInteger, true);
    EXPECT_EQ(NativeErrorOf([&] { V.GetAsLargeInt(); }), 30051);
    EXPECT_EQ(NativeErrorOf([&] { V.GetAsInteger(); }), 30051);
    EXPECT_EQ(NativeErrorOf([&] { V.GetAsString(); }), 30051);
}

TEST(VDBVariant, StreamFormRoundTrips) {
    TVDBMemoryStream Stream;
    TVDBVariant Value(btInteger), Null(btString);
    Value.SetAsInteger(0x11223344);
    Value.SaveToStream(Stream);
    Null.SaveToStream(Stream);
    ASSERT_EQ(Stream.GetSize(), 1 + 1 + 4 + 4 + 2);
    const unsigned char* Raw = Stream.GetMemory();
    EXPECT_EQ(Raw[0], btInteger);
    EXPECT_EQ(Raw[1], 0);
    EXPECT_EQ(Raw[2], 4);
    EXPECT_EQ(Raw[6], 0x44);
    EXPECT_EQ(Raw[10], btString);
    EXPECT_EQ(Raw[11], 255);

    Stream.SetPosition(0);
    TVDBVariant Back, BackNull;
    Back.LoadFromStream(Stream);
    BackNull.LoadFromStream(Stream);
    EXPECT_EQ(Back.GetAsInteger(), 0x11223344);
    EXPECT_TRUE(BackNull.IsNull());
    EXPECT_EQ(BackNull.GetDataType(), btString);
}

TEST(VDBVariant, DamagedStreamsRaiseClearly) {
    const auto Load = [](std::vector<unsigned char> Bytes) {
        TVDBMemoryStream Stream;
        Stream.Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        Stream.SetPosition(0);
        TVDBVariant V;
        return NativeErrorOf([&] { V.LoadFromStream(Stream); });
    };
    EXPECT_EQ(Load({}), 10183);
    EXPECT_EQ(Load({btInteger}), 10184);
    EXPECT_EQ(Load({btInteger, 0, 4}), 10185);
    EXPECT_EQ(Load({btInteger, 0, 4, 0, 0, 0, 1}), 10186);
    EXPECT_EQ(Load({btInteger, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1}), 10186);  // 2 GiB claimed
    EXPECT_EQ(Load({btInteger, 0, 2, 0, 0, 0, 1, 2}), 10185);           // wrong size for the type
    EXPECT_EQ(Load({btString, 0, 2, 0, 0, 0, 'a', 'b'}), 0);            // terminator supplied
    // Wide text is read in whole 2-byte units: an odd size is a damaged value.
    EXPECT_EQ(Load({btWideString, 0, 3, 0, 0, 0, 'a', 0, 'b'}), 10185);
    EXPECT_EQ(Load({btWideChar, 0, 1, 0, 0, 0, 'a'}), 10185);
}

TEST(VDBVariant, VariantBridge) {
    TVDBVariant V;
    V.SetAsVariant(TVariant(std::int64_t{1} << 40));
    EXPECT_EQ(V.GetDataType(), btLargeInt);
    EXPECT_EQ(V.GetAsVariant(), TVariant(std::int64_t{1} << 40));

    TVDBVariant Date(btDate);
    Date.SetAsVariant(TVariant::DateTime(45358.75));
    EXPECT_EQ(Date.GetAsVariant(), TVariant::DateTime(45358));

    TVDBVariant Text;
    Text.SetAsVariant(TVariant("Gr\xFC\xDF"));
    EXPECT_EQ(Text.GetAsVariant(), TVariant("Gr\xFC\xDF"));

    TVDBVariant Null(btInteger);
    Null.SetAsVariant(TVariant());
    EXPECT_TRUE(Null.GetAsVariant().IsNull());

    EXPECT_EQ(NativeErrorOf([&] { V.SetAsVariant(TVariant(std::vector<TVariant>{})); }), 30113);
    TVDBVariant Bytes;
    Bytes.SetData("ab", 2, btBytes, true);
    EXPECT_EQ(NativeErrorOf([&] { Bytes.GetAsVariant(); }), 30114);
}

// A value read from a record borrows the field's whole buffer, padded with
// zeros after the text: its length is the text's, not the buffer's.
TEST(VDBVariant, StringLengthEndsAtTheTerminatorOfABorrowedFieldBuffer) {
    char Field[21] = "KD1";
    TVDBVariant Ansi;
    Ansi.SetData(Field, sizeof Field, btString, false);
    EXPECT_EQ(Ansi.GetStringLength(), 3);
    EXPECT_EQ(Ansi.GetAsString(), "KD1");

    unsigned char Wide[22] = {'a', 0, 'b', 0};
    TVDBVariant Text;
    Text.SetData(Wide, sizeof Wide, btWideString, false);
    EXPECT_EQ(Text.GetStringLength(), 2);

    char Full[4] = "abc";
    TVDBVariant Filled;
    Filled.SetData(Full, sizeof Full, btString, false);
    EXPECT_EQ(Filled.GetStringLength(), 3);
}

// A field read borrows the record's bytes and asks for the field's own type:
// that read must give exactly the stored bytes, must still refuse a Null
// value, and must not read a value shorter than its type.
TEST(VDBVariant, OwnTypeReadsOfBorrowedBytes) {
    struct TCase {
        uint8_t Type;
        int32_t Size;
        std::function<double(const TVDBVariant&)> Read;
        double Expected;
    };
    const unsigned char Bytes[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                     0x99, 0x3F, 0,    0,    0,    0,    0,    0};
    const std::vector<TCase> Cases = {
        {btShortInt, 1, [](const TVDBVariant& V) { return V.GetAsShortInt(); }, 0x11},
        {btByte, 1, [](const TVDBVariant& V) { return V.GetAsByte(); }, 0x11},
        {btSmallInt, 2, [](const TVDBVariant& V) { return V.GetAsSmallInt(); }, 0x2211},
        {btWord, 2, [](const TVDBVariant& V) { return V.GetAsWord(); }, 0x2211},
        {btInteger, 4, [](const TVDBVariant& V) { return V.GetAsInteger(); }, 0x44332211},
        {btCardinal, 4, [](const TVDBVariant& V) { return V.GetAsCardinal(); }, 0x44332211},
        {btDate, 4, [](const TVDBVariant& V) { return V.GetAsDateInt(); }, 0x44332211},
        {btTime, 4, [](const TVDBVariant& V) { return V.GetAsTimeInt(); }, 0x44332211},
        {btSingle, 4,
         [](const TVDBVariant& V) { return static_cast<double>(V.GetAsSingle()); },
         static_cast<double>(LoadSingle(Bytes))},
        {btFloat, 8, [](const TVDBVariant& V) { return V.GetAsDouble(); }, LoadDouble(Bytes)},
        {btCurrency, 8, [](const TVDBVariant& V) { return V.GetAsCurrency(); },
         LoadDouble(Bytes)},
        {btExtended, 10,
         [](const TVDBVariant& V) { return static_cast<double>(V.GetAsExtended()); },
         static_cast<double>(LoadExtended(Bytes))},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(BaseTypeToName(Case.Type));
        TVDBVariant V;
        V.SetData(Bytes, Case.Size, Case.Type, false);
        EXPECT_EQ(Case.Read(V), Case.Expected);
        // Also through a copy of its own.
        TVDBVariant Copy;
        Copy.Assign(V, true);
        EXPECT_EQ(Case.Read(Copy), Case.Expected);
        V.Clear(Case.Type);
        EXPECT_EQ(NativeErrorOf([&] { Case.Read(V); }), 30016);
        if (Case.Size > 1) {
            V.SetData(Bytes, Case.Size - 1, Case.Type, false);
            EXPECT_EQ(NativeErrorOf([&] { Case.Read(V); }), 30051);
        }
    }
}

// Texts read inline and every other value read through the conversion, as
// text: up to the terminator and never past the value's size, Nulls empty
// whatever bytes they keep, the value itself unchanged by the read.
TEST(VDBVariant, TextReadsOfEveryKindOfValue) {
    struct TCase {
        const char* Name;
        void (*Set)(TVDBVariant&);
        const char* Expected;  // or the error code's text when it raises
        int32_t Error;
    };
    static const char Padded[21] = "KD000123";
    static const char Unterminated[4] = {'a', 'b', 'c', 'd'};
    static const char Inner[6] = {'a', 'b', 0, 'c', 'd', 0};
    static const char Long[41] = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    static const unsigned char WideAb[6] = {'a', 0, 'b', 0, 0, 0};
    const TCase Cases[] = {
        {"fresh", [](TVDBVariant&) {}, "", 0},
        {"cleared to text", [](TVDBVariant& V) { V.Clear(btString); }, "", 0},
        {"text made Null with its bytes kept",
         [](TVDBVariant& V) {
             V.SetAsString("kept");
             V.SetNull();
         },
         "", 0},
        {"borrowed field buffer padded with zeros",
         [](TVDBVariant& V) { V.SetData(Padded, sizeof Padded, btString, false); }, "KD000123", 0},
        {"copied field buffer padded with zeros",
         [](TVDBVariant& V) { V.SetData(Padded, sizeof Padded, btString, true); }, "KD000123", 0},
        {"text filling its size without a terminator",
         [](TVDBVariant& V) { V.SetData(Unterminated, sizeof Unterminated, btString, true); },
         "abcd", 0},
        {"text ending inside its size",
         [](TVDBVariant& V) { V.SetData(Inner, sizeof Inner, btString, false); }, "ab", 0},
        {"empty text", [](TVDBVariant& V) { V.SetAsString(""); }, "", 0},
        {"a terminator alone",
         [](TVDBVariant& V) { V.SetData(Inner + 2, 1, btString, true); }, "", 0},
        {"text longer than a value holds inside",
         [](TVDBVariant& V) { V.SetData(Long, sizeof Long, btString, true); },
         "0123456789abcdefghijklmnopqrstuvwxyzABCD", 0},
        {"text set through the accessor", [](TVDBVariant& V) { V.SetAsString("x y"); }, "x y",
         0},
        {"integer", [](TVDBVariant& V) { V.SetAsInteger(-12); }, "-12", 0},
        {"largeint", [](TVDBVariant& V) { V.SetAsLargeInt(1LL << 40); }, "1099511627776", 0},
        {"wide text",
         [](TVDBVariant& V) { V.SetData(WideAb, sizeof WideAb, btWideString, false); }, "ab", 0},
        {"memo without a terminator",
         [](TVDBVariant& V) { V.SetData("memo text", 9, btMemo, true); }, "memo text", 0},
        {"null integer with its bytes kept",
         [](TVDBVariant& V) {
             V.SetAsInteger(5);
             V.SetNull();
         },
         "", 0},
        {"integer of two bytes",
         [](TVDBVariant& V) {
             const unsigned char Two[2] = {1, 0};
             V.SetData(Two, 2, btInteger, true);
         },
         "", 30051},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TVDBVariant V;
        Case.Set(V);
        const uint8_t Type = V.GetDataType();
        const int32_t Size = V.GetDataSize();
        const void* Data = V.GetDataPointer();
        std::string Read = "unread";
        const int32_t Error = NativeErrorOf([&] { Read = V.GetAsString(); });
        EXPECT_EQ(Error, Case.Error);
        if (Case.Error == 0) {
            EXPECT_EQ(Read, Case.Expected);
        }
        EXPECT_EQ(V.GetDataType(), Type);
        EXPECT_EQ(V.GetDataSize(), Size);
        EXPECT_EQ(V.GetDataPointer(), Data);
    }
}
