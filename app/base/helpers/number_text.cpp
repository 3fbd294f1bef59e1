// Fixed-width number texts on std::to_chars/std::from_chars.
#include "app/base/helpers/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "app/base/helpers/char_set.h"

namespace {

// Lower case fails here, so callers pass the character through AsciiUpper first.
bool IsHexDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'A' && c <= 'F');
}

std::string PadLeft(std::string text, int32_t width) {
    // MaxTextWidth bounds how many blanks a huge width can add. A zero or negative width, or a
    // text already long enough, leaves the text whole.
    width = std::min(width, MaxTextWidth);
    if (width > 0 && text.size() < static_cast<size_t>(width)) {
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    }
    return text;
}

// Takes the leading run of hex digits and ignores the rest, so "1Fx" gives 31. No digit, or a
// value beyond 32 bits, gives 0; "FFFFFFFF" fits and comes back as -1.
int32_t HexToInt(std::string_view text) {
    // Upper case as UpperCaseUmlauts does; only a..f matter to the digits.
    size_t end = 0;
    while (end < text.size() && IsHexDigit(AsciiUpper(text[end]))) ++end;
    if (end == 0) return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < end; ++i) {
        const char c = AsciiUpper(text[i]);
        value = value * 16 + static_cast<uint64_t>(IsAsciiDigit(c) ? c - '0' : c - 'A' + 10);
        // Tested after each digit, so value stays far below the 64-bit limit however long the run
        // is.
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
    // The padding sits before the sign, so -5 at width 4 becomes "00-5".
    std::replace(text.begin(), text.end(), ' ', '0');
    return text;
}

std::string FloatToStrWidth(int32_t Width, int32_t Decimals, double Value) {
    // Room for the 309 integer digits of the largest double, sign, point and
    // 18 decimals.
    std::array<char, 360> buffer;
    const int precision = std::clamp(Decimals, 0, 18);
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), Value,
                                   std::chars_format::fixed, precision);
    std::string text = ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
    text = PadLeft(std::move(text), Width);
    // Cut after padding, so no result is longer than 30 characters whatever Width asks for.
    if (text.size() > 30) text.resize(30);
    // std::to_chars writes a point in every locale; DecimalChar replaces it last.
    if (auto point = text.find('.'); point != std::string::npos) text[point] = DecimalChar;
    return text;
}

int32_t TextToInt(std::string_view Text) {
    // The first "$" wins wherever it stands, and what precedes it is dropped, a minus included:
    // "-$10" gives 16.
    if (auto dollar = Text.find('$'); dollar != std::string_view::npos) {
        return HexToInt(Text.substr(dollar + 1));
    }
    auto start =
        std::find_if(Text.begin(), Text.end(), [](char c) { return c == '-' || IsAsciiDigit(c); });
    if (start == Text.end()) return 0;
    // The search starts one past the first character, so a minus counts only in front: "a-12b"
    // gives -12 and "5-3" gives 5.
    auto end = std::find_if_not(start + 1, Text.end(), IsAsciiDigit);
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(&*start, &*start + (end - start), value);
    // A lone "-" or a number outside 32 bits fails in from_chars and gives 0.
    return ec == std::errc() && ptr == &*start + (end - start) ? value : 0;
}

double TextToFloat(std::string_view Text) {
    auto isNumberChar = [](char c) { return c == ',' || c == '.' || IsAsciiDigit(c); };
    auto start =
        std::find_if(Text.begin(), Text.end(), [&](char c) { return c == '-' || isNumberChar(c); });
    if (start == Text.end()) return 0;
    auto end = std::find_if_not(start + 1, Text.end(), isNumberChar);
    std::string taken(start, end);
    // from_chars knows the point alone. With both marks in one number, "1.234,5" becomes
    // "1.234.5", parsing stops at the second point short of last, and the result is 0.
    std::replace(taken.begin(), taken.end(), ',', '.');
    double value = 0;
    const char* last = taken.data() + taken.size();
    auto [ptr, ec] = std::from_chars(taken.data(), last, value, std::chars_format::fixed);
    return ec == std::errc() && ptr == last ? value : 0;
}

int32_t ClampValue(int32_t Value, int32_t Min, int32_t Max) {
    // Min is applied last, so it wins should Min be greater than Max.
    if (Value > Max) Value = Max;
    if (Value < Min) Value = Min;
    return Value;
}
