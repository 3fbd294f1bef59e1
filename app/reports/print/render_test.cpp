// Drawing of every command on the recording canvas, checked against the
// engine's formulas. At 254 pixels per inch a millimetre is 10 pixels; the
// font of size 10 is then 35 pixels high and each character 18 wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/reports/print/print_engine.h"
#include "app/reports/print/recording_canvas.h"

namespace {

std::vector<std::string> Render(const std::vector<std::string>& lines,
                                TPrintDevice device = TPrintDevice::Printer, int zoom = 100) {
    TPrintEngine engine;
    engine.ClearReport();
    engine.SetZoom(zoom);
    for (const std::string& line : lines) engine.AddLine(line);
    TRecordingCanvas canvas(254);
    engine.RenderPage(0, canvas, device);
    return canvas.calls;
}

// True when the expected calls appear in this order (other calls between them allowed).
::testing::AssertionResult HasInOrder(const std::vector<std::string>& calls,
                                      const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const std::string& call : calls)
        if (at < expected.size() && call == expected[at]) ++at;
    if (at == expected.size()) return ::testing::AssertionSuccess();
    std::string all;
    for (const std::string& call : calls) all += "\n  " + call;
    return ::testing::AssertionFailure() << "missing \"" << expected[at] << "\" in:" << all;
}

struct TRenderCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> expected;
};

class RenderCommandTest : public ::testing::TestWithParam<TRenderCase> {};

TEST_P(RenderCommandTest, DrawsAsTheFormulasSay) {
    EXPECT_TRUE(HasInOrder(Render(GetParam().lines), GetParam().expected));
}

// X = Y = 10 mm (100 px) at the start; h = 4.5936 mm.
const TRenderCase kCases[] = {
    {"FontAtDevicePixels", {"ZE012BIuCourier New"}, {"Font Courier New 12 254ppi BIU 0"}},
    {"FreeText",
     {"T+Hello", "T+x"},
     {"Brush FFFFFF clear", "TextOut 110,105 Hello", "TextOut 200,105 x"}},
    {"PageNumber", {"PN"}, {"TextOut 110,105 1"}},
    {"LeftBox",
     {"TL030Name", "TL000ab"},
     {"TextRect 100,105-401,152 110,105 Name", "TextRect 400,105-451,152 410,105 ab"}},
    // A box as wide as its text reaches 1 mm past nearest(tw / k): the text
    // starts 1 mm in. "ab" is 3.6 mm; "ab" and "c" 3.6 mm and 1.8 mm on.
    {"LeftBoxOfItsOwnWidthKeepsItsLastCharacter",
     {"TDOULR", "TL000ab", "T+c"},
     {"TextRect 100,110-151,157 110,110 ab", "Line 100,100-150,100", "Line 150,100-150,151",
      "TextOut 150,110 c", "Line 140,100-170,100"}},
    {"FreeTextBackgroundAndFramesCoverTheText",
     {"TC255", "TDOULR", "T+ab"},
     {"Rectangle 100,100-150,151", "TextOut 110,110 ab", "Line 100,100-150,100",
      "Line 100,151-150,151", "Line 100,100-100,151", "Line 150,100-150,151"}},
    {"RightBox", {"TR030Name"}, {"TextRect 100,100-401,152 318,105 Name"}},
    {"RightWithoutBoxEndsLeftOfX", {"XX050", "TR000ab"}, {"TextRect 554,100-601,152 554,105 ab"}},
    {"CentredBox", {"TM030Name"}, {"TextRect 100,100-401,152 214,105 Name"}},
    {"BackgroundOnceOnly",
     {"TC255", "TL030ab", "TL030cd"},
     {"Brush 0000FF solid", "Rectangle 100,100-400,146", "Brush FFFFFF clear",
      "TextRect 100,105-401,152 110,105 ab", "Brush FFFFFF solid", "Brush FFFFFF clear",
      "TextRect 400,105-701,152 410,105 cd"}},
    {"Frames",
     {"TDoulr", "TL030ab"},
     {"TextRect 100,110-401,157 110,110 ab", "Line 100,100-400,100", "Line 100,151-400,151",
      "Line 100,100-100,151", "Line 400,100-400,151"}},
    {"DottedPenAndHorizontalLine",
     {"LW005D", "LH050.0"},
     {"Pen 5 dot 000000", "Line 100,100-600,100"}},
    {"VerticalLineOfLineHeight", {"LV000"}, {"Line 100,100-100,146"}},
    {"VerticalLineAfterHorizontal", {"LH010", "LV010"}, {"Line 100,100-100,205"}},
    {"OutlineInMillimetres", {"RA070033"}, {"Brush FFFFFF clear", "Rectangle 100,100-800,430"}},
    {"OutlineInTenths", {"RA07000330"}, {"Rectangle 100,100-800,430"}},
    {"OutlineOfLineHeight", {"RA070000"}, {"Rectangle 100,100-800,146"}},
    {"FilledRectangle",
     {"RC$00ff00", "RE020010"},
     {"Brush 00FF00 solid", "Rectangle 100,100-300,200", "Brush FFFFFF solid"}},
    {"FilledInFillColour",
     {"RC65280", "LW003", "RF020010"},
     {"Pen 3 solid 00FF00", "Brush 00FF00 solid", "Rectangle 100,100-300,200",
      "Pen 3 solid 000000"}},
    {"PointWithMarker",
     {"LP004", "XY01000200"},
     {"Line 180,280-220,280", "Line 220,280-220,320", "Line 220,320-180,320",
      "Line 180,320-180,280"}},
    {"LineToPoint", {"XX005", "LL01000200", "T+a"}, {"Line 150,100-200,300", "TextOut 210,305 a"}},
    {"WholeMillimetresBack", {"XX050", "X-002.5", "T+a"}, {"TextOut 590,105 a"}},
    {"DecimalsForward", {"XX050", "X+002.5", "T+a"}, {"TextOut 635,105 a"}},
    {"FirstNewLineStays", {"NL", "T+a"}, {"TextOut 110,105 a"}},
    {"SecondNewLineMoves", {"NL", "NL", "T+a"}, {"TextOut 110,151 a"}},
    {"NewLineAfterTopFrame",
     {"TDO", "T+a", "NL", "T+b"},
     {"TextOut 110,110 a", "TextOut 110,161 b"}},
    {"MarginsMoveThePosition", {"ML020", "MT030", "T+a"}, {"TextOut 210,305 a"}},
    {"SavedPosition", {"YY050", "MP", "YY100", "RP", "T+a"}, {"TextOut 110,605 a"}},
};

