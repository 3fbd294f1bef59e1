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
        const size_t End = Rest_.find(';');
        std::string_view Field = Rest_.substr(0, End);
        Rest_ = End == std::string_view::npos ? std::string_view() : Rest_.substr(End + 1);
        return Field;
    }

private:
    std::string_view Rest_;
};

int16_t SmallInt(std::string_view Text) {
    return static_cast<int16_t>(std::clamp<int32_t>(FieldInt(Text), INT16_MIN, INT16_MAX));
}

// The fields from ID on, each followed by ";".
std::string FieldsFromId(const TFuelRecord& F) {
    return std::to_string(F.ID) + ";" + F.Description + ";" + DecimalText(F.Co2Max, 1) + ";" +
           DecimalText(F.A2, 2) + ";" + DecimalText(F.B, 3) + ";" + DecimalText(F.RefO2, 1) + ";" +
           DecimalText(F.Vatr, 2) + ";" + DecimalText(F.Vaf, 2) + ";" + DecimalText(F.HU, 2) + ";" +
           std::to_string(F.Special) + ";";
}

}  // namespace

TFuelRecord ParseFuelLine(std::string_view Line) {
    TFieldReader Fields(Line);
    TFuelRecord F;
    F.N = SmallInt(Fields.Next());
    F.ID = FieldInt(Fields.Next());
    F.Description = std::string(Fields.Next().substr(0, FuelDescriptionLength));
    // A reply ends only at CR, so a line feed may sit inside a name; it would
    // split the fuel's line in a saved table file.
    std::replace_if(
        F.Description.begin(), F.Description.end(), [](char C) { return C == '\n' || C == '\r'; },
        ' ');
    for (double* Value : {&F.Co2Max, &F.A2, &F.B, &F.RefO2, &F.Vatr, &F.Vaf, &F.HU})
        *Value = FieldFloat(Fields.Next());
    F.Special = SmallInt(Fields.Next());
    return F;
}

std::optional<std::vector<TFuelRecord>> FuelFileRecords(const std::vector<std::string>& Lines) {
    // No fuel at all is a file cut to nothing: written, it would leave the
    // instrument without a fuel.
    if (Lines.empty()) return std::nullopt;
    std::vector<TFuelRecord> Fuels;
    Fuels.reserve(Lines.size());
    for (const std::string& line : Lines) {
        if (line.empty()) {
            Fuels.emplace_back();
            continue;
        }
        // A line of a file is a record line as the instrument sends one.
        std::optional<TFuelRecord> Fuel = FuelReply(line);
        if (!Fuel) return std::nullopt;
        Fuels.push_back(std::move(*Fuel));
    }
    return Fuels;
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
    const auto Value = BlankPaddedNumber(Text);
    if (!Value || *Value < INT16_MIN || *Value > INT16_MAX) return std::nullopt;
    return static_cast<int16_t>(*Value);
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
    size_t Separators = 0;
    for (char C : Reply) Separators += C == ';';
    if (Reply.empty() || Separators > kFuelFieldCount - 1) return std::nullopt;
    const size_t count = Separators + 1;
    std::string_view Fields[kFuelFieldCount];
    TFieldReader Reader(Reply);
    for (size_t K = 0; K < count; ++K) Fields[K] = Reader.Next();
    TFuelRecord F;
    const auto n = SmallNumber(Fields[0]);
    if (!n) return std::nullopt;
    F.N = *n;
    if (count > 1) {
        const auto Id = BlankPaddedNumber(Fields[1]);
        if (!Id) return std::nullopt;
        F.ID = *Id;
    }
    // A longer name is the instrument's; the table keeps its first 30.
    if (count > 2) F.Description = std::string(Fields[2].substr(0, FuelDescriptionLength));
    double* Values[] = {&F.Co2Max, &F.A2, &F.B, &F.RefO2, &F.Vatr, &F.Vaf, &F.HU};
    for (size_t K = 0; K < std::size(Values) && 3 + K < count; ++K) {
        const auto Value = DecimalNumber(Fields[3 + K]);
        if (!Value) return std::nullopt;
        *Values[K] = *Value;
    }
    if (count > 10) {
        const auto special = SmallNumber(Fields[10]);
        if (!special) return std::nullopt;
        F.Special = *special;
    }
    return F;
}
