// Print files: the written layout and a round trip that gives the same pages.
#include "app/reports/print/print_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/reports/print/print_engine.h"
#include "app/reports/print/recording_canvas.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What each page draws, as the recording canvas sees it.
std::vector<std::vector<std::string>> DrawAll(TPrintEngine& engine) {
    std::vector<std::vector<std::string>> pages;
    for (int page = 0; page <= engine.LastPage(); ++page) {
        TRecordingCanvas canvas(254);
        engine.RenderPage(page, canvas, TPrintDevice::Printer);
        pages.push_back(canvas.calls);
    }
    return pages;
}

class PrintFileTest : public ::testing::Test {
protected:
    std::string Path(const char* name) { return dir.filePath(name).toStdString(); }
    QTemporaryDir dir;
};

TEST_F(PrintFileTest, EmptyReportHasTheSixMarkersAndItsStateLines) {
    TPrintEngine engine;
    engine.ClearReport();
    ASSERT_EQ(SavePrintFile(engine, Path("a.pmt")), "");
    EXPECT_EQ(ReadFile(Path("a.pmt")),
              "H+\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\nTD    \r\nZE010   Arial\r\n");
}

TEST_F(PrintFileTest, BlocksThenPagesWithPgAfterExplicitBreaks) {
    TPrintEngine engine;
    engine.ClearReport();
    for (const char* line :
         {"TIReport", "ORL", "H+", "T+Head", "H-", "F+", "PN", "F-", "T+One", "PG", "T+Two", "PG"})
        engine.AddLine(line);
    ASSERT_EQ(SavePrintFile(engine, Path("b.pmt")), "");
    EXPECT_EQ(ReadFile(Path("b.pmt")),
              "H+\r\nT+Head\r\nH-\r\nS+\r\nS-\r\nF+\r\nPN\r\nF-\r\n"
              "TD    \r\nZE010   Arial\r\nT+One\r\nPG\r\n"
              "ZE010   Arial\r\nTD\r\nT+Two\r\nPG\r\n");
}

// Pages the engine broke by itself are written without "PG": loading breaks
// them again at the same line, and a stored "PG" would add an empty page.
TEST_F(PrintFileTest, RoundTripGivesTheSamePagesWithoutExtraEmptyOnes) {
    TPrintEngine engine;
    engine.ClearReport();
    std::vector<std::string> lines = {"H+",  "ZE012B  Arial", "T+Report",    "NL", "H-",
                                      "S+",  "ZE008   Arial", "T+continued", "NL", "S-",
                                      "F+",  "YY270",         "PN",          "F-", "LW003",
                                      "TDOU"};
    for (int i = 1; i <= 150; ++i) {
        lines.push_back("TL040Row " + std::to_string(i));
        lines.push_back("TR030" + std::to_string(i * 7));
        lines.push_back("NL");
        if (i % 60 == 0) lines.push_back("PG");
    }
    lines.push_back("PG0050");
    lines.push_back("T+end");
    for (const std::string& line : lines) engine.AddLine(line);
    ASSERT_GE(engine.LastPage(), 3);
    const auto pages = DrawAll(engine);

    ASSERT_EQ(SavePrintFile(engine, Path("c.pmt")), "");
    TPrintEngine loaded;
    loaded.AddLine("T+left over from an earlier report");
    ASSERT_EQ(LoadPrintFile(loaded, Path("c.pmt")), "");
    EXPECT_EQ(loaded.LastPage(), engine.LastPage());
    for (int page = 0; page <= engine.LastPage(); ++page)
        EXPECT_EQ(loaded.Store().PageOrEmpty(page), engine.Store().PageOrEmpty(page)) << page;
    EXPECT_EQ(loaded.Store().first_header, engine.Store().first_header);
    EXPECT_EQ(loaded.Store().next_header, engine.Store().next_header);
    EXPECT_EQ(loaded.Store().footer, engine.Store().footer);
    EXPECT_EQ(DrawAll(loaded), pages);

    // Saving the loaded report gives a file that loads to the same pages again.
    ASSERT_EQ(SavePrintFile(loaded, Path("d.pmt")), "");
    TPrintEngine again;
    ASSERT_EQ(LoadPrintFile(again, Path("d.pmt")), "");
    EXPECT_EQ(DrawAll(again), pages);
}

