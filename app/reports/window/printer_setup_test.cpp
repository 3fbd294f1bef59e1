// The printer setup's file: written and read back, a damaged one refused
// whole, and the setup carried into and out of a QPrinter.
#include "app/reports/window/printer_setup.h"

#include <gtest/gtest.h>

#include <QPrinter>

namespace {

// Checks that a setup survives the way through its text and through a QPrinter, and that damaged
// texts are refused with their exact message while the target setup stays as it was. The printer
// test uses a PDF file as output, so it names no real printer.
TEST(PrinterSetupTest, TextRoundTripAndDamagedTexts) {
    TPrinterSetup Setup;
    // Bytes above 0x7F in the name show that the control character check lets UTF-8 through.
    Setup.printer_name =
        "Laser B\xC3\xBC"
        "ro";
    // These values differ from the defaults, so a key that was dropped in writing or reading would
    // show up in the comparison.
    Setup.paper = "Letter";
    Setup.color = false;
    Setup.duplex = 2;
    TPrinterSetup Read;
    ASSERT_EQ(ReadPrinterSetupText(PrinterSetupText(Setup), Read), "");
    EXPECT_EQ(Read, Setup);

    struct Case {
        std::string text;
        const char* error;
    };
    // The Color case starts with a blank line to pin down that such lines are counted in the
    // message.
    for (const Case& C :
         {Case{"Printer\n", "line 1: no '='"}, Case{"Paper=A0\n", "line 1: unknown paper A0"},
          Case{"\nColor=2\n", "line 2: Color is 0 or 1"},
          Case{"Duplex=7\n", "line 1: Duplex is 0, 1 or 2"},
          Case{"Tray=1\n", "line 1: unknown key Tray"},
          Case{"File=a\x01\n", "line 1: control character"},
          Case{std::string(5000, '#'), "larger than 4 KiB"}}) {
        // Starting from a non-default setup reveals a reader that resets its target before
        // failing.
        TPrinterSetup Kept = Setup;
        EXPECT_EQ(ReadPrinterSetupText(C.text, Kept), C.error);
        EXPECT_EQ(Kept, Setup);
    }
}

TEST(PrinterSetupTest, CarriedIntoAndOutOfAPrinter) {
    TPrinterSetup Setup;
    Setup.output_file = "/tmp/vostral-setup-test.pdf";
    Setup.paper = "A5";
    Setup.color = false;
    QPrinter Printer;
    ApplyPrinterSetup(Setup, Printer);
    EXPECT_EQ(Printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(Printer.pageLayout().pageSize().id(), QPageSize::A5);
    const TPrinterSetup Back = PrinterSetupOf(Printer);
    EXPECT_EQ(Back.output_file, Setup.output_file);
    EXPECT_EQ(Back.paper, "A5");
    EXPECT_FALSE(Back.color);
}

}  // namespace
