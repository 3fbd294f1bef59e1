// Helpers shared by the canvas implementations.
#include "app/reports/print/print_canvas.h"

int FontPixelHeight(int Points, int PixelsPerInch) {
    // MulDiv rounding: halves away from zero.
    long long Scaled = static_cast<long long>(Points) * PixelsPerInch;
    long long Half = Scaled >= 0 ? 36 : -36;
    return static_cast<int>((Scaled + Half) / 72);
}
