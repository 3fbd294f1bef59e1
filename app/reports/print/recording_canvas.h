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

    // One entry per drawing or state call, e.g. "Line 10,20-30,20".
    std::vector<std::string> calls;
    // Filled areas of FillRect, in order (barcode bars).
    std::vector<TPrintRect> filled;

private:
    void Record(const std::string& call) { calls.push_back(call); }

    int ppi_;
    TPrintFont font_;
};
