/*
 * Turns a value of whatever numeric type into one long double and tests it against the inclusive
 * limits of the target type, so that signed, unsigned and float sources share a single comparison;
 * anything without a number to check is let through first.
 */
#include "db/foundation/values/integer_range.h"

#include <cmath>
#include <limits>

#include "db/foundation/values/data_types.h"

namespace {

struct TRange {
    long double Low;
    long double High;
};

TRange RangeOf(uint8_t BaseType) {
    switch (BaseType) {
        case btShortInt:
            return {-128.0L, 127.0L};
        case btSmallInt:
            return {-32768.0L, 32767.0L};
        case btInteger:
            return {-2147483648.0L, 2147483647.0L};
        case btByte:
            return {0.0L, 255.0L};
        case btWord:
            return {0.0L, 65535.0L};
        case btCardinal:
            return {0.0L, 4294967295.0L};
        default:  // LARGEINT
            return {-9223372036854775808.0L, 9223372036854775807.0L};
    }
}

}  // namespace

bool FitsIntegerBaseType(const TVDBVariant& Value, uint8_t BaseType) {
    if (!IsIntegerBaseType(BaseType) || Value.IsNull() || !Value.IsNumeric()) return true;
    const uint8_t Type = Value.GetDataType();
    if (Type == btLargeInt && BaseType == btLargeInt) return true;
    long double Number = 0;
    if (IsIntegerBaseType(Type)) {
        // Reading the low 32 bits as unsigned keeps a Cardinal between 0 and 4294967295, whatever
        // sign the 64-bit getter gives it.
        if (Type == btCardinal) {
            Number = static_cast<long double>(static_cast<uint32_t>(Value.GetAsLargeInt()));
        } else {
            Number = static_cast<long double>(Value.GetAsLargeInt());
        }
    } else {
        // 255.9 is cut to 255 and fits btByte, 256.0 does not; infinity stays infinite and fails
        // the comparison below.
        Number = std::trunc(Value.GetAsExtended());
        if (std::isnan(Number)) return false;
    }
    const TRange Range = RangeOf(BaseType);
    return Number >= Range.Low && Number <= Range.High;
}
