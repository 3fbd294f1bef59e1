// Conversion matrix, conversion values, type promotion and comparison.
#include "db/foundation/values/value_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/engine_datetime.h"

namespace {

// A raw value as the engine lays it out.
struct TRaw {
    uint8_t Type;
    std::vector<unsigned char> Bytes;
    // A negative size means unknown; only the memo builders set it, because the string layouts can
    // be measured by their terminator.
    int32_t Size = -1;
};

// The bytes are S plus one zero, so "abc" takes 4 bytes. The type is free to choose because CHAR,
// MEMO, BLOB and BYTES samples can all use the same terminated layout; Size stays -1, so a text
// made here is found by its zero.
TRaw Text(const std::string& S, uint8_t Type = btString) {
    TRaw R{Type, std::vector<unsigned char>(S.begin(), S.end())};
    R.Bytes.push_back(0);
    return R;
}
TRaw Wide(const std::u16string& S, uint8_t Type = btWideString) {
    // The vector starts out zeroed and has room for one unit more than S, so the last two bytes
    // already form the terminator and the loop below need not write it.
    TRaw R{Type, std::vector<unsigned char>(2 * (S.size() + 1))};
    for (std::size_t I = 0; I < S.size(); ++I) StoreUInt16(&R.Bytes[2 * I], S[I]);
    return R;
}
// No zero follows the text, so Size is the one thing that marks its end. Such a value must go only
// to calls that receive the size, never to Compare below, which passes none.
TRaw Memo(const std::string& S) {
    TRaw R{btMemo, std::vector<unsigned char>(S.begin(), S.end())};
    R.Size = static_cast<int32_t>(S.size());
    return R;
}
// The width of T fixes the buffer size, so T has to match the layout of the base type. Where a
// plain literal would deduce int, callers name T themselves: Number<int8_t>(btShortInt, 1) gives
// one byte, Number(btShortInt, 1) would give four.
template <class T>
TRaw Number(uint8_t Type, T V) {
    TRaw R{Type, std::vector<unsigned char>(sizeof(T))};
    StoreLE(R.Bytes.data(), V);
    return R;
}
TRaw Int32(int32_t V, uint8_t Type = btInteger) { return Number(Type, V); }
TRaw Dbl(double V, uint8_t Type = btFloat) { return Number(Type, V); }
// A DATETIME is two 32-bit parts, the day number and the milliseconds of the day: {738952,
// 43200000} is noon on 7 March 2024.
TRaw Stamp(int32_t Date, int32_t Time) {
    TRaw R{btDateTime, std::vector<unsigned char>(8)};
    StoreEngineTimeStamp(R.Bytes.data(), {Date, Time});
    return R;
}
// True is stored as -1 in 16 bits. A reader should test for nonzero, since a 1 counts as true as
// well (see CompareAcrossTypes).
TRaw Logical(bool V) { return Number<int16_t>(btLogical, V ? -1 : 0); }

// A sample value of every base type.
TRaw Sample(uint8_t Type) {
    switch (Type) {
        case btChar: case btString: return Text("1", Type);
        case btWideChar: case btWideString: return Wide(u"1", Type);
        case btMemo: return Memo("1");
        // Wide builds 4 bytes for "1", the unit and its terminator; Size counts just the 2 bytes
        // of text, as a memo's size does.
        case btWideMemo: { TRaw R = Wide(u"1", btWideMemo); R.Size = 2; return R; }
        case btShortInt: return Number<int8_t>(Type, 1);
        case btSmallInt: return Number<int16_t>(Type, 1);
        case btLargeInt: return Number<int64_t>(Type, 1);
        case btByte: return Number<uint8_t>(Type, 1);
        case btWord: return Number<uint16_t>(Type, 1);
        case btSingle: return Number<float>(Type, 1);
        // The format is 10 bytes wide while sizeof(long double) differs between compilers, so
        // Number cannot size this buffer.
        case btExtended: { TRaw R{Type, std::vector<unsigned char>(10)}; StoreExtended(R.Bytes.data(), 1); return R; }
        case btDateTime: return Stamp(700000, 1000);
        case btLogical: return Logical(true);
        case btFloat: case btCurrency: return Dbl(1, Type);
        // The content does not matter here: these three types have no conversion to any
        // destination, so the matrix expects 30052 whatever the bytes say.
        case btBlob: case btBytes: case btVarBytes: return Text("1", Type);
        // The same 700000 serves as a count, as a day number and as a time of 700 seconds, so it
        // is in range for each of the four types.
        default: return Int32(700000, Type);  // INTEGER, CARDINAL, DATE, TIME
    }
}

// The converted block, freed afterwards.
struct TResult {
    // The block comes from MemoryManager and has to go back there. A shared_ptr<void> carries that
    // deleter with it, so results can be copied and the last copy frees the block.
    std::shared_ptr<void> Block;
    int32_t Size = 0;
    const unsigned char* Bytes() const { return static_cast<const unsigned char*>(Block.get()); }
    // Reads up to the first zero, so it suits only results of a text type, whose block includes
    // the terminator.
    std::string AsText() const { return reinterpret_cast<const char*>(Bytes()); }
    std::u16string AsWide() const { return LoadWideText(Bytes(), WideTextLength(Bytes())); }
};

// If ConvertValue raises, the exception passes through before R.Block is set and there is nothing
// to free. Otherwise the block is handed over at once, so a failing expectation later on cannot
// leak it.
TResult Convert(const TRaw& Source, uint8_t Dest) {
    TResult R;
    void* P = ConvertValue(Source.Bytes.data(), Source.Size, Source.Type, Dest, R.Size);
    R.Block.reset(P, [](void* B) { MemoryManager.FreeAndNillMem(B); });
    return R;
}

// Gives the native error of the conversion, or 0 when it succeeds; a successful result is freed
// inside the lambda.
int32_t ConvertCode(const TRaw& Source, uint8_t Dest) {
    return NativeErrorOf([&] { Convert(Source, Dest); });
}

// Neither operand is Null and no sizes are passed on, so both texts must be terminated. A memo
// operand is therefore built with Text(..., btMemo) and not with Memo().
int Compare(const TRaw& A, const TRaw& B, int32_t Partial = -1, bool CaseInsensitive = false) {
    return CompareValueBuffers(A.Bytes.data(), B.Bytes.data(), A.Type, B.Type, false, false, Partial,
                               CaseInsensitive);
}

// The format settings are shared by the whole process and decide how numbers and dates read and
// print. Setting them before and after each test keeps the expectations here on German forms, and
// keeps a test that fails between two switches from upsetting the next one.
class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override { SetFormatSettings(TFormatSettings::German()); }
    void TearDown() override { SetFormatSettings(TFormatSettings::German()); }
};

}  // namespace

