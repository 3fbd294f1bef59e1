// Record lines and fuel commands; see fuel_record.h.
#include "app/device/fuel/fuel_record.h"

#include <algorithm>

#include "app/device/editors/register_text.h"

namespace {

// The fields of a ";"-separated line; fields past the end are empty.
class TFieldReader {
public:
    explicit TFieldReader(std::string_view Line) : Rest_(Line) {}
    std::string_view Next() {
        const size_t end = Rest_.find(';');
        std::string_view field = Rest_.substr(0, end);
        Rest_ = end == std::string_view::npos ? std::string_view() : Rest_.substr(end + 1);
        return field;
    }

private:
    std::string_view Rest_;
};

int16_t SmallInt(std::string_view Text) {
    return static_cast<int16_t>(std::clamp<int32_t>(FieldInt(Text), INT16_MIN, INT16_MAX));
}

// The fields from ID on, each followed by ";".
std::string FieldsFromId(const TFuelRecord& f) {
    return std::to_string(f.ID) + ";" + f.Description + ";" + DecimalText(f.Co2Max, 1) + ";" +
           DecimalText(f.A2, 2) + ";" + DecimalText(f.B, 3) + ";" + DecimalText(f.RefO2, 1) + ";" +
           DecimalText(f.Vatr, 2) + ";" + DecimalText(f.Vaf, 2) + ";" + DecimalText(f.HU, 2) + ";" +
           std::to_string(f.Special) + ";";
}

}  // namespace

TFuelRecord ParseFuelLine(std::string_view Line) {
    TFieldReader fields(Line);
    TFuelRecord f;
    f.N = SmallInt(fields.Next());
    f.ID = FieldInt(fields.Next());
    f.Description = std::string(fields.Next().substr(0, FuelDescriptionLength));
    // A reply ends only at CR, so a line feed may sit inside a name; it would
    // split the fuel's line in a saved table file.
    std::replace_if(
        f.Description.begin(), f.Description.end(), [](char c) { return c == '\n' || c == '\r'; },
        ' ');
    for (double* value : {&f.Co2Max, &f.A2, &f.B, &f.RefO2, &f.Vatr, &f.Vaf, &f.HU})
        *value = FieldFloat(fields.Next());
    f.Special = SmallInt(fields.Next());
    return f;
}

std::string FuelLine(const TFuelRecord& Fuel) {
    std::string line = std::to_string(Fuel.N) + ";" + FieldsFromId(Fuel);
    line.pop_back();  // no ";" after the last field
    return line;
}

std::string FuelReadCommand(int Number) {
    return "R401" + IntToZeroStr(Number, 2);
}

std::string FuelWriteCommand(int Number, const TFuelRecord& Fuel) {
    return "W401" + std::to_string(Number) + ";" + FieldsFromId(Fuel);
}

std::string FuelCountCommand(int Count) {
    return "W402" + std::to_string(Count) + ";X;X;";
}

int32_t FuelCountOfReply(std::string_view Reply) {
    return FieldInt(TFieldReader(Reply).Next());
}
