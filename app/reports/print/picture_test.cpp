// Pictures of the "PC" element: finding, loading, caching and placing them.
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <string>

#include "app/reports/print/jpeg2000.h"
#include "app/reports/print/picture_cache.h"
#include "app/reports/print/picture_limits.h"
#include "app/reports/print/print_engine.h"
#include "app/reports/print/recording_canvas.h"

namespace {

QImage TwoColourImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x) image.setPixel(x, y, qRgb(0, 0, 255));
    return image;
}

// A lossless JP2 file of the image, written with libopenjp2.
bool WriteJp2(const QImage& source, const std::string& path) {
    const int w = source.width(), h = source.height();
    opj_image_cmptparm_t parts[3] = {};
    for (opj_image_cmptparm_t& part : parts) {
        part.dx = part.dy = 1;
        part.w = static_cast<OPJ_UINT32>(w);
        part.h = static_cast<OPJ_UINT32>(h);
        part.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, parts, OPJ_CLRSPC_SRGB);
    image->x1 = static_cast<OPJ_UINT32>(w);
    image->y1 = static_cast<OPJ_UINT32>(h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            QRgb pixel = source.pixel(x, y);
            image->comps[0].data[y * w + x] = qRed(pixel);
            image->comps[1].data[y * w + x] = qGreen(pixel);
            image->comps[2].data[y * w + x] = qBlue(pixel);
        }
    }
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.numresolution = 3;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    bool ok = opj_setup_encoder(codec, &parameters, image) &&
              opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
              opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok;
}

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkdir("Bilder");
        ASSERT_TRUE(TwoColourImage(200, 100).save(dir.filePath("Bilder/Logo.PNG"), "PNG"));
        folder = dir.path().toStdString();
    }
    // Writes the bytes as the picture file name; answers its path.
    std::string WritePicture(const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        return dir.filePath(name).toStdString();
    }
    QTemporaryDir dir;
    std::string folder;
};

TEST_F(PictureTest, FilesAreFoundWithoutRegardToCase) {
    std::string found = FindPrintFile(folder, "bilder\\LOGO.png");
    EXPECT_EQ(found, dir.filePath("Bilder/Logo.PNG").toStdString());
    EXPECT_EQ(FindPrintFile(folder, dir.filePath("BILDER/logo.png").toStdString()), found);
    EXPECT_EQ(FindPrintFile(folder, "bilder"), "");
    EXPECT_EQ(FindPrintFile(folder, "bilder/none.png"), "");
    EXPECT_EQ(FindPrintFile(folder, "   "), "");
}

