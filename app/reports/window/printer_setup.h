// The printer setup of the output window: which printer (or PDF file) the
// report's print jobs go to and the paper, colour and duplex settings,
// taken from and put into a QPrinter, and kept in a small text file of our
// own so the setup dialog opens on the last choice.
//
// The file is "key=value" lines in UTF-8: Printer, File, Paper, Color,
// Duplex. It is read like any outside input: at most 4 KiB, known keys,
// checked values; a file that fails is not used at all.
#pragma once

#include <string>

class QPrinter;

struct TPrinterSetup {
    std::string printer_name;  // empty: the system's default printer
    std::string output_file;   // a PDF file instead of a printer
    std::string paper = "A4";  // A3, A4, A5, B5, Letter or Legal
    bool color = true;
    int duplex = 0;  // 0 none, 1 long side, 2 short side
    bool operator==(const TPrinterSetup&) const = default;
};

void ApplyPrinterSetup(const TPrinterSetup& setup, QPrinter& printer);
TPrinterSetup PrinterSetupOf(const QPrinter& printer);

std::string PrinterSetupText(const TPrinterSetup& setup);
// Reads the text into setup; empty on success, else why (setup untouched).
std::string ReadPrinterSetupText(const std::string& text, TPrinterSetup& setup);

// Empty on success, else the reason.
std::string SavePrinterSetup(const std::string& path, const TPrinterSetup& setup);
std::string LoadPrinterSetup(const std::string& path, TPrinterSetup& setup);
