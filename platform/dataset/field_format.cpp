// Number and date texts of the field objects.
#include "platform/dataset/field_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/datetime/datetime.h"
#include "platform/format/float_text.h"

namespace {

struct FloatSection {
    std::string prefix, suffix;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
    bool hasPoint = false;
    bool thousands = false;
    bool hasDigits = false;
};

std::vector<std::string> SplitSections(const std::string& format) {
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : format) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

FloatSection ParseSection(const std::string& text) {
    FloatSection s;
    bool afterDigits = false;
    char quote = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                (s.hasDigits ? s.suffix : s.prefix) += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        bool placeholder = c == '0' || c == '#' || c == '.' || c == ',';
        if (placeholder && !afterDigits) {
            s.hasDigits = true;
            if (c == '.') {
                s.hasPoint = true;
            } else if (c == ',') {
                if (!s.hasPoint) s.thousands = true;
            } else if (!s.hasPoint) {
                if (c == '0') ++s.minInt;
            } else {
                ++s.maxDec;
                if (c == '0') s.minDec = s.maxDec;
            }
            continue;
        }
        if (s.hasDigits) afterDigits = true;
        (s.hasDigits ? s.suffix : s.prefix) += c;
    }
    return s;
}

// Fixed-point digits of a non-negative value, rounded half away from zero on
// its shortest decimal form (2.25 -> "2.3", 8.605 -> "8.61"): a value typed
// as 8.605 shows as 8,61, not as its binary neighbour 8,60. Grids call this for every cell.
std::string ExactDigits(double magnitude, int decimals);

std::string Digits(double magnitude, int decimals) {
    // Fast path: away from a tie the scaled binary value rounds the same way
    // as the shortest decimal form; below 1e9 the scaling error is far
    // smaller than the margin asked for.
    static const double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (decimals >= 0 && decimals <= 9) {
        double x = magnitude * kPow10[decimals];
        if (x < 1e9) {
            double whole = std::floor(x);
            double frac = x - whole;
            if (std::fabs(frac - 0.5) > 1e-6) {
                auto n = static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
                char buf[32];
                auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
                std::string digits(buf, end);
                auto width = static_cast<std::size_t>(decimals) + 1;
                if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
                if (decimals > 0)
                    digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
                return digits;
            }
        }
    }
    return ExactDigits(magnitude, decimals);
}

std::string ExactDigits(double magnitude, int decimals) {
    char buf[40];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    if (ec != std::errc()) return "0";
    // buf holds d[.ddd]e[+-]xx. The digits kept can run to hundreds (1e300
    // with two decimals), so they live in a string, not a fixed array.
    std::string digits;
    const char* p = buf;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    int exponent = 0;
    bool negative = p + 1 < end && p[1] == '-';
    for (p += 2; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
    // digits[0] has weight 10^exponent; keep those down to 10^-decimals.
    int keep = exponent + 1 + decimals;
    std::string out;  // short enough for the small-string buffer in the usual cases
    if (keep < 0) {
        out = "0";
        if (decimals > 0) out.append(".").append(static_cast<std::size_t>(decimals), '0');
        return out;
    }
    bool roundUp =
        keep < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep), '0');
    if (roundUp) {
        int i = keep - 1;
        for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i)
            digits[static_cast<std::size_t>(i)] = '0';
        if (i >= 0) {
            ++digits[static_cast<std::size_t>(i)];
        } else {
            digits.insert(digits.begin(), '1');
            ++exponent;
        }
    }
    int count = static_cast<int>(digits.size());
    // Weight of digits[i] is 10^(exponent - i).
    for (int w = std::max(exponent, 0); w >= 0; --w) {
        int i = exponent - w;
        char d = i >= 0 && i < count ? digits[static_cast<std::size_t>(i)] : '0';
        if (out.empty() && d == '0' && w > 0) continue;  // no leading zeros
        out += d;
    }
    if (decimals > 0) {
        out += '.';
        for (int w = -1; w >= -decimals; --w) {
            int i = exponent - w;
            out += i >= 0 && i < count ? digits[static_cast<std::size_t>(i)] : '0';
        }
    }
    return out;
}

std::string GroupThousands(const std::string& digits, char separator) {
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[static_cast<std::size_t>(i)];
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += separator;
    }
    return out;
}

