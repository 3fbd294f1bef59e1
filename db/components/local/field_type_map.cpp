// Engine field-type numbers and the framework's TFieldType, one pair a row.
#include "db/components/local/field_type_map.h"

#include "db/foundation/values/data_types.h"

namespace {

// One row serves both directions, so the two lookups cannot drift apart.
struct TFieldTypePair {
    uint8_t Engine;
    TFieldType Framework;
};

namespace S = StoredFieldType;

// Both lookups return the first match, so a number should appear once in each column. A second row
// for the same framework type would be reachable from the engine side only.
constexpr TFieldTypePair FieldTypePairs[] = {
    {S::ftUnknown, ftUnknown},   {S::ftString, ftString},       {S::ftSmallint, ftSmallint},
    {S::ftInteger, ftInteger},   {S::ftWord, ftWord},           {S::ftBoolean, ftBoolean},
    {S::ftFloat, ftFloat},       {S::ftCurrency, ftCurrency},   {S::ftBCD, ftBCD},
    {S::ftDate, ftDate},         {S::ftTime, ftTime},           {S::ftDateTime, ftDateTime},
    {S::ftBytes, ftBytes},       {S::ftVarBytes, ftVarBytes},   {S::ftAutoInc, ftAutoInc},
    {S::ftBlob, ftBlob},         {S::ftMemo, ftMemo},           {S::ftGraphic, ftGraphic},
    {S::ftFmtMemo, ftFmtMemo},   {S::ftFixedChar, ftFixedChar}, {S::ftWideString, ftWideString},
    {S::ftLargeint, ftLargeint}, {S::ftGuid, ftGuid},           {S::ftTimeStamp, ftTimeStamp},
};

}  // namespace

TFieldType EngineFieldTypeToFieldType(uint8_t EngineFieldType) {
    for (const TFieldTypePair& Pair : FieldTypePairs) {
        if (Pair.Engine == EngineFieldType) return Pair.Framework;
    }
    // The unknown row gives the same result, so a caller can't tell it from a missing row.
    return ftUnknown;
}

uint8_t FieldTypeToEngineFieldType(TFieldType FieldType) {
    for (const TFieldTypePair& Pair : FieldTypePairs) {
        if (Pair.Framework == FieldType) return Pair.Engine;
    }
    return S::ftUnknown;
}

// Goes by way of the stored field type, in two steps. The way back need not return the same
// advanced type: adtWideString becomes ftWideString, which becomes adtWideChar.
TFieldType AdvancedTypeToDataSetFieldType(uint8_t AdvancedType) {
    return EngineFieldTypeToFieldType(AdvancedTypeToFieldType(AdvancedType));
}

uint8_t DataSetFieldTypeToAdvancedType(TFieldType FieldType) {
    return FieldTypeToAdvancedType(FieldTypeToEngineFieldType(FieldType));
}
