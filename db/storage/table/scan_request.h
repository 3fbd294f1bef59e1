// One search of the record search engine: the cursor it runs for, its
// conditions, the chosen plan and where the scan starts and goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/system/table_locks.h"
#include "db/storage/table/index.h"
#include "db/storage/table/scan_search_condition.h"

class TVDBCursor;
class TVDBRecordBitmap;
class TVDBTableData;

// The plan a scan ran (ExecuteScan).
enum : uint8_t {
    ScanPlanNone = 0,
    ScanPlanNaturalOrder = 1,      // the cursor's own order, every record checked
    ScanPlanCursorIndexRange = 2,  // a key range of the index the cursor walks
    ScanPlanIndexForNaturalOrder = 3,
    ScanPlanIndexForCursorOrder = 4,
};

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
    // The record whose image Scratch holds as a read left it, so that the
    // record a step finds goes on to the cursor without a second read.
    // Anything else that may write Scratch clears ScratchHolds.
    bool ScratchHolds = false;
    TVDBRecordID ScratchRecordID{};
    uint8_t Plan = ScanPlanNone;
    // The key range walk of ScanPlanCursorIndexRange, standing on the
    // record found last; a continued scan steps on from it. So does
    // ScanPlanIndexForNaturalOrder's walk of one key, when it stopped on
    // the record found (the first with the key): a continued step goes on
    // from there.
    std::unique_ptr<TVDBNavigationState> State;
    bool StandsOnFound = false;
    bool Continued = false;
    // Whether the key range walk checks each record against what the range
    // does not answer, found by its first step: a continued step detaches
    // no node and feeds no expression a buffer when it checks nothing.
    bool ChecksRecords = true;
    // The record a key range walk stands on, as the walk read it, when the
    // table changed since: a search afresh goes on past that key. The
    // record ID alone no longer proves which record it was: the record may
    // be gone, its key changed, or a new record may have its place.
    std::vector<unsigned char> ResumeImage;
};

// A continued key range walk whose records need no check: it evaluates no
// expression, so the nodes the range answers need not leave their
// expressions for the step.
inline bool ContinuesUnchecked(const TVDBScanRequest& Request) {
    return Request.Continued && Request.Plan == ScanPlanCursorIndexRange && !Request.ChecksRecords;
}

// Where a search puts the image of the record it found, when it read that
// record on the way and nothing wrote the image since (FindMatchingRecord):
// the cursor then takes it instead of reading the record again. Both happen
// under the table's lock, so the record cannot change in between.
struct TVDBFoundImage {
    unsigned char* Buffer = nullptr;
    bool Copied = false;
};

// A filtered walk's search kept on its cursor between steps. Building the
// conditions from the filters, binding them to the indexes and seeking the
// range's bounds costs more than the step itself, and the next step of a
// walk would build the same. It serves only the step on from the record it
// found last, in the same direction, while nothing it was made from has
// changed: the table's change stamp (every insert, update and delete of
// any cursor or session, and another process's changes read with the table
// header, move it), the filters, the range and its keys, the index. The
// cursor drops it whenever its filter, range or index is set.
struct TVDBScanContinuation {
    TVDBScanRequest Request;
    const TVDBTableData* Table = nullptr;
    int32_t ChangeStamp = 0;
    TVDBRecordID LastFound{};
    bool Forward = true;
    TVDBExpression* Filter = nullptr;
    TVDBExpression* SecondFilter = nullptr;
    bool HasCallback = false;
    int32_t IndexObjectID = -1;
    void* RangeStartKey = nullptr;
    void* RangeEndKey = nullptr;
    bool RangeStartExclusive = false;
    bool RangeEndExclusive = false;
    int32_t RangeStartFieldCount = 0;
    int32_t RangeEndFieldCount = 0;
    // The range keys' bytes when the search was made: the cursor borrows
    // its range keys, so their owner may change them in place.
    std::vector<unsigned char> RangeStart;
    std::vector<unsigned char> RangeEnd;
    // A key range walk's record LastFound as its step read it: once the
    // table changes, the walk goes on from this key (the request's
    // ResumeImage), not from whatever the record ID names by then.
    std::vector<unsigned char> LastFoundImage;
};
