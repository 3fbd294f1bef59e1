// The measurement table's definition and its rows.
#include "tests/vdbbed/measurement_table.h"

#include <cstdio>

#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/cursor.h"
#include "tests/vdbbed/bed_table.h"

TMeasurementRow MeasurementRow(int64_t Seed) {
    TMeasurementRow Row;
    char Text[64];
    std::snprintf(Text, sizeof Text, "K%07lld", static_cast<long long>((Seed * 7919) % 5000));
    Row.CustomerNo = Text;
    Row.MeasuredOn = 45000 + static_cast<int32_t>(Seed % 3650);
    Row.O2 = 2.5 + static_cast<double>(Seed % 1000) / 100.0;
    Row.CO = static_cast<double>((Seed * 31) % 5000) / 10.0;
    Row.FlueTemperature = 120.0 + static_cast<double>(Seed % 700) / 7.0;
    std::snprintf(Text, sizeof Text, "Remark %012lld abcdefghijklmnopqrst",
                  static_cast<long long>(Seed));
    Row.Remark.assign(Text, RemarkLength);
    Row.Memo = "Burner serviced, nozzle " + std::to_string(Seed % 97) +
               " replaced; flue gas path checked and cleaned. Run " + std::to_string(Seed);
    return Row;
}

void DefineMeasurementTable(TVDBCursor& Cursor) {
    AddBedField(Cursor, "ID", adtAutoInc);
    AddBedField(Cursor, "CustomerNo", adtString, CustomerNoLength);
    AddBedField(Cursor, "MeasuredOn", adtDate);
    AddBedField(Cursor, "O2", adtFloat);
    AddBedField(Cursor, "CO", adtFloat);
    AddBedField(Cursor, "FlueTemperature", adtFloat);
    AddBedField(Cursor, "Remark", adtString, RemarkLength);
    AddBedField(Cursor, "Memo", adtMemo);
    AddBedIndex(Cursor, "ByID", true, {{"ID"}});
    AddBedIndex(Cursor, "ByCustomer", false,
                {{"CustomerNo", false, true}, {"MeasuredOn", true, false}});
}

void PutMeasurementRow(TVDBCursor& Cursor, const TMeasurementRow& Row, void* RecordBuffer) {
    // A value keeps the type it was first given, so every field gets its own.
    auto Put = [&](int32_t FieldNo, const auto& Assign) {
        TVDBVariant Value;
        Assign(Value);
        Cursor.SetFieldValue(Value, FieldNo, RecordBuffer, true);
    };
    if (Row.ID > 0)
        Put(mfID, [&](TVDBVariant& V) { V.SetAsInteger(static_cast<int32_t>(Row.ID)); });
    Put(mfCustomerNo, [&](TVDBVariant& V) { V.SetAsString(Row.CustomerNo); });
    Put(mfMeasuredOn, [&](TVDBVariant& V) { V.SetAsDateInt(Row.MeasuredOn); });
    Put(mfO2, [&](TVDBVariant& V) { V.SetAsDouble(Row.O2); });
    Put(mfCO, [&](TVDBVariant& V) { V.SetAsDouble(Row.CO); });
    Put(mfFlueTemperature, [&](TVDBVariant& V) { V.SetAsDouble(Row.FlueTemperature); });
    Put(mfRemark, [&](TVDBVariant& V) { V.SetAsString(Row.Remark); });
}

TMeasurementRow GetMeasurementRow(const TVDBCursor& Cursor) {
    TMeasurementRow Row;
    // Each field is read where it lies in the record buffer, through a value
    // that borrows its bytes: the value's own conversions, without a copy
    // (and an allocation) of every field first.
    TVDBVariant Value;
    auto Get = [&](int32_t FieldNo) -> const TVDBVariant& {
        int32_t Size = 0;
        uint8_t Type = 0;
        const void* Data = Cursor.PeekFieldValue(FieldNo, true, Size, Type);
        if (Data == nullptr) {
            Value.Clear(Type);
        } else {
            Value.SetData(Data, Size, Type, false);
        }
        return Value;
    };
    Row.ID = Get(mfID).GetAsLargeInt();
    Row.CustomerNo = Get(mfCustomerNo).GetAsString();
    Row.MeasuredOn = Get(mfMeasuredOn).GetAsDateInt();
    Row.O2 = Get(mfO2).GetAsDouble();
    Row.CO = Get(mfCO).GetAsDouble();
    Row.FlueTemperature = Get(mfFlueTemperature).GetAsDouble();
    Row.Remark = Get(mfRemark).GetAsString();
    return Row;
}

bool InsertMeasurementRows(TBedTable& Table, int64_t FirstSeed, int64_t Count) {
    for (int64_t Seed = FirstSeed; Seed < FirstSeed + Count; ++Seed) {
        const TMeasurementRow Row = MeasurementRow(Seed);
        Table.BeginInsert();
        PutMeasurementRow(Table.Cursor(), Row, Table.Cursor().RecordBuffer);
        Table.WriteBlob(mfMemo, Row.Memo);
        if (!Table.Post()) return false;
    }
    return true;
}

bool SameMeasurement(const TMeasurementRow& A, const TMeasurementRow& B) {
    return A.CustomerNo == B.CustomerNo && A.MeasuredOn == B.MeasuredOn && A.O2 == B.O2 &&
           A.CO == B.CO && A.FlueTemperature == B.FlueTemperature && A.Remark == B.Remark &&
           A.Memo == B.Memo;
}
