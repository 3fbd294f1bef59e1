// Display memory, its picture and the soft-key labels; see display_memory.h.
#include "app/device/display/display_memory.h"

#include <QPainter>

#include "app/instrument/replies/reply_shape.h"

// Turns the text replies of a display read into a pixel memory, that memory into a picture, and
// clicks on the picture into key commands. A caller sends QuarterReadCommand, passes the reply to
// StoreQuarterReply with the same page and quarter, then paints with DrawDisplayPage. Row 13, for
// example, is bit 5 of page 1; callers keep X within 0..127 and Y within 0..63.
bool DisplayPixel(const TDisplayMemory& Memory, int X, int Y) {
    const uint8_t Byte = DisplayByte(Memory, X, Y / 8);
    return (Byte >> (Y % 8)) & 1;
}

std::string QuarterReadCommand(int Page, int Quarter) {
    return "R951" + std::to_string(Page) + std::to_string(Quarter);
}

bool StoreQuarterReply(TDisplayMemory& Memory, int Page, int Quarter, std::string_view Reply) {
    const auto Bytes = DisplayQuarterReply(Reply);
    if (!Bytes) return false;
    // Quarter 3 fills columns 96 to 127 of the page.
    for (int K = 0; K < QuarterColumns; ++K)
        DisplayByte(Memory, Quarter * QuarterColumns + K, Page) = (*Bytes)[static_cast<size_t>(K)];
    return true;
}

QImage BlankDisplayImage() {
    QImage image(DisplayImageWidth, DisplayImageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter Painter(&image);
    Painter.setPen(Qt::black);
    Painter.drawRect(0, 0, DisplayImageWidth - 1, DisplayImageHeight - 1);
    return image;
}

void DrawDisplayPage(QImage& Image, const TDisplayMemory& Memory, int Page) {
    for (int x = 0; x < DisplayColumns; ++x) {
        for (int Bit = 0; Bit < 8; ++Bit) {
            // Clear pixels are painted too, so redrawing a page erases its old content.
            const QRgb Colour =
                DisplayPixel(Memory, x, Page * 8 + Bit) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            const int Left = DisplayImageMargin + 2 * x;
            // Page 7, bit 7 gives 10 + 112 + 14 = 136.
            const int Top = DisplayImageMargin + 16 * Page + 2 * Bit;
            for (int Dy = 0; Dy < 2; ++Dy)
                for (int Dx = 0; Dx < 2; ++Dx) Image.setPixel(Left + Dx, Top + Dy, Colour);
        }
    }
}

// Picture row 122 is 10 + 2 * 56, the top of page 7. X = 185 is a gap that belongs to no key.
int SoftKeyAt(int X, int Y) {
    // The lowest eight display rows hold the labels.
    if (Y < 122) return 0;
    if (X >= 10 && X <= 95) return 1;
    if (X >= 96 && X <= 138) return 2;
    if (X >= 139 && X <= 184) return 3;
    if (X >= 186) return 4;
    return 0;
}

std::string SoftKeyCommand(int Key) {
    return "W906" + std::to_string(Key);
}
