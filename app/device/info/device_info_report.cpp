// The device information report; see device_info_report.h.
#include "app/device/info/device_info_report.h"

#include <algorithm>
#include <array>

#include "app/device/editors/register_text.h"
#include "app/instrument/replies/reply_shape.h"

namespace {

// Turns the instrument's replies into report lines, and report lines into print commands.
// BuildDeviceInfoReport goes through its sections in a fixed order and puts every question through
// one TQuestions object, which checks a reply's shape before any column of it is read. That object
// remembers the first failure, so the later sections still run but get no values and send nothing.
// The sensor section needs both the voltages and the mask before it asks for single sensors. At
// the end the same failure flag sets Complete and adds the closing note.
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

// The position in this table is also the sensor's place in the "R166" mask and the number sent
// with "R161", so the order must not change. O2 at index 2 is asked as "R161 2" and takes its
// voltage from field 5, columns 41-48. SO2 and NO2 share field 0.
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
    // The width counts bytes, which equal columns because the text is CP1252. A label of 20
    // characters or more would run into its value or be cut.
    return Padded(Text, 20);
}

std::string Number(double Value, int Width, int Decimals) {
    std::string text = DecimalText(Value, Decimals);
    // Comparing first keeps the unsigned subtraction from wrapping. With width 6, 17 becomes four
    // blanks and "17"; a longer number is kept whole and pushes the rest of the line to the right.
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
    for (size_t F = 0; F < 8; ++F)
        if (!DecimalNumber(Reply.substr(F * 8, 8))) return false;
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
    // The length test comes first, so all three slices exist: "   12.34   0 259" gives 12.34, 0
    // and 259.
    return Reply.size() == 16 && DecimalNumber(Reply.substr(0, 8)) &&
           BlankPaddedNumber(Reply.substr(8, 4)) && BlankPaddedNumber(Reply.substr(12, 4));
}

