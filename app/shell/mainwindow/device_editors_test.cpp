// The main window opens the configuration editors and the other device
// windows, and hands its Datei menu to them. No instrument is attached:
// each read ends in the link's message.
#include "app/shell/mainwindow/device_editors.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "app/base/testing/message_box_recorder.h"
#include "app/device/fuel/fuel_table.h"
#include "app/device/valuelines/value_names.h"
#include "app/reports/print/print_producer.h"
#include "app/shell/glb/glb.h"
#include "app/shell/mainwindow/device_windows.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/testing/shell_test_bed.h"
#include "platform/paths/paths.h"

namespace {

class DeviceEditorsWiring : public TShellTestBed {
protected:
    TDeviceLinkEnvironment LinkEnvironment() override {
        TDeviceLinkEnvironment env;
        env.FindPort = [] { return TUsbComPort{}; };
        return env;
    }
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
    struct Case {
        QPushButton* button;
        const char* className;
        size_t lines;
    } cases[] = {{window_->BtDisplayKonfig, "TFormdisplay", 64},
                 {window_->BtBrinttab, "TFormPrinter", 62},
                 {window_->BtAdjustments, "TFormadjust", 13},
                 {window_->BtDruckTexte, "TFormPrintText", 10}};
    std::string chosen;
    window_->ChooseTableFile = [&chosen](const TTableFileRequest&) { return chosen; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ASSERT_TRUE(c.button->isEnabled());
        boxes_.Boxes.clear();
        c.button->click();
        QMdiSubWindow* active = window_->MdiArea->currentSubWindow();
        ASSERT_NE(active, nullptr);
        EXPECT_STREQ(active->widget()->metaObject()->className(), c.className);
        ASSERT_FALSE(boxes_.Boxes.empty());
        EXPECT_EQ(boxes_.Boxes.front().Message, "QL730 USB Treiber nicht installiert !");

        chosen = dir_.filePath(QString::fromLatin1(c.className)).toStdString();
        window_->MnSaveClick();
        QFile file(QString::fromStdString(chosen));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(static_cast<size_t>(file.readAll().count("\r\n")), c.lines);
    }
    EXPECT_EQ(window_->MdiArea->subWindowList().size(), 4);
    // Only a tick on "Deutsch" selects the German value names.
    EXPECT_EQ(&ValueNameTable(), &ValueNamesEN);
    for (QMdiSubWindow* sub : window_->MdiArea->subWindowList()) delete sub;
}

// The fuel table, display copy and device information windows.
TEST_F(DeviceEditorsWiring, ButtonsOpenTheDeviceWindowsAndTheFileMenuReachesTheFuelTable) {
    // The German standard fuel list where the program keeps it.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Default/DE")));
    const QString source = QString::fromLocal8Bit(qgetenv("VOSTRAL_SOURCE_DIR")) +
                           QStringLiteral("/data/fuel/DE/all_fuel.ftb");
    ASSERT_TRUE(QFile::copy(source, dir_.filePath(QStringLiteral("Default/DE/all_fuel.ftb"))));
    TRecordingPrintProducer printer;
    window_ = std::make_unique<TFormMain>();
    WireDeviceWindows(*window_, &printer);
    window_->FormShow();
    struct Case {
        QPushButton* button;
        const char* className;
    } cases[] = {{window_->BtGerInfo, "TFormInfo"},
                 {window_->BtDisplayanzeige, "TFormScreenView"},
                 {window_->BtBrennstoff, "TFormBrennstoffe"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ASSERT_TRUE(c.button->isEnabled());
        c.button->click();
        QMdiSubWindow* active = window_->MdiArea->currentSubWindow();
        ASSERT_NE(active, nullptr);
        EXPECT_STREQ(active->widget()->metaObject()->className(), c.className);
    }
    EXPECT_EQ(window_->MdiArea->subWindowList().size(), 3);

    auto* fuel = qobject_cast<TFormBrennstoffe*>(window_->MdiArea->currentSubWindow()->widget());
    ASSERT_NE(fuel, nullptr);
    EXPECT_GE(fuel->Tablestandard.RecordCount(), 8);
    fuel->bernehmen1Click();
    fuel->bernehmen1Click();
    std::string chosen = dir_.filePath(QStringLiteral("two.ftb")).toStdString();
    window_->ChooseTableFile = [&chosen](const TTableFileRequest&) { return chosen; };
    window_->MnSaveClick();
    fuel->TableFuel.EmptyTable();
    window_->MnLoadClick();
    EXPECT_EQ(fuel->TableFuel.RecordCount(), 2);
    for (QMdiSubWindow* sub : window_->MdiArea->subWindowList()) delete sub;
}

// Every device window opens at its own size (never collapsed to a title
// bar), with the program's icon, and reopens where the user left it.
TEST_F(DeviceEditorsWiring, DeviceWindowsOpenWholeAndKeepTheirPlacement) {
    window_ = std::make_unique<TFormMain>();
    WireDeviceEditors(*window_);
    WireDeviceWindows(*window_, nullptr);
    window_->FormShow();
    window_->resize(1010, 783);
    window_->show();
    QPushButton* buttons[] = {window_->BtDisplayKonfig, window_->BtBrinttab,
                              window_->BtAdjustments,   window_->BtDruckTexte,
                              window_->BtGerInfo,       window_->BtDisplayanzeige,
                              window_->BtBrennstoff};
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        button->click();
        QMdiSubWindow* frame = window_->MdiArea->currentSubWindow();
        ASSERT_NE(frame, nullptr);
        QWidget* form = frame->widget();
        EXPECT_GE(form->width(), form->minimumSizeHint().width());
        EXPECT_GE(form->height(), form->minimumSizeHint().height());
        EXPECT_GT(form->height(), 200);
        EXPECT_GT(form->width(), 250);
        EXPECT_EQ(frame->windowIcon().cacheKey(), window_->windowIcon().cacheKey());
        // Moved and, where it may, resized by the user; closed; opened again.
        const QRect moved(
            frame->pos() + QPoint(17, 11),
            frame->size() +
                (form->minimumSize() == form->maximumSize() ? QSize(0, 0) : QSize(40, 30)));
        frame->setGeometry(moved);
        ASSERT_TRUE(frame->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        button->click();
        QMdiSubWindow* again = window_->MdiArea->currentSubWindow();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->geometry(), moved);
        again->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
