// The checks and clean-ups a table's extended definitions get before the
// table is created from them, so that the stored structure never carries a
// value the engine would read back differently (a default of another type,
// a size on a type that has none, a key column longer than its field).
#pragma once

#include <cstdint>
#include <string>

#include "db/components/local/adv_defs.h"
#include "platform/dataset/field_defs.h"

namespace VDBError {
inline constexpr int32_t CreateTableFieldNameMissing = 30499;
inline constexpr int32_t CreateTableFieldSizeInvalid = 30453;
inline constexpr int32_t CreateTableBlobModeInvalid = 20257;
}  // namespace VDBError

// The size every GUID field has: the braced text of 16 bytes.
inline constexpr int32_t GuidFieldSize = 38;

// For each field, by its type's base type: an empty default, minimum or
// maximum becomes Null; a default that is not an expression (NOW, a
// function call) and both bounds are converted to the base type, and a
// value that does not convert raises; a size is kept only for strings and
// byte arrays; a GUID field is 38 long.
void NormalizeAdvFieldDefs(TVDBAdvFieldDefs& AdvFieldDefs);

// Raises for the first field without a name (30499), a string, GUID or
// byte-array field of size 0 or less (30453), or a compressed BLOB field
// whose compression mode is not 1..9 (20257).
void CheckAdvFieldDefs(const TVDBAdvFieldDefs& AdvFieldDefs, const std::string& TableName);

// Key columns keep a positive maximum indexed size only when their field
// is a string or a byte array (or not among AdvFieldDefs); every other
// column gets 20. FieldDefs are the platform definitions the index fields
// are checked against (an index on an unknown field raises 20050).
void NormalizeIndexColumnSizes(TVDBAdvIndexDefs& AdvIndexDefs, const TVDBAdvFieldDefs& AdvFieldDefs,
                               const TFieldDefs& FieldDefs);