// `text` is Digits(magnitude, s.maxDec).
std::string ApplySection(const FloatSection& s, const std::string& text,
                         const TFormatSettings& settings) {
    if (!s.hasDigits) return s.prefix + s.suffix;
    std::string_view all(text);
    std::size_t point = all.find('.');
    std::string_view intPart = all.substr(0, point);
    std::string_view decPart =
        point == std::string_view::npos ? std::string_view() : all.substr(point + 1);
    while (static_cast<int>(decPart.size()) > s.minDec && decPart.back() == '0')
        decPart.remove_suffix(1);
    if (intPart == "0" && s.minInt == 0) intPart = {};
    std::string out = s.prefix;
    auto zeros = static_cast<std::size_t>(std::max(0, s.minInt - static_cast<int>(intPart.size())));
    if (s.thousands) {
        out += GroupThousands(std::string(zeros, '0').append(intPart), settings.ThousandSeparator);
    } else {
        out.append(zeros, '0');
        out += intPart;
    }
    if (!decPart.empty()) {
        out += settings.DecimalSeparator;
        out += decPart;
    }
    out += s.suffix;
    return out;
}

}  // namespace

namespace {

struct ParsedFormat {
    std::string format;
    std::vector<FloatSection>
        sections;  // empty text sections stay unparsed (hasDigits false, no text)
    std::vector<bool> present;
};

// A grid formats the same few display formats over and over; parse each once.
const ParsedFormat& Parse(const std::string& format) {
    thread_local std::vector<ParsedFormat> cache;
    for (const ParsedFormat& p : cache)
        if (p.format == format) return p;
    if (cache.size() >= 32) cache.erase(cache.begin());
    ParsedFormat parsed;
    parsed.format = format;
    for (const std::string& text : SplitSections(format)) {
        parsed.sections.push_back(ParseSection(text));
        parsed.present.push_back(!text.empty());
    }
    cache.push_back(std::move(parsed));
    return cache.back();
}

}  // namespace

std::string FormatFloat(const std::string& format, double value, const TFormatSettings& settings) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    if (format.empty()) return FloatToDisplayText(value, settings);
    const ParsedFormat& parsed = Parse(format);
    const FloatSection& positive = parsed.sections[0];
    double magnitude = std::fabs(value);
    std::string text = Digits(magnitude, positive.maxDec);
    // A value that rounds to zero in the shown decimals is zero, without a sign.
    bool zero = true;
    for (char c : text) zero = zero && (c == '0' || c == '.');
    if (zero && parsed.sections.size() >= 3 && parsed.present[2]) {
        const FloatSection& section = parsed.sections[2];
        return ApplySection(section, Digits(0, section.maxDec), settings);
    }
    if (value < 0 && !zero) {
        if (parsed.sections.size() >= 2 && parsed.present[1]) {
            const FloatSection& section = parsed.sections[1];
            return ApplySection(section, Digits(magnitude, section.maxDec), settings);
        }
        return "-" + ApplySection(positive, text, settings);
    }
    return ApplySection(positive, text, settings);
}

std::string FloatToDisplayText(double value, const TFormatSettings& settings) {
    return FloatToStrGeneral(value, 15, 2, settings.DecimalSeparator, true);
}

