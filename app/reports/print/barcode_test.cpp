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
std::vector<int> ReadWidths(const std::vector<TPrintRect>& bars, int module) {
    std::vector<int> widths;
    for (size_t i = 0; i < bars.size(); ++i) {
        if (i > 0) widths.push_back((bars[i].left - bars[i - 1].right) / module);
        widths.push_back((bars[i].right - bars[i].left) / module);
    }
    return widths;
}

std::vector<TPrintRect> Draw(TBarcodeType type, const std::string& text, int module, int angle,
                             TRecordingCanvas& canvas) {
    TBarcodeDrawing drawing;
    drawing.type = type;
    drawing.left = 100;
    drawing.top = 200;
    drawing.height = 50;
    drawing.module = module;
    drawing.angle = angle;
    drawing.text = text;
    DrawBarcodeSymbol(canvas, drawing, TPrintFont{"Arial", 8, 254});
    return canvas.filled;
}

std::string DecodeCode39Extended(const std::vector<int>& widths) {
    std::map<std::vector<int>, char> table;
    for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*"))
        table[Code39Pattern(c)] = c;
    std::map<std::string, char> pairs;
    for (int c = 0; c < 128; ++c)
        pairs[Code39ExtendedPair(static_cast<unsigned char>(c))] = char(c);

    std::string symbols;
    for (size_t at = 0; at + 9 <= widths.size(); at += 10) {
        std::vector<int> bits;
        for (size_t i = at; i < at + 9; ++i) {
            EXPECT_TRUE(widths[i] == 1 || widths[i] == 2);  // narrow and twice as wide
            bits.push_back(widths[i] == 2);
        }
        if (at + 9 < widths.size()) {
            EXPECT_EQ(widths[at + 9], 1);  // narrow gap
        }
        auto found = table.find(bits);
        if (found == table.end()) return "<bad symbol>";
        symbols += found->second;
    }
    if (symbols.size() < 2 || symbols.front() != '*' || symbols.back() != '*')
        return "<no start/stop>";
    symbols = symbols.substr(1, symbols.size() - 2);
    std::string text;
    for (size_t i = 0; i < symbols.size();) {
        size_t n = std::string("$%/+").find(symbols[i]) != std::string::npos ? 2 : 1;
        text += pairs.at(symbols.substr(i, n));
        i += n;
    }
    return text;
}

// Symbol values of a Code 128 symbol; checks the checksum and the stop.
std::vector<int> DecodeCode128(const std::vector<int>& widths) {
    std::map<std::string, int> table;
    for (int v = 0; v <= 106; ++v) table[Code128Pattern(v)] = v;
    std::vector<int> values;
    for (size_t at = 0; at < widths.size();) {
        size_t n = widths.size() - at == 7 ? 7 : 6;
        std::string pattern;
        for (size_t i = at; i < at + n && i < widths.size(); ++i) pattern += char('0' + widths[i]);
        values.push_back(table.count(pattern) ? table[pattern] : -1);
        at += n;
    }
    EXPECT_GE(values.size(), 4u);
    EXPECT_EQ(values.back(), 106);
    int sum = values[0];
    for (size_t i = 1; i + 2 < values.size(); ++i) sum += static_cast<int>(i) * values[i];
    EXPECT_EQ(sum % 103, values[values.size() - 2]) << "checksum";
    return values;
}

TEST(BarcodeTest, EncodingTablesAreConsistent) {
    std::set<std::string> seen;
    for (int v = 0; v <= 105; ++v) {
        std::string p = Code128Pattern(v);
        ASSERT_EQ(p.size(), 6u);
        int modules = 0, bars = 0;
        for (size_t i = 0; i < 6; ++i) modules += p[i] - '0', bars += i % 2 == 0 ? p[i] - '0' : 0;
        EXPECT_EQ(modules, 11) << v;
        EXPECT_EQ(bars % 2, 0) << v;
        EXPECT_TRUE(seen.insert(p).second) << v;
    }
    EXPECT_STREQ(Code128Pattern(106), "2331112");
    EXPECT_EQ(Code128Pattern(107), nullptr);
    for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*")) {
        std::vector<int> p = Code39Pattern(c);
        ASSERT_EQ(p.size(), 9u);
        EXPECT_EQ(std::accumulate(p.begin(), p.end(), 0), 3) << c;  // three wide of nine
    }
    EXPECT_TRUE(Code39Pattern('a').empty());
}

// Bars as the standard writes them: one character per module, 1 = bar.
std::string Modules(const std::vector<int>& widths) {
    std::string modules;
    for (size_t i = 0; i < widths.size(); ++i)
        modules += std::string(static_cast<size_t>(widths[i]), i % 2 == 0 ? '1' : '0');
    return modules;
}

std::string Modules(const char* pattern) {
    std::vector<int> widths;
    for (const char* p = pattern; *p != '\0'; ++p) widths.push_back(*p - '0');
    return Modules(widths);
}

