// Keeping a work window inside its frame; see area_fit.h.
#include "app/base/dialogs/area_fit.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>
#include <QSize>
#include <algorithm>

// Brings an MDI sub-window back into the visible part of its area. KeepInsideArea looks up the
// frame and the viewport, and FitIntoArea does the arithmetic, size first because the position
// limits depend on it.
QRect FitIntoArea(const QRect& Frame, const QSize& Minimum, const QRect& Area) {
    const int Width = std::max(std::min(Frame.width(), Area.width()), Minimum.width());
    const int Height = std::max(std::min(Frame.height(), Area.height()), Minimum.height());
    // QRect::right() is left + width - 1, hence the + 1: a 300 wide frame at 400 in a 577 wide
    // area moves to 277. The outer max wins when the frame cannot fit.
    const int Left = std::max(Area.left(), std::min(Frame.left(), Area.right() + 1 - Width));
    const int Top = std::max(Area.top(), std::min(Frame.top(), Area.bottom() + 1 - Height));
    return QRect(Left, Top, Width, Height);
}

void KeepInsideArea(QWidget* Window) {
    auto* Frame = Window ? qobject_cast<QMdiSubWindow*>(Window->parentWidget()) : nullptr;
    QMdiArea* Area = Frame ? Frame->mdiArea() : nullptr;
    if (!Area || Frame->isMaximized() || Frame->isMinimized()) return;
    const QRect Inside = Area->viewport()->rect();
    if (Inside.isEmpty()) return;
    const QRect Fitted = FitIntoArea(Frame->geometry(), Frame->minimumSizeHint(), Inside);
    if (Fitted != Frame->geometry()) Frame->setGeometry(Fitted);
}
