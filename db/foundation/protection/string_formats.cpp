// Text renderings of raw bytes: copy, hexadecimal, Base64, UU and XX.
#include "db/foundation/protection/string_formats.h"

#include <cstring>

namespace {

// The tables list the value characters first; the characters after them are
// markers, padding or separators that only the validity tests accept.
constexpr std::string_view kHexUpper("0123456789ABCDEFX$ abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r", 48);
// Same layout as the upper-case table with the letter cases exchanged; the first 16 characters are
// the ones written, and the other case is accepted on input.
constexpr std::string_view kHexLower("0123456789abcdefX$ ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r", 48);
// The position of a character is its value. '=' stands at index 64, directly after the value
// characters, and DecodeFromString depends on that.
constexpr std::string_view kMime64(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= $()[]{},;:-_\\*\"'\t\n\r",
    85);
// Zero is written as a grave accent. The space comes after the 64 value characters, so it counts
// as a separator.
constexpr std::string_view kUU(
    "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_ \t\n\r", 68);
// Only the order of the first 64 characters matters for coding; the ones behind them are skipped
// as separators.
constexpr std::string_view kXX(
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz \"()[]'\t\n\r", 74);

// 45 bytes are 15 groups of three, or 60 characters. The count must stay below 64 because a single
// character at the start of the line carries it.
constexpr int kUULineBytes = 45;

bool AllInTable(std::string_view Text, std::string_view Table) {
    for (char C : Text) {
        if (Table.find(C) == std::string_view::npos) return false;
    }
    return true;
}

// Accepts both letter cases, so either hexadecimal format can decode text written by the other.
int HexDigitValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

// Fmt must contain "%s"; without it find returns npos and replace throws std::out_of_range.
std::string FormatMessage(const char* Fmt, const std::string& Name) {
    std::string Text(Fmt);
    Text.replace(Text.find("%s"), 2, Name);
    return Text;
}

// The value (0..63) of a UU/XX character, -1 for characters that carry none.
int SixBitValue(std::string_view Table, char C) {
    // A character not in the table gives npos, which also fails the test below 64 and so returns
    // -1.
    size_t Index = Table.find(C);
    return Index < 64 ? static_cast<int>(Index) : -1;
}

// A negative Len means the text ends at its first zero byte; null gives an empty view whatever Len
// is. The view refers to the caller's memory, which must outlive it.
std::string_view ZeroTerminated(const void* Text, int32_t Len) {
    if (Text == nullptr) return {};
    const char* Chars = static_cast<const char*>(Text);
    return Len < 0 ? std::string_view(Chars, std::strlen(Chars))
                   : std::string_view(Chars, static_cast<size_t>(Len));
}

}  // namespace

// ---- copy ----------------------------------------------------------------

std::string TStringFormat::DecodeFromString(std::string_view Text) const {
    return std::string(Text);
}

std::string TStringFormat::EncodeToString(std::string_view Data) const {
    return std::string(Data);
}

bool TStringFormat::IsValidText(std::string_view, bool) const {
    return true;
}

// ---- hexadecimal ----------------------------------------------------------

std::string_view TStringFormat_HEX::GetAlphabet() const {
    return kHexUpper;
}
std::string_view TStringFormat_HEXL::GetAlphabet() const {
    return kHexLower;
}

// Takes its digits from the virtual GetAlphabet, so a subclass changes the letter case by
// supplying another table.
std::string TStringFormat_HEX::EncodeToString(std::string_view Data) const {
    std::string_view Digits = GetAlphabet();
    std::string Text;
    Text.reserve(Data.size() * 2);
    for (unsigned char Byte : Data) {
        Text += Digits[Byte >> 4];
        Text += Digits[Byte & 15];
    }
    return Text;
}

// Separators may stand even between the two digits of a byte, because the pending state survives
// them: "4 1" gives 0x41. In "0x41" the leading 0 first makes a byte, which the x then discards. A
// single last digit stays the high half, so "4" gives 0x40.
std::string TStringFormat_HEX::DecodeFromString(std::string_view Text) const {
    std::string Bytes;
    bool HighNibblePending = false;
    for (char C : Text) {
        if (C == 'X' || C == 'x' || C == '$') {
            // A prefix such as 0x or $ starts the number afresh.
            Bytes.clear();
            HighNibblePending = false;
            continue;
        }
        int Value = HexDigitValue(C);
        if (Value < 0) continue;
        if (!HighNibblePending) {
            Bytes += static_cast<char>(Value << 4);
        } else {
            // The cast keeps a byte of 0x80 or more from being sign-extended before the low digit
            // is added.
            Bytes.back() = static_cast<char>(static_cast<unsigned char>(Bytes.back()) | Value);
        }
        HighNibblePending = !HighNibblePending;
    }
    return Bytes;
}

