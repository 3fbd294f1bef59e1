// TVDBWalkBelowRing: a table's walk nobody watches, stepped by the one who
// reads its every record (an operator filling its result from the table).
//
// Next's step of such a walk passes the ring's step, the dataset's read and
// the local cursor's read before the table reads, each only handing the
// read on for a ring of one record. This step reads the table into the
// ring's spare buffer itself and leaves the ring, the dataset and the
// cursor as Next leaves them, with the same results and errors; where the
// ring, the dataset or the cursor stands otherwise (watched, a ring of
// several records, calculated fields, a cursor closed or of another kind)
// it is Next's own step.
#pragma once

#include "db/components/datasets/vdb_dataset.h"
#include "db/components/datasets/vdb_dataset_read.h"
#include "db/components/local/local_cursor.h"
#include "db/components/local/quick_cast.h"
#include "db/storage/table/table_data.h"

class TVDBWalkBelowRing {
public:
    explicit TVDBWalkBelowRing(TVDBDataSet& Walked) : DataSet(Walked) {
        Cursor = QuickCast<TVDBLocalCursor>(DataSet.Cursor);
        if (Cursor != nullptr) Table = Cursor->TableData;
    }
    TVDBWalkBelowRing(const TVDBWalkBelowRing&) = delete;
    TVDBWalkBelowRing& operator=(const TVDBWalkBelowRing&) = delete;

    // Next's step; true where the walk stands on a record after it, false
    // at its end.
    [[gnu::always_inline]] bool Next() {
        Read = nullptr;
        if (!StepsBelowRing()) {
            DataSet.Next();
            return !DataSet.Eof();
        }
        TRecordBuffer Buffer = DataSet.BeginRingRead();
        try {
            Cursor->RecordBuffer = Buffer;
            const uint8_t Read = Table->GetRecord(Cursor, static_cast<uint8_t>(gmNext));
            if (DataSet.TakeRead(Buffer, Read, true) != grOK) {
                DataSet.RingReadEnded();
                return false;
            }
        } catch (...) {
            DataSet.RingReadFailed();
            throw;
        }
        DataSet.RingReadTaken();
        Read = Buffer;
        return true;
    }
    // The record the last step read below the ring, which the dataset now
    // shows as its current record; nullptr where that step was Next's.
    TRecordBuffer RecordRead() const { return Read; }

private:
    // Where the dataset's GetRecord and the local cursor's would only hand
    // the read on to the table.
    bool StepsBelowRing() const {
        return Table != nullptr && DataSet.CanStepRingBelow() && DataSet.Cursor == Cursor &&
               Cursor->TableData == Table && !DataSet.SkipOpeningRead &&
               !DataSet.FirstReadSkipped && DataSet.CalcFieldsSize() == 0;
    }

    TVDBDataSet& DataSet;
    TVDBLocalCursor* Cursor = nullptr;
    TVDBTableData* Table = nullptr;
    TRecordBuffer Read = nullptr;
};