// Earlier versions wrote "PG" after every page, also after pages the engine
// broke by itself. At 72 points a line is 33 mm, so each page breaks by
// itself after its sixth "NL".
TEST_F(PrintFileTest, OldFileWithPgAfterEveryPageLoadsWithoutBlankPages) {
    std::string text = "H+\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\nTD    \r\nZE010   Arial\r\n";
    text += "ZE072   Arial\r\n";
    for (int page = 0; page < 3; ++page) {
        if (page > 0) text += "ZE072   Arial\r\nTD\r\n";
        for (int row = 1; row <= (page < 2 ? 6 : 2); ++row)
            text += "T+" + std::to_string(page * 6 + row) + "\r\nNL\r\n";
        text += "PG\r\n";
    }
    {
        std::ofstream out(Path("old.pmt"), std::ios::binary);
        out << text;
    }
    TPrintEngine engine;
    ASSERT_EQ(LoadPrintFile(engine, Path("old.pmt")), "");
    EXPECT_EQ(engine.LastPage(), 2);
    for (int page = 0; page < 3; ++page) {
        const TPrintLines& lines = engine.Store().PageOrEmpty(page);
        ASSERT_GE(lines.size(), 4u) << page;
        EXPECT_EQ(lines[page == 0 ? 3 : 2], "T+" + std::to_string(page * 6 + 1)) << page;
    }

    // An empty page the producer asked for right after a break of the
    // engine's own is written with its state lines before its "PG": it stays.
    TPrintEngine asked;
    asked.AddLine("ZE072   Arial");
    for (int row = 1; row <= 6; ++row) asked.AddLine("NL");
    asked.AddLine("PG");
    asked.AddLine("T+after the empty page");
    ASSERT_EQ(asked.LastPage(), 2);
    ASSERT_EQ(SavePrintFile(asked, Path("asked.pmt")), "");
    TPrintEngine loaded;
    ASSERT_EQ(LoadPrintFile(loaded, Path("asked.pmt")), "");
    EXPECT_EQ(loaded.LastPage(), 2);
    EXPECT_EQ(loaded.Store().PageOrEmpty(2), asked.Store().PageOrEmpty(2));
}

TEST_F(PrintFileTest, LinesEndedByLineFeedAloneAreReadToo) {
    {
        std::ofstream out(Path("e.pmt"), std::ios::binary);
        out << "H+\nH-\nS+\nS-\nF+\nF-\nT+one\r\nPG\nT+two";
    }
    TPrintEngine engine;
    ASSERT_EQ(LoadPrintFile(engine, Path("e.pmt")), "");
    EXPECT_EQ(engine.LastPage(), 1);
    EXPECT_EQ(engine.Store().PageOrEmpty(0).back(), "T+one");
    EXPECT_EQ(engine.Store().PageOrEmpty(1).back(), "T+two");
}

TEST_F(PrintFileTest, MissingFileLeavesTheReportAsItWas) {
    TPrintEngine engine;
    engine.ClearReport();
    engine.AddLine("T+kept");
    std::string error = LoadPrintFile(engine, Path("missing.pmt"));
    EXPECT_NE(error.find("missing.pmt"), std::string::npos);
    EXPECT_EQ(engine.Store().PageOrEmpty(0).back(), "T+kept");
    EXPECT_NE(SavePrintFile(engine, Path("no/such/folder.pmt")), "");
}

// A print file comes from anywhere: it is checked whole, and a file that
// is not one leaves the report (and so the preview) as it was.
TEST_F(PrintFileTest, GarbledFilesAreRefusedWholeWithOneMessage) {
    const std::string blocks = "H+\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\n";
    struct Case {
        std::string text;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"", "leer"},
        {"T+no blocks\r\n", "Zeile 1: erwartet H+"},
        {"H+\r\nH-\r\nS+\r\nF+\r\n", "Zeile 4: erwartet S-"},
        {"H+\r\nH-\r\nS+\r\nS-\r\n", "erwartet F+"},
        {blocks + "T+a\r\nH+\r\n",
         "Zeile 8: Blockmarke nach den Bl\xF6"
         "cken"},
        {"H+\r\nPG\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\n", "Zeile 2: Seitenumbruch in einem Block"},
        {blocks + "TItitle\r\n", "Zeile 7: TI steht nicht in Druckdateien"},
        {blocks + "ORL\r\n", "Zeile 7: OR steht nicht in Druckdateien"},
        {blocks + std::string("T+a\0b\r\n", 7), "Zeile 7: Nullzeichen"},
        {blocks + "T+" + std::string(1100, 'x') + "\r\n", "Zeile 7: l\xE4nger als 1024 Zeichen"},
        {std::string("\x89PNG\r\n\x1a\n", 8), "Zeile 1: erwartet H+"},
    };
    TPrintEngine engine;
    engine.ClearReport();
    engine.AddLine("T+kept");
    engine.AddLine("PG");
    engine.AddLine("T+page two");
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = Path(("bad" + std::to_string(i) + ".pmt").c_str());
        {
            std::ofstream out(path, std::ios::binary);
            out << cases[i].text;
        }
        EXPECT_EQ(LoadPrintFile(engine, path),
                  "Keine Druckdatei: " + path + " (" + cases[i].fault + ")")
            << i;
        EXPECT_EQ(engine.LastPage(), 1) << i;
        EXPECT_EQ(engine.Store().PageOrEmpty(1).back(), "T+page two") << i;
    }

    // More pages than a report may have.
    std::string many = blocks;
    for (int page = 0; page <= kMaxPrintPages; ++page) many += "PG\r\n";
    EXPECT_EQ(CheckPrintFileText(many), "Zeile 10007: mehr als 10000 Seiten");
    // A file larger than any report is not read to its end.
    {
        std::ofstream out(Path("huge.pmt"), std::ios::binary);
        out << blocks;
        const std::string row(1000, 'x');
        for (int i = 0; i < 17 * 1024; ++i) out << "T+" << row << "\r\n";
    }
    EXPECT_NE(LoadPrintFile(engine, Path("huge.pmt"))
                  .find("gr\xF6\xDF"
                        "er als 16 MB"),
              std::string::npos);
    EXPECT_EQ(engine.Store().PageOrEmpty(0).back(), "T+kept");
}

}  // namespace
