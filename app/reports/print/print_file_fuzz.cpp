// Fuzz target: random bytes as a print file, checked, loaded, drawn on the recording
// canvas as printer and preview, run through the plain-text pass and saved
// again. Nothing may crash, hang or grow without bound.
//
// Pictures are looked up in an empty folder, and picture lines that name a
// path are left out, so that the target never reads files of the machine it
// runs on; the picture decoders are exercised by their own tests.
#include <QDir>
#include <cstdint>
#include <string>

#include "app/reports/print/print_engine.h"
#include "app/reports/print/print_file.h"
#include "app/reports/print/print_line.h"
#include "app/reports/print/recording_canvas.h"

namespace {

std::string WithoutPicturePaths(const std::string& text) {
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size() - 1;
        const std::string line = text.substr(start, end + 1 - start);
        start = end + 1;
        if (PrintLineCode(line) == "PC" && line.find_first_of("/\\:", 2) != std::string::npos)
            continue;
        kept += line;
    }
    return kept;
}

void DrawPage(TPrintEngine& engine, int page) {
    TRecordingCanvas printer(600);
    engine.RenderPage(page, printer, TPrintDevice::Printer);
    TRecordingCanvas preview(96);
    engine.RenderPage(page, preview, TPrintDevice::Preview);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = QDir::tempPath().toStdString() + "/vostral-print-fuzz-empty";
    static const bool made = QDir().mkpath(QString::fromStdString(folder));
    (void)made;
    const std::string text =
        WithoutPicturePaths(std::string(reinterpret_cast<const char*>(data), size));

    // The check a file passes before it is loaded; the engine must also
    // survive what the check would refuse.
    CheckPrintFileText(text);
    TPrintEngine engine;
    engine.SetPictureFolder(folder);
    LoadPrintText(engine, text);
    // The first pages, the last page and a page past the end; the text pass
    // over every page only for short reports, to keep each run quick.
    const int last = engine.LastPage();
    for (int page = 0; page <= last && page < 3; ++page) DrawPage(engine, page);
    DrawPage(engine, last);
    DrawPage(engine, last + 1);
    if (last < 20) engine.RenderText();
    const std::string saved = PrintFileText(engine.Store(), last);
    TPrintEngine reloaded;
    LoadPrintText(reloaded, saved);
    return 0;
}
