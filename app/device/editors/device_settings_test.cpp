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
        sim_.WithInstrument([](TQl730Instrument& ql) {
            ql.State().Settings = "100110211  301001010";
            ql.State().Registers["R140"] = "01Francais";
        });
        context_.Now = [] { return *TryEncodeDateTime({2027, 3, 4}, {5, 6, 7, 0}); };
        form_ = std::make_unique<TFormadjust>(context_);
    }
    void TearDown() override {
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
    for (int second = 0; second < 9; ++second) form_->Timer1Timer();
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
    EXPECT_EQ(state.Settings, " 25010211 -101251011");
    EXPECT_EQ(state.Clock, "270304050607");
    EXPECT_EQ(Commands().back(), "W129274910");
    EXPECT_EQ(form_->LabelTime->text(), QStringLiteral("04.03.2027 05:06:07"));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(DeviceSettings, AValueThatWouldShiftTheTextIsRefusedBeforeAnyTraffic) {
    form_->ReadFromDevice();
    const size_t sent = Commands().size();
    form_->EditbezugO2->setCurrentText(QStringLiteral("100"));
    form_->WriteToDevice();
    form_->EditbezugO2->setCurrentText(QStringLiteral("3"));
    form_->EditNoxFaktor->setText(QStringLiteral("10"));
    form_->WriteToDevice();
    EXPECT_EQ(Commands().size(), sent);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].Kind, 'E');
    EXPECT_EQ(SimState().Settings, "100110211  301001010");
}

// The instrument's clock has a two-digit year: a PC clock outside 2000..2099
// would make the clock text longer and shift it, so nothing is sent.
TEST_F(DeviceSettings, APcClockOutsideTheInstrumentsCenturyIsRefused) {
    form_->ReadFromDevice();
    const size_t sent = Commands().size();
    for (int year : {1999, 1970, 2100}) {
        boxes_.clear();
        context_.Now = [year] { return *TryEncodeDateTime({year, 12, 31}, {23, 59, 59, 0}); };
        TFormadjust form(context_);
        form.SetSettings(form_->Settings());
        form.TableTaken();
        form.WriteToDevice();
        EXPECT_EQ(Commands().size(), sent) << year;
        ASSERT_EQ(boxes_.size(), 1u) << year;
        EXPECT_EQ(boxes_[0].Kind, 'E') << year;
        EXPECT_FALSE(link_->TransferActive());
    }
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
    EXPECT_EQ(form_->Editsprache->itemText(2), QStringLiteral("."));
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));  // one message
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_TRUE(form_->isEnabled());
}

TEST_F(DeviceSettings, TimeOutInTheMiddleOfTheWriteCommitsNothing) {
    form_->ReadFromDevice();
    form_->cbPrinter->setCurrentIndex(1);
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
    TDeviceLinkEnvironment env;
    env.FindPort = [] { return TUsbComPort{}; };
    env.ShowMessage = [this](ELinkMessageKind, const std::string& text) {
        boxes_.push_back({'L', text});
    };
    env.PumpEvents = [] {};
    TDeviceLink noPort(std::move(env));
    TDeviceWindowContext context = context_;
    context.Link = &noPort;
    TFormadjust form(context);
    form.cbBacklight->setCurrentIndex(3);
    form.EditNoxFaktor->setText(QStringLiteral("1,00"));
    form.TableTaken();
    for (auto exchange : {&TFormadjust::ReadFromDevice, &TFormadjust::WriteToDevice}) {
        boxes_.clear();
        (form.*exchange)();
        EXPECT_EQ(form.LabelTime->text(), QStringLiteral("-"));
        EXPECT_EQ(form.ClockTicks, 0);
        EXPECT_EQ(form.cbBacklight->currentIndex(), 3);
        for (const TBox& box : boxes_) EXPECT_EQ(box.Kind, 'L') << box;
        EXPECT_FALSE(noPort.TransferActive());
        EXPECT_TRUE(form.isEnabled());
        EXPECT_TRUE(form.Timer1->isActive());
    }
}

