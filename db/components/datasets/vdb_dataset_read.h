// The engine dataset's taking of a cursor's read into a record buffer,
// inline for the two that read: the dataset's GetRecord and the walk
// stepped below the ring (walk_below_ring.h).
#pragma once

#include <cstdint>

#include "db/components/datasets/vdb_dataset.h"
#include "db/storage/table/cursor.h"

// Where a record buffer keeps its bookmark flag, counted from its record ID.
inline constexpr int32_t DataSetBookmarkFlagOffset = 6;

inline TGetResult TVDBDataSet::TakeRead(TRecordBuffer Buffer, uint8_t Result, bool DoCheck) {
    switch (Result) {
        case GetResultOK:
            Cursor->SetBufferRecordID(Buffer, Cursor->RecordID);
            Buffer[Cursor->RecordIDOffset + DataSetBookmarkFlagOffset] =
                static_cast<uint8_t>(bfCurrent);
            // Without calculated fields both calls do nothing (the buffer was
            // written just above), and every step of a walk made them.
            if (CalcFieldsSize() > 0) {
                ClearCalcFields(Buffer);
                GetCalcFields(Buffer);
            }
            return grOK;
        case GetResultBOF:
            return grBOF;
        case GetResultEOF:
            return grEOF;
        default:
            if (DoCheck) RaiseCannotRetrieve();
            return grError;
    }
}