// For encoding all input is accepted, since any byte has two digits. For decoding only the
// characters matter, not their number or order.
bool TStringFormat_HEX::IsValidText(std::string_view Text, bool ForDecoding) const {
    return !ForDecoding || AllInTable(Text, GetAlphabet());
}

// ---- Base64 ----------------------------------------------------------------

std::string_view TStringFormat_MIME64::GetAlphabet() const {
    return kMime64;
}

// Three bytes become four characters of six bits each, and a shorter last group is filled with
// zero bits. "a" gives the group 0x610000, with values 24 and 16, and becomes "YQ==".
std::string TStringFormat_MIME64::EncodeToString(std::string_view Data) const {
    std::string Text;
    Text.reserve((Data.size() + 2) / 3 * 4);
    for (size_t I = 0; I < Data.size(); I += 3) {
        size_t N = std::min<size_t>(3, Data.size() - I);
        uint32_t Group = 0;
        for (size_t K = 0; K < 3; ++K) {
            Group = (Group << 8) | (K < N ? static_cast<unsigned char>(Data[I + K]) : 0u);
        }
        for (size_t K = 0; K < 4; ++K) {
            // N bytes need N + 1 characters; the rest of the four are padding.
            Text += K <= N ? kMime64[(Group >> (18 - 6 * K)) & 63] : '=';
        }
    }
    return Text;
}

std::string TStringFormat_MIME64::DecodeFromString(std::string_view Text) const {
    std::string Clean;
    for (char C : Text) {
        size_t Index = kMime64.find(C);
        // Drops separators before grouping, so line breaks inside a group do no harm. npos is far
        // above 64 and is dropped too.
        if (Index <= 64) Clean += C;  // the 64 value characters and '='
    }
    while (Clean.size() % 4 != 0) Clean += '=';
    std::string Bytes;
    for (size_t I = 0; I < Clean.size(); I += 4) {
        uint32_t Group = 0;
        int Values = 0;
        // Padding ends just its own group; decoding goes on with the next four characters.
        for (size_t K = 0; K < 4 && Clean[I + K] != '='; ++K) {
            Group |= static_cast<uint32_t>(kMime64.find(Clean[I + K])) << (18 - 6 * K);
            ++Values;
        }
        // Two characters carry one byte, three carry two, four carry three.
        for (int K = 0; K < Values - 1; ++K) {
            Bytes += static_cast<char>((Group >> (16 - 8 * K)) & 255);
        }
    }
    return Bytes;
}

// ---- UU and XX ---------------------------------------------------------------

std::string_view TStringFormat_UU::GetAlphabet() const {
    return kUU;
}
std::string_view TStringFormat_XX::GetAlphabet() const {
    return kXX;
}

// Each line is one count character followed by its data, with no line break between lines. "abc"
// has count 3 and values 24, 22, 9 and 35, giving "#86)C" in the UU table. The table comes from
// GetAlphabet, so other alphabets share this code.
std::string TStringFormat_UU::EncodeToString(std::string_view Data) const {
    std::string_view Table = GetAlphabet();
    std::string Text;
    for (size_t Line = 0; Line < Data.size(); Line += kUULineBytes) {
        size_t Count = std::min<size_t>(kUULineBytes, Data.size() - Line);
        Text += Table[Count];
        for (size_t I = 0; I < Count; I += 3) {
            size_t N = std::min<size_t>(3, Count - I);
            uint32_t Group = 0;
            for (size_t K = 0; K < 3; ++K) {
                Group =
                    (Group << 8) | (K < N ? static_cast<unsigned char>(Data[Line + I + K]) : 0u);
            }
            // A partial group needs only the characters that carry its bits.
            size_t Chars = (4 * N + 2) / 3;
            // One, two or three bytes take 2, 3 or 4 characters, with no padding; the count lets
            // the decoder find the end.
            for (size_t K = 0; K < Chars; ++K) Text += Table[(Group >> (18 - 6 * K)) & 63];
        }
    }
    return Text;
}

