// The printer setup's file; see printer_setup_file.h.
#include "app/reports/window/printer_setup_file.h"

#include <fstream>
#include <sstream>

namespace {

constexpr size_t kMaxSetupFile = 4096;

}  // namespace

int PrinterPaperIndex(const std::string& name) {
    int index = 0;
    for (const char* paper : kPrinterPapers) {
        if (name == paper) return index;
        ++index;
    }
    return -1;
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
            if (PrinterPaperIndex(value) < 0) return where + "unknown paper " + value;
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
