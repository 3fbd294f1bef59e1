// What a report script reaches of the measurement it prints: the measurement
// record and its measured values.
//
// The measurement window hands over its measurement table positioned on the
// measurement and its measured-value table; both come to the interpreter
// behind this interface, so that the interpreter, its tests and the editor
// need no database. Texts are CP1252.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/datetime/datetime.h"

// One stored measured value: its label, its value as text and its unit.
struct TScriptValue {
    std::string Bezeichnung;
    std::string Wert;
    std::string Einheit;
};

class TScriptData {
public:
    virtual ~TScriptData() = default;

    // The measurement record's "Id" and "TYP".
    virtual int32_t MeasurementId() const = 0;
    virtual int32_t MeasurementType() const = 0;
    // A text field of the measurement record by name ("Bezeichnung",
    // "Sernr", "Kommentar", ...); empty when it is empty or missing.
    virtual std::string FieldText(std::string_view Name) const = 0;
    // A date-time field ("Zeit"); 0 when it is empty or missing.
    virtual TDateTime FieldDateTime(std::string_view Name) const = 0;
    // Value number Nr of this measurement, found by the key (Id, Nr); none
    // when it is not stored.
    virtual std::optional<TScriptValue> Value(int32_t Nr) const = 0;
    // The value of this measurement with the highest number; none when the
    // measurement has no values.
    virtual std::optional<TScriptValue> LastValue() const = 0;
};

// A measurement held in memory: for tests, the golden reports and the
// editor's sample.
class TScriptMemoryData : public TScriptData {
public:
    int32_t Id = 0;
    int32_t Type = 0;
    // By field name, compared without regard to case.
    std::map<std::string, std::string> Fields;
    TDateTime Zeit = 0;
    std::map<int32_t, TScriptValue> Values;

    int32_t MeasurementId() const override { return Id; }
    int32_t MeasurementType() const override { return Type; }
    std::string FieldText(std::string_view Name) const override;
    TDateTime FieldDateTime(std::string_view Name) const override;
    std::optional<TScriptValue> Value(int32_t Nr) const override;
    std::optional<TScriptValue> LastValue() const override;
};