// The control values and a few data values against the published module
// patterns, so that a slip in the table cannot hide behind a decoder that
// reads the same table back.
TEST(BarcodeTest, SymbolsMatchTheStandardModulePatterns) {
    const std::pair<int, const char*> kCode128[] = {{0, "11011001100"},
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
    for (const auto& [value, modules] : kCode128)
        EXPECT_EQ(Modules(Code128Pattern(value)), modules) << value;

    // EAN-128 C of "0123": START C, FNC1, 01, 23, check (105 + 102 + 2 + 69) mod 103 = 72, STOP.
    EXPECT_EQ(Ean128Values(TBarcodeType::Ean128C, "0123"),
              (std::vector<int>{105, 102, 1, 23, 72, 106}));
    EXPECT_EQ(Ean128Values(TBarcodeType::Ean128A, "A\r"),
              (std::vector<int>{103, 102, 33, 77, 90, 106}));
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
    EXPECT_EQ(Code39ExtendedPair(127), "%T");
}

TEST(BarcodeTest, Code39ExtendedReadsBackEveryAsciiCharacter) {
    std::string text;
    for (int c = 1; c < 128; c += 3) text += char(c);
    text += "Hello, World! 123";
    TRecordingCanvas canvas(254);
    auto bars = Draw(TBarcodeType::Code39Extended, text, 3, 0, canvas);
    EXPECT_EQ(bars.front().left, 100);
    EXPECT_EQ(bars.front().top, 200);
    EXPECT_EQ(bars.front().bottom, 250);
    EXPECT_EQ(DecodeCode39Extended(ReadWidths(bars, 3)), text);
    // The text stands centred below the bars.
    int total = bars.back().right - 100;
    int text_width = canvas.TextWidth(text);
    EXPECT_EQ(canvas.calls.back(), "Brush FFFFFF solid");
    EXPECT_EQ(canvas.calls[canvas.calls.size() - 2],
              "TextOut " + std::to_string(100 + std::lround((total - text_width) / 2.0)) + ",250 " +
                  text);
}

// The caption shows what the bars carry: Code 39 Extended leaves out bytes
// above 127, EAN-128 the characters its subset cannot hold, and subset C
// carries digit pairs, an odd count with a leading zero.
TEST(BarcodeTest, CaptionShowsExactlyWhatTheBarsCarry) {
    const struct {
        TBarcodeType type;
        std::string text;
        std::string caption;
    } cases[] = {
        {TBarcodeType::Code39Extended, "Umlaut \xE4\xF6\xFC", "Umlaut "},
        {TBarcodeType::Code39Extended, "\xC3\xA4 UTF-8", " UTF-8"},
        {TBarcodeType::Ean128A, "ab-12\x01", "-12\x01"},
        {TBarcodeType::Ean128B,
         "ab\xE4"
         "12",
         "ab12"},
        {TBarcodeType::Ean128C, "12a345", "012345"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BarcodeCaption(c.type, c.text), c.caption) << c.text;
        TRecordingCanvas canvas(254);
        Draw(c.type, c.text, 3, 0, canvas);
        const std::string& text_out = canvas.calls[canvas.calls.size() - 2];
        // "TextOut x,y caption"
        EXPECT_EQ(text_out.substr(text_out.find(' ', 8) + 1), c.caption) << text_out;
    }
}

struct TCode128Case {
    TBarcodeType type;
    std::string text;
    int start;
    std::vector<int> data;
};

class Code128Test : public ::testing::TestWithParam<TCode128Case> {};

TEST_P(Code128Test, ReadsBackStartFnc1DataChecksumAndStop) {
    const TCode128Case& c = GetParam();
    TRecordingCanvas canvas(254);
    std::vector<int> values = DecodeCode128(ReadWidths(Draw(c.type, c.text, 2, 0, canvas), 2));
    ASSERT_EQ(values.size(), c.data.size() + 4);
    EXPECT_EQ(values[0], c.start);
    EXPECT_EQ(values[1], 102);  // FNC1: EAN-128
    EXPECT_EQ(std::vector<int>(values.begin() + 2, values.end() - 2), c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Subsets, Code128Test,
    ::testing::Values(TCode128Case{TBarcodeType::Ean128A, "AB1\t", 103, {33, 34, 17, 73}},
                      TCode128Case{TBarcodeType::Ean128A, "ab", 103, {}},
                      TCode128Case{TBarcodeType::Ean128B, "Ab1~", 104, {33, 66, 17, 94}},
                      TCode128Case{TBarcodeType::Ean128C, "0123456789", 105, {1, 23, 45, 67, 89}},
                      TCode128Case{TBarcodeType::Ean128C, "12-345", 105, {1, 23, 45}}));

TEST(BarcodeTest, TurnedSymbolGoesUpFromItsCorner) {
    TRecordingCanvas flat(254), turned(254);
    auto bars = Draw(TBarcodeType::Ean128B, "X", 2, 0, flat);
    auto up = Draw(TBarcodeType::Ean128B, "X", 2, 90, turned);
    ASSERT_EQ(bars.size(), up.size());
    for (size_t i = 0; i < bars.size(); ++i) {
        // 90 degrees counter-clockwise: along the symbol is up the page.
        EXPECT_EQ(up[i],
                  (TPrintRect{100, 200 - (bars[i].right - 100), 150, 200 - (bars[i].left - 100)}));
    }
    TRecordingCanvas slanted(254);
    Draw(TBarcodeType::Ean128B, "X", 2, 30, slanted);
    EXPECT_TRUE(slanted.filled.empty());
    EXPECT_EQ(slanted.calls.front().rfind("FillPolygon 100,200 ", 0), 0u);
}

}  // namespace
