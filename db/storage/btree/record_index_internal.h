// What the record index's files share beside the class itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/storage/btree/record_key_ref.h"

namespace record_index_detail {

[[noreturn]] inline void RaiseNoRoot(int32_t Code) {
    throw EVDBException(Code, "Invalid page number");
}

inline const uint8_t* Bytes(const void* Buffer) {
    return static_cast<const uint8_t*>(Buffer);
}

// Restores a key reference's column count and compare lengths on every way
// out of an operation that narrowed them.
class TKeyScope {
public:
    // Outside such an operation every column compares whole values (-1):
    // that common state is restored without keeping a copy.
    explicit TKeyScope(TVDBRecordKeyRef& Ref)
        : Ref(Ref),
          ColumnCount(Ref.ColumnCount),
          LengthCount(Ref.CompareLengths.size()),
          WholeValues(std::all_of(Ref.CompareLengths.begin(), Ref.CompareLengths.end(),
                                  [](int32_t Length) { return Length == -1; })) {
        if (!WholeValues) Lengths = Ref.CompareLengths;
    }
    ~TKeyScope() {
        Ref.ColumnCount = ColumnCount;
        if (WholeValues) {
            Ref.CompareLengths.assign(LengthCount, -1);
        } else {
            Ref.CompareLengths = Lengths;
        }
    }
    TKeyScope(const TKeyScope&) = delete;
    TKeyScope& operator=(const TKeyScope&) = delete;

private:
    TVDBRecordKeyRef& Ref;
    int32_t ColumnCount;
    size_t LengthCount;
    bool WholeValues;
    std::vector<int32_t> Lengths;
};

}  // namespace record_index_detail
