// Every work window the main window opens lies whole inside its work area at
// the main window's own size, in each of the four languages: its frame with the
// title bar's buttons, and every control of the window ("Beenden" among them)
// inside the window, not cut off at its edge.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <string>

#include "app/shell/testing/work_area_bed.h"

namespace {

using WorkArea = TWorkAreaBed;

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
    for (const char* Lang : kInterfaceLanguages) {
        SCOPED_TRACE(Lang);
        TFormMain Main;
        const std::string Code(Lang);
        OpenInLanguage(Main, Code);
        EXPECT_EQ(Main.size(), QSize(734, 783));
        const QRect Inside = Main.MdiArea->viewport()->rect();

        int Opened = 0;
        for (QPushButton* Button : WindowButtons(Main)) {
            {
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
