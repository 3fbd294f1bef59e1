// The device information report; see device_info_report.h.
#include "app/device/info/device_info_report.h"

#include <algorithm>
#include <array>

#include "app/device/editors/register_text.h"
#include "app/instrument/replies/reply_shape.h"

namespace {

const char* const kYesNo[] = {"Nein", "Ja"};
const char* const kPrinterTypes[] = {"HP", "KVT"};
const char* const kPressureDamping[] = {"Ohne", "Mittel", "Hoch"};
const char* const kMgUnits[] = {"-", "mg/Nm3", "mg/MJ", "mg/kWh"};

struct TSensor {
    const char* Name;
    const char* Unit;
    int Decimals;
    int VoltageField;  // 8-character field of the "R152" reply
};

const std::array<TSensor, 9> kSensors = {{
    {"TVL",
     "\xB0"
     "C",
     1, 6},
    {"TG",
     "\xB0"
     "C",
     1, 7},
    {"O2", "V%", 1, 5},
    {"CO", "ppm", 0, 1},
    {"COb", "-", 0, 4},
    {"NO", "ppm", 0, 3},
    {"P", "mbar", 2, 2},
    {"SO2", "ppm", 0, 0},
    {"NO2", "ppm", 0, 0},
}};

// The text filled with blanks to Width, or cut to it.
std::string Padded(std::string Text, size_t Width) {
    Text.resize(Width, ' ');
    return Text;
}

std::string Label(const char* Text) {
    return Padded(Text, 20);
}

std::string Number(double Value, int Width, int Decimals) {
    std::string text = DecimalText(Value, Decimals);
    if (text.size() < static_cast<size_t>(Width)) text.insert(0, Width - text.size(), ' ');
    return text;
}

// Longest text register reply taken (name, serial number, version, maker).
constexpr size_t kMaxTextReply = 64;

bool IsTextReply(std::string_view Reply) {
    return IsPlainText(Reply, kMaxTextReply);
}
// "R158": a temperature in columns 1-8; a shorter reply is the number alone.
bool IsTemperatureReply(std::string_view Reply) {
    return !Reply.empty() && Reply.size() <= 8 && DecimalNumber(Reply).has_value();
}
// "R152": eight 8-character voltage fields.
bool IsVoltagesReply(std::string_view Reply) {
    if (Reply.size() != 64) return false;
    for (size_t f = 0; f < 8; ++f)
        if (!DecimalNumber(Reply.substr(f * 8, 8))) return false;
    return true;
}
// "R166": one "0" or "1" per sensor, from the first; the sensors a shorter
// mask leaves out are not fitted.
bool IsSensorMaskReply(std::string_view Reply) {
    return !Reply.empty() && Reply.size() <= kSensors.size() &&
           Reply.find_first_not_of("01") == std::string_view::npos;
}
// "R161": the value in 8 columns, the error and the start error in 4 each.
bool IsSensorReply(std::string_view Reply) {
    return Reply.size() == 16 && DecimalNumber(Reply.substr(0, 8)) &&
           BlankPaddedNumber(Reply.substr(8, 4)) && BlankPaddedNumber(Reply.substr(12, 4));
}

// The questions of one report: after the first reply that is missing or
// garbled nothing more is asked, and every later value stays empty.
class TQuestions {
public:
    explicit TQuestions(const TDeviceInfoInputs& In) : In_(In) {}
    std::optional<std::string> Ask(const std::string& Command, bool (*Shape)(std::string_view)) {
        if (Failed_ || !In_.Ask) return Fail();
        std::optional<std::string> reply = In_.Ask(Command);
        if (!reply || !Shape(*reply)) return Fail();
        return reply;
    }
    bool Failed() const { return Failed_; }

private:
    std::optional<std::string> Fail() {
        Failed_ = true;
        return std::nullopt;
    }
    const TDeviceInfoInputs& In_;
    bool Failed_ = false;
};

// The entry of a list chosen by the digit in column Column of Reply,
// clamped to the list.
template <size_t N>
const char* Entry(const char* const (&List)[N], const std::string& Reply, size_t Column) {
    const int32_t index = std::clamp<int32_t>(FieldInt(Columns(Reply, Column, 1)), 0, N - 1);
    return List[index];
}

void AddSettings(std::vector<std::string>& out, const std::optional<std::string>& reply) {
    const char* const labels[] = {"Backlight",  "Tastenton",  "Drucker",       "P-D\xE4mpfung",
                                  "Eingabe",    "Zugmessung", "Brennwertber.", "Bezug O2",
                                  "NOx-Faktor", "mg-Anzeige"};
    if (!reply) {
        for (const char* label : labels) out.push_back(Label(label));
        return;
    }
    const std::string& r = *reply;
    out.push_back(Label("Backlight") + IntToStrWidth(FieldInt(Columns(r, 1, 3)), 3) + " %");
    out.push_back(Label("Tastenton") + Entry(kYesNo, r, 4));
    out.push_back(Label("Drucker") + Entry(kPrinterTypes, r, 6));
    out.push_back(Label("P-D\xE4mpfung") + Entry(kPressureDamping, r, 7));
    out.push_back(Label("Eingabe") + Entry(kYesNo, r, 9));
    out.push_back(Label("Zugmessung") + Entry(kYesNo, r, 19));
    out.push_back(Label("Brennwertber.") + Entry(kYesNo, r, 20));
    const double o2 = FieldFloat(Columns(r, 10, 4));
    out.push_back(Label("Bezug O2") + (o2 >= 0 ? DecimalText(o2 / 10, 1) + "%" : "Aus Brennstoff"));
    out.push_back(Label("NOx-Faktor") + DecimalText(FieldFloat(Columns(r, 14, 3)) / 100, 2));
    out.push_back(Label("mg-Anzeige") + Entry(kMgUnits, r, 17));
}

void AddSensors(std::vector<std::string>& out, TQuestions& ask) {
    const std::optional<std::string> temperature = ask.Ask("R158", IsTemperatureReply);
    out.push_back(Padded("TK", 10) +
                  (temperature ? Number(FieldFloat(Columns(*temperature, 1, 8)), 6, 1) + " \xB0"
                                                                                         "C"
                               : std::string()));
    const std::optional<std::string> voltages = ask.Ask("R152", IsVoltagesReply);
    std::optional<std::string> fitted = ask.Ask("R166", IsSensorMaskReply);
    if (!voltages || !fitted) return;
    fitted->resize(kSensors.size(), '0');
    for (size_t i = 0; i < kSensors.size(); ++i) {
        if ((*fitted)[i] != '1') continue;
        const TSensor& sensor = kSensors[i];
        const double voltage =
            FieldFloat(Columns(*voltages, static_cast<size_t>(sensor.VoltageField) * 8 + 1, 8));
        const std::optional<std::string> r =
            ask.Ask("R161" + IntToStrWidth(static_cast<int32_t>(i), 2), IsSensorReply);
        if (!r) {
            out.push_back(Padded(sensor.Name, 10) + Number(voltage, 6, 1) + " mV");
            return;
        }
        const double value = FieldFloat(Columns(*r, 1, 8));
        const int32_t error = FieldInt(Columns(*r, 9, 4)) & 0xFF;
        const int32_t startError = FieldInt(Columns(*r, 13, 4)) & 0xFF;
        std::string line = Padded(sensor.Name, 10) + Number(voltage, 6, 1) + " mV  " +
                           Number(value, 6, sensor.Decimals) + " " + Padded(sensor.Unit, 5);
        if (error != 0)
            line += " Fehler " + std::to_string(error);
        else if (startError != 0)
            line += " Startfehler " + std::to_string(startError);
        else
            line += "  OK";
        out.push_back(line);
    }
}

}  // namespace

