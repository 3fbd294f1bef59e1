// The preview image and the printer/PDF output of a report.
#include "app/reports/print/print_devices.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include "app/reports/print/print_engine.h"
#include "app/reports/print/print_line.h"
#include "app/reports/print/qpainter_canvas.h"
#include "platform/codepage/codepage.h"

void ClearPreview(TPrintCanvas& canvas, int width, int height) {
    canvas.FillWhite();
    canvas.SetPen(1, TPrintPenStyle::Solid, kPrintBlack);
    canvas.Line({0, 0}, {width, 0});
    canvas.Line({width, 0}, {width, height});
    canvas.Line({width, height}, {0, height});
    canvas.Line({0, height}, {0, 0});
    canvas.SetPen(2, TPrintPenStyle::Solid, kPrintBlack);
    canvas.Line({width - 2, 1}, {width - 2, height - 2});
    canvas.Line({width - 2, height - 2}, {0, height - 2});
    canvas.SetPen(1, TPrintPenStyle::Solid, kPrintBlack);
}

QImage RenderPreviewPage(TPrintEngine& engine, int page, int pixels_per_inch) {
    const double k = pixels_per_inch / 25.4;
    int width = Nearest(210 * k * engine.Zoom() / 100.0) + 6;
    int height = Nearest(297 * k * engine.Zoom() / 100.0) + 6;
    if (engine.Landscape()) std::swap(width, height);
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(Nearest(pixels_per_inch / 0.0254));
    image.setDotsPerMeterY(Nearest(pixels_per_inch / 0.0254));
    QPainter painter(&image);
    TQPainterCanvas canvas(painter, pixels_per_inch, image.size());
    ClearPreview(canvas, width, height);
    engine.RenderPage(page, canvas, TPrintDevice::Preview);
    return image;
}

namespace {

void SetUpPrinter(TPrintEngine& engine, QPrinter& printer, const TPrintJob& job) {
    printer.setFullPage(true);
    printer.setPageOrientation(engine.Landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(
        QString::fromStdString(Cp1252ToUtf8(job.title.empty() ? engine.Title() : job.title)));
}

// Draws the pages of one copy; false when cancelled.
bool PrintCopy(TPrintEngine& engine, QPrinter& printer, QPainter& painter, const TPrintJob& job,
               bool first_page_of_document) {
    TQPainterCanvas canvas(painter, printer.resolution(),
                           printer.pageLayout().fullRectPixels(printer.resolution()).size());
    int first = job.all_pages ? 0 : job.shown_page;
    int last = job.all_pages ? engine.LastPage() : job.shown_page;
    for (int page = first; page <= last; ++page) {
        // Asked before the new sheet is started, so a cancel leaves no blank page.
        if (job.cancel_requested && job.cancel_requested()) return false;
        if (!first_page_of_document) printer.newPage();
        first_page_of_document = false;
        engine.RenderPage(page, canvas, TPrintDevice::Printer);
    }
    return true;
}

}  // namespace

std::string PrintReport(TPrintEngine& engine, QPrinter& printer, const TPrintJob& job) {
    SetUpPrinter(engine, printer, job);
    const int copies = std::max(1, job.copies);
    const bool one_document = printer.outputFormat() == QPrinter::PdfFormat;
    QPainter painter;
    for (int copy = 0; copy < copies; ++copy) {
        const bool begin = !one_document || copy == 0;
        if (begin && !painter.begin(&printer)) return "Der Drucker kann nicht gestartet werden.";
        bool finished = PrintCopy(engine, printer, painter, job, begin);
        if (!one_document) painter.end();
        if (!finished) break;
    }
    if (painter.isActive()) painter.end();
    return {};
}

std::string WriteReportPdf(TPrintEngine& engine, const std::string& path, const TPrintJob& job,
                           int resolution) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    printer.setResolution(resolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    return PrintReport(engine, printer, job);
}
