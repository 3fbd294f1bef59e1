// The printer setup's file; see printer_setup_file.h.
#include "app/reports/window/printer_setup_file.h"

#include <fstream>
#include <sstream>

namespace {

// Turns a printer setup into "key=value" text and back, in memory and on disk. Loading reads a
// bounded number of bytes and leaves the checking to ReadPrinterSetupText, which fills a local
// setup and copies it out only after the last line has passed. Errors travel as strings.
constexpr size_t kMaxSetupFile = 4096;

}  // namespace

// The comparison is exact, case included: "Letter" gives 4, "letter" gives -1.
int PrinterPaperIndex(const std::string& Name) {
    int Index = 0;
    for (const char* Paper : kPrinterPapers) {
        if (Name == Paper) return Index;
        ++Index;
    }
    return -1;
}

std::string PrinterSetupText(const TPrinterSetup& Setup) {
    return "Printer=" + Setup.printer_name + "\nFile=" + Setup.output_file +
           "\nPaper=" + Setup.paper + "\nColor=" + (Setup.color ? "1" : "0") +
           "\nDuplex=" + std::to_string(Setup.duplex) + "\n";
}

std::string ReadPrinterSetupText(const std::string& Text, TPrinterSetup& Setup) {
    if (Text.size() > kMaxSetupFile) return "larger than 4 KiB";
    // Starting from the defaults means a key absent from the text gets its default, not the
    // caller's old value; an empty text gives a default setup.
    TPrinterSetup Read;
    std::istringstream Lines(Text);
    std::string Line;
    int Number = 0;
    while (std::getline(Lines, Line)) {
        // Blank lines are counted too, so the number in a message matches the line in an editor.
        ++Number;
        // The file is read in binary, so CRLF endings leave a '\r' here that would fail the
        // control character check.
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.empty()) continue;
        const std::string Where = "line " + std::to_string(Number) + ": ";
        const size_t Equals = Line.find('=');
        if (Equals == std::string::npos) return Where + "no '='";
        // Only the first '=' splits the line: "File=a=b.pdf" has the value "a=b.pdf".
        const std::string Key = Line.substr(0, Equals);
        const std::string Value = Line.substr(Equals + 1);
        // As plain char, UTF-8 bytes from 0x80 up could be negative and count as control
        // characters.
        for (unsigned char C : Value)
            if (C < 0x20) return Where + "control character";
        if (Key == "Printer") {
            Read.printer_name = Value;
        } else if (Key == "File") {
            Read.output_file = Value;
        } else if (Key == "Paper") {
            if (PrinterPaperIndex(Value) < 0) return Where + "unknown paper " + Value;
            Read.paper = Value;
        } else if (Key == "Color") {
            if (Value != "0" && Value != "1") return Where + "Color is 0 or 1";
            Read.color = Value == "1";
        } else if (Key == "Duplex") {
            if (Value != "0" && Value != "1" && Value != "2") return Where + "Duplex is 0, 1 or 2";
            Read.duplex = Value[0] - '0';
        } else {
            return Where + "unknown key " + Key;
        }
    }
    Setup = Read;
    return {};
}

std::string SavePrinterSetup(const std::string& Path, const TPrinterSetup& Setup) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << PrinterSetupText(Setup);
    // Flushing brings a late write error into the stream state before it is tested below.
    Out.flush();
    return Out ? std::string() : "cannot write " + Path;
}

std::string LoadPrinterSetup(const std::string& Path, TPrinterSetup& Setup) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) return "cannot open " + Path;
    // The one byte over the limit lets a longer file arrive as 4097 bytes and be refused by its
    // size, instead of being cut to 4096 and parsed.
    std::string Text(kMaxSetupFile + 1, '\0');
    In.read(Text.data(), static_cast<std::streamsize>(Text.size()));
    Text.resize(static_cast<size_t>(In.gcount()));
    return ReadPrinterSetupText(Text, Setup);
}
