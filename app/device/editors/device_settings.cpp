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
#include "app/device/editors/device_messages.h"
#include "app/device/editors/register_text.h"
#include "app/device/editors/table_file.h"
#include "app/instrument/replies/reply_shape.h"

namespace {

// Edits the instrument's settings in a form, with TDeviceSettings as the common shape between the
// controls, the instrument's text and the adjustment file. Settings() collects the controls and
// SetSettings() fills them; ReadFromDevice and WriteToDevice connect them to the link,
// LoadAdjustmentFile and SaveAdjustmentFile to a file. Input is checked before anything changes: a
// read fills the setting controls only after all its replies have passed, and a write opens its
// transfer only once the values and the PC's year are accepted. Timer1 only clears the clock label
// and rests during an exchange.
QPointer<TFormadjust> AdjustForm;

// Counted in ticks of Timer1, which come once a second.
constexpr int32_t kClockShowSeconds = 10;

std::string Flag(bool On) {
    return On ? "1" : "0";
}

}  // namespace

// Twelve digits follow "W148", two for each field: the year 2024 goes out as 24 and month 3 as 03.
// The year must lie in 2000..2099 to fit, which WriteToDevice checks beforehand.
std::string ClockWriteCommand(TDateTime Now) {
    const TCalendarDate Date = DecodeDate(Now);
    const TTimeOfDay Time = DecodeTime(Now);
    return "W148" + IntToZeroStr(Date.Year - 2000, 2) + IntToZeroStr(Date.Month, 2) +
           IntToZeroStr(Date.Day, 2) + IntToZeroStr(Time.Hour, 2) + IntToZeroStr(Time.Minute, 2) +
           IntToZeroStr(Time.Second, 2);
}

// Expects a four-digit year, then month, day, hour, minute and second with two digits each, and
// puts the day first for display. A shorter text is returned unchanged; characters after the
// fourteenth are dropped.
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

    // Each column of controls has its own next free row, which Place moves on by 36, so the order
    // of the Place calls is the order on screen. The seventh row of G1 starts at 28 + 6 * 36 = 244
    // and ends at 266, inside the group's height of 292.
    int Row1 = 28, Row2 = 28;
    // A list's label is named after the list, so the language texts reach it.
    auto Place = [](QWidget* Group, int& Row, const char* Caption, QWidget* Control) {
        if (Caption) {
            auto* Label = new QLabel(Cp1252ToQString(Caption), Group);
            // The object name must be set before Place is called. The prefix "Edit" or the first
            // two letters are replaced: EditNoxFaktor gives LabelNoxFaktor and cbPrinter gives
            // LabelPrinter.
            const QString Name = Control->objectName();
            Label->setObjectName(QStringLiteral("Label") +
                                 Name.mid(Name.startsWith(QLatin1String("Edit")) ? 4 : 2));
            Label->setGeometry(10, Row, 128, 22);
        }
        // The controls are created without a parent; from here on the group owns and deletes them.
        Control->setParent(Group);
        Control->setGeometry(Caption ? 140 : 10, Row, Caption ? 100 : 230, 22);
        Row += 36;
    };
    auto Combo = [](const char* Name, std::initializer_list<const char*> Items) {
        auto* Box = new QComboBox;
        Box->setObjectName(QString::fromLatin1(Name));
        for (const char* Item : Items) Box->addItem(Cp1252ToQString(Item));
        return Box;
    };
    auto Check = [](const char* Name, const char* Caption) {
        auto* Box = new QCheckBox(Cp1252ToQString(Caption));
        Box->setObjectName(QString::fromLatin1(Name));
        return Box;
    };

    // The position in a list is the value of the setting, so "50 %" is 2. Reordering the items
    // would change the meaning of stored values.
    cbBacklight = Combo("cbBacklight", {"0 %", "25 %", "50 %", "75 %", "100 %"});
    Place(G1, Row1, "Display Beleuchtung", cbBacklight);
    cbKeyBeep = Check("cbKeyBeep", "Tastenton");
    Place(G1, Row1, nullptr, cbKeyBeep);
    cbStandby = Check("cbStandby", "Standby");
    Place(G1, Row1, nullptr, cbStandby);
    cbPrinter = Combo("cbPrinter", {"HP", "KVT"});
    Place(G1, Row1, "Drucker", cbPrinter);
    cbPdamping = Combo("cbPdamping", {"keine", "mittel", "langsam"});
    Place(G1, Row1, "D\xE4mpfung", cbPdamping);
    // The third entry is a placeholder until ReadFromDevice puts in the name the instrument
    // reports.
    Editsprache = Combo("Editsprache", {"Deutsch", "Englisch", "."});
    Place(G1, Row1, "Sprache", Editsprache);
    cbeingabe = Check("cbeingabe", "Eingabefunktionen");
    Place(G1, Row1, nullptr, cbeingabe);

    EditbezugO2 = Combo("EditbezugO2", {"Auto", "3", "5 ", "7", "11"});
    // Other values than the listed ones can be typed, which is why Settings() takes the text of
    // this list and not its index.
    EditbezugO2->setEditable(true);
    Place(G2, Row2, "O2 Bezug", EditbezugO2);
    EditNoxFaktor = new QLineEdit;
    EditNoxFaktor->setObjectName(QStringLiteral("EditNoxFaktor"));
    Place(G2, Row2, "NOx-Faktor", EditNoxFaktor);
    Editmg = Combo("Editmg", {"-", "mg/Nm3", "mg/MJ", "mg/kWh"});
    Place(G2, Row2, "Mg-Anzeige", Editmg);
    cbKndnr_tab = Check("cbKndnr_tab", "Kundenr. in Tabelle");
    Place(G2, Row2, nullptr, cbKndnr_tab);
    cbAbgasP = Check("cbAbgasP", "Zugmessung in Abgas");
    Place(G2, Row2, nullptr, cbAbgasP);
    cbBrennwert = Check("cbBrennwert", "Brennwertrechnung");
    Place(G2, Row2, nullptr, cbBrennwert);

    BuildCommandButtons(232, 344, "Texte aus dem Ger\xE4t laden",
                        "Ge\xE4nderte Texte in das Ger\xE4t speichern");

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
    InstallKeyPreview();
}

