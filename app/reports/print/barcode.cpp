// Code 39 Extended and EAN-128 encoders, and their drawing.
#include "app/reports/print/barcode.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Turns text into bar and space widths for Code 39 Extended or one of three EAN-128 subsets and
// draws them on a canvas. Code 39 text is first spelled out in plain Code 39 characters, while
// EAN-128 text becomes a list of symbol values that ends with checksum and stop. EncodeBarcode
// brings both to one list of widths beginning with a bar, and DrawBarcodeSymbol fills its even
// entries. The caption is derived through the same encoders, so it drops the same characters as
// the bars.
const char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// Nine elements (bar, space, ... bar), most significant bit first, 1 = wide.
const int kCode39Bits[] = {0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124,
                           0x064, 0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C,
                           0x04C, 0x01C, 0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007,
                           0x106, 0x046, 0x016, 0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0,
                           0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A, 0x094};

// Indexed by symbol value. Each entry has six widths adding up to 11 modules, except the stop,
// whose seven add up to 13.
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
// The starts of subsets A, B and C follow one another as 103, 104 and 105, so B and C are reached
// by adding 1 and 2.
constexpr int kStartA = 103;
constexpr int kStop = 106;

}  // namespace

std::vector<int> Code39Pattern(char C) {
    // strchr also finds the terminating zero, which would give an index one past kCode39Bits, so
    // that character is ruled out first.
    const char* Found = C == '\0' ? nullptr : std::strchr(kCode39Chars, C);
    if (Found == nullptr) return {};
    // The position in kCode39Chars is the index into kCode39Bits, so both must keep the same order
    // and length.
    int Bits = kCode39Bits[Found - kCode39Chars];
    std::vector<int> Elements;
    // For 'A' the bits are 0x109, giving 1,0,0,0,0,1,0,0,1.
    for (int I = 8; I >= 0; --I) Elements.push_back((Bits >> I) & 1);
    return Elements;
}

