// Pictures of the "PC" element: finding, loading, caching and placing them.
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <string>

#include "app/reports/print/jpeg2000.h"
#include "app/reports/print/picture_cache.h"
#include "app/reports/print/picture_limits.h"
#include "app/reports/print/picture_shape.h"
#include "app/reports/print/print_engine.h"
#include "app/reports/print/recording_canvas.h"
#include "app/reports/testing/header_only_bmp.h"

namespace {

QImage TwoColourImage(int Width, int Height) {
    QImage Image(Width, Height, QImage::Format_RGB32);
    Image.fill(QColor(255, 0, 0));
    for (int Y = 0; Y < Height; ++Y)
        for (int X = Width / 2; X < Width; ++X) Image.setPixel(X, Y, qRgb(0, 0, 255));
    return Image;
}

// A lossless JP2 file of the image, written with libopenjp2.
bool WriteJp2(const QImage& Source, const std::string& Path) {
    const int W = Source.width(), H = Source.height();
    opj_image_cmptparm_t Parts[3] = {};
    for (opj_image_cmptparm_t& Part : Parts) {
        Part.dx = Part.dy = 1;
        Part.w = static_cast<OPJ_UINT32>(W);
        Part.h = static_cast<OPJ_UINT32>(H);
        Part.prec = 8;
    }
    opj_image_t* Image = opj_image_create(3, Parts, OPJ_CLRSPC_SRGB);
    Image->x1 = static_cast<OPJ_UINT32>(W);
    Image->y1 = static_cast<OPJ_UINT32>(H);
    for (int Y = 0; Y < H; ++Y) {
        for (int X = 0; X < W; ++X) {
            QRgb Pixel = Source.pixel(X, Y);
            Image->comps[0].data[Y * W + X] = qRed(Pixel);
            Image->comps[1].data[Y * W + X] = qGreen(Pixel);
            Image->comps[2].data[Y * W + X] = qBlue(Pixel);
        }
    }
    opj_cparameters_t Parameters;
    opj_set_default_encoder_parameters(&Parameters);
    Parameters.numresolution = 3;
    opj_codec_t* Codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_stream_t* Stream = opj_stream_create_default_file_stream(Path.c_str(), OPJ_FALSE);
    bool Ok = opj_setup_encoder(Codec, &Parameters, Image) &&
              opj_start_compress(Codec, Image, Stream) && opj_encode(Codec, Stream) &&
              opj_end_compress(Codec, Stream);
    opj_stream_destroy(Stream);
    opj_destroy_codec(Codec);
    opj_image_destroy(Image);
    return Ok;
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
    std::string WritePicture(const char* Name, const QByteArray& Bytes) {
        QFile File(dir.filePath(Name));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Bytes);
        File.close();
        return dir.filePath(Name).toStdString();
    }
    // A picture file of these bytes is no picture, for the given reason.
    void ExpectRefused(const char* Name, const QByteArray& Bytes, const std::string& Reason) {
        const std::string Path = WritePicture(Name, Bytes);
        std::string Error;
        EXPECT_TRUE(LoadPrintPicture(Path, &Error).isNull()) << Name;
        EXPECT_EQ(Error, Reason + ": " + Path) << Name;
    }
    QTemporaryDir dir;
    std::string folder;
};

TEST_F(PictureTest, FilesAreFoundWithoutRegardToCase) {
    std::string Found = FindPrintFile(folder, "bilder\\LOGO.png");
    EXPECT_EQ(Found, dir.filePath("Bilder/Logo.PNG").toStdString());
    EXPECT_EQ(FindPrintFile(folder, dir.filePath("BILDER/logo.png").toStdString()), Found);
    EXPECT_EQ(FindPrintFile(folder, "bilder"), "");
    EXPECT_EQ(FindPrintFile(folder, "bilder/none.png"), "");
    EXPECT_EQ(FindPrintFile(folder, "   "), "");
}

TEST_F(PictureTest, CacheLoadsAPictureOnceByItsUpperCasedName) {
    TPrintPictureCache Cache;
    Cache.SetFolder(folder);
    const QImage* Image = Cache.Use("bilder/logo.png");
    ASSERT_NE(Image, nullptr);
    EXPECT_EQ(Image->size(), QSize(200, 100));
    EXPECT_TRUE(Cache.Holds("Bilder/Logo.png"));
    EXPECT_NE(Cache.Use("BILDER/Logo.png"), nullptr);
    EXPECT_EQ(Cache.LoadCount(), 1);
}

