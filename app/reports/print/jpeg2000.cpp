// JPEG 2000 decoding: the components are scaled to 8 bits and combined into
// grey, RGB or RGBA pixels.
#include "app/reports/print/jpeg2000.h"

#include <openjpeg.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app/reports/print/picture_limits.h"

namespace {

// Turns a JPEG 2000 file into a 32-bit ARGB image, with its limits tested before the costly work.
// LoadJpeg2000 recognises the file by its first bytes, then DeclaredSize reads size, tile grid and
// component count straight from the codestream, which ReadCodestreamStart finds inside a JP2 file.
// Only if these pass does OpenJPEG open the file, read the header and decode. Sample then maps
// each output pixel to a component's own grid and depth.
const char kJp2Signature[] = "\x00\x00\x00\x0CjP  \r\n\x87\n";
const char kCodestreamStart[] = "\xFF\x4F\xFF\x51";

struct TStreamDeleter {
    void operator()(opj_stream_t* S) const { opj_stream_destroy(S); }
};
struct TCodecDeleter {
    void operator()(opj_codec_t* C) const { opj_destroy_codec(C); }
};
struct TImageDeleter {
    void operator()(opj_image_t* I) const { opj_image_destroy(I); }
};

// Swallows the decoder's messages; the caller learns of a failure only through the texts given to
// Fail.
void Quiet(const char*, void*) {}

// Tiles a picture may be cut into. A header can declare a tile grid of
// millions over a page-sized picture, and the decoder sets each tile up
// before it reads any data.
constexpr uint64_t kMaxTiles = 4096;

// Big-endian read. The first three bytes are widened before shifting, because a plain int would
// overflow when a top byte of 0x80 or more moves up 24 bits.
uint32_t Big32(const unsigned char* P) {
    return uint32_t{P[0]} << 24 | uint32_t{P[1]} << 16 | uint32_t{P[2]} << 8 | P[3];
}

struct TFileCloser {
    void operator()(FILE* F) const { std::fclose(F); }
};

// What the codestream's size segment (SIZ, right after its start) declares.
struct TDeclaredSize {
    uint64_t width = 0, height = 0, tiles = 0;
    uint32_t components = 0;
};

// The codestream's first bytes: a bare codestream starts with them, a JP2
// file holds them in its "jp2c" box, found by walking the boxes' lengths.
bool ReadCodestreamStart(FILE* F, bool Jp2, unsigned char* Out, size_t Size) {
    int64_t At = 0;
    // A bare codestream skips the loop and is read from offset 0. The box count and the 2^40 cap
    // on a length bound the walk: 1001 boxes of 2^40 bytes stay below 2^50, so At cannot overflow.
    for (int Boxes = 0; Jp2; ++Boxes) {
        unsigned char Box[16];
        if (Boxes > 1000 || std::fseek(F, static_cast<long>(At), SEEK_SET) != 0 ||
            std::fread(Box, 1, 8, F) != 8)
            return false;
        uint64_t Length = Big32(Box);
        int64_t Header = 8;
        // Length 1 means that the real length follows as 64 bits, which makes the box header 16
        // bytes instead of 8.
        if (Length == 1) {
            if (std::fread(Box + 8, 1, 8, F) != 8) return false;
            Length = uint64_t{Big32(Box + 8)} << 32 | Big32(Box + 12);
            Header = 16;
        }
        // Tested before the length, so a "jp2c" box of length 0, running to the file's end, is
        // still accepted. At then points past the box header, at the codestream itself.
        if (std::memcmp(Box + 4, "jp2c", 4) == 0) {
            At += Header;
            break;
        }
        // A box of length 0 runs to the file's end: no codestream follows.
        if (Length < static_cast<uint64_t>(Header) || Length > (uint64_t{1} << 40)) return false;
        At += static_cast<int64_t>(Length);
    }
    return std::fseek(F, static_cast<long>(At), SEEK_SET) == 0 &&
           std::fread(Out, 1, Size, F) == Size;
}

std::optional<TDeclaredSize> DeclaredSize(const std::string& Path, bool Jp2) {
    std::unique_ptr<FILE, TFileCloser> F(std::fopen(Path.c_str(), "rb"));
    // Start, SIZ marker, Lsiz, Rsiz, eight sizes of 4 bytes, Csiz.
    unsigned char Siz[2 + 2 + 2 + 2 + 8 * 4 + 2];
    if (!F || !ReadCodestreamStart(F.get(), Jp2, Siz, sizeof(Siz)) ||
        std::memcmp(Siz, kCodestreamStart, 4) != 0)
        return std::nullopt;
    // Skips the start marker, SIZ marker, Lsiz and Rsiz, 2 bytes each. The component count then
    // sits at P[32], behind eight 4-byte sizes.
    const unsigned char* P = Siz + 8;
    const uint64_t X1 = Big32(P), Y1 = Big32(P + 4), X0 = Big32(P + 8), Y0 = Big32(P + 12);
    const uint64_t TileWidth = Big32(P + 16), TileHeight = Big32(P + 20);
    const uint64_t TileX0 = Big32(P + 24), TileY0 = Big32(P + 28);
    TDeclaredSize Size;
    Size.components = uint32_t{P[32]} << 8 | P[33];
    Size.width = X1 > X0 ? X1 - X0 : 0;
    Size.height = Y1 > Y0 ? Y1 - Y0 : 0;
    // Unless the first tile starts at or before the picture's origin and reaches into the
    // reference grid, tiles stays 0, which LoadJpeg2000 refuses.
    if (TileWidth != 0 && TileHeight != 0 && TileX0 <= X0 && TileY0 <= Y0 && X1 > TileX0 &&
        Y1 > TileY0) {
        // Rounds up so that a partial last tile counts: X1 = 1000, TileX0 = 0 and TileWidth = 256
        // give 1255 / 256 = 4 tiles.
        const uint64_t Across = (X1 - TileX0 + TileWidth - 1) / TileWidth;
        const uint64_t Down = (Y1 - TileY0 + TileHeight - 1) / TileHeight;
        if (__builtin_mul_overflow(Across, Down, &Size.tiles)) Size.tiles = UINT64_MAX;
    }
    return Size;
}

// Gives the 8-bit value of one component at an output pixel. The caller must have ruled out null
// data, zero w or h, and a prec outside 1 to 31, since the clamps and shifts depend on that.
int Sample(const opj_image_comp_t& Comp, unsigned X, unsigned Y) {
    unsigned Dx = Comp.dx == 0 ? 1 : Comp.dx, Dy = Comp.dy == 0 ? 1 : Comp.dy;
    // A subsampled component has fewer samples than the picture: with dx = 2, output columns 4 and
    // 5 both read sample 2. The clamps repeat the last column or row where the component ends
    // early.
    unsigned Cx = X / Dx, Cy = Y / Dy;
    if (Cx >= Comp.w) Cx = Comp.w - 1;
    if (Cy >= Comp.h) Cy = Comp.h - 1;
    int Value = Comp.data[static_cast<size_t>(Cy) * Comp.w + Cx];
    // Moves signed samples to start at zero: at 12 bits, -2048..2047 becomes 0..4095, and the
    // shift by 4 below makes that 0..255.
    if (Comp.sgnd) Value += 1 << (Comp.prec - 1);
    if (Comp.prec > 8)
        Value >>= Comp.prec - 8;
    else if (Comp.prec < 8)
        Value <<= 8 - Comp.prec;
    return Value < 0 ? 0 : Value > 255 ? 255 : Value;
}

}  // namespace