TEST_F(DeviceSettings, RefusesToStartOrCloseWhileATransferRuns) {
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
    EXPECT_EQ(ReadFile(path),
              CrLfLines({"4", "1", "1", "0", "2", "1", "1", "3,0%", "1,00", "1", "0", "1", "0"}));
    TFormadjust other(context_);
    LoadAdjustmentFile(other, path);
    EXPECT_EQ(other.Settings(), form_->Settings());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(DeviceSettings, NoTextFileChangesNothing) {
    form_->ReadFromDevice();
    const TDeviceSettings before = form_->Settings();
    const std::vector<std::string> good{"4",    "1",    "1", "0", "2", "1", "1",
                                        "3,0%", "1,00", "1", "0", "1", "0"};
    auto with = [&good](size_t line, const char* text) {
        auto lines = good;
        lines[line] = text;
        return lines;
    };
    WriteFile(Path("binary.atb"), CrLfLines(with(7, std::string("3\x01", 2).c_str())));
    for (const char* name : {"binary.atb", "none.atb"}) {
        boxes_.clear();
        LoadAdjustmentFile(*form_, Path(name));
        EXPECT_EQ(form_->Settings(), before) << name;
        EXPECT_EQ(boxes_, (std::vector<TBox>{{'E', "Fehler Datei lesen"}})) << name;
    }
}

// A short file sets the controls of its missing lines as from empty lines;
// a line that is no number reads as 0, an index beyond its list selects
// nothing.
TEST_F(DeviceSettings, ShortOrGarbledFileLoadsAsFromEmptyLines) {
    form_->ReadFromDevice();
    WriteFile(Path("short.atb"), CrLfLines({"4", "1"}));
    LoadAdjustmentFile(*form_, Path("short.atb"));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(form_->cbBacklight->currentIndex(), 4);
    EXPECT_TRUE(form_->cbKeyBeep->isChecked());
    EXPECT_FALSE(form_->cbStandby->isChecked());
    EXPECT_EQ(form_->cbPdamping->currentIndex(), 0);
    EXPECT_EQ(form_->EditbezugO2->currentText(), QString());
    EXPECT_EQ(form_->EditNoxFaktor->text(), QString());
    EXPECT_FALSE(form_->cbAbgasP->isChecked());

    WriteFile(Path("garbled.atb"), CrLfLines({"9", "1", "1", "HP", "2", "1", "1", "3,0%", "1,00",
                                               "1", "0", "1", "0", "extra"}));
    LoadAdjustmentFile(*form_, Path("garbled.atb"));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(form_->cbBacklight->currentIndex(), -1);
    EXPECT_EQ(form_->cbPrinter->currentIndex(), 0);
    EXPECT_EQ(form_->cbPdamping->currentIndex(), 2);
    EXPECT_TRUE(form_->cbAbgasP->isChecked());
}

TEST_F(DeviceSettings, TheTextEditorOpensOnAltF11OnlyAtLevelFour) {
    std::vector<QWidget*> edited;
    int level = 1;
    context_.EditWindowTexts = [&edited](QWidget* window) { edited.push_back(window); };
    context_.UserLevel = [&level] { return level; };
    TFormadjust form(context_);
    QKeyEvent altF11(QEvent::KeyPress, Qt::Key_F11, Qt::AltModifier);
    QCoreApplication::sendEvent(form.EditNoxFaktor, &altF11);
    EXPECT_TRUE(edited.empty());
    level = 4;
    QCoreApplication::sendEvent(form.EditNoxFaktor, &altF11);
    EXPECT_EQ(edited, std::vector<QWidget*>{&form});
}

TEST_F(DeviceSettings, OneInstanceThatTheFileMenuFinds) {
    QMdiArea area;
    TFormadjust* first = ShowDeviceSettings(&area, context_, true);
    EXPECT_EQ(ShowDeviceSettings(&area, context_, false), first);
    EXPECT_EQ(first->cbBacklight->currentIndex(), 4);
    QWidget* child = area.currentSubWindow()->widget();
    EXPECT_STREQ(child->metaObject()->className(), "TFormadjust");
    EXPECT_NE(dynamic_cast<TTableFileWindow*>(child), nullptr);
    delete first;
}

}  // namespace
