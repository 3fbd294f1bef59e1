// How large a "PC" picture may be. A page cannot show more pixels than an A4
// sheet holds at the printer's 600 dpi, so a larger picture only costs memory
// and time (a few hundred bytes of JPEG 2000 can declare gigapixels): it is
// refused, by its declared size, before it is decoded.
#pragma once

#include <cstdint>
#include <string>

// 210 x 297 mm at 600 dpi: 4961 x 7016 pixels.
constexpr uint64_t kMaxPicturePixels = 4961ull * 7016ull;

// "Picture too large: W x H pixels, at most N (an A4 page at 600 dpi)".
std::string PictureTooLargeText(uint64_t Width, uint64_t Height, uint64_t MaxPixels);
