// The printer setup's own file: which printer (or PDF file) the report's
// print jobs go to and the paper, colour and duplex settings, kept so the
// setup dialog opens on the last choice.
//
// The file is "key=value" lines in UTF-8: Printer, File, Paper, Color,
// Duplex. It is read like any outside input: at most 4 KiB, known keys,
// checked values; a file that fails is not used at all.
#pragma once

#include <string>

struct TPrinterSetup {
    std::string printer_name;  // empty: the system's default printer
    std::string output_file;   // a PDF file instead of a printer
    std::string paper = "A4";  // one of kPrinterPapers
    bool color = true;
    int duplex = 0;  // 0 none, 1 long side, 2 short side
    bool operator==(const TPrinterSetup&) const = default;
};

// The papers a setup names, as the file writes them.
inline constexpr const char* kPrinterPapers[] = {"A3", "A4", "A5", "B5", "Letter", "Legal"};
// The index of the paper in kPrinterPapers; -1 for another name.
int PrinterPaperIndex(const std::string& Name);

std::string PrinterSetupText(const TPrinterSetup& Setup);
// Reads the text into setup; empty on success, else why (setup untouched).
std::string ReadPrinterSetupText(const std::string& Text, TPrinterSetup& Setup);

// Empty on success, else the reason.
std::string SavePrinterSetup(const std::string& Path, const TPrinterSetup& Setup);
std::string LoadPrinterSetup(const std::string& Path, TPrinterSetup& Setup);
