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
// The two arrays are matched by index alone, so a new paper goes at the same place in both. This
// check catches a different length, not a different order.
static_assert(std::size(kPaperSizes) == std::size(kPrinterPapers));

QString Utf8(const std::string& Text) {
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

}  // namespace

// A file name wins over a printer name: with both set, printer_name is not looked at.
void ApplyPrinterSetup(const TPrinterSetup& Setup, QPrinter& Printer) {
    if (!Setup.output_file.empty()) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(Utf8(Setup.output_file));
    } else {
        Printer.setOutputFormat(QPrinter::NativeFormat);
        // An empty name leaves the QPrinter on the printer it already has.
        if (!Setup.printer_name.empty()) Printer.setPrinterName(Utf8(Setup.printer_name));
    }
    const int Paper = PrinterPaperIndex(Setup.paper);
    // An unknown paper gives index -1 and falls back to A4 instead of reaching outside the array;
    // "A5" gives index 2 and so QPageSize::A5.
    Printer.setPageSize(QPageSize(Paper >= 0 ? kPaperSizes[Paper] : QPageSize::A4));
    Printer.setColorMode(Setup.color ? QPrinter::Color : QPrinter::GrayScale);
    Printer.setDuplex(Setup.duplex == 1   ? QPrinter::DuplexLongSide
                      : Setup.duplex == 2 ? QPrinter::DuplexShortSide
                                          : QPrinter::DuplexNone);
}

// Fills either output_file or printer_name, by the output format, so a setup applied with both
// comes back without its printer name.
TPrinterSetup PrinterSetupOf(const QPrinter& Printer) {
    TPrinterSetup Setup;
    if (Printer.outputFormat() == QPrinter::PdfFormat)
        Setup.output_file = Printer.outputFileName().toStdString();
    else
        Setup.printer_name = Printer.printerName().toStdString();
    const QPageSize::PageSizeId Id = Printer.pageLayout().pageSize().id();
    // A page size outside the table leaves Setup.paper at its default, "A4".
    for (size_t Paper = 0; Paper < std::size(kPaperSizes); ++Paper)
        if (kPaperSizes[Paper] == Id) Setup.paper = kPrinterPapers[Paper];
    Setup.color = Printer.colorMode() == QPrinter::Color;
    // Modes other than the two named sides, such as DuplexAuto, are read as 0.
    Setup.duplex = Printer.duplex() == QPrinter::DuplexLongSide    ? 1
                   : Printer.duplex() == QPrinter::DuplexShortSide ? 2
                                                                   : 0;
    return Setup;
}
