// Float to text: the general, fixed and scientific forms that the engine's
// Format, its value conversions and the dataset fields write.
#include "platform/format/float_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Decimal digits and exponent of a finite, non-negative value rounded to
// Precision significant digits: Value = 0.D1D2... x 10^Exponent. Zero gives no
// digits and exponent 0.
struct TDecimal {
    std::string Digits;  // without trailing zeros
    int Exponent = 0;
};

// snprintf does the rounding, so a carry shows up in the exponent: 9.996 at Precision 3 prints as
// 1.00e+01 and gives Digits "1", Exponent 2. Precision must be at least 1, which FloatToStrGeneral
// sees to before the call.
TDecimal ToDecimal(long double Value, int Precision) {
    TDecimal D;
    if (Value == 0) return D;
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.*Le", Precision - 1, Value);
    // Buffer: d.ddddde[+-]xx
    std::string Text(Buffer);
    const std::size_t E = Text.find('e');
    for (std::size_t I = 0; I < E; ++I)
        if (Text[I] != '.') D.Digits += Text[I];
    // printf counts the exponent for d.ddd, TDecimal for 0.ddd, hence the + 1: 15.4 prints with
    // e+01 and becomes "154" with Exponent 2.
    D.Exponent = std::atoi(Text.c_str() + E + 1) + 1;
    while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
    if (D.Digits.empty()) D.Exponent = 0;
    return D;
}

std::string NonFinite(long double Value) {
    // NaN goes first: it compares false with 0 and would come out as "INF".
    if (std::isnan(Value)) return "NAN";
    return Value < 0 ? "-INF" : "INF";
}

std::string ExponentText(int Exponent, int MinDigits, bool AlwaysSign) {
    std::string S;
    if (Exponent < 0)
        S = "-";
    else if (AlwaysSign)
        S = "+";
    std::string Digits = std::to_string(std::abs(Exponent));
    while (static_cast<int>(Digits.size()) < MinDigits) Digits.insert(Digits.begin(), '0');
    return S + Digits;
}

// A separator goes in where the digits left are a multiple of three: "1234567" gets one before
// index 1 (6 left) and index 4 (3 left). IntPart must come without its sign, which would be
// counted as a digit.
std::string GroupThousands(const std::string& IntPart, char ThousandSeparator) {
    if (!ThousandSeparator) return IntPart;
    std::string Out;
    const int N = static_cast<int>(IntPart.size());
    for (int I = 0; I < N; ++I) {
        if (I > 0 && (N - I) % 3 == 0) Out += ThousandSeparator;
        Out += IntPart[I];
    }
    return Out;
}

}  // namespace

std::string FloatToStrGeneral(long double Value, int Precision, int ExponentDigits,
                              char DecimalSeparator, bool ExponentSign) {
    if (!std::isfinite(Value)) return NonFinite(Value);
    if (Precision < 1) Precision = 1;
    if (Precision > 18) Precision = 18;
    const TDecimal D = ToDecimal(std::fabs(Value), Precision);
    if (D.Digits.empty()) return "0";
    std::string S = Value < 0 ? "-" : "";
    // At Precision 15, 1e15 has Exponent 16 and turns scientific, while 123456789012345 has 15 and
    // stays fixed; 0.0001 has -3 and stays fixed, 0.00001 has -4 and does not.
    if (D.Exponent > Precision || D.Exponent < -3) {
        S += D.Digits[0];
        if (D.Digits.size() > 1) S += DecimalSeparator + D.Digits.substr(1);
        return S + "E" + ExponentText(D.Exponent - 1, ExponentDigits, ExponentSign);
    }
    if (D.Exponent <= 0) {
        return S + "0" + DecimalSeparator + std::string(-D.Exponent, '0') + D.Digits;
    }
    // ToDecimal cut the trailing zeros, so the whole part may be short: 1500 is "15" with Exponent
    // 4 and gets two zeros back. 15.4 takes "15" here and leaves "4" for the fraction.
    std::string IntPart = D.Digits.substr(0, std::min<std::size_t>(D.Digits.size(), D.Exponent));
    IntPart += std::string(D.Exponent - IntPart.size(), '0');
    S += IntPart;
    if (static_cast<int>(D.Digits.size()) > D.Exponent)
        S += DecimalSeparator + D.Digits.substr(D.Exponent);
    return S;
}

std::string FloatToStr(long double Value, const TFormatSettings& Settings) {
    return FloatToStrGeneral(Value, 15, 0, Settings.DecimalSeparator);
}

std::string FloatToStrFixed(long double Value, int Decimals, char DecimalSeparator,
                            char ThousandSeparator) {
    if (!std::isfinite(Value)) return NonFinite(Value);
    if (Decimals < 0) Decimals = 0;
    if (Decimals > 18) Decimals = 18;
    // Beyond 18 significant digits the fixed form would show binary noise, so
    // scientific notation takes over there.
    if (std::fabs(Value) >= 1e18L) return FloatToStrScientific(Value, 15, 3, DecimalSeparator);
    char Buffer[128];
    std::snprintf(Buffer, sizeof Buffer, "%.*Lf", Decimals, std::fabs(Value));
    std::string Text(Buffer);
    const std::size_t Dot = Text.find('.');
    std::string IntPart = Text.substr(0, Dot);
    // With 0 decimals printf writes no point; Dot is npos and IntPart has taken the whole text.
    std::string Fraction = Dot == std::string::npos ? "" : Text.substr(Dot + 1);
    // Looks at the rounded text, not at Value: -0.001 with 2 decimals prints 0.00 and must not
    // become "-0,00".
    const bool AllZero = Text.find_first_not_of("0.") == std::string::npos;
    std::string S = (Value < 0 && !AllZero) ? "-" : "";
    S += GroupThousands(IntPart, ThousandSeparator);
    if (!Fraction.empty()) S += DecimalSeparator + Fraction;
    return S;
}

std::string FloatToStrScientific(long double Value, int Precision, int ExponentDigits,
                                 char DecimalSeparator) {
    if (!std::isfinite(Value)) return NonFinite(Value);
    std::string S = std::signbit(Value) && Value != 0 ? "-" : "";
    char Buffer[80];
    std::snprintf(Buffer, sizeof Buffer, "%.*Le", Precision - 1, std::fabs(Value));
    std::string Text(Buffer);
    const std::size_t E = Text.find('e');
    std::string Mantissa = Text.substr(0, E);
    for (char& C : Mantissa)
        if (C == '.') C = DecimalSeparator;
    // printf's exponent, at least two digits wide, is read as a number and padded anew: e+18 with
    // ExponentDigits 3 becomes "E+018".
    return S + Mantissa + "E" + ExponentText(std::atoi(Text.c_str() + E + 1), ExponentDigits, true);
}