// Which pairs convert at all: 'x' converts (or fails on the sample value with
// 30051), '-' has no conversion (30052). Source down, destination across, 1..24.
TEST_F(ConvertTest, ConversionMatrix) {
    const char* Matrix[24] = {
        "xxxxxxxxxxxxxxxxxx--xx--",  //  1 CHAR
        "xxxxxxxxxxxxxxxxxx--xx--",  //  2 WIDECHAR
        "xxxxxxxxxxxxxxxxxx--xx--",  //  3 STRING
        "xxxxxxxxxxxxxxxxxx--xx--",  //  4 WIDESTRING
        "xxxxxxxxxxxxxxxxx---xx--",  //  5 SHORTINT
        "xxxxxxxxxxxxxxxxx---xx--",  //  6 SMALLINT
        "xxxxxxxxxxxxxxxxx---xx--",  //  7 INTEGER
        "xxxxxxxxxxxxxxxxx---xx--",  //  8 LARGEINT
        "xxxxxxxxxxxxxxxxx---xx--",  //  9 BYTE
        "xxxxxxxxxxxxxxxxx---xx--",  // 10 WORD
        "xxxxxxxxxxxxxxxxx---xx--",  // 11 CARDINAL
        "xxxxxxxxxxxxxxxxx---xx--",  // 12 SINGLE
        "xxxxxxxxxxxxxxxxx---xx--",  // 13 DOUBLE
        "xxxxxxxxxxxxxxxxx---xx--",  // 14 EXTENDED
        "xxxxxxxxxxxxxxxxx---xx--",  // 15 DATE
        "xxxxxxxxxxxxxxxxx---xx--",  // 16 TIME
        "xxxxxxxxxxxxxxxxx---xx--",  // 17 DATETIME
        "------------------------",  // 18 BLOB
        "xxxxxxxxxxxxxxxxxx--xx--",  // 19 MEMO
        "xxxxxxxxxxxxxxxxxx--xx--",  // 20 WIDEMEMO
        "xxxxxxxxxxxxxx------x---",  // 21 LOGICAL
        "xxxxxxxxxxxxxx------xx--",  // 22 CURRENCY
        "------------------------",  // 23 BYTES
        "------------------------",  // 24 VARBYTES
    };
    for (uint8_t S = 1; S <= 24; ++S)
        for (uint8_t D = 1; D <= 24; ++D) {
            // An index above 24 or a row shorter than 24 characters would read outside the table,
            // so a new base type needs a new row, a new column and a Sample case together.
            const int32_t Code = ConvertCode(Sample(S), D);
            // The equality works both ways: a '-' pair that converts fails, and so does an 'x'
            // pair that reports 30052. An 'x' pair may still raise 30051, as a sample such as "1"
            // need not be a valid value of every destination.
            EXPECT_EQ(Code == 30052, Matrix[S - 1][D - 1] == '-')
                << BaseTypeToName(S) << " -> " << BaseTypeToName(D) << ": " << Code;
            // The check above takes any code other than 30052 for a conversion; this one rules out
            // unrelated errors passing as an 'x'.
            EXPECT_TRUE(Code == 0 || Code == 30051 || Code == 30052) << Code;
        }
    // Type 0 is no base type; on either side it counts as a pair without a conversion.
    EXPECT_EQ(ConvertCode(Sample(btString), 0), 30052);
    EXPECT_EQ(ConvertCode(Int32(1, 0), btString), 30052);
}

