/*
 * Drives the settings editor against a simulated instrument and checks both ends: what the
 * controls show, and what the instrument was sent and now holds. The fixture loads the simulator
 * with a settings text and a language name, fixes the PC's clock and builds one window on the
 * shared context. Tests then read, edit controls, write or use table files, and compare the
 * command log, the simulator's state and the recorded message boxes. Failures come from commands
 * left unanswered, a link without a port, a transfer already running and malformed files; the
 * tests check that these leave the settings as they were.
 */
#include "app/device/editors/device_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>

#include "app/device/testing/editor_test_support.h"

namespace {

class DeviceSettings : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        sim_.WithInstrument([](TQl730Instrument& Ql) {
            // The 20 characters have fixed places. 100 is the backlight in percent; 1, 1, 0, 2, 1,
            // 1 are cbKeyBeep, cbStandby, cbPrinter, cbPdamping, Editsprache and cbeingabe; the
            // four characters "  30" are EditbezugO2 in tenths (3,0); 100 is EditNoxFaktor in
            // hundredths (1,00); 1, 0, 1, 0 are Editmg, cbKndnr_tab, cbAbgasP and cbBrennwert.
            Ql.State().Settings = "100110211  301001010";
            Ql.State().Registers["R140"] = "01Francais";
        });
        // Set before the window is built, because the editor copies the context: a clock put into
        // context_ later would not reach form_.
        context_.Now = [] { return *TryEncodeDateTime({2027, 3, 4}, {5, 6, 7, 0}); };
        form_ = std::make_unique<TFormadjust>(context_);
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down, since its copy of the context
        // holds a plain pointer to the link.
        form_.reset();
        EditorTest::TearDown();
    }
    std::unique_ptr<TFormadjust> form_;
};

TEST_F(DeviceSettings, ReadSetsTheControlsAndShowsTheClockForTenSeconds) {
    form_->ReadFromDevice();
    EXPECT_EQ(form_->cbBacklight->currentText(), QStringLiteral("100 %"));
    EXPECT_TRUE(form_->cbKeyBeep->isChecked());
    EXPECT_TRUE(form_->cbStandby->isChecked());
    EXPECT_EQ(form_->cbPrinter->currentText(), QStringLiteral("HP"));
    EXPECT_EQ(form_->cbPdamping->currentIndex(), 2);
    EXPECT_EQ(form_->Editsprache->currentIndex(), 1);
    // The reply was "01Francais": its first two characters are not part of the name that becomes
    // the third item.
    EXPECT_EQ(form_->Editsprache->itemText(2), QStringLiteral("Francais"));
    EXPECT_TRUE(form_->cbeingabe->isChecked());
    EXPECT_EQ(form_->EditbezugO2->currentText(), QStringLiteral("3,0%"));
    EXPECT_EQ(form_->EditNoxFaktor->text(), QStringLiteral("1,00"));
    EXPECT_EQ(form_->Editmg->currentText(), QStringLiteral("mg/Nm3"));
    EXPECT_FALSE(form_->cbKndnr_tab->isChecked());
    EXPECT_TRUE(form_->cbAbgasP->isChecked());
    EXPECT_FALSE(form_->cbBrennwert->isChecked());
    EXPECT_EQ(Commands(), (std::vector<std::string>{"R148", "R140", "R125"}));
    EXPECT_FALSE(link_->PortOpen());
    EXPECT_TRUE(boxes_.empty());

    EXPECT_EQ(form_->LabelTime->text(), QStringLiteral("12.12.2026 08:30:00"));
    // The tick handler is called directly, so no real seconds pass. Nine ticks leave the clock
    // standing and the tenth replaces it with "-".
    for (int Second = 0; Second < 9; ++Second) form_->Timer1Timer();
    EXPECT_EQ(form_->LabelTime->text(), QStringLiteral("12.12.2026 08:30:00"));
    form_->Timer1Timer();
    EXPECT_EQ(form_->LabelTime->text(), QStringLiteral("-"));
    EXPECT_EQ(form_->ClockTicks, 0);
}

