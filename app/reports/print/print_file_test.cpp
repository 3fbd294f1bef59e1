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
    std::ifstream In(path, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// What each page draws, as the recording canvas sees it.
std::vector<std::vector<std::string>> DrawAll(TPrintEngine& Engine) {
    std::vector<std::vector<std::string>> Pages;
    for (int Page = 0; Page <= Engine.LastPage(); ++Page) {
        TRecordingCanvas Canvas(254);
        Engine.RenderPage(Page, Canvas, TPrintDevice::Printer);
        Pages.push_back(Canvas.calls);
    }
    return Pages;
}

class PrintFileTest : public ::testing::Test {
protected:
    std::string Path(const char* Name) { return dir.filePath(Name).toStdString(); }
    QTemporaryDir dir;
};

TEST_F(PrintFileTest, EmptyReportHasTheSixMarkersAndItsStateLines) {
    TPrintEngine Engine;
    Engine.ClearReport();
    ASSERT_EQ(SavePrintFile(Engine, Path("a.pmt")), "");
    EXPECT_EQ(ReadFile(Path("a.pmt")),
              "H+\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\nTD    \r\nZE010   Arial\r\n");
}

TEST_F(PrintFileTest, BlocksThenPagesWithPgAfterExplicitBreaks) {
    TPrintEngine Engine;
    Engine.ClearReport();
    for (const char* Line :
         {"TIReport", "ORL", "H+", "T+Head", "H-", "F+", "PN", "F-", "T+One", "PG", "T+Two", "PG"})
        Engine.AddLine(Line);
    ASSERT_EQ(SavePrintFile(Engine, Path("b.pmt")), "");
    EXPECT_EQ(ReadFile(Path("b.pmt")),
              "H+\r\nT+Head\r\nH-\r\nS+\r\nS-\r\nF+\r\nPN\r\nF-\r\n"
              "TD    \r\nZE010   Arial\r\nT+One\r\nPG\r\n"
              "ZE010   Arial\r\nTD\r\nT+Two\r\nPG\r\n");
}

// Pages the engine broke by itself are written without "PG": loading breaks
// them again at the same line, and a stored "PG" would add an empty page.
TEST_F(PrintFileTest, RoundTripGivesTheSamePagesWithoutExtraEmptyOnes) {
    TPrintEngine Engine;
    Engine.ClearReport();
    std::vector<std::string> Lines = {"H+",  "ZE012B  Arial", "T+Report",    "NL", "H-",
                                      "S+",  "ZE008   Arial", "T+continued", "NL", "S-",
                                      "F+",  "YY270",         "PN",          "F-", "LW003",
                                      "TDOU"};
    for (int I = 1; I <= 150; ++I) {
        Lines.push_back("TL040Row " + std::to_string(I));
        Lines.push_back("TR030" + std::to_string(I * 7));
        Lines.push_back("NL");
        if (I % 60 == 0) Lines.push_back("PG");
    }
    Lines.push_back("PG0050");
    Lines.push_back("T+end");
    for (const std::string& Line : Lines) Engine.AddLine(Line);
    ASSERT_GE(Engine.LastPage(), 3);
    const auto Pages = DrawAll(Engine);

    ASSERT_EQ(SavePrintFile(Engine, Path("c.pmt")), "");
    TPrintEngine Loaded;
    Loaded.AddLine("T+left over from an earlier report");
    ASSERT_EQ(LoadPrintFile(Loaded, Path("c.pmt")), "");
    EXPECT_EQ(Loaded.LastPage(), Engine.LastPage());
    for (int Page = 0; Page <= Engine.LastPage(); ++Page)
        EXPECT_EQ(Loaded.Store().PageOrEmpty(Page), Engine.Store().PageOrEmpty(Page)) << Page;
    EXPECT_EQ(Loaded.Store().first_header, Engine.Store().first_header);
    EXPECT_EQ(Loaded.Store().next_header, Engine.Store().next_header);
    EXPECT_EQ(Loaded.Store().footer, Engine.Store().footer);
    EXPECT_EQ(DrawAll(Loaded), Pages);

    // Saving the loaded report gives a file that loads to the same pages again.
    ASSERT_EQ(SavePrintFile(Loaded, Path("d.pmt")), "");
    TPrintEngine Again;
    ASSERT_EQ(LoadPrintFile(Again, Path("d.pmt")), "");
    EXPECT_EQ(DrawAll(Again), Pages);
}

// Earlier versions wrote "PG" after every page, also after pages the engine
// broke by itself. At 72 points a line is 33 mm, so each page breaks by
// itself after its sixth "NL".
TEST_F(PrintFileTest, OldFileWithPgAfterEveryPageLoadsWithoutBlankPages) {
    std::string Text = "H+\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\nTD    \r\nZE010   Arial\r\n";
    Text += "ZE072   Arial\r\n";
    for (int Page = 0; Page < 3; ++Page) {
        if (Page > 0) Text += "ZE072   Arial\r\nTD\r\n";
        for (int Row = 1; Row <= (Page < 2 ? 6 : 2); ++Row)
            Text += "T+" + std::to_string(Page * 6 + Row) + "\r\nNL\r\n";
        Text += "PG\r\n";
    }
    {
        std::ofstream Out(Path("old.pmt"), std::ios::binary);
        Out << Text;
    }
    TPrintEngine Engine;
    ASSERT_EQ(LoadPrintFile(Engine, Path("old.pmt")), "");
    EXPECT_EQ(Engine.LastPage(), 2);
    for (int Page = 0; Page < 3; ++Page) {
        const TPrintLines& Lines = Engine.Store().PageOrEmpty(Page);
        ASSERT_GE(Lines.size(), 4u) << Page;
        EXPECT_EQ(Lines[Page == 0 ? 3 : 2], "T+" + std::to_string(Page * 6 + 1)) << Page;
    }

    // An empty page the producer asked for right after a break of the
    // engine's own is written with its state lines before its "PG": it stays.
    TPrintEngine Asked;
    Asked.AddLine("ZE072   Arial");
    for (int Row = 1; Row <= 6; ++Row) Asked.AddLine("NL");
    Asked.AddLine("PG");
    Asked.AddLine("T+after the empty page");
    ASSERT_EQ(Asked.LastPage(), 2);
    ASSERT_EQ(SavePrintFile(Asked, Path("asked.pmt")), "");
    TPrintEngine Loaded;
    ASSERT_EQ(LoadPrintFile(Loaded, Path("asked.pmt")), "");
    EXPECT_EQ(Loaded.LastPage(), 2);
    EXPECT_EQ(Loaded.Store().PageOrEmpty(2), Asked.Store().PageOrEmpty(2));
}

TEST_F(PrintFileTest, LinesEndedByLineFeedAloneAreReadToo) {
    {
        std::ofstream Out(Path("e.pmt"), std::ios::binary);
        Out << "H+\nH-\nS+\nS-\nF+\nF-\nT+one\r\nPG\nT+two";
    }
    TPrintEngine Engine;
    ASSERT_EQ(LoadPrintFile(Engine, Path("e.pmt")), "");
    EXPECT_EQ(Engine.LastPage(), 1);
    EXPECT_EQ(Engine.Store().PageOrEmpty(0).back(), "T+one");
    EXPECT_EQ(Engine.Store().PageOrEmpty(1).back(), "T+two");
}

TEST_F(PrintFileTest, MissingFileLeavesTheReportAsItWas) {
    TPrintEngine Engine;
    Engine.ClearReport();
    Engine.AddLine("T+kept");
    std::string Error = LoadPrintFile(Engine, Path("missing.pmt"));
    EXPECT_NE(Error.find("missing.pmt"), std::string::npos);
    EXPECT_EQ(Engine.Store().PageOrEmpty(0).back(), "T+kept");
    EXPECT_NE(SavePrintFile(Engine, Path("no/such/folder.pmt")), "");
}

// A print file comes from anywhere: it is checked whole, and a file that
// is not one leaves the report (and so the preview) as it was.
TEST_F(PrintFileTest, GarbledFilesAreRefusedWholeWithOneMessage) {
    const std::string Blocks = "H+\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\n";
    struct Case {
        std::string text;
        const char* fault;
    };
    const std::vector<Case> Cases = {
        {"", "leer"},
        {"T+no blocks\r\n", "Zeile 1: erwartet H+"},
        {"H+\r\nH-\r\nS+\r\nF+\r\n", "Zeile 4: erwartet S-"},
        {"H+\r\nH-\r\nS+\r\nS-\r\n", "erwartet F+"},
        {Blocks + "T+a\r\nH+\r\n",
         "Zeile 8: Blockmarke nach den Bl\xF6"
         "cken"},
        {"H+\r\nPG\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\n", "Zeile 2: Seitenumbruch in einem Block"},
        {Blocks + "TItitle\r\n", "Zeile 7: TI steht nicht in Druckdateien"},
        {Blocks + "ORL\r\n", "Zeile 7: OR steht nicht in Druckdateien"},
        {Blocks + std::string("T+a\0b\r\n", 7), "Zeile 7: Nullzeichen"},
        {Blocks + "T+" + std::string(1100, 'x') + "\r\n", "Zeile 7: l\xE4nger als 1024 Zeichen"},
        {std::string("\x89PNG\r\n\x1a\n", 8), "Zeile 1: erwartet H+"},
    };
    TPrintEngine Engine;
    Engine.ClearReport();
    Engine.AddLine("T+kept");
    Engine.AddLine("PG");
    Engine.AddLine("T+page two");
    for (size_t I = 0; I < Cases.size(); ++I) {
        const std::string path = Path(("bad" + std::to_string(I) + ".pmt").c_str());
        {
            std::ofstream Out(path, std::ios::binary);
            Out << Cases[I].text;
        }
        EXPECT_EQ(LoadPrintFile(Engine, path),
                  "Keine Druckdatei: " + path + " (" + Cases[I].fault + ")")
            << I;
        EXPECT_EQ(Engine.LastPage(), 1) << I;
        EXPECT_EQ(Engine.Store().PageOrEmpty(1).back(), "T+page two") << I;
    }

    // More pages than a report may have.
    std::string Many = Blocks;
    for (int Page = 0; Page <= kMaxPrintPages; ++Page) Many += "PG\r\n";
    EXPECT_EQ(CheckPrintFileText(Many), "Zeile 10007: mehr als 10000 Seiten");
    // A file larger than any report is not read to its end.
    {
        std::ofstream Out(Path("huge.pmt"), std::ios::binary);
        Out << Blocks;
        const std::string Row(1000, 'x');
        for (int I = 0; I < 17 * 1024; ++I) Out << "T+" << Row << "\r\n";
    }
    EXPECT_NE(LoadPrintFile(Engine, Path("huge.pmt"))
                  .find("gr\xF6\xDF"
                        "er als 16 MB"),
              std::string::npos);
    EXPECT_EQ(Engine.Store().PageOrEmpty(0).back(), "T+kept");
}

// The messages read in the language the output window hands in: each part
// of a message (the file, the line, the fault) is looked up.
TEST_F(PrintFileTest, ItsMessagesAreInTheLanguageHandedIn) {
    const TMessageLookup English = [](const TLangMessage& Message) {
        return std::string("[EN] ") + Message.German;
    };
    const std::string Blocks = "H+\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\n";
    EXPECT_EQ(CheckPrintFileText(Blocks + "TItitle\r\n", English),
              "[EN] Zeile 7: [EN] TI steht nicht in Druckdateien");
    EXPECT_EQ(CheckPrintFileText("", English), "[EN] leer");
    EXPECT_EQ(CheckPrintFileText("H+\r\n", English), "[EN] erwartet H-");
    {
        std::ofstream Out(Path("bad.pmt"), std::ios::binary);
        Out << "T+no blocks\r\n";
    }
    TPrintEngine Engine;
    EXPECT_EQ(LoadPrintFile(Engine, Path("bad.pmt"), English),
              "[EN] Keine Druckdatei: " + Path("bad.pmt") + " ([EN] Zeile 1: [EN] erwartet H+)");
    EXPECT_EQ(LoadPrintFile(Engine, Path("missing.pmt"), English)
                  .rfind("[EN] Datei kann nicht ge\xF6" "ffnet werden: " + Path("missing.pmt"), 0),
              0u);
    EXPECT_EQ(SavePrintFile(Engine, Path("no/such/folder.pmt"), English)
                  .rfind("[EN] Datei kann nicht angelegt werden: ", 0),
              0u);
}

}  // namespace
