// The measurement window's two tables as the measurement a report script
// prints: the measurement dataset, positioned on the measurement, and the
// measured-value table, whose current index leads with the measurement's ID
// and the value number, so that a key search finds value n.
//
// The value table is moved by every search, as the measurement window
// expects of the report: its position afterwards is not kept.
#pragma once

#include <string>

#include "app/reports/script/script_data.h"

class TDataSet;
class TField;
class TVDBTable;

class TScriptTableData : public TScriptData {
public:
    // IdField: the value table's field that holds the measurement's ID.
    TScriptTableData(TDataSet& Measurement, TVDBTable& Values,
                     std::string IdField = "MasterID");

    // "ID" (in any letter case) and "TYP"; 0 when missing or empty.
    int32_t MeasurementId() const override;
    int32_t MeasurementType() const override;
    std::string FieldText(std::string_view Name) const override;
    TDateTime FieldDateTime(std::string_view Name) const override;
    std::optional<TScriptValue> Value(int32_t Nr) const override;
    // The value with the highest number among this measurement's values,
    // never one of another measurement.
    std::optional<TScriptValue> LastValue() const override;

private:
    std::optional<TScriptValue> CurrentValue() const;
    int32_t CurrentValueId() const;

    TDataSet& Measurement_;
    TVDBTable& Values_;
    std::string IdField_;
};
