// The message of a refused picture.
#include "app/reports/print/picture_limits.h"

std::string PictureTooLargeText(uint64_t width, uint64_t height, uint64_t max_pixels) {
    return "Picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, at most " + std::to_string(max_pixels) + " (an A4 page at 600 dpi)";
}
