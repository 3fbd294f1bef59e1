// TVDBBaseRecordManager: the abstract record store of one table.
//
// Each table implementation (memory, temporary, disk) supplies its own; the
// table data owns it. ChangeCounter moves with every insert, update and
// delete: record bitmaps and temporary indexes compare their stamps with
// it to tell whether they are stale.
#pragma once

#include <cstdint>

#include "db/storage/system/table_locks.h"

struct TVDBRecordNavigation;

class TVDBBaseRecordManager {
public:
    virtual ~TVDBBaseRecordManager() = default;

    virtual void DeleteAllRecords(int32_t SessionID) = 0;
    virtual bool InsertRecord(int32_t SessionID, const void* RecordBuffer,
                              TVDBRecordID& RecordID) = 0;
    virtual bool UpdateRecord(int32_t SessionID, const void* RecordBuffer,
                              const TVDBRecordID& RecordID) = 0;
    virtual bool DeleteRecord(int32_t SessionID, const TVDBRecordID& RecordID) = 0;
    // Physical order: mode 0 re-reads the request's record (result 3 when
    // it is gone), modes 1 and 2 step from it or from BOF / EOF.
    virtual void GetRecord(int32_t SessionID, TVDBRecordNavigation& Navigation) = 0;
    virtual int32_t CompareRecordIDs(const TVDBRecordID& RecordID1,
                                     const TVDBRecordID& RecordID2) = 0;
    virtual int64_t GetApproximateRecNo(int32_t SessionID, const TVDBRecordID& RecordID) = 0;
    // The bytes a read (GetRecord) writes into a record buffer: the record's
    // image, not the record ID behind it. 0 when a store does not say; a
    // record it read is then always read again rather than copied on.
    virtual int32_t ReadImageSize() const { return 0; }
    // RecordID is about to be read: a store may start bringing its bytes
    // into the processor's caches, so that the read finds them there. It
    // reads nothing through and changes nothing.
    virtual void PrefetchRecord(const TVDBRecordID& /*RecordID*/) const {}

    int32_t Reserved = 0;
    int64_t RecordCount = 0;
    int32_t ChangeCounter = 0;
    int32_t RecordBufferSize = 0;
};
