// Number and date texts of the field objects.
#include "platform/dataset/field_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/datetime/datetime.h"

TFormatSettings& FieldFormatSettings() {
    static TFormatSettings settings;
    return settings;
}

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
            if (c == quote) quote = 0;
            else (s.hasDigits ? s.suffix : s.prefix) += c;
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
// its shortest decimal form (2.25 -> "2.3", 8.605 -> "8.61"), as the texts of
// the original program show them.
std::string Digits(double magnitude, int decimals) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    if (ec != std::errc()) return "0";
    std::string sci(buf, end);
    std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    int exponent = std::stoi(sci.substr(e + 1));
    // digits[0] has weight 10^exponent; keep those down to 10^-decimals.
    int keep = exponent + 1 + decimals;
    if (keep < 0) return decimals > 0 ? "0." + std::string(static_cast<std::size_t>(decimals), '0') : "0";
    bool roundUp = keep < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep), '0');
    if (roundUp) {
        int i = keep - 1;
        for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i) digits[static_cast<std::size_t>(i)] = '0';
        if (i >= 0)
            ++digits[static_cast<std::size_t>(i)];
        else
            digits.insert(digits.begin(), '1'), ++exponent;
    }
    int intCount = std::max(exponent + 1, 0);
    std::string intPart = intCount > 0 ? digits.substr(0, static_cast<std::size_t>(intCount)) : "0";
    std::string decPart = digits.substr(static_cast<std::size_t>(std::min<int>(intCount, static_cast<int>(digits.size()))));
    if (exponent < -1) decPart.insert(0, static_cast<std::size_t>(-exponent - 1), '0');
    decPart.resize(static_cast<std::size_t>(decimals), '0');
    std::size_t firstNonZero = intPart.find_first_not_of('0');
    intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
    return decimals > 0 ? intPart + "." + decPart : intPart;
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

std::string ApplySection(const FloatSection& s, double magnitude, const TFormatSettings& settings) {
    if (!s.hasDigits) return s.prefix + s.suffix;
    std::string text = Digits(magnitude, s.maxDec);
    std::string intPart = text, decPart;
    if (auto p = text.find('.'); p != std::string::npos) {
        intPart = text.substr(0, p);
        decPart = text.substr(p + 1);
    }
    while (static_cast<int>(decPart.size()) > s.minDec && !decPart.empty() && decPart.back() == '0')
        decPart.pop_back();
    if (intPart == "0" && s.minInt == 0) intPart.clear();
    while (static_cast<int>(intPart.size()) < s.minInt) intPart.insert(intPart.begin(), '0');
    if (s.thousands) intPart = GroupThousands(intPart, settings.ThousandSeparator);
    std::string out = s.prefix + intPart;
    if (!decPart.empty()) out += settings.DecimalSeparator + decPart;
    return out + s.suffix;
}

}  // namespace

std::string FormatFloat(const std::string& format, double value, const TFormatSettings& settings) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    if (format.empty()) return FloatToDisplayText(value, settings);
    std::vector<std::string> sections = SplitSections(format);
    FloatSection positive = ParseSection(sections[0]);
    double magnitude = std::fabs(value);
    // A value that rounds to zero in the shown decimals is zero, without a sign.
    bool zero = Digits(magnitude, positive.maxDec).find_first_not_of("0.") == std::string::npos;
    if (zero && sections.size() >= 3 && !sections[2].empty())
        return ApplySection(ParseSection(sections[2]), 0, settings);
    if (value < 0 && !zero) {
        if (sections.size() >= 2 && !sections[1].empty())
            return ApplySection(ParseSection(sections[1]), magnitude, settings);
        return "-" + ApplySection(positive, magnitude, settings);
    }
    return ApplySection(positive, magnitude, settings);
}

std::string FloatToDisplayText(double value, const TFormatSettings& settings) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    std::string text = buf;
    for (char& c : text)
        if (c == '.') c = settings.DecimalSeparator;
    return text;
}

namespace {

std::string Pad(int value, int width) {
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

int CountRun(const std::string& f, std::size_t i, char lower) {
    int n = 0;
    while (i + static_cast<std::size_t>(n) < f.size() &&
           (f[i + static_cast<std::size_t>(n)] | 0x20) == lower)
        ++n;
    return n;
}

}  // namespace

std::string FormatDateTime(const std::string& format, double value, const TFormatSettings& settings) {
    TCalendarDate d = DecodeDate(value);
    TTimeOfDay t = DecodeTime(value);
    std::string out;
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
            case 'd': out += Pad(d.Day, run >= 2 ? 2 : 1); break;
            case 'm': out += Pad(d.Month, run >= 2 ? 2 : 1); break;
            case 'y': out += run >= 3 ? Pad(d.Year, 4) : Pad(d.Year % 100, 2); break;
            case 'h': out += Pad(t.Hour, run >= 2 ? 2 : 1); break;
            case 'n': out += Pad(t.Minute, run >= 2 ? 2 : 1); break;
            case 's': out += Pad(t.Second, run >= 2 ? 2 : 1); break;
            case 'z': out += Pad(t.Millisecond, run >= 3 ? 3 : 1); break;
            case 'c': {
                out += FormatDateTime(settings.ShortDateFormat, value, settings);
                if (t != TTimeOfDay{}) out += " " + FormatDateTime(settings.LongTimeFormat, value, settings);
                run = 1;
                break;
            }
            default:
                out += c;
                run = 1;
        }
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
    bool iso = pos - start >= 10 && text.substr(start, 4).find_first_not_of("0123456789") == std::string::npos &&
               text[start + 4] == '-';
    if (iso) {
        year = n[0], month = n[1], day = n[2];
    } else {
        // Order of the letters d, m, y in the short date format.
        std::string order;
        for (char c : settings.ShortDateFormat) {
            char l = static_cast<char>(c | 0x20);
            if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
        }
        if (order.size() != 3) order = "dmy";
        for (int i = 0; i < 3; ++i) {
            char l = order[static_cast<std::size_t>(i)];
            (l == 'd' ? day : l == 'm' ? month : year) = n[static_cast<std::size_t>(i)];
        }
        std::size_t yearDigits = 0;
        // Two-digit years fall in 1950..2049.
        for (std::size_t p = pos; p > start && text[p - 1] >= '0' && text[p - 1] <= '9'; --p) ++yearDigits;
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
