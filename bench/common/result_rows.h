// Every row of our side's result read, as the SQL benchmarks read it: the
// row count and a sum over its numbers and text lengths, which SQLite's
// rows must match (Value is the caller's, kept from row to row).
#pragma once

#include <cstdint>

#include "db/components/datasets/vdb_table.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/cursor.h"

struct TResultRows {
    int64_t Rows = 0, Sum = 0;
};

inline TResultRows ReadResultRows(TVDBTable& Result, TVDBVariant& Value) {
    TResultRows Read;
    const int32_t Fields = Result.GetCursor()->FieldDefs.GetCount();
    for (Result.First(); !Result.Eof(); Result.Next()) {
        ++Read.Rows;
        for (int32_t I = 0; I < Fields; ++I) {
            Value.Clear(0);
            Result.GetFieldAsVariant(Value, I, false);
            if (Value.IsNull()) continue;
            Read.Sum += Value.IsNumeric() ? Value.GetAsLargeInt()
                                          : static_cast<int64_t>(Value.GetAsString().size());
        }
    }
    return Read;
}
