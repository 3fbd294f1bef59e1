// The comparison of two present values of one type, read straight from
// their bytes: what TVDBVariant::Compare computes for them, without its
// general path of terminator copies and type promotion. Comparisons take it
// for every row whose operands allow it, so a filter over a table of plain
// fields compares without a conversion or a heap block per record.
#pragma once

#include <cstdint>

#include "db/foundation/streams/endian.h"
#include "db/foundation/text/collation.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/value_conversion.h"
#include "db/foundation/values/vdb_variant.h"

namespace SameTypeCompare {

template <class T>
int Order(T A, T B) {
    // Unordered values (NaN) compare equal, as in the general path.
    return A < B ? CompareLess : B < A ? CompareGreater : CompareEqual;
}

}  // namespace SameTypeCompare

// Two present values of base type Type, in their engine layout (Size bytes
// each; a text ends at its terminator and never past Size). False for a
// type without a shortcut.
[[gnu::always_inline]] inline bool CompareSameTypeBytes(const void* A, int32_t SizeA, const void* B,
                                                        int32_t SizeB, uint8_t Type,
                                                        bool CaseInsensitive, int& Outcome) {
    using SameTypeCompare::Order;
    switch (Type) {
        case btChar:
        case btString: {
            const auto* TextA = static_cast<const char*>(A);
            const auto* TextB = static_cast<const char*>(B);
            const int R = CollateAnsiBounded(TextA, static_cast<size_t>(SizeA), TextB,
                                             static_cast<size_t>(SizeB), CaseInsensitive);
            Outcome = R < 0 ? CompareLess : R > 0 ? CompareGreater : CompareEqual;
            return true;
        }
        case btShortInt:
            Outcome = Order(LoadInt8(A), LoadInt8(B));
            return true;
        case btSmallInt:
            Outcome = Order(LoadInt16(A), LoadInt16(B));
            return true;
        case btInteger:
        case btDate:
        case btTime:
            Outcome = Order(LoadInt32(A), LoadInt32(B));
            return true;
        case btLargeInt:
            Outcome = Order(LoadInt64(A), LoadInt64(B));
            return true;
        case btByte:
            Outcome = Order(LoadUInt8(A), LoadUInt8(B));
            return true;
        case btWord:
            Outcome = Order(LoadUInt16(A), LoadUInt16(B));
            return true;
        case btCardinal:
            Outcome = Order(LoadUInt32(A), LoadUInt32(B));
            return true;
        case btFloat:
            Outcome = Order(LoadDouble(A), LoadDouble(B));
            return true;
        default:
            return false;
    }
}

// False when the pair needs the general path: a Null, two types, a type
// without a shortcut.
inline bool CompareSameType(const TVDBVariant& Left, const TVDBVariant& Right, bool CaseInsensitive,
                            int& Outcome) {
    if (Left.IsNull() || Right.IsNull() || Left.GetDataType() != Right.GetDataType()) return false;
    return CompareSameTypeBytes(Left.GetDataPointer(), Left.GetDataSize(), Right.GetDataPointer(),
                                Right.GetDataSize(), Left.GetDataType(), CaseInsensitive, Outcome);
}
