// Register and table-file columns on std::to_chars/std::from_chars, so the
// result never depends on the C locale.
#include "app/device/editors/register_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string RightAligned(int32_t Value, int32_t Width) {
    std::string digits = std::to_string(Value);
    if (Width > static_cast<int32_t>(digits.size()))
        digits.insert(0, static_cast<size_t>(Width) - digits.size(), ' ');
    return digits;
}

std::string ZeroFilled(int32_t Value, int32_t Width) {
    std::string text = RightAligned(Value, Width);
    for (char& c : text)
        if (c == ' ') c = '0';
    return text;
}

std::string DecimalText(double Value, int32_t Decimals) {
    if (!std::isfinite(Value)) Value = 0;
    const double scale = std::pow(10.0, Decimals);
    const double scaled = std::round(std::fabs(Value) * scale);
    if (scaled > 1e15) return "0";
    const auto units = static_cast<long long>(scaled);
    std::string text = std::to_string(units);
    if (Decimals > 0) {
        if (text.size() <= static_cast<size_t>(Decimals))
            text.insert(0, static_cast<size_t>(Decimals) + 1 - text.size(), '0');
        text.insert(text.size() - static_cast<size_t>(Decimals), 1, ',');
    }
    if (Value < 0 && units != 0) text.insert(0, 1, '-');
    return text;
}

std::string_view Columns(std::string_view Text, size_t First, size_t Width) {
    if (First == 0 || First > Text.size()) return {};
    return Text.substr(First - 1, Width);
}

int32_t FieldInt(std::string_view Text) {
    size_t at = 0;
    while (at < Text.size() && !IsDigit(Text[at]) &&
           !(Text[at] == '-' && at + 1 < Text.size() && IsDigit(Text[at + 1])))
        ++at;
    int32_t value = 0;
    auto [end, error] = std::from_chars(Text.data() + at, Text.data() + Text.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

double FieldFloat(std::string_view Text) {
    size_t at = 0;
    auto numeric = [](char c) { return IsDigit(c) || c == ',' || c == '.' || c == '-'; };
    while (at < Text.size() && !numeric(Text[at])) ++at;
    std::string number;
    if (at < Text.size() && Text[at] == '-') number += Text[at++];
    for (; at < Text.size() && (IsDigit(Text[at]) || Text[at] == ',' || Text[at] == '.'); ++at)
        number += Text[at] == ',' ? '.' : Text[at];
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return 0;
    return value;
}

std::optional<int32_t> WholeNumber(std::string_view Text) {
    const std::string trimmed = TrimFieldBlanks(Text);
    int32_t value = 0;
    auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size())
        return std::nullopt;
    return value;
}

std::string TrimFieldBlanks(std::string_view Text) {
    const size_t first = Text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(Text.substr(first, Text.find_last_not_of(' ') - first + 1));
}

std::string TrimTrailingBlanks(std::string_view Text) {
    const size_t last = Text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(Text.substr(0, last + 1));
}
