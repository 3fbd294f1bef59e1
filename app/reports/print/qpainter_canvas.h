// The print canvas on a QPainter: the printer (paper or PDF) or an image
// for the preview. Arial, Courier New and Times New Roman are drawn with the
// metric-compatible Liberation fonts.
#pragma once

#include <QFont>
#include <QPainter>

#include "app/reports/print/print_canvas.h"

class TQPainterCanvas : public TPrintCanvas {
public:
    // The painter must be active on its device; size is the device's area in pixels.
    TQPainterCanvas(QPainter& painter, int pixels_per_inch, QSize size);

    int PixelsPerInch() const override { return ppi_; }
    void SetFont(const TPrintFont& font) override;
    void SetPen(int width, TPrintPenStyle style, TPrintColor color) override;
    void SetBrush(TPrintColor color, TPrintBrushStyle style) override;
    void Line(TPrintPoint from, TPrintPoint to) override;
    void Rectangle(const TPrintRect& rect) override;
    void FillRect(const TPrintRect& rect, TPrintColor color) override;
    void FillPolygon(const std::vector<TPrintPoint>& points, TPrintColor color) override;
    void TextOut(int x, int y, const std::string& text) override;
    void TextRect(const TPrintRect& clip, int x, int y, const std::string& text) override;
    int TextWidth(const std::string& text) override;
    void StretchDraw(const TPrintRect& rect, const QImage& image) override;
    void FillWhite() override;

private:
    void DrawText(int x, int y, const QString& text);

    QPainter& painter_;
    int ppi_;
    QSize size_;
    int escapement_ = 0;
};

// The installed face that stands in for a font name a report asks for.
QString PrintFontFamily(const std::string& name);
QColor PrintQColor(TPrintColor color);
// CP1252 text at the Qt boundary.
QString PrintQString(const std::string& cp1252);
