// The status bar's lamps.
#include "app/shell/mainwindow/status_lamp.h"

#include <QPainter>

// Shows one stored colour as a small disc: a changed colour requests a repaint, and painting reads
// the stored value back.
TStatusLamp::TStatusLamp(const QString& Name, QWidget* Parent) : QWidget(Parent) {
    setObjectName(Name);
    setFixedSize(15, 15);
}

void TStatusLamp::SetColour(uint32_t Rgb) {
    if (Rgb == Rgb_) return;
    Rgb_ = Rgb;
    update();
}

void TStatusLamp::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::black);
    Painter.setBrush(QColor::fromRgb(static_cast<QRgb>(Rgb_)));
    // Inset by half a pixel so the outline stays inside the widget: it runs from 0.5 to 14.5 of
    // 15.
    Painter.drawEllipse(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
}
