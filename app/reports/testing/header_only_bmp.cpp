// A BMP header without pixels; see header_only_bmp.h.
#include "app/reports/testing/header_only_bmp.h"

namespace {

void AppendLittleEndian(QByteArray& Bytes, uint32_t Value, int Size) {
    for (int Byte = 0; Byte < Size; ++Byte) Bytes.append(char((Value >> (8 * Byte)) & 0xFF));
}

}  // namespace

QByteArray HeaderOnlyBmp(uint32_t Width, uint32_t Height) {
    QByteArray Bytes("BM");
    AppendLittleEndian(Bytes, 54, 4);  // file size: the headers alone
    AppendLittleEndian(Bytes, 0, 4);
    AppendLittleEndian(Bytes, 54, 4);  // where the pixels would begin
    AppendLittleEndian(Bytes, 40, 4);  // the information header's size
    AppendLittleEndian(Bytes, Width, 4);
    AppendLittleEndian(Bytes, Height, 4);
    AppendLittleEndian(Bytes, 1, 2);   // planes
    AppendLittleEndian(Bytes, 24, 2);  // bits a pixel
    for (int Field = 0; Field < 6; ++Field) AppendLittleEndian(Bytes, 0, 4);
    return Bytes;
}
