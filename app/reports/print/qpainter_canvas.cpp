// The QPainter canvas of the printer and the preview.
#include "app/reports/print/qpainter_canvas.h"

#include <QFontMetrics>
#include <QPolygon>

#include "app/base/helpers/text_helpers.h"
#include "platform/codepage/codepage.h"

namespace {

QRect ToQRect(const TPrintRect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

QString PrintQString(const std::string& cp1252) {
    return QString::fromStdU16String(Cp1252ToUtf16(cp1252));
}

QString PrintFontFamily(const std::string& name) {
    std::string upper = UpperTransliterate(TrimBlanks(name));
    if (upper == "ARIAL" || upper.empty()) return QStringLiteral("Liberation Sans");
    if (upper == "COURIER NEW" || upper == "COURIER") return QStringLiteral("Liberation Mono");
    if (upper == "TIMES NEW ROMAN") return QStringLiteral("Liberation Serif");
    return PrintQString(name);
}

QColor PrintQColor(TPrintColor color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TQPainterCanvas::TQPainterCanvas(QPainter& painter, int pixels_per_inch, QSize size)
    : painter_(painter), ppi_(pixels_per_inch), size_(size) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setBackgroundMode(Qt::TransparentMode);
    SetPen(1, TPrintPenStyle::Solid, kPrintBlack);
    SetBrush(kPrintWhite, TPrintBrushStyle::Solid);
    SetFont(TPrintFont{"Arial", 10, pixels_per_inch});
}

void TQPainterCanvas::SetFont(const TPrintFont& font) {
    QFont q(PrintFontFamily(font.name));
    q.setPixelSize(std::max(1, FontPixelHeight(font.size, font.pixels_per_inch)));
    q.setBold(font.bold);
    q.setItalic(font.italic);
    q.setUnderline(font.underline);
    q.setStyleStrategy(QFont::PreferMatch);
    q.setHintingPreference(QFont::PreferNoHinting);
    painter_.setFont(q);
    escapement_ = font.escapement;
}

void TQPainterCanvas::SetPen(int width, TPrintPenStyle style, TPrintColor color) {
    QPen pen(PrintQColor(color));
    pen.setWidth(std::max(1, width));
    pen.setStyle(style == TPrintPenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter_.setPen(pen);
}

void TQPainterCanvas::SetBrush(TPrintColor color, TPrintBrushStyle style) {
    painter_.setBrush(style == TPrintBrushStyle::Clear ? QBrush(Qt::NoBrush)
                                                       : QBrush(PrintQColor(color)));
}

void TQPainterCanvas::Line(TPrintPoint from, TPrintPoint to) {
    painter_.drawLine(from.x, from.y, to.x, to.y);
}

void TQPainterCanvas::Rectangle(const TPrintRect& rect) {
    // GDI leaves the right and bottom edges out; so does a one-pixel QPainter
    // rectangle one smaller.
    painter_.drawRect(rect.left, rect.top, rect.right - rect.left - 1, rect.bottom - rect.top - 1);
}

void TQPainterCanvas::FillRect(const TPrintRect& rect, TPrintColor color) {
    painter_.fillRect(ToQRect(rect), PrintQColor(color));
}

void TQPainterCanvas::FillPolygon(const std::vector<TPrintPoint>& points, TPrintColor color) {
    QPolygon polygon;
    for (const TPrintPoint& p : points) polygon << QPoint(p.x, p.y);
    painter_.save();
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(PrintQColor(color));
    painter_.drawPolygon(polygon);
    painter_.restore();
}

void TQPainterCanvas::DrawText(int x, int y, const QString& text) {
    // GDI places text by the top of its cell; Qt by the baseline.
    const int ascent = painter_.fontMetrics().ascent();
    painter_.save();
    painter_.setPen(QPen(Qt::black));
    painter_.translate(x, y);
    if (escapement_ != 0) painter_.rotate(-escapement_ / 10.0);
    painter_.drawText(0, ascent, text);
    painter_.restore();
}

void TQPainterCanvas::TextOut(int x, int y, const std::string& text) {
    DrawText(x, y, PrintQString(text));
}

void TQPainterCanvas::TextRect(const TPrintRect& clip, int x, int y, const std::string& text) {
    painter_.save();
    painter_.setClipRect(ToQRect(clip));
    DrawText(x, y, PrintQString(text));
    painter_.restore();
}

int TQPainterCanvas::TextWidth(const std::string& text) {
    return painter_.fontMetrics().horizontalAdvance(PrintQString(text));
}

void TQPainterCanvas::StretchDraw(const TPrintRect& rect, const QImage& image) {
    painter_.drawImage(ToQRect(rect), image);
}

void TQPainterCanvas::FillWhite() {
    painter_.fillRect(QRect(QPoint(0, 0), size_), Qt::white);
}
