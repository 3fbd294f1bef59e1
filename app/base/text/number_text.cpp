// Fixed-width number texts on std::to_chars/std::from_chars.
#include "app/base/text/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "app/base/text/char_set.h"

namespace {

// Knows upper-case digits alone, so HexToInt passes each character through AsciiUpper first.
bool IsHexDigit(char C) {
    return IsAsciiDigit(C) || (C >= 'A' && C <= 'F');
}

std::string PadLeft(std::string text, int32_t width) {
    // A width of 0 or less adds nothing, and a text longer than the width is left whole.
    width = std::min(width, MaxTextWidth);
    if (width > 0 && text.size() < static_cast<size_t>(width)) {
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    }
    return text;
}

int32_t HexToInt(std::string_view text) {
    // Upper case as UpperCaseUmlauts does; only a..f matter to the digits.
    size_t End = 0;
    while (End < text.size() && IsHexDigit(AsciiUpper(text[End]))) ++End;
    if (End == 0) return 0;
    uint64_t value = 0;
    for (size_t I = 0; I < End; ++I) {
        const char C = AsciiUpper(text[I]);
        value = value * 16 + static_cast<uint64_t>(IsAsciiDigit(C) ? C - '0' : C - 'A' + 10);
        // Testing after each digit keeps the value far below the 64-bit limit, however long the
        // text is. More than 32 bits give 0, while "FFFFFFFF" still fits and comes back as -1.
        if (value > std::numeric_limits<uint32_t>::max()) return 0;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

std::string IntToStrWidth(int32_t Value, int32_t Width) {
    return PadLeft(std::to_string(Value), Width);
}

std::string IntToZeroStr(int32_t Value, int32_t Width) {
    std::string text = IntToStrWidth(Value, Width);
    // The padding blanks become zeros: 7 at width 3 gives "007".
    std::replace(text.begin(), text.end(), ' ', '0');
    return text;
}

std::string FloatToStrWidth(int32_t Width, int32_t Decimals, double Value) {
    // Room for the 309 integer digits of the largest double, sign, point and
    // 18 decimals.
    std::array<char, 360> Buffer;
    const int Precision = std::clamp(Decimals, 0, 18);
    // to_chars writes a point whatever the locale is; it is exchanged for DecimalChar at the end.
    auto [end, ec] = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value,
                                   std::chars_format::fixed, Precision);
    std::string text = ec == std::errc() ? std::string(Buffer.data(), end) : std::string("0");
    text = PadLeft(std::move(text), Width);
    // Cut after the padding, so a width above 30 still gives 30 characters.
    if (text.size() > 30) text.resize(30);
    if (auto Point = text.find('.'); Point != std::string::npos) text[Point] = DecimalChar;
    return text;
}

int32_t TextToInt(std::string_view Text) {
    // A dollar sign anywhere takes precedence and makes the rest hexadecimal: "x$1F" is 31.
    if (auto Dollar = Text.find('$'); Dollar != std::string_view::npos) {
        return HexToInt(Text.substr(Dollar + 1));
    }
    auto Start =
        std::find_if(Text.begin(), Text.end(), [](char C) { return C == '-' || IsAsciiDigit(C); });
    if (Start == Text.end()) return 0;
    // A minus counts as the first character alone, so "12-3" reads as 12.
    auto End = std::find_if_not(Start + 1, Text.end(), IsAsciiDigit);
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(&*Start, &*Start + (End - Start), value);
    // Numbers beyond 32 bits and a minus without digits give 0.
    return ec == std::errc() && ptr == &*Start + (End - Start) ? value : 0;
}

double TextToFloat(std::string_view Text) {
    auto IsNumberChar = [](char C) { return C == ',' || C == '.' || IsAsciiDigit(C); };
    auto Start =
        std::find_if(Text.begin(), Text.end(), [&](char C) { return C == '-' || IsNumberChar(C); });
    if (Start == Text.end()) return 0;
    auto End = std::find_if_not(Start + 1, Text.end(), IsNumberChar);
    std::string Taken(Start, End);
    std::replace(Taken.begin(), Taken.end(), ',', '.');
    double value = 0;
    const char* Last = Taken.data() + Taken.size();
    // from_chars accepts a point but no comma, hence the exchange above. All of the text taken
    // must be used up: "1.234,5" becomes "1.234.5", reading stops at the second point and the
    // result is 0.
    auto [ptr, ec] = std::from_chars(Taken.data(), Last, value, std::chars_format::fixed);
    return ec == std::errc() && ptr == Last ? value : 0;
}

int32_t ClampValue(int32_t Value, int32_t Min, int32_t Max) {
    // The lower limit is applied last and wins if the limits are crossed: 5 with Min 10 and Max 3
    // gives 10. std::clamp leaves that case undefined.
    if (Value > Max) Value = Max;
    if (Value < Min) Value = Min;
    return Value;
}
