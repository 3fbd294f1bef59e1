// A sample report printed to PDF and turned into an image by pdftoppm: the
// text, lines, picture and barcode stand where the lines put them.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/reports/print/print_devices.h"
#include "app/reports/print/print_engine.h"

namespace {

// The sample report of docs/printing.md.
const std::vector<std::string> kSampleReport = {
    "TISample report",
    "H+",
    "ZE016B  Arial",
    "YY005",
    "XX000",
    "T+VOSTRAL SAMPLE REPORT",
    "NL",
    "H-",
    "F+",
    "ZE008   Arial",
    "TM190Seite",
    "F-",
    "ZE012   Arial",
    "YY030",
    "T+Messwerte",
    "NL",
    "LW010",
    "XX010",
    "YY050",
    "LH100",  // 1 mm line, 20..120 mm at 60
    "LW003",
    "XX010",
    "YY070",
    "RA08000300",  // outline 80 x 30 mm
    "XX130",
    "YY070",
    "PC04000400logo.png",  // red picture 40 x 40 mm
    "XX010",
    "YY130",
    "BP0115050000",
    "BC12345",  // Code 39, 15 mm high
    "ZE040B  Arial",
    "XX010",
    "YY180",
    "T+HHHH",  // large text block
};

double MmToPx(double Mm, int Dpi) {
    return Mm / 25.4 * Dpi;
}

bool Dark(QRgb Pixel) {
    return qGray(Pixel) < 100;
}

int DarkPixels(const QImage& Image, double X1, double Y1, double X2, double Y2, int Dpi) {
    int Count = 0;
    for (int Y = int(MmToPx(Y1, Dpi)); Y < int(MmToPx(Y2, Dpi)); ++Y)
        for (int X = int(MmToPx(X1, Dpi)); X < int(MmToPx(X2, Dpi)); ++X)
            Count += Dark(Image.pixel(X, Y));
    return Count;
}

TEST(PdfTest, SampleReportRendersWhereItsLinesSay) {
    const QString Pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (Pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";

    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QImage Logo(100, 100, QImage::Format_RGB32);
    Logo.fill(QColor(220, 0, 0));
    ASSERT_TRUE(Logo.save(Dir.filePath("LOGO.PNG"), "PNG"));

    TPrintEngine Engine;
    Engine.SetPictureFolder(Dir.path().toStdString());
    Engine.ClearReport();
    for (const std::string& Line : kSampleReport) Engine.AddLine(Line);
    const std::string Pdf = Dir.filePath("sample.pdf").toStdString();
    ASSERT_EQ(WriteReportPdf(Engine, Pdf, TPrintJob{}), "");

    const int Dpi = 100;
    QProcess Process;
    Process.start(Pdftoppm, {"-r", QString::number(Dpi), "-png", QString::fromStdString(Pdf),
                             Dir.filePath("page")});
    ASSERT_TRUE(Process.waitForFinished(60000));
    ASSERT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
    QImage Page(Dir.filePath("page-1.png"));
    ASSERT_FALSE(Page.isNull());
    // A4 at 100 dpi.
    EXPECT_NEAR(Page.width(), 827, 1);
    EXPECT_NEAR(Page.height(), 1169, 1);

    // The 1 mm line at Y = 60 mm from X = 20 to 120 mm.
    EXPECT_TRUE(Dark(Page.pixel(int(MmToPx(70, Dpi)), int(MmToPx(60, Dpi)))));
    EXPECT_FALSE(Dark(Page.pixel(int(MmToPx(70, Dpi)), int(MmToPx(62, Dpi)))));
    EXPECT_FALSE(Dark(Page.pixel(int(MmToPx(125, Dpi)), int(MmToPx(60, Dpi)))));
    // The outline's left edge at X = 20 mm, between Y = 80 and 110 mm, empty inside.
    EXPECT_GT(DarkPixels(Page, 19.5, 85, 20.6, 105, Dpi), 20);
    EXPECT_EQ(DarkPixels(Page, 25, 85, 95, 105, Dpi), 0);
    // The red picture fills its box at X 140..180, Y 80..120 mm.
    QRgb Red = Page.pixel(int(MmToPx(160, Dpi)), int(MmToPx(100, Dpi)));
    EXPECT_GT(qRed(Red), 180);
    EXPECT_LT(qGreen(Red), 60);
    EXPECT_FALSE(qRed(Page.pixel(int(MmToPx(185, Dpi)), int(MmToPx(100, Dpi)))) > 180 &&
                 qGreen(Page.pixel(int(MmToPx(185, Dpi)), int(MmToPx(100, Dpi)))) < 60);
    // The barcode: bars and gaps from X = 21 mm on, 15 mm high from Y = 140.5 mm.
    int Changes = 0;
    const int BarRow = int(MmToPx(148, Dpi));
    for (int X = int(MmToPx(21, Dpi)); X < int(MmToPx(80, Dpi)); ++X)
        Changes += Dark(Page.pixel(X, BarRow)) != Dark(Page.pixel(X + 1, BarRow));
    EXPECT_GT(Changes, 40);
    EXPECT_EQ(DarkPixels(Page, 21, 137, 80, 140, Dpi), 0);
    // The large text right of X = 21 mm below Y = 190.5 mm, and the header's text.
    EXPECT_GT(DarkPixels(Page, 21, 191, 60, 205, Dpi), 200);
    EXPECT_GT(DarkPixels(Page, 11, 15, 80, 22, Dpi), 50);
    // Nothing in the empty band between them.
    EXPECT_EQ(DarkPixels(Page, 10, 210, 200, 270, Dpi), 0);
}

}  // namespace
