// The measurement held in memory.
#include "app/reports/script/script_data.h"

#include "platform/codepage/codepage.h"

// Answers for a measurement from maps in memory: field names are compared in CP1252 upper case,
// and whatever is not stored gives empty text, 0 or no value.
std::string TScriptMemoryData::FieldText(std::string_view Name) const {
    const std::string Key = Cp1252UpperCase(Name);
    for (const auto& [FieldName, Text] : Fields) {
        if (Cp1252UpperCase(FieldName) == Key) return Text;
    }
    return "";
}

TDateTime TScriptMemoryData::FieldDateTime(std::string_view Name) const {
    return Cp1252UpperCase(Name) == "ZEIT" ? Zeit : 0;
}

std::optional<TScriptValue> TScriptMemoryData::Value(int32_t Nr) const {
    auto Found = Values.find(Nr);
    if (Found == Values.end()) return std::nullopt;
    return Found->second;
}

std::optional<TScriptValue> TScriptMemoryData::LastValue() const {
    if (Values.empty()) return std::nullopt;
    // The map is ordered by value number, so its last entry has the highest.
    return Values.rbegin()->second;
}
