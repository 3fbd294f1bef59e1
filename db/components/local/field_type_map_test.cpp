/*
 * Checks the field-type table by walking the number ranges of both sides and comparing each mapped
 * type with its round trip. Fixed pairs then cover types that a round trip alone could not prove
 * right, such as two swapped rows. The last test adds the step through the advanced types,
 * including its error.
 */
#include "db/components/local/field_type_map.h"

#include <gtest/gtest.h>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"

namespace {

// Every framework type the engine knows goes to an engine number and back
// unchanged, and every engine number that comes back from the framework
// is the one it left as.
TEST(FieldTypeMapTest, MapsBothWaysWithoutLoss) {
    int Mapped = 0;
    for (int Type = ftUnknown; Type <= ftWideMemo; ++Type) {
        const auto Framework = static_cast<TFieldType>(Type);
        const uint8_t Engine = FieldTypeToEngineFieldType(Framework);
        // An engine result of unknown means the type has no row, except for ftUnknown itself,
        // which maps to it properly and is counted.
        if (Framework != ftUnknown && Engine == StoredFieldType::ftUnknown) continue;
        EXPECT_EQ(EngineFieldTypeToFieldType(Engine), Framework) << FieldTypeName(Framework);
        ++Mapped;
    }
    // Guards against lost rows, which the loop would silently skip: 23 real types plus ftUnknown
    // make 24. Adding a row to the table means raising this number.
    EXPECT_EQ(Mapped, 24);
    for (uint8_t Engine = 0; Engine <= StoredFieldType::ftFMTBcd; ++Engine) {
        const TFieldType Framework = EngineFieldTypeToFieldType(Engine);
        // Engine numbers without a framework type are passed over, and so is 0, which the first
        // loop has covered.
        if (Framework == ftUnknown) continue;
        EXPECT_EQ(FieldTypeToEngineFieldType(Framework), Engine) << int(Engine);
    }
}

TEST(FieldTypeMapTest, NumbersThatDifferBetweenTheTwoSidesLandOnTheirNamesake) {
    EXPECT_EQ(FieldTypeToEngineFieldType(ftWideString), StoredFieldType::ftWideString);
    EXPECT_EQ(FieldTypeToEngineFieldType(ftFixedChar), StoredFieldType::ftFixedChar);
    EXPECT_EQ(EngineFieldTypeToFieldType(StoredFieldType::ftTimeStamp), ftTimeStamp);
    // The last two lines take a type known to one side only, once in each direction.
    EXPECT_EQ(EngineFieldTypeToFieldType(StoredFieldType::ftParadoxOle), ftUnknown);
    EXPECT_EQ(FieldTypeToEngineFieldType(ftWideMemo), StoredFieldType::ftUnknown);
}

TEST(FieldTypeMapTest, AdvancedTypesCrossThroughTheTable) {
    EXPECT_EQ(AdvancedTypeToDataSetFieldType(adtString), ftString);
    EXPECT_EQ(AdvancedTypeToDataSetFieldType(adtWideString), ftWideString);
    EXPECT_EQ(AdvancedTypeToDataSetFieldType(adtAutoIncInteger), ftAutoInc);
    // An advanced type of 99 quietly gives ftUnknown, while the opposite direction raises an
    // error.
    EXPECT_EQ(AdvancedTypeToDataSetFieldType(99), ftUnknown);
    // Not the reverse of the adtWideString line above: two advanced types share ftWideString, and
    // the way back picks adtWideChar.
    EXPECT_EQ(DataSetFieldTypeToAdvancedType(ftWideString), adtWideChar);
    EXPECT_EQ(DataSetFieldTypeToAdvancedType(ftInteger), adtInteger);
    // ftWideMemo has no row, so it turns into engine number 0, and the step from there to an
    // advanced type raises 30289.
    EXPECT_EQ(NativeErrorOf([] { DataSetFieldTypeToAdvancedType(ftWideMemo); }), 30289);
}

}  // namespace
