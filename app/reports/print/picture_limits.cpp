// The message of a refused picture.
#include "app/reports/print/picture_limits.h"

// The page wording is fixed text, so it matches only when MaxPixels is kMaxPicturePixels.
std::string PictureTooLargeText(uint64_t Width, uint64_t Height, uint64_t MaxPixels) {
    return "Picture too large: " + std::to_string(Width) + " x " + std::to_string(Height) +
           " pixels, at most " + std::to_string(MaxPixels) + " (an A4 page at 600 dpi)";
}
