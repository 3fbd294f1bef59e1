// Work windows kept inside their frame.
#include "app/base/dialogs/area_fit.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>

namespace {

TEST(AreaFit, AFrameIsMovedAndShrunkIntoTheArea) {
    const QRect Area(0, 0, 577, 700);
    struct Case {
        QRect Frame;
        QSize Minimum;
        QRect Fitted;
    };
    const Case Cases[] = {
        {{10, 20, 300, 200}, {100, 100}, {10, 20, 300, 200}},      // inside: unchanged
        {{187, 0, 820, 500}, {300, 200}, {0, 0, 577, 500}},        // too wide: the full width
        {{400, 650, 300, 200}, {100, 100}, {277, 500, 300, 200}},  // partly outside: moved in
        {{-500, -40, 300, 200}, {100, 100}, {0, 0, 300, 200}},     // left above: moved in
        {{2000, 2000, 300, 200}, {100, 100}, {277, 500, 300, 200}},
        {{50, 50, 800, 900}, {650, 100}, {0, 0, 650, 700}},  // cannot fit: top left stays
    };
    for (const Case& C : Cases) EXPECT_EQ(FitIntoArea(C.Frame, C.Minimum, Area), C.Fitted) << C.Frame.x();
}

TEST(AreaFit, AWorkWindowOpensFullyVisibleInItsArea) {
    QMdiArea Area;
    Area.resize(577, 700);
    Area.show();
    auto* Window = new QWidget;
    Window->resize(820, 560);
    QMdiSubWindow* frame = Area.addSubWindow(Window);
    frame->move(187, 300);
    Window->show();
    KeepInsideArea(Window);
    const QRect Inside = Area.viewport()->rect();
    EXPECT_TRUE(Inside.contains(frame->geometry())) << frame->geometry().x() << " " << frame->geometry().width();
    // A window outside any area is left as it is.
    QWidget Alone;
    Alone.resize(900, 900);
    KeepInsideArea(&Alone);
    EXPECT_EQ(Alone.size(), QSize(900, 900));
}

}  // namespace