TEST_F(ConvertTest, TextToNumbersAndBack) {
    EXPECT_EQ(LoadDouble(Convert(Text("12.5"), btFloat).Bytes()), 12.5);
    // Blanks around the number and an exponent are accepted.
    EXPECT_EQ(LoadDouble(Convert(Text(" -1.5e2 "), btFloat).Bytes()), -150);
    // Printing follows the German comma while parsing a float insists on the point, so text made
    // from a float does not parse back under these settings.
    EXPECT_EQ(Convert(Dbl(12.5), btString).AsText(), "12,5");
    EXPECT_EQ(ConvertCode(Text("12,5"), btFloat), 30051);  // so the round trip fails
    EXPECT_EQ(ConvertCode(Text("abc"), btInteger), 30051);
    // Both a value beyond the range of a double and the word for infinity are refused, so text
    // never yields an infinite float here.
    EXPECT_EQ(ConvertCode(Text("1e5000"), btFloat), 30051);
    EXPECT_EQ(ConvertCode(Text("inf"), btFloat), 30051);
    // A leading '$' marks hexadecimal digits.
    EXPECT_EQ(LoadInt32(Convert(Text("$FF"), btInteger).Bytes()), 255);
    // Narrow integers keep their low bits: 70000 - 65536 = 4464. A text too large for 32 bits, as
    // in the next check, is refused instead of wrapped.
    EXPECT_EQ(LoadInt16(Convert(Text("70000"), btSmallInt).Bytes()), 4464);
    EXPECT_EQ(ConvertCode(Text("3000000000"), btInteger), 30051);
    // The lowest 64-bit value has no positive counterpart, so a parser that read the digits first
    // and negated afterwards would overflow on it.
    EXPECT_EQ(LoadInt64(Convert(Text("-9223372036854775808"), btLargeInt).Bytes()), INT64_MIN);
    // CURRENCY text is read with the user's comma, unlike FLOAT text, and rounded to four
    // decimals: 12,34567 becomes 12.3457.
    EXPECT_EQ(LoadDouble(Convert(Text("12,34567"), btCurrency).Bytes()), 12.3457);
    // The raw double still holds five decimals; the rounding to four happens on the way to text.
    EXPECT_EQ(Convert(Dbl(12.34567, btCurrency), btString).AsText(), "12,3457");
    EXPECT_EQ(Convert(Dbl(-3, btCurrency), btString).AsText(), "-3");
    EXPECT_EQ(Convert(Int32(-42), btWideString).AsWide(), u"-42");
    try {
        Convert(Text("abc"), btInteger);
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.Message(), "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
    }
}

TEST_F(ConvertTest, CardinalAndLargeIntTextParseInSixtyFourBits) {
    // "4000000000" must survive as a CARDINAL, and a MEMO must fill a LARGEINT.
    const TResult C = Convert(Text("4000000000"), btCardinal);
    // 4000000000 lies above the signed 32-bit limit of 2147483647 but below the unsigned one of
    // 4294967295, so it fails if the text is parsed as a signed 32-bit number.
    EXPECT_EQ(LoadUInt32(C.Bytes()), 4000000000u);
    // The four converted bytes are copied into a new raw value and printed. Read as signed they
    // would give -294967296.
    EXPECT_EQ(Convert(TRaw{btCardinal, {C.Bytes(), C.Bytes() + 4}}, btString).AsText(), "4000000000");
    EXPECT_EQ(LoadUInt32(Convert(Wide(u"4000000000"), btCardinal).Bytes()), 4000000000u);
    EXPECT_EQ(LoadUInt32(Convert(Memo("4000000000"), btCardinal).Bytes()), 4000000000u);
    // 5000000000 is too large even for 32 unsigned bits, so these two checks need a parse in 64
    // bits.
    EXPECT_EQ(LoadInt64(Convert(Memo("5000000000"), btLargeInt).Bytes()), 5000000000LL);
    // Wide leaves Size at -1 even for a WIDEMEMO, so this one is read up to its terminator, unlike
    // the sized memo in the check before.
    EXPECT_EQ(LoadInt64(Convert(Wide(u"5000000000", btWideMemo), btLargeInt).Bytes()), 5000000000LL);
}

