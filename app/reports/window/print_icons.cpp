// The tool button pictures of the output window; see print_icons.h.
#include "app/reports/window/print_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Each tool button picture is painted in code on a transparent square pixmap and returned as an
// icon. PrintWindowIcon picks the drawing by kind, and the helpers supply the shapes that several
// kinds share, in pixel coordinates of that square. The helpers leave their last pen and brush set
// in the painter, so a case that draws on top of one sets its own afterwards.
constexpr int kSize = 24;

void Page(QPainter& P, QRectF R) {
    P.setPen(QPen(QColor(60, 60, 60), 1.2));
    P.setBrush(Qt::white);
    P.drawRect(R);
    P.setPen(QPen(QColor(120, 140, 170), 1));
    // Text lines stop more than 2 pixels above the lower edge: the portrait sheet (2.5 to 21.5)
    // gets five, from 6.5 to 18.5, the landscape one (6.5 to 17.5) two, at 10.5 and 13.5.
    for (double Y = R.top() + 4; Y < R.bottom() - 2; Y += 3)
        P.drawLine(QPointF(R.left() + 3, Y), QPointF(R.right() - 3, Y));
}

// Painted back to front: the body covers the foot of the upper sheet, and the lower sheet then
// covers the body's front.
void Printer(QPainter& P) {
    P.setPen(QPen(QColor(50, 50, 50), 1.2));
    P.setBrush(Qt::white);
    P.drawRect(QRectF(7, 3.5, 10, 7));
    P.setBrush(QColor(150, 155, 165));
    P.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 1.5, 1.5);
    P.setBrush(Qt::white);
    P.drawRect(QRectF(6.5, 14.5, 11, 7));
}

void Triangle(QPainter& P, bool Right) {
    QPainterPath Path;
    if (Right) {
        Path.moveTo(8, 5);
        Path.lineTo(18, 12);
        Path.lineTo(8, 19);
    } else {
        // Mirror image of the other branch about x = 12: 8 becomes 16 and 18 becomes 6.
        Path.moveTo(16, 5);
        Path.lineTo(6, 12);
        Path.lineTo(16, 19);
    }
    Path.closeSubpath();
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(40, 90, 160));
    P.drawPath(Path);
}

}  // namespace

// Needs a running QGuiApplication, as QPixmap does.
QIcon PrintWindowIcon(TPrintIcon Kind) {
    QPixmap Pixmap(kSize, kSize);
    // A new pixmap's content is undefined until filled.
    Pixmap.fill(Qt::transparent);
    QPainter P(&Pixmap);
    P.setRenderHint(QPainter::Antialiasing);
    switch (Kind) {
        case TPrintIcon::Close:
            P.setPen(QPen(QColor(180, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
            P.drawLine(6, 6, 18, 18);
            P.drawLine(18, 6, 6, 18);
            break;
        case TPrintIcon::PageBack:
            Triangle(P, false);
            break;
        case TPrintIcon::PageForward:
            Triangle(P, true);
            break;
        case TPrintIcon::Portrait:
            Page(P, QRectF(6.5, 2.5, 11, 19));
            break;
        case TPrintIcon::Landscape:
            Page(P, QRectF(2.5, 6.5, 19, 11));
            break;
        case TPrintIcon::PrintPage:
            Printer(P);
            P.setPen(QColor(20, 20, 20));
            P.setFont(QFont(QStringLiteral("Liberation Sans"), 6, QFont::Bold));
            // Same rectangle as the lower sheet in Printer, so the digit sits centred on it; move
            // both together.
            P.drawText(QRectF(6.5, 14.5, 11, 7), Qt::AlignCenter, QStringLiteral("1"));
            break;
        case TPrintIcon::PrintAll:
            Printer(P);
            P.setPen(QPen(QColor(20, 20, 20), 1));
            for (double Y : {16.5, 18.5}) P.drawLine(QPointF(8, Y), QPointF(16, Y));
            break;
        case TPrintIcon::Setup:
            Printer(P);
            P.setPen(Qt::NoPen);
            P.setBrush(QColor(40, 150, 60));
            P.drawEllipse(QPointF(18, 12.5), 2, 2);
            break;
        case TPrintIcon::Save:
            P.setPen(QPen(QColor(30, 50, 110), 1.2));
            P.setBrush(QColor(70, 100, 180));
            P.drawRect(QRectF(3.5, 3.5, 17, 17));
            P.setBrush(Qt::white);
            P.drawRect(QRectF(6.5, 3.5, 11, 7));
            P.setBrush(QColor(200, 200, 200));
            P.drawRect(QRectF(7.5, 14.5, 9, 6));
            break;
        case TPrintIcon::Load:
            P.setPen(QPen(QColor(140, 100, 20), 1.2));
            P.setBrush(QColor(240, 200, 90));
            P.drawRect(QRectF(2.5, 6.5, 19, 13));
            P.drawRect(QRectF(2.5, 4.5, 8, 3));
            break;
        case TPrintIcon::Email:
            P.setPen(QPen(QColor(60, 60, 60), 1.2));
            P.setBrush(QColor(255, 250, 225));
            P.drawRect(QRectF(2.5, 6.5, 19, 12));
            P.drawLine(QPointF(2.5, 6.5), QPointF(12, 13.5));
            P.drawLine(QPointF(21.5, 6.5), QPointF(12, 13.5));
            break;
    }
    // Painting must end before the pixmap is copied into the icon, while P would otherwise stay
    // active until the return.
    P.end();
    return QIcon(Pixmap);
}
