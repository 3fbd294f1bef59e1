// The device information report; see device_info_report.h.
#include "app/device/info/device_info_report.h"

#include <algorithm>
#include <array>

#include "app/device/editors/register_text.h"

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

// The entry of a list chosen by the number in column Column of Reply,
// clamped to the list.
template <size_t N>
const char* Entry(const char* const (&List)[N], const std::string& Reply, size_t Column) {
    const int32_t index = std::clamp<int32_t>(FieldInt(Columns(Reply, Column, 1)), 0, N - 1);
    return List[index];
}

void AddSettings(std::vector<std::string>& out, const std::string& r) {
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

void AddSensors(std::vector<std::string>& out, const TDeviceInfoInputs& in) {
    out.push_back(Padded("TK", 10) + Number(FieldFloat(Columns(in.Ask("R158"), 1, 8)), 6, 1) +
                  " \xB0"
                  "C");
    const std::string voltages = in.Ask("R152");
    const std::string fitted = Padded(in.Ask("R166"), kSensors.size());
    for (size_t i = 0; i < kSensors.size(); ++i) {
        if (fitted[i] != '1') continue;
        const TSensor& sensor = kSensors[i];
        const double voltage =
            FieldFloat(Columns(voltages, static_cast<size_t>(sensor.VoltageField) * 8 + 1, 8));
        const std::string r = in.Ask("R161" + IntToStrWidth(static_cast<int32_t>(i), 2));
        const double value = FieldFloat(Columns(r, 1, 8));
        const int32_t error = FieldInt(Columns(r, 9, 4)) & 0xFF;
        const int32_t startError = FieldInt(Columns(r, 13, 4)) & 0xFF;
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

std::vector<std::string> BuildDeviceInfoReport(const TDeviceInfoInputs& in) {
    std::vector<std::string> out;
    out.push_back("Ger\xE4teinformationen QL730, aufgenommen " + in.TakenAt);
    out.push_back("");
    const std::string device = Label("Ger\xE4t") + in.Ask("R001");
    out.push_back(device + " / " + in.Ask("R005"));
    out.push_back(Label("Seriennummer") + in.Ask("R004"));
    out.push_back(Label("Software Version") + in.Ask("R002"));
    out.push_back(Label("Hersteller") + in.Ask("R007"));
    out.push_back("");
    const std::string stamp = "20" + in.Ask("R148");
    out.push_back(Label("Ger\xE4teuhr") + (in.ClockText ? in.ClockText(stamp) : stamp));
    out.push_back("");
    out.push_back(Label("Ger\xE4teeinstellungen"));
    AddSettings(out, in.Ask("R125"));
    out.push_back("");
    out.push_back("Sensorenbericht :");
    AddSensors(out, in);
    return out;
}

std::vector<std::string> DeviceInfoPrintLines(const std::vector<std::string>& Lines) {
    std::vector<std::string> print{"TIQL730 Ger\xE4teinfo", "ZE010   Courier New"};
    for (const std::string& line : Lines) {
        print.push_back("T+" + line);
        print.push_back("NL");
    }
    return print;
}
