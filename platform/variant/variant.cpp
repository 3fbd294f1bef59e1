// TVariant: loosely typed values for keys, parameters and field values.
#include "platform/variant/variant.h"

#include <charconv>
#include <cmath>

#include "platform/variant/variant_error.h"

TVariant TVariant::DateTime(double value) {
    TVariant v;
    v.value_ = DateValue{value};
    return v;
}

TVariant::Kind TVariant::GetKind() const {
    switch (value_.index()) {
        case 1:
            return vkBoolean;
        case 2:
            return vkInteger;
        case 3:
            return vkFloat;
        case 4:
            return vkDateTime;
        case 5:
            return vkString;
        case 6:
            return vkArray;
        default:
            return vkNull;
    }
}

namespace {
[[noreturn]] void ConversionError(const std::string& text, const char* type) {
    throw EVariantError("Could not convert variant value '" + text + "' to type " + type);
}
}  // namespace

bool TVariant::AsBoolean() const {
    switch (GetKind()) {
        case vkNull:
            return false;
        case vkBoolean:
            return std::get<bool>(value_);
        case vkInteger:
            return std::get<std::int64_t>(value_) != 0;
        case vkFloat:
            return std::get<double>(value_) != 0;
        case vkString: {
            const std::string& s = std::get<std::string>(value_);
            if (s == "True" || s == "true" || s == "TRUE" || s == "1") return true;
            if (s == "False" || s == "false" || s == "FALSE" || s == "0") return false;
            ConversionError(s, "Boolean");
        }
        default:
            ConversionError(AsString(), "Boolean");
    }
}

std::int64_t TVariant::AsInteger() const {
    switch (GetKind()) {
        case vkNull:
            return 0;
        case vkBoolean:
            return std::get<bool>(value_) ? 1 : 0;
        case vkInteger:
            return std::get<std::int64_t>(value_);
        case vkFloat:
        case vkDateTime: {
            double d = AsFloat();
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18) ConversionError(AsString(), "Integer");
            return static_cast<std::int64_t>(std::llround(d));
        }
        case vkString: {
            std::int64_t v = 0;
            if (!TryTextToInt64(std::get<std::string>(value_), v))
                ConversionError(std::get<std::string>(value_), "Integer");
            return v;
        }
        default:
            ConversionError("array", "Integer");
    }
}

double TVariant::AsFloat() const {
    switch (GetKind()) {
        case vkNull:
            return 0;
        case vkBoolean:
            return std::get<bool>(value_) ? 1 : 0;
        case vkInteger:
            return static_cast<double>(std::get<std::int64_t>(value_));
        case vkFloat:
            return std::get<double>(value_);
        case vkDateTime:
            return std::get<DateValue>(value_).value;
        case vkString: {
            double v = 0;
            if (!TryTextToFloat(std::get<std::string>(value_), v))
                ConversionError(std::get<std::string>(value_), "Double");
            return v;
        }
        default:
            ConversionError("array", "Double");
    }
}

std::string TVariant::AsString() const {
    switch (GetKind()) {
        case vkNull:
            return {};
        case vkBoolean:
            return std::get<bool>(value_) ? "True" : "False";
        case vkInteger:
            return std::to_string(std::get<std::int64_t>(value_));
        case vkFloat:
            return FloatToPlainText(std::get<double>(value_));
        case vkDateTime:
            return FloatToPlainText(std::get<DateValue>(value_).value);
        case vkString:
            return std::get<std::string>(value_);
        default:
            ConversionError("array", "String");
    }
}

const std::vector<TVariant>& TVariant::AsArray() const {
    if (GetKind() != vkArray) ConversionError(AsString(), "Array");
    return std::get<std::vector<TVariant>>(value_);
}

bool TVariant::operator==(const TVariant& other) const {
    return value_ == other.value_;
}

std::string FloatToPlainText(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

bool TryTextToFloat(const std::string& text, double& value) {
    std::string s = text;
    std::size_t b = s.find_first_not_of(' ');
    std::size_t e = s.find_last_not_of(' ');
    if (b == std::string::npos) return false;
    s = s.substr(b, e - b + 1);
    for (char& c : s)
        if (c == ',') c = '.';
    const char* first = s.data();
    if (*first == '+') ++first;
    double v = 0;
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool TryTextToInt64(const std::string& text, std::int64_t& value) {
    std::size_t b = text.find_first_not_of(' ');
    std::size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos) return false;
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    if (*first == '+') ++first;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last) return false;
    value = v;
    return true;
}