// Without a UserLevel callback the answer is no; only level 4 is accepted.
bool TFormadjust::MayEditTexts() const {
    return Context().UserLevel && Context().UserLevel() == 4;
}

// A transfer on the link blocks closing even if another window started it. Without a link the
// window can close.
bool TFormadjust::CanClose() const {
    return !(Context().Link && Context().Link->TransferActive());
}

// A list without a selection yields -1, and the two text fields are taken as typed. Nothing is
// checked here; for a write, EncodeSettingsText decides whether the values can be sent.
TDeviceSettings TFormadjust::Settings() const {
    TDeviceSettings S;
    S.Backlight = cbBacklight->currentIndex();
    S.KeyBeep = cbKeyBeep->isChecked();
    S.Standby = cbStandby->isChecked();
    S.Printer = cbPrinter->currentIndex();
    S.Damping = cbPdamping->currentIndex();
    S.Language = Editsprache->currentIndex();
    S.InputFunctions = cbeingabe->isChecked();
    S.O2Reference = QStringToCp1252(EditbezugO2->currentText());
    S.NoxFactor = QStringToCp1252(EditNoxFaktor->text());
    S.MgUnit = Editmg->currentIndex();
    S.CustomerNumber = cbKndnr_tab->isChecked();
    S.Draught = cbAbgasP->isChecked();
    S.Condensing = cbBrennwert->isChecked();
    return S;
}