namespace {

std::string Pad(int value, int width) {
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

// The next date-time letter of the format from position i, skipping
// separators and quoted text; 0 at the end.
char NextFormatLetter(const std::string& f, std::size_t i) {
    while (i < f.size()) {
        const char c = f[i];
        if (c == '"' || c == '\'') {
            const std::size_t end = f.find(c, i + 1);
            if (end == std::string::npos) return 0;
            i = end + 1;
            continue;
        }
        const char lower = static_cast<char>(c | 0x20);
        if (lower >= 'a' && lower <= 'z') return lower;
        ++i;
    }
    return 0;
}

int CountRun(const std::string& f, std::size_t i, char lower) {
    int n = 0;
    while (i + static_cast<std::size_t>(n) < f.size() &&
           (f[i + static_cast<std::size_t>(n)] | 0x20) == lower)
        ++n;
    return n;
}

}  // namespace

std::string FormatDateTime(const std::string& format, double value,
                           const TFormatSettings& settings) {
    TCalendarDate d = DecodeDate(value);
    TTimeOfDay t = DecodeTime(value);
    std::string out;
    // "m" right after an hour, or right before seconds, is the minute.
    char previousLetter = 0;
    for (std::size_t i = 0; i < format.size();) {
        char c = format[i];
        char lower = static_cast<char>(c | 0x20);
        if (c == '"' || c == '\'') {
            std::size_t end = format.find(c, i + 1);
            if (end == std::string::npos) end = format.size();
            out += format.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        int run = (lower >= 'a' && lower <= 'z') ? CountRun(format, i, lower) : 0;
        switch (run > 0 ? lower : '\0') {
            case 'd':
                out += Pad(d.Day, run >= 2 ? 2 : 1);
                break;
            case 'm': {
                const bool minute =
                    previousLetter == 'h' ||
                    NextFormatLetter(format, i + static_cast<std::size_t>(run)) == 's';
                out += Pad(minute ? t.Minute : d.Month, run >= 2 ? 2 : 1);
                break;
            }
            case 'y':
                out += run >= 3 ? Pad(d.Year, 4) : Pad(d.Year % 100, 2);
                break;
            case 'h':
                out += Pad(t.Hour, run >= 2 ? 2 : 1);
                break;
            case 'n':
                out += Pad(t.Minute, run >= 2 ? 2 : 1);
                break;
            case 's':
                out += Pad(t.Second, run >= 2 ? 2 : 1);
                break;
            case 'z':
                out += Pad(t.Millisecond, run >= 3 ? 3 : 1);
                break;
            case 'c': {
                out += FormatDateTime(settings.ShortDateFormat, value, settings);
                if (t != TTimeOfDay{})
                    out += " " + FormatDateTime(settings.LongTimeFormat, value, settings);
                run = 1;
                break;
            }
            default:
                out += c;
                run = 1;
        }
        if (lower >= 'a' && lower <= 'z') previousLetter = lower;
        i += static_cast<std::size_t>(run);
    }
    return out;
}

namespace {

// Numbers of the text in order; separators may be any non-digit.
std::vector<int> Numbers(const std::string& text, std::size_t& pos, std::size_t maxCount,
                         const char* separators) {
    std::vector<int> numbers;
    while (pos < text.size() && numbers.size() < maxCount) {
        std::size_t start = pos;
        int v = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 5)
            v = v * 10 + (text[pos++] - '0');
        if (pos == start) break;
        numbers.push_back(v);
        if (pos < text.size() && std::string(separators).find(text[pos]) != std::string::npos &&
            numbers.size() < maxCount)
            ++pos;
        else
            break;
    }
    return numbers;
}

std::optional<double> ParseTime(const std::string& text, std::size_t& pos) {
    std::vector<int> t = Numbers(text, pos, 3, ":");
    if (t.size() < 2) return std::nullopt;
    return TryEncodeTime(t[0], t[1], t.size() > 2 ? t[2] : 0, 0);
}

}  // namespace

std::optional<double> TextToDateTime(const std::string& text, const TFormatSettings& settings) {
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string::npos) return std::nullopt;
    std::size_t start = pos;
    std::vector<int> n = Numbers(text, pos, 3, ".-/");
    if (n.size() != 3) return std::nullopt;
    int year = 0, month = 0, day = 0;
    bool iso = pos - start >= 10 &&
               text.substr(start, 4).find_first_not_of("0123456789") == std::string::npos &&
               text[start + 4] == '-';
    if (iso) {
        year = n[0], month = n[1], day = n[2];
    } else {
        // Order of the letters d, m, y in the short date format.
        std::string order;
        for (char c : settings.ShortDateFormat) {
            char l = static_cast<char>(c | 0x20);
            if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos)
                order += l;
        }
        if (order.size() != 3) order = "dmy";
        for (int i = 0; i < 3; ++i) {
            char l = order[static_cast<std::size_t>(i)];
            (l == 'd' ? day : l == 'm' ? month : year) = n[static_cast<std::size_t>(i)];
        }
        std::size_t yearDigits = 0;
        // Two-digit years fall in 1950..2049.
        for (std::size_t p = pos; p > start && text[p - 1] >= '0' && text[p - 1] <= '9'; --p)
            ++yearDigits;
        if (order[2] == 'y' && yearDigits <= 2) year += year < 50 ? 2000 : 1900;
    }
    std::optional<double> date = TryEncodeDate(year, month, day);
    if (!date) return std::nullopt;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) ++pos;
    if (pos == text.size()) return date;
    std::optional<double> time = ParseTime(text, pos);
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (!time || pos != text.size()) return std::nullopt;
    return ComposeDateTime(*date, *time);
}

std::optional<double> TextToTime(const std::string& text) {
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string::npos) return std::nullopt;
    std::optional<double> time = ParseTime(text, pos);
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (!time || pos != text.size()) return std::nullopt;
    return time;
}
