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

std::vector<std::string> Render(const std::vector<std::string>& Lines,
                                TPrintDevice Device = TPrintDevice::Printer, int Zoom = 100) {
    TPrintEngine Engine;
    Engine.ClearReport();
    Engine.SetZoom(Zoom);
    for (const std::string& Line : Lines) Engine.AddLine(Line);
    TRecordingCanvas Canvas(254);
    Engine.RenderPage(0, Canvas, Device);
    return Canvas.calls;
}

// True when the expected calls appear in this order (other calls between them allowed).
::testing::AssertionResult HasInOrder(const std::vector<std::string>& Calls,
                                      const std::vector<std::string>& Expected) {
    size_t At = 0;
    for (const std::string& Call : Calls)
        if (At < Expected.size() && Call == Expected[At]) ++At;
    if (At == Expected.size()) return ::testing::AssertionSuccess();
    std::string All;
    for (const std::string& Call : Calls) All += "\n  " + Call;
    return ::testing::AssertionFailure() << "missing \"" << Expected[At] << "\" in:" << All;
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
    const std::string Text(1000000, 'x');
    for (const char* Code : {"TL030", "TR030", "TM030"}) {
        const std::vector<std::string> Calls = Render({Code + Text});
        ASSERT_FALSE(Calls.empty());
        const std::string& Drawn = Calls[Calls.size() - 2];
        EXPECT_EQ(Drawn.rfind("TextRect ", 0), 0u) << Code;
        EXPECT_EQ(Drawn.substr(Drawn.rfind(' ') + 1), Text.substr(0, 250)) << Code;
    }
    TPrintEngine Engine;
    Engine.AddLine("TL000" + Text);
    const std::vector<std::string> Rows = Engine.RenderText();
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[2], "    " + Text.substr(0, 250));
}

TEST(RenderTest, BarcodeStartsAtItsCorner) {
    std::vector<std::string> Calls = Render({"XX020", "YY030", "BP0112040000", "BC1"});
    bool Found = false;
    for (const std::string& Call : Calls)
        if (Call.rfind("FillRect 310,405-", 0) == 0) Found = true;
    EXPECT_TRUE(Found);
}

TEST(RenderTest, PreviewShiftsLinesAndZoomsFonts) {
    // Zoom 80 at 254 ppi: 8 pixels a millimetre; the font keeps 254 ppi.
    std::vector<std::string> Calls = Render(
        {"ZE010   Arial", "LH050", "RA070033", "TC255", "TL030ab"}, TPrintDevice::Preview, 80);
    EXPECT_TRUE(HasInOrder(Calls, {"Font Arial 8 254ppi  0", "Line 81,81-481,81",
                                   "Rectangle 81,81-641,345", "Rectangle 81,81-322,123"}));
}

TEST(RenderTest, HeaderOfFirstPageRepeatsWithoutFollowingHeader) {
    TPrintEngine Engine;
    Engine.ClearReport();
    for (const char* Line : {"H+", "T+Head", "H-", "F+", "T+Foot", "F-", "T+Body", "PG", "T+Two"})
        Engine.AddLine(Line);
    for (int Page = 0; Page < 2; ++Page) {
        TRecordingCanvas Canvas(254);
        Engine.RenderPage(Page, Canvas, TPrintDevice::Printer);
        EXPECT_TRUE(HasInOrder(
            Canvas.calls,
            {"TextOut 110,105 Head", Page == 0 ? "TextOut 110,105 Body" : "TextOut 110,105 Two",
             "TextOut 110,2875 Foot"}));
    }
    Engine.AddLine("S+");
    Engine.AddLine("T+Next");
    Engine.AddLine("S-");
    TRecordingCanvas Canvas(254);
    Engine.RenderPage(1, Canvas, TPrintDevice::Printer);
    EXPECT_TRUE(HasInOrder(Canvas.calls, {"TextOut 110,105 Next"}));
}

std::vector<std::string> RenderOf(TPrintEngine& Engine, int Page) {
    TRecordingCanvas Canvas(254);
    Engine.RenderPage(Page, Canvas, TPrintDevice::Printer);
    return Canvas.calls;
}

