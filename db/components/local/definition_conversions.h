// A table's structure moved between its three forms: the dataset
// framework's TFieldDefs / TIndexDefs, the extended definitions (adv_defs.h)
// and the engine's TVDBFieldDefs / TVDBIndexDefs / TVDBConstraintDefs.
// Each conversion clears its target first; one that fails part way leaves
// the target partly filled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/components/local/adv_defs.h"
#include "db/storage/table/constraint_defs.h"
#include "db/storage/table/field_defs.h"
#include "db/storage/table/index_defs.h"
#include "platform/dataset/field_defs.h"

namespace VDBError {
inline constexpr int32_t IndexNameInvalid = 20048;
inline constexpr int32_t IndexNoFields = 20049;
inline constexpr int32_t IndexFieldMissing = 20050;
inline constexpr int32_t CheckFieldMissing = 30031;
inline constexpr int32_t NotNullFieldMissing = 30032;
inline constexpr int32_t ConstraintKindNotImplemented = 30039;
}  // namespace VDBError

// Key fields and maximum indexed lengths without a given size.
inline constexpr int32_t DefaultMaxIndexedSize = 20;

void FieldDefsToEngineFieldDefs(const TFieldDefs& FieldDefs, TVDBFieldDefs& EngineFieldDefs);
void FieldDefsToAdvFieldDefs(const TFieldDefs& FieldDefs, TVDBAdvFieldDefs& AdvFieldDefs);
void AdvFieldDefsToFieldDefs(const TVDBAdvFieldDefs& AdvFieldDefs, TFieldDefs& FieldDefs);
// With NoConstraints no NOT NULL or CHECK constraint is made; the key
// constraints of the indexes are made in every case.
void AdvFieldDefsToEngineFieldDefs(const TVDBAdvFieldDefs& AdvFieldDefs,
                                   TVDBFieldDefs& EngineFieldDefs,
                                   const TVDBIndexDefs& EngineIndexDefs, bool NoConstraints,
                                   TVDBConstraintDefs& ConstraintDefs);
// FieldDefs are a cursor's visible fields, TableFieldDefs its table's.
void EngineFieldDefsToAdvFieldDefs(const TVDBFieldDefs& FieldDefs,
                                   const TVDBFieldDefs& TableFieldDefs,
                                   const TVDBConstraintDefs& ConstraintDefs,
                                   TVDBAdvFieldDefs& AdvFieldDefs);
void EngineFieldDefsToFieldDefs(const TVDBFieldDefs& FieldDefs,
                                const TVDBConstraintDefs& ConstraintDefs,
                                TFieldDefs& PlatformFieldDefs);

void IndexDefsToAdvIndexDefs(const TIndexDefs& IndexDefs, TVDBAdvIndexDefs& AdvIndexDefs);
void AdvIndexDefsToIndexDefs(const TVDBAdvIndexDefs& AdvIndexDefs, TIndexDefs& IndexDefs);
void AdvIndexDefsToEngineIndexDefs(const TVDBAdvIndexDefs& AdvIndexDefs,
                                   TVDBIndexDefs& EngineIndexDefs, const TFieldDefs& FieldDefs);
void AdvIndexDefToEngineIndexDef(const TVDBAdvIndexDef& AdvIndexDef, TVDBIndexDef& IndexDef,
                                 const TFieldDefs& FieldDefs);
void EngineIndexDefsToAdvIndexDefs(const TVDBIndexDefs& EngineIndexDefs,
                                   TVDBAdvIndexDefs& AdvIndexDefs);
void EngineIndexDefToAdvIndexDef(const TVDBIndexDef& IndexDef, TVDBAdvIndexDef& AdvIndexDef);

// An engine index from its texts: 20048 without a name, 20049 without
// fields, 20050 for a field FieldDefs do not have; a size that is not a
// whole number raises EDatabaseError.
void BuildEngineIndexDef(TVDBIndexDef& IndexDef, const std::string& Name,
                         const std::string& FieldNames, TIndexOptions Options, bool Temporary,
                         const std::string& DescFields, const std::string& CaseInsFields,
                         const std::string& MaxIndexedSizes, const TFieldDefs& FieldDefs);

// Every "," of Text becomes ";"; List (when given) gets the names in order.
void SplitIndexFieldList(std::vector<std::string>* List, std::string& Text);
bool FieldDefExists(const TFieldDefs& FieldDefs, const std::string& Name);
// 1, 2 and 3 stay, anything else is 0 (none).
uint8_t NormalizeCompressionAlgorithm(uint8_t Algorithm);