TEST_F(ConvertTest, IntegersAndFloats) {
    EXPECT_EQ(LoadInt16(Convert(Int32(70000), btSmallInt).Bytes()), 4464);
    // Integer to integer keeps the low bits and never raises here: 300 - 256 = 44, and -5 becomes
    // 256 - 5 = 251.
    EXPECT_EQ(LoadUInt8(Convert(Int32(300), btByte).Bytes()), 44);
    EXPECT_EQ(LoadUInt8(Convert(Int32(-5), btByte).Bytes()), 251);
    // The sign is extended to 32 bits before the value is taken as unsigned: 4294967296 - 2 =
    // 4294967294.
    EXPECT_EQ(LoadUInt32(Convert(Number<int16_t>(btSmallInt, -2), btCardinal).Bytes()), 4294967294u);
    EXPECT_EQ(LoadInt32(Convert(Number<uint32_t>(btCardinal, 4294967295u), btInteger).Bytes()), -1);
    EXPECT_EQ(Convert(Number<uint32_t>(btCardinal, 4294967295u), btString).AsText(), "4294967295");
    // The fraction is cut off towards zero; rounding or flooring would give -2.
    EXPECT_EQ(LoadInt32(Convert(Dbl(-1.9), btInteger).Bytes()), -1);
    // C++ does not trap: out-of-range floats are checked and refused.
    EXPECT_EQ(ConvertCode(Dbl(1e20), btInteger), 30051);
    // NaN compares false with both limits, so a range check written as "too small or too large"
    // would let it through to an undefined cast.
    EXPECT_EQ(ConvertCode(Dbl(std::nan("")), btLargeInt), 30051);
    EXPECT_EQ(ConvertCode(Dbl(1e300), btSingle), 30051);
    EXPECT_EQ(LoadSingle(Convert(Dbl(0.5), btSingle).Bytes()), 0.5f);
    EXPECT_EQ(LoadExtended(Convert(Int32(7), btExtended).Bytes()), 7.0L);
    EXPECT_EQ(Convert(Logical(true), btString).AsText(), "True");
    EXPECT_EQ(Convert(Logical(false), btWideString).AsWide(), u"False");
    // The stored -1 comes out as 1, while any nonzero integer goes in as -1, as the next check
    // shows.
    EXPECT_EQ(LoadInt32(Convert(Logical(true), btInteger).Bytes()), 1);
    EXPECT_EQ(LoadInt16(Convert(Int32(5), btLogical).Bytes()), -1);
    // "1" and "true" in any of these cases count as true.
    for (const char* T : {"1", "TRUE", "true", "True"})
        EXPECT_NE(LoadInt16(Convert(Text(T), btLogical).Bytes()), 0) << T;
    // Other text, the empty string included, gives false and not an error, so a LOGICAL cast
    // cannot be used to validate input.
    for (const char* T : {"0", "yes", "", "T"})
        EXPECT_EQ(LoadInt16(Convert(Text(T), btLogical).Bytes()), 0) << T;
    EXPECT_EQ(ConvertCode(Logical(true), btCurrency), 30052);
    EXPECT_EQ(ConvertCode(Text("x", btBlob), btString), 30052);
}

TEST_F(ConvertTest, DatesAndTimes) {
    // The expected day number is computed from the calendar date, which ties the parsing checks to
    // the same date functions the engine uses.
    const int32_t Jan5 = DateTimeToEngineDate(*TryEncodeDate(2024, 1, 5));
    EXPECT_EQ(LoadInt32(Convert(Text("2024-01-05"), btDate).Bytes()), Jan5);
    // The time part of the literal is dropped.
    EXPECT_EQ(LoadInt32(Convert(Text("2024-01-05 10:20:30"), btDate).Bytes()), Jan5);
    // The SQL literal form is recognised for STRING; WIDESTRING text has to follow the short date
    // format in force, so the same characters fail here and pass once the settings below match
    // them.
    EXPECT_EQ(ConvertCode(Wide(u"2024-01-05"), btDate), 30051);  // German short date only
    TFormatSettings Iso = TFormatSettings::German();
    Iso.ShortDateFormat = "yyyy-mm-dd";
    Iso.DateSeparator = '-';
    SetFormatSettings(Iso);
    EXPECT_EQ(LoadInt32(Convert(Wide(u"2024-01-05"), btDate).Bytes()), Jan5);
    // The German settings must be back before the next check, which reads 05.01.2024 as day,
    // month, year.
    SetFormatSettings(TFormatSettings::German());
    EXPECT_EQ(LoadInt32(Convert(Text("05.01.2024"), btDate).Bytes()), Jan5);
    EXPECT_EQ(Convert(Int32(NullEngineDate, btDate), btString).AsText(), "");
    // A TIME of 0 prints as empty text, so midnight and "no time" look the same once converted.
    EXPECT_EQ(Convert(Int32(0, btTime), btString).AsText(), "");
    EXPECT_EQ(Convert(Int32(738952, btDate), btString).AsText(), "07.03.2024");
    EXPECT_EQ(Convert(Int32(43200000, btTime), btString).AsText(), "12:00:00");
    EXPECT_EQ(Convert(Stamp(738952, 43200000), btString).AsText(), "07.03.2024 12:00:00");
    // A zero time is left out, and a null date with zero time prints as nothing at all. A null
    // date with a real time, as in the 5000 ms case, cannot be written and raises 30051.
    EXPECT_EQ(Convert(Stamp(738952, 0), btString).AsText(), "07.03.2024");
    EXPECT_EQ(Convert(Stamp(NullEngineDate, 0), btString).AsText(), "");
    EXPECT_EQ(ConvertCode(Stamp(NullEngineDate, 5000), btString), 30051);
    EXPECT_EQ(LoadEngineTimeStamp(Convert(Text("07.03.2024 12:00:00"), btDateTime).Bytes()),
              (TEngineTimeStamp{738952, 43200000}));
    // Milliseconds since midnight: 10 * 3600000 + 20 * 60000 + 30 * 1000 = 37230000.
    EXPECT_EQ(LoadInt32(Convert(Text("10:20:30"), btTime).Bytes()), 37230000);
    // The whole part is the day and the fraction is the share of it: 43200000 / 86400000 = 0.5.
    // The next check takes the same value back.
    EXPECT_EQ(LoadDouble(Convert(Stamp(10, 43200000), btFloat).Bytes()), 10.5);
    EXPECT_EQ(LoadEngineTimeStamp(Convert(Dbl(10.5), btDateTime).Bytes()), (TEngineTimeStamp{10, 43200000}));
    // A null date counts as zero days, leaving just the fraction.
    EXPECT_EQ(LoadDouble(Convert(Stamp(NullEngineDate, 43200000), btFloat).Bytes()), 0.5);
    // The fraction is cut and the rest wraps within one day: 90000000 - 86400000 = 3600000, one
    // o'clock.
    EXPECT_EQ(LoadInt32(Convert(Dbl(90000000.7), btTime).Bytes()), 3600000);
    // A TIME has no day to offer, so the date part is set to null, whereas an INTEGER is taken as
    // the day with a zero time.
    EXPECT_EQ(LoadEngineTimeStamp(Convert(Int32(5000, btTime), btDateTime).Bytes()),
              (TEngineTimeStamp{NullEngineDate, 5000}));
    EXPECT_EQ(LoadEngineTimeStamp(Convert(Int32(42), btDateTime).Bytes()), (TEngineTimeStamp{42, 0}));
    EXPECT_EQ(LoadInt16(Convert(Int32(NullEngineDate, btDate), btLogical).Bytes()), 0);
    // The raw number is carried over and wrapped within one day: 100000000 - 86400000 = 13600000.
    EXPECT_EQ(LoadInt32(Convert(Int32(100000000, btDate), btTime).Bytes()), 13600000);
}

