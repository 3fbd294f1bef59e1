// The replies' shapes; see reply_shape.h.
#include "app/instrument/replies/reply_shape.h"

#include <algorithm>
#include <charconv>

#include "app/base/text/char_set.h"

namespace {

// Counts and widths below are in characters of the reply. Five codes of width 4 make at most 20
// characters, eight make 32, and the 32 bytes of width 3 make exactly 96.
constexpr size_t kScreenCodes = 5;
constexpr size_t kPageCodes = 8;
constexpr size_t kCodeWidth = 4;
constexpr size_t kQuarterBytes = 32;
constexpr size_t kByteWidth = 3;
constexpr size_t kSettingsLength = 20;
constexpr size_t kClockLength = 12;
constexpr size_t kLanguageLength = 32;
constexpr size_t kFooterLength = 24;

// Reads one to N codes and leaves the places behind the last one at 0: "   1  12" with N = 5 gives
// 1, 12, 0, 0, 0. LeadingNumberFields refuses more than N fields, so the copy cannot run past the
// array.
template <size_t N>
std::optional<std::array<int32_t, N>> Codes(std::string_view Reply) {
    const auto Fields = LeadingNumberFields(Reply, kCodeWidth, N);
    if (!Fields) return std::nullopt;
    std::array<int32_t, N> codes{};
    std::copy(Fields->begin(), Fields->end(), codes.begin());
    return codes;
}

}  // namespace

// Accepts leading blanks, one optional minus and then digits up to the end: "  -7" gives -7, while
// "7 ", "- 7" and "+7" are refused.
std::optional<int32_t> BlankPaddedNumber(std::string_view Field) {
    size_t At = 0;
    while (At < Field.size() && Field[At] == ' ') ++At;
    // Marks the minus if there is one, so that the conversion below sees the sign but not the
    // blanks, which from_chars does not skip.
    const size_t First = At;
    if (At < Field.size() && Field[At] == '-') ++At;
    // Catches an empty field, one of blanks alone and a lone minus.
    if (At == Field.size()) return std::nullopt;
    for (size_t K = At; K < Field.size(); ++K)
        if (!IsAsciiDigit(Field[K])) return std::nullopt;
    int32_t Value = 0;
    auto [end, error] = std::from_chars(Field.data() + First, Field.data() + Field.size(), Value);
    // The digits are already checked, so what is caught here is a number beyond int32_t.
    if (error != std::errc() || end != Field.data() + Field.size()) return std::nullopt;
    return Value;
}

// All or nothing: one bad field refuses the whole reply. The exact length test guarantees that
// each substr below delivers a full field.
std::optional<std::vector<int32_t>> NumberFields(std::string_view Reply, size_t Width,
                                                 size_t Count) {
    if (Width == 0 || Reply.size() != Width * Count) return std::nullopt;
    std::vector<int32_t> Values;
    Values.reserve(Count);
    for (size_t K = 0; K < Count; ++K) {
        const auto Value = BlankPaddedNumber(Reply.substr(K * Width, Width));
        if (!Value) return std::nullopt;
        Values.push_back(*Value);
    }
    return Values;
}

std::optional<std::vector<int32_t>> LeadingNumberFields(std::string_view Reply, size_t Width,
                                                        size_t MaxCount) {
    // The zero test must stand first, since the width is a divisor in the tests after it. With
    // width 4 and at most 5 fields, 8 characters pass as two fields, while 10 and 24 are refused.
    if (Width == 0 || Reply.empty() || Reply.size() % Width != 0 ||
        Reply.size() / Width > MaxCount)
        return std::nullopt;
    return NumberFields(Reply, Width, Reply.size() / Width);
}

// Blanks and signs are refused, unlike in the number fields.
bool IsDigits(std::string_view Text, size_t Length) {
    if (Text.size() != Length) return false;
    for (char C : Text)
        if (!IsAsciiDigit(C)) return false;
    return true;
}

bool IsPlainText(std::string_view Text, size_t MaxLength) {
    if (Text.size() > MaxLength) return false;
    for (char C : Text) {
        // Where char is signed, bytes from 128 on would be negative and count as below 32. The
        // cast keeps such letters allowed.
        const auto Byte = static_cast<unsigned char>(C);
        if (Byte < 32 || Byte == 127) return false;
    }
    return true;
}