TEST_F(DeviceSettings, EditThenWriteSetsClockAndSettings) {
    form_->ReadFromDevice();
    form_->cbBacklight->setCurrentIndex(1);
    form_->cbKeyBeep->setChecked(false);
    form_->EditbezugO2->setCurrentText(QStringLiteral("Auto"));
    form_->EditNoxFaktor->setText(QStringLiteral("1,25"));
    form_->cbBrennwert->setChecked(true);
    form_->WriteToDevice();
    const TQl730State state = SimState();
    EXPECT_TRUE(state.SettingsCommitted);
    // Each edit stays in its own columns: 25 % is padded to " 25", the key beep turns to 0, "Auto"
    // is sent as " -10", the factor 1,25 becomes 125 and the last digit turns to 1. The length
    // remains 20.
    EXPECT_EQ(state.Settings, " 25010211 -101251011");
    EXPECT_EQ(state.Clock, "270304050607");
    // The confirmation code has to be the last command, after the settings text it commits.
    EXPECT_EQ(Commands().back(), "W129274910");
    EXPECT_EQ(form_->LabelTime->text(), QStringLiteral("04.03.2027 05:06:07"));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(DeviceSettings, AValueThatWouldShiftTheTextIsRefusedBeforeAnyTraffic) {
    form_->ReadFromDevice();
    // The read has already filled the command log, so the test compares against this count instead
    // of expecting an empty log.
    const size_t Sent = Commands().size();
    form_->EditbezugO2->setCurrentText(QStringLiteral("100"));
    form_->WriteToDevice();
    // The first bad value is replaced by a good one, so that the second refusal can only come from
    // the factor: 10 in hundredths is 1000, four digits in a place for three.
    form_->EditbezugO2->setCurrentText(QStringLiteral("3"));
    form_->EditNoxFaktor->setText(QStringLiteral("10"));
    form_->WriteToDevice();
    EXPECT_EQ(Commands().size(), Sent);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].Kind, 'E');
    EXPECT_EQ(SimState().Settings, "100110211  301001010");
}

// The instrument's clock has a two-digit year: a PC clock outside 2000..2099
// would make the clock text longer and shift it, so nothing is sent.
TEST_F(DeviceSettings, APcClockOutsideTheInstrumentsCenturyIsRefused) {
    form_->ReadFromDevice();
    const size_t Sent = Commands().size();
    // 1999 and 2100 are the years just outside the range on either side.
    for (int Year : {1999, 1970, 2100}) {
        boxes_.clear();
        context_.Now = [Year] { return *TryEncodeDateTime({Year, 12, 31}, {23, 59, 59, 0}); };
        // A new window is needed for each year, because form_ still carries the clock it copied in
        // SetUp.
        TFormadjust Form(context_);
        Form.SetSettings(form_->Settings());
        // A window without a table may not write; marking one as taken lets the write get as far
        // as the check of the clock.
        Form.TableTaken();
        Form.WriteToDevice();
        EXPECT_EQ(Commands().size(), Sent) << Year;
        ASSERT_EQ(boxes_.size(), 1u) << Year;
        EXPECT_EQ(boxes_[0].Kind, 'E') << Year;
        EXPECT_FALSE(link_->TransferActive());
    }
    // The last year of the range still fits, as the two digits 99.
    EXPECT_EQ(ClockWriteCommand(*TryEncodeDateTime({2099, 1, 2}, {3, 4, 5, 0})),
              "W148990102030405");
}