TEST_F(ConvertTest, TextLayouts) {
    // The literal is split after \x00E4 because 'b' is itself a hexadecimal digit and would be
    // read into the escape.
    const TResult A = Convert(Wide(u"\x00E4" u"b\x20AC"), btString);
    // The narrow text is in a single-byte code page where the euro sign U+20AC is 0x80, so each
    // wide unit becomes one byte.
    EXPECT_EQ(A.AsText(), "\xE4" "b\x80");
    // Three characters and the terminator. The wide result below counts bytes, not units: (2 + 1)
    // * 2 = 6.
    EXPECT_EQ(A.Size, 4);
    const TResult W = Convert(Text("\xE4\x80"), btWideChar);
    EXPECT_EQ(W.AsWide(), u"\x00E4\x20AC");
    EXPECT_EQ(W.Size, 6);
    // The memo has no terminator of its own; the converted block must gain one, or AsText would
    // run on past it.
    EXPECT_EQ(Convert(Memo("abc"), btString).AsText(), "abc");
    // A BLOB made from text keeps the terminator, so its size is one unit larger than the text: 4
    // bytes for "abc", 6 for the wide "ab".
    EXPECT_EQ(Convert(Text("abc"), btBlob).Size, 4);
    EXPECT_EQ(Convert(Wide(u"ab"), btBlob).Size, 6);
    EXPECT_EQ(Convert(Text("abc"), btString).AsText(), "abc");
}

