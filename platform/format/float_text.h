// Float to text in the general, fixed and scientific forms.
//
// The one float-to-text code of the program: the engine's Format and value
// conversions, and the dataset fields' display texts, all write floats here.
// The digits come from printf on a long double, which never depends on the C
// locale in what it writes for the digits; the decimal separator is given.
#pragma once

#include <string>

#include "platform/format/format_settings.h"

// The general format: the shortest of fixed and scientific notation with at
// most Precision significant digits, no trailing zeros, an exponent of at
// least ExponentDigits digits ("1E20", "1,5E-7" for 0), with ExponentSign a
// "+" before a positive exponent too ("1E+20" for 2 digits). Scientific
// notation is chosen when the exponent is at least Precision or below -4.
// NaN and infinities give "NAN", "INF" and "-INF"; zero of either sign is "0".
std::string FloatToStrGeneral(long double Value, int Precision, int ExponentDigits,
                              char DecimalSeparator, bool ExponentSign = false);
// The general format with 15 digits and the settings' decimal separator
// (15.4 -> "15,4", 1e15 -> "1E15").
std::string FloatToStr(long double Value, const TFormatSettings& Settings = FormatSettings());
// Fixed notation with Decimals places (0..18); with a ThousandSeparator,
// grouped by three. From 1e18 on, scientific with 15 digits.
std::string FloatToStrFixed(long double Value, int Decimals, char DecimalSeparator,
                            char ThousandSeparator = 0);
// d.ddd...E+xxx with Precision significant digits and an exponent of at least
// ExponentDigits digits, always signed.
std::string FloatToStrScientific(long double Value, int Precision, int ExponentDigits,
                                 char DecimalSeparator);
