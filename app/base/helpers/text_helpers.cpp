// Text filling, overlaying and upper-case forms on CP1252 bytes.
#include "app/base/helpers/text_helpers.h"

#include <algorithm>

#include "app/base/helpers/char_set.h"
#include "app/base/helpers/number_text.h"

namespace {

// Last 1-based column that OverlayText writes to. Characters of a longer target beyond it stay as
// they are.
constexpr int64_t kLastColumn = 255;

// CP1252 codes of the letters the German forms treat specially.
constexpr char kAUml = '\xC4', kaUml = '\xE4';
constexpr char kOUml = '\xD6', koUml = '\xF6';
constexpr char kUUml = '\xDC', kuUml = '\xFC';
constexpr char kSharpS = '\xDF';
constexpr char kMicro = '\xB5';

// The umlaut or sharp s as two letters, or nothing for another character.
const char* Transliteration(char c) {
    // Both cases of an umlaut give the upper-case pair, so the result needs no further conversion.
    switch (c) {
        case kAUml:
        case kaUml:
            return "AE";
        case kOUml:
        case koUml:
            return "OE";
        case kUUml:
        case kuUml:
            return "UE";
        case kSharpS:
            return "SS";
        default:
            return nullptr;
    }
}

void AppendTransliterated(std::string& out, char c) {
    if (const char* pair = Transliteration(c)) {
        out += pair;
    } else {
        out += AsciiUpper(c);
    }
}

}  // namespace

// A length of 0 means no fixed length and returns the text unchanged; a negative one gives an
// empty text. Otherwise the text is cut or filled: "abc" becomes "ab" at length 2 and "abc" with
// two blanks at length 5. Lengths above MaxTextWidth count as MaxTextWidth.
std::string PadToLength(std::string_view Text, int32_t Len) {
    if (Len == 0) return std::string(Text);
    if (Len < 0) return {};
    std::string out(Text.substr(0, static_cast<size_t>(std::min(Len, MaxTextWidth))));
    out.resize(static_cast<size_t>(std::min(Len, MaxTextWidth)), ' ');
    return out;
}

std::string RepeatString(std::string_view Text, uint8_t Count) {
    std::string out;
    out.reserve(Text.size() * Count);
    for (int i = 0; i < Count; ++i) out += Text;
    return out;
}

std::string TrimRightBlanks(std::string_view Text) {
    // Blanks alone are trimmed; tabs and line ends count as text. A text of nothing but blanks has
    // no last other character and becomes empty.
    const size_t end = Text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(Text.substr(0, end + 1));
}

std::string TrimBlanks(std::string_view Text) {
    const size_t start = Text.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    return TrimRightBlanks(Text.substr(start));
}

bool IsNotBlank(std::string_view Text) {
    return Text.find_first_not_of(' ') != std::string_view::npos;
}

std::string OverlayText(std::string_view Text, std::string_view Target, int32_t Column,
                        int32_t Count) {
    std::string out(Target);
    if (Column < 1) return out;
    // A count of 0 stands for the whole of Text. The 64-bit sums keep a large column plus a large
    // count from overflowing.
    const int64_t count = Count == 0 ? static_cast<int64_t>(Text.size()) : Count;
    const int64_t wanted = std::min<int64_t>(Column + count - 1, kLastColumn);
    // The gap between the target's end and the column is filled with blanks first, so each write
    // below lands inside the string. Laying "XY" over "abc" at column 5 with count 3 widens it to
    // 7 characters and gives "abc XY" and a blank.
    if (static_cast<int64_t>(out.size()) < wanted) out.resize(static_cast<size_t>(wanted), ' ');
    for (int64_t k = 0; k < count && Column + k <= kLastColumn; ++k) {
        // Where the count reaches past the end of Text, blanks overwrite what the target had
        // there.
        out[static_cast<size_t>(Column + k - 1)] =
            k < static_cast<int64_t>(Text.size()) ? Text[static_cast<size_t>(k)] : ' ';
    }
    return out;
}

std::string IncrementNumberSuffix(std::string_view Text) {
    size_t digits = 0;
    // At most six digits are taken from the end, which keeps the number well inside 32 bits. Of
    // "A1234567" the digits 234567 are counted up and "A1" stays in front.
    while (digits < 6 && digits < Text.size() && IsAsciiDigit(Text[Text.size() - 1 - digits]))
        ++digits;
    const std::string_view suffix = Text.substr(Text.size() - digits);
    // All nines would need one more digit, so a 1 is appended as for a text without a number:
    // "A99" becomes "A991".
    if (digits == 0 || suffix.find_first_not_of('9') == std::string_view::npos) {
        return std::string(Text) + "1";
    }
    // The old digit count is the new width, which keeps leading zeros: "Nr007" becomes "Nr008" and
    // "Nr099" becomes "Nr100".
    return std::string(Text.substr(0, Text.size() - digits)) +
           IntToZeroStr(TextToInt(suffix) + 1, static_cast<int32_t>(digits));
}

std::string UpperTransliterate(std::string_view Text) {
    std::string out;
    // Room for some letters that turn into two; the string still grows if there are more.
    out.reserve(Text.size() + Text.size() / 8);
    for (char c : Text) AppendTransliterated(out, c);
    return out;
}

// Each character stays one byte, so the length and all columns are kept. The sharp s has no single
// upper-case byte here and passes through unchanged.
std::string UpperCaseUmlauts(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        switch (c) {
            case kaUml:
                out += kAUml;
                break;
            case koUml:
                out += kOUml;
                break;
            case kuUml:
                out += kUUml;
                break;
            default:
                out += AsciiUpper(c);
        }
    }
    return out;
}

// Brings different spellings of a term to one form: blanks and hyphens go, a point becomes a
// comma, the micro sign a U, and the rest is transliterated. "1.5 -a" and "1,5A" both give "1,5A".
std::string NormalizeForSearch(std::string_view Text) {
    std::string out;
    out.reserve(Text.size() + Text.size() / 8);
    for (char c : Text) {
        switch (c) {
            case ' ':
            case '-':
                break;
            case '.':
                out += ',';
                break;
            case kMicro:
                out += 'U';
                break;
            default:
                AppendTransliterated(out, c);
        }
    }
    return out;
}
