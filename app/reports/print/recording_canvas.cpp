// The recording canvas of the engine's tests.
#include "app/reports/print/recording_canvas.h"

#include <QImage>
#include <cstdio>
#include <string>

namespace {

// Turns each canvas call into a line of text in calls, in the order made, so that tests can
// compare whole sequences. Format cuts its result at 159 characters, which is why report text is
// appended to the result instead of passed through it. SetFont also keeps the font, because
// TextWidth computes from it.
std::string Format(const char* format, auto... Args) {
    char Buffer[160];
    std::snprintf(Buffer, sizeof Buffer, format, Args...);
    return Buffer;
}

std::string RectText(const TPrintRect& R) {
    return Format("%d,%d-%d,%d", R.left, R.top, R.right, R.bottom);
}

}  // namespace

void TRecordingCanvas::SetFont(const TPrintFont& Font) {
    font_ = Font;
    std::string Style =
        std::string(Font.bold ? "B" : "") + (Font.italic ? "I" : "") + (Font.underline ? "U" : "");
    Record(Format("Font %s %d %dppi %s %d", Font.name.c_str(), Font.size, Font.pixels_per_inch,
                  Style.c_str(), Font.escapement));
}

void TRecordingCanvas::SetPen(int Width, TPrintPenStyle Style, TPrintColor Color) {
    Record(Format("Pen %d %s %06X", Width, Style == TPrintPenStyle::Dot ? "dot" : "solid",
                  static_cast<unsigned>(Color)));
}

void TRecordingCanvas::SetBrush(TPrintColor Color, TPrintBrushStyle Style) {
    Record(Format("Brush %06X %s", static_cast<unsigned>(Color),
                  Style == TPrintBrushStyle::Clear ? "clear" : "solid"));
}

void TRecordingCanvas::Line(TPrintPoint From, TPrintPoint To) {
    Record(Format("Line %d,%d-%d,%d", From.x, From.y, To.x, To.y));
}

void TRecordingCanvas::Rectangle(const TPrintRect& Rect) {
    Record("Rectangle " + RectText(Rect));
}

void TRecordingCanvas::FillRect(const TPrintRect& Rect, TPrintColor Color) {
    // Also kept as numbers, so a test can check bar positions without parsing text.
    filled.push_back(Rect);
    Record(Format("FillRect %s %06X", RectText(Rect).c_str(), static_cast<unsigned>(Color)));
}

void TRecordingCanvas::FillPolygon(const std::vector<TPrintPoint>& Points, TPrintColor Color) {
    std::string Text = "FillPolygon";
    // Points are formatted one at a time, so a polygon with many corners is not cut off by
    // Format's buffer.
    for (const TPrintPoint& P : Points) Text += Format(" %d,%d", P.x, P.y);
    Record(Text + Format(" %06X", static_cast<unsigned>(Color)));
}

void TRecordingCanvas::TextOut(int X, int Y, const std::string& Text) {
    // Joined on as it is, so neither its length nor a percent sign in it matters.
    Record(Format("TextOut %d,%d ", X, Y) + Text);
}

void TRecordingCanvas::TextRect(const TPrintRect& Clip, int X, int Y, const std::string& Text) {
    Record("TextRect " + RectText(Clip) + Format(" %d,%d ", X, Y) + Text);
}

int TRecordingCanvas::TextWidth(const std::string& Text) {
    // Adding 1 before halving rounds up: size 10 at 96 per inch is 13 pixels high, so a character
    // is 7 wide and a text of 5 takes 35.
    int CharWidth = (FontPixelHeight(font_.size, font_.pixels_per_inch) + 1) / 2;
    return static_cast<int>(Text.size()) * CharWidth;
}

void TRecordingCanvas::StretchDraw(const TPrintRect& Rect, const QImage& Image) {
    Record("StretchDraw " + RectText(Rect) + Format(" %dx%d", Image.width(), Image.height()));
}

void TRecordingCanvas::FillWhite() {
    Record("FillWhite");
}