TEST_F(PictureTest, CacheLoadsAPictureOnceByItsUpperCasedName) {
    TPrintPictureCache cache;
    cache.SetFolder(folder);
    const QImage* image = cache.Use("bilder/logo.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(200, 100));
    EXPECT_TRUE(cache.Holds("Bilder/Logo.png"));
    EXPECT_NE(cache.Use("BILDER/Logo.png"), nullptr);
    EXPECT_EQ(cache.LoadCount(), 1);
}

TEST_F(PictureTest, MissingPictureLeavesTheCacheEmptyAndIsTriedAgain) {
    TPrintPictureCache cache;
    cache.SetFolder(folder);
    ASSERT_NE(cache.Use("bilder/logo.png"), nullptr);
    EXPECT_EQ(cache.Use("later.png"), nullptr);
    EXPECT_FALSE(cache.Holds("later.png"));
    EXPECT_EQ(cache.LastError(), "Picture not found: later.png");
    ASSERT_TRUE(TwoColourImage(10, 10).save(dir.filePath("later.png"), "PNG"));
    EXPECT_NE(cache.Use("later.png"), nullptr);
    // A file that is not a picture loads nothing.
    QFile broken(dir.filePath("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    EXPECT_EQ(cache.Use("broken.jpg"), nullptr);
}

TEST_F(PictureTest, ReadsJpegBmpAndJpeg2000) {
    QImage source = TwoColourImage(64, 32);
    ASSERT_TRUE(source.save(dir.filePath("p.bmp"), "BMP"));
    ASSERT_TRUE(source.save(dir.filePath("p.jpg"), "JPEG"));
    ASSERT_TRUE(WriteJp2(source, dir.filePath("p.jp2").toStdString()));
    for (const char* name : {"p.bmp", "p.jpg", "p.jp2"}) {
        QImage image = LoadPrintPicture(dir.filePath(name).toStdString());
        ASSERT_EQ(image.size(), QSize(64, 32)) << name;
        EXPECT_GT(qRed(image.pixel(5, 5)), 200) << name;
        EXPECT_GT(qBlue(image.pixel(60, 5)), 200) << name;
    }
    EXPECT_TRUE(LoadJpeg2000(dir.filePath("p.bmp").toStdString(), kMaxPicturePixels).isNull());

    // A cut-off JPEG 2000 file is no picture, and no crash.
    QFile whole(dir.filePath("p.jp2"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    for (qsizetype length : {qsizetype(12), qsizetype(60), bytes.size() / 2}) {
        QFile cut(dir.filePath("cut.jp2"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes.left(length));
        cut.close();
        EXPECT_TRUE(LoadPrintPicture(dir.filePath("cut.jp2").toStdString()).isNull()) << length;
    }
}

// Picture headers that declare 8000 x 8000 pixels over a few dozen bytes:
// a JPEG 2000 codestream (one 8-bit component, one tile, no data) and a BMP.
QByteArray HugeJpeg2000() {
    return QByteArray::fromHex(
        "ff4f"  // start of codestream
        "ff510029"
        "0000"
        "00001f40"
        "00001f40"
        "00000000"
        "00000000"  // size: 8000 x 8000
        "00001f40"
        "00001f40"
        "00000000"
        "00000000"
        "0001"
        "070101"  // one tile, one component
        "ff52000c"
        "00"
        "00"
        "0001"
        "00"
        "00"
        "02"
        "02"
        "00"
        "01"  // coding style
        "ff5c0004"
        "40"
        "40"  // quantisation
        "ff90000a"
        "0000"
        "0000000e"
        "00"
        "01"
        "ff93"  // tile part
        "ffd9");
}

QByteArray HugeBmp() {
    QByteArray bmp = QByteArray::fromHex(
        "424d"
        "36000000"
        "00000000"
        "36000000"  // file header, no pixel data
        "28000000"
        "401f0000"
        "401f0000"
        "0100"
        "1800"
        "00000000"
        "00000000"
        "00000000"
        "00000000"
        "00000000"
        "00000000");
    return bmp;
}

TEST_F(PictureTest, PictureLargerThanAPageCanShowIsRefusedUnread) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"huge.j2k", HugeJpeg2000()}, {"huge.bmp", HugeBmp()}};
    for (const auto& c : cases) {
        const std::string path = WritePicture(c.name, c.bytes);
        std::string error;
        EXPECT_TRUE(LoadPrintPicture(path, &error).isNull()) << c.name;
        EXPECT_EQ(error,
                  "Picture too large: 8000 x 8000 pixels, at most 34806376 (an A4 page at "
                  "600 dpi): " +
                      path);

        TPrintEngine engine;
        engine.SetPictureFolder(folder);
        engine.AddLine(std::string("PC01000100") + c.name);
        TRecordingCanvas canvas(600);
        engine.RenderPage(0, canvas, TPrintDevice::Printer);
        EXPECT_EQ(engine.Pictures().LastError(), error);
    }
    // The limit is the page at 600 dpi, so a page-sized picture still loads.
    EXPECT_EQ(kMaxPicturePixels, 4961u * 7016u);
}

// A codestream of Size bytes whose size segment declares Width x Height
// pixels in tiles of TileWidth x TileHeight, one component; nothing after
// the segment is a header the decoder could read.
QByteArray DeclaringCodestream(quint32 width, quint32 height, quint32 tile_width,
                               quint32 tile_height, int size) {
    QByteArray bytes = QByteArray::fromHex("ff4fff5100290000");
    for (quint32 value : {width, height, 0u, 0u, tile_width, tile_height, 0u, 0u}) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((value >> shift) & 0xFF));
    }
    bytes.append(QByteArray::fromHex("0001070101"));
    while (bytes.size() < size) bytes.append(char(0xFF));
    return bytes;
}

// The same codestream in a JP2 file's boxes.
QByteArray InJp2Boxes(const QByteArray& codestream) {
    QByteArray bytes = QByteArray::fromHex("0000000c6a5020200d0a870a" "000000146674797000000000"
                                           "6a703220" "6a703220");
    const quint32 length = quint32(codestream.size() + 8);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((length >> shift) & 0xFF));
    bytes.append("jp2c");
    return bytes + codestream;
}

