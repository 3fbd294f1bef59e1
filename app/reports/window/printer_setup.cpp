// The printer setup in and out of a QPrinter; see printer_setup.h.
#include "app/reports/window/printer_setup.h"

#include <QPageSize>
#include <QPrinter>
#include <iterator>

namespace {

// The page sizes of kPrinterPapers, in its order.
constexpr QPageSize::PageSizeId kPaperSizes[] = {QPageSize::A3, QPageSize::A4, QPageSize::A5,
                                                 QPageSize::B5, QPageSize::Letter,
                                                 QPageSize::Legal};
static_assert(std::size(kPaperSizes) == std::size(kPrinterPapers));

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void ApplyPrinterSetup(const TPrinterSetup& setup, QPrinter& printer) {
    if (!setup.output_file.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Utf8(setup.output_file));
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!setup.printer_name.empty()) printer.setPrinterName(Utf8(setup.printer_name));
    }
    const int paper = PrinterPaperIndex(setup.paper);
    printer.setPageSize(QPageSize(paper >= 0 ? kPaperSizes[paper] : QPageSize::A4));
    printer.setColorMode(setup.color ? QPrinter::Color : QPrinter::GrayScale);
    printer.setDuplex(setup.duplex == 1   ? QPrinter::DuplexLongSide
                      : setup.duplex == 2 ? QPrinter::DuplexShortSide
                                          : QPrinter::DuplexNone);
}

TPrinterSetup PrinterSetupOf(const QPrinter& printer) {
    TPrinterSetup setup;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        setup.output_file = printer.outputFileName().toStdString();
    else
        setup.printer_name = printer.printerName().toStdString();
    const QPageSize::PageSizeId id = printer.pageLayout().pageSize().id();
    for (size_t paper = 0; paper < std::size(kPaperSizes); ++paper)
        if (kPaperSizes[paper] == id) setup.paper = kPrinterPapers[paper];
    setup.color = printer.colorMode() == QPrinter::Color;
    setup.duplex = printer.duplex() == QPrinter::DuplexLongSide    ? 1
                   : printer.duplex() == QPrinter::DuplexShortSide ? 2
                                                                   : 0;
    return setup;
}