std::string Code39ExtendedPair(unsigned char C) {
    if (C >= 128) return {};
    if (C == 0) return "%U";
    if (C <= 26) return std::string("$") + char('A' + C - 1);
    if (C <= 31) return std::string("%") + char('A' + C - 27);
    // These stand for themselves. The other Code 39 characters $ % + / are left to the pairs
    // below, because here they introduce a pair.
    if (C == ' ' || C == '-' || C == '.' || (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z'))
        return std::string(1, char(C));
    // '*' is 9 above '!' and becomes "/J", so text cannot produce a bare start or stop character.
    if (C >= '!' && C <= ',') return std::string("/") + char('A' + C - '!');
    if (C == '/') return "/O";
    if (C == ':') return "/Z";
    // The "%" pairs continue in blocks: A to E for 27..31, F to J here, K to O from '[' and P to T
    // from '{'.
    if (C >= ';' && C <= '?') return std::string("%") + char('F' + C - ';');
    if (C == '@') return "%V";
    if (C >= '[' && C <= '_') return std::string("%") + char('K' + C - '[');
    if (C == '`') return "%W";
    if (C >= 'a' && C <= 'z') return std::string("+") + char('A' + C - 'a');
    return std::string("%") + char('P' + C - '{');  // { | } ~ DEL
}

const char* Code128Pattern(int Value) {
    return Value >= 0 && Value <= kStop ? kCode128[Value] : nullptr;
}

std::vector<int> Ean128Values(TBarcodeType Type, const std::string& Text) {
    std::vector<int> Values;
    if (Type == TBarcodeType::Ean128C) {
        // "12a345" leaves "12345", which is padded to "012345" and gives 1, 23 and 45.
        std::string Digits;
        for (char C : Text)
            if (C >= '0' && C <= '9') Digits += C;
        // Subset C holds digit pairs; an odd count gets a leading zero.
        if (Digits.size() % 2 != 0) Digits.insert(Digits.begin(), '0');
        Values.push_back(kStartA + 2);
        Values.push_back(kFnc1);
        for (size_t I = 0; I < Digits.size(); I += 2)
            Values.push_back((Digits[I] - '0') * 10 + (Digits[I + 1] - '0'));
    } else {
        bool SubsetA = Type == TBarcodeType::Ean128A;
        Values.push_back(SubsetA ? kStartA : kStartA + 1);
        Values.push_back(kFnc1);
        // The unsigned type matters: a byte above 127 would be negative in a signed char and pass
        // the test for control characters.
        for (unsigned char C : Text) {
            // Characters the subset cannot hold are left out.
            if (SubsetA && C < 32)
                Values.push_back(C + 64);
            else if (C >= 32 && C <= (SubsetA ? 95 : 127))
                Values.push_back(C - 32);
        }
    }
    // The start value counts once and every later value is multiplied by its index. For "A\r" in
    // subset A that is 103 + 102 + 2*33 + 3*77 = 502, and 502 mod 103 = 90.
    int Sum = Values[0];
    for (size_t I = 1; I < Values.size(); ++I) Sum += static_cast<int>(I) * Values[I];
    Values.push_back(Sum % 103);
    Values.push_back(kStop);
    return Values;
}

std::string BarcodeCaption(TBarcodeType Type, const std::string& Text) {
    std::string Caption;
    if (Type == TBarcodeType::Code39Extended) {
        for (unsigned char C : Text)
            if (!Code39ExtendedPair(C).empty()) Caption += char(C);
        return Caption;
    }
    const std::vector<int> Values = Ean128Values(Type, Text);
    // Start and FNC1 before the data, checksum and stop after it.
    for (size_t I = 2; I + 2 < Values.size(); ++I) {
        if (Type == TBarcodeType::Ean128C) {
            // Both digits are always written, so the value 7 gives "07".
            Caption += char('0' + Values[I] / 10);
            Caption += char('0' + Values[I] % 10);
        } else {
            // Reverses the mapping in Ean128Values: in subset A 77 goes back to 13, a carriage
            // return, and 33 to 'A'. In subset B values from 64 up are ordinary characters and
            // also get 32 added.
            Caption += char(Values[I] >= 64 && Type == TBarcodeType::Ean128A ? Values[I] - 64
                                                                             : Values[I] + 32);
        }
    }
    return Caption;
}

std::vector<int> EncodeBarcode(TBarcodeType Type, const std::string& Text) {
    std::vector<int> Widths;
    if (Type == TBarcodeType::Code39Extended) {
        std::string Symbols = "*";
        for (unsigned char C : Text) Symbols += Code39ExtendedPair(C);
        Symbols += '*';
        for (size_t I = 0; I < Symbols.size(); ++I) {
            // A character has nine elements and both begins and ends with a bar. The gap makes it
            // ten, so even indexes remain bars throughout the symbol.
            if (I > 0) Widths.push_back(1);  // gap between characters
            for (int Wide : Code39Pattern(Symbols[I])) Widths.push_back(Wide ? 2 : 1);
        }
        return Widths;
    }
    // These patterns end with a space, so they follow one another without a gap; the seventh width
    // of the stop is the closing bar. Ean128Values yields only values within the table, so the
    // pointer is never null.
    for (int Value : Ean128Values(Type, Text))
        for (const char* P = Code128Pattern(Value); *P != '\0'; ++P) Widths.push_back(*P - '0');
    return Widths;
}

namespace {

// Places symbol coordinates (u along the symbol, v down the bars) on the
// canvas, turned counter-clockwise around the top-left corner.
struct TSymbolFrame {
    int left, top;
    double cos_a, sin_a;
    bool square;  // a multiple of 90 degrees: axis-aligned areas stay exact

    // Canvas y grows downwards, hence the minus sign: at 90 degrees the point (10, 0) lands 10
    // above the corner and (0, 50) lands 50 to its right.
    TPrintPoint Map(double U, double V) const {
        return {left + static_cast<int>(std::lround(U * cos_a + V * sin_a)),
                top + static_cast<int>(std::lround(-U * sin_a + V * cos_a))};
    }

    void Fill(TPrintCanvas& Canvas, double U0, double V0, double U1, double V1) const {
        if (square) {
            // Turning can swap the corners, so the edges are put back in order for the rectangle.
            TPrintPoint A = Map(U0, V0), B = Map(U1, V1);
            Canvas.FillRect(
                {std::min(A.x, B.x), std::min(A.y, B.y), std::max(A.x, B.x), std::max(A.y, B.y)},
                kPrintBlack);
        } else {
            Canvas.FillPolygon({Map(U0, V0), Map(U1, V0), Map(U1, V1), Map(U0, V1)}, kPrintBlack);
        }
    }
};

}  // namespace

void DrawBarcodeSymbol(TPrintCanvas& Canvas, const TBarcodeDrawing& Drawing,
                       const TPrintFont& TextFont) {
    std::vector<int> Widths = EncodeBarcode(Drawing.type, Drawing.text);
    // The remainder keeps the sign in C++; adding 360 turns -90 into 270, and 450 becomes 90.
    int Angle = ((Drawing.angle % 360) + 360) % 360;
    double Radians = Angle * std::numbers::pi / 180;
    TSymbolFrame Frame{Drawing.left, Drawing.top, std::cos(Radians), std::sin(Radians),
                       Angle % 90 == 0};
    if (Frame.square) {
        // The cosine of 90 degrees comes out as a tiny nonzero number; rounding makes the factors
        // exactly 0, 1 or -1.
        Frame.cos_a = std::lround(Frame.cos_a);
        Frame.sin_a = std::lround(Frame.sin_a);
    }
    int U = 0;
    for (size_t I = 0; I < Widths.size(); ++I) {
        int Width = Widths[I] * Drawing.module;
        // Odd entries are spaces and only move U on. At module 2 a width of 3 covers 6 pixels.
        if (I % 2 == 0) Frame.Fill(Canvas, U, 0, U + Width, Drawing.height);
        U += Width;
    }
    TPrintFont Font = TextFont;
    // Ten units per degree, so the caption turns by the same angle as the bars.
    Font.escapement = Angle * 10;
    Canvas.SetFont(Font);
    Canvas.SetBrush(kPrintWhite, TPrintBrushStyle::Clear);
    const std::string Caption = BarcodeCaption(Drawing.type, Drawing.text);
    int text_width = Canvas.TextWidth(Caption);
    // U is now the full width of the symbol. With 100 for the bars and 60 for the text it starts
    // at 20; a longer text gets a negative start and overhangs both ends.
    TPrintPoint At = Frame.Map((U - text_width) / 2.0, Drawing.height);
    Canvas.TextOut(At.x, At.y, Caption);
    // The canvas is left with a solid white brush, whatever it had on entry, and with the
    // caption's font.
    Canvas.SetBrush(kPrintWhite, TPrintBrushStyle::Solid);
}
