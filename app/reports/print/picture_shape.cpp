// Walking a picture file's declared parts without decoding any of them.
#include "app/reports/print/picture_shape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// Reads at an offset of a file whose size is known before any walk starts.
class TPictureBytes {
public:
    explicit TPictureBytes(const std::string& Path) : file_(Path, std::ios::binary | std::ios::ate) {
        if (file_) size_ = static_cast<uint64_t>(std::max<std::streamoff>(0, file_.tellg()));
    }
    bool IsOpen() const { return file_.is_open(); }
    uint64_t Size() const { return size_; }
    bool ReadAt(uint64_t At, unsigned char* Out, size_t Count) {
        if (At + Count > size_) return false;
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(At));
        file_.read(reinterpret_cast<char*>(Out), static_cast<std::streamsize>(Count));
        return file_.gcount() == static_cast<std::streamsize>(Count);
    }

private:
    std::ifstream file_;
    uint64_t size_ = 0;
};

uint32_t Big32(const unsigned char* P) {
    return uint32_t{P[0]} << 24 | uint32_t{P[1]} << 16 | uint32_t{P[2]} << 8 | P[3];
}
uint32_t Little32(const unsigned char* P) {
    return uint32_t{P[3]} << 24 | uint32_t{P[2]} << 16 | uint32_t{P[1]} << 8 | P[0];
}

std::string Declares(const std::string& What, uint64_t At, uint64_t Length, uint64_t Left) {
    return What + " at " + std::to_string(At) + " declares " + std::to_string(Length) +
           " bytes, the file has " + std::to_string(Left) + " left";
}

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Signature, then chunks of (length, type, data, CRC) up to IEND. The first
// chunk must be IHDR; a chunk may not run past the file's end. Bytes after
// IEND are not read by any decoder and are left alone.
std::string PngFault(TPictureBytes& File) {
    uint64_t At = sizeof kPngSignature;
    for (bool First = true;; First = false) {
        unsigned char Head[8];
        if (!File.ReadAt(At, Head, sizeof Head)) return "PNG file ends before its IEND chunk";
        const uint64_t Length = Big32(Head);
        const std::string Type(reinterpret_cast<const char*>(Head + 4), 4);
        // The format caps a chunk at 2^31 - 1 bytes; data and CRC must fit.
        const uint64_t Left = File.Size() - At - sizeof Head;
        if (Length > 0x7FFFFFFFu || Length + 4 > Left)
            return Declares("PNG chunk '" + Type + "'", At, Length, Left);
        if (First && Type != "IHDR") return "PNG file does not start with its IHDR chunk";
        if (Type == "IEND") return {};
        At += sizeof Head + Length + 4;
    }
}

// Where the entropy-coded data that starts at At ends: at the first 0xFF
// followed by a marker's code, that is by neither a stuffed 0x00, a fill
// 0xFF nor a restart marker; or at the end of the file.
uint64_t EndOfScanData(TPictureBytes& File, uint64_t At) {
    std::vector<unsigned char> Block(64 * 1024);
    while (At + 1 < File.Size()) {
        const size_t Count = static_cast<size_t>(std::min<uint64_t>(Block.size(), File.Size() - At));
        if (!File.ReadAt(At, Block.data(), Count)) break;
        for (size_t I = 0; I + 1 < Count; ++I) {
            if (Block[I] != 0xFF) continue;
            const unsigned char Next = Block[I + 1];
            if (Next != 0x00 && Next != 0xFF && !(Next >= 0xD0 && Next <= 0xD7)) return At + I;
        }
        // The block's last byte may be an 0xFF whose code opens the next one.
        At += Count - 1;
    }
    return File.Size();
}

// Every marker from SOI to EOI with its length, and the scans between them.
// What a decoder allocates from the header, the frame size, is checked by
// the caller against the page's limit; what it spends is a pass over the
// whole picture per scan, so the scans are counted before it starts. A file
// cut off after its first scan is left to the decoder, which shows what it
// has.
std::string JpegFault(TPictureBytes& File) {
    uint64_t At = 2;
    int Scans = 0;
    for (;;) {
        unsigned char Marker[4];
        if (!File.ReadAt(At, Marker, 2))
            return Scans > 0 ? std::string() : "JPEG file ends before its first scan";
        if (Marker[0] != 0xFF) return "JPEG file has no marker at " + std::to_string(At);
        // Fill bytes (0xFF repeated) may stand before a marker.
        if (Marker[1] == 0xFF) {
            ++At;
            continue;
        }
        const unsigned char Code = Marker[1];
        // Markers without a length: TEM and the restart markers.
        if (Code == 0x01 || (Code >= 0xD0 && Code <= 0xD7)) {
            At += 2;
            continue;
        }
        if (Code == 0xD8 || Code == 0xD9)
            return Scans > 0 ? std::string() : "JPEG file has no scan";
        if (!File.ReadAt(At + 2, Marker + 2, 2)) return "JPEG file ends inside a marker";
        const uint64_t Length = uint64_t{Marker[2]} << 8 | Marker[3];
        const uint64_t Left = File.Size() - At - 2;
        if (Length < 2 || Length > Left) return Declares("JPEG segment", At, Length, Left);
        At += 2 + Length;
        if (Code == 0xDA) {
            if (++Scans > kMaxJpegScans)
                return "JPEG file has more than " + std::to_string(kMaxJpegScans) + " scans";
            At = EndOfScanData(File, At);
        }
    }
}

// The file header (14 bytes) and the information header after it must lie
// inside the file, and the pixels must start inside it.
std::string BmpFault(TPictureBytes& File) {
    unsigned char Head[18];
    if (!File.ReadAt(0, Head, sizeof Head)) return "BMP file ends inside its header";
    const uint64_t InfoSize = Little32(Head + 14);
    const uint64_t PixelsAt = Little32(Head + 10);
    if (InfoSize < 12 || 14 + InfoSize > File.Size())
        return Declares("BMP information header", 14, InfoSize, File.Size() - 14);
    if (PixelsAt < 14 + InfoSize || PixelsAt > File.Size())
        return "BMP pixels start at " + std::to_string(PixelsAt) + ", outside the file of " +
               std::to_string(File.Size()) + " bytes";
    return {};
}

}  // namespace

TPictureFormat PictureFormatOf(const std::string& Head) {
    if (Head.size() >= sizeof kPngSignature &&
        std::memcmp(Head.data(), kPngSignature, sizeof kPngSignature) == 0)
        return TPictureFormat::Png;
    if (Head.size() >= 3 && static_cast<unsigned char>(Head[0]) == 0xFF &&
        static_cast<unsigned char>(Head[1]) == 0xD8 && static_cast<unsigned char>(Head[2]) == 0xFF)
        return TPictureFormat::Jpeg;
    if (Head.size() >= 2 && Head[0] == 'B' && Head[1] == 'M') return TPictureFormat::Bmp;
    return TPictureFormat::Unknown;
}

std::string PictureShapeFault(const std::string& Path, TPictureFormat Format) {
    TPictureBytes File(Path);
    if (!File.IsOpen()) return "Cannot open picture";
    switch (Format) {
        case TPictureFormat::Png: return PngFault(File);
        case TPictureFormat::Jpeg: return JpegFault(File);
        case TPictureFormat::Bmp: return BmpFault(File);
        case TPictureFormat::Unknown: break;
    }
    return "Picture format not supported (PNG, JPEG, BMP and JPEG 2000 are)";
}
