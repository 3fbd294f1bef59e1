// CP1252 conversion table and UTF-8/UTF-16 coding.
#include "platform/codepage/codepage.h"

#include <array>

namespace {

// 0x80..0x9F: the block where CP1252 differs from Latin-1.
constexpr std::array<char16_t, 32> kHighBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr char kReplacement = '?';

// The magnitude of Cp picks the length: U+20AC gives 0xE2 0x82 0xAC. There is no four-byte branch,
// so Cp must lie below 0x10000, which holds for whatever Cp1252ToUnicode returns.
void AppendUtf8(std::string& Out, char32_t Cp) {
    if (Cp < 0x80) {
        Out += static_cast<char>(Cp);
    } else if (Cp < 0x800) {
        Out += static_cast<char>(0xC0 | (Cp >> 6));
        Out += static_cast<char>(0x80 | (Cp & 0x3F));
    } else {
        // The table holds only BMP characters.
        Out += static_cast<char>(0xE0 | (Cp >> 12));
        Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Cp & 0x3F));
    }
}

void AppendCp1252(std::string& Out, char32_t Cp) {
    auto Byte = UnicodeToCp1252(Cp);
    Out += Byte ? static_cast<char>(*Byte) : kReplacement;
}

// Decodes one UTF-8 sequence at text[i]; advances i. Returns nothing for a
// malformed, overlong or surrogate sequence, consuming only its first byte so
// that a following valid character is not swallowed.
std::optional<char32_t> DecodeUtf8(std::string_view Text, size_t& I) {
    const auto Lead = static_cast<unsigned char>(Text[I++]);
    if (Lead < 0x80) return Lead;
    int Extra;
    char32_t Cp;
    // The smallest code point that needs a sequence of this length; a smaller result is overlong.
    // 0xC0 0xAF decodes to 0x2F, below 0x80, and is refused.
    char32_t Minimum;
    if ((Lead & 0xE0) == 0xC0) {
        Extra = 1, Cp = Lead & 0x1F, Minimum = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
        Extra = 2, Cp = Lead & 0x0F, Minimum = 0x800;
    } else if ((Lead & 0xF8) == 0xF0) {
        Extra = 3, Cp = Lead & 0x07, Minimum = 0x10000;
    } else {
        // A continuation byte (0x80..0xBF) or 0xF8..0xFF cannot begin a sequence.
        return std::nullopt;
    }
    if (Text.size() - I < static_cast<size_t>(Extra)) return std::nullopt;
    for (int K = 0; K < Extra; ++K) {
        const auto Cont = static_cast<unsigned char>(Text[I + K]);
        if ((Cont & 0xC0) != 0x80) return std::nullopt;
        Cp = (Cp << 6) | (Cont & 0x3F);
    }
    if (Cp < Minimum || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) return std::nullopt;
    // Moved only after every check has passed. After a failure the caller goes on at the byte
    // behind the lead, so 0xED 0xA0 0x80 (U+D800) yields three failures, one per byte.
    I += Extra;
    return Cp;
}

}  // namespace

// Outside the table's block a CP1252 byte equals its Latin-1 code, which is also its Unicode code
// point.
char32_t Cp1252ToUnicode(unsigned char Byte) {
    if (Byte >= 0x80 && Byte <= 0x9F) return kHighBlock[Byte - 0x80];
    return Byte;
}

std::optional<unsigned char> UnicodeToCp1252(char32_t Cp) {
    // Code points 0x80..0x9F must go through the table: U+0081 is found there at index 1, while
    // U+0080 is not in it and gives nothing.
    if (Cp < 0x80 || (Cp >= 0xA0 && Cp <= 0xFF)) return static_cast<unsigned char>(Cp);
    for (size_t K = 0; K < kHighBlock.size(); ++K) {
        if (kHighBlock[K] == Cp) return static_cast<unsigned char>(0x80 + K);
    }
    return std::nullopt;
}

std::string Cp1252ToUtf8(std::string_view Cp1252) {
    std::string Out;
    // Only a first guess at the capacity, since a byte may need up to three in UTF-8; the string
    // grows when the guess is too small.
    Out.reserve(Cp1252.size() + Cp1252.size() / 4);
    for (char C : Cp1252) AppendUtf8(Out, Cp1252ToUnicode(static_cast<unsigned char>(C)));
    return Out;
}

