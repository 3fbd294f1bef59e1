// Register and table-file columns on std::to_chars/std::from_chars, so the
// result never depends on the C locale.
#include "app/device/editors/register_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/base/text/char_set.h"

// The number is built from whole units and the comma is put in afterwards: 0.5 with two decimals
// gives 50 units, is filled up to "050" and becomes "0,50". Values that are not finite count as 0.
std::string DecimalText(double Value, int32_t Decimals) {
    if (!std::isfinite(Value)) Value = 0;
    const double Scale = std::pow(10.0, Decimals);
    const double Scaled = std::round(std::fabs(Value) * Scale);
    // Checked before the cast, since converting a double that does not fit long long is undefined
    // behaviour.
    if (Scaled > 1e15) return "0";
    const auto Units = static_cast<long long>(Scaled);
    std::string text = std::to_string(Units);
    if (Decimals > 0) {
        if (text.size() <= static_cast<size_t>(Decimals))
            text.insert(0, static_cast<size_t>(Decimals) + 1 - text.size(), '0');
        text.insert(text.size() - static_cast<size_t>(Decimals), 1, ',');
    }
    // Nothing but zeros is left of -0.04 at one decimal, so the sign is dropped too and the text
    // is "0,0".
    if (Value < 0 && Units != 0) text.insert(0, 1, '-');
    return text;
}

std::string_view Columns(std::string_view Text, size_t First, size_t Width) {
    if (First == 0 || First > Text.size()) return {};
    return Text.substr(First - 1, Width);
}

int32_t FieldInt(std::string_view Text) {
    size_t At = 0;
    // A minus counts only with a digit right after it, so a lone dash is skipped as junk.
    while (At < Text.size() && !IsAsciiDigit(Text[At]) &&
           !(Text[At] == '-' && At + 1 < Text.size() && IsAsciiDigit(Text[At + 1])))
        ++At;
    int32_t value = 0;
    auto [end, error] = std::from_chars(Text.data() + At, Text.data() + Text.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

double FieldFloat(std::string_view Text) {
    size_t At = 0;
    auto Numeric = [](char C) { return IsAsciiDigit(C) || C == ',' || C == '.' || C == '-'; };
    while (At < Text.size() && !Numeric(Text[At])) ++At;
    std::string Number;
    if (At < Text.size() && Text[At] == '-') Number += Text[At++];
    for (; At < Text.size() && (IsAsciiDigit(Text[At]) || Text[At] == ',' || Text[At] == '.'); ++At)
        Number += Text[At] == ',' ? '.' : Text[At];
    double value = 0;
    auto [end, error] = std::from_chars(Number.data(), Number.data() + Number.size(), value);
    // Text without a number leaves Number empty and gives 0, and so does a second separator:
    // "1,2,3" stops at the second point.
    if (error != std::errc() || end != Number.data() + Number.size()) return 0;
    return value;
}

std::optional<int32_t> WholeNumber(std::string_view Text) {
    const std::string Trimmed = TrimBlanks(Text);
    int32_t value = 0;
    auto [end, error] = std::from_chars(Trimmed.data(), Trimmed.data() + Trimmed.size(), value);
    // The parse must reach the end of the trimmed text, so "12x" and "1 2" are refused.
    if (Trimmed.empty() || error != std::errc() || end != Trimmed.data() + Trimmed.size())
        return std::nullopt;
    return value;
}
