// The recording canvas of the engine's tests.
#include "app/reports/print/recording_canvas.h"

#include <QImage>
#include <cstdio>
#include <string>

namespace {

std::string Format(const char* format, auto... args) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

std::string RectText(const TPrintRect& r) {
    return Format("%d,%d-%d,%d", r.left, r.top, r.right, r.bottom);
}

}  // namespace

void TRecordingCanvas::SetFont(const TPrintFont& font) {
    font_ = font;
    std::string style =
        std::string(font.bold ? "B" : "") + (font.italic ? "I" : "") + (font.underline ? "U" : "");
    Record(Format("Font %s %d %dppi %s %d", font.name.c_str(), font.size, font.pixels_per_inch,
                  style.c_str(), font.escapement));
}

void TRecordingCanvas::SetPen(int width, TPrintPenStyle style, TPrintColor color) {
    Record(Format("Pen %d %s %06X", width, style == TPrintPenStyle::Dot ? "dot" : "solid",
                  static_cast<unsigned>(color)));
}

void TRecordingCanvas::SetBrush(TPrintColor color, TPrintBrushStyle style) {
    Record(Format("Brush %06X %s", static_cast<unsigned>(color),
                  style == TPrintBrushStyle::Clear ? "clear" : "solid"));
}

void TRecordingCanvas::Line(TPrintPoint from, TPrintPoint to) {
    Record(Format("Line %d,%d-%d,%d", from.x, from.y, to.x, to.y));
}

void TRecordingCanvas::Rectangle(const TPrintRect& rect) {
    Record("Rectangle " + RectText(rect));
}

void TRecordingCanvas::FillRect(const TPrintRect& rect, TPrintColor color) {
    filled.push_back(rect);
    Record(Format("FillRect %s %06X", RectText(rect).c_str(), static_cast<unsigned>(color)));
}

void TRecordingCanvas::FillPolygon(const std::vector<TPrintPoint>& points, TPrintColor color) {
    std::string text = "FillPolygon";
    for (const TPrintPoint& p : points) text += Format(" %d,%d", p.x, p.y);
    Record(text + Format(" %06X", static_cast<unsigned>(color)));
}

void TRecordingCanvas::TextOut(int x, int y, const std::string& text) {
    Record(Format("TextOut %d,%d ", x, y) + text);
}

void TRecordingCanvas::TextRect(const TPrintRect& clip, int x, int y, const std::string& text) {
    Record("TextRect " + RectText(clip) + Format(" %d,%d ", x, y) + text);
}

int TRecordingCanvas::TextWidth(const std::string& text) {
    int char_width = (FontPixelHeight(font_.size, font_.pixels_per_inch) + 1) / 2;
    return static_cast<int>(text.size()) * char_width;
}

void TRecordingCanvas::StretchDraw(const TPrintRect& rect, const QImage& image) {
    Record("StretchDraw " + RectText(rect) + Format(" %dx%d", image.width(), image.height()));
}

void TRecordingCanvas::FillWhite() {
    Record("FillWhite");
}