// The grid is checked cell by cell in both modes because it is not symmetric: SHORTINT with WORD
// gives 10 (WORD), while WORD with SHORTINT gives 7 (INTEGER). Deriving one half from the other
// would break such pairs.
TEST(Promotion, TableOfBothKinds) {
    // Left operand down, right across; "a/b": a for arithmetic, b for comparison.
    const char* Grid =
        "    1     1     2     3     4     1     1     1     1     1     1     1     1     1     1  1/15  1/16  1/17     -     1     2     1     1     -     -\n"
        "    2     2     2     2     4     2     2     2     2     2     2     2     2     2     2  2/15  2/16  2/17     -     2     2     2     2     -     -\n"
        "    3     3     2     3     4     3     3     3     3     3     3     3     3     3     3  3/15  3/16  3/17     -     3     4     3     3     -     -\n"
        "    4     4     4     4     4     4     4     4     4     4     4     4     4     4     4  4/15  4/16  4/17     -     4     4     4     4     -     -\n"
        "    5     1     2     3     4     5     6     7     8     6    10    11    12    13    14    15    16    17     -     -     -     5    22     -     -\n"
        "    6     1     2     3     4     6     6     7     8     6    10    11    12    13    14    15    16    17     -     -     -     6    22     -     -\n"
        "    7     1     2     3     4     7     7     7     8     7     7     8    12    13    14    15    16    17     -     -     -     7    22     -     -\n"
        "    8     1     2     3     4     8     8     8     8     8     8     8    12    13    14    15    16    17     -     -     -     8    22     -     -\n"
        "    9     1     2     3     4     6     6     7     8     9    10    11    12    13    14    15    16    17     -     -     -     9    22     -     -\n"
        "   10     1     2     3     4     7     7     7     8    10    10    11    12    13    14    15    16    17     -     -     -    10    22     -     -\n"
        "   11     1     2     3     4     8     8     8     8    11    11    11    12    13    14    15    16    17     -     -     -    11    22     -     -\n"
        "   12     1     2     3     4    12    12    12    12    12    12    12    12    13    14    15    16    17     -     -     -    12    22     -     -\n"
        "   13     1     2     3     4    13    13    13    13    13    13    13    13    13    14    15    16    17     -     -     -    13    22     -     -\n"
        "   14     1     2     3     4    14    14    14    14    14    14    14    14    14    14    15    16    17     -     -     -    14    22     -     -\n"
        "   15  1/15  2/15  3/15  4/15    15    15    15    15    15    15    15    15    15    15    15    17    17     -     -     -     -     -     -     -\n"
        "   16  1/16  2/16  3/16  4/16    16    16    16    16    16    16    16    16    16    16    17    16    17     -     -     -     -     -     -     -\n"
        "   17  1/17  2/17  3/17  4/17    17    17    17    17    17    17    17    17    17    17    17    17    17     -     -     -     -     -     -     -\n"
        "   18     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -\n"
        "   19     1     2     3     4     -     -     -     -     -     -     -     -     -     -     -     -     -     -     1     2     -     -     -     -\n"
        "   20     2     2     4     4     -     -     -     -     -     -     -     -     -     -     -     -     -     -     2     2     -     -     -     -\n"
        "   21     1     2     3     4     5     6     7     8     9    10    11    12    13    14     -     -     -     -     -     -    21     -     -     -\n"
        "   22     1     2     3     4    22    22    22    22    22    22    22    12    13    14     -     -     -     -     -     -     -    22     -     -\n"
        "   23     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -\n"
        "   24     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -     -\n";
    std::istringstream In(Grid);
    for (int Row = 1; Row <= 24; ++Row) {
        int Left = 0;
        In >> Left;
        // The stream has no notion of lines, so one missing or extra cell would shift everything
        // behind it. Stopping at the first row number that does not fit avoids a flood of
        // misleading failures.
        ASSERT_EQ(Left, Row);
        for (int Right = 1; Right <= 24; ++Right) {
            std::string Cell;
            In >> Cell;
            int A = 0, B = 0;
            if (Cell != "-") {
                // "1/15" (CHAR with DATE) splits into 1 for arithmetic and 15 for comparison; a
                // cell without a slash holds for both, and "-" leaves both at 0.
                const auto Slash = Cell.find('/');
                A = std::stoi(Cell.substr(0, Slash));
                B = Slash == std::string::npos ? A : std::stoi(Cell.substr(Slash + 1));
            }
            EXPECT_EQ(GetPromotedDataType(Row, Right, false), A) << Row << "," << Right;
            EXPECT_EQ(GetPromotedDataType(Row, Right, true), B) << Row << "," << Right;
        }
    }
    // Types below 1 or above 24 must give 0 and not index outside the table.
    EXPECT_EQ(GetPromotedDataType(0, 7, false), 0);
    EXPECT_EQ(GetPromotedDataType(7, 25, true), 0);
}

TEST(Promotion, AdvancedTypesKeepTheirOwnKind) {
    // The auto-increment kind wins from either side, although plain base type promotion knows
    // nothing of it.
    EXPECT_EQ(GetPromotedAdvancedType(adtAutoInc, adtSmallInt, false), adtAutoInc);
    EXPECT_EQ(GetPromotedAdvancedType(adtSmallInt, adtAutoInc, false), adtAutoInc);
    EXPECT_EQ(GetPromotedAdvancedType(adtWord, adtShortInt, false), adtInteger);
    EXPECT_EQ(GetPromotedAdvancedType(adtTimeStamp, adtString, true), adtTimeStamp);
    // Where the base types have no common type, the advanced ones have none either.
    EXPECT_EQ(GetPromotedAdvancedType(adtBlob, adtInteger, false), 0);
}

TEST_F(ConvertTest, CompareResultCodes) {
    const TRaw A = Text("a"), B = Text("b");
    EXPECT_EQ(CompareValueBuffers(A.Bytes.data(), B.Bytes.data(), btString, btString, true, true, -1, false), 5);
    EXPECT_EQ(CompareValueBuffers(A.Bytes.data(), B.Bytes.data(), btString, btString, true, false, -1, false), 3);
    EXPECT_EQ(CompareValueBuffers(A.Bytes.data(), B.Bytes.data(), btString, btString, false, true, -1, false), 4);
    // The Null flags are judged before anything else: null pointers and a pair of types that
    // cannot be compared do no harm when both values are Null.
    EXPECT_EQ(CompareValueBuffers(nullptr, nullptr, btBlob, btInteger, true, true, -1, false), 5);
    EXPECT_EQ(Compare(A, B), 1);
    EXPECT_EQ(Compare(B, A), 2);
    EXPECT_EQ(Compare(A, A), 0);
    // CompareValues folds the six codes into an ordering: first Null gives -1, second Null gives
    // 1, both give 0, so Nulls sort first.
    EXPECT_EQ(CompareValues(A.Bytes.data(), B.Bytes.data(), btString, btString, true, false, -1, false), -1);
    EXPECT_EQ(CompareValues(A.Bytes.data(), B.Bytes.data(), btString, btString, false, true, -1, false), 1);
    EXPECT_EQ(CompareValues(A.Bytes.data(), B.Bytes.data(), btString, btString, true, true, -1, false), 0);
    EXPECT_EQ(CompareValues(A.Bytes.data(), B.Bytes.data(), btString, btString, false, false, -1, false), -1);
    // A null pointer whose flag says "not Null" is an error of its own, 30140, and is not taken
    // for a Null value.
    EXPECT_EQ(NativeErrorOf([&] {
                  CompareValueBuffers(A.Bytes.data(), nullptr, btString, btString, false, false, -1, false);
              }),
              30140);
}