std::u16string Cp1252ToUtf16(std::string_view Cp1252) {
    std::u16string Out;
    // Exact, as every mapped character lies in the BMP and takes one unit.
    Out.reserve(Cp1252.size());
    for (char C : Cp1252) {
        Out += static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(C)));
    }
    return Out;
}

std::string Utf8ToCp1252(std::string_view Utf8) {
    std::string Out;
    // Enough for any input: each pass of the loop consumes at least one byte and appends exactly
    // one.
    Out.reserve(Utf8.size());
    size_t I = 0;
    while (I < Utf8.size()) {
        auto Cp = DecodeUtf8(Utf8, I);
        if (Cp) {
            AppendCp1252(Out, *Cp);
        } else {
            Out += kReplacement;
        }
    }
    return Out;
}

std::string Utf16ToCp1252(std::u16string_view Utf16) {
    std::string Out;
    Out.reserve(Utf16.size());
    for (size_t I = 0; I < Utf16.size(); ++I) {
        const char16_t Unit = Utf16[I];
        // The bounds test comes before the look at the next unit, so a high surrogate at the end
        // of the text falls through to the lone surrogate case.
        if (Unit >= 0xD800 && Unit <= 0xDBFF && I + 1 < Utf16.size() && Utf16[I + 1] >= 0xDC00 &&
            Utf16[I + 1] <= 0xDFFF) {
            ++I;  // a pair outside the BMP: never in CP1252
            Out += kReplacement;
        } else if (Unit >= 0xD800 && Unit <= 0xDFFF) {
            Out += kReplacement;  // lone surrogate
        } else {
            AppendCp1252(Out, Unit);
        }
    }
    return Out;
}

char Cp1252UpperChar(char C) {
    const auto B = static_cast<unsigned char>(C);
    if (B >= 'a' && B <= 'z') return static_cast<char>(B - 0x20);
    // Lower case stands 0x20 above upper case here, as 0xE4 to 0xC4. 0xF7 is left out because
    // 0xD7, the multiplication sign, is not its upper case.
    if (B >= 0xE0 && B <= 0xFE && B != 0xF7) return static_cast<char>(B - 0x20);
    // These pairs are not 0x20 apart, so each is listed. The switch is on the unsigned B, since a
    // signed C would never equal labels such as 0x9A.
    switch (B) {
        case 0x9A:
            return static_cast<char>(0x8A);  // s caron
        case 0x9C:
            return static_cast<char>(0x8C);  // oe
        case 0x9E:
            return static_cast<char>(0x8E);  // z caron
        case 0xFF:
            return static_cast<char>(0x9F);  // y diaeresis
        default:
            return C;
    }
}

// Undoes Cp1252UpperChar for every pair it maps; the ranges and the listed cases of the two must
// be changed together.
char Cp1252LowerChar(char C) {
    const auto B = static_cast<unsigned char>(C);
    if (B >= 'A' && B <= 'Z') return static_cast<char>(B + 0x20);
    if (B >= 0xC0 && B <= 0xDE && B != 0xD7) return static_cast<char>(B + 0x20);
    switch (B) {
        case 0x8A:
            return static_cast<char>(0x9A);
        case 0x8C:
            return static_cast<char>(0x9C);
        case 0x8E:
            return static_cast<char>(0x9E);
        case 0x9F:
            return static_cast<char>(0xFF);
        default:
            return C;
    }
}

std::string Cp1252UpperCase(std::string_view Text) {
    std::string Out(Text);
    for (char& C : Out) C = Cp1252UpperChar(C);
    return Out;
}

bool Cp1252SameText(std::string_view A, std::string_view B) {
    // Case mapping replaces byte for byte and never changes the length, so texts of different
    // sizes cannot match.
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I) {
        // Identical bytes skip the mapping; only differing ones are upper-cased.
        if (A[I] != B[I] && Cp1252UpperChar(A[I]) != Cp1252UpperChar(B[I])) return false;
    }
    return true;
}

std::string Cp1252LowerCase(std::string_view Text) {
    std::string Out(Text);
    for (char& C : Out) C = Cp1252LowerChar(C);
    return Out;
}
