// A navigation request: what the caller fills and passes to the record
// manager and the indexes, and what they fill in return.
#pragma once

#include <cstdint>

#include "db/storage/system/table_locks.h"
#include "db/storage/table/cursor.h"

struct TVDBRecordNavigation {
    uint8_t GetMode = GetModeCurrent;       // 0 current, 1 next, 2 prior
    int32_t IndexObjectID = -1;             // -1: physical order
    TVDBRecordID RecordID{};                // in: the position; out: the record reached
    unsigned char* RecordBuffer = nullptr;  // the record is read into it
    // The record at RecordID as the walk read it there (the cursor's kept
    // image), or nullptr: where the table changed since, a step goes on past
    // its key, not past what the record ID or the buffer give by then.
    const unsigned char* KeptImage = nullptr;
    bool AtBOF = false;
    bool AtEOF = false;
    uint8_t Result = GetResultOK;  // 0 found, 1 BOF, 2 EOF, 3 no such record
};
