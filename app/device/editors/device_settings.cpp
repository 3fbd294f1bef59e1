// The device settings editor. The settings text is built before the write
// starts, so a value that does not fit its column stops the write with an
// error box and the instrument never receives a shifted text.
#include "app/device/editors/device_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "app/base/dialogs/language_event.h"
#include "app/device/editors/register_text.h"
#include "app/device/editors/table_file.h"
#include "app/instrument/replies/reply_shape.h"

namespace {

QPointer<TFormadjust> AdjustForm;

constexpr int32_t kClockShowSeconds = 10;

std::string Flag(bool On) {
    return On ? "1" : "0";
}

}  // namespace

std::string ClockWriteCommand(TDateTime Now) {
    const TCalendarDate date = DecodeDate(Now);
    const TTimeOfDay time = DecodeTime(Now);
    return "W148" + IntToZeroStr(date.Year - 2000, 2) + IntToZeroStr(date.Month, 2) +
           IntToZeroStr(date.Day, 2) + IntToZeroStr(time.Hour, 2) + IntToZeroStr(time.Minute, 2) +
           IntToZeroStr(time.Second, 2);
}

std::string DefaultClockText(const std::string& Stamp) {
    if (Stamp.size() < 14) return Stamp;
    return Stamp.substr(6, 2) + "." + Stamp.substr(4, 2) + "." + Stamp.substr(0, 4) + " " +
           Stamp.substr(8, 2) + ":" + Stamp.substr(10, 2) + ":" + Stamp.substr(12, 2);
}

TFormadjust::TFormadjust(const TDeviceWindowContext& Context, QWidget* Parent)
    : TDeviceEditor(Context, QStringLiteral("Einstellungen"), QStringLiteral("Adjustments"),
                    Parent) {
    setObjectName(QStringLiteral("Formadjust"));
    setFixedSize(528, 384);

    LabelTime = new QLabel(QStringLiteral("-"), this);
    LabelTime->setObjectName(QStringLiteral("LabelTime"));
    LabelTime->setAlignment(Qt::AlignCenter);
    LabelTime->setGeometry(8, 8, 512, 20);

    G1 = new QGroupBox(Cp1252ToQString("Ger\xE4t"), this);
    G1->setObjectName(QStringLiteral("G1"));
    G1->setGeometry(8, 36, 252, 292);
    G2 = new QGroupBox(Cp1252ToQString("Messung"), this);
    G2->setObjectName(QStringLiteral("G2"));
    G2->setGeometry(268, 36, 252, 292);

    int row1 = 28, row2 = 28;
    // A list's label is named after the list, so the language texts reach it.
    auto place = [](QWidget* group, int& row, const char* caption, QWidget* control) {
        if (caption) {
            auto* label = new QLabel(Cp1252ToQString(caption), group);
            const QString name = control->objectName();
            label->setObjectName(QStringLiteral("Label") +
                                 name.mid(name.startsWith(QLatin1String("Edit")) ? 4 : 2));
            label->setGeometry(10, row, 128, 22);
        }
        control->setParent(group);
        control->setGeometry(caption ? 140 : 10, row, caption ? 100 : 230, 22);
        row += 36;
    };
    auto combo = [](const char* name, std::initializer_list<const char*> items) {
        auto* box = new QComboBox;
        box->setObjectName(QString::fromLatin1(name));
        for (const char* item : items) box->addItem(Cp1252ToQString(item));
        return box;
    };
    auto check = [](const char* name, const char* caption) {
        auto* box = new QCheckBox(Cp1252ToQString(caption));
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };

    cbBacklight = combo("cbBacklight", {"0 %", "25 %", "50 %", "75 %", "100 %"});
    place(G1, row1, "Display Beleuchtung", cbBacklight);
    cbKeyBeep = check("cbKeyBeep", "Tastenton");
    place(G1, row1, nullptr, cbKeyBeep);
    cbStandby = check("cbStandby", "Standby");
    place(G1, row1, nullptr, cbStandby);
    cbPrinter = combo("cbPrinter", {"HP", "KVT"});
    place(G1, row1, "Drucker", cbPrinter);
    cbPdamping = combo("cbPdamping", {"keine", "mittel", "langsam"});
    place(G1, row1, "D\xE4mpfung", cbPdamping);
    Editsprache = combo("Editsprache", {"Deutsch", "Englisch", "."});
    place(G1, row1, "Sprache", Editsprache);
    cbeingabe = check("cbeingabe", "Eingabefunktionen");
    place(G1, row1, nullptr, cbeingabe);

    EditbezugO2 = combo("EditbezugO2", {"Auto", "3", "5 ", "7", "11"});
    EditbezugO2->setEditable(true);
    place(G2, row2, "O2 Bezug", EditbezugO2);
    EditNoxFaktor = new QLineEdit;
    EditNoxFaktor->setObjectName(QStringLiteral("EditNoxFaktor"));
    place(G2, row2, "NOx-Faktor", EditNoxFaktor);
    Editmg = combo("Editmg", {"-", "mg/Nm3", "mg/MJ", "mg/kWh"});
    place(G2, row2, "Mg-Anzeige", Editmg);
    cbKndnr_tab = check("cbKndnr_tab", "Kundenr. in Tabelle");
    place(G2, row2, nullptr, cbKndnr_tab);
    cbAbgasP = check("cbAbgasP", "Zugmessung in Abgas");
    place(G2, row2, nullptr, cbAbgasP);
    cbBrennwert = check("cbBrennwert", "Brennwertrechnung");
    place(G2, row2, nullptr, cbBrennwert);

    BuildCommandButtons(232, 344, "Texte aus dem Ger\xE4t laden",
                        "Ge\xE4nderte Texte in das Ger\xE4t speichern");

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
    InstallKeyPreview();
}

