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
    TQPainterCanvas(QPainter& Painter, int pixels_per_inch, QSize Size);

    int PixelsPerInch() const override { return ppi_; }
    void SetFont(const TPrintFont& Font) override;
    void SetPen(int Width, TPrintPenStyle Style, TPrintColor Color) override;
    void SetBrush(TPrintColor Color, TPrintBrushStyle Style) override;
    void Line(TPrintPoint From, TPrintPoint To) override;
    void Rectangle(const TPrintRect& Rect) override;
    void FillRect(const TPrintRect& Rect, TPrintColor Color) override;
    void FillPolygon(const std::vector<TPrintPoint>& Points, TPrintColor Color) override;
    void TextOut(int X, int Y, const std::string& Text) override;
    void TextRect(const TPrintRect& Clip, int X, int Y, const std::string& Text) override;
    int TextWidth(const std::string& Text) override;
    void StretchDraw(const TPrintRect& Rect, const QImage& Image) override;
    void FillWhite() override;

private:
    void DrawText(int X, int Y, const QString& Text);

    QPainter& painter_;
    int ppi_;
    QSize size_;
    int escapement_ = 0;
};

// The installed face that stands in for a font name a report asks for.
QString PrintFontFamily(const std::string& Name);
QColor PrintQColor(TPrintColor Color);
// CP1252 text at the Qt boundary.
QString PrintQString(const std::string& Cp1252);
