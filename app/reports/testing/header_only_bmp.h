// A BMP file that declares its size and holds no pixels: a picture too large
// for a page costs the tests a few dozen bytes, and any reader that goes past
// the header finds nothing to decode. Not part of the program.
#pragma once

#include <QByteArray>
#include <cstdint>

// 24 bits a pixel, Width x Height declared, no pixel data.
QByteArray HeaderOnlyBmp(uint32_t Width, uint32_t Height);