bool TFormadjust::MayEditTexts() const {
    return Context().UserLevel && Context().UserLevel() == 4;
}

bool TFormadjust::CanClose() const {
    return !(Context().Link && Context().Link->TransferActive());
}

TDeviceSettings TFormadjust::Settings() const {
    TDeviceSettings s;
    s.Backlight = cbBacklight->currentIndex();
    s.KeyBeep = cbKeyBeep->isChecked();
    s.Standby = cbStandby->isChecked();
    s.Printer = cbPrinter->currentIndex();
    s.Damping = cbPdamping->currentIndex();
    s.Language = Editsprache->currentIndex();
    s.InputFunctions = cbeingabe->isChecked();
    s.O2Reference = QStringToCp1252(EditbezugO2->currentText());
    s.NoxFactor = QStringToCp1252(EditNoxFaktor->text());
    s.MgUnit = Editmg->currentIndex();
    s.CustomerNumber = cbKndnr_tab->isChecked();
    s.Draught = cbAbgasP->isChecked();
    s.Condensing = cbBrennwert->isChecked();
    return s;
}

void TFormadjust::SetSettings(const TDeviceSettings& s) {
    // An index outside a list leaves it without a selection, as a list does.
    auto select = [](QComboBox* box, int32_t index) {
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
    };
    select(cbBacklight, s.Backlight);
    cbKeyBeep->setChecked(s.KeyBeep);
    cbStandby->setChecked(s.Standby);
    select(cbPrinter, s.Printer);
    select(cbPdamping, s.Damping);
    select(Editsprache, s.Language);
    cbeingabe->setChecked(s.InputFunctions);
    EditbezugO2->setCurrentText(Cp1252ToQString(s.O2Reference));
    EditNoxFaktor->setText(Cp1252ToQString(s.NoxFactor));
    select(Editmg, s.MgUnit);
    cbKndnr_tab->setChecked(s.CustomerNumber);
    cbAbgasP->setChecked(s.Draught);
    cbBrennwert->setChecked(s.Condensing);
}

void TFormadjust::ShowClock(const std::string& Stamp) {
    const std::string full = "20" + Stamp;
    LabelTime->setText(
        Cp1252ToQString(Context().ClockText ? Context().ClockText(full) : DefaultClockText(full)));
    ClockTicks = kClockShowSeconds;
}

void TFormadjust::Timer1Timer() {
    if (ClockTicks <= 0) return;
    if (--ClockTicks == 0) LabelTime->setText(QStringLiteral("-"));
}

void TFormadjust::FillValueLists() {
    // Each item is set in place, so the choice shown stays.
    auto fill = [](QComboBox* box, int item, const std::string& text) {
        if (item < box->count())
            box->setItemText(item, Cp1252ToQString(text));
        else
            box->addItem(Cp1252ToQString(text));
    };
    const int damping = cbPdamping->currentIndex();
    fill(cbPdamping, 0, LangText("@Ohne", "keine"));
    fill(cbPdamping, 1, LangText("@Mittel", "mittel"));
    fill(cbPdamping, 2, LangText("@Hoch", "langsam"));
    cbPdamping->setCurrentIndex(damping);
    // The third is the instrument's own name of its third language.
    fill(Editsprache, 0, LangText("@Deutsch", "Deutsch"));
    fill(Editsprache, 1, LangText("@Englisch", "Englisch"));
}

