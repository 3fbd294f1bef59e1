// JPEG 2000 pictures (JP2 files and bare codestreams) through libopenjp2.
#pragma once

#include <QImage>
#include <string>

// True when the first bytes are a JP2 signature box or a codestream start.
bool LooksLikeJpeg2000(const std::string& head);
// Decodes the file; a null image when it cannot.
QImage LoadJpeg2000(const std::string& path);