// The questions of one report: after the first reply that is missing or
// garbled nothing more is asked, and every later value stays empty.
class TQuestions {
public:
    explicit TQuestions(const TDeviceInfoInputs& In) : In_(In) {}
    std::optional<std::string> Ask(const std::string& Command, bool (*Shape)(std::string_view)) {
        // A missing Ask function counts as a failed reply, because calling an empty std::function
        // would throw.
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
    // Held by reference, so the inputs must outlive this object.
    const TDeviceInfoInputs& In_;
    bool Failed_ = false;
};

// The entry of a list chosen by the digit in column Column of Reply,
// clamped to the list.
template <size_t N>
const char* Entry(const char* const (&List)[N], const std::string& Reply, size_t Column) {
    // Columns count from 1, entries from 0. A digit past the end takes the last entry: 3 in the
    // damping column gives index 2, "Hoch".
    const int32_t Index = std::clamp<int32_t>(FieldInt(Columns(Reply, Column, 1)), 0, N - 1);
    return List[Index];
}

void AddSettings(std::vector<std::string>& Out, const std::optional<std::string>& reply) {
    // These labels repeat those of the filled lines below in the same order; a line added or moved
    // there has to be changed here too, or the layout shifts when the reply is missing.
    const char* const Labels[] = {"Backlight",  "Tastenton",  "Drucker",       "P-D\xE4mpfung",
                                  "Eingabe",    "Zugmessung", "Brennwertber.", "Bezug O2",
                                  "NOx-Faktor", "mg-Anzeige"};
    if (!reply) {
        for (const char* label : Labels) Out.push_back(Label(label));
        return;
    }
    const std::string& R = *reply;
    Out.push_back(Label("Backlight") + IntToStrWidth(FieldInt(Columns(R, 1, 3)), 3) + " %");
    Out.push_back(Label("Tastenton") + Entry(kYesNo, R, 4));
    Out.push_back(Label("Drucker") + Entry(kPrinterTypes, R, 6));
    Out.push_back(Label("P-D\xE4mpfung") + Entry(kPressureDamping, R, 7));
    Out.push_back(Label("Eingabe") + Entry(kYesNo, R, 9));
    Out.push_back(Label("Zugmessung") + Entry(kYesNo, R, 19));
    Out.push_back(Label("Brennwertber.") + Entry(kYesNo, R, 20));
    // The field holds tenths of a percent: 30 prints as "3,0%". A negative value such as -10
    // selects the text instead of a number.
    const double O2 = FieldFloat(Columns(R, 10, 4));
    Out.push_back(Label("Bezug O2") + (O2 >= 0 ? DecimalText(O2 / 10, 1) + "%" : "Aus Brennstoff"));
    // Hundredths: 255 prints as "2,55".
    Out.push_back(Label("NOx-Faktor") + DecimalText(FieldFloat(Columns(R, 14, 3)) / 100, 2));
    Out.push_back(Label("mg-Anzeige") + Entry(kMgUnits, R, 17));
}

void AddSensors(std::vector<std::string>& Out, TQuestions& ask) {
    const std::optional<std::string> Temperature = ask.Ask("R158", IsTemperatureReply);
    Out.push_back(Padded("TK", 10) +
                  (Temperature ? Number(FieldFloat(Columns(*Temperature, 1, 8)), 6, 1) + " \xB0"
                                                                                         "C"
                               : std::string()));
    const std::optional<std::string> Voltages = ask.Ask("R152", IsVoltagesReply);
    std::optional<std::string> Fitted = ask.Ask("R166", IsSensorMaskReply);
    // Without the voltages the mask was not even sent, as the failure already stands; no sensor
    // line can be built from one of the two alone.
    if (!Voltages || !Fitted) return;
    // Fills a short mask up with unfitted sensors, "001" to "001000000", so the loop can index all
    // nine places.
    Fitted->resize(kSensors.size(), '0');
    for (size_t I = 0; I < kSensors.size(); ++I) {
        if ((*Fitted)[I] != '1') continue;
        const TSensor& Sensor = kSensors[I];
        const double Voltage =
            FieldFloat(Columns(*Voltages, static_cast<size_t>(Sensor.VoltageField) * 8 + 1, 8));
        const std::optional<std::string> R =
            ask.Ask("R161" + IntToStrWidth(static_cast<int32_t>(I), 2), IsSensorReply);
        // The voltage came with the earlier reply and is still shown, without value or state.
        // Going on would be pointless, since every further question now fails.
        if (!R) {
            Out.push_back(Padded(Sensor.Name, 10) + Number(Voltage, 6, 1) + " mV");
            return;
        }
        const double value = FieldFloat(Columns(*R, 1, 8));
        // Only the low byte is the error number: 259 & 0xFF is 3. A field of 256 therefore counts
        // as no error.
        const int32_t Error = FieldInt(Columns(*R, 9, 4)) & 0xFF;
        const int32_t StartError = FieldInt(Columns(*R, 13, 4)) & 0xFF;
        std::string Line = Padded(Sensor.Name, 10) + Number(Voltage, 6, 1) + " mV  " +
                           Number(value, 6, Sensor.Decimals) + " " + Padded(Sensor.Unit, 5);
        // A current error hides a start error: 3 and 5 print as "Fehler 3" alone.
        if (Error != 0)
            Line += " Fehler " + std::to_string(Error);
        else if (StartError != 0)
            Line += " Startfehler " + std::to_string(StartError);
        else
            Line += "  OK";
        Out.push_back(Line);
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
    TDeviceInfoReport Report;
    std::vector<std::string>& Out = Report.Lines;
    Out.push_back("Ger\xE4teinformationen QL730, aufgenommen " + in.TakenAt);
    Out.push_back("");
    // A statement of its own keeps "R001" ahead of "R005"; within one expression the operands of +
    // could be evaluated in either order.
    const std::string Device = Label("Ger\xE4t") + text("R001");
    Out.push_back(Device + " / " + text("R005"));
    Out.push_back(Label("Seriennummer") + text("R004"));
    Out.push_back(Label("Software Version") + text("R002"));
    Out.push_back(Label("Hersteller") + text("R007"));
    Out.push_back("");
    const std::optional<std::string> Clock = ask.Ask("R148", IsClockReply);
    // The reply has a two-digit year, so "261212083000" becomes "20261212083000". Without a
    // ClockText function this raw stamp is what the report shows.
    const std::string Stamp = Clock ? "20" + *Clock : std::string();
    Out.push_back(Label("Ger\xE4teuhr") + (Clock && in.ClockText ? in.ClockText(Stamp) : Stamp));
    Out.push_back("");
    Out.push_back(Label("Ger\xE4teeinstellungen"));
    AddSettings(Out, ask.Ask("R125", IsSettingsReply));
    Out.push_back("");
    Out.push_back("Sensorenbericht :");
    AddSensors(Out, ask);
    if (ask.Failed()) {
        Report.Complete = false;
        Out.push_back("");
        Out.push_back(DeviceInfoIncompleteText);
    }
    return Report;
}

std::vector<std::string> DeviceInfoPrintLines(const std::vector<std::string>& Lines,
                                              bool Complete) {
    std::vector<std::string> Print{"TIQL730 Ger\xE4teinfo", "ZE010   Courier New"};
    if (!Complete) {
        Print.push_back(std::string("T+") + DeviceInfoIncompleteText);
        Print.push_back("NL");
    }
    // An empty line still yields "T+" and "NL", which keeps the blank lines between the sections.
    for (const std::string& Line : Lines) {
        Print.push_back("T+" + Line);
        Print.push_back("NL");
    }
    return Print;
}
