// Helpers shared by the canvas implementations.
#include "app/reports/print/print_canvas.h"

int FontPixelHeight(int points, int pixels_per_inch) {
    // MulDiv rounding: halves away from zero.
    long long scaled = static_cast<long long>(points) * pixels_per_inch;
    long long half = scaled >= 0 ? 36 : -36;
    return static_cast<int>((scaled + half) / 72);
}