const char* const DeviceInfoIncompleteText =
    "Die Ger\xE4teinformationen sind unvollst\xE4ndig: das Ger\xE4t hat nicht auf alle "
    "Fragen geantwortet.";

TDeviceInfoReport BuildDeviceInfoReport(const TDeviceInfoInputs& in) {
    TQuestions ask(in);
    auto text = [&ask](const char* command) {
        return ask.Ask(command, IsTextReply).value_or(std::string());
    };
    TDeviceInfoReport report;
    std::vector<std::string>& out = report.Lines;
    out.push_back("Ger\xE4teinformationen QL730, aufgenommen " + in.TakenAt);
    out.push_back("");
    const std::string device = Label("Ger\xE4t") + text("R001");
    out.push_back(device + " / " + text("R005"));
    out.push_back(Label("Seriennummer") + text("R004"));
    out.push_back(Label("Software Version") + text("R002"));
    out.push_back(Label("Hersteller") + text("R007"));
    out.push_back("");
    const std::optional<std::string> clock = ask.Ask("R148", IsClockReply);
    const std::string stamp = clock ? "20" + *clock : std::string();
    out.push_back(Label("Ger\xE4teuhr") + (clock && in.ClockText ? in.ClockText(stamp) : stamp));
    out.push_back("");
    out.push_back(Label("Ger\xE4teeinstellungen"));
    AddSettings(out, ask.Ask("R125", IsSettingsReply));
    out.push_back("");
    out.push_back("Sensorenbericht :");
    AddSensors(out, ask);
    if (ask.Failed()) {
        report.Complete = false;
        out.push_back("");
        out.push_back(DeviceInfoIncompleteText);
    }
    return report;
}

std::vector<std::string> DeviceInfoPrintLines(const std::vector<std::string>& Lines,
                                              bool Complete) {
    std::vector<std::string> print{"TIQL730 Ger\xE4teinfo", "ZE010   Courier New"};
    if (!Complete) {
        print.push_back(std::string("T+") + DeviceInfoIncompleteText);
        print.push_back("NL");
    }
    for (const std::string& line : Lines) {
        print.push_back("T+" + line);
        print.push_back("NL");
    }
    return print;
}