TEST_F(DeviceSettings, TimeOutInTheMiddleOfTheReadKeepsTheControls) {
    form_->cbBacklight->setCurrentIndex(2);
    form_->EditNoxFaktor->setText(QStringLiteral("0,75"));
    LeaveUnanswered("R125");
    form_->ReadFromDevice();
    EXPECT_EQ(form_->cbBacklight->currentIndex(), 2);
    EXPECT_EQ(form_->EditNoxFaktor->text(), QStringLiteral("0,75"));
    // R140 had been answered before the time-out, yet the name is not shown: replies that came
    // earlier in a failed read do not reach the list.
    EXPECT_EQ(form_->Editsprache->itemText(2), QStringLiteral("."));
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));  // one message
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_TRUE(form_->isEnabled());
}

TEST_F(DeviceSettings, TimeOutInTheMiddleOfTheWriteCommitsNothing) {
    form_->ReadFromDevice();
    form_->cbPrinter->setCurrentIndex(1);
    // Only the sixth character differs from the text that was read, 0 to 1 for the printer. The
    // instrument does not answer this command, so the code that would commit it must not follow.
    LeaveUnanswered("W125100111211  301001010");
    form_->WriteToDevice();
    EXPECT_FALSE(WasSent("W129274910"));
    EXPECT_EQ(SimState().Settings, "100110211  301001010");
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));
}

// When the port does not open the exchange stops at once: the link has
// reported it, the clock label shows no made-up time and no second box
// follows.
TEST_F(DeviceSettings, APortThatDoesNotOpenStopsTheExchangeQuietly) {
    TDeviceLinkEnvironment Env;
    // An empty port description stands for an instrument that is not connected.
    Env.FindPort = [] { return TUsbComPort{}; };
    Env.ShowMessage = [this](ELinkMessageKind, const std::string& Text) {
        // The link's own messages get the kind L, which tells them from boxes the window itself
        // opens through the context.
        boxes_.push_back({'L', Text});
    };
    Env.PumpEvents = [] {};
    TDeviceLink NoPort(std::move(Env));
    TDeviceWindowContext Context = context_;
    Context.Link = &NoPort;
    TFormadjust Form(Context);
    Form.cbBacklight->setCurrentIndex(3);
    Form.EditNoxFaktor->setText(QStringLiteral("1,00"));
    for (auto Exchange : {&TFormadjust::ReadFromDevice, &TFormadjust::WriteToDevice}) {
        Form.TableTaken();  // the failed read drops it; the write needs one
        boxes_.clear();
        (Form.*Exchange)();
        EXPECT_EQ(Form.LabelTime->text(), QStringLiteral("-"));
        EXPECT_EQ(Form.ClockTicks, 0);
        EXPECT_EQ(Form.cbBacklight->currentIndex(), 3);
        for (const TBox& Box : boxes_) EXPECT_EQ(Box.Kind, 'L') << Box;
        EXPECT_FALSE(NoPort.TransferActive());
        EXPECT_TRUE(Form.isEnabled());
        // The timer has to survive a failed exchange, or a clock shown later would never count
        // down to "-".
        EXPECT_TRUE(Form.Timer1->isActive());
    }
}

TEST_F(DeviceSettings, RefusesToStartOrCloseWhileATransferRuns) {
    // The transfer is started on the link, not by this window, so InTransfer() is false here. The
    // window must still refuse to close, which the base class's CanClose alone would not do.
    ASSERT_TRUE(link_->BeginTransfer("Fuel", 0));
    form_->ReadFromDevice();
    form_->WriteToDevice();
    form_->show();
    form_->CloseWindow();
    EXPECT_TRUE(form_->isVisible());
    link_->EndTransfer();
    EXPECT_TRUE(Commands().empty());
    form_->CloseWindow();
    EXPECT_FALSE(form_->isVisible());
}

TEST_F(DeviceSettings, FileRoundTripRestoresTheSettings) {
    form_->ReadFromDevice();
    const std::string path = Path("settings.atb");
    form_->SaveToFile(path);
    // Lists are stored by item number, such as 4 for "100 %", and check boxes as 0 or 1, while the
    // O2 reference and the factor are stored as the text shown.
    EXPECT_EQ(ReadFile(path),
              CrLfLines({"4", "1", "1", "0", "2", "1", "1", "3,0%", "1,00", "1", "0", "1", "0"}));
    TFormadjust Other(context_);
    LoadAdjustmentFile(Other, path);
    EXPECT_EQ(Other.Settings(), form_->Settings());
    EXPECT_TRUE(boxes_.empty());
}

