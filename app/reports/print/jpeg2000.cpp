// JPEG 2000 decoding: the components are scaled to 8 bits and combined into
// grey, RGB or RGBA pixels.
#include "app/reports/print/jpeg2000.h"

#include <openjpeg.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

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
