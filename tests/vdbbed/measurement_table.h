// The measurement table that the engine's format fixture, its crash and
// multi-user tests and its benchmark against SQLite share: an autoincrement
// key, a customer number, the date of the measurement, three readings, a
// 40-character remark and a memo, as the program stores an analyser's
// measurements.
//
// Rows are made from their number alone, so a reader can tell what a
// record must hold without keeping a copy of what was written.
#pragma once

#include <cstdint>
#include <string>

class TVDBCursor;
class TBedTable;

struct TMeasurementRow {
    int64_t ID = 0;  // the autoincrement key; 0 until stored
    std::string CustomerNo;
    int32_t MeasuredOn = 0;  // days since 1899-12-30
    double O2 = 0, CO = 0, FlueTemperature = 0;
    std::string Remark;  // 40 characters
    std::string Memo;
};

// Field numbers of the measurement table.
enum TMeasurementField : int32_t {
    mfID,
    mfCustomerNo,
    mfMeasuredOn,
    mfO2,
    mfCO,
    mfFlueTemperature,
    mfRemark,
    mfMemo,
    mfCount
};

inline constexpr int32_t RemarkLength = 40;
inline constexpr int32_t CustomerNoLength = 10;

// The row numbered Seed (its ID is left 0). Rows of different seeds differ
// in every field but the date, and customer numbers repeat every 5000 rows.
TMeasurementRow MeasurementRow(int64_t Seed);

// Adds the measurement table's fields and its two indexes to a cursor that
// is about to create it: "ByID", the primary key, and "ByCustomer" on the
// customer number, case-insensitive, with the newest date first.
void DefineMeasurementTable(TVDBCursor& Cursor);

// The row into a record buffer of the measurement table, and the cursor's
// record buffer as a row. The memo is a BLOB: it is neither written nor
// read here.
void PutMeasurementRow(TVDBCursor& Cursor, const TMeasurementRow& Row, void* RecordBuffer);
TMeasurementRow GetMeasurementRow(const TVDBCursor& Cursor);

// The rows of seeds FirstSeed .. FirstSeed + Count - 1 posted one by one,
// each with its memo; false at the first post the table refuses.
bool InsertMeasurementRows(TBedTable& Table, int64_t FirstSeed, int64_t Count);

// Row equality without the ID.
bool SameMeasurement(const TMeasurementRow& A, const TMeasurementRow& B);