// A file that is not the window's settings file (no text file, cut short,
// a line that is no value of its control, text after the 13th line) changes
// nothing and says so once.
TEST_F(DeviceSettings, NoSettingsFileChangesNothing) {
    form_->ReadFromDevice();
    const TDeviceSettings Before = form_->Settings();
    const std::vector<std::string> Good{"4",    "1",    "1", "0", "2", "1", "1",
                                        "3,0%", "1,00", "1", "0", "1", "0"};
    // Works on a copy, so that each bad file differs from the good one in a single line, counted
    // from 0.
    auto With = [&Good](size_t Line, const char* Text) {
        auto Lines = Good;
        Lines[Line] = Text;
        return Lines;
    };
    // A control character in the O2 line makes this no text file.
    WriteFile(Path("binary.atb"), CrLfLines(With(7, std::string("3\x01", 2).c_str())));
    WriteFile(Path("short.atb"), CrLfLines({"4", "1"}));
    WriteFile(Path("letters.atb"), CrLfLines(With(3, "HP")));
    WriteFile(Path("range.atb"), CrLfLines(With(0, "9")));
    auto Longer = Good;
    Longer.push_back("extra");
    WriteFile(Path("longer.atb"), CrLfLines(Longer));
    // none.atb is never written: a file that does not exist gets the same message as a bad one.
    for (const char* Name :
         {"binary.atb", "none.atb", "short.atb", "letters.atb", "range.atb", "longer.atb"}) {
        boxes_.clear();
        LoadAdjustmentFile(*form_, Path(Name));
        EXPECT_EQ(form_->Settings(), Before) << Name;
        EXPECT_EQ(boxes_, (std::vector<TBox>{{'E', "Fehler Datei lesen"}})) << Name;
    }
}

TEST_F(DeviceSettings, TheTextEditorOpensOnAltF11OnlyAtLevelFour) {
    std::vector<QWidget*> Edited;
    int Level = 1;
    context_.EditWindowTexts = [&Edited](QWidget* Window) { Edited.push_back(Window); };
    // Level is captured by reference, so raising it below also takes effect in the window already
    // built.
    context_.UserLevel = [&Level] { return Level; };
    TFormadjust Form(context_);
    QKeyEvent AltF11(QEvent::KeyPress, Qt::Key_F11, Qt::AltModifier);
    // The key goes to an edit field and not to the window, which also proves that the key preview
    // covers the controls.
    QCoreApplication::sendEvent(Form.EditNoxFaktor, &AltF11);
    EXPECT_TRUE(Edited.empty());
    Level = 4;
    QCoreApplication::sendEvent(Form.EditNoxFaktor, &AltF11);
    EXPECT_EQ(Edited, std::vector<QWidget*>{&Form});
}

TEST_F(DeviceSettings, OneInstanceThatTheFileMenuFinds) {
    QMdiArea Area;
    TFormadjust* First = ShowDeviceSettings(&Area, context_, true);
    EXPECT_EQ(ShowDeviceSettings(&Area, context_, false), First);
    // The backlight stands at 100 % only because the first call read from the instrument; the
    // second call passes false and returns the same window.
    EXPECT_EQ(First->cbBacklight->currentIndex(), 4);
    QWidget* Child = Area.currentSubWindow()->widget();
    EXPECT_STREQ(Child->metaObject()->className(), "TFormadjust");
    // TTableFileWindow is no QObject class, so qobject_cast cannot find it from the QWidget;
    // dynamic_cast crosses over to this second base.
    EXPECT_NE(dynamic_cast<TTableFileWindow*>(Child), nullptr);
    delete First;
}

}  // namespace
