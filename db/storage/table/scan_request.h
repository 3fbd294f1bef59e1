// One search of the record search engine: the cursor it runs for, its
// conditions, the chosen plan and where the scan starts and goes.
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/system/table_locks.h"
#include "db/storage/table/scan_search_condition.h"

class TVDBCursor;
class TVDBRecordBitmap;

struct TVDBScanRequest {
    TVDBCursor* Cursor = nullptr;
    int32_t SessionID = -2;
    TVDBScanSearchConditionArray Conditions;
    int32_t Primary = -1;  // the condition the scan starts from, -1 for none
    int32_t Second = -1;   // the other bound on Primary's index, -1 for none
    bool Forward = true;
    bool FromEnd = false;  // from BOF (forward) or EOF (backward)
    bool Rebuild = false;  // mark every match in Bitmap, find none
    bool HasCallback = false;
    TVDBRecordBitmap* Bitmap = nullptr;
    TVDBRecordID CurrentRecordID{};
    // Records are read here; expression conditions read from it.
    std::vector<unsigned char> Scratch;
};
