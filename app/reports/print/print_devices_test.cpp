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

// Counts page objects in the raw bytes, or gives -1 if the file can't be opened. Each pattern
// includes the character after "Page", so the "/Type /Pages" tree node is not counted.
int PdfPageCount(const std::string& Path) {
    QFile File(QString::fromStdString(Path));
    if (!File.open(QIODevice::ReadOnly)) return -1;
    const QByteArray Bytes = File.readAll();
    return static_cast<int>(Bytes.count("/Type /Page\n") + Bytes.count("/Type /Page\r") +
                            Bytes.count("/Type /Page>>") + Bytes.count("/Type /Page "));
}

TEST(PreviewTest, PageSizeFollowsZoomAndOrientationWithABorder) {
    TPrintEngine Engine;
    Engine.ClearReport();
    Engine.AddLine("LH050");
    const double K = 96 / 25.4;
    Engine.SetZoom(80);
    QImage Portrait = RenderPreviewPage(Engine, 0, 96);
    EXPECT_EQ(Portrait.width(), Nearest(210 * K * 0.8) + 6);
    EXPECT_EQ(Portrait.height(), Nearest(297 * K * 0.8) + 6);
    EXPECT_EQ(Portrait.pixel(0, 100), qRgb(0, 0, 0));                     // border
    // The shadow's pen runs along x = Width - 2, here 641 - 2 = 639.
    EXPECT_EQ(Portrait.pixel(Portrait.width() - 2, 100), qRgb(0, 0, 0));  // shadow
    EXPECT_EQ(Portrait.pixel(100, 100), qRgb(255, 255, 255));
    // The line at Y = 10 mm, moved one pixel down on the preview.
    const int LineY = Nearest(10 * K * 0.8 + 1);
    EXPECT_EQ(Portrait.pixel(Nearest(30 * K * 0.8), LineY), qRgb(0, 0, 0));

    Engine.SetZoom(120);
    // Sets the flag without an "OR" line. The sides swap after the 6 pixels are added, giving 1353
    // by 958 at zoom 120.
    Engine.SetLandscape(true);
    QImage Landscape = RenderPreviewPage(Engine, 0, 96);
    EXPECT_EQ(Landscape.width(), Nearest(297 * K * 1.2) + 6);
    EXPECT_EQ(Landscape.height(), Nearest(210 * K * 1.2) + 6);
}

TEST(PrintJobTest, CopiesFollowEachOtherInOnePdf) {
    QTemporaryDir Dir;
    TPrintEngine Engine;
    Engine.ClearReport();
    for (const char* Line : {"T+one", "PG", "T+two"}) Engine.AddLine(Line);
    const std::string Pdf = Dir.filePath("copies.pdf").toStdString();
    TPrintJob Job;
    Job.copies = 3;
    ASSERT_EQ(WriteReportPdf(Engine, Pdf, Job, 150), "");
    // Two pages times three copies; a missing newPage between copies would lower the count.
    EXPECT_EQ(PdfPageCount(Pdf), 6);
}

TEST(PrintJobTest, CancelStopsBeforeTheNextPage) {
    QTemporaryDir Dir;
    TPrintEngine Engine;
    Engine.ClearReport();
    for (const char* Line : {"T+one", "PG", "T+two", "PG", "T+three"}) Engine.AddLine(Line);
    int Asked = 0;
    TPrintJob Job;
    Job.copies = 2;
    // Answers false for pages one and two and true before the third. Asked staying at 3 also shows
    // that the second copy was never started.
    Job.cancel_requested = [&] { return ++Asked > 2; };
    const std::string Pdf = Dir.filePath("cancel.pdf").toStdString();
    ASSERT_EQ(WriteReportPdf(Engine, Pdf, Job, 150), "");
    EXPECT_EQ(Asked, 3);
    EXPECT_EQ(PdfPageCount(Pdf), 2);

    // A fresh job drops the cancel callback, whose counter is already past 2 and would stop the
    // first page.
    Job = TPrintJob{};
    Job.all_pages = false;
    // Pages count from 0, so this prints the second one, "T+two".
    Job.shown_page = 1;
    Job.copies = 0;  // fewer than one copy prints one
    ASSERT_EQ(WriteReportPdf(Engine, Pdf, Job, 150), "");
    EXPECT_EQ(PdfPageCount(Pdf), 1);
}

TEST(PrintProducerTest, LinesGoToTheInstalledOutput) {
    TRecordingPrintProducer Recorder;
    AddPrintLine("T+lost");  // no output installed: nowhere to go
    SetPrintOutput(&Recorder);
    PrintOutput()->ClearReport();
    AddPrintLine("TIInfo");
    AddPrintLine("T+text");
    PrintOutput()->FinishReport();
    // Recorder is a local object, so it is uninstalled before it goes out of scope.
    SetPrintOutput(nullptr);
    EXPECT_EQ(Recorder.lines, (std::vector<std::string>{"TIInfo", "T+text"}));
    EXPECT_EQ(Recorder.clear_count, 1);
    EXPECT_EQ(Recorder.finish_count, 1);

    TPrintEngine Engine;
    int Finished = 0;
    // ClearReport leaves on_finish alone, so the callback survives the clearing below.
    Engine.on_finish = [&] { ++Finished; };
    TPrintProducer& Producer = Engine;
    Producer.ClearReport();
    Producer.AddPrintLine("T+x");
    Producer.FinishReport();
    // Page 0 opens with the two state lines ClearReport puts there, so the reported line is looked
    // for at the back.
    EXPECT_EQ(Engine.Store().PageOrEmpty(0).back(), "T+x");
    EXPECT_EQ(Finished, 1);
}

}  // namespace
