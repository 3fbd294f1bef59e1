// The program's icon, drawn so that no image file has to be found at run
// time: the analyser's body with its display and a rising flue-gas curve.
#include "app/shell/mainwindow/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap Draw(int Size) {
    QPixmap Pixmap(Size, Size);
    Pixmap.fill(Qt::transparent);
    QPainter Painter(&Pixmap);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.scale(Size / 64.0, Size / 64.0);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0x1F, 0x3A, 0x5F));
    Painter.drawRoundedRect(QRectF(6, 2, 52, 60), 8, 8);
    Painter.setBrush(QColor(0xC8, 0xE6, 0xC9));
    Painter.drawRect(QRectF(13, 9, 38, 26));
    QPainterPath Curve(QPointF(16, 31));
    Curve.cubicTo(QPointF(26, 30), QPointF(30, 14), QPointF(48, 13));
    Painter.setPen(QPen(QColor(0x1B, 0x5E, 0x20), 3));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawPath(Curve);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0xE0, 0xE0, 0xE0));
    for (int K = 0; K < 4; ++K) Painter.drawRoundedRect(QRectF(13 + K * 10, 44, 8, 6), 2, 2);
    return Pixmap;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon Icon;
    for (int size : {16, 24, 32, 48, 64}) Icon.addPixmap(Draw(size));
    return Icon;
}
