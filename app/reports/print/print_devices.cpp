// The preview image and the printer/PDF output of a report.
#include "app/reports/print/print_devices.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include "app/reports/print/print_engine.h"
#include "app/reports/print/print_line.h"
#include "app/reports/print/qpainter_canvas.h"
#include "app/reports/print/report_messages.h"
#include "platform/codepage/codepage.h"

// Fills the canvas first, then draws over it: a one-pixel outline through the corners and a
// two-pixel line along the right and bottom for the shadow. Filling later would wipe both out.
void ClearPreview(TPrintCanvas& Canvas, int Width, int Height) {
    Canvas.FillWhite();
    Canvas.SetPen(1, TPrintPenStyle::Solid, kPrintBlack);
    Canvas.Line({0, 0}, {Width, 0});
    Canvas.Line({Width, 0}, {Width, Height});
    Canvas.Line({Width, Height}, {0, Height});
    Canvas.Line({0, Height}, {0, 0});
    Canvas.SetPen(2, TPrintPenStyle::Solid, kPrintBlack);
    Canvas.Line({Width - 2, 1}, {Width - 2, Height - 2});
    Canvas.Line({Width - 2, Height - 2}, {0, Height - 2});
    // Leaves the canvas with the one-pixel solid black pen that the engine's TDeviceState also
    // starts from, not the shadow's wider one.
    Canvas.SetPen(1, TPrintPenStyle::Solid, kPrintBlack);
}

QImage RenderPreviewPage(TPrintEngine& Engine, int Page, int PixelsPerInch) {
    const double K = PixelsPerInch / 25.4;
    // At 96 pixels per inch and zoom 80, 210 mm gives 634.96, so 635 + 6 = 641 pixels; 297 mm
    // gives 898 + 6 = 904.
    int Width = Nearest(210 * K * Engine.Zoom() / 100.0) + 6;
    int Height = Nearest(297 * K * Engine.Zoom() / 100.0) + 6;
    if (Engine.Landscape()) std::swap(Width, Height);
    QImage Image(Width, Height, QImage::Format_RGB32);
    Image.setDotsPerMeterX(Nearest(PixelsPerInch / 0.0254));
    Image.setDotsPerMeterY(Nearest(PixelsPerInch / 0.0254));
    QPainter Painter(&Image);
    // The canvas gets the unzoomed resolution, since RenderPage applies the zoom itself.
    TQPainterCanvas Canvas(Painter, PixelsPerInch, Image.size());
    // A new QImage holds uninitialised pixels, so the page must be cleared before the report is
    // drawn on it.
    ClearPreview(Canvas, Width, Height);
    Engine.RenderPage(Page, Canvas, TPrintDevice::Preview);
    return Image;
}

namespace {

// Has to run before the painter begins, because orientation and document name are fixed for a
// document once it starts.
void SetUpPrinter(TPrintEngine& Engine, QPrinter& printer, const TPrintJob& Job) {
    printer.setFullPage(true);
    printer.setPageOrientation(Engine.Landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(
        QString::fromStdString(Cp1252ToUtf8(Job.title.empty() ? Engine.Title() : Job.title)));
}

// Draws the pages of one copy; false when cancelled.
bool PrintCopy(TPrintEngine& Engine, QPrinter& printer, QPainter& Painter, const TPrintJob& Job,
               bool FirstPageOfDocument) {
    TQPainterCanvas Canvas(Painter, printer.resolution(),
                           printer.pageLayout().fullRectPixels(printer.resolution()).size());
    int First = Job.all_pages ? 0 : Job.shown_page;
    int Last = Job.all_pages ? Engine.LastPage() : Job.shown_page;
    for (int Page = First; Page <= Last; ++Page) {
        // Asked before the new sheet is started, so a cancel leaves no blank page.
        if (Job.cancel_requested && Job.cancel_requested()) return false;
        // QPainter::begin already opens the first sheet. A later copy in the same PDF comes in
        // with false and so starts on a new sheet.
        if (!FirstPageOfDocument) printer.newPage();
        FirstPageOfDocument = false;
        Engine.RenderPage(Page, Canvas, TPrintDevice::Printer);
    }
    return true;
}

}  // namespace

std::string PrintReport(TPrintEngine& Engine, QPrinter& printer, const TPrintJob& Job) {
    SetUpPrinter(Engine, printer, Job);
    const int Copies = std::max(1, Job.copies);
    const bool OneDocument = printer.outputFormat() == QPrinter::PdfFormat;
    QPainter Painter;
    for (int Copy = 0; Copy < Copies; ++Copy) {
        // With three copies, a PDF begins at copy 0 only, while a printer begins and ends a job
        // for each of the three.
        const bool Begin = !OneDocument || Copy == 0;
        if (Begin && !Painter.begin(&printer))
            return MessageText(Job.message_lookup, kPrinterNotStartedMessage) + "\r" +
                   MessageText(Job.message_lookup, kPrintToPdfMessage);
        bool Finished = PrintCopy(Engine, printer, Painter, Job, Begin);
        if (!OneDocument) Painter.end();
        // A cancel drops the remaining copies as well, and the result is still the empty string of
        // a success.
        if (!Finished) break;
    }
    // The PDF's painter stays active across its copies and is ended here; on paper each copy has
    // already ended its own.
    if (Painter.isActive()) Painter.end();
    return {};
}

std::string WriteReportPdf(TPrintEngine& Engine, const std::string& Path, const TPrintJob& Job,
                           int Resolution) {
    QPrinter printer(QPrinter::HighResolution);
    // PrintReport reads this format to decide on a single document, so it is set before the call.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(Path));
    printer.setResolution(Resolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    return PrintReport(Engine, printer, Job);
}
