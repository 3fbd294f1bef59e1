// The SQL type table, type classes, sizes and value copies.
#include "db/foundation/values/data_types.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/foundation/streams/endian.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/runtime_errors.h"

using namespace StoredFieldType;

// Checks the SQL type table and the functions that answer from it: lookups between advanced, base
// and field types, names, type predicates, value sizes and copies into MemoryManager blocks. Two
// kinds of expectation work together. Lists of literal codes pin the numbering itself, and a plain
// scan of the table serves as a model for the lookups. The tests share no state and can run in any
// order; the copy test frees each block before it asks for the next.
TEST(DataTypes, TableRowsKeepTheirOrder) {
    ASSERT_EQ(SQLFieldTypeCount, 60);
    EXPECT_STREQ(SQLFieldTypes[0].TypeName, "CHAR");
    EXPECT_STREQ(SQLFieldTypes[33].TypeName, "FLOAT");
    EXPECT_EQ(SQLFieldTypes[33].FieldType, ftBCD);
    EXPECT_STREQ(SQLFieldTypes[57].TypeName, "WIDEMEMO");
    EXPECT_EQ(SQLFieldTypes[57].FieldType, ftBlob);
    EXPECT_STREQ(SQLFieldTypes[59].TypeName, "GUID");
    // A lookup answers from the first row with the given advanced type, so rows that are aliases
    // must agree on the base type or a later one fails here.
    for (const TSQLFieldType& Row : SQLFieldTypes)
        EXPECT_EQ(AdvancedTypeToBaseType(Row.AdvancedType), Row.BaseType) << Row.TypeName;
}

TEST(DataTypes, Lookups) {
    // Indexed by base type. The two numberings part early: base 2 (wide char) maps to advanced 3
    // and base 3 (string) to advanced 2, so a code of one kind can't stand in for the other.
    const uint8_t BaseToAdvanced[25] = {0,  1,  3,  2,  4,  5,  6,  7,  8,  9,  10, 11, 20,
                                        21, 22, 25, 26, 27, 31, 33, 35, 23, 24, 29, 30};
    for (int B = 0; B <= 24; ++B) EXPECT_EQ(BaseTypeToAdvancedType(B), BaseToAdvanced[B]) << B;
    EXPECT_EQ(BaseTypeToAdvancedType(25), 0);
    EXPECT_EQ(AdvancedTypeToBaseType(0), 0);
    EXPECT_EQ(AdvancedTypeToBaseType(37), 0);
    // The field type lookups are not inverses. WIDECHAR and WIDESTRING both use ftWideString, and
    // going back gives 3 because a WIDECHAR row comes first.
    EXPECT_EQ(FieldTypeToAdvancedType(ftWideString), 3);
    EXPECT_EQ(AdvancedTypeToFieldType(4), ftWideString);
    // CARDINAL reaches 4294967295, which a signed 32-bit field can't hold, so it maps to the
    // 64-bit field type. BYTE and SHORTINT are widened in the same way below.
    EXPECT_EQ(AdvancedTypeToFieldType(11), ftLargeint);
    EXPECT_EQ(AdvancedTypeToFieldType(9), ftWord);
    EXPECT_EQ(AdvancedTypeToFieldType(5), ftSmallint);
    EXPECT_EQ(AdvancedTypeToFieldType(35), ftBlob);
    EXPECT_EQ(AdvancedTypeToFieldType(99), ftUnknown);
    const struct {
        uint8_t Field, Advanced;
    } Known[] = {{ftString, 2},       {ftSmallint, 6},  {ftInteger, 7},     {ftWord, 10},
                 {ftBoolean, 23},     {ftFloat, 21},    {ftCurrency, 24},   {ftBCD, 21},
                 {ftDate, 25},        {ftTime, 26},     {ftDateTime, 27},   {ftBytes, 29},
                 {ftVarBytes, 30},    {ftAutoInc, 12},  {ftBlob, 31},       {ftMemo, 33},
                 {ftGraphic, 32},     {ftFmtMemo, 34},  {ftParadoxOle, 31}, {ftDBaseOle, 31},
                 {ftTypedBinary, 31}, {ftFixedChar, 1}, {ftLargeint, 8},    {ftGuid, 36},
                 {ftTimeStamp, 28}};
    for (const auto& K : Known) EXPECT_EQ(FieldTypeToAdvancedType(K.Field), K.Advanced);
    // These field types have no row in the table. This lookup raises for them, where the other
    // lookups answer 0 or "Unknown".
    for (uint8_t Unknown : {ftUnknown, ftCursor, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob,
                            ftOraClob, ftVariant, ftInterface, ftIDispatch, ftFMTBcd}) {
        try {
            FieldTypeToAdvancedType(Unknown);
            // Reached only when the call above returned, so a missing exception fails the test
            // instead of passing unnoticed.
            ADD_FAILURE() << int(Unknown);
        } catch (const EVDBException& E) {
            EXPECT_EQ(E.NativeError, 30289);
            EXPECT_EQ(E.Message(),
                      "Unknown DataType: '" + std::to_string(Unknown) + "' - Native error: 30289");
        }
    }
}

