// The replies' shapes; see reply_shape.h.
#include "app/instrument/replies/reply_shape.h"

#include <algorithm>
#include <charconv>

#include "app/base/helpers/char_set.h"

namespace {

constexpr size_t kScreenCodes = 5;
constexpr size_t kPageCodes = 8;
constexpr size_t kCodeWidth = 4;
constexpr size_t kQuarterBytes = 32;
constexpr size_t kByteWidth = 3;
constexpr size_t kSettingsLength = 20;
constexpr size_t kClockLength = 12;
constexpr size_t kLanguageLength = 32;
constexpr size_t kFooterLength = 24;

template <size_t N>
std::optional<std::array<int32_t, N>> Codes(std::string_view Reply) {
    const auto fields = LeadingNumberFields(Reply, kCodeWidth, N);
    if (!fields) return std::nullopt;
    std::array<int32_t, N> codes{};
    std::copy(fields->begin(), fields->end(), codes.begin());
    return codes;
}

}  // namespace

std::optional<int32_t> BlankPaddedNumber(std::string_view Field) {
    size_t at = 0;
    while (at < Field.size() && Field[at] == ' ') ++at;
    const size_t first = at;
    if (at < Field.size() && Field[at] == '-') ++at;
    if (at == Field.size()) return std::nullopt;
    for (size_t k = at; k < Field.size(); ++k)
        if (!IsAsciiDigit(Field[k])) return std::nullopt;
    int32_t value = 0;
    auto [end, error] = std::from_chars(Field.data() + first, Field.data() + Field.size(), value);
    if (error != std::errc() || end != Field.data() + Field.size()) return std::nullopt;
    return value;
}

std::optional<std::vector<int32_t>> NumberFields(std::string_view Reply, size_t Width,
                                                 size_t Count) {
    if (Width == 0 || Reply.size() != Width * Count) return std::nullopt;
    std::vector<int32_t> values;
    values.reserve(Count);
    for (size_t k = 0; k < Count; ++k) {
        const auto value = BlankPaddedNumber(Reply.substr(k * Width, Width));
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

std::optional<std::vector<int32_t>> LeadingNumberFields(std::string_view Reply, size_t Width,
                                                        size_t MaxCount) {
    if (Width == 0 || Reply.empty() || Reply.size() % Width != 0 ||
        Reply.size() / Width > MaxCount)
        return std::nullopt;
    return NumberFields(Reply, Width, Reply.size() / Width);
}

bool IsDigits(std::string_view Text, size_t Length) {
    if (Text.size() != Length) return false;
    for (char c : Text)
        if (!IsAsciiDigit(c)) return false;
    return true;
}

bool IsPlainText(std::string_view Text, size_t MaxLength) {
    if (Text.size() > MaxLength) return false;
    for (char c : Text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) return false;
    }
    return true;
}

std::optional<double> DecimalNumber(std::string_view Text) {
    while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
    while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
    std::string number;
    size_t at = 0;
    if (at < Text.size() && Text[at] == '-') number += Text[at++];
    size_t digits = 0;
    for (; at < Text.size() && IsAsciiDigit(Text[at]); ++at, ++digits) number += Text[at];
    if (digits == 0) return std::nullopt;
    if (at < Text.size() && (Text[at] == ',' || Text[at] == '.')) {
        number += '.';
        ++at;
        size_t fraction = 0;
        for (; at < Text.size() && IsAsciiDigit(Text[at]); ++at, ++fraction) number += Text[at];
        if (fraction == 0) return std::nullopt;
    }
    if (at != Text.size()) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

std::optional<std::array<int32_t, 5>> DisplayScreenReply(std::string_view Reply) {
    return Codes<kScreenCodes>(Reply);
}

std::optional<std::array<int32_t, 8>> PrintoutPageReply(std::string_view Reply) {
    return Codes<kPageCodes>(Reply);
}

std::optional<std::array<uint8_t, 32>> DisplayQuarterReply(std::string_view Reply) {
    const auto fields = NumberFields(Reply, kByteWidth, kQuarterBytes);
    if (!fields) return std::nullopt;
    std::array<uint8_t, 32> bytes{};
    for (size_t k = 0; k < kQuarterBytes; ++k) {
        // One byte of display memory each, written with leading zeros or
        // blanks; a sign or more than a byte holds cannot be.
        if ((*fields)[k] < 0 || (*fields)[k] > 255) return std::nullopt;
        bytes[k] = static_cast<uint8_t>((*fields)[k]);
    }
    return bytes;
}

bool IsSettingsReply(std::string_view Reply) {
    if (Reply.size() != kSettingsLength) return false;
    // Columns 1-3 backlight (a whole number), 10-13 O2 reference and 14-16
    // NOx factor (read as decimal numbers): numbers in their width; every
    // other column one digit.
    if (!BlankPaddedNumber(Reply.substr(0, 3)) || !DecimalNumber(Reply.substr(9, 4)) ||
        !DecimalNumber(Reply.substr(13, 3)))
        return false;
    for (size_t column : {3, 4, 5, 6, 7, 8, 16, 17, 18, 19})
        if (!IsAsciiDigit(Reply[column])) return false;
    return true;
}

bool IsClockReply(std::string_view Reply) {
    return IsDigits(Reply, kClockLength);
}

bool IsLanguageReply(std::string_view Reply) {
    return Reply.size() >= 2 && BlankPaddedNumber(Reply.substr(0, 2)) &&
           IsPlainText(Reply.substr(2), kLanguageLength - 2);
}

bool IsFooterReply(std::string_view Reply) {
    // A footer line may hold the printer's control sequences (ESC E, tabs);
    // a NUL, a line feed or a DEL it never holds.
    if (Reply.size() > kFooterLength) return false;
    return Reply.find_first_of(std::string_view("\0\n\x7F", 3)) == std::string_view::npos;
}