TEST_F(ConvertTest, CompareAcrossTypes) {
    EXPECT_EQ(Compare(Text("abc"), Int32(5)), 2);  // as the texts 'abc' and '5'
    // STRING with DATE is compared as DATE, so the text is parsed to day 738952 first. Text that
    // is no date raises 30051, as checked further down, and gives no ordering.
    EXPECT_EQ(Compare(Text("2024-03-07"), Int32(738952, btDate)), 0);
    EXPECT_EQ(Compare(Text("2024-03-08"), Int32(738952, btDate)), 2);
    // Without a common type the error is 30044; two values of the same type that has no comparison
    // raise 30047.
    EXPECT_EQ(NativeErrorOf([] { Compare(Text("x", btBlob), Int32(1)); }), 30044);
    EXPECT_EQ(NativeErrorOf([] { Compare(Text("x", btBlob), Text("x", btBlob)); }), 30047);
    EXPECT_EQ(NativeErrorOf([] { Compare(Text("x", btVarBytes), Text("x", btVarBytes)); }), 30047);
    // BYTES with BYTES has no entry in the promotion grid and still compares, so equal types must
    // not depend on that table.
    EXPECT_EQ(Compare(Text("ab", btBytes), Text("ac", btBytes)), 1);
    EXPECT_EQ(NativeErrorOf([] { Compare(Text("not a date"), Int32(1, btDate)); }), 30051);
    // A compared MEMO has no size: it runs to its terminator.
    EXPECT_EQ(Compare(Text("b", btMemo), Text("a", btMemo)), 2);
    EXPECT_EQ(Compare(Int32(5), Dbl(5.5)), 1);
    // SMALLINT with WORD is carried out as WORD, where -1 turns into 65535 and is therefore
    // greater than 1.
    EXPECT_EQ(Compare(Number<int16_t>(btSmallInt, -1), Number<uint16_t>(btWord, 1)), 2);
    // Read as signed, 200 would be -56 and sort below 100; the CARDINAL check after it guards the
    // same mistake in 32 bits.
    EXPECT_EQ(Compare(Number<uint8_t>(btByte, 200), Number<uint8_t>(btByte, 100)), 2);
    EXPECT_EQ(Compare(Number<uint32_t>(btCardinal, 4000000000u), Number<uint32_t>(btCardinal, 1)), 2);
    // NaN is neither less nor greater than 1 and so ends up as equal. Code that sorts by this
    // result cannot rely on equality being transitive once a NaN is present.
    EXPECT_EQ(Compare(Dbl(std::nan("")), Dbl(1)), 0);
    EXPECT_EQ(Compare(Number<int16_t>(btLogical, 1), Number<int16_t>(btLogical, -1)), 0);
    // False sorts before true although true is stored as -1; comparing the raw numbers would turn
    // the order round.
    EXPECT_EQ(Compare(Logical(false), Logical(true)), 1);
    // The time decides only between equal days; in the next check the earlier day wins despite its
    // later time.
    EXPECT_EQ(Compare(Stamp(5, 10), Stamp(5, 9)), 2);
    EXPECT_EQ(Compare(Stamp(4, 10), Stamp(5, 9)), 1);
    // The order is linguistic: by code unit 0xE4 would come after 'b' (0x62).
    EXPECT_EQ(Compare(Wide(u"\x00E4"), Wide(u"b")), 1);
    EXPECT_EQ(Compare(Text("ABC"), Text("abc"), -1, true), 0);
    // With case counted, capitals sort after small letters, again the collation's order and the
    // opposite of the byte values.
    EXPECT_EQ(Compare(Text("ABC"), Text("abc"), -1, false), 2);
}

TEST_F(ConvertTest, PartialCompareStopsAtEachStringsEnd) {
    EXPECT_EQ(Compare(Text("abX"), Text("ab"), 2), 0);
    // With a length of 3 the first text offers "abX" and the second ends after "ab", so the longer
    // one is greater; a length of 2 cuts the X off and they are equal.
    EXPECT_EQ(Compare(Text("abX"), Text("ab"), 3), 2);
    EXPECT_EQ(Compare(Wide(u"abX"), Wide(u"ab"), 2), 0);
    // Buffers exactly as long as their text: a partial length beyond the end
    // must not read past the terminator (AddressSanitizer watches).
    auto Short = std::make_unique<char[]>(3);
    // Three bytes take in the terminator of "ab", which is the last byte of the block.
    std::memcpy(Short.get(), "ab", 3);
    auto Long = std::make_unique<char[]>(4);
    std::memcpy(Long.get(), "abc", 4);
    EXPECT_EQ(CompareValueBuffers(Short.get(), Long.get(), btString, btString, false, false, 100, false), 1);
    auto WideShort = std::make_unique<char16_t[]>(2);
    WideShort[0] = u'a';
    WideShort[1] = 0;
    EXPECT_EQ(CompareValueBuffers(WideShort.get(), WideShort.get(), btWideString, btWideString,
                                  false, false, 50, false), 0);
}

