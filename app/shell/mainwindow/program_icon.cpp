// The program's icon, drawn so that no image file has to be found at run
// time: the analyser's body with its display and a rising flue-gas curve.
#include "app/shell/mainwindow/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap Draw(int Size) {
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(Size / 64.0, Size / 64.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1F, 0x3A, 0x5F));
    painter.drawRoundedRect(QRectF(6, 2, 52, 60), 8, 8);
    painter.setBrush(QColor(0xC8, 0xE6, 0xC9));
    painter.drawRect(QRectF(13, 9, 38, 26));
    QPainterPath curve(QPointF(16, 31));
    curve.cubicTo(QPointF(26, 30), QPointF(30, 14), QPointF(48, 13));
    painter.setPen(QPen(QColor(0x1B, 0x5E, 0x20), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curve);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE0, 0xE0, 0xE0));
    for (int k = 0; k < 4; ++k) painter.drawRoundedRect(QRectF(13 + k * 10, 44, 8, 6), 2, 2);
    return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(Draw(size));
    return icon;
}