TEST_F(PictureTest, MissingPictureLeavesTheCacheEmptyAndIsTriedAgain) {
    TPrintPictureCache Cache;
    Cache.SetFolder(folder);
    ASSERT_NE(Cache.Use("bilder/logo.png"), nullptr);
    EXPECT_EQ(Cache.Use("later.png"), nullptr);
    EXPECT_FALSE(Cache.Holds("later.png"));
    EXPECT_EQ(Cache.LastError(), "Picture not found: later.png");
    ASSERT_TRUE(TwoColourImage(10, 10).save(dir.filePath("later.png"), "PNG"));
    EXPECT_NE(Cache.Use("later.png"), nullptr);
    // A file that is not a picture loads nothing.
    QFile Broken(dir.filePath("broken.jpg"));
    ASSERT_TRUE(Broken.open(QIODevice::WriteOnly));
    Broken.write("not a picture");
    Broken.close();
    EXPECT_EQ(Cache.Use("broken.jpg"), nullptr);
}

TEST_F(PictureTest, ReadsJpegBmpAndJpeg2000) {
    QImage Source = TwoColourImage(64, 32);
    ASSERT_TRUE(Source.save(dir.filePath("p.bmp"), "BMP"));
    ASSERT_TRUE(Source.save(dir.filePath("p.jpg"), "JPEG"));
    ASSERT_TRUE(WriteJp2(Source, dir.filePath("p.jp2").toStdString()));
    for (const char* Name : {"p.bmp", "p.jpg", "p.jp2"}) {
        QImage Image = LoadPrintPicture(dir.filePath(Name).toStdString());
        ASSERT_EQ(Image.size(), QSize(64, 32)) << Name;
        EXPECT_GT(qRed(Image.pixel(5, 5)), 200) << Name;
        EXPECT_GT(qBlue(Image.pixel(60, 5)), 200) << Name;
    }
    EXPECT_TRUE(LoadJpeg2000(dir.filePath("p.bmp").toStdString(), kMaxPicturePixels).isNull());

    // A cut-off JPEG 2000 file is no picture, and no crash.
    QFile Whole(dir.filePath("p.jp2"));
    ASSERT_TRUE(Whole.open(QIODevice::ReadOnly));
    const QByteArray Bytes = Whole.readAll();
    for (qsizetype Length : {qsizetype(12), qsizetype(60), Bytes.size() / 2}) {
        QFile Cut(dir.filePath("cut.jp2"));
        ASSERT_TRUE(Cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Cut.write(Bytes.left(Length));
        Cut.close();
        EXPECT_TRUE(LoadPrintPicture(dir.filePath("cut.jp2").toStdString()).isNull()) << Length;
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

TEST_F(PictureTest, PictureLargerThanAPageCanShowIsRefusedUnread) {
    const struct {
        const char* name;
        QByteArray bytes;
    } Cases[] = {{"huge.j2k", HugeJpeg2000()}, {"huge.bmp", HeaderOnlyBmp(8000, 8000)}};
    for (const auto& C : Cases) {
        const std::string Path = WritePicture(C.name, C.bytes);
        std::string Error;
        EXPECT_TRUE(LoadPrintPicture(Path, &Error).isNull()) << C.name;
        EXPECT_EQ(Error,
                  "Picture too large: 8000 x 8000 pixels, at most 34806376 (an A4 page at "
                  "600 dpi): " +
                      Path);

        TPrintEngine Engine;
        Engine.SetPictureFolder(folder);
        Engine.AddLine(std::string("PC01000100") + C.name);
        TRecordingCanvas Canvas(600);
        Engine.RenderPage(0, Canvas, TPrintDevice::Printer);
        EXPECT_EQ(Engine.Pictures().LastError(), Error);
    }
    // The limit is the page at 600 dpi, so a page-sized picture still loads.
    EXPECT_EQ(kMaxPicturePixels, 4961u * 7016u);
}

// A codestream of Size bytes whose size segment declares Width x Height
// pixels in tiles of TileWidth x TileHeight, one component; nothing after
// the segment is a header the decoder could read.
QByteArray DeclaringCodestream(quint32 Width, quint32 Height, quint32 TileWidth,
                               quint32 TileHeight, int Size) {
    QByteArray Bytes = QByteArray::fromHex("ff4fff5100290000");
    for (quint32 Value : {Width, Height, 0u, 0u, TileWidth, TileHeight, 0u, 0u}) {
        for (int Shift = 24; Shift >= 0; Shift -= 8) Bytes.append(char((Value >> Shift) & 0xFF));
    }
    Bytes.append(QByteArray::fromHex("0001070101"));
    while (Bytes.size() < Size) Bytes.append(char(0xFF));
    return Bytes;
}

// The same codestream in a JP2 file's boxes.
QByteArray InJp2Boxes(const QByteArray& Codestream) {
    QByteArray Bytes = QByteArray::fromHex("0000000c6a5020200d0a870a" "000000146674797000000000"
                                           "6a703220" "6a703220");
    const quint32 Length = quint32(Codestream.size() + 8);
    for (int Shift = 24; Shift >= 0; Shift -= 8) Bytes.append(char((Length >> Shift) & 0xFF));
    Bytes.append("jp2c");
    return Bytes + Codestream;
}

// The size a JPEG 2000 file declares is checked from its bytes, before the
// decoder reads its header (which sets up the whole tile grid first): each
// of these files has no header the decoder could read, so only the check
// can name the size.
TEST_F(PictureTest, Jpeg2000SizeIsCheckedBeforeTheDecoderReadsTheHeader) {
    const QByteArray Gigapixels = DeclaringCodestream(1090483215u, 11u, 1090483215u, 11u, 156);
    ASSERT_EQ(Gigapixels.size(), 156);
    const std::string TooLarge = PictureTooLargeText(1090483215u, 11u, kMaxPicturePixels);
    const struct {
        const char* name;
        QByteArray bytes;
        std::string error;
    } Cases[] = {
        {"wide.j2k", Gigapixels, TooLarge},
        {"wide.jp2", InJp2Boxes(Gigapixels), TooLarge},
        {"tiny_tiles.j2k", DeclaringCodestream(4000, 4000, 1, 1, 156),
         "JPEG 2000 picture in 16000000 tiles; at most 4096 are read"},
        {"no_pixels.j2k", DeclaringCodestream(0, 11, 1, 1, 156), "JPEG 2000 picture without pixels"},
        {"no_codestream.jp2", InJp2Boxes(QByteArray()).left(40),
         "JPEG 2000 picture with a broken header"},
    };
    for (const auto& C : Cases) ExpectRefused(C.name, C.bytes, C.error);
}

// A PNG whose chunks are written as given after the signature and a valid
// 1 x 1 IHDR; CRCs are not checked before decoding, so they are zero.
QByteArray PngWithChunks(const QByteArray& Chunks) {
    return QByteArray::fromHex("89504e470d0a1a0a"
                               "0000000d49484452" "00000001000000010806000000" "00000000") +
           Chunks;
}

// Files whose parts declare more bytes than the file has are refused from
// their bytes, before a decoder could allocate what they declare (a 57-byte
// PNG with a 2 GB text chunk), and formats whose parts are not checked are
// not handed to a decoder at all.
TEST_F(PictureTest, DeclaredPartsMustFitInTheFile) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } Cases[] = {
        {"text.png", PngWithChunks(QByteArray::fromHex("7f00000074455874") + QByteArray("Comment\0abcd", 12)),
         "PNG chunk 'tEXt' at 33 declares 2130706432 bytes, the file has 12 left"},
        {"above2g.png", PngWithChunks(QByteArray::fromHex("ffffffff49444154")),
         "PNG chunk 'IDAT' at 33 declares 4294967295 bytes, the file has 0 left"},
        {"noiend.png", PngWithChunks(QByteArray::fromHex("0000000049444154" "00000000")),
         "PNG file ends before its IEND chunk"},
        {"noihdr.png", QByteArray::fromHex("89504e470d0a1a0a" "0000000049454e44" "00000000"),
         "PNG file does not start with its IHDR chunk"},
        {"segment.jpg", QByteArray::fromHex("ffd8ffe0ff00") + "JFIF",
         "JPEG segment at 2 declares 65280 bytes, the file has 6 left"},
        {"noscan.jpg", QByteArray::fromHex("ffd8fffe0004abcdffd9"), "JPEG file has no scan"},
        {"info.bmp", QByteArray("BM") + QByteArray(8, '\0') + QByteArray::fromHex("36000000ffff0000"),
         "BMP information header at 14 declares 65535 bytes, the file has 4 left"},
        {"gif.gif", QByteArray("GIF89a") + QByteArray(20, '\0'),
         "Picture format not supported (PNG, JPEG, BMP and JPEG 2000 are)"},
    };
    for (const auto& C : Cases) ExpectRefused(C.name, C.bytes, C.error);
    // A well-formed PNG with a text chunk before its pixels still loads.
    QImage Logo = TwoColourImage(20, 10);
    Logo.setText("Comment", "a logo");
    ASSERT_TRUE(Logo.save(dir.filePath("text-ok.png"), "PNG"));
    EXPECT_EQ(LoadPrintPicture(dir.filePath("text-ok.png").toStdString()).size(), QSize(20, 10));
}

// A progressive JPEG of a 1 x 1 grey picture with the given number of
// scans, each followed by entropy-coded bytes holding a stuffed 0xFF, a
// restart marker and a fill byte, none of them a marker of the file; Between
// is put after the first scan.
QByteArray JpegWithScans(int Scans, const QByteArray& Between = {}) {
    QByteArray Bytes = QByteArray::fromHex("ffd8" "ffc2000b08000100010101" "1100");
    for (int Scan = 0; Scan < Scans; ++Scan) {
        Bytes += QByteArray::fromHex("ffda000801010000" "3f00" "12ff0034ffd056ff");
        if (Scan == 0) Bytes += Between;
    }
    return Bytes + QByteArray::fromHex("ffd9");
}

// Each scan is a pass of the decoder over the whole picture: a JPEG of
// more scans than a real one has is refused from its markers before it is
// decoded (4960 x 6700 pixels in 10,000 scans took half a minute), and the
// markers after the first scan are held against the file as those before.
TEST_F(PictureTest, JpegScansAreCountedBeforeDecoding) {
    const std::string Most = WritePicture("most.jpg", JpegWithScans(kMaxJpegScans));
    EXPECT_EQ(PictureShapeFault(Most, TPictureFormat::Jpeg), "");
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } Cases[] = {
        {"scans.jpg", JpegWithScans(kMaxJpegScans + 1), "JPEG file has more than 100 scans"},
        {"manyscans.jpg", JpegWithScans(10000), "JPEG file has more than 100 scans"},
        {"between.jpg", JpegWithScans(3, QByteArray::fromHex("fffe7000")),
         "JPEG segment at 33 declares 28672 bytes, the file has 40 left"},
    };
    for (const auto& C : Cases) ExpectRefused(C.name, C.bytes, C.error);
    // A progressive JPEG as programs write it still loads.
    QBuffer Buffer;
    ASSERT_TRUE(Buffer.open(QIODevice::WriteOnly));
    QImageWriter Writer(&Buffer, "jpeg");
    Writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(Writer.write(TwoColourImage(64, 32)));
    const std::string Path = WritePicture("progressive.jpg", Buffer.data());
    EXPECT_EQ(PictureShapeFault(Path, TPictureFormat::Jpeg), "");
    const QImage Image = LoadPrintPicture(Path);
    ASSERT_EQ(Image.size(), QSize(64, 32));
    EXPECT_GT(qBlue(Image.pixel(60, 5)), 200);
}