INSTANTIATE_TEST_SUITE_P(Commands, RenderCommandTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Box texts end at 250 characters, like free text: a line of megabytes
// costs no pass more than a short one.
TEST(RenderTest, BoxTextIsCutTo250Characters) {
    const std::string text(1000000, 'x');
    for (const char* code : {"TL030", "TR030", "TM030"}) {
        const std::vector<std::string> calls = Render({code + text});
        ASSERT_FALSE(calls.empty());
        const std::string& drawn = calls[calls.size() - 2];
        EXPECT_EQ(drawn.rfind("TextRect ", 0), 0u) << code;
        EXPECT_EQ(drawn.substr(drawn.rfind(' ') + 1), text.substr(0, 250)) << code;
    }
    TPrintEngine engine;
    engine.AddLine("TL000" + text);
    const std::vector<std::string> rows = engine.RenderText();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], "    " + text.substr(0, 250));
}

TEST(RenderTest, BarcodeStartsAtItsCorner) {
    std::vector<std::string> calls = Render({"XX020", "YY030", "BP0112040000", "BC1"});
    bool found = false;
    for (const std::string& call : calls)
        if (call.rfind("FillRect 310,405-", 0) == 0) found = true;
    EXPECT_TRUE(found);
}

TEST(RenderTest, PreviewShiftsLinesAndZoomsFonts) {
    // Zoom 80 at 254 ppi: 8 pixels a millimetre; the font keeps 254 ppi.
    std::vector<std::string> calls = Render(
        {"ZE010   Arial", "LH050", "RA070033", "TC255", "TL030ab"}, TPrintDevice::Preview, 80);
    EXPECT_TRUE(HasInOrder(calls, {"Font Arial 8 254ppi  0", "Line 81,81-481,81",
                                   "Rectangle 81,81-641,345", "Rectangle 81,81-322,123"}));
}

TEST(RenderTest, HeaderOfFirstPageRepeatsWithoutFollowingHeader) {
    TPrintEngine engine;
    engine.ClearReport();
    for (const char* line : {"H+", "T+Head", "H-", "F+", "T+Foot", "F-", "T+Body", "PG", "T+Two"})
        engine.AddLine(line);
    for (int page = 0; page < 2; ++page) {
        TRecordingCanvas canvas(254);
        engine.RenderPage(page, canvas, TPrintDevice::Printer);
        EXPECT_TRUE(HasInOrder(
            canvas.calls,
            {"TextOut 110,105 Head", page == 0 ? "TextOut 110,105 Body" : "TextOut 110,105 Two",
             "TextOut 110,2875 Foot"}));
    }
    engine.AddLine("S+");
    engine.AddLine("T+Next");
    engine.AddLine("S-");
    TRecordingCanvas canvas(254);
    engine.RenderPage(1, canvas, TPrintDevice::Printer);
    EXPECT_TRUE(HasInOrder(canvas.calls, {"TextOut 110,105 Next"}));
}