void TFormadjust::customEvent(QEvent* Event) {
    if (Event->type() == LanguageAppliedEvent()) FillValueLists();
    TDeviceEditor::customEvent(Event);
}

bool TFormadjust::StopAfterFailedOpen() {
    // The link has reported the port; nothing was exchanged, so the clock
    // label and the controls keep what they show and no second box follows.
    if (!Link().LinkError()) return false;
    EndWindowTransfer();
    return true;
}

void TFormadjust::ReadFromDevice() {
    FillValueLists();

    if (!BeginWindowTransfer("Adjust", 10)) return;
    TDeviceLink& link = Link();
    if (StopAfterFailedOpen()) return;
    Timer1->stop();
    link.ClearInput();
    // A reply of the wrong shape fails the read as a time-out would.
    auto ask = [this, &link](const char* command, bool (*shape)(std::string_view)) {
        return Send(command) && (shape(link.Reply()) || Garbled());
    };
    bool whole = ask("R148", IsClockReply);
    if (whole) ShowClock(link.Reply());
    const std::string language = whole && ask("R140", IsLanguageReply) ? link.Reply() : "";
    whole = whole && !language.empty() && ask("R125", IsSettingsReply);
    // The controls change only when the whole exchange came through.
    if (whole) {
        Editsprache->setItemText(2, Cp1252ToQString(Columns(language, 3, 30)));
        Editsprache->setCurrentIndex(FieldInt(Columns(language, 1, 2)));
        SetSettings(DecodeSettingsText(link.Reply()));
    }
    if (EndReadTransfer()) TableTaken();
    link.ClosePort();
    Timer1->start();
}

void TFormadjust::WriteToDevice() {
    if (Context().Link && Context().Link->Busy()) return;
    if (!MayWrite()) return;
    std::string error;
    const std::optional<std::string> settings = EncodeSettingsText(Settings(), &error);
    if (!settings) {
        ErrorBox(error);
        return;
    }
    // The instrument's clock counts years 2000..2099 in two digits; any other
    // year would widen the clock text.
    const TDateTime pcClock = Context().Now ? Context().Now() : Now();
    const int32_t year = DecodeDate(pcClock).Year;
    if (year < 2000 || year > 2099) {
        ErrorBox("Das Datum des PCs liegt nicht zwischen 2000 und 2099");
        return;
    }
    if (!BeginWindowTransfer("Adjust", 1, false)) return;
    TDeviceLink& link = Link();
    if (StopAfterFailedOpen()) return;
    Timer1->stop();
    const std::string clock = ClockWriteCommand(pcClock);
    link.ClearInput();
    ShowClock(clock.substr(4));
    if (Send(clock) && Send("W125" + *settings))
        Send(
            "W129"
            "274910");
    Timer1->start();
    EndWriteTransfer();
}

std::vector<std::string> TFormadjust::GetAsList() const {
    const TDeviceSettings s = Settings();
    return {std::to_string(s.Backlight),
            Flag(s.KeyBeep),
            Flag(s.Standby),
            std::to_string(s.Printer),
            std::to_string(s.Damping),
            std::to_string(s.Language),
            Flag(s.InputFunctions),
            s.O2Reference,
            s.NoxFactor,
            std::to_string(s.MgUnit),
            Flag(s.CustomerNumber),
            Flag(s.Draught),
            Flag(s.Condensing)};
}

void TFormadjust::SetFromList(std::vector<std::string> List) {
    SetSettings(SettingsFromLines(List));
}

void TFormadjust::LoadFromFile(const std::string& FileName) {
    LoadAdjustmentFile(*this, FileName);
}

void TFormadjust::SaveToFile(const std::string& FileName) {
    SaveAdjustmentFile(*this, FileName);
}

void LoadAdjustmentFile(TFormadjust& Window, const std::string& FileName) {
    const auto lines = ReadTableFile(FileName);
    const auto settings = lines ? SettingsFileValues(*lines) : std::nullopt;
    if (!settings) {
        if (Window.Context().ShowErrorBox) Window.Context().ShowErrorBox("Fehler Datei lesen");
        return;
    }
    Window.SetSettings(*settings);
    Window.TableTaken();
}

void SaveAdjustmentFile(TFormadjust& Window, const std::string& FileName) {
    if (!WriteTableFile(FileName, Window.GetAsList()) && Window.Context().ShowErrorBox)
        Window.Context().ShowErrorBox("Fehler Datei schreiben");
}

TFormadjust* ShowDeviceSettings(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow) {
    TFormadjust* form = ShowSingleEditor(AdjustForm, Area, Context);
    if (ReadNow) form->BtRefreshClick();
    return form;
}