// Pictures stay for the whole report: two logos on alternate pages are read
// once each, however often the pages are drawn; a new report reads afresh.
TEST_F(PictureTest, AlternatingPicturesAreReadOncePerReport) {
    ASSERT_TRUE(TwoColourImage(30, 10).save(dir.filePath("other.png"), "PNG"));
    TPrintEngine Engine;
    Engine.SetPictureFolder(folder);
    for (int Page = 0; Page < 6; ++Page) {
        if (Page > 0) Engine.AddLine("PG");
        Engine.AddLine(Page % 2 == 0 ? "PC01000100Bilder/Logo.png" : "PC01000100other.png");
    }
    for (int Round = 0; Round < 2; ++Round) {
        for (int Page = 0; Page <= Engine.LastPage(); ++Page) {
            TRecordingCanvas Canvas(96);
            Engine.RenderPage(Page, Canvas, TPrintDevice::Preview);
        }
        Engine.RenderText();
    }
    EXPECT_EQ(Engine.Pictures().LoadCount(), 2);
    Engine.ClearReport();
    Engine.AddLine("PC01000100other.png");
    TRecordingCanvas Canvas(96);
    Engine.RenderPage(0, Canvas, TPrintDevice::Preview);
    EXPECT_EQ(Engine.Pictures().LoadCount(), 3);
}

TEST_F(PictureTest, PictureFillsItsBoxKeepingItsRatio) {
    TPrintEngine Engine;
    Engine.SetPictureFolder(folder);
    Engine.ClearReport();
    // 200 x 100 pixels into 40 x 40 mm: 40 wide, 20 high, 10 mm down.
    Engine.AddLine("PC04000400Bilder\\logo.png");
    Engine.AddLine("XX050");
    // 200 x 100 into 10 x 2 mm: 4 wide, 2 high, 3 mm right.
    Engine.AddLine("PC01000020bilder/LOGO.PNG");
    Engine.AddLine("PC01000020nothing.png");
    TRecordingCanvas Canvas(254);
    Engine.RenderPage(0, Canvas, TPrintDevice::Printer);
    std::vector<std::string> Drawn;
    for (const std::string& Call : Canvas.calls)
        if (Call.rfind("StretchDraw", 0) == 0) Drawn.push_back(Call);
    EXPECT_EQ(Drawn, (std::vector<std::string>{"StretchDraw 100,200-500,400 200x100",
                                               "StretchDraw 630,100-670,120 200x100"}));
}

}  // namespace