bool LooksLikeJpeg2000(const std::string& Head) {
    // The size tests come first because Head may be shorter than a signature. memcmp with a fixed
    // length is needed as the JP2 signature begins with zero bytes.
    return (Head.size() >= 12 && std::memcmp(Head.data(), kJp2Signature, 12) == 0) ||
           (Head.size() >= 4 && std::memcmp(Head.data(), kCodestreamStart, 4) == 0);
}

QImage LoadJpeg2000(const std::string& Path, uint64_t MaxPixels, std::string* Error) {
    auto Fail = [&](std::string Reason) {
        if (Error != nullptr) *Error = std::move(Reason);
        return QImage();
    };
    std::string Head(12, '\0');
    {
        FILE* F = std::fopen(Path.c_str(), "rb");
        if (F == nullptr) return {};
        // Cuts Head to the bytes really read, so a short file is not matched against padding.
        Head.resize(std::fread(Head.data(), 1, Head.size(), F));
        std::fclose(F);
    }
    if (!LooksLikeJpeg2000(Head)) return {};
    bool Jp2 = Head.size() >= 12 && std::memcmp(Head.data(), kJp2Signature, 12) == 0;

    // The declared size is checked from the file's bytes before the decoder
    // reads its header: that read alone sets up the whole tile grid, seconds
    // of work and gigabytes for a few hundred bytes declaring gigapixels.
    const std::optional<TDeclaredSize> Declared = DeclaredSize(Path, Jp2);
    if (!Declared) return Fail("JPEG 2000 picture with a broken header");
    if (Declared->width == 0 || Declared->height == 0)
        return Fail("JPEG 2000 picture without pixels");
    // Both sides come from 32-bit fields, so their product fits in 64 bits.
    if (Declared->width > MaxPixels || Declared->height > MaxPixels ||
        Declared->width * Declared->height > MaxPixels)
        return Fail(PictureTooLargeText(Declared->width, Declared->height, MaxPixels));
    if (Declared->components == 0 || Declared->components > 4)
        return Fail("JPEG 2000 picture with " + std::to_string(Declared->components) +
                    " components; at most 4 are printed");
    if (Declared->tiles == 0 || Declared->tiles > kMaxTiles)
        return Fail("JPEG 2000 picture in " + std::to_string(Declared->tiles) +
                    " tiles; at most " + std::to_string(kMaxTiles) + " are read");

    // Stream, Codec and Image are destroyed in reverse order of declaration, so the codec goes
    // before the stream it read from.
    std::unique_ptr<opj_stream_t, TStreamDeleter> Stream(
        opj_stream_create_default_file_stream(Path.c_str(), OPJ_TRUE));
    // The codec must match the container: the JP2 one expects the boxes, the J2K one a bare
    // codestream.
    std::unique_ptr<opj_codec_t, TCodecDeleter> Codec(
        opj_create_decompress(Jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!Stream || !Codec) return Fail("JPEG 2000 picture cannot be opened");
    opj_set_error_handler(Codec.get(), Quiet, nullptr);
    opj_set_warning_handler(Codec.get(), Quiet, nullptr);
    opj_set_info_handler(Codec.get(), Quiet, nullptr);
    opj_dparameters_t Parameters;
    opj_set_default_decoder_parameters(&Parameters);
    if (!opj_setup_decoder(Codec.get(), &Parameters)) return Fail("JPEG 2000 decoder failed");

    opj_image_t* Raw = nullptr;
    if (!opj_read_header(Stream.get(), Codec.get(), &Raw))
        return Fail("JPEG 2000 picture with a broken header");
    std::unique_ptr<opj_image_t, TImageDeleter> Image(Raw);
    // The header's size is checked before anything is decoded: decoding
    // holds every component at four bytes a pixel.
    const uint64_t HeaderWidth = Image->x1 > Image->x0 ? Image->x1 - Image->x0 : 0;
    const uint64_t HeaderHeight = Image->y1 > Image->y0 ? Image->y1 - Image->y0 : 0;
    if (HeaderWidth == 0 || HeaderHeight == 0) return Fail("JPEG 2000 picture without pixels");
    if (HeaderWidth * HeaderHeight > MaxPixels)
        return Fail(PictureTooLargeText(HeaderWidth, HeaderHeight, MaxPixels));
    if (Image->numcomps == 0 || Image->numcomps > 4)
        return Fail("JPEG 2000 picture with " + std::to_string(Image->numcomps) +
                    " components; at most 4 are printed");
    if (!opj_decode(Codec.get(), Stream.get(), Image.get()) ||
        !opj_end_decompress(Codec.get(), Stream.get()))
        return Fail("JPEG 2000 picture cannot be decoded");

    const unsigned N = Image->numcomps;
    if (N == 0 || Image->comps == nullptr) return Fail("JPEG 2000 picture without components");
    // Sample relies on these checks; prec up to 31 keeps its sign offset at 1 << 30 or less,
    // within an int.
    for (unsigned C = 0; C < N; ++C) {
        const opj_image_comp_t& Comp = Image->comps[C];
        if (Comp.data == nullptr || Comp.w == 0 || Comp.h == 0 || Comp.prec == 0 || Comp.prec > 31)
            return Fail("JPEG 2000 picture with an unusable component");
    }
    // The pixel loop takes its bounds from Image as it stands after decoding, so the size is
    // tested again here.
    if (Image->x1 <= Image->x0 || Image->y1 <= Image->y0)
        return Fail("JPEG 2000 picture without pixels");
    const unsigned Width = Image->x1 - Image->x0, Height = Image->y1 - Image->y0;
    if (uint64_t{Width} * Height > MaxPixels)
        return Fail(PictureTooLargeText(Width, Height, MaxPixels));

    // This format stores one unpremultiplied QRgb a pixel, which is what the cast of scanLine and
    // qRgba below count on.
    QImage Out(static_cast<int>(Width), static_cast<int>(Height), QImage::Format_ARGB32);
    for (unsigned Y = 0; Y < Height; ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Out.scanLine(static_cast<int>(Y)));
        for (unsigned X = 0; X < Width; ++X) {
            // Starts as opaque grey from component 0. Two components are grey plus alpha, three
            // are RGB, and four are RGB plus alpha.
            int R = Sample(Image->comps[0], X, Y), G = R, B = R, A = 255;
            if (N >= 3) G = Sample(Image->comps[1], X, Y), B = Sample(Image->comps[2], X, Y);
            if (N == 2) A = Sample(Image->comps[1], X, Y);
            if (N >= 4) A = Sample(Image->comps[3], X, Y);
            Line[X] = qRgba(R, G, B, A);
        }
    }
    return Out;
}
