// Every work window the main window opens lies whole inside its work area at
// the main window's own size, in each of the four languages: its frame with the
// title bar's buttons, and every control of the window ("Beenden" among them)
// inside the window, not cut off at its edge.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/global/glb.h"
#include "app/shell/lang/language_service.h"
#include "app/shell/mainwindow/device_editors.h"
#include "app/shell/mainwindow/device_windows.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/mainwindow/records_windows.h"
#include "app/shell/testing/shell_test_bed.h"

namespace {

std::string SourceDir() {
    const char* Root = std::getenv("VOSTRAL_SOURCE_DIR");
    return Root ? Root : ".";
}

class WorkArea : public TShellTestBed {
protected:
    TDeviceLinkEnvironment LinkEnvironment() override { return NoInstrument(); }
    void SetUp() override {
        TShellTestBed::SetUp();
        const char* Run = std::getenv("VOSTRAL_RUN_DIR");
        ASSERT_NE(Run, nullptr);
        namespace fs = std::filesystem;
        fs::create_directories(AppDir() + "Daten");
        fs::copy_file(std::string(Run) + "/Daten/Vostral23.vdb", AppDir() + "Daten/Vostral23.vdb");
        for (const char* Lang : {"DE", "EN", "IT", "SP"}) {
            fs::create_directories(AppDir() + "Default/" + Lang);
            fs::copy_file(SourceDir() + "/data/fuel/" + Lang + "/all_fuel.ftb",
                          AppDir() + "Default/" + Lang + "/all_fuel.ftb");
        }
        ASSERT_EQ(InstallLanguageTexts(SourceDir() + "/data/lang/QL730Lang.tsv"), std::nullopt);
    }
    void TearDown() override {
        UninstallLanguageTexts();
        TShellTestBed::TearDown();
    }
};

// Where a control sticks out of its window, or "" when all are inside.
std::string ControlsOutside(QWidget& Form) {
    std::string Outside;
    for (QWidget* Control : Form.findChildren<QWidget*>()) {
        if (!Control->isVisibleTo(&Form) || Control->isWindow()) continue;
        // Controls inside a scrolled view are reached by scrolling it.
        if (Control->parentWidget() && Control->parentWidget()->objectName() ==
                                           QLatin1String("qt_scrollarea_viewport"))
            continue;
        const QRect Placed(Control->mapTo(&Form, QPoint(0, 0)), Control->size());
        if (!Form.rect().contains(Placed))
            Outside += Control->objectName().toStdString() + " ";
    }
    return Outside;
}

TEST_F(WorkArea, EveryWorkWindowOpensWholeInsideTheWorkAreaAtTheDefaultSize) {
    for (const char* Lang : {"DE", "EN", "IT", "SP"}) {
        SCOPED_TRACE(Lang);
        TFormMain Main;
        WireDeviceEditors(Main);
        WireDeviceWindows(Main, nullptr);
        WireRecordsWindows(Main);
        Main.show();
        const std::string Code(Lang);
        QAction* Item = Code == "DE"   ? Main.MnDeutsch
                        : Code == "EN" ? Main.MnEnglisch
                        : Code == "IT" ? Main.MnItalienisch
                                       : Main.MnSpanisch;
        Item->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(Main.size(), QSize(734, 783));
        const QRect Inside = Main.MdiArea->viewport()->rect();

        // Every button of the column that opens a window, as the user sees them.
        int Opened = 0;
        for (QGroupBox* Group : Main.sPanel1->findChildren<QGroupBox*>()) {
            if (!Group->isVisibleTo(&Main)) continue;
            for (QPushButton* Button : Group->findChildren<QPushButton*>()) {
                if (!Button->isVisibleTo(&Main) || !Button->isEnabled()) continue;
                SCOPED_TRACE(Button->objectName().toStdString());
                Button->click();
                QCoreApplication::processEvents();
                QMdiSubWindow* Frame = Main.MdiArea->currentSubWindow();
                ASSERT_NE(Frame, nullptr);
                ++Opened;
                EXPECT_TRUE(Inside.contains(Frame->geometry()))
                    << "frame " << Frame->x() << "," << Frame->y() << " " << Frame->width()
                    << "x" << Frame->height() << " in " << Inside.width() << "x"
                    << Inside.height();
                QWidget& Form = *Frame->widget();
                EXPECT_GE(Form.width(), Form.minimumSizeHint().width());
                EXPECT_GE(Form.height(), Form.minimumSizeHint().height());
                EXPECT_EQ(ControlsOutside(Form), "");
                Main.MdiArea->closeAllSubWindows();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
        // Display, printout table, settings, footer texts, fuels, display copy,
        // measurements, customers, and in German the device information.
        EXPECT_EQ(Opened, Code == "DE" ? 9 : 8);
    }
}

}  // namespace
