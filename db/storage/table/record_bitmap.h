// TVDBRecordBitmap: one bit per record for one cursor, set for the records
// that pass its filters and range. Bits are numbered by physical record
// number, or by key-path position in the cursor's index (UseKeyPaths).
#pragma once

#include <cstdint>

#include "db/foundation/containers/bits_array.h"
#include "db/storage/system/table_locks.h"

class TVDBKeyPath;
class TVDBTableData;

class TVDBRecordBitmap {
public:
    // A nil table raises 10425.
    explicit TVDBRecordBitmap(TVDBTableData* TableData);

    void SetSize(int64_t Count);
    int64_t GetCount() const { return Bits.GetSetBitCount(); }
    void SetAll() { Bits.SetAllBits(); }
    // Not built, no bits.
    void Invalidate();
    // Made for another change counter than the table's.
    bool IsStale() const;

    // On a bitmap numbered by key paths these invalidate it instead.
    void SetRecord(const TVDBRecordID& RecordID);
    void ClearRecord(const TVDBRecordID& RecordID);
    void SetKeyPath(int32_t IndexObjectID, const TVDBKeyPath& KeyPath);
    void ClearKeyPath(int32_t IndexObjectID, const TVDBKeyPath& KeyPath);
    bool IsKeyPathSet(int32_t IndexObjectID, const TVDBKeyPath& KeyPath) const;
    // 1 + the set bits before the record's number; -1 beyond the bitmap.
    int64_t RecNoOfRecordID(const TVDBRecordID& RecordID) const;
    int64_t RecNoOfKeyPath(int32_t IndexObjectID, const TVDBKeyPath& KeyPath) const;
    void RecordIDOfRecNo(TVDBRecordID& RecordID, int64_t RecNo) const;
    void KeyPathOfRecNo(int32_t IndexObjectID, TVDBKeyPath& KeyPath, int64_t RecNo) const;
    // The first / last set bit (FromEnd), else the next one after or before
    // the current record's.
    bool NextRecordID(bool FromEnd, bool Forward, TVDBRecordID& RecordID,
                      const TVDBRecordID& CurrentRecordID) const;
    bool NextKeyPath(bool FromEnd, bool Forward, int32_t IndexObjectID, TVDBKeyPath& KeyPath,
                     const TVDBKeyPath& CurrentKeyPath) const;

    TVDBBitsArray Bits;
    TVDBTableData* TableData;
    bool Built = false;
    bool UseKeyPaths = false;
    int32_t ChangeStamp = -1;

private:
    void SetBitAt(int64_t Number, bool Value);
    int64_t RecNoOfNumber(int64_t Number) const;
    bool NextNumber(bool FromEnd, bool Forward, int64_t Current, int32_t& Found) const;
};
