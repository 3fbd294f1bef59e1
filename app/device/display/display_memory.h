// The instrument's display memory and its picture.
//
// The QL730 has a monochrome display of 128 x 64 pixels, kept as 8 pages
// (bands of 8 rows) x 128 columns, one byte per page and column, bit 0 the
// top row of the band, a set bit a dark pixel. It hands its memory out a
// quarter page at a time ("R951pq": 32 columns as three-digit decimal
// bytes). The copy shows every pixel as a 2 x 2 block with a 10-pixel
// margin; the bottom rows show the labels of the four soft keys, and a
// click on a label presses its key.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int DisplayColumns = 128;
constexpr int DisplayPages = 8;
constexpr int DisplayQuarters = 4;
constexpr int QuarterColumns = DisplayColumns / DisplayQuarters;
// The picture: the display at double size in a 10-pixel margin.
constexpr int DisplayImageWidth = 276;
constexpr int DisplayImageHeight = 148;
constexpr int DisplayImageMargin = 10;

// Byte of column x and page p at index x * 8 + p.
using TDisplayMemory = std::array<uint8_t, DisplayColumns * DisplayPages>;

inline uint8_t& DisplayByte(TDisplayMemory& Memory, int Column, int Page) {
    return Memory[static_cast<size_t>(Column * DisplayPages + Page)];
}
inline uint8_t DisplayByte(const TDisplayMemory& Memory, int Column, int Page) {
    return Memory[static_cast<size_t>(Column * DisplayPages + Page)];
}
bool DisplayPixel(const TDisplayMemory& Memory, int X, int Y);

// "R951" with the page and the quarter, one digit each.
std::string QuarterReadCommand(int Page, int Quarter);
// Stores the 32 values of a quarter's reply (columns 1-3, 4-6, ...: three
// decimal digits a byte). A reply of any other shape is garbled: false, and
// nothing is stored.
bool StoreQuarterReply(TDisplayMemory& Memory, int Page, int Quarter, std::string_view Reply);

// A white picture with a black frame, as the window starts.
QImage BlankDisplayImage();
// Draws page p of Memory into Image (a DisplayImageWidth x DisplayImageHeight picture).
void DrawDisplayPage(QImage& Image, const TDisplayMemory& Memory, int Page);

// The soft key (1..4) whose label lies at picture position (X, Y); 0 for none.
int SoftKeyAt(int X, int Y);
// "W9061" .. "W9064".
std::string SoftKeyCommand(int Key);
