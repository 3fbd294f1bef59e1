// Text renderings of raw bytes: copy, hexadecimal, Base64, UU and XX.
#include "db/foundation/protection/string_formats.h"

#include <cstring>

namespace {

// The tables list the value characters first; the characters after them are
// markers, padding or separators that only the validity tests accept.
constexpr std::string_view kHexUpper("0123456789ABCDEFX$ abcdefhHx()[]{},;:-_/\\*+\"'\t\n\r", 48);
constexpr std::string_view kHexLower("0123456789abcdefX$ ABCDEFhHx()[]{},;:-_/\\*+\"'\t\n\r", 48);
constexpr std::string_view kMime64(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= $()[]{},;:-_\\*\"'\t\n\r",
    85);
constexpr std::string_view kUU(
    "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_ \t\n\r", 68);
constexpr std::string_view kXX(
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz \"()[]'\t\n\r", 74);

constexpr int kUULineBytes = 45;

bool AllInTable(std::string_view text, std::string_view table) {
    for (char c : text) {
        if (table.find(c) == std::string_view::npos) return false;
    }
    return true;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string FormatMessage(const char* fmt, const std::string& name) {
    std::string text(fmt);
    text.replace(text.find("%s"), 2, name);
    return text;
}

// The value (0..63) of a UU/XX character, -1 for characters that carry none.
int SixBitValue(std::string_view table, char c) {
    size_t index = table.find(c);
    return index < 64 ? static_cast<int>(index) : -1;
}

std::string_view ZeroTerminated(const void* text, int32_t len) {
    if (text == nullptr) return {};
    const char* chars = static_cast<const char*>(text);
    return len < 0 ? std::string_view(chars, std::strlen(chars))
                   : std::string_view(chars, static_cast<size_t>(len));
}

}  // namespace

// ---- copy ----------------------------------------------------------------

std::string TStringFormat::DecodeFromString(std::string_view text) const {
    return std::string(text);
}

std::string TStringFormat::EncodeToString(std::string_view data) const {
    return std::string(data);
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

std::string TStringFormat_HEX::EncodeToString(std::string_view data) const {
    std::string_view digits = GetAlphabet();
    std::string text;
    text.reserve(data.size() * 2);
    for (unsigned char byte : data) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string TStringFormat_HEX::DecodeFromString(std::string_view text) const {
    std::string bytes;
    bool highNibblePending = false;
    for (char c : text) {
        if (c == 'X' || c == 'x' || c == '$') {
            // A prefix such as 0x or $ starts the number afresh.
            bytes.clear();
            highNibblePending = false;
            continue;
        }
        int value = HexDigitValue(c);
        if (value < 0) continue;
        if (!highNibblePending) {
            bytes += static_cast<char>(value << 4);
        } else {
            bytes.back() = static_cast<char>(static_cast<unsigned char>(bytes.back()) | value);
        }
        highNibblePending = !highNibblePending;
    }
    return bytes;
}

bool TStringFormat_HEX::IsValidText(std::string_view text, bool forDecoding) const {
    return !forDecoding || AllInTable(text, GetAlphabet());
}

// ---- Base64 ----------------------------------------------------------------

std::string_view TStringFormat_MIME64::GetAlphabet() const {
    return kMime64;
}

std::string TStringFormat_MIME64::EncodeToString(std::string_view data) const {
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3) {
        size_t n = std::min<size_t>(3, data.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
        }
        for (size_t k = 0; k < 4; ++k) {
            text += k <= n ? kMime64[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return text;
}

std::string TStringFormat_MIME64::DecodeFromString(std::string_view text) const {
    std::string clean;
    for (char c : text) {
        size_t index = kMime64.find(c);
        if (index <= 64) clean += c;  // the 64 value characters and '='
    }
    while (clean.size() % 4 != 0) clean += '=';
    std::string bytes;
    for (size_t i = 0; i < clean.size(); i += 4) {
        uint32_t group = 0;
        int values = 0;
        for (size_t k = 0; k < 4 && clean[i + k] != '='; ++k) {
            group |= static_cast<uint32_t>(kMime64.find(clean[i + k])) << (18 - 6 * k);
            ++values;
        }
        // Two characters carry one byte, three carry two, four carry three.
        for (int k = 0; k < values - 1; ++k) {
            bytes += static_cast<char>((group >> (16 - 8 * k)) & 255);
        }
    }
    return bytes;
}

// ---- UU and XX ---------------------------------------------------------------

std::string_view TStringFormat_UU::GetAlphabet() const {
    return kUU;
}
std::string_view TStringFormat_XX::GetAlphabet() const {
    return kXX;
}

std::string TStringFormat_UU::EncodeToString(std::string_view data) const {
    std::string_view table = GetAlphabet();
    std::string text;
    for (size_t line = 0; line < data.size(); line += kUULineBytes) {
        size_t count = std::min<size_t>(kUULineBytes, data.size() - line);
        text += table[count];
        for (size_t i = 0; i < count; i += 3) {
            size_t n = std::min<size_t>(3, count - i);
            uint32_t group = 0;
            for (size_t k = 0; k < 3; ++k) {
                group =
                    (group << 8) | (k < n ? static_cast<unsigned char>(data[line + i + k]) : 0u);
            }
            // A partial group needs only the characters that carry its bits.
            size_t chars = (4 * n + 2) / 3;
            for (size_t k = 0; k < chars; ++k) text += table[(group >> (18 - 6 * k)) & 63];
        }
    }
    return text;
}

std::string TStringFormat_UU::DecodeFromString(std::string_view text) const {
    std::string_view table = GetAlphabet();
    std::string bytes;
    size_t pos = 0;
    while (pos < text.size()) {
        // Separators between lines carry nothing.
        if (SixBitValue(table, text[pos]) < 0) {
            ++pos;
            continue;
        }
        int count = SixBitValue(table, text[pos++]);
        if (count > kUULineBytes) {
            throw EStringFormat(FormatMessage("Input is not an valid %s Format.", GetFormatName()));
        }
        int produced = 0;
        while (produced < count) {
            uint32_t group = 0;
            int values = 0;
            int wanted = std::min(4, ((count - produced) * 4 + 2) / 3);
            while (values < wanted && pos < text.size()) {
                int value = SixBitValue(table, text[pos++]);
                if (value < 0) continue;
                group |= static_cast<uint32_t>(value) << (18 - 6 * values);
                ++values;
            }
            if (values == 0) break;
            // Four characters carry three bytes, three two, two one.
            for (int k = 0; k < values - 1 && produced < count; ++k) {
                bytes += static_cast<char>((group >> (16 - 8 * k)) & 255);
                ++produced;
            }
            if (values < wanted) break;  // text ended inside the line
        }
    }
    return bytes;
}

bool TStringFormat_UU::IsValidText(std::string_view text, bool forDecoding) const {
    if (!forDecoding) return true;
    std::string_view table = GetAlphabet();
    if (!AllInTable(text, table)) return false;
    size_t pos = 0;
    while (pos < text.size()) {
        int count = SixBitValue(table, text[pos++]);
        if (count < 0) continue;
        if (count > kUULineBytes) return false;
        int needed = (4 * count + 2) / 3;
        while (needed > 0 && pos < text.size()) {
            if (SixBitValue(table, text[pos++]) >= 0) --needed;
        }
        if (needed != 0) return false;
    }
    return true;
}

// ---- registry -------------------------------------------------------------------

const TStringFormat* StringFormat(int32_t id) {
    static const TStringFormat copy;
    static const TStringFormat_HEX hex;
    static const TStringFormat_HEXL hexl;
    static const TStringFormat_MIME64 mime64;
    static const TStringFormat_UU uu;
    static const TStringFormat_XX xx;
    static const TStringFormat* const all[] = {&copy, &hex, &hexl, &mime64, &uu, &xx};
    if (id == fmtDEFAULT) id = fmtMIME64;
    for (const TStringFormat* format : all) {
        if (format->GetFormatId() == id) return format;
    }
    return nullptr;
}

namespace {

const TStringFormat& RequireFormat(int32_t id) {
    const TStringFormat* format = StringFormat(id);
    if (format == nullptr) {
        throw EStringFormat("String Format \"" + std::to_string(id) + "\" not exists.");
    }
    return *format;
}

}  // namespace

std::string StrToFormat(std::string_view data, int32_t id) {
    if (id == fmtNONE || data.empty()) return {};
    const TStringFormat& format = RequireFormat(id);
    if (!format.IsValidText(data, false)) {
        throw EStringFormat(
            FormatMessage("Input can not be convert to %s Format.", format.GetFormatName()));
    }
    return format.EncodeToString(data);
}

std::string FormatToStr(std::string_view text, int32_t id) {
    if (id == fmtNONE || text.empty()) return {};
    const TStringFormat& format = RequireFormat(id);
    if (!format.IsValidText(text, true)) {
        throw EStringFormat(
            FormatMessage("Input is not an valid %s Format.", format.GetFormatName()));
    }
    return format.DecodeFromString(text);
}

std::string StrToFormat(const void* data, int32_t len, int32_t id) {
    return StrToFormat(ZeroTerminated(data, len), id);
}

std::string FormatToStr(const void* text, int32_t len, int32_t id) {
    return FormatToStr(ZeroTerminated(text, len), id);
}