TEST_F(ConvertTest, WideCompareWithoutSupportRaises30046) {
    // The compare function is a pointer shared by the whole process, so it has to be put back
    // before the test ends or later wide comparisons would fail.
    const TWideCompareStringFunc Saved = WideCompareStringFunc;
    // A return of 0 stands for a failed call and must not be mistaken for "equal"; the comparison
    // turns it into 30046.
    WideCompareStringFunc = [](uint32_t, uint32_t, const char16_t*, int, const char16_t*, int) { return 0; };
    EXPECT_EQ(NativeErrorOf([] { Compare(Wide(u"a"), Wide(u"b")); }), 30046);
    WideCompareStringFunc = Saved;
}

// A damaged text that fills its buffer with no terminator, the buffer a heap
// block of exactly its size: the comparison reads it up to the buffer's end
// and no further (AddressSanitizer watches), whether the two compare as they
// are or one is converted first.
TEST_F(ConvertTest, SizedCompareReadsNoTextPastItsBuffer) {
    struct TCase {
        const char* Name;
        TRaw Filled;  // its bytes the whole buffer, no terminator among them
        TRaw Other;
        int Outcome;
    };
    // Works on a copy and cuts exactly one terminator, two bytes for wide types and one for the
    // rest, so "abcd" is left with 4 bytes and the wide one with 8.
    const auto Unterminated = [](TRaw R) {
        R.Bytes.resize(R.Bytes.size() - (IsWideStringType(R.Type) ? 2 : 1));
        return R;
    };
    // The cases cover equal types, where the text is compared in place, and mixed types, where a
    // conversion has to respect the size too. Unequal lengths check that the buffer's end counts
    // as the end of the text: "abcd" is less than "abcde" and greater than "abc".
    const TCase Cases[] = {
        {"string to string", Unterminated(Text("abcd")), Text("abcd"), CompareEqual},
        {"string to a longer one", Unterminated(Text("abcd")), Text("abcde"), CompareLess},
        {"string to a shorter one", Unterminated(Text("abcd")), Text("abc"), CompareGreater},
        {"char", Unterminated(Text("abcd", btChar)), Text("abce", btChar), CompareLess},
        {"bytes", Unterminated(Text("abcd", btBytes)), Text("abcd", btBytes), CompareEqual},
        {"wide string", Unterminated(Wide(u"abcd")), Wide(u"abcd"), CompareEqual},
        {"string converted to wide", Unterminated(Text("abcd")), Wide(u"abcd"), CompareEqual},
        {"wide converted to string", Unterminated(Wide(u"abcd")), Text("abcd", btChar),
         CompareEqual},
        {"string converted to a date", Unterminated(Text("2024-03-07")),
         Int32(738952, btDate), CompareEqual},
        {"string converted to an integer", Unterminated(Text("12")), Int32(13), CompareLess},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const auto Size = static_cast<int32_t>(Case.Filled.Bytes.size());
        // Shrinking a vector keeps its capacity, so the removed terminator still lies in its
        // allocation and a read past the end could go unnoticed. A heap block of exactly this size
        // has no such slack.
        auto Filled = std::make_unique<unsigned char[]>(Case.Filled.Bytes.size());
        std::memcpy(Filled.get(), Case.Filled.Bytes.data(), Case.Filled.Bytes.size());
        const void* Other = Case.Other.Bytes.data();
        // This size includes the terminator while Size has none to include, so equal texts arrive
        // with different sizes, 4 and 5 bytes for "abcd". The terminator must not count as part of
        // the text.
        const auto OtherSize = static_cast<int32_t>(Case.Other.Bytes.size());
        EXPECT_EQ(CompareSizedValueBuffers(Filled.get(), Size, Other, OtherSize, Case.Filled.Type,
                                           Case.Other.Type, false, false, -1, false),
                  Case.Outcome);
        const int Mirrored = Case.Outcome == CompareLess      ? CompareGreater
                             : Case.Outcome == CompareGreater ? CompareLess
                                                              : CompareEqual;
        // The damaged buffer now comes second, which exercises the other size argument and the
        // other order of types in the promotion table; less and greater change places.
        EXPECT_EQ(CompareSizedValueBuffers(Other, OtherSize, Filled.get(), Size, Case.Other.Type,
                                           Case.Filled.Type, false, false, -1, false),
                  Mirrored);
        // A partial length beyond the buffer stops at its end all the same.
        EXPECT_EQ(CompareSizedValueBuffers(Filled.get(), Size, Other, OtherSize, Case.Filled.Type,
                                           Case.Other.Type, false, false, 100, false),
                  Case.Outcome);
    }
}
