// TVariant: loosely typed values for keys, parameters and field values.
#include "platform/variant/variant.h"

#include <charconv>
#include <cmath>

#include "platform/variant/variant_error.h"

// A named function, because the constructor taking a double makes a vkFloat; the wrapper DateValue
// is what keeps the two kinds apart.
TVariant TVariant::DateTime(double Value) {
    TVariant V;
    V.value_ = DateValue{Value};
    return V;
}

TVariant::Kind TVariant::GetKind() const {
    // The numbers are the positions of the alternatives in the declaration of value_, so a type
    // inserted or moved there must be matched here. Position 0, the empty state, falls to the
    // default as null.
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
// Marked noreturn so that the switch branches ending in this call need no return value.
[[noreturn]] void ConversionError(const std::string& Text, const char* Type) {
    throw EVariantError("Could not convert variant value '" + Text + "' to type " + Type);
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
            // Only these spellings are read. Any other text, the empty one and "yes" included,
            // raises the error.
            const std::string& S = std::get<std::string>(value_);
            if (S == "True" || S == "true" || S == "TRUE" || S == "1") return true;
            if (S == "False" || S == "false" || S == "FALSE" || S == "0") return false;
            ConversionError(S, "Boolean");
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
            double D = AsFloat();
            // The limit lies just under 2^63, about 9.223e18, so llround cannot overflow; NaN and
            // infinities are refused too. Halves round away from zero: 2.5 gives 3 and -2.5 gives
            // -3.
            if (!std::isfinite(D) || std::fabs(D) > 9.2e18) ConversionError(AsString(), "Integer");
            return static_cast<std::int64_t>(std::llround(D));
        }
        case vkString: {
            std::int64_t V = 0;
            // Text must be a whole number: "2.5" raises the error, although the float 2.5 is
            // rounded.
            if (!TryTextToInt64(std::get<std::string>(value_), V))
                ConversionError(std::get<std::string>(value_), "Integer");
            return V;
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
            // Beyond 2^53 a double cannot hold every integer, so large values may come back
            // rounded.
            return static_cast<double>(std::get<std::int64_t>(value_));
        case vkFloat:
            return std::get<double>(value_);
        case vkDateTime:
            return std::get<DateValue>(value_).value;
        case vkString: {
            double V = 0;
            // Text is read with either "." or "," as decimal point, whatever the program's
            // settings are.
            if (!TryTextToFloat(std::get<std::string>(value_), V))
                ConversionError(std::get<std::string>(value_), "Double");
            return V;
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
    // Nothing is converted to an array, and null raises the error as well. The reference returned
    // points into this value and holds only while the value lives unchanged.
    if (GetKind() != vkArray) ConversionError(AsString(), "Array");
    return std::get<std::vector<TVariant>>(value_);
}

bool TVariant::operator==(const TVariant& Other) const {
    // The kind counts along with the value: integer 1 differs from float 1.0, and a date from a
    // float with the same number. Two nulls are equal.
    return value_ == Other.value_;
}

std::string FloatToPlainText(double Value) {
    char Buf[64];
    // Without a format to_chars picks the shorter of fixed and exponent form: 0.5 gives "0.5", but
    // 100000.0 gives "1e+05". TryTextToFloat reads both.
    auto [end, ec] = std::to_chars(Buf, Buf + sizeof Buf, Value);
    if (ec != std::errc()) return "0";
    return std::string(Buf, end);
}

bool TryTextToFloat(const std::string& Text, double& Value) {
    std::string S = Text;
    std::size_t B = S.find_first_not_of(' ');
    std::size_t E = S.find_last_not_of(' ');
    // Empty text or nothing but spaces is no number; as on every failure, Value stays untouched.
    if (B == std::string::npos) return false;
    S = S.substr(B, E - B + 1);
    // from_chars knows only ".", whatever the locale. With two separators, as in "1,234.5", it
    // stops at the second and the text is refused.
    for (char& C : S)
        if (C == ',') C = '.';
    const char* First = S.data();
    // from_chars takes a minus but no plus, so the plus is skipped first.
    if (*First == '+') ++First;
    double V = 0;
    auto [end, ec] = std::from_chars(First, S.data() + S.size(), V);
    // The whole text must be used up, so "12abc" fails. from_chars also reads "inf" and "nan",
    // which the last check keeps out.
    if (ec != std::errc() || end != S.data() + S.size() || !std::isfinite(V)) return false;
    Value = V;
    return true;
}

bool TryTextToInt64(const std::string& Text, std::int64_t& Value) {
    std::size_t B = Text.find_first_not_of(' ');
    std::size_t E = Text.find_last_not_of(' ');
    if (B == std::string::npos) return false;
    const char* First = Text.data() + B;
    const char* Last = Text.data() + E + 1;
    if (*First == '+') ++First;
    std::int64_t V = 0;
    auto [end, ec] = std::from_chars(First, Last, V);
    // A number outside 64 bits sets ec, and a leftover such as the ".5" of "2.5" leaves end short
    // of Last; both fail without changing Value.
    if (ec != std::errc() || end != Last) return false;
    Value = V;
    return true;
}
