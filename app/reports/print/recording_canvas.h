// A canvas that draws nothing and writes down every call, so that tests can
// check the engine's coordinates to the pixel. Text width is fixed: every
// character is half the font's pixel height wide (rounded up).
#pragma once

#include <string>
#include <vector>

#include "app/reports/print/print_canvas.h"

class TRecordingCanvas : public TPrintCanvas {
public:
    explicit TRecordingCanvas(int pixels_per_inch) : ppi_(pixels_per_inch) {}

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

    // One entry per drawing or state call, e.g. "Line 10,20-30,20".
    std::vector<std::string> calls;
    // Filled areas of FillRect, in order (barcode bars).
    std::vector<TPrintRect> filled;

private:
    void Record(const std::string& Call) { calls.push_back(Call); }

    int ppi_;
    TPrintFont font_;
};