// Every type number of every kind maps to what the first row of the table
// with that number says, as a scan of the rows in their order finds it.
TEST(DataTypes, EveryTypeNumberMapsThroughItsFirstRow) {
    // The model the lookups are held to: it walks the rows from the top and stops at the first
    // match.
    auto FirstRow = [](auto Match) -> const TSQLFieldType* {
        for (const TSQLFieldType& Row : SQLFieldTypes)
            if (Match(Row)) return &Row;
        return nullptr;
    };
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int N = 0; N <= 255; ++N) {
        const auto T = static_cast<uint8_t>(N);
        const TSQLFieldType* ByAdvanced =
            FirstRow([&](const TSQLFieldType& R) { return R.AdvancedType == T; });
        const TSQLFieldType* ByBase =
            FirstRow([&](const TSQLFieldType& R) { return R.BaseType == T; });
        const TSQLFieldType* ByField =
            FirstRow([&](const TSQLFieldType& R) { return R.FieldType == T; });
        EXPECT_EQ(AdvancedTypeToBaseType(T), ByAdvanced ? ByAdvanced->BaseType : 0) << N;
        EXPECT_EQ(AdvancedTypeToFieldType(T), ByAdvanced ? ByAdvanced->FieldType : 0) << N;
        EXPECT_EQ(AdvancedTypeToName(T), ByAdvanced ? ByAdvanced->TypeName : "Unknown") << N;
        EXPECT_EQ(BaseTypeToAdvancedType(T), ByBase ? ByBase->AdvancedType : 0) << N;
        EXPECT_EQ(BaseTypeToName(T), ByBase ? ByBase->TypeName : "Unknown") << N;
        if (ByField != nullptr) {
            EXPECT_EQ(FieldTypeToAdvancedType(T), ByField->AdvancedType) << N;
        } else {
            EXPECT_THROW(FieldTypeToAdvancedType(T), EVDBException) << N;
        }
    }
}

TEST(DataTypes, Names) {
    EXPECT_EQ(BaseTypeToName(13), "FLOAT");
    EXPECT_EQ(BaseTypeToName(21), "LOGICAL");
    EXPECT_EQ(BaseTypeToName(2), "WIDECHAR");
    EXPECT_EQ(BaseTypeToName(17), "DATETIME");
    EXPECT_EQ(AdvancedTypeToName(28), "TIMESTAMP");
    EXPECT_EQ(AdvancedTypeToName(19), "AUTOINCCARDINAL");
    EXPECT_EQ(BaseTypeToName(0), "Unknown");
    EXPECT_EQ(BaseTypeToName(25), "Unknown");
    EXPECT_EQ(AdvancedTypeToName(0), "Unknown");
}

