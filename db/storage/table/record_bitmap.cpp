// Record bitmaps: bits by record number or key-path position.
#include "db/storage/table/record_bitmap.h"

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/table_data.h"
#include "db/storage/table/table_errors.h"

namespace {

// Bit numbers of the bits array are 32-bit; a larger number cannot be
// marked and is refused rather than wrapped onto another record's bit.
int32_t BitNumber(int64_t Number) {
    // INT32_MAX itself is refused. Counts pass through here as well as bit numbers, so a bitmap
    // sized through this class has at most 2147483646 bits and its highest markable number is
    // 2147483645.
    if (Number < 0 || Number >= INT32_MAX) {
        throw EVDBException(VDBError::RecordTooLarge, "Record number outside the record bitmap");
    }
    return static_cast<int32_t>(Number);
}

}  // namespace

// The table is referenced, not owned, and must outlive the bitmap: number conversions and IsStale
// go through this pointer.
TVDBRecordBitmap::TVDBRecordBitmap(TVDBTableData* TableData) : TableData(TableData) {
    if (TableData == nullptr) {
        throw EVDBException(VDBError::RecordBitmapNilTable, VDBMsg::NilPointer);
    }
}

void TVDBRecordBitmap::SetSize(int64_t Count) {
    Bits.SetSize(BitNumber(Count));
}

// ChangeStamp and UseKeyPaths keep their values here; TVDBTableData::PrepareRecordBitmap calls
// this first and then sets both for the new numbering.
void TVDBRecordBitmap::Invalidate() {
    Built = false;
    Bits.SetSize(0);
}

bool TVDBRecordBitmap::IsStale() const {
    // A table without a record manager counts as stale, so the counter is never read through a
    // null pointer.
    return !TableData->RecordManager || ChangeStamp != TableData->RecordManager->ChangeCounter;
}

void TVDBRecordBitmap::SetBitAt(int64_t Number, bool Value) {
    const int32_t Bit = BitNumber(Number);
    // Growth goes just past the number: with 10 bits, Number 12 makes 13. Clearing a bit beyond
    // the end grows the bitmap too, after which RecNoOfNumber no longer answers -1 for it.
    if (Bit >= Bits.GetBitCount()) Bits.SetSize(BitNumber(Number + 1));
    Bits.SetBit(Bit, Value);
}

void TVDBRecordBitmap::SetRecord(const TVDBRecordID& RecordID) {
    // A physical record number would hit an unrelated position in a bitmap numbered by key paths,
    // so the whole bitmap is dropped instead.
    if (UseKeyPaths) return Invalidate();
    SetBitAt(TableData->RecordIDToRecNo(RecordID), true);
}

void TVDBRecordBitmap::ClearRecord(const TVDBRecordID& RecordID) {
    if (UseKeyPaths) return Invalidate();
    SetBitAt(TableData->RecordIDToRecNo(RecordID), false);
}

void TVDBRecordBitmap::SetKeyPath(int32_t IndexObjectID, const TVDBKeyPath& KeyPath) {
    // UseKeyPaths is not consulted: the bitmap must already be numbered by positions in this same
    // index. A negative position raises in BitNumber.
    SetBitAt(TableData->KeyPathToPosition(IndexObjectID, KeyPath), true);
}

void TVDBRecordBitmap::ClearKeyPath(int32_t IndexObjectID, const TVDBKeyPath& KeyPath) {
    SetBitAt(TableData->KeyPathToPosition(IndexObjectID, KeyPath), false);
}

bool TVDBRecordBitmap::IsKeyPathSet(int32_t IndexObjectID, const TVDBKeyPath& KeyPath) const {
    const int64_t Position = TableData->KeyPathToPosition(IndexObjectID, KeyPath);
    // The range test makes a position outside the bitmap answer false, where SetBitAt would raise
    // or grow.
    return Position >= 0 && Position < Bits.GetBitCount() &&
           Bits.GetBit(static_cast<int32_t>(Position));
}

