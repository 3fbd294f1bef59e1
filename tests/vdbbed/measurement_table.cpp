// The measurement table's definition and its rows.
#include "tests/vdbbed/measurement_table.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/storage/table/cursor.h"
#include "tests/vdbbed/bed_table.h"

namespace {

// N's decimal digits as std::to_string writes them.
void AppendDecimal(std::string& Out, int64_t N) {
    char Digits[20];
    char* At = Digits + sizeof Digits;
    uint64_t Left = N < 0 ? 0 - static_cast<uint64_t>(N) : static_cast<uint64_t>(N);
    do {
        *--At = static_cast<char>('0' + Left % 10);
        Left /= 10;
    } while (Left != 0);
    if (N < 0) Out += '-';
    Out.append(At, Digits + sizeof Digits);
}

// N (0 or more, below 10^Width) as Width digits, zeros in front, at Out.
void PutPaddedDigits(char* Out, int Width, int64_t N) {
    for (int I = Width - 1; I >= 0; --I) {
        Out[I] = static_cast<char>('0' + N % 10);
        N /= 10;
    }
}

}  // namespace

TMeasurementRow MeasurementRow(int64_t Seed) {
    // Every row of a benchmark is made here, on both sides of it: the texts
    // are put together by hand where snprintf would spend more than the
    // engine's insert on them. Numbers outside the usual range take
    // snprintf's way; either writes the same bytes.
    TMeasurementRow Row;
    char Text[64];
    const int64_t Customer = (Seed * 7919) % 5000;
    if (Customer >= 0) {
        Text[0] = 'K';
        PutPaddedDigits(Text + 1, 7, Customer);
        Row.CustomerNo.assign(Text, 8);
    } else {
        std::snprintf(Text, sizeof Text, "K%07lld", static_cast<long long>(Customer));
        Row.CustomerNo = Text;
    }
    Row.MeasuredOn = 45000 + static_cast<int32_t>(Seed % 3650);
    Row.O2 = 2.5 + static_cast<double>(Seed % 1000) / 100.0;
    Row.CO = static_cast<double>((Seed * 31) % 5000) / 10.0;
    Row.FlueTemperature = 120.0 + static_cast<double>(Seed % 700) / 7.0;
    constexpr int64_t TwelveDigits = 1000000000000;
    if (Seed >= 0 && Seed < TwelveDigits) {
        std::memcpy(Text, "Remark ", 7);
        PutPaddedDigits(Text + 7, 12, Seed);
        std::memcpy(Text + 19, " abcdefghijklmnopqrst", 21);
    } else {
        std::snprintf(Text, sizeof Text, "Remark %012lld abcdefghijklmnopqrst",
                      static_cast<long long>(Seed));
    }
    Row.Remark.assign(Text, RemarkLength);
    static constexpr char Nozzle[] = "Burner serviced, nozzle ";
    static constexpr char Run[] = " replaced; flue gas path checked and cleaned. Run ";
    Row.Memo.reserve(sizeof Nozzle + sizeof Run + 2 * 20);
    Row.Memo.append(Nozzle, sizeof Nozzle - 1);
    AppendDecimal(Row.Memo, Seed % 97);
    Row.Memo.append(Run, sizeof Run - 1);
    AppendDecimal(Row.Memo, Seed);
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
