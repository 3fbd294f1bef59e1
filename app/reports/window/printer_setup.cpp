// The printer setup and its file; see printer_setup.h.
#include "app/reports/window/printer_setup.h"

#include <QPageSize>
#include <QPrinter>
#include <fstream>
#include <sstream>

namespace {

constexpr size_t kMaxSetupFile = 4096;

struct TPaper {
    const char* name;
    QPageSize::PageSizeId id;
};
constexpr TPaper kPapers[] = {{"A3", QPageSize::A3},         {"A4", QPageSize::A4},
                              {"A5", QPageSize::A5},         {"B5", QPageSize::B5},
                              {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};

const TPaper* PaperByName(const std::string& name) {
    for (const TPaper& paper : kPapers)
        if (name == paper.name) return &paper;
    return nullptr;
}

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
    const TPaper* paper = PaperByName(setup.paper);
    printer.setPageSize(QPageSize(paper ? paper->id : QPageSize::A4));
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
    for (const TPaper& paper : kPapers)
        if (paper.id == id) setup.paper = paper.name;
    setup.color = printer.colorMode() == QPrinter::Color;
    setup.duplex = printer.duplex() == QPrinter::DuplexLongSide    ? 1
                   : printer.duplex() == QPrinter::DuplexShortSide ? 2
                                                                   : 0;
    return setup;
}

std::string PrinterSetupText(const TPrinterSetup& setup) {
    return "Printer=" + setup.printer_name + "\nFile=" + setup.output_file +
           "\nPaper=" + setup.paper + "\nColor=" + (setup.color ? "1" : "0") +
           "\nDuplex=" + std::to_string(setup.duplex) + "\n";
}

std::string ReadPrinterSetupText(const std::string& text, TPrinterSetup& setup) {
    if (text.size() > kMaxSetupFile) return "larger than 4 KiB";
    TPrinterSetup read;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return where + "no '='";
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        for (unsigned char c : value)
            if (c < 0x20) return where + "control character";
        if (key == "Printer") {
            read.printer_name = value;
        } else if (key == "File") {
            read.output_file = value;
        } else if (key == "Paper") {
            if (!PaperByName(value)) return where + "unknown paper " + value;
            read.paper = value;
        } else if (key == "Color") {
            if (value != "0" && value != "1") return where + "Color is 0 or 1";
            read.color = value == "1";
        } else if (key == "Duplex") {
            if (value != "0" && value != "1" && value != "2") return where + "Duplex is 0, 1 or 2";
            read.duplex = value[0] - '0';
        } else {
            return where + "unknown key " + key;
        }
    }
    setup = read;
    return {};
}

std::string SavePrinterSetup(const std::string& path, const TPrinterSetup& setup) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << PrinterSetupText(setup);
    out.flush();
    return out ? std::string() : "cannot write " + path;
}

std::string LoadPrinterSetup(const std::string& path, TPrinterSetup& setup) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot open " + path;
    std::string text(kMaxSetupFile + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return ReadPrinterSetupText(text, setup);
}
