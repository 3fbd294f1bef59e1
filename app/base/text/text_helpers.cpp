// Text filling, overlaying and upper-case forms on CP1252 bytes.
#include "app/base/text/text_helpers.h"

#include <algorithm>

#include "app/base/text/char_set.h"
#include "app/base/text/number_text.h"

namespace {

// 64 bits wide, like the column sums in OverlayText that are compared with it.
constexpr int64_t kLastColumn = 255;

// CP1252 codes of the letters the German forms treat specially.
constexpr char kAUml = '\xC4', kaUml = '\xE4';
constexpr char kOUml = '\xD6', koUml = '\xF6';
constexpr char kUUml = '\xDC', kuUml = '\xFC';
constexpr char kSharpS = '\xDF';
constexpr char kMicro = '\xB5';

// The umlaut or sharp s as two letters, or nothing for another character.
const char* Transliteration(char C) {
    switch (C) {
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

// Shared by UpperTransliterate and NormalizeForSearch, so both spell umlauts and sharp s the same
// way.
void AppendTransliterated(std::string& Out, char C) {
    if (const char* Pair = Transliteration(C)) {
        Out += Pair;
    } else {
        Out += AsciiUpper(C);
    }
}

}  // namespace

std::string PadToLength(std::string_view Text, int32_t Len) {
    // 0 stands for "no fixed width", so it must be caught before the cut below, which would leave
    // nothing.
    if (Len == 0) return std::string(Text);
    if (Len < 0) return {};
    // The cut handles long texts and the resize below short ones. A Len above MaxTextWidth counts
    // as MaxTextWidth, which bounds the memory used.
    std::string Out(Text.substr(0, static_cast<size_t>(std::min(Len, MaxTextWidth))));
    Out.resize(static_cast<size_t>(std::min(Len, MaxTextWidth)), ' ');
    return Out;
}

std::string RepeatString(std::string_view Text, uint8_t Count) {
    std::string Out;
    Out.reserve(Text.size() * Count);
    for (int I = 0; I < Count; ++I) Out += Text;
    return Out;
}

std::string TrimRightBlanks(std::string_view Text) {
    // Finds nothing when the text is empty or all blanks; both give an empty text.
    const size_t End = Text.find_last_not_of(' ');
    return End == std::string_view::npos ? std::string() : std::string(Text.substr(0, End + 1));
}

std::string TrimBlanks(std::string_view Text) {
    const size_t Start = Text.find_first_not_of(' ');
    if (Start == std::string_view::npos) return {};
    return TrimRightBlanks(Text.substr(Start));
}

bool IsNotBlank(std::string_view Text) {
    return Text.find_first_not_of(' ') != std::string_view::npos;
}

std::string OverlayText(std::string_view Text, std::string_view Target, int32_t Column,
                        int32_t Count) {
    std::string Out(Target);
    if (Column < 1) return Out;
    // Computed in 64 bits, because Column plus a large Count would overflow 32.
    const int64_t count = Count == 0 ? static_cast<int64_t>(Text.size()) : Count;
    // The last column to be written: Column 3 with 3 bytes ends at 5, while Column 254 with 5
    // bytes would end at 258 and is held at 255.
    const int64_t Wanted = std::min<int64_t>(Column + count - 1, kLastColumn);
    // Also fills a gap between the end of Target and Column: "AB" at column 3 of "x" gives "x AB".
    // A longer Target keeps its tail.
    if (static_cast<int64_t>(Out.size()) < Wanted) Out.resize(static_cast<size_t>(Wanted), ' ');
    // The column limit matches the one in Wanted, so the index stays inside Out.
    for (int64_t K = 0; K < count && Column + K <= kLastColumn; ++K) {
        Out[static_cast<size_t>(Column + K - 1)] =
            K < static_cast<int64_t>(Text.size()) ? Text[static_cast<size_t>(K)] : ' ';
    }
    return Out;
}

std::string IncrementNumberSuffix(std::string_view Text) {
    size_t Digits = 0;
    // Six digits at most keep the number well within 32 bits. Digits further left stay in the
    // prefix: "x1234567" counts 234567 up and keeps "x1".
    while (Digits < 6 && Digits < Text.size() && IsAsciiDigit(Text[Text.size() - 1 - Digits]))
        ++Digits;
    const std::string_view Suffix = Text.substr(Text.size() - Digits);
    if (Digits == 0 || Suffix.find_first_not_of('9') == std::string_view::npos) {
        return std::string(Text) + "1";
    }
    // The suffix is not all 9 here, so adding one never needs another digit, and zero-filling to
    // the old width keeps leading zeros: "07" becomes 8, then "08".
    return std::string(Text.substr(0, Text.size() - Digits)) +
           IntToZeroStr(TextToInt(Suffix) + 1, static_cast<int32_t>(Digits));
}

std::string UpperTransliterate(std::string_view Text) {
    std::string Out;
    // Room for some letters that become two; the string still grows if there are more.
    Out.reserve(Text.size() + Text.size() / 8);
    for (char C : Text) AppendTransliterated(Out, C);
    return Out;
}

// One byte in gives one byte out, so lengths and columns are preserved, unlike in
// UpperTransliterate.
std::string UpperCaseUmlauts(std::string_view Text) {
    std::string Out;
    Out.reserve(Text.size());
    for (char C : Text) {
        switch (C) {
            case kaUml:
                Out += kAUml;
                break;
            case koUml:
                Out += kOUml;
                break;
            case kuUml:
                Out += kUUml;
                break;
            default:
                Out += AsciiUpper(C);
        }
    }
    return Out;
}

// Both sides of a comparison need this form: "1.5" and "1,5" then give the same key, as do
// "Gross-Gerau" and "gross gerau".
std::string NormalizeForSearch(std::string_view Text) {
    std::string Out;
    Out.reserve(Text.size() + Text.size() / 8);
    for (char C : Text) {
        switch (C) {
            case ' ':
            case '-':
                break;
            case '.':
                Out += ',';
                break;
            case kMicro:
                Out += 'U';
                break;
            default:
                AppendTransliterated(Out, C);
        }
    }
    return Out;
}
