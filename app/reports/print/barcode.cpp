// Code 39 Extended and EAN-128 encoders, and their drawing.
#include "app/reports/print/barcode.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

const char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// Nine elements (bar, space, ... bar), most significant bit first, 1 = wide.
const int kCode39Bits[] = {0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124,
                           0x064, 0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C,
                           0x04C, 0x01C, 0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007,
                           0x106, 0x046, 0x016, 0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0,
                           0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A, 0x094};

const char* const kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int kFnc1 = 102;
constexpr int kStartA = 103;
constexpr int kStop = 106;

}  // namespace

std::vector<int> Code39Pattern(char c) {
    const char* found = c == '\0' ? nullptr : std::strchr(kCode39Chars, c);
    if (found == nullptr) return {};
    int bits = kCode39Bits[found - kCode39Chars];
    std::vector<int> elements;
    for (int i = 8; i >= 0; --i) elements.push_back((bits >> i) & 1);
    return elements;
}

std::string Code39ExtendedPair(unsigned char c) {
    if (c >= 128) return {};
    if (c == 0) return "%U";
    if (c <= 26) return std::string("$") + char('A' + c - 1);
    if (c <= 31) return std::string("%") + char('A' + c - 27);
    if (c == ' ' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
        return std::string(1, char(c));
    if (c >= '!' && c <= ',') return std::string("/") + char('A' + c - '!');
    if (c == '/') return "/O";
    if (c == ':') return "/Z";
    if (c >= ';' && c <= '?') return std::string("%") + char('F' + c - ';');
    if (c == '@') return "%V";
    if (c >= '[' && c <= '_') return std::string("%") + char('K' + c - '[');
    if (c == '`') return "%W";
    if (c >= 'a' && c <= 'z') return std::string("+") + char('A' + c - 'a');
    return std::string("%") + char('P' + c - '{');  // { | } ~ DEL
}

const char* Code128Pattern(int value) {
    return value >= 0 && value <= kStop ? kCode128[value] : nullptr;
}

std::vector<int> Ean128Values(TBarcodeType type, const std::string& text) {
    std::vector<int> values;
    if (type == TBarcodeType::Ean128C) {
        std::string digits;
        for (char c : text)
            if (c >= '0' && c <= '9') digits += c;
        // Subset C holds digit pairs; an odd count gets a leading zero.
        if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
        values.push_back(kStartA + 2);
        values.push_back(kFnc1);
        for (size_t i = 0; i < digits.size(); i += 2)
            values.push_back((digits[i] - '0') * 10 + (digits[i + 1] - '0'));
    } else {
        bool subset_a = type == TBarcodeType::Ean128A;
        values.push_back(subset_a ? kStartA : kStartA + 1);
        values.push_back(kFnc1);
        for (unsigned char c : text) {
            // Characters the subset cannot hold are left out.
            if (subset_a && c < 32)
                values.push_back(c + 64);
            else if (c >= 32 && c <= (subset_a ? 95 : 127))
                values.push_back(c - 32);
        }
    }
    int sum = values[0];
    for (size_t i = 1; i < values.size(); ++i) sum += static_cast<int>(i) * values[i];
    values.push_back(sum % 103);
    values.push_back(kStop);
    return values;
}

std::string BarcodeCaption(TBarcodeType type, const std::string& text) {
    std::string caption;
    if (type == TBarcodeType::Code39Extended) {
        for (unsigned char c : text)
            if (!Code39ExtendedPair(c).empty()) caption += char(c);
        return caption;
    }
    const std::vector<int> values = Ean128Values(type, text);
    // Start and FNC1 before the data, checksum and stop after it.
    for (size_t i = 2; i + 2 < values.size(); ++i) {
        if (type == TBarcodeType::Ean128C) {
            caption += char('0' + values[i] / 10);
            caption += char('0' + values[i] % 10);
        } else {
            caption += char(values[i] >= 64 && type == TBarcodeType::Ean128A ? values[i] - 64
                                                                             : values[i] + 32);
        }
    }
    return caption;
}

std::vector<int> EncodeBarcode(TBarcodeType type, const std::string& text) {
    std::vector<int> widths;
    if (type == TBarcodeType::Code39Extended) {
        std::string symbols = "*";
        for (unsigned char c : text) symbols += Code39ExtendedPair(c);
        symbols += '*';
        for (size_t i = 0; i < symbols.size(); ++i) {
            if (i > 0) widths.push_back(1);  // gap between characters
            for (int wide : Code39Pattern(symbols[i])) widths.push_back(wide ? 2 : 1);
        }
        return widths;
    }
    for (int value : Ean128Values(type, text))
        for (const char* p = Code128Pattern(value); *p != '\0'; ++p) widths.push_back(*p - '0');
    return widths;
}

namespace {

// Places symbol coordinates (u along the symbol, v down the bars) on the
// canvas, turned counter-clockwise around the top-left corner.
struct TSymbolFrame {
    int left, top;
    double cos_a, sin_a;
    bool square;  // a multiple of 90 degrees: axis-aligned areas stay exact

    TPrintPoint Map(double u, double v) const {
        return {left + static_cast<int>(std::lround(u * cos_a + v * sin_a)),
                top + static_cast<int>(std::lround(-u * sin_a + v * cos_a))};
    }

    void Fill(TPrintCanvas& canvas, double u0, double v0, double u1, double v1) const {
        if (square) {
            TPrintPoint a = Map(u0, v0), b = Map(u1, v1);
            canvas.FillRect(
                {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)},
                kPrintBlack);
        } else {
            canvas.FillPolygon({Map(u0, v0), Map(u1, v0), Map(u1, v1), Map(u0, v1)}, kPrintBlack);
        }
    }
};

}  // namespace

void DrawBarcodeSymbol(TPrintCanvas& canvas, const TBarcodeDrawing& drawing,
                       const TPrintFont& text_font) {
    std::vector<int> widths = EncodeBarcode(drawing.type, drawing.text);
    int angle = ((drawing.angle % 360) + 360) % 360;
    double radians = angle * std::numbers::pi / 180;
    TSymbolFrame frame{drawing.left, drawing.top, std::cos(radians), std::sin(radians),
                       angle % 90 == 0};
    if (frame.square) {
        frame.cos_a = std::lround(frame.cos_a);
        frame.sin_a = std::lround(frame.sin_a);
    }
    int u = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        int width = widths[i] * drawing.module;
        if (i % 2 == 0) frame.Fill(canvas, u, 0, u + width, drawing.height);
        u += width;
    }
    TPrintFont font = text_font;
    font.escapement = angle * 10;
    canvas.SetFont(font);
    canvas.SetBrush(kPrintWhite, TPrintBrushStyle::Clear);
    const std::string caption = BarcodeCaption(drawing.type, drawing.text);
    int text_width = canvas.TextWidth(caption);
    TPrintPoint at = frame.Map((u - text_width) / 2.0, drawing.height);
    canvas.TextOut(at.x, at.y, caption);
    canvas.SetBrush(kPrintWhite, TPrintBrushStyle::Solid);
}
