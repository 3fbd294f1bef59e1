// Reading the measurement and its values from the tables.
#include "app/reports/script/script_table_data.h"

#include <limits>

#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"

namespace {

// Supplies a report script with one measurement: its fields by name from the measurement record,
// its values by key search in the value table. The two field readers turn a missing or null field
// into an empty text or 0, so their callers need no test of their own. Value and LastValue first
// move the value table and then read the record it stands on. The measurement's ID is read anew
// for each request, so the answers follow wherever the measurement dataset stands at that moment.
std::string TextOf(const TDataSet& Set, std::string_view Name) {
    TField* Field = Set.FindField(std::string(Name));
    return Field && !Field->IsNull() ? Field->AsString() : std::string();
}

int32_t IntegerOf(const TDataSet& Set, std::string_view Name) {
    TField* Field = Set.FindField(std::string(Name));
    return Field && !Field->IsNull() ? Field->AsInteger() : 0;
}

}  // namespace

TScriptTableData::TScriptTableData(TDataSet& Measurement, TVDBTable& Values, std::string IdField)
    : Measurement_(Measurement), Values_(Values), IdField_(std::move(IdField)) {}

int32_t TScriptTableData::MeasurementId() const {
    return IntegerOf(Measurement_, "ID");
}

int32_t TScriptTableData::MeasurementType() const {
    return IntegerOf(Measurement_, "TYP");
}

std::string TScriptTableData::FieldText(std::string_view Name) const {
    return TextOf(Measurement_, Name);
}

TDateTime TScriptTableData::FieldDateTime(std::string_view Name) const {
    TField* Field = Measurement_.FindField(std::string(Name));
    return Field && !Field->IsNull() ? Field->AsDateTime() : 0;
}

// Reads whatever record the value table stands on without checking whose it is; the callers
// position the table and compare the ID first.
std::optional<TScriptValue> TScriptTableData::CurrentValue() const {
    return TScriptValue{TextOf(Values_, "Bezeichnung"), TextOf(Values_, "Wert"),
                        TextOf(Values_, "Einheit")};
}

int32_t TScriptTableData::CurrentValueId() const {
    return IntegerOf(Values_, IdField_);
}

std::optional<TScriptValue> TScriptTableData::Value(int32_t Nr) const {
    if (!Values_.Active()) return std::nullopt;
    if (!Values_.FindKey({TVariant(MeasurementId()), TVariant(Nr)})) return std::nullopt;
    return CurrentValue();
}

std::optional<TScriptValue> TScriptTableData::LastValue() const {
    if (!Values_.Active() || Values_.IsEmpty()) return std::nullopt;
    const int32_t Id = MeasurementId();
    // The first value of a later measurement, or the table's last value when
    // there is none; this measurement's last value is that one or the one
    // before it.
    if (Id == std::numeric_limits<int32_t>::max()) {
        Values_.Last();
    } else {
        // With values stored for 5, 6 and 9, the search for measurement 5 looks for 6 and lands on
        // the first value of 6; one step back is the last of 5.
        Values_.FindNearest({TVariant(Id + 1)});
    }
    if (CurrentValueId() > Id) Values_.Prior();
    // A measurement without values ends on a neighbour: for 7 the search for 8 lands on 9, the
    // step back on 6, and 6 is not 7.
    if (CurrentValueId() != Id) return std::nullopt;
    return CurrentValue();
}
