// The main window opens the configuration editors and the other device
// windows, and hands its Datei menu to them. No instrument is attached:
// each read ends in the link's message.
#include "app/shell/mainwindow/device_editors.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "app/base/testing/message_box_recorder.h"
#include "app/device/editors/device_settings.h"
#include "app/device/fuel/fuel_table.h"
#include "app/device/valuelines/value_names.h"
#include "app/reports/print/print_producer.h"
#include "app/shell/global/glb.h"
#include "app/shell/lang/language_service.h"
#include "app/shell/mainwindow/device_windows.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/testing/shell_test_bed.h"
#include "platform/paths/paths.h"

namespace {

// Clicks the main window's real buttons and menu handlers with no instrument attached, and checks
// which MDI child becomes current, what it writes to a file and where it reappears. The tests that
// build a window wire the openers before FormShow, because FormShow enables a work window's button
// only if its opener is set. Message boxes are read back from boxes_ and file names come from
// ChooseTableFile, so no dialog waits for a user. The fixture owns the window and destroys it
// before the base class tears down its own part.
class DeviceEditorsWiring : public TShellTestBed {
protected:
    TDeviceLinkEnvironment LinkEnvironment() override { return NoInstrument(); }
    void TearDown() override {
        window_.reset();
        TShellTestBed::TearDown();
    }

    std::unique_ptr<TFormMain> window_;
};

TEST_F(DeviceEditorsWiring, ButtonsOpenTheEditorsAndTheFileMenuSavesTheirTables) {
    window_ = std::make_unique<TFormMain>();
    WireDeviceEditors(*window_);
    window_->FormShow();
    // The lines value is the number of CR LF pairs the saved table must contain. It holds although
    // the read failed, since without an instrument the editor saves the table it opened with.
    struct Case {
        QPushButton* button;
        const char* className;
        size_t lines;
    } Cases[] = {{window_->BtDisplayKonfig, "TFormdisplay", 64},
                 {window_->BtBrinttab, "TFormPrinter", 62},
                 {window_->BtAdjustments, "TFormadjust", 13},
                 {window_->BtDruckTexte, "TFormPrintText", 10}};
    // The chooser holds Chosen by reference, so a path assigned later in the loop is the one the
    // next save receives.
    std::string Chosen;
    window_->ChooseTableFile = [&Chosen](const TTableFileRequest&) { return Chosen; };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.className);
        ASSERT_TRUE(C.button->isEnabled());
        // Emptied in each round, so that front() below is the message of this editor's read and
        // not one left by the editor before.
        boxes_.Boxes.clear();
        C.button->click();
        QMdiSubWindow* Active = window_->MdiArea->currentSubWindow();
        ASSERT_NE(Active, nullptr);
        // The class name is more than a label here: TableFileClick looks up the file kind by it,
        // so a renamed editor would no longer save from the menu.
        EXPECT_STREQ(Active->widget()->metaObject()->className(), C.className);
        ASSERT_FALSE(boxes_.Boxes.empty());
        EXPECT_EQ(boxes_.Boxes.front().Message, "QL730 USB Treiber nicht installiert !");

        Chosen = dir_.filePath(QString::fromLatin1(C.className)).toStdString();
        window_->MnSaveClick();
        QFile File(QString::fromStdString(Chosen));
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        // The file is opened without QIODevice::Text, so the CR LF pairs arrive untranslated and
        // can be counted.
        EXPECT_EQ(static_cast<size_t>(File.readAll().count("\r\n")), C.lines);
    }
    // Each button added a window of its own and none replaced an earlier one.
    EXPECT_EQ(window_->MdiArea->subWindowList().size(), 4);
    // Only a tick on "Deutsch" selects the German value names.
    EXPECT_EQ(&ValueNameTable(), &ValueNamesEN);
    // subWindowList returns a copy, so deleting a subwindow does not disturb the loop.
    for (QMdiSubWindow* Sub : window_->MdiArea->subWindowList()) delete Sub;
}