TEST(DataTypes, Predicates) {
    // Lists the accepted codes as text, so a failure shows which code is extra or lacking. Running
    // to 40 also covers codes past the highest advanced type, 36.
    auto Set = [](bool (*Pred)(uint8_t)) {
        std::string S;
        for (int T = 0; T <= 40; ++T)
            if (Pred(T)) S += std::to_string(T) + " ";
        return S;
    };
    EXPECT_EQ(Set(IsStringType), "1 2 3 4 ");
    EXPECT_EQ(Set(IsWideStringType), "2 4 ");
    EXPECT_EQ(Set(IsBLOBType), "18 19 20 ");
    // Currency is 22, apart from the run 5..14, and needs its own test in the predicate.
    EXPECT_EQ(Set(IsNumericType), "5 6 7 8 9 10 11 12 13 14 22 ");
    EXPECT_EQ(Set(IsDateTimeType), "15 16 17 ");
    // GUID (36) counts as a string type here but is not among the sized types below.
    EXPECT_EQ(Set(IsStringAdvancedType), "1 2 3 4 36 ");
    EXPECT_EQ(Set(IsWideStringAdvancedType), "3 4 ");
    EXPECT_EQ(Set(IsBytesAdvancedType), "29 30 ");
    EXPECT_EQ(Set(IsAutoincAdvancedType), "12 13 14 15 16 17 18 19 ");
    EXPECT_EQ(Set(IsBLOBAdvancedType), "31 32 33 34 35 ");
    EXPECT_EQ(Set(IsSizedAdvancedType), "1 2 3 4 29 30 ");
    // BYTES, VARBYTES, BLOB, GRAPHIC and GUID are left out, while the three memo types are
    // comparable.
    EXPECT_EQ(
        Set(IsComparableAdvancedType),
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 33 34 35 ");
}

TEST(DataTypes, Sizes) {
    // Sizes for Length 5, indexed by base type: a string takes 5 + 1 = 6 bytes and a wide string
    // (5 + 1) * 2 = 12. Entry 0 is a filler that the loop skips.
    const int32_t Sizes[25] = {-1, 6,  12, 6, 12, 1,  2,  4,  8, 1, 2, 4, 4,
                               8,  10, 4,  4, 8,  10, 10, 10, 2, 8, 6, 6};
    for (int T = 1; T <= 24; ++T) EXPECT_EQ(DataTypeSize(T, 5), Sizes[T]) << T;
    // The whole-number sizes read inline are DataTypeSize's, and no other
    // type has one.
    for (int T = 0; T <= 255; ++T) {
        const auto Type = static_cast<uint8_t>(T);
        // DataTypeSize is asked only for whole-number types, since it raises for an unknown code
        // such as 0 or 25.
        EXPECT_EQ(IntegerBaseTypeSize(Type), IsIntegerBaseType(Type) ? DataTypeSize(Type, 0) : 0)
            << T;
    }
    // An empty string still takes its terminator: one byte, or two for wide text.
    EXPECT_EQ(DataTypeSize(3, 0), 1);
    EXPECT_EQ(DataTypeSize(4, 0), 2);
    EXPECT_EQ(DataTypeSize(18, 1000), 10);
    // Lengths whose size leaves int32 are refused, never wrapped.
    EXPECT_EQ(DataTypeSize(3, INT32_MAX - 1), INT32_MAX);
    EXPECT_THROW(DataTypeSize(3, INT32_MAX), EIntOverflow);
    // INT32_MAX / 2 is 1073741823; with the terminator and two bytes a character that makes
    // 2147483648, one more than int32 holds.
    EXPECT_THROW(DataTypeSize(4, INT32_MAX / 2), EIntOverflow);
    for (int T : {0, 25, 255}) {
        try {
            DataTypeSize(T, 1);
            ADD_FAILURE();
        } catch (const EVDBException& E) {
            EXPECT_EQ(E.Message(), "Unknown DataType: 'Unknown' - Native error: 30050");
        }
    }
}

TEST(DataTypes, CopyValueToNewMemory) {
    void* Copy = nullptr;
    int32_t Size = 0;
    CopyValueToNewMemory(btString, "abc", Copy, Size);
    ASSERT_NE(Copy, nullptr);
    // Three characters and the terminator.
    EXPECT_EQ(Size, 4);
    EXPECT_STREQ(static_cast<char*>(Copy), "abc");
    MemoryManager.FreeAndNillMem(Copy);

    // Wide text may sit unaligned in an engine buffer.
    unsigned char Buffer[16] = {};
    const char16_t Text[] = u"\x00E4z";
    // Copied as bytes, because a char16_t can't be stored directly at an unaligned address. The
    // text is two characters and a terminator, 6 bytes in all.
    std::memcpy(Buffer + 1, Text, sizeof Text);
    CopyValueToNewMemory(btWideString, Buffer + 1, Copy, Size);
    EXPECT_EQ(Size, 6);
    EXPECT_EQ(std::memcmp(Copy, Text, 6), 0);
    MemoryManager.FreeAndNillMem(Copy);

    // The eight bytes fill Buffer[3] to Buffer[10]. The copied size comes from the type here, not
    // from a terminator.
    StoreInt64(Buffer + 3, -5);
    CopyValueToNewMemory(btLargeInt, Buffer + 3, Copy, Size);
    EXPECT_EQ(Size, 8);
    EXPECT_EQ(LoadInt64(Copy), -5);
    MemoryManager.FreeAndNillMem(Copy);

    CopyValueToNewMemory(0, Buffer, Copy, Size);  // unknown type: no value, no error
    EXPECT_EQ(Copy, nullptr);
}
