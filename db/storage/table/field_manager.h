// TVDBBaseFieldManager: a table's field definitions and everything that
// depends only on them: the two record layouts and the conversion between
// them, record comparison, default values and the AUTOINC counters.
//
// Every table data object owns one. The counters are written back with the
// table header by the table implementation (LoadAutoincValues /
// SaveAutoincValues).
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/table/field_defs.h"

class TVDBBaseSession;
class TVDBStream;
class TVDBTableData;

class TVDBBaseFieldManager {
public:
    explicit TVDBBaseFieldManager(TVDBTableData* TableData) : TableData(TableData) {}

    // Definitions from the table metadata; offsets and counters follow.
    void LoadFieldDefs(TVDBStream& Stream);
    void SaveFieldDefs(TVDBStream& Stream) const;
    // Offsets, and the copy plan of StoredToRecordBuffer that follows from
    // them: every change of the definitions ends here.
    void CalculateOffsets();
    // One counter per field: AutoincInitialValue for AUTOINC fields, else 0.
    void InitAutoincValues();

    // The counters in the table header image: i32 count, count x i64.
    // Offset advances past them; an image that does not fit BufferSize is
    // refused (30601) before anything changes.
    void LoadAutoincValues(const void* Buffer, int32_t BufferSize, int32_t& Offset);
    void SaveAutoincValues(void* Buffer, int32_t BufferSize, int32_t& Offset) const;
    int32_t GetAutoincValuesSize() const;

    // The next value of the field's counter, which moves to it. Past the
    // maximum (or past what the field's type holds) the counter restarts at
    // AutoincMinValue when cycling, else 20160 is raised and the counter
    // stays where it was.
    int64_t GetNextAutoincValue(int32_t FieldNo);
    // The same, recorded in the session as its last value of the field.
    int64_t NextAutoincValueForSession(TVDBBaseSession* Session, int32_t FieldNo);
    // A larger Value moves the counter (and the session's last value).
    void UpdateAutoincValue(TVDBBaseSession* Session, int32_t FieldNo, int64_t Value);
    // Gives every Null AUTOINC field the next value and lets explicitly
    // given values push their counter forward. Either every field is
    // handled or, on failure, nothing changed (buffer, counters, session).
    void AssignAutoincValues(TVDBBaseSession* Session, void* RecordBuffer);
    // The session's last value of the field; 30012 in a multi-user session
    // that has none; else the counter (0 for other fields).
    int64_t GetLastAutoincValue(TVDBBaseSession* Session, int32_t FieldNo) const;

    // Every field with a default gets it (an expression default evaluated),
    // cut to the field and terminated; its null bit is cleared.
    void ApplyDefaultValues(TVDBBaseSession* Session, void* RecordBuffer) const;

    // Runs the copy plan CalculateOffsets made (a plan made for another
    // field count is not trusted: the record is read through a fresh one).
    void StoredToRecordBuffer(const void* StoredRecord, void* RecordBuffer) const;
    void RecordBufferToStored(const void* RecordBuffer, void* StoredRecord) const;
    // Same null bits, and every non-Null field equal: text up to its
    // terminator, every other type over its whole stored size.
    bool RecordBuffersEqual(const void* Buffer1, const void* Buffer2) const;
    // True at the first BLOB field when its block size is set (10421 when
    // it is 0); false without BLOB fields.
    bool CheckBlobFields() const;
    // Whether a field is a BLOB, whether one is an AUTOINC field: every
    // record read and every insert asks, so CalculateOffsets counts them
    // with its copy plan (counts made for another field count are not
    // trusted, as the copy plan).
    bool HasBlobFields() const {
        if (StoredCopyFieldCount != FieldDefs.GetCount()) return CountFields(true) > 0;
        return !BlobOffsets.empty();
    }
    bool HasAutoincFields() const {
        if (StoredCopyFieldCount != FieldDefs.GetCount()) return CountFields(false) > 0;
        return AutoincFieldCount > 0;
    }
    // The record buffer offsets of the BLOB fields, in field order. Every
    // record read releases the values its buffer held through them, so
    // CalculateOffsets lists them with its copy plan instead of each read
    // walking the definitions; offsets made for another field count are
    // not trusted (a fresh list is made into Scratch and answered then).
    const std::vector<int32_t>& BlobBufferOffsets(std::vector<int32_t>& Scratch) const;

    TVDBFieldDefs FieldDefs;
    TVDBTableData* TableData;
    std::vector<int64_t> LastAutoincValues;

private:
    // Copies Size stored bytes at From to To in the buffer form, then zeros
    // Zero bytes behind them (a BLOB's handle, a gap before the next field).
    struct TCopyRun {
        int32_t To, From, Size, Zero;
    };
    // The runs of a read, fewest possible: fields that follow each other in
    // both forms with equal sizes share one run.
    std::vector<TCopyRun> PlanStoredCopy() const;
    std::vector<TCopyRun> StoredCopyPlan;
    int32_t StoredCopyFieldCount = -1;
    std::vector<int32_t> BlobOffsets;
    int32_t AutoincFieldCount = 0;
    // The first BLOB field and the first AUTOINC field (-1 for none), under
    // the same trust as the counts: every insert asks.
    int32_t FirstBlobFieldNo = -1;
    int32_t FirstAutoincFieldNo = -1;
    // AssignAutoincValues for a table of one AUTOINC field, FieldNo.
    void AssignOneAutoincValue(TVDBBaseSession* Session, void* RecordBuffer, int32_t FieldNo);
    // The first field that is a BLOB (Blobs) or an AUTOINC field, -1 for none.
    int32_t FirstField(bool Blobs) const;
    void ListBlobOffsets(std::vector<int32_t>& Offsets) const;
    // Fields that are BLOBs (Blobs) or AUTOINC fields, counted over the
    // definitions.
    int32_t CountFields(bool Blobs) const;

    const TVDBFieldDef& CounterField(int32_t FieldNo) const;
    // The value that follows Counter for the field (no state changes).
    int64_t NextValueAfter(int32_t FieldNo, int64_t Counter) const;
    void RecordSessionValue(TVDBBaseSession* Session, int32_t FieldNo, int64_t Value) const;

    struct TPlannedAutoinc {
        int32_t FieldNo;
        int64_t Value;
        bool Generated;
    };
    // Working space of AssignAutoincValues, kept between calls so that an
    // insert allocates nothing for its counters.
    std::vector<int64_t> AutoincScratch;
    std::vector<TPlannedAutoinc> PlannedAutoinc;
};