// Takes blanks on both sides and a comma or a point: " 3,0" gives 3. The text is rebuilt with a
// point because from_chars knows no other separator, whatever the locale.
std::optional<double> DecimalNumber(std::string_view Text) {
    while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
    while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
    std::string Number;
    size_t At = 0;
    if (At < Text.size() && Text[At] == '-') Number += Text[At++];
    size_t Digits = 0;
    for (; At < Text.size() && IsAsciiDigit(Text[At]); ++At, ++Digits) Number += Text[At];
    // A digit is required before the separator and, further down, after it, so ",5" and "5," are
    // both refused.
    if (Digits == 0) return std::nullopt;
    if (At < Text.size() && (Text[At] == ',' || Text[At] == '.')) {
        Number += '.';
        ++At;
        size_t Fraction = 0;
        for (; At < Text.size() && IsAsciiDigit(Text[At]); ++At, ++Fraction) Number += Text[At];
        if (Fraction == 0) return std::nullopt;
    }
    // Anything left over refuses the text, such as a second separator or a blank between digits.
    if (At != Text.size()) return std::nullopt;
    double Value = 0;
    auto [end, error] = std::from_chars(Number.data(), Number.data() + Number.size(), Value);
    if (error != std::errc() || end != Number.data() + Number.size()) return std::nullopt;
    return Value;
}

std::optional<std::array<int32_t, 5>> DisplayScreenReply(std::string_view Reply) {
    return Codes<kScreenCodes>(Reply);
}

std::optional<std::array<int32_t, 8>> PrintoutPageReply(std::string_view Reply) {
    return Codes<kPageCodes>(Reply);
}

// Needs all 32 fields, unlike the code replies, which may be shorter.
std::optional<std::array<uint8_t, 32>> DisplayQuarterReply(std::string_view Reply) {
    const auto Fields = NumberFields(Reply, kByteWidth, kQuarterBytes);
    if (!Fields) return std::nullopt;
    std::array<uint8_t, 32> Bytes{};
    for (size_t K = 0; K < kQuarterBytes; ++K) {
        // One byte of display memory each, written with leading zeros or
        // blanks; a sign or more than a byte holds cannot be.
        if ((*Fields)[K] < 0 || (*Fields)[K] > 255) return std::nullopt;
        Bytes[K] = static_cast<uint8_t>((*Fields)[K]);
    }
    return Bytes;
}

bool IsSettingsReply(std::string_view Reply) {
    // The fixed length comes first; the substr calls and column indexes below rely on it.
    if (Reply.size() != kSettingsLength) return false;
    // Columns 1-3 backlight (a whole number), 10-13 O2 reference and 14-16
    // NOx factor (read as decimal numbers): numbers in their width; every
    // other column one digit.
    if (!BlankPaddedNumber(Reply.substr(0, 3)) || !DecimalNumber(Reply.substr(9, 4)) ||
        !DecimalNumber(Reply.substr(13, 3)))
        return false;
    // These indexes are 0-based, so they stand for columns 4-9 and 17-20 of the comment above.
    for (size_t Column : {3, 4, 5, 6, 7, 8, 16, 17, 18, 19})
        if (!IsAsciiDigit(Reply[Column])) return false;
    return true;
}

bool IsClockReply(std::string_view Reply) {
    return IsDigits(Reply, kClockLength);
}

bool IsLanguageReply(std::string_view Reply) {
    // The length test has to come first, because substr(2) throws on a shorter reply. The text
    // behind the two-column number may be empty and has at most 30 characters.
    return Reply.size() >= 2 && BlankPaddedNumber(Reply.substr(0, 2)) &&
           IsPlainText(Reply.substr(2), kLanguageLength - 2);
}

bool IsFooterReply(std::string_view Reply) {
    // A footer line may hold the printer's control sequences (ESC E, tabs);
    // a NUL, a line feed or a DEL it never holds.
    if (Reply.size() > kFooterLength) return false;
    // The explicit length 3 is needed because the set starts with a NUL; taken as a C string it
    // would be empty and match nothing.
    return Reply.find_first_of(std::string_view("\0\n\x7F", 3)) == std::string_view::npos;
}
