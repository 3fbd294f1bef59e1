// The printer setup's file: written and read back, a damaged one refused
// whole, and the setup carried into and out of a QPrinter.
#include "app/reports/window/printer_setup.h"

#include <gtest/gtest.h>

#include <QPrinter>

namespace {

TEST(PrinterSetupTest, TextRoundTripAndDamagedTexts) {
    TPrinterSetup setup;
    setup.printer_name =
        "Laser B\xC3\xBC"
        "ro";
    setup.paper = "Letter";
    setup.color = false;
    setup.duplex = 2;
    TPrinterSetup read;
    ASSERT_EQ(ReadPrinterSetupText(PrinterSetupText(setup), read), "");
    EXPECT_EQ(read, setup);

    struct Case {
        std::string text;
        const char* error;
    };
    for (const Case& c :
         {Case{"Printer\n", "line 1: no '='"}, Case{"Paper=A0\n", "line 1: unknown paper A0"},
          Case{"\nColor=2\n", "line 2: Color is 0 or 1"},
          Case{"Duplex=7\n", "line 1: Duplex is 0, 1 or 2"},
          Case{"Tray=1\n", "line 1: unknown key Tray"},
          Case{"File=a\x01\n", "line 1: control character"},
          Case{std::string(5000, '#'), "larger than 4 KiB"}}) {
        TPrinterSetup kept = setup;
        EXPECT_EQ(ReadPrinterSetupText(c.text, kept), c.error);
        EXPECT_EQ(kept, setup);
    }
}

TEST(PrinterSetupTest, CarriedIntoAndOutOfAPrinter) {
    TPrinterSetup setup;
    setup.output_file = "/tmp/vostral-setup-test.pdf";
    setup.paper = "A5";
    setup.color = false;
    QPrinter printer;
    ApplyPrinterSetup(setup, printer);
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
    const TPrinterSetup back = PrinterSetupOf(printer);
    EXPECT_EQ(back.output_file, setup.output_file);
    EXPECT_EQ(back.paper, "A5");
    EXPECT_FALSE(back.color);
}

}  // namespace
