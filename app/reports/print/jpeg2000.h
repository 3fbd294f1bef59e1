// JPEG 2000 pictures (JP2 files and bare codestreams) through libopenjp2.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>

// True when the first bytes are a JP2 signature box or a codestream start.
bool LooksLikeJpeg2000(const std::string& Head);
// Decodes the file; a null image when it cannot, with the reason in *error
// when one is asked for. A picture whose header declares more than
// max_pixels pixels, or more than four components, is refused before
// anything is decoded.
QImage LoadJpeg2000(const std::string& Path, uint64_t MaxPixels, std::string* Error = nullptr);
