// Fuzz target: random bytes as the printer setup's file. A text is refused
// whole (the setup untouched) or read into a setup that is written back as
// a text read again to the same setup.
#include <cstdint>
#include <string>

#include "app/reports/window/printer_setup_file.h"

namespace {

void Expect(bool Condition) {
    if (!Condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    const TPrinterSetup Before;
    TPrinterSetup Setup = Before;
    if (!ReadPrinterSetupText(Text, Setup).empty()) {
        Expect(Setup == Before);
        return 0;
    }
    Expect(PrinterPaperIndex(Setup.paper) >= 0 && Setup.duplex >= 0 && Setup.duplex <= 2);
    TPrinterSetup Again;
    Expect(ReadPrinterSetupText(PrinterSetupText(Setup), Again).empty() && Again == Setup);
    return 0;
}
