// The one table between the engine's stored field-type numbers (the
// numbering its data-type table and its files use) and the dataset
// framework's TFieldType.
//
// The two numberings differ (the engine's counts types the framework does
// not have), so every crossing between the engine's definitions and the
// framework's goes through these two functions.
#pragma once

#include <cstdint>

#include "platform/dataset/dataset_types.h"

// ftUnknown for an engine number the framework has no type for.
TFieldType EngineFieldTypeToFieldType(uint8_t EngineFieldType);
// StoredFieldType::ftUnknown (0) for a framework type the engine has no
// number for.
uint8_t FieldTypeToEngineFieldType(TFieldType FieldType);

// The framework type of an engine advanced type (ftUnknown when the type
// table has none), and the advanced type of a framework type (30289 "Unknown
// DataType: '%s'" when there is none).
TFieldType AdvancedTypeToDataSetFieldType(uint8_t AdvancedType);
uint8_t DataSetFieldTypeToAdvancedType(TFieldType FieldType);
