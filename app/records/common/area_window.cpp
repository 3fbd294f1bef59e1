// The records windows in the main window's frame; see area_window.h.
#include "app/records/common/area_window.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/base/dialogs/area_fit.h"

// Puts records windows into the main window's frame and brings them forward later. addSubWindow
// wraps the window in a QMdiSubWindow that becomes its parent.
void AddAreaWindow(QMdiArea* Area, QWidget* Window) {
    Window->setAttribute(Qt::WA_DeleteOnClose);
    if (Area) Area->addSubWindow(Window);
}

void BringAreaWindowToFront(QMdiArea* Area, QWidget* Window) {
    Window->show();
    // Without an area there is no such parent, so the window is only raised.
    if (auto* Frame = qobject_cast<QMdiSubWindow*>(Window->parentWidget())) {
        Frame->show();
        KeepInsideArea(Window);
        if (Area) Area->setActiveSubWindow(Frame);
    } else {
        Window->raise();
    }
}

// Qt stacks override cursors, so each true needs its own false.
void SetHourglass(bool Busy) {
    if (Busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
