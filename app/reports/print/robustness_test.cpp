// Untrusted report lines (a print file from anywhere) never crash the engine:
// random codes with random argument columns are paginated, drawn on every
// device kind, saved and loaded again.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <random>
#include <string>
#include <vector>

#include "app/reports/print/print_engine.h"
#include "app/reports/print/print_file.h"
#include "app/reports/print/recording_canvas.h"

namespace {

const char* const kCodes[] = {
    "TI", "OR", "H+", "H-", "S+", "S-", "F+", "F-", "PG", "ZE", "XX", "X+", "X-", "YY", "Y+", "Y-",
    "MP", "RP", "NL", "T+", "TL", "TR", "TM", "PN", "TD", "TC", "LW", "LH", "LV", "RA", "RC", "RE",
    "RF", "XY", "LL", "LP", "MT", "ML", "MB", "PC", "BP", "BC", "EM", "??", "pg", "nl"};
const char kArgumentChars[] = "0123456789999-$,.ABCDEFOULRabcdeoulr \xE4\xDF*%/+\x01\x7F\xFF";

std::string RandomLine(std::mt19937& random) {
    std::string line = kCodes[random() % std::size(kCodes)];
    const size_t length = random() % 4 == 0 ? random() % 300 : random() % 12;
    for (size_t i = 0; i < length; ++i)
        line += kArgumentChars[random() % (sizeof kArgumentChars - 1)];
    return line;
}

TEST(RobustnessTest, RandomLinesArePaginatedDrawnSavedAndLoaded) {
    QTemporaryDir dir;
    std::mt19937 random(20261212);
    for (int report = 0; report < 8; ++report) {
        TPrintEngine engine;
        engine.SetPictureFolder(dir.path().toStdString());
        engine.ClearReport();
        for (int i = 0; i < 1500; ++i) engine.AddLine(RandomLine(random));
        const int pages = std::min(engine.LastPage(), 30);
        for (int page = 0; page <= pages; ++page) {
            TRecordingCanvas canvas(600);
            engine.RenderPage(page, canvas, TPrintDevice::Printer);
            TRecordingCanvas preview(96);
            engine.RenderPage(page, preview, TPrintDevice::Preview);
        }
        std::vector<std::string> rows = engine.RenderText();
        EXPECT_LE(rows.size(), static_cast<size_t>(engine.LastPage() + 1) * 70 + 1);

        const std::string path = dir.filePath("random.pmt").toStdString();
        ASSERT_EQ(SavePrintFile(engine, path), "");
        // Orientation, titles and block positions are not part of a print
        // file, so a random report may paginate differently once loaded.
        TPrintEngine loaded;
        ASSERT_EQ(LoadPrintFile(loaded, path), "");
        EXPECT_GE(loaded.LastPage(), 0);
    }
}

}  // namespace