void TFormadjust::SetSettings(const TDeviceSettings& S) {
    // An index outside a list leaves it without a selection, as a list does.
    auto Select = [](QComboBox* Box, int32_t Index) {
        Box->setCurrentIndex(Index >= 0 && Index < Box->count() ? Index : -1);
    };
    Select(cbBacklight, S.Backlight);
    cbKeyBeep->setChecked(S.KeyBeep);
    cbStandby->setChecked(S.Standby);
    Select(cbPrinter, S.Printer);
    Select(cbPdamping, S.Damping);
    Select(Editsprache, S.Language);
    cbeingabe->setChecked(S.InputFunctions);
    EditbezugO2->setCurrentText(Cp1252ToQString(S.O2Reference));
    EditNoxFaktor->setText(Cp1252ToQString(S.NoxFactor));
    Select(Editmg, S.MgUnit);
    cbKndnr_tab->setChecked(S.CustomerNumber);
    cbAbgasP->setChecked(S.Draught);
    cbBrennwert->setChecked(S.Condensing);
}

// Takes a stamp with a two-digit year, as the clock reply and the clock command carry it. The "20"
// in front makes the fourteen characters DefaultClockText needs. A ClockText callback in the
// context takes precedence over that default format.
void TFormadjust::ShowClock(const std::string& Stamp) {
    const std::string Full = "20" + Stamp;
    LabelTime->setText(
        Cp1252ToQString(Context().ClockText ? Context().ClockText(Full) : DefaultClockText(Full)));
    // Restarts the countdown, so a clock shown again stays for its full time.
    ClockTicks = kClockShowSeconds;
}

void TFormadjust::Timer1Timer() {
    // The timer also ticks with no clock on show; stopping at zero keeps the counter from running
    // negative.
    if (ClockTicks <= 0) return;
    if (--ClockTicks == 0) LabelTime->setText(QStringLiteral("-"));
}

void TFormadjust::FillValueLists() {
    // Each item is set in place, so the choice shown stays.
    auto Fill = [](QComboBox* Box, int Item, const std::string& Text) {
        if (Item < Box->count())
            Box->setItemText(Item, Cp1252ToQString(Text));
        else
            Box->addItem(Cp1252ToQString(Text));
    };
    // Kept and set again after the texts change, which also preserves -1 for no selection.
    const int damping = cbPdamping->currentIndex();
    Fill(cbPdamping, 0, LangText("@Ohne", "keine"));
    Fill(cbPdamping, 1, LangText("@Mittel", "mittel"));
    Fill(cbPdamping, 2, LangText("@Hoch", "langsam"));
    cbPdamping->setCurrentIndex(damping);
    // The third is the instrument's own name of its third language.
    Fill(Editsprache, 0, LangText("@Deutsch", "Deutsch"));
    Fill(Editsprache, 1, LangText("@Englisch", "Englisch"));
}

void TFormadjust::customEvent(QEvent* Event) {
    // These list items are filled by code, so a change of language has to renew them here. The
    // base class still receives the event afterwards.
    if (Event->type() == LanguageAppliedEvent()) FillValueLists();
    TDeviceEditor::customEvent(Event);
}

// Called right after BeginWindowTransfer has succeeded. When it returns true it has already ended
// the transfer, so the caller just leaves and must not end it again.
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
    if (StopAfterFailedOpen()) {
        TableDropped();
        return;
    }
    // No path returns between here and the restart at the end, so the timer cannot stay stopped.
    // The clock shown below starts its countdown only after the exchange.
    Timer1->stop();
    link.ClearInput();
    // A reply of the wrong shape fails the read as a time-out would.
    auto Ask = [this, &link](const char* Command, bool (*Shape)(std::string_view)) {
        return Send(Command) && (Shape(link.Reply()) || Garbled());
    };
    bool Whole = Ask("R148", IsClockReply);
    if (Whole) ShowClock(link.Reply());
    // Copied because the settings request that follows replaces link.Reply(). An empty text stands
    // for a failed or skipped language request and prevents the next one.
    const std::string language = Whole && Ask("R140", IsLanguageReply) ? link.Reply() : "";
    Whole = Whole && !language.empty() && Ask("R125", IsSettingsReply);
    // The controls change only when the whole exchange came through.
    if (Whole) {
        // The name of the third language starts at column 3 of the reply, after the two columns of
        // the language number.
        Editsprache->setItemText(2, Cp1252ToQString(Columns(language, 3, 30)));
        Editsprache->setCurrentIndex(FieldInt(Columns(language, 1, 2)));
        SetSettings(DecodeSettingsText(link.Reply()));
    }
    // The form counts as filled only if the transfer ended well; the port is closed in either
    // case.
    if (EndReadTransfer()) TableTaken();
    link.ClosePort();
    Timer1->start();
}