std::vector<std::string> RenderOf(TPrintEngine& engine, int page) {
    TRecordingCanvas canvas(254);
    engine.RenderPage(page, canvas, TPrintDevice::Printer);
    return canvas.calls;
}

// Margins take effect from the line that sets them, and a page draws the same
// whichever page was drawn before it.
TEST(RenderTest, MarginOfALaterPageLeavesEarlierPagesAlone) {
    TPrintEngine engine;
    for (const char* line : {"LW005", "BP0112040000", "T+Seite 1", "PG", "ML050", "LW020D", "RC255",
                             "RE010010", "BC1", "T+Seite 2"})
        engine.AddLine(line);
    const std::vector<std::string> first = RenderOf(engine, 0);
    EXPECT_TRUE(HasInOrder(first, {"Pen 5 solid 000000", "TextOut 110,105 Seite 1"}));
    const std::vector<std::string> second = RenderOf(engine, 1);
    EXPECT_TRUE(HasInOrder(second, {"Pen 20 dot 000000", "Brush 0000FF solid",
                                    "Rectangle 500,100-600,200", "TextOut 510,105 Seite 2"}));
    // The barcode's settings came with page 0: 12 mm bars at (51, 10.5) mm.
    EXPECT_NE(std::find(second.begin(), second.end(), "FillRect 510,105-514,225 000000"),
              second.end());
    // Page 0 again after page 1, and page 1 again after page 1: no change.
    EXPECT_EQ(RenderOf(engine, 0), first);
    EXPECT_EQ(RenderOf(engine, 1), second);
    // The text pass too: "Seite 1" at column nearest(10 / 2.1), "Seite 2" at
    // nearest(50 / 2.1), both on the first row of their page.
    const std::vector<std::string> rows = engine.RenderText();
    ASSERT_EQ(rows.size(), 73u);
    EXPECT_EQ(rows[2], "    Seite 1");
    EXPECT_EQ(rows[72], std::string(23, ' ') + "Seite 2");
}

// Producers set margins and pen at the top of the report, before the header
// block: those lines govern the first page's header as they do the others'.
TEST(RenderTest, LayoutThatOpensAPageGovernsItsHeader) {
    TPrintEngine engine;
    for (const char* line : {"ML020", "LW002", "H+", "ZE012   Arial", "T+Head", "LH050", "H-",
                             "T+Body", "PG", "T+Two"})
        engine.AddLine(line);
    for (int page = 0; page < 2; ++page)
        EXPECT_TRUE(
            HasInOrder(RenderOf(engine, page), {"Pen 2 solid 000000", "Font Arial 12 254ppi  0",
                                                "TextOut 210,105 Head", "Line 284,100-784,100"}))
            << page;
}

// A new report starts from the default layout: the last report's pen, font
// and margins do not carry over.
TEST(RenderTest, ClearedReportDrawsWithTheDefaultPenAndFont) {
    TPrintEngine engine;
    for (const char* line : {"LW050", "ZE020B  Times New Roman", "ML030", "T+old"})
        engine.AddLine(line);
    RenderOf(engine, 0);
    engine.ClearReport();
    engine.AddLine("H+");
    engine.AddLine("LH100");
    engine.AddLine("T+head");
    engine.AddLine("H-");
    const std::vector<std::string> calls = RenderOf(engine, 0);
    EXPECT_TRUE(HasInOrder(calls, {"Pen 1 solid 000000", "Font Arial 10 254ppi  0",
                                   "Line 100,100-1100,100", "TextOut 110,110 head"}));
    for (const std::string& call : calls) EXPECT_EQ(call.find("Pen 50"), std::string::npos);
}

TEST(RenderTest, DrawingSetsTheMailSettings) {
    TPrintEngine engine;
    engine.ClearReport();
    engine.AddLine("EMSAsender@example.com");
    engine.AddLine("EMSUSubject");
    EXPECT_EQ(engine.Mail().sender, "");
    TRecordingCanvas canvas(254);
    engine.RenderPage(0, canvas, TPrintDevice::Printer);
    EXPECT_EQ(engine.Mail().sender, "sender@example.com");
    EXPECT_EQ(engine.Mail().subject, "Subject");
}

}  // namespace
