// The QPainter canvas of the printer and the preview.
#include "app/reports/print/qpainter_canvas.h"

#include <QFontMetrics>
#include <QPolygon>

#include "app/base/text/text_helpers.h"
#include "platform/codepage/codepage.h"

namespace {

// Carries out the print engine's canvas calls on a QPainter that the caller owns, after converting
// colours, font names and CP1252 text to their Qt forms. Font, pen and brush calls change painter
// state that later drawing calls rely on, so methods that need other settings for a moment wrap
// them in save and restore. Rectangles passed through ToQRect leave out their right and bottom
// edges: 10 to 20 is 10 pixels wide.
QRect ToQRect(const TPrintRect& R) {
    return QRect(R.left, R.top, R.right - R.left, R.bottom - R.top);
}

}  // namespace

QString PrintQString(const std::string& Cp1252) {
    return QString::fromStdU16String(Cp1252ToUtf16(Cp1252));
}

QString PrintFontFamily(const std::string& Name) {
    std::string Upper = UpperTransliterate(TrimBlanks(Name));
    if (Upper == "ARIAL" || Upper.empty()) return QStringLiteral("Liberation Sans");
    if (Upper == "COURIER NEW" || Upper == "COURIER") return QStringLiteral("Liberation Mono");
    if (Upper == "TIMES NEW ROMAN") return QStringLiteral("Liberation Serif");
    return PrintQString(Name);
}

QColor PrintQColor(TPrintColor Color) {
    // Red is in the lowest byte, so 0x0000FF is pure red.
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

// Sets a pen, brush and font at once, so that drawing works before the first Set call. The painter
// is held by reference and must outlive the canvas.
TQPainterCanvas::TQPainterCanvas(QPainter& Painter, int PixelsPerInch, QSize Size)
    : painter_(Painter), ppi_(PixelsPerInch), size_(Size) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setBackgroundMode(Qt::TransparentMode);
    SetPen(1, TPrintPenStyle::Solid, kPrintBlack);
    SetBrush(kPrintWhite, TPrintBrushStyle::Solid);
    SetFont(TPrintFont{"Arial", 10, PixelsPerInch});
}

void TQPainterCanvas::SetFont(const TPrintFont& Font) {
    QFont Q(PrintFontFamily(Font.name));
    // Pixels, not points, so the painter device's own resolution does not scale the text again:
    // size 10 at 96 per inch is 13 pixels. Qt accepts only sizes above zero.
    Q.setPixelSize(std::max(1, FontPixelHeight(Font.size, Font.pixels_per_inch)));
    Q.setBold(Font.bold);
    Q.setItalic(Font.italic);
    Q.setUnderline(Font.underline);
    Q.setStyleStrategy(QFont::PreferMatch);
    Q.setHintingPreference(QFont::PreferNoHinting);
    painter_.setFont(Q);
    // QFont has no rotation, so the angle waits here for DrawText.
    escapement_ = Font.escapement;
}

void TQPainterCanvas::SetPen(int Width, TPrintPenStyle Style, TPrintColor Color) {
    QPen Pen(PrintQColor(Color));
    Pen.setWidth(std::max(1, Width));
    Pen.setStyle(Style == TPrintPenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
    Pen.setCapStyle(Qt::RoundCap);
    Pen.setJoinStyle(Qt::RoundJoin);
    painter_.setPen(Pen);
}

void TQPainterCanvas::SetBrush(TPrintColor Color, TPrintBrushStyle Style) {
    painter_.setBrush(Style == TPrintBrushStyle::Clear ? QBrush(Qt::NoBrush)
                                                       : QBrush(PrintQColor(Color)));
}

void TQPainterCanvas::Line(TPrintPoint From, TPrintPoint To) {
    painter_.drawLine(From.x, From.y, To.x, To.y);
}

// For 10 to 20 the call passes a size of 9, and a one-pixel outline then covers pixels 10 to 19.
void TQPainterCanvas::Rectangle(const TPrintRect& Rect) {
    // GDI leaves the right and bottom edges out; so does a one-pixel QPainter
    // rectangle one smaller.
    painter_.drawRect(Rect.left, Rect.top, Rect.right - Rect.left - 1, Rect.bottom - Rect.top - 1);
}

void TQPainterCanvas::FillRect(const TPrintRect& Rect, TPrintColor Color) {
    painter_.fillRect(ToQRect(Rect), PrintQColor(Color));
}

void TQPainterCanvas::FillPolygon(const std::vector<TPrintPoint>& Points, TPrintColor Color) {
    QPolygon Polygon;
    for (const TPrintPoint& P : Points) Polygon << QPoint(P.x, P.y);
    painter_.save();
    // Without a pen the shape gets no outline that would make it wider.
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(PrintQColor(Color));
    painter_.drawPolygon(Polygon);
    painter_.restore();
}

// Text is black whatever pen is set. The origin moves to the point first, so a rotation turns
// around the top left of the text.
void TQPainterCanvas::DrawText(int X, int Y, const QString& Text) {
    // GDI places text by the top of its cell; Qt by the baseline.
    const int Ascent = painter_.fontMetrics().ascent();
    painter_.save();
    painter_.setPen(QPen(Qt::black));
    painter_.translate(X, Y);
    // The angle is in tenths of a degree, counter-clockwise; Qt turns clockwise, hence the minus.
    // 900 becomes -90 degrees.
    if (escapement_ != 0) painter_.rotate(-escapement_ / 10.0);
    painter_.drawText(0, Ascent, Text);
    painter_.restore();
}

void TQPainterCanvas::TextOut(int X, int Y, const std::string& Text) {
    DrawText(X, Y, PrintQString(Text));
}

void TQPainterCanvas::TextRect(const TPrintRect& Clip, int X, int Y, const std::string& Text) {
    painter_.save();
    // Set before DrawText moves and turns the painter, so the clip stays in page coordinates;
    // restore lifts it again.
    painter_.setClipRect(ToQRect(Clip));
    DrawText(X, Y, PrintQString(Text));
    painter_.restore();
}

int TQPainterCanvas::TextWidth(const std::string& Text) {
    return painter_.fontMetrics().horizontalAdvance(PrintQString(Text));
}

void TQPainterCanvas::StretchDraw(const TPrintRect& Rect, const QImage& Image) {
    painter_.drawImage(ToQRect(Rect), Image);
}

void TQPainterCanvas::FillWhite() {
    painter_.fillRect(QRect(QPoint(0, 0), size_), Qt::white);
}