// The fuel table, display copy and device information windows.
TEST_F(DeviceEditorsWiring, ButtonsOpenTheDeviceWindowsAndTheFileMenuReachesTheFuelTable) {
    // The German standard fuel list where the program keeps it.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Default/DE")));
    // The list comes from the source tree named by VOSTRAL_SOURCE_DIR, so the test needs that
    // variable. It is copied before the fuel window opens, which then finds it in place.
    const QString Source = QString::fromLocal8Bit(qgetenv("VOSTRAL_SOURCE_DIR")) +
                           QStringLiteral("/data/fuel/DE/all_fuel.ftb");
    ASSERT_TRUE(QFile::copy(Source, dir_.filePath(QStringLiteral("Default/DE/all_fuel.ftb"))));
    TRecordingPrintProducer Printer;
    window_ = std::make_unique<TFormMain>();
    WireDeviceWindows(*window_, &Printer);
    window_->FormShow();
    // The fuel table stands last on purpose: it is still the current window after the loop, where
    // the cast and both menu calls need it.
    struct Case {
        QPushButton* button;
        const char* className;
    } Cases[] = {{window_->BtGerInfo, "TFormInfo"},
                 {window_->BtDisplayanzeige, "TFormScreenView"},
                 {window_->BtBrennstoff, "TFormBrennstoffe"}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.className);
        ASSERT_TRUE(C.button->isEnabled());
        C.button->click();
        QMdiSubWindow* Active = window_->MdiArea->currentSubWindow();
        ASSERT_NE(Active, nullptr);
        EXPECT_STREQ(Active->widget()->metaObject()->className(), C.className);
    }
    EXPECT_EQ(window_->MdiArea->subWindowList().size(), 3);

    auto* Fuel = qobject_cast<TFormBrennstoffe*>(window_->MdiArea->currentSubWindow()->widget());
    ASSERT_NE(Fuel, nullptr);
    EXPECT_GE(Fuel->Tablestandard.RecordCount(), 8);
    // Two calls leave two records in TableFuel. The table is emptied after the save, so the count
    // of 2 at the end can come only from the loaded file.
    Fuel->bernehmen1Click();
    Fuel->bernehmen1Click();
    std::string Chosen = dir_.filePath(QStringLiteral("two.ftb")).toStdString();
    window_->ChooseTableFile = [&Chosen](const TTableFileRequest&) { return Chosen; };
    window_->MnSaveClick();
    Fuel->TableFuel.EmptyTable();
    window_->MnLoadClick();
    EXPECT_EQ(Fuel->TableFuel.RecordCount(), 2);
    for (QMdiSubWindow* Sub : window_->MdiArea->subWindowList()) delete Sub;
}

// The shell hands the device windows its language: in the English interface
// the settings window refuses a NOx factor in English, not with the German
// text it falls back on.
TEST_F(DeviceEditorsWiring, TheDeviceWindowsSpeakTheInterfaceLanguage) {
    ASSERT_EQ(InstallLanguageTexts(std::string(std::getenv("VOSTRAL_SOURCE_DIR")) +
                                   "/data/lang/QL730Lang.tsv"),
              std::nullopt);
    Glb->LangCode = "EN";
    // No main window takes part. The form is built directly on the shell's context, so the English
    // wording has to reach it through the services in there.
    TFormadjust Form(ShellDeviceWindowContext());
    Form.TableTaken();
    // 3 lies above the upper limit of 2,00 that the message names, so the write must be refused.
    // Exactly one box also shows that no link message followed the refusal.
    Form.EditNoxFaktor->setText(QStringLiteral("3"));
    Form.WriteToDevice();
    ASSERT_EQ(boxes_.Boxes.size(), 1u);
    EXPECT_EQ(boxes_.Boxes[0].Message, "NOx factor: 0,50 to 2,00");
    // The texts are installed by a free function and not by the fixture, so the test takes them
    // out again before others run.
    UninstallLanguageTexts();
}

// Every device window opens at its own size (never collapsed to a title
// bar), with the program's icon, and reopens where the user left it.
TEST_F(DeviceEditorsWiring, DeviceWindowsOpenWholeAndKeepTheirPlacement) {
    window_ = std::make_unique<TFormMain>();
    WireDeviceEditors(*window_);
    WireDeviceWindows(*window_, nullptr);
    window_->FormShow();
    window_->resize(1010, 783);
    // The first show goes through showEvent, which restores or centres the window and runs
    // FormShow a second time.
    window_->show();
    QPushButton* Buttons[] = {window_->BtDisplayKonfig, window_->BtBrinttab,
                              window_->BtAdjustments,   window_->BtDruckTexte,
                              window_->BtGerInfo,       window_->BtDisplayanzeige,
                              window_->BtBrennstoff};
    for (QPushButton* Button : Buttons) {
        SCOPED_TRACE(Button->objectName().toStdString());
        Button->click();
        QMdiSubWindow* Frame = window_->MdiArea->currentSubWindow();
        ASSERT_NE(Frame, nullptr);
        QWidget* Form = Frame->widget();
        EXPECT_GE(Form->width(), Form->minimumSizeHint().width());
        EXPECT_GE(Form->height(), Form->minimumSizeHint().height());
        EXPECT_GT(Form->height(), 200);
        EXPECT_GT(Form->width(), 250);
        // Equal cache keys mean that the frame carries the main window's own icon and not merely
        // one that looks alike.
        EXPECT_EQ(Frame->windowIcon().cacheKey(), window_->windowIcon().cacheKey());
        // Moved and, where it may, resized by the user; closed; opened again.
        const QRect Moved(
            Frame->pos() + QPoint(17, 11),
            Frame->size() +
                (Form->minimumSize() == Form->maximumSize() ? QSize(0, 0) : QSize(40, 30)));
        // The frame moves by 17 and 11 pixels and, unless the form has a fixed size, grows by 40
        // and 30: 300 by 400 becomes 340 by 430. A form whose minimum equals its maximum keeps its
        // size, since it could not take the larger one.
        Frame->setGeometry(Moved);
        ASSERT_TRUE(Frame->close());
        // A widget that deletes itself on close does so through a deferred deletion, which needs
        // an event loop. None runs here, so the event is delivered by hand before the button is
        // clicked again; the second click then has to build a new window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Button->click();
        QMdiSubWindow* Again = window_->MdiArea->currentSubWindow();
        ASSERT_NE(Again, nullptr);
        EXPECT_EQ(Again->geometry(), Moved);
        Again->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