// The size a JPEG 2000 file declares is checked from its bytes, before the
// decoder reads its header (which sets up the whole tile grid first): each
// of these files has no header the decoder could read, so only the check
// can name the size.
TEST_F(PictureTest, Jpeg2000SizeIsCheckedBeforeTheDecoderReadsTheHeader) {
    const QByteArray gigapixels = DeclaringCodestream(1090483215u, 11u, 1090483215u, 11u, 156);
    ASSERT_EQ(gigapixels.size(), 156);
    const std::string too_large = PictureTooLargeText(1090483215u, 11u, kMaxPicturePixels);
    const struct {
        const char* name;
        QByteArray bytes;
        std::string error;
    } cases[] = {
        {"wide.j2k", gigapixels, too_large},
        {"wide.jp2", InJp2Boxes(gigapixels), too_large},
        {"tiny_tiles.j2k", DeclaringCodestream(4000, 4000, 1, 1, 156),
         "JPEG 2000 picture in 16000000 tiles; at most 4096 are read"},
        {"no_pixels.j2k", DeclaringCodestream(0, 11, 1, 1, 156), "JPEG 2000 picture without pixels"},
        {"no_codestream.jp2", InJp2Boxes(QByteArray()).left(40),
         "JPEG 2000 picture with a broken header"},
    };
    for (const auto& c : cases) {
        const std::string path = WritePicture(c.name, c.bytes);
        std::string error;
        EXPECT_TRUE(LoadPrintPicture(path, &error).isNull()) << c.name;
        EXPECT_EQ(error, c.error + ": " + path) << c.name;
    }
}

// Pictures stay for the whole report: two logos on alternate pages are read
// once each, however often the pages are drawn; a new report reads afresh.
TEST_F(PictureTest, AlternatingPicturesAreReadOncePerReport) {
    ASSERT_TRUE(TwoColourImage(30, 10).save(dir.filePath("other.png"), "PNG"));
    TPrintEngine engine;
    engine.SetPictureFolder(folder);
    for (int page = 0; page < 6; ++page) {
        if (page > 0) engine.AddLine("PG");
        engine.AddLine(page % 2 == 0 ? "PC01000100Bilder/Logo.png" : "PC01000100other.png");
    }
    for (int round = 0; round < 2; ++round) {
        for (int page = 0; page <= engine.LastPage(); ++page) {
            TRecordingCanvas canvas(96);
            engine.RenderPage(page, canvas, TPrintDevice::Preview);
        }
        engine.RenderText();
    }
    EXPECT_EQ(engine.Pictures().LoadCount(), 2);
    engine.ClearReport();
    engine.AddLine("PC01000100other.png");
    TRecordingCanvas canvas(96);
    engine.RenderPage(0, canvas, TPrintDevice::Preview);
    EXPECT_EQ(engine.Pictures().LoadCount(), 3);
}

TEST_F(PictureTest, PictureFillsItsBoxKeepingItsRatio) {
    TPrintEngine engine;
    engine.SetPictureFolder(folder);
    engine.ClearReport();
    // 200 x 100 pixels into 40 x 40 mm: 40 wide, 20 high, 10 mm down.
    engine.AddLine("PC04000400Bilder\\logo.png");
    engine.AddLine("XX050");
    // 200 x 100 into 10 x 2 mm: 4 wide, 2 high, 3 mm right.
    engine.AddLine("PC01000020bilder/LOGO.PNG");
    engine.AddLine("PC01000020nothing.png");
    TRecordingCanvas canvas(254);
    engine.RenderPage(0, canvas, TPrintDevice::Printer);
    std::vector<std::string> drawn;
    for (const std::string& call : canvas.calls)
        if (call.rfind("StretchDraw", 0) == 0) drawn.push_back(call);
    EXPECT_EQ(drawn, (std::vector<std::string>{"StretchDraw 100,200-500,400 200x100",
                                               "StretchDraw 630,100-670,120 200x100"}));
}

}  // namespace
