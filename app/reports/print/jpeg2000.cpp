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

const char kJp2Signature[] = "\x00\x00\x00\x0CjP  \r\n\x87\n";
const char kCodestreamStart[] = "\xFF\x4F\xFF\x51";

struct TStreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct TCodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct TImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

void Quiet(const char*, void*) {}

// Tiles a picture may be cut into. A header can declare a tile grid of
// millions over a page-sized picture, and the decoder sets each tile up
// before it reads any data.
constexpr uint64_t kMaxTiles = 4096;

uint32_t Big32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

struct TFileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// What the codestream's size segment (SIZ, right after its start) declares.
struct TDeclaredSize {
    uint64_t width = 0, height = 0, tiles = 0;
    uint32_t components = 0;
};

// The codestream's first bytes: a bare codestream starts with them, a JP2
// file holds them in its "jp2c" box, found by walking the boxes' lengths.
bool ReadCodestreamStart(FILE* f, bool jp2, unsigned char* out, size_t size) {
    int64_t at = 0;
    for (int boxes = 0; jp2; ++boxes) {
        unsigned char box[16];
        if (boxes > 1000 || std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 ||
            std::fread(box, 1, 8, f) != 8)
            return false;
        uint64_t length = Big32(box);
        int64_t header = 8;
        if (length == 1) {
            if (std::fread(box + 8, 1, 8, f) != 8) return false;
            length = uint64_t{Big32(box + 8)} << 32 | Big32(box + 12);
            header = 16;
        }
        if (std::memcmp(box + 4, "jp2c", 4) == 0) {
            at += header;
            break;
        }
        // A box of length 0 runs to the file's end: no codestream follows.
        if (length < static_cast<uint64_t>(header) || length > (uint64_t{1} << 40)) return false;
        at += static_cast<int64_t>(length);
    }
    return std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
           std::fread(out, 1, size, f) == size;
}

std::optional<TDeclaredSize> DeclaredSize(const std::string& path, bool jp2) {
    std::unique_ptr<FILE, TFileCloser> f(std::fopen(path.c_str(), "rb"));
    // Start, SIZ marker, Lsiz, Rsiz, eight sizes of 4 bytes, Csiz.
    unsigned char siz[2 + 2 + 2 + 2 + 8 * 4 + 2];
    if (!f || !ReadCodestreamStart(f.get(), jp2, siz, sizeof(siz)) ||
        std::memcmp(siz, kCodestreamStart, 4) != 0)
        return std::nullopt;
    const unsigned char* p = siz + 8;
    const uint64_t x1 = Big32(p), y1 = Big32(p + 4), x0 = Big32(p + 8), y0 = Big32(p + 12);
    const uint64_t tile_width = Big32(p + 16), tile_height = Big32(p + 20);
    const uint64_t tile_x0 = Big32(p + 24), tile_y0 = Big32(p + 28);
    TDeclaredSize size;
    size.components = uint32_t{p[32]} << 8 | p[33];
    size.width = x1 > x0 ? x1 - x0 : 0;
    size.height = y1 > y0 ? y1 - y0 : 0;
    if (tile_width != 0 && tile_height != 0 && tile_x0 <= x0 && tile_y0 <= y0 && x1 > tile_x0 &&
        y1 > tile_y0) {
        const uint64_t across = (x1 - tile_x0 + tile_width - 1) / tile_width;
        const uint64_t down = (y1 - tile_y0 + tile_height - 1) / tile_height;
        if (__builtin_mul_overflow(across, down, &size.tiles)) size.tiles = UINT64_MAX;
    }
    return size;
}

int Sample(const opj_image_comp_t& comp, unsigned x, unsigned y) {
    unsigned dx = comp.dx == 0 ? 1 : comp.dx, dy = comp.dy == 0 ? 1 : comp.dy;
    unsigned cx = x / dx, cy = y / dy;
    if (cx >= comp.w) cx = comp.w - 1;
    if (cy >= comp.h) cy = comp.h - 1;
    int value = comp.data[static_cast<size_t>(cy) * comp.w + cx];
    if (comp.sgnd) value += 1 << (comp.prec - 1);
    if (comp.prec > 8)
        value >>= comp.prec - 8;
    else if (comp.prec < 8)
        value <<= 8 - comp.prec;
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

}  // namespace

