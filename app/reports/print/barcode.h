// The barcodes of the "BC" element: Code 39 Extended (full ASCII through
// character pairs, wide bars twice the narrow ones, "*" start and stop) and
// EAN-128 in a forced Code 128 subset A, B or C (FNC1 after the start,
// checksum modulo 103). Bars are drawn as filled areas, turned by the angle
// around the symbol's top-left corner, with the text centred below.
#pragma once

#include <string>
#include <vector>

#include "app/reports/print/print_canvas.h"

enum class TBarcodeType { Code39Extended = 1, Ean128A = 2, Ean128B = 3, Ean128C = 4 };

// The characters the bars carry: the caption below the symbol shows these,
// not characters the symbology had to leave out.
std::string BarcodeCaption(TBarcodeType Type, const std::string& Text);

// Element widths in modules, alternately bar and space, starting with a bar.
std::vector<int> EncodeBarcode(TBarcodeType Type, const std::string& Text);

// Code 39: the nine elements of a character (1 = wide), or empty when the
// character is not one of the 43 data characters or "*".
std::vector<int> Code39Pattern(char C);
// Code 39 Extended: the one or two Code 39 characters for a byte, empty above 127.
std::string Code39ExtendedPair(unsigned char C);
// Code 128: the element widths of a symbol value 0..106 (106 = stop).
const char* Code128Pattern(int Value);
// Code 128 symbol values of an EAN-128 text in the subset, start to stop.
std::vector<int> Ean128Values(TBarcodeType Type, const std::string& Text);

struct TBarcodeDrawing {
    TBarcodeType type = TBarcodeType::Code39Extended;
    int left = 0;  // pixels
    int top = 0;
    int height = 0;  // bar height
    int module = 1;  // narrow element width
    int angle = 0;   // degrees, counter-clockwise
    std::string text;
};

void DrawBarcodeSymbol(TPrintCanvas& Canvas, const TBarcodeDrawing& Drawing,
                       const TPrintFont& TextFont);