// The result is 1-based, and an unset number gets the place it would take. With bits 1, 3 and 4
// set, number 3 has index 1 and gives 1 + 1 = 2; number 2 has index 0 and gives 0 + 2 = 2.
int64_t TVDBRecordBitmap::RecNoOfNumber(int64_t Number) const {
    if (Number < 0 || Number >= Bits.GetBitCount()) return -1;
    const int32_t Bit = static_cast<int32_t>(Number);
    // GetSetBitIndex counts the set bits up to and including Bit, minus 1.
    return Bits.GetSetBitIndex(Bit) + (Bits.GetBit(Bit) ? 1 : 2);
}

int64_t TVDBRecordBitmap::RecNoOfRecordID(const TVDBRecordID& RecordID) const {
    return RecNoOfNumber(TableData->RecordIDToRecNo(RecordID));
}

int64_t TVDBRecordBitmap::RecNoOfKeyPath(int32_t IndexObjectID, const TVDBKeyPath& KeyPath) const {
    return RecNoOfNumber(TableData->KeyPathToPosition(IndexObjectID, KeyPath));
}

void TVDBRecordBitmap::RecordIDOfRecNo(TVDBRecordID& RecordID, int64_t RecNo) const {
    // This reverses RecNoOfNumber for set bits: the 1-based RecNo becomes a 0-based rank among
    // them. A RecNo of 0 or less raises in BitNumber.
    TableData->RecNoToRecordID(RecordID, Bits.GetSetBitNo(BitNumber(RecNo - 1)));
}

void TVDBRecordBitmap::KeyPathOfRecNo(int32_t IndexObjectID, TVDBKeyPath& KeyPath,
                                      int64_t RecNo) const {
    TableData->PositionToKeyPath(IndexObjectID, KeyPath, Bits.GetSetBitNo(BitNumber(RecNo - 1)));
}

bool TVDBRecordBitmap::NextNumber(bool FromEnd, bool Forward, int64_t Current,
                                  int32_t& Found) const {
    const TBitDirection Direction = Forward ? TBitDirection::Forward : TBitDirection::Backward;
    if (FromEnd) return Bits.FindSetBit(TBitSearchStart::Edge, Direction, Found, 0);
    // Without a position for the current record there is nothing to step from; the caller sees the
    // same false as at the end of the walk.
    if (Current < 0) return false;
    // A current record beyond the bitmap: backward starts at its last bit.
    if (Current >= Bits.GetBitCount()) {
        return !Forward && Bits.FindSetBit(TBitSearchStart::Edge, Direction, Found, 0);
    }
    return Bits.FindSetBit(TBitSearchStart::Current, Direction, Found,
                           static_cast<int32_t>(Current));
}

bool TVDBRecordBitmap::NextRecordID(bool FromEnd, bool Forward, TVDBRecordID& RecordID,
                                    const TVDBRecordID& CurrentRecordID) const {
    int32_t Found = 0;
    // From an end the current record is not converted, as it may not be a real one. NextNumber
    // tests FromEnd before it looks at the -1.
    const int64_t Current = FromEnd ? -1 : TableData->RecordIDToRecNo(CurrentRecordID);
    if (!NextNumber(FromEnd, Forward, Current, Found)) return false;
    TableData->RecNoToRecordID(RecordID, Found);
    return true;
}

bool TVDBRecordBitmap::NextKeyPath(bool FromEnd, bool Forward, int32_t IndexObjectID,
                                   TVDBKeyPath& KeyPath, const TVDBKeyPath& CurrentKeyPath) const {
    int32_t Found = 0;
    // NavigateRecordBitmap leaves the current key path unfilled for a search from an end, so it
    // must not be turned into a position.
    const int64_t Current =
        FromEnd ? -1 : TableData->KeyPathToPosition(IndexObjectID, CurrentKeyPath);
    if (!NextNumber(FromEnd, Forward, Current, Found)) return false;
    TableData->PositionToKeyPath(IndexObjectID, KeyPath, Found);
    return true;
}
