// Register and table-file columns on std::to_chars/std::from_chars, so the
// result never depends on the C locale.
#include "app/device/editors/register_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/base/helpers/char_set.h"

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
    while (at < Text.size() && !IsAsciiDigit(Text[at]) &&
           !(Text[at] == '-' && at + 1 < Text.size() && IsAsciiDigit(Text[at + 1])))
        ++at;
    int32_t value = 0;
    auto [end, error] = std::from_chars(Text.data() + at, Text.data() + Text.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

double FieldFloat(std::string_view Text) {
    size_t at = 0;
    auto numeric = [](char c) { return IsAsciiDigit(c) || c == ',' || c == '.' || c == '-'; };
    while (at < Text.size() && !numeric(Text[at])) ++at;
    std::string number;
    if (at < Text.size() && Text[at] == '-') number += Text[at++];
    for (; at < Text.size() && (IsAsciiDigit(Text[at]) || Text[at] == ',' || Text[at] == '.'); ++at)
        number += Text[at] == ',' ? '.' : Text[at];
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return 0;
    return value;
}

std::optional<int32_t> WholeNumber(std::string_view Text) {
    const std::string trimmed = TrimBlanks(Text);
    int32_t value = 0;
    auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size())
        return std::nullopt;
    return value;
}