bool LooksLikeJpeg2000(const std::string& head) {
    return (head.size() >= 12 && std::memcmp(head.data(), kJp2Signature, 12) == 0) ||
           (head.size() >= 4 && std::memcmp(head.data(), kCodestreamStart, 4) == 0);
}

QImage LoadJpeg2000(const std::string& path, uint64_t max_pixels, std::string* error) {
    auto fail = [&](std::string reason) {
        if (error != nullptr) *error = std::move(reason);
        return QImage();
    };
    std::string head(12, '\0');
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return {};
        head.resize(std::fread(head.data(), 1, head.size(), f));
        std::fclose(f);
    }
    if (!LooksLikeJpeg2000(head)) return {};
    bool jp2 = head.size() >= 12 && std::memcmp(head.data(), kJp2Signature, 12) == 0;

    // The declared size is checked from the file's bytes before the decoder
    // reads its header: that read alone sets up the whole tile grid, seconds
    // of work and gigabytes for a few hundred bytes declaring gigapixels.
    const std::optional<TDeclaredSize> declared = DeclaredSize(path, jp2);
    if (!declared) return fail("JPEG 2000 picture with a broken header");
    if (declared->width == 0 || declared->height == 0)
        return fail("JPEG 2000 picture without pixels");
    if (declared->width > max_pixels || declared->height > max_pixels ||
        declared->width * declared->height > max_pixels)
        return fail(PictureTooLargeText(declared->width, declared->height, max_pixels));
    if (declared->components == 0 || declared->components > 4)
        return fail("JPEG 2000 picture with " + std::to_string(declared->components) +
                    " components; at most 4 are printed");
    if (declared->tiles == 0 || declared->tiles > kMaxTiles)
        return fail("JPEG 2000 picture in " + std::to_string(declared->tiles) +
                    " tiles; at most " + std::to_string(kMaxTiles) + " are read");

    std::unique_ptr<opj_stream_t, TStreamDeleter> stream(
        opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE));
    std::unique_ptr<opj_codec_t, TCodecDeleter> codec(
        opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!stream || !codec) return fail("JPEG 2000 picture cannot be opened");
    opj_set_error_handler(codec.get(), Quiet, nullptr);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters)) return fail("JPEG 2000 decoder failed");

    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw))
        return fail("JPEG 2000 picture with a broken header");
    std::unique_ptr<opj_image_t, TImageDeleter> image(raw);
    // The header's size is checked before anything is decoded: decoding
    // holds every component at four bytes a pixel.
    const uint64_t header_width = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
    const uint64_t header_height = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
    if (header_width == 0 || header_height == 0) return fail("JPEG 2000 picture without pixels");
    if (header_width * header_height > max_pixels)
        return fail(PictureTooLargeText(header_width, header_height, max_pixels));
    if (image->numcomps == 0 || image->numcomps > 4)
        return fail("JPEG 2000 picture with " + std::to_string(image->numcomps) +
                    " components; at most 4 are printed");
    if (!opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get()))
        return fail("JPEG 2000 picture cannot be decoded");

    const unsigned n = image->numcomps;
    if (n == 0 || image->comps == nullptr) return fail("JPEG 2000 picture without components");
    for (unsigned c = 0; c < n; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        if (comp.data == nullptr || comp.w == 0 || comp.h == 0 || comp.prec == 0 || comp.prec > 31)
            return fail("JPEG 2000 picture with an unusable component");
    }
    if (image->x1 <= image->x0 || image->y1 <= image->y0)
        return fail("JPEG 2000 picture without pixels");
    const unsigned width = image->x1 - image->x0, height = image->y1 - image->y0;
    if (uint64_t{width} * height > max_pixels)
        return fail(PictureTooLargeText(width, height, max_pixels));

    QImage out(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    for (unsigned y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(static_cast<int>(y)));
        for (unsigned x = 0; x < width; ++x) {
            int r = Sample(image->comps[0], x, y), g = r, b = r, a = 255;
            if (n >= 3) g = Sample(image->comps[1], x, y), b = Sample(image->comps[2], x, y);
            if (n == 2) a = Sample(image->comps[1], x, y);
            if (n >= 4) a = Sample(image->comps[3], x, y);
            line[x] = qRgba(r, g, b, a);
        }
    }
    return out;
}
