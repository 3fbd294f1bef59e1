// Record lines and fuel commands; see fuel_record.h.
#include "app/device/fuel/fuel_record.h"

#include <algorithm>

#include "app/device/editors/register_text.h"
#include "app/instrument/replies/reply_shape.h"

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

std::optional<std::vector<TFuelRecord>> FuelFileRecords(const std::vector<std::string>& Lines) {
    std::vector<TFuelRecord> fuels;
    fuels.reserve(Lines.size());
    for (const std::string& line : Lines) {
        if (line.find('\0') != std::string::npos) return std::nullopt;
        fuels.push_back(ParseFuelLine(line));
    }
    return fuels;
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

namespace {

// Longest record line the instrument sends: eleven fields of a few
// characters and a name of at most 30.
constexpr size_t kMaxFuelReply = 200;
constexpr size_t kFuelFieldCount = 11;
constexpr size_t kMaxCountDigits = 5;

std::optional<int16_t> SmallNumber(std::string_view Text) {
    const auto value = BlankPaddedNumber(Text);
    if (!value || *value < INT16_MIN || *value > INT16_MAX) return std::nullopt;
    return static_cast<int16_t>(*value);
}

}  // namespace

std::optional<int32_t> FuelCountReply(std::string_view Reply) {
    const std::string_view count = Reply.substr(0, Reply.find(';'));
    if (count.empty() || count.size() > kMaxCountDigits || !IsDigits(count, count.size()) ||
        !IsPlainText(Reply, kMaxFuelReply))
        return std::nullopt;
    return BlankPaddedNumber(count);
}

std::optional<TFuelRecord> FuelReply(std::string_view Reply) {
    if (!IsPlainText(Reply, kMaxFuelReply)) return std::nullopt;
    if (!Reply.empty() && Reply.back() == ';') Reply.remove_suffix(1);
    // A line may end early: the fields it leaves out are 0 (a line of only
    // N, ID and name is a fuel); it may not hold more than the eleven.
    size_t separators = 0;
    for (char c : Reply) separators += c == ';';
    if (Reply.empty() || separators > kFuelFieldCount - 1) return std::nullopt;
    const size_t count = separators + 1;
    std::string_view fields[kFuelFieldCount];
    TFieldReader reader(Reply);
    for (size_t k = 0; k < count; ++k) fields[k] = reader.Next();
    TFuelRecord f;
    const auto n = SmallNumber(fields[0]);
    if (!n) return std::nullopt;
    f.N = *n;
    if (count > 1) {
        const auto id = BlankPaddedNumber(fields[1]);
        if (!id) return std::nullopt;
        f.ID = *id;
    }
    // A longer name is the instrument's; the table keeps its first 30.
    if (count > 2) f.Description = std::string(fields[2].substr(0, FuelDescriptionLength));
    double* values[] = {&f.Co2Max, &f.A2, &f.B, &f.RefO2, &f.Vatr, &f.Vaf, &f.HU};
    for (size_t k = 0; k < std::size(values) && 3 + k < count; ++k) {
        const auto value = DecimalNumber(fields[3 + k]);
        if (!value) return std::nullopt;
        *values[k] = *value;
    }
    if (count > 10) {
        const auto special = SmallNumber(fields[10]);
        if (!special) return std::nullopt;
        f.Special = *special;
    }
    return f;
}
