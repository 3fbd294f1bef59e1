// Whether a number fits a whole-number type: the stores and casts that
// narrow a value refuse one that does not, where the conversion would keep
// only its low bits (3,000,000,000 as INTEGER is -1,294,967,296).
#pragma once

#include <cstdint>

#include "db/foundation/values/vdb_variant.h"

namespace VDBError {
// A sum or product of whole numbers past the range of their type.
inline constexpr int32_t VariantIntegerOverflow = 30643;
}  // namespace VDBError

// True when Value is no number, Null, or a number whose whole part (a
// float is cut toward zero, as the conversion cuts it) lies in the range
// of BaseType; true as well for a BaseType that is no whole-number type.
bool FitsIntegerBaseType(const TVDBVariant& Value, uint8_t BaseType);
