// The drawing surface the print engine renders on, shaped after the GDI
// canvas the reports were designed for: integer device pixels, a current
// font, pen and brush, rectangles whose right and bottom edges are exclusive,
// and text placed by the top-left corner of its cell.
//
// Implementations: QPainter on a printer or PDF, QPainter on an image for
// the preview (qpainter_canvas.h), and a recording canvas for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QImage;

// RGB colour as the reports write it: red in the low byte, blue in the high.
using TPrintColor = int32_t;
constexpr TPrintColor kPrintWhite = 0xFFFFFF;
constexpr TPrintColor kPrintBlack = 0x000000;

struct TPrintRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const TPrintRect&) const = default;
};

struct TPrintPoint {
    int x = 0;
    int y = 0;
    bool operator==(const TPrintPoint&) const = default;
};

struct TPrintFont {
    std::string name = "Arial";
    int size = 10;             // points
    int pixels_per_inch = 96;  // pixel height = size * ppi / 72, rounded
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int escapement = 0;  // text direction, tenths of a degree counter-clockwise
    bool operator==(const TPrintFont&) const = default;
};

enum class TPrintPenStyle { Solid, Dot };
enum class TPrintBrushStyle { Solid, Clear };

class TPrintCanvas {
public:
    virtual ~TPrintCanvas() = default;

    virtual int PixelsPerInch() const = 0;

    virtual void SetFont(const TPrintFont& Font) = 0;
    // Width 0 draws one pixel wide, as a GDI pen does.
    virtual void SetPen(int Width, TPrintPenStyle Style, TPrintColor Color) = 0;
    virtual void SetBrush(TPrintColor Color, TPrintBrushStyle Style) = 0;

    virtual void Line(TPrintPoint From, TPrintPoint To) = 0;
    // Outline with the pen, inside with the brush.
    virtual void Rectangle(const TPrintRect& Rect) = 0;
    // Solid area without outline (barcode bars).
    virtual void FillRect(const TPrintRect& Rect, TPrintColor Color) = 0;
    virtual void FillPolygon(const std::vector<TPrintPoint>& Points, TPrintColor Color) = 0;

    // Text is CP1252; (x, y) is the top-left corner of the text cell.
    virtual void TextOut(int X, int Y, const std::string& Text) = 0;
    virtual void TextRect(const TPrintRect& Clip, int X, int Y, const std::string& Text) = 0;
    virtual int TextWidth(const std::string& Text) = 0;

    virtual void StretchDraw(const TPrintRect& Rect, const QImage& Image) = 0;
    virtual void FillWhite() = 0;
};

// GDI's font height in pixels for a size in points on a device.
int FontPixelHeight(int Points, int pixels_per_inch);
