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

std::string RandomLine(std::mt19937& Random) {
    std::string Line = kCodes[Random() % std::size(kCodes)];
    const size_t Length = Random() % 4 == 0 ? Random() % 300 : Random() % 12;
    for (size_t I = 0; I < Length; ++I)
        Line += kArgumentChars[Random() % (sizeof kArgumentChars - 1)];
    return Line;
}

TEST(RobustnessTest, RandomLinesArePaginatedDrawnSavedAndLoaded) {
    QTemporaryDir Dir;
    std::mt19937 Random(20261212);
    for (int Report = 0; Report < 8; ++Report) {
        TPrintEngine Engine;
        Engine.SetPictureFolder(Dir.path().toStdString());
        Engine.ClearReport();
        for (int I = 0; I < 1500; ++I) Engine.AddLine(RandomLine(Random));
        const int Pages = std::min(Engine.LastPage(), 30);
        for (int Page = 0; Page <= Pages; ++Page) {
            TRecordingCanvas Canvas(600);
            Engine.RenderPage(Page, Canvas, TPrintDevice::Printer);
            TRecordingCanvas preview(96);
            Engine.RenderPage(Page, preview, TPrintDevice::Preview);
        }
        std::vector<std::string> Rows = Engine.RenderText();
        EXPECT_LE(Rows.size(), static_cast<size_t>(Engine.LastPage() + 1) * 70 + 1);

        const std::string Path = Dir.filePath("random.pmt").toStdString();
        ASSERT_EQ(SavePrintFile(Engine, Path), "");
        // Orientation, titles and block positions are not part of a print
        // file, so a random report may paginate differently once loaded.
        TPrintEngine Loaded;
        ASSERT_EQ(LoadPrintFile(Loaded, Path), "");
        EXPECT_GE(Loaded.LastPage(), 0);
    }
}

}  // namespace
