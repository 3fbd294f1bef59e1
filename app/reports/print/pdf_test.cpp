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

double MmToPx(double mm, int dpi) {
    return mm / 25.4 * dpi;
}

bool Dark(QRgb pixel) {
    return qGray(pixel) < 100;
}

int DarkPixels(const QImage& image, double x1, double y1, double x2, double y2, int dpi) {
    int count = 0;
    for (int y = int(MmToPx(y1, dpi)); y < int(MmToPx(y2, dpi)); ++y)
        for (int x = int(MmToPx(x1, dpi)); x < int(MmToPx(x2, dpi)); ++x)
            count += Dark(image.pixel(x, y));
    return count;
}

TEST(PdfTest, SampleReportRendersWhereItsLinesSay) {
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage logo(100, 100, QImage::Format_RGB32);
    logo.fill(QColor(220, 0, 0));
    ASSERT_TRUE(logo.save(dir.filePath("LOGO.PNG"), "PNG"));

    TPrintEngine engine;
    engine.SetPictureFolder(dir.path().toStdString());
    engine.ClearReport();
    for (const std::string& line : kSampleReport) engine.AddLine(line);
    const std::string pdf = dir.filePath("sample.pdf").toStdString();
    ASSERT_EQ(WriteReportPdf(engine, pdf, TPrintJob{}), "");

    const int dpi = 100;
    QProcess process;
    process.start(pdftoppm, {"-r", QString::number(dpi), "-png", QString::fromStdString(pdf),
                             dir.filePath("page")});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QImage page(dir.filePath("page-1.png"));
    ASSERT_FALSE(page.isNull());
    // A4 at 100 dpi.
    EXPECT_NEAR(page.width(), 827, 1);
    EXPECT_NEAR(page.height(), 1169, 1);

    // The 1 mm line at Y = 60 mm from X = 20 to 120 mm.
    EXPECT_TRUE(Dark(page.pixel(int(MmToPx(70, dpi)), int(MmToPx(60, dpi)))));
    EXPECT_FALSE(Dark(page.pixel(int(MmToPx(70, dpi)), int(MmToPx(62, dpi)))));
    EXPECT_FALSE(Dark(page.pixel(int(MmToPx(125, dpi)), int(MmToPx(60, dpi)))));
    // The outline's left edge at X = 20 mm, between Y = 80 and 110 mm, empty inside.
    EXPECT_GT(DarkPixels(page, 19.5, 85, 20.6, 105, dpi), 20);
    EXPECT_EQ(DarkPixels(page, 25, 85, 95, 105, dpi), 0);
    // The red picture fills its box at X 140..180, Y 80..120 mm.
    QRgb red = page.pixel(int(MmToPx(160, dpi)), int(MmToPx(100, dpi)));
    EXPECT_GT(qRed(red), 180);
    EXPECT_LT(qGreen(red), 60);
    EXPECT_FALSE(qRed(page.pixel(int(MmToPx(185, dpi)), int(MmToPx(100, dpi)))) > 180 &&
                 qGreen(page.pixel(int(MmToPx(185, dpi)), int(MmToPx(100, dpi)))) < 60);
    // The barcode: bars and gaps from X = 21 mm on, 15 mm high from Y = 140.5 mm.
    int changes = 0;
    const int bar_row = int(MmToPx(148, dpi));
    for (int x = int(MmToPx(21, dpi)); x < int(MmToPx(80, dpi)); ++x)
        changes += Dark(page.pixel(x, bar_row)) != Dark(page.pixel(x + 1, bar_row));
    EXPECT_GT(changes, 40);
    EXPECT_EQ(DarkPixels(page, 21, 137, 80, 140, dpi), 0);
    // The large text right of X = 21 mm below Y = 190.5 mm, and the header's text.
    EXPECT_GT(DarkPixels(page, 21, 191, 60, 205, dpi), 200);
    EXPECT_GT(DarkPixels(page, 11, 15, 80, 22, dpi), 50);
    // Nothing in the empty band between them.
    EXPECT_EQ(DarkPixels(page, 10, 210, 200, 270, dpi), 0);
}

}  // namespace
