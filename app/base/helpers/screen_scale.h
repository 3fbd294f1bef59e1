// Scaling of design pixel sizes to the screen's resolution.
#pragma once

#include <cstdint>

// Value designed for 96 pixels per inch, scaled in whole percent to the
// primary screen (at 120 pixels per inch 100 becomes 125).
int32_t ScaleToScreen(int32_t Value);

// The same for a given resolution.
int32_t ScaleForPixelsPerInch(int32_t Value, int32_t PixelsPerInch);