// Margins take effect from the line that sets them, and a page draws the same
// whichever page was drawn before it.
TEST(RenderTest, MarginOfALaterPageLeavesEarlierPagesAlone) {
    TPrintEngine Engine;
    for (const char* Line : {"LW005", "BP0112040000", "T+Seite 1", "PG", "ML050", "LW020D", "RC255",
                             "RE010010", "BC1", "T+Seite 2"})
        Engine.AddLine(Line);
    const std::vector<std::string> First = RenderOf(Engine, 0);
    EXPECT_TRUE(HasInOrder(First, {"Pen 5 solid 000000", "TextOut 110,105 Seite 1"}));
    const std::vector<std::string> Second = RenderOf(Engine, 1);
    EXPECT_TRUE(HasInOrder(Second, {"Pen 20 dot 000000", "Brush 0000FF solid",
                                    "Rectangle 500,100-600,200", "TextOut 510,105 Seite 2"}));
    // The barcode's settings came with page 0: 12 mm bars at (51, 10.5) mm.
    EXPECT_NE(std::find(Second.begin(), Second.end(), "FillRect 510,105-514,225 000000"),
              Second.end());
    // Page 0 again after page 1, and page 1 again after page 1: no change.
    EXPECT_EQ(RenderOf(Engine, 0), First);
    EXPECT_EQ(RenderOf(Engine, 1), Second);
    // The text pass too: "Seite 1" at column nearest(10 / 2.1), "Seite 2" at
    // nearest(50 / 2.1), both on the first row of their page.
    const std::vector<std::string> Rows = Engine.RenderText();
    ASSERT_EQ(Rows.size(), 73u);
    EXPECT_EQ(Rows[2], "    Seite 1");
    EXPECT_EQ(Rows[72], std::string(23, ' ') + "Seite 2");
}

// Producers set margins and pen at the top of the report, before the header
// block: those lines govern the first page's header as they do the others'.
TEST(RenderTest, LayoutThatOpensAPageGovernsItsHeader) {
    TPrintEngine Engine;
    for (const char* Line : {"ML020", "LW002", "H+", "ZE012   Arial", "T+Head", "LH050", "H-",
                             "T+Body", "PG", "T+Two"})
        Engine.AddLine(Line);
    for (int Page = 0; Page < 2; ++Page)
        EXPECT_TRUE(
            HasInOrder(RenderOf(Engine, Page), {"Pen 2 solid 000000", "Font Arial 12 254ppi  0",
                                                "TextOut 210,105 Head", "Line 284,100-784,100"}))
            << Page;
}

// A new report starts from the default layout: the last report's pen, font
// and margins do not carry over.
TEST(RenderTest, ClearedReportDrawsWithTheDefaultPenAndFont) {
    TPrintEngine Engine;
    for (const char* Line : {"LW050", "ZE020B  Times New Roman", "ML030", "T+old"})
        Engine.AddLine(Line);
    RenderOf(Engine, 0);
    Engine.ClearReport();
    Engine.AddLine("H+");
    Engine.AddLine("LH100");
    Engine.AddLine("T+head");
    Engine.AddLine("H-");
    const std::vector<std::string> Calls = RenderOf(Engine, 0);
    EXPECT_TRUE(HasInOrder(Calls, {"Pen 1 solid 000000", "Font Arial 10 254ppi  0",
                                   "Line 100,100-1100,100", "TextOut 110,110 head"}));
    for (const std::string& Call : Calls) EXPECT_EQ(Call.find("Pen 50"), std::string::npos);
}

TEST(RenderTest, DrawingSetsTheMailSettings) {
    TPrintEngine Engine;
    Engine.ClearReport();
    Engine.AddLine("EMSAsender@example.com");
    Engine.AddLine("EMSUSubject");
    EXPECT_EQ(Engine.Mail().sender, "");
    TRecordingCanvas Canvas(254);
    Engine.RenderPage(0, Canvas, TPrintDevice::Printer);
    EXPECT_EQ(Engine.Mail().sender, "sender@example.com");
    EXPECT_EQ(Engine.Mail().subject, "Subject");
}

}  // namespace