// Reads a count character, then as many data characters as that count needs, skipping separators
// in between. Since the count alone sets where a line ends, line breaks are optional.
std::string TStringFormat_UU::DecodeFromString(std::string_view Text) const {
    std::string_view Table = GetAlphabet();
    std::string Bytes;
    size_t Pos = 0;
    while (Pos < Text.size()) {
        // Separators between lines carry nothing.
        if (SixBitValue(Table, Text[Pos]) < 0) {
            ++Pos;
            continue;
        }
        int Count = SixBitValue(Table, Text[Pos++]);
        // EncodeToString writes no count above 45, so a larger one means the text is not in this
        // format.
        if (Count > kUULineBytes) {
            throw EStringFormat(FormatMessage("Input is not an valid %s Format.", GetFormatName()));
        }
        int Produced = 0;
        while (Produced < Count) {
            uint32_t Group = 0;
            int Values = 0;
            // The last group of a line has fewer characters, as the encoder writes them: 1 byte
            // left gives 2, 2 bytes give 3, and 3 or more give 4.
            int Wanted = std::min(4, ((Count - Produced) * 4 + 2) / 3);
            while (Values < Wanted && Pos < Text.size()) {
                int Value = SixBitValue(Table, Text[Pos++]);
                if (Value < 0) continue;
                Group |= static_cast<uint32_t>(Value) << (18 - 6 * Values);
                ++Values;
            }
            // No value characters are left; without this exit the loop would not end, as Produced
            // could no longer grow.
            if (Values == 0) break;
            // Four characters carry three bytes, three two, two one.
            for (int K = 0; K < Values - 1 && Produced < Count; ++K) {
                Bytes += static_cast<char>((Group >> (16 - 8 * K)) & 255);
                ++Produced;
            }
            if (Values < Wanted) break;  // text ended inside the line
        }
    }
    return Bytes;
}

// Follows the same line structure as DecodeFromString without producing bytes. It is stricter at
// the end: text that stops inside a line is refused here, whereas the decoder returns what it has.
bool TStringFormat_UU::IsValidText(std::string_view Text, bool ForDecoding) const {
    if (!ForDecoding) return true;
    std::string_view Table = GetAlphabet();
    if (!AllInTable(Text, Table)) return false;
    size_t Pos = 0;
    while (Pos < Text.size()) {
        int Count = SixBitValue(Table, Text[Pos++]);
        if (Count < 0) continue;
        if (Count > kUULineBytes) return false;
        // Whole groups and the short last one in one formula: 4 bytes need 6 characters (4 + 2),
        // and 45 need 60.
        int Needed = (4 * Count + 2) / 3;
        while (Needed > 0 && Pos < Text.size()) {
            if (SixBitValue(Table, Text[Pos++]) >= 0) --Needed;
        }
        if (Needed != 0) return false;
    }
    return true;
}

// ---- registry -------------------------------------------------------------------

const TStringFormat* StringFormat(int32_t Id) {
    // The formats are built on the first call and shared by all callers, who must not delete the
    // returned pointer.
    static const TStringFormat Copy;
    static const TStringFormat_HEX Hex;
    static const TStringFormat_HEXL Hexl;
    static const TStringFormat_MIME64 Mime64;
    static const TStringFormat_UU Uu;
    static const TStringFormat_XX Xx;
    static const TStringFormat* const All[] = {&Copy, &Hex, &Hexl, &Mime64, &Uu, &Xx};
    // The default is resolved before the search, so it gives the same object as asking for Base64
    // by its own id.
    if (Id == fmtDEFAULT) Id = fmtMIME64;
    for (const TStringFormat* Format : All) {
        if (Format->GetFormatId() == Id) return Format;
    }
    return nullptr;
}

namespace {

// Turns the null that StringFormat returns for an unknown id into an exception, so the conversions
// below can use the reference directly.
const TStringFormat& RequireFormat(int32_t Id) {
    const TStringFormat* Format = StringFormat(Id);
    if (Format == nullptr) {
        throw EStringFormat("String Format \"" + std::to_string(Id) + "\" not exists.");
    }
    return *Format;
}

}  // namespace

std::string StrToFormat(std::string_view Data, int32_t Id) {
    // fmtNONE yields an empty string, not a copy of the data. Empty input returns before the
    // lookup, so an unknown id is not reported for it.
    if (Id == fmtNONE || Data.empty()) return {};
    const TStringFormat& Format = RequireFormat(Id);
    if (!Format.IsValidText(Data, false)) {
        throw EStringFormat(
            FormatMessage("Input can not be convert to %s Format.", Format.GetFormatName()));
    }
    return Format.EncodeToString(Data);
}

std::string FormatToStr(std::string_view Text, int32_t Id) {
    if (Id == fmtNONE || Text.empty()) return {};
    const TStringFormat& Format = RequireFormat(Id);
    // Checked before decoding because the decoders skip characters they don't know instead of
    // reporting them.
    if (!Format.IsValidText(Text, true)) {
        throw EStringFormat(
            FormatMessage("Input is not an valid %s Format.", Format.GetFormatName()));
    }
    return Format.DecodeFromString(Text);
}

// A negative Len measures the data up to its first zero byte, so binary data that may contain
// zeros needs its real length.
std::string StrToFormat(const void* Data, int32_t Len, int32_t Id) {
    return StrToFormat(ZeroTerminated(Data, Len), Id);
}

std::string FormatToStr(const void* Text, int32_t Len, int32_t Id) {
    return FormatToStr(ZeroTerminated(Text, Len), Id);
}
