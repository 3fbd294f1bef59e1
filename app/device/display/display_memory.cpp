// Display memory, its picture and the soft-key labels; see display_memory.h.
#include "app/device/display/display_memory.h"

#include <QPainter>

#include "app/instrument/replies/reply_shape.h"

bool DisplayPixel(const TDisplayMemory& Memory, int X, int Y) {
    const uint8_t byte = DisplayByte(Memory, X, Y / 8);
    return (byte >> (Y % 8)) & 1;
}

std::string QuarterReadCommand(int Page, int Quarter) {
    return "R951" + std::to_string(Page) + std::to_string(Quarter);
}

bool StoreQuarterReply(TDisplayMemory& Memory, int Page, int Quarter, std::string_view Reply) {
    const auto bytes = DisplayQuarterReply(Reply);
    if (!bytes) return false;
    for (int k = 0; k < QuarterColumns; ++k)
        DisplayByte(Memory, Quarter * QuarterColumns + k, Page) = (*bytes)[static_cast<size_t>(k)];
    return true;
}

QImage BlankDisplayImage() {
    QImage image(DisplayImageWidth, DisplayImageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, DisplayImageWidth - 1, DisplayImageHeight - 1);
    return image;
}

void DrawDisplayPage(QImage& Image, const TDisplayMemory& Memory, int Page) {
    for (int x = 0; x < DisplayColumns; ++x) {
        for (int bit = 0; bit < 8; ++bit) {
            const QRgb colour =
                DisplayPixel(Memory, x, Page * 8 + bit) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            const int left = DisplayImageMargin + 2 * x;
            const int top = DisplayImageMargin + 16 * Page + 2 * bit;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) Image.setPixel(left + dx, top + dy, colour);
        }
    }
}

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
