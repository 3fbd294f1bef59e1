// Barcodes drawn on the recording canvas and read back from their bars.
#include "app/reports/print/barcode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "app/reports/print/recording_canvas.h"

namespace {

// Bar and space widths in modules from the drawn bars of a symbol at angle 0.
std::vector<int> ReadWidths(const std::vector<TPrintRect>& Bars, int Module) {
    // Spaces are not drawn, so they are taken from the distance between neighbouring bars. With
    // module 3, bars at 100..106 and 109..112 read as 2, 1, 1.
    std::vector<int> Widths;
    for (size_t I = 0; I < Bars.size(); ++I) {
        if (I > 0) Widths.push_back((Bars[I].left - Bars[I - 1].right) / Module);
        Widths.push_back((Bars[I].right - Bars[I].left) / Module);
    }
    return Widths;
}

// The corner 100,200 and the height 50 are fixed because the tests compute their expected
// positions from them. The result is a copy of the filled rectangles; the canvas keeps the
// recorded calls for further checks.
std::vector<TPrintRect> Draw(TBarcodeType Type, const std::string& Text, int Module, int Angle,
                             TRecordingCanvas& Canvas) {
    TBarcodeDrawing Drawing;
    Drawing.type = Type;
    Drawing.left = 100;
    Drawing.top = 200;
    Drawing.height = 50;
    Drawing.module = Module;
    Drawing.angle = Angle;
    Drawing.text = Text;
    DrawBarcodeSymbol(Canvas, Drawing, TPrintFont{"Arial", 8, 254});
    return Canvas.filled;
}

// Reads widths back to text by inverting the encoder's own functions. It therefore proves that the
// layout and pairs can be undone, but not that the bit table is right; other tests compare fixed
// patterns.
std::string DecodeCode39Extended(const std::vector<int>& Widths) {
    std::map<std::vector<int>, char> Table;
    for (char C : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*"))
        Table[Code39Pattern(C)] = C;
    std::map<std::string, char> Pairs;
    // Single characters that stand for themselves are entered as well, so one lookup serves both
    // lengths.
    for (int C = 0; C < 128; ++C)
        Pairs[Code39ExtendedPair(static_cast<unsigned char>(C))] = char(C);

    std::string Symbols;
    // Nine elements and a gap make ten. The last character has no gap, so the loop only asks for
    // nine more elements.
    for (size_t At = 0; At + 9 <= Widths.size(); At += 10) {
        std::vector<int> Bits;
        for (size_t I = At; I < At + 9; ++I) {
            // EXPECT is used because the ASSERT macros return without a value and do not compile
            // in a function that returns one.
            EXPECT_TRUE(Widths[I] == 1 || Widths[I] == 2);  // narrow and twice as wide
            Bits.push_back(Widths[I] == 2);
        }
        if (At + 9 < Widths.size()) {
            EXPECT_EQ(Widths[At + 9], 1);  // narrow gap
        }
        auto Found = Table.find(Bits);
        if (Found == Table.end()) return "<bad symbol>";
        Symbols += Found->second;
    }
    if (Symbols.size() < 2 || Symbols.front() != '*' || Symbols.back() != '*')
        return "<no start/stop>";
    Symbols = Symbols.substr(1, Symbols.size() - 2);
    std::string Text;
    for (size_t I = 0; I < Symbols.size();) {
        // After the start and stop are removed, these four characters can only open a pair, since
        // the encoder writes them as pairs too: "+A" is read as one step of 2.
        size_t N = std::string("$%/+").find(Symbols[I]) != std::string::npos ? 2 : 1;
        // An unknown pair makes at() throw, which fails the test.
        Text += Pairs.at(Symbols.substr(I, N));
        I += N;
    }
    return Text;
}

// Symbol values of a Code 128 symbol; checks the checksum and the stop.
std::vector<int> DecodeCode128(const std::vector<int>& Widths) {
    std::map<std::string, int> Table;
    for (int V = 0; V <= 106; ++V) Table[Code128Pattern(V)] = V;
    std::vector<int> values;
    for (size_t At = 0; At < Widths.size();) {
        // The stop is the only symbol with seven elements, recognised by exactly seven being left.
        size_t N = Widths.size() - At == 7 ? 7 : 6;
        std::string Pattern;
        for (size_t I = At; I < At + N && I < Widths.size(); ++I) Pattern += char('0' + Widths[I]);
        // A pattern not in the table becomes -1, so decoding goes on and the comparisons that
        // follow fail.
        values.push_back(Table.count(Pattern) ? Table[Pattern] : -1);
        At += N;
    }
    EXPECT_GE(values.size(), 4u);
    EXPECT_EQ(values.back(), 106);
    int Sum = values[0];
    // The last two values, checksum and stop, are not part of the sum.
    for (size_t I = 1; I + 2 < values.size(); ++I) Sum += static_cast<int>(I) * values[I];
    EXPECT_EQ(Sum % 103, values[values.size() - 2]) << "checksum";
    return values;
}

TEST(BarcodeTest, EncodingTablesAreConsistent) {
    std::set<std::string> Seen;
    for (int V = 0; V <= 105; ++V) {
        std::string P = Code128Pattern(V);
        ASSERT_EQ(P.size(), 6u);
        int modules = 0, Bars = 0;
        // Even positions are bars. For "212222" all six add up to 11 and the bars to 6, which is
        // even as required.
        for (size_t I = 0; I < 6; ++I) modules += P[I] - '0', Bars += I % 2 == 0 ? P[I] - '0' : 0;
        EXPECT_EQ(modules, 11) << V;
        EXPECT_EQ(Bars % 2, 0) << V;
        // insert reports false for a pattern seen before, so two values cannot share one.
        EXPECT_TRUE(Seen.insert(P).second) << V;
    }
    EXPECT_STREQ(Code128Pattern(106), "2331112");
    // The first value past the table.
    EXPECT_EQ(Code128Pattern(107), nullptr);
    for (char C : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*")) {
        std::vector<int> P = Code39Pattern(C);
        ASSERT_EQ(P.size(), 9u);
        EXPECT_EQ(std::accumulate(P.begin(), P.end(), 0), 3) << C;  // three wide of nine
    }
    EXPECT_TRUE(Code39Pattern('a').empty());
}

// Bars as the standard writes them: one character per module, 1 = bar.
std::string Modules(const std::vector<int>& Widths) {
    // Expands widths to modules: "212222" becomes 11 0 11 00 11 00, the pattern expected for value
    // 0.
    std::string modules;
    for (size_t I = 0; I < Widths.size(); ++I)
        modules += std::string(static_cast<size_t>(Widths[I]), I % 2 == 0 ? '1' : '0');
    return modules;
}

// Lets a Code128Pattern string be compared in the same form as a list of widths.
std::string Modules(const char* Pattern) {
    std::vector<int> Widths;
    for (const char* P = Pattern; *P != '\0'; ++P) Widths.push_back(*P - '0');
    return Modules(Widths);
}

// The control values and a few data values against the published module
// patterns, so that a slip in the table cannot hide behind a decoder that
// reads the same table back.
TEST(BarcodeTest, SymbolsMatchTheStandardModulePatterns) {
    const std::pair<int, const char*> KCode128[] = {{0, "11011001100"},
                                                    {1, "11001101100"},
                                                    {2, "11001100110"},
                                                    {99, "10111011110"} /* CODE C */,
                                                    {100, "10111101110"} /* CODE B */,
                                                    {101, "11101011110"} /* CODE A */,
                                                    {102, "11110101110"} /* FNC1 */,
                                                    {103, "11010000100"} /* START A */,
                                                    {104, "11010010000"} /* START B */,
                                                    {105, "11010011100"} /* START C */,
                                                    {106, "1100011101011"} /* STOP */};
    for (const auto& [value, modules] : KCode128)
        EXPECT_EQ(Modules(Code128Pattern(value)), modules) << value;

    // EAN-128 C of "0123": START C, FNC1, 01, 23, check (105 + 102 + 2 + 69) mod 103 = 72, STOP.
    EXPECT_EQ(Ean128Values(TBarcodeType::Ean128C, "0123"),
              (std::vector<int>{105, 102, 1, 23, 72, 106}));
    // In subset A the carriage return, 13, is encoded as 13 + 64 = 77.
    EXPECT_EQ(Ean128Values(TBarcodeType::Ean128A, "A\r"),
              (std::vector<int>{103, 102, 33, 77, 90, 106}));
    // 'a' is 97 - 32 = 65, and the checksum is (104 + 102 + 2*65) mod 103 = 336 mod 103 = 27.
    EXPECT_EQ(Ean128Values(TBarcodeType::Ean128B, "a"), (std::vector<int>{104, 102, 65, 27, 106}));

    // Code 39: "*A*" with narrow gaps between the characters.
    EXPECT_EQ(Modules(EncodeBarcode(TBarcodeType::Code39Extended, "A")),
              "100101101101"
              "0"
              "110101001011"
              "0"
              "100101101101");
    // Full ASCII: "a" is "+A", "%" is "/E".
    EXPECT_EQ(Code39ExtendedPair('a'), "+A");
    EXPECT_EQ(Code39ExtendedPair('%'), "/E");
    // DEL is the last character with a pair: 127 is 4 above '{', which leads from P to T.
    EXPECT_EQ(Code39ExtendedPair(127), "%T");
}

TEST(BarcodeTest, Code39ExtendedReadsBackEveryAsciiCharacter) {
    std::string Text;
    // Every third code from 1 up to and including 127; zero is left out.
    for (int C = 1; C < 128; C += 3) Text += char(C);
    Text += "Hello, World! 123";
    TRecordingCanvas Canvas(254);
    auto Bars = Draw(TBarcodeType::Code39Extended, Text, 3, 0, Canvas);
    EXPECT_EQ(Bars.front().left, 100);
    EXPECT_EQ(Bars.front().top, 200);
    EXPECT_EQ(Bars.front().bottom, 250);
    EXPECT_EQ(DecodeCode39Extended(ReadWidths(Bars, 3)), Text);
    // The text stands centred below the bars.
    int Total = Bars.back().right - 100;
    int text_width = Canvas.TextWidth(Text);
    // The caption is the last thing drawn but the brush is reset after it, so TextOut is the call
    // before the last.
    EXPECT_EQ(Canvas.calls.back(), "Brush FFFFFF solid");
    // The y of 250 is the top at 200 plus the bar height of 50.
    EXPECT_EQ(Canvas.calls[Canvas.calls.size() - 2],
              "TextOut " + std::to_string(100 + std::lround((Total - text_width) / 2.0)) + ",250 " +
                  Text);
}

// The caption shows what the bars carry: Code 39 Extended leaves out bytes
// above 127, EAN-128 the characters its subset cannot hold, and subset C
// carries digit pairs, an odd count with a leading zero.
TEST(BarcodeTest, CaptionShowsExactlyWhatTheBarsCarry) {
    const struct {
        TBarcodeType type;
        std::string text;
        std::string caption;
    } Cases[] = {
        {TBarcodeType::Code39Extended, "Umlaut \xE4\xF6\xFC", "Umlaut "},
        {TBarcodeType::Code39Extended, "\xC3\xA4 UTF-8", " UTF-8"},
        {TBarcodeType::Ean128A, "ab-12\x01", "-12\x01"},
        {TBarcodeType::Ean128B,
         "ab\xE4"
         "12",
         "ab12"},
        {TBarcodeType::Ean128C, "12a345", "012345"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(BarcodeCaption(C.type, C.text), C.caption) << C.text;
        TRecordingCanvas Canvas(254);
        Draw(C.type, C.text, 3, 0, Canvas);
        // Again the call before the last, ahead of the brush reset.
        const std::string& TextOut = Canvas.calls[Canvas.calls.size() - 2];
        // "TextOut x,y caption"
        EXPECT_EQ(TextOut.substr(TextOut.find(' ', 8) + 1), C.caption) << TextOut;
    }
}

// One text with the start value and data values it must give; FNC1, checksum and stop are left out
// because they are checked for every case.
struct TCode128Case {
    TBarcodeType type;
    std::string text;
    int start;
    std::vector<int> data;
};

class Code128Test : public ::testing::TestWithParam<TCode128Case> {};

TEST_P(Code128Test, ReadsBackStartFnc1DataChecksumAndStop) {
    const TCode128Case& C = GetParam();
    TRecordingCanvas Canvas(254);
    // The drawing and the reading must use the same module, here 2, or the widths would not divide
    // back.
    std::vector<int> values = DecodeCode128(ReadWidths(Draw(C.type, C.text, 2, 0, Canvas), 2));
    // Four values surround the data: start, FNC1, checksum and stop. The size is asserted first
    // because the lines below index into the list.
    ASSERT_EQ(values.size(), C.data.size() + 4);
    EXPECT_EQ(values[0], C.start);
    EXPECT_EQ(values[1], 102);  // FNC1: EAN-128
    EXPECT_EQ(std::vector<int>(values.begin() + 2, values.end() - 2), C.data);
}

// Subset A has no lower case, so "ab" leaves no data but still a complete symbol. A tab becomes 9
// + 64 = 73, and the five digits of "12-345" are padded to three pairs.
INSTANTIATE_TEST_SUITE_P(
    Subsets, Code128Test,
    ::testing::Values(TCode128Case{TBarcodeType::Ean128A, "AB1\t", 103, {33, 34, 17, 73}},
                      TCode128Case{TBarcodeType::Ean128A, "ab", 103, {}},
                      TCode128Case{TBarcodeType::Ean128B, "Ab1~", 104, {33, 66, 17, 94}},
                      TCode128Case{TBarcodeType::Ean128C, "0123456789", 105, {1, 23, 45, 67, 89}},
                      TCode128Case{TBarcodeType::Ean128C, "12-345", 105, {1, 23, 45}}));

TEST(BarcodeTest, TurnedSymbolGoesUpFromItsCorner) {
    TRecordingCanvas Flat(254), Turned(254);
    // The flat symbol supplies the expected positions: its first bar spans x 100 to 104, so the
    // turned one must span y 196 to 200, with the height running right to 150.
    auto Bars = Draw(TBarcodeType::Ean128B, "X", 2, 0, Flat);
    auto Up = Draw(TBarcodeType::Ean128B, "X", 2, 90, Turned);
    ASSERT_EQ(Bars.size(), Up.size());
    for (size_t I = 0; I < Bars.size(); ++I) {
        // 90 degrees counter-clockwise: along the symbol is up the page.
        EXPECT_EQ(Up[I],
                  (TPrintRect{100, 200 - (Bars[I].right - 100), 150, 200 - (Bars[I].left - 100)}));
    }
    TRecordingCanvas Slanted(254);
    Draw(TBarcodeType::Ean128B, "X", 2, 30, Slanted);
    // At an angle that is not a multiple of 90 the bars are drawn as polygons, so no filled
    // rectangles are recorded.
    EXPECT_TRUE(Slanted.filled.empty());
    // Position 0 for rfind makes this a test of the beginning. The symbol's own corner maps to
    // itself, so the first polygon starts at 100,200.
    EXPECT_EQ(Slanted.calls.front().rfind("FillPolygon 100,200 ", 0), 0u);
}

}  // namespace
