// The shell's text and number routines that the print engine reads its
// command columns with. They stand here only until the shell's helper unit
// lands; then this header just includes that unit, and every call site stays.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace print_pending_shell {

// A whole number: "$" switches to hexadecimal, otherwise an optional "-" and
// decimal digits after any other leading characters; unreadable gives 0.
inline int32_t TextToInt(std::string_view text) {
    size_t dollar = text.find('$');
    if (dollar != std::string_view::npos) {
        uint32_t value = 0;
        size_t i = dollar + 1;
        size_t digits = 0;
        for (; i < text.size(); ++i, ++digits) {
            char c = text[i];
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0) break;
            if (value > 0x0FFFFFFFu) return 0;
            value = value * 16 + static_cast<uint32_t>(d);
        }
        return digits == 0 ? 0 : static_cast<int32_t>(value);
    }
    size_t i = 0;
    while (i < text.size() && text[i] != '-' && (text[i] < '0' || text[i] > '9')) ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    int64_t value = 0;
    size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL) return 0;
    }
    if (i == start) return 0;
    if (negative) value = -value;
    if (value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

// A decimal number with "," or "." as the decimal point; unreadable gives 0.
inline double TextToFloat(std::string_view text) {
    size_t i = 0;
    auto allowed = [](char c) {
        return (c >= '0' && c <= '9') || c == ',' || c == '-' || c == '.';
    };
    while (i < text.size() && !allowed(text[i])) ++i;
    std::string number;
    if (i < text.size() && text[i] == '-') number += text[i++];
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9')
            number += c;
        else if (c == ',' || c == '.')
            number += '.';
        else
            break;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return 0;
    return value;
}

inline std::string UpperTransliterate(std::string_view text) {
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c >= 'a' && c <= 'z')
            out += static_cast<char>(c - 32);
        else if (u == 0xC4 || u == 0xE4)
            out += "AE";
        else if (u == 0xD6 || u == 0xF6)
            out += "OE";
        else if (u == 0xDC || u == 0xFC)
            out += "UE";
        else if (u == 0xDF)
            out += "SS";
        else
            out += c;
    }
    return out;
}

inline std::string UpperCaseUmlauts(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (u == 0xE4 || u == 0xF6 || u == 0xFC)
            c = static_cast<char>(u - 32);
    }
    return out;
}

inline std::string TrimBlanks(std::string_view text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

// Writes text into dest from the 1-based column over count characters
// (0 = the text's length), blank-padded, never beyond column 255.
inline std::string OverlayText(std::string_view text, std::string dest, int column, int count) {
    if (count == 0) count = static_cast<int>(text.size());
    if (column < 1 || count <= 0) return dest;
    int last = std::min(column + count - 1, 255);
    if (static_cast<int>(dest.size()) < last) dest.resize(last, ' ');
    for (int col = column; col <= last; ++col) {
        size_t k = static_cast<size_t>(col - column);
        dest[col - 1] = k < text.size() ? text[k] : ' ';
    }
    return dest;
}

}  // namespace print_pending_shell

using print_pending_shell::OverlayText;
using print_pending_shell::TextToFloat;
using print_pending_shell::TextToInt;
using print_pending_shell::TrimBlanks;
using print_pending_shell::UpperCaseUmlauts;
using print_pending_shell::UpperTransliterate;