void TFormadjust::WriteToDevice() {
    // A busy link ends the call silently, ahead of the checks that can open a box.
    if (Context().Link && Context().Link->Busy()) return;
    if (!MayWrite()) return;
    const TLangMessage* Refusal = nullptr;
    // Refusal is dereferenced when no text comes back, so EncodeSettingsText has to set it each
    // time it refuses.
    const std::optional<std::string> settings = EncodeSettingsText(Settings(), &Refusal);
    if (!settings) {
        ErrorBox(Message(*Refusal));
        return;
    }
    // The instrument's clock counts years 2000..2099 in two digits; any other
    // year would widen the clock text.
    const TDateTime PcClock = Context().Now ? Context().Now() : Now();
    // The clock is taken once, so the year checked here is the year that is sent, even if midnight
    // passes in between.
    const int32_t year = DecodeDate(PcClock).Year;
    if (year < 2000 || year > 2099) {
        ErrorBox(Message(kPcDateMessage));
        return;
    }
    if (!BeginWindowTransfer("Adjust", 1, false)) return;
    TDeviceLink& link = Link();
    if (StopAfterFailedOpen()) return;
    Timer1->stop();
    const std::string Clock = ClockWriteCommand(PcClock);
    link.ClearInput();
    // Skips "W148" and leaves the twelve digits. The label shows the PC's clock before the
    // instrument has answered.
    ShowClock(Clock.substr(4));
    // The commands go out in the order clock, settings, W129, and the first failure keeps the
    // later ones from being sent.
    if (Send(Clock) && Send("W125" + *settings))
        Send(
            "W129"
            "274910");
    Timer1->start();
    EndWriteTransfer();
}

std::vector<std::string> TFormadjust::GetAsList() const {
    const TDeviceSettings S = Settings();
    return {std::to_string(S.Backlight),
            Flag(S.KeyBeep),
            Flag(S.Standby),
            std::to_string(S.Printer),
            std::to_string(S.Damping),
            std::to_string(S.Language),
            Flag(S.InputFunctions),
            S.O2Reference,
            S.NoxFactor,
            std::to_string(S.MgUnit),
            Flag(S.CustomerNumber),
            Flag(S.Draught),
            Flag(S.Condensing)};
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

// A file that cannot be read and one whose lines do not form valid settings end in the same error
// box, and the controls keep their values. The box is optional: without the callback the load
// fails silently.
void LoadAdjustmentFile(TFormadjust& Window, const std::string& FileName) {
    const auto Lines = ReadTableFile(FileName);
    const auto settings = Lines ? SettingsFileValues(*Lines) : std::nullopt;
    if (!settings) {
        if (Window.Context().ShowErrorBox) Window.Context().ShowErrorBox("Fehler Datei lesen");
        return;
    }
    Window.SetSettings(*settings);
    // Marks the form as filled, just as a successful read from the instrument does.
    Window.TableTaken();
}

void SaveAdjustmentFile(TFormadjust& Window, const std::string& FileName) {
    if (!WriteTableFile(FileName, Window.GetAsList()) && Window.Context().ShowErrorBox)
        Window.Context().ShowErrorBox("Fehler Datei schreiben");
}

// Brings up the one settings window kept in AdjustForm. With ReadNow false it opens without a
// read, so the controls stay as they are until the user reads or loads a file.
TFormadjust* ShowDeviceSettings(QMdiArea* Area, const TDeviceWindowContext& Context, bool ReadNow) {
    TFormadjust* Form = ShowSingleEditor(AdjustForm, Area, Context);
    if (ReadNow) Form->BtRefreshClick();
    return Form;
}
