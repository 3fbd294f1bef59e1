// The tool button pictures of the output window; see print_icons.h.
#include "app/reports/window/print_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSize = 24;

void Page(QPainter& p, QRectF r) {
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(120, 140, 170), 1));
    for (double y = r.top() + 4; y < r.bottom() - 2; y += 3)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void Printer(QPainter& p) {
    p.setPen(QPen(QColor(50, 50, 50), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 3.5, 10, 7));
    p.setBrush(QColor(150, 155, 165));
    p.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 14.5, 11, 7));
}

void Triangle(QPainter& p, bool right) {
    QPainterPath path;
    if (right) {
        path.moveTo(8, 5);
        path.lineTo(18, 12);
        path.lineTo(8, 19);
    } else {
        path.moveTo(16, 5);
        path.lineTo(6, 12);
        path.lineTo(16, 19);
    }
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 160));
    p.drawPath(path);
}

}  // namespace

QIcon PrintWindowIcon(TPrintIcon kind) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
        case TPrintIcon::Close:
            p.setPen(QPen(QColor(180, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(6, 6, 18, 18);
            p.drawLine(18, 6, 6, 18);
            break;
        case TPrintIcon::PageBack:
            Triangle(p, false);
            break;
        case TPrintIcon::PageForward:
            Triangle(p, true);
            break;
        case TPrintIcon::Portrait:
            Page(p, QRectF(6.5, 2.5, 11, 19));
            break;
        case TPrintIcon::Landscape:
            Page(p, QRectF(2.5, 6.5, 19, 11));
            break;
        case TPrintIcon::PrintPage:
            Printer(p);
            p.setPen(QColor(20, 20, 20));
            p.setFont(QFont(QStringLiteral("Liberation Sans"), 6, QFont::Bold));
            p.drawText(QRectF(6.5, 14.5, 11, 7), Qt::AlignCenter, QStringLiteral("1"));
            break;
        case TPrintIcon::PrintAll:
            Printer(p);
            p.setPen(QPen(QColor(20, 20, 20), 1));
            for (double y : {16.5, 18.5}) p.drawLine(QPointF(8, y), QPointF(16, y));
            break;
        case TPrintIcon::Setup:
            Printer(p);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(40, 150, 60));
            p.drawEllipse(QPointF(18, 12.5), 2, 2);
            break;
        case TPrintIcon::Save:
            p.setPen(QPen(QColor(30, 50, 110), 1.2));
            p.setBrush(QColor(70, 100, 180));
            p.drawRect(QRectF(3.5, 3.5, 17, 17));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(6.5, 3.5, 11, 7));
            p.setBrush(QColor(200, 200, 200));
            p.drawRect(QRectF(7.5, 14.5, 9, 6));
            break;
        case TPrintIcon::Load:
            p.setPen(QPen(QColor(140, 100, 20), 1.2));
            p.setBrush(QColor(240, 200, 90));
            p.drawRect(QRectF(2.5, 6.5, 19, 13));
            p.drawRect(QRectF(2.5, 4.5, 8, 3));
            break;
        case TPrintIcon::Email:
            p.setPen(QPen(QColor(60, 60, 60), 1.2));
            p.setBrush(QColor(255, 250, 225));
            p.drawRect(QRectF(2.5, 6.5, 19, 12));
            p.drawLine(QPointF(2.5, 6.5), QPointF(12, 13.5));
            p.drawLine(QPointF(21.5, 6.5), QPointF(12, 13.5));
            break;
    }
    p.end();
    return QIcon(pixmap);
}
