// The preview image, printing with cancel, and the producer entry points.
#include "app/reports/print/print_devices.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <string>

#include "app/reports/print/print_engine.h"
#include "app/reports/print/print_line.h"
#include "app/reports/print/print_producer.h"

namespace {

int PdfPageCount(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = file.readAll();
    return static_cast<int>(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                            bytes.count("/Type /Page>>") + bytes.count("/Type /Page "));
}

TEST(PreviewTest, PageSizeFollowsZoomAndOrientationWithABorder) {
    TPrintEngine engine;
    engine.ClearReport();
    engine.AddLine("LH050");
    const double k = 96 / 25.4;
    engine.SetZoom(80);
    QImage portrait = RenderPreviewPage(engine, 0, 96);
    EXPECT_EQ(portrait.width(), Nearest(210 * k * 0.8) + 6);
    EXPECT_EQ(portrait.height(), Nearest(297 * k * 0.8) + 6);
    EXPECT_EQ(portrait.pixel(0, 100), qRgb(0, 0, 0));                     // border
    EXPECT_EQ(portrait.pixel(portrait.width() - 2, 100), qRgb(0, 0, 0));  // shadow
    EXPECT_EQ(portrait.pixel(100, 100), qRgb(255, 255, 255));
    // The line at Y = 10 mm, moved one pixel down on the preview.
    const int line_y = Nearest(10 * k * 0.8 + 1);
    EXPECT_EQ(portrait.pixel(Nearest(30 * k * 0.8), line_y), qRgb(0, 0, 0));

    engine.SetZoom(120);
    engine.SetLandscape(true);
    QImage landscape = RenderPreviewPage(engine, 0, 96);
    EXPECT_EQ(landscape.width(), Nearest(297 * k * 1.2) + 6);
    EXPECT_EQ(landscape.height(), Nearest(210 * k * 1.2) + 6);
}

TEST(PrintJobTest, CopiesFollowEachOtherInOnePdf) {
    QTemporaryDir dir;
    TPrintEngine engine;
    engine.ClearReport();
    for (const char* line : {"T+one", "PG", "T+two"}) engine.AddLine(line);
    const std::string pdf = dir.filePath("copies.pdf").toStdString();
    TPrintJob job;
    job.copies = 3;
    ASSERT_EQ(WriteReportPdf(engine, pdf, job, 150), "");
    EXPECT_EQ(PdfPageCount(pdf), 6);
}

TEST(PrintJobTest, CancelStopsBeforeTheNextPage) {
    QTemporaryDir dir;
    TPrintEngine engine;
    engine.ClearReport();
    for (const char* line : {"T+one", "PG", "T+two", "PG", "T+three"}) engine.AddLine(line);
    int asked = 0;
    TPrintJob job;
    job.copies = 2;
    job.cancel_requested = [&] { return ++asked > 2; };
    const std::string pdf = dir.filePath("cancel.pdf").toStdString();
    ASSERT_EQ(WriteReportPdf(engine, pdf, job, 150), "");
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(PdfPageCount(pdf), 2);

    job = TPrintJob{};
    job.all_pages = false;
    job.shown_page = 1;
    job.copies = 0;  // fewer than one copy prints one
    ASSERT_EQ(WriteReportPdf(engine, pdf, job, 150), "");
    EXPECT_EQ(PdfPageCount(pdf), 1);
}

TEST(PrintProducerTest, LinesGoToTheInstalledOutput) {
    TRecordingPrintProducer recorder;
    AddPrintLine("T+lost");  // no output installed: nowhere to go
    SetPrintOutput(&recorder);
    PrintOutput()->ClearReport();
    AddPrintLine("TIInfo");
    AddPrintLine("T+text");
    PrintOutput()->FinishReport();
    SetPrintOutput(nullptr);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"TIInfo", "T+text"}));
    EXPECT_EQ(recorder.clear_count, 1);
    EXPECT_EQ(recorder.finish_count, 1);

    TPrintEngine engine;
    int finished = 0;
    engine.on_finish = [&] { ++finished; };
    TPrintProducer& producer = engine;
    producer.ClearReport();
    producer.AddPrintLine("T+x");
    producer.FinishReport();
    EXPECT_EQ(engine.Store().PageOrEmpty(0).back(), "T+x");
    EXPECT_EQ(finished, 1);
}

}  // namespace
